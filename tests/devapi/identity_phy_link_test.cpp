// The device API's identity, register, PHY, I2C, queue and link wrappers
// with logic of their own (the one-line wrappers are the slot templates'
// test): traces, link modes, ownership flags, MSI-X bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devapi/slot_recorder.h"

namespace devapi_test {
namespace {

// Both buffers serve only as non-null pointers for the admin queue calls below. The tests expect
// those calls to be refused, so the contents do not matter.
uint8_t g_identity_descriptor[32];
uint8_t g_data[16];

// Each test builds its own TestAdapter as a local, so the adapter is destroyed before firmware_,
// which lives as long as the fixture. This SetUp does not reset g_calls or g_answer, so a test
// that uses the recorder has to set both itself.
class IdentityPhyLink : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(firmware_.ok()) << firmware_.error(); }
  // Stopping the firmware comes first because it closes the log that is then read. Call this last
  // in a test, after the wrapper calls whose lines are expected.
  std::vector<std::string> Messages() {
    firmware_.Stop();
    return firmware_.LogMessages();
  }
  TestFirmware firmware_{0x10000 | 0x80000 | 0x2 | 0x4 | 0x80 | 0x100};
};

// The register traces follow only a successful access; the PHY traces follow
// every access.
TEST_F(IdentityPhyLink, RegisterAndPhyTraces) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  // The fake stores a value even for offset 0xC, which it fails. A missing trace line therefore
  // comes from the returned status and not from a missing value.
  adapter.slots().NalReadMacRegister32 = [](NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t *v) -> NAL_STATUS {
    *v = 0x12345678;
    return offset == 0xC ? NAL_HARDWARE_FAILURE : NAL_SUCCESS;
  };
  adapter.slots().NalWriteMacRegister32 = [](NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t) -> NAL_STATUS {
    return offset == 0xC ? NAL_HARDWARE_FAILURE : NAL_SUCCESS;
  };
  adapter.slots().NalReadMacRegister16 = [](NAL_ADAPTER_HANDLE, uint32_t, uint16_t *v) -> NAL_STATUS {
    *v = 0xABCD;
    return NAL_SUCCESS;
  };
  adapter.slots().NalWriteMacRegister8 = [](NAL_ADAPTER_HANDLE, uint32_t, uint8_t) -> NAL_STATUS {
    return NAL_HARDWARE_FAILURE;
  };
  // Register 1 succeeds and every other register fails, which gives one PHY line of each wording.
  adapter.slots().NalReadPhyRegister16Ex = [](NAL_ADAPTER_HANDLE, uint32_t, uint32_t reg, uint16_t *v) -> NAL_STATUS {
    *v = 0x0042;
    return reg == 1 ? NAL_SUCCESS : NAL_INVALID_PHY_REGISTER;
  };
  uint32_t value32 = 0;
  EXPECT_EQ(NalReadMacRegister32(h, 0x8, &value32), 0u);
  EXPECT_EQ(value32, 0x12345678u);
  EXPECT_EQ(NalReadMacRegister32(h, 0xC, &value32), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(NalWriteMacRegister32(h, 0x100, 0xCAFE), 0u);
  EXPECT_EQ(NalWriteMacRegister32(h, 0xC, 1), NAL_HARDWARE_FAILURE);
  uint16_t value = 0;
  EXPECT_EQ(NalReadMacRegister16(h, 0x10, &value), 0u);
  EXPECT_EQ(NalWriteMacRegister8(h, 0x11, 1), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(NalReadPhyRegister16Ex(h, 0x1E, 1, &value), 0u);
  EXPECT_EQ(NalReadPhyRegister16Ex(h, 0x1E, 2, &value), NAL_INVALID_PHY_REGISTER);
  // The write slot was never filled, yet the wrapper still logs a failure line: for PHY accesses
  // an empty slot is traced like a failed access.
  EXPECT_EQ(NalWritePhyRegister16(h, 4, 0x1F), NAL_NOT_IMPLEMENTED);
  // Nine accesses give six lines. The three failed MAC accesses (read and write at 0xC, 8-bit
  // write at 0x11) are silent, while all three PHY accesses appear.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Read  MAC Register offset 0x00000008 = 0x12345678",
                            "Write MAC Register offset 0x00000100 = 0x0000cafe",
                            "Read MAC Register (16-bit) offset 0x00000010 = 0xabcd",
                            "Read PHY Register page 0x001e, offset 0x00000001 = 0x0042",
                            "FAILED to read PHY Register page 0x001e, offset 0x00000002",
                            "FAILED to Write PHY Register offset 0x00000004",
                        }));
}

// An index counts 32-bit registers, so its byte offset is index * 4. In 32 bits, 0x40000000 * 4
// wraps to 0 and 0x40000001 * 4 wraps to 4, and both would pass as valid offsets. The check has to
// be made in a wider type.
TEST_F(IdentityPhyLink, MsiXBarIndexIsCheckedInSixtyFourBits) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  // A BAR of 64 bytes holds 64 / 4 = 16 registers, so 15 is the last valid index and 16 the first
  // refused.
  adapter.slots().NalGetMsiXBarSize = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 64; };
  Install<&F::NalReadMsiXBar32>(adapter.slots());
  Install<&F::NalWriteMsiXBar32>(adapter.slots());
  // The recorder's globals outlive a test, so calls left by an earlier one would spoil the count
  // below.
  g_calls.clear();
  g_answer = 0;
  uint32_t value = 0;
  struct {
    uint32_t index;
    NAL_STATUS expected;
  } const cases[] = {{0, 0}, {15, 0}, {16, 1}, {0x40000000, 1}, {0x40000001, 1}, {0xFFFFFFFF, 1}};
  for (const auto &c : cases) {
    EXPECT_EQ(NalReadMsiXBar32(h, c.index, &value), c.expected) << c.index;
    EXPECT_EQ(NalWriteMsiXBar32(h, c.index, 1), c.expected) << c.index;
  }
  // Two accepted indexes, each read once and written once, make four calls.
  EXPECT_EQ(g_calls.size(), 4u) << "only indexes 0 and 15 reach the family";
  // Index 0 was accepted a moment ago. Without the size slot the answer is "not implemented" and
  // not a range error.
  adapter.slots().NalGetMsiXBarSize = nullptr;
  EXPECT_EQ(NalReadMsiXBar32(h, 0, &value), NAL_NOT_IMPLEMENTED) << "no MSI-X BAR";
}

TEST_F(IdentityPhyLink, LinkModeRegistryKeepsEachCodeOnceAndStopsWhenFull) {
  // The table is global and keeps what earlier tests registered. It must start empty, or the exact
  // list and the counts below would not hold.
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  // A lambda can convert to a plain slot pointer only if it captures nothing, so the value it
  // returns has to be static.
  static uint32_t media = 0;
  adapter.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return media; };
  // A family answer of 0 counts as "not known" and makes the wrapper derive the mode from the
  // media type.
  adapter.slots().NalGetLinkMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0; };
  // Media 0, 1 and 3 map to modes 2, 1 and 4, and the unmapped 5 gives 0. The last row repeats
  // media 0 to show that a second registration of code 2 adds no entry.
  struct {
    uint32_t media;
    uint32_t mode;
  } const cases[] = {{0, 2}, {1, 1}, {3, 4}, {5, 0}, {0, 2}};
  for (const auto &c : cases) {
    media = c.media;
    EXPECT_EQ(NalGetLinkMode(h), c.mode) << "media " << c.media;
  }
  EXPECT_EQ(NalGetLinkMode(0), 0u);
  // Collects the used entries in table order, copying each text so that the comparison is by
  // content.
  auto entries = [] {
    std::vector<std::pair<uint32_t, std::string>> used;
    for (const NAL_LINK_MODE_ENTRY &e : NalLinkModeTable) {
      if (e.Used) used.emplace_back(e.Code, e.Text);
    }
    return used;
  };
  // Code 0 stands ahead of 2 although the first case answered 2, so the order of the answers is
  // not the order of the table.
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, std::string>>{
                           {0, "Unknown"}, {2, "Copper"}, {1, "Fiber"}, {4, "SerDes"}}));

  // A family's own code is returned as it is, without being registered.
  adapter.slots().NalGetLinkMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0x40; };
  EXPECT_EQ(NalGetLinkMode(h), 0x40u);
  EXPECT_EQ(entries().size(), 4u);

  // A text longer than an entry is cut and terminated.
  std::string long_text(300, 'x');
  // The code is returned even though its text was cut; the stored text keeps
  // NAL_LINK_MODE_TEXT_SIZE - 1 characters plus the terminator.
  EXPECT_EQ(NalRegisterLinkMode(100, long_text.c_str()), 100u);
  EXPECT_EQ(entries().back().second, std::string(NAL_LINK_MODE_TEXT_SIZE - 1, 'x'));

  // Codes from 1000 up are new to the table, so each call adds one entry although the text is the
  // same: duplicates are judged by code. The loop ends only if every registration is stored.
  for (uint32_t code = 1000; entries().size() < NAL_LINK_MODE_ENTRIES; code++) {
    NalRegisterLinkMode(code, "filler");
  }
  EXPECT_EQ(NalRegisterLinkMode(5000, "no room"), 5000u) << "the code comes back even when it is not stored";
  for (const NAL_LINK_MODE_ENTRY &e : NalLinkModeTable) {
    EXPECT_NE(e.Code, 5000u);
  }
  // A table left full would keep later tests from registering anything.
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
}

// An empty link mode slot leads to the same mapping as a family answer of 0: media 0 gives 2 and
// media 3 gives 4. With both slots empty the mode is 0.
TEST_F(IdentityPhyLink, LinkModeWithoutTheFamilysSlotComesFromTheMediaType) {
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  EXPECT_EQ(NalGetLinkMode(h), 0u) << "no slot and no media type";
  adapter.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0; };
  EXPECT_EQ(NalGetLinkMode(h), 2u);
  adapter.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 3; };
  EXPECT_EQ(NalGetLinkMode(h), 4u);
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
}

// What the wrappers answer of their own when the family leaves the slot
// empty or the arguments cannot reach it.
TEST_F(IdentityPhyLink, AnswersWithoutTheFamily) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  EXPECT_EQ(NalGetRegisterSetAddress(h, nullptr), 0u);
  EXPECT_FALSE(NalIsPciCsrAccessSupported(h));
  EXPECT_FALSE(NalIsPciCsrAccessSupported(0x1000));
  EXPECT_FALSE(NalIsControlQSupported(h, 1));
  // The slot is filled so that an empty g_calls proves the wrapper itself refused the calls; an
  // empty slot would record nothing either way.
  Install<&F::NalReceiveAdminQCmd>(adapter.slots());
  g_calls.clear();
  // The data pointer is given but its size is 0. The next call does the same with the descriptor,
  // so a buffer without a size is refused in both positions.
  EXPECT_EQ(NalReceiveAdminQCmd(h, g_identity_descriptor, 32, g_data, 0, nullptr), 1u) << "no data size";
  EXPECT_EQ(NalReceiveAdminQCmd(h, g_identity_descriptor, 0, nullptr, 0, nullptr), 1u) << "no descriptor size";
  EXPECT_TRUE(g_calls.empty());
}

// The wrappers keep a held flag in the adapter record. A repeated acquire or release is answered
// with success from that flag, without calling the family.
TEST_F(IdentityPhyLink, OwnershipFlagsSpareTheFamilyRepeatedCalls) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  Install<&F::NalAcquirePhyFlashOwnership>(adapter.slots());
  Install<&F::NalReleasePhyFlashOwnership>(adapter.slots());
  g_calls.clear();
  g_answer = NAL_RESOURCE_BUSY;
  EXPECT_EQ(NalAcquirePhyFlashOwnership(h), NAL_RESOURCE_BUSY);
  EXPECT_EQ(adapter.record()->ExternalPhy.PhyFlashOwnershipHeld, 0) << "a refused acquire holds nothing";
  g_answer = 0;
  EXPECT_EQ(NalAcquirePhyFlashOwnership(h), 0u);
  EXPECT_EQ(NalAcquirePhyFlashOwnership(h), 0u);
  EXPECT_EQ(NalReleasePhyFlashOwnership(h), 0u);
  EXPECT_EQ(NalReleasePhyFlashOwnership(h), 0u);
  // The refused acquire, the first granted acquire and the first release reach the family; the
  // second acquire and the second release do not.
  EXPECT_EQ(g_calls.size(), 3u);
  Install<&F::NalAcquirePhyInterfaceOwnership>(adapter.slots());
  g_calls.clear();
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(h), 0u);
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(h), 0u);
  EXPECT_EQ(g_calls.size(), 1u) << "the interface is taken from the family once";
  // Holding the interface does not replace the family's release operation: with that slot empty
  // the call still fails.
  EXPECT_EQ(NalReleasePhyInterfaceOwnership(h), NAL_NOT_IMPLEMENTED);
  // Both warnings come from the flash calls. The repeated interface acquire is answered without a
  // log line.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Warning! Trying to reacquire PHY FLASH ownership!",
                            "Warning! Trying to release FLASH ownership that was not acquired!",
                        }));
}

}  // namespace
}  // namespace devapi_test
