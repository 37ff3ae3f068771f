// The device API's identity, register, PHY, I2C, queue and link wrappers:
// one table, each row checked for a released handle, a NULL output, an empty
// slot and dispatch with the arguments passed through; then the wrappers
// with logic of their own (link modes, ownership flags, MSI-X bounds).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devapi/wrapper_table.h"

namespace devapi_test {
namespace {

uint8_t g_identity_descriptor[32];
uint8_t g_data[16];
uint32_t g_outs[5];

std::vector<WrapperCase> IdentityPhyLinkTable() {
  return {
      // Identity and record.
      {"NalGetModuleNumber", Install<&F::NalGetModuleNumber>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetModuleNumber(h); }, 0xFFFFFFFF, {}, 0xFFFFFFFF, "", 7},
      {"NalGetLanPort", Install<&F::NalGetLanPort>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetLanPort(h); }, 0, {}, 5, "", 2, {},
       [](NAL_ADAPTER_STRUCTURE *a) { a->Location.Address = NalMakeLocationAddress(0, 3, 0, 5); }},
      {"NalGetMediaType", Install<&F::NalGetMediaType>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetMediaType(h); }, 0xFFFF, {}, 0xFFFF, "", 1},
      {"NalGetSupportedPhysicalLayer", Install<&F::NalGetSupportedPhysicalLayer>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalGetSupportedPhysicalLayer(h, Out(&g_u64, n)); },
       kInvalid, kInvalid, kEmpty, Arguments(&g_u64)},
      {"NalSetAdapterLed", Install<&F::NalSetAdapterLed>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalSetAdapterLed(h, true); }, kBadHandle, {}, kEmpty,
       Arguments(1)},
      {"NalGetRegisterSetAddress", Install<&F::NalGetRegisterSetAddress>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetRegisterSetAddress(h, &g_u64); }, 0, {}, 0,
       Arguments(&g_u64), 0xFEB00000},
      // Registers.
      {"NalReadMacRegister32", Install<&F::NalReadMacRegister32>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadMacRegister32(h, 0x8, Out(&g_u32, n)); },
       kInvalid, kInvalid, kEmpty, Arguments(0x8, &g_u32)},
      {"NalReadMacRegister16", Install<&F::NalReadMacRegister16>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadMacRegister16(h, 0xA, Out(&g_u16, n)); },
       kInvalid, kInvalid, kEmpty, Arguments(0xA, &g_u16)},
      {"NalReadMacRegister8", Install<&F::NalReadMacRegister8>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadMacRegister8(h, 0xB, Out(&g_u8, n)); }, kInvalid,
       kInvalid, kEmpty, Arguments(0xB, &g_u8)},
      {"NalWriteMacRegister32", Install<&F::NalWriteMacRegister32>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteMacRegister32(h, 0x100, 0xCAFEF00D); }, kBadHandle,
       {}, kEmpty, Arguments(0x100, 0xCAFEF00D)},
      {"NalWriteMacRegister16", Install<&F::NalWriteMacRegister16>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteMacRegister16(h, 0x102, 0xBEEF); }, kBadHandle, {},
       kEmpty, Arguments(0x102, 0xBEEF)},
      {"NalWriteMacRegister8", Install<&F::NalWriteMacRegister8>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteMacRegister8(h, 0x103, 0x7E); }, kBadHandle, {},
       kEmpty, Arguments(0x103, 0x7E)},
      {"NalReadIndirectRegister32", Install<&F::NalReadIndirectRegister32>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadIndirectRegister32(h, 0x44, Out(&g_u32, n)); },
       kInvalid, kInvalid, kEmpty, Arguments(0x44, &g_u32)},
      {"NalWriteIndirectRegister32", Install<&F::NalWriteIndirectRegister32>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteIndirectRegister32(h, 0x44, 0x1234); }, kInvalid,
       {}, kEmpty, Arguments(0x44, 0x1234)},
      {"NalGetMsiXBarSize", Install<&F::NalGetMsiXBarSize>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetMsiXBarSize(h); }, 0, {}, 0, "", 0x4000},
      {"NalReadMsiXBar32", Install<&F::NalReadMsiXBar32>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadMsiXBar32(h, 15, Out(&g_u32, n)); }, kBadHandle,
       kInvalid, kEmpty, Arguments(15, &g_u32), 0x5A5A, {},
       [](NAL_ADAPTER_STRUCTURE *a) { a->Functions.NalGetMsiXBarSize = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 64; }; }},
      {"NalWriteMsiXBar32", Install<&F::NalWriteMsiXBar32>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteMsiXBar32(h, 3, 0xAA55); }, kBadHandle, {}, kEmpty,
       Arguments(3, 0xAA55), 0x5A5A, {},
       [](NAL_ADAPTER_STRUCTURE *a) { a->Functions.NalGetMsiXBarSize = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 64; }; }},
      {"NalReadSbIosfRegister", Install<&F::NalReadSbIosfRegister>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadSbIosfRegister(h, 0x20, 0x3, Out(&g_u32, n)); },
       kBadHandle, kInvalid, kEmpty, Arguments(0x20, 0x3, &g_u32)},
      {"NalWriteSbIosfRegister", Install<&F::NalWriteSbIosfRegister>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteSbIosfRegister(h, 0x20, 0x3, 0x99); }, kBadHandle,
       {}, kEmpty, Arguments(0x20, 0x3, 0x99)},
      {"NalReadAnalogRegister8", Install<&F::NalReadAnalogRegister8>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadAnalogRegister8(h, 0x14, 2, Out(&g_u8, n)); },
       kBadHandle, kInvalid, kEmpty, Arguments(0x14, 2, &g_u8)},
      {"NalWriteAnalogRegister8", Install<&F::NalWriteAnalogRegister8>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteAnalogRegister8(h, 0x14, 2, 0x3C); }, kBadHandle,
       {}, kEmpty, Arguments(0x14, 2, 0x3C)},
      // PHY.
      {"NalGetPhyAddress", Install<&F::NalGetPhyAddress>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalGetPhyAddress(h); }, 0xFFFFFFFF, {}, 0xFFFFFFFF, "", 1},
      {"NalSetPhyAddress", Install<&F::NalSetPhyAddress>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalSetPhyAddress(h, 5); }, kBadHandle, {}, kEmpty,
       Arguments(5)},
      {"NalGetPhyId", Install<&F::NalGetPhyId>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalGetPhyId(h, Out(&g_u32, n)); }, kInvalid, kInvalid,
       kEmpty, Arguments(&g_u32)},
      {"NalReadPhyRegister16", Install<&F::NalReadPhyRegister16>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadPhyRegister16(h, 0x11, Out(&g_u16, n)); },
       kBadHandle, kInvalid, kEmpty, Arguments(0x11, &g_u16)},
      {"NalReadPhyRegister16Ex", Install<&F::NalReadPhyRegister16Ex>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadPhyRegister16Ex(h, 0x1E, 0xC450, Out(&g_u16, n)); },
       kBadHandle, kInvalid, kEmpty, Arguments(0x1E, 0xC450, &g_u16)},
      {"NalWritePhyRegister16", Install<&F::NalWritePhyRegister16>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWritePhyRegister16(h, 0x11, 0x8000); }, kBadHandle, {},
       kEmpty, Arguments(0x11, 0x8000)},
      {"NalWritePhyRegister16Ex", Install<&F::NalWritePhyRegister16Ex>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWritePhyRegister16Ex(h, 0x1E, 0xC451, 0x1FF); },
       kBadHandle, {}, kEmpty, Arguments(0x1E, 0xC451, 0x1FF)},
      {"NalWriteMphyRegister", Install<&F::NalWriteMphyRegister>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteMphyRegister(h, 0x2C, 0x1234, 1); }, kBadHandle, {},
       kEmpty, Arguments(0x2C, 0x1234, 1)},
      {"NalSetMphyGbeMode", Install<&F::NalSetMphyGbeMode>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalSetMphyGbeMode(h); }, kInvalid, {}, kEmpty, ""},
      {"NalAcquirePhyInterfaceOwnership", Install<&F::NalAcquirePhyInterfaceOwnership>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalAcquirePhyInterfaceOwnership(h); }, kBadHandle, {},
       kEmpty, ""},
      {"NalReleasePhyInterfaceOwnership", Install<&F::NalReleasePhyInterfaceOwnership>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalReleasePhyInterfaceOwnership(h); }, kBadHandle, {},
       kEmpty, "", 0x5A5A, {}, [](NAL_ADAPTER_STRUCTURE *a) { a->PhyInterfaceOwnershipHeld = 1; }},
      {"NalAcquirePhyFlashOwnership", Install<&F::NalAcquirePhyFlashOwnership>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalAcquirePhyFlashOwnership(h); }, kBadHandle, {}, kEmpty,
       ""},
      {"NalReleasePhyFlashOwnership", Install<&F::NalReleasePhyFlashOwnership>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalReleasePhyFlashOwnership(h); }, kBadHandle, {}, kEmpty,
       "", 0x5A5A, {}, [](NAL_ADAPTER_STRUCTURE *a) { a->ExternalPhy.PhyFlashOwnershipHeld = 1; }},
      {"NalGetFecMode", Install<&F::NalGetFecMode>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalGetFecMode(h, Out(&g_u32, n)); }, kBadHandle,
       kBadHandle, kEmpty, Arguments(&g_u32)},
      // I2C.
      {"NalReadI2CEeprom8", Install<&F::NalReadI2CEeprom8>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadI2CEeprom8(h, 0x60, Out(&g_u8, n)); }, kBadHandle,
       kInvalid, kEmpty, Arguments(0x60, &g_u8)},
      {"NalReadI2CByte", Install<&F::NalReadI2CByte>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadI2CByte(h, 0xA0, 0x14, Out(&g_u8, n)); },
       kBadHandle, kInvalid, kEmpty, Arguments(0xA0, 0x14, &g_u8)},
      {"NalReadI2CCombined", Install<&F::NalReadI2CCombined>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalReadI2CCombined(h, 0x1234, Out(&g_u16, n), 0xBE); },
       kBadHandle, kInvalid, kEmpty, Arguments(0x1234, &g_u16, 0xBE)},
      {"NalWriteI2CCombined", Install<&F::NalWriteI2CCombined>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteI2CCombined(h, 0x1234, 0x5678, 0xBE); }, kBadHandle,
       {}, kEmpty, Arguments(0x1234, 0x5678, 0xBE)},
      // Admin and control queues; a zero ring length stands where a NULL output would.
      {"NalInitializeAdminQ", Install<&F::NalInitializeAdminQ>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalInitializeAdminQ(h, n ? 0 : 64); }, kBadHandle,
       kInvalid, kEmpty, Arguments(64)},
      {"NalShutdownAdminQ", Install<&F::NalShutdownAdminQ>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalShutdownAdminQ(h); }, kBadHandle, {}, kEmpty, ""},
      {"NalReceiveAdminQCmd", Install<&F::NalReceiveAdminQCmd>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t {
         return NalReceiveAdminQCmd(h, Out(g_identity_descriptor, n), 32, g_data, 16, &g_u32);
       },
       kBadHandle, kInvalid, kEmpty, Arguments(g_identity_descriptor, 32, g_data, 16, &g_u32)},
      {"NalInitializeControlQ", Install<&F::NalInitializeControlQ>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalInitializeControlQ(h, 2, n ? 0 : 32); }, kBadHandle,
       kInvalid, kEmpty, Arguments(2, 32)},
      {"NalShutdownControlQ", Install<&F::NalShutdownControlQ>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalShutdownControlQ(h, 2); }, kBadHandle, {}, kEmpty,
       Arguments(2)},
      // Link.
      {"NalGetLinkState", Install<&F::NalGetLinkState>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalGetLinkState(h, Out(g_bytes, n)); }, kBadHandle,
       kInvalid, kEmpty, Arguments(static_cast<void *>(g_bytes))},
      {"NalGetLinkCapabilities", Install<&F::NalGetLinkCapabilities>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t { return NalGetLinkCapabilities(h, Out(g_bytes, n)); },
       kBadHandle, kBadHandle, kEmpty, Arguments(static_cast<void *>(g_bytes))},
      {"NalIsLinkStateChanged", Install<&F::NalIsLinkStateChanged>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalIsLinkStateChanged(h); }, 0, {}, 0, "", 1, 1},
      {"NalRestartPhyLink", Install<&F::NalRestartPhyLink>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalRestartPhyLink(h); }, kBadHandle, {}, kEmpty, ""},
      {"NalClearMacControlBit", Install<&F::NalClearMacControlBit>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalClearMacControlBit(h); }, kBadHandle, {}, kEmpty, ""},
      {"NalReadSelectedRegisterPair", Install<&F::NalReadSelectedRegisterPair>,
       [](NAL_ADAPTER_HANDLE h, bool n) -> uint64_t {
         return NalReadSelectedRegisterPair(h, 3, &g_outs[0], &g_outs[1], &g_outs[2], &g_outs[3], Out(&g_outs[4], n));
       },
       kBadHandle, kInvalid, kEmpty, Arguments(3, &g_outs[0], &g_outs[1], &g_outs[2], &g_outs[3], &g_outs[4])},
      {"NalWriteSelectedRegisterPair", Install<&F::NalWriteSelectedRegisterPair>,
       [](NAL_ADAPTER_HANDLE h, bool) -> uint64_t { return NalWriteSelectedRegisterPair(h, 3, 0x77); }, kBadHandle, {},
       kEmpty, Arguments(3, 0x77)},
  };
}

class IdentityPhyLink : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(firmware_.ok()) << firmware_.error(); }
  std::vector<std::string> Messages() {
    firmware_.Stop();
    return firmware_.LogMessages();
  }
  TestFirmware firmware_{0x10000 | 0x80000 | 0x2 | 0x4 | 0x80 | 0x100};
};

TEST_F(IdentityPhyLink, EveryWrapperChecksTheHandleItsOutputAndTheSlot) {
  for (const WrapperCase &c : IdentityPhyLinkTable()) {
    RunWrapperCase(c);
  }
}

// The register traces follow only a successful access; the PHY traces follow
// every access.
TEST_F(IdentityPhyLink, RegisterAndPhyTraces) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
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
  EXPECT_EQ(NalWritePhyRegister16(h, 4, 0x1F), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Read  MAC Register offset 0x00000008 = 0x12345678",
                            "Write MAC Register offset 0x00000100 = 0x0000cafe",
                            "Read MAC Register (16-bit) offset 0x00000010 = 0xabcd",
                            "Read PHY Register page 0x001e, offset 0x00000001 = 0x0042",
                            "FAILED to read PHY Register page 0x001e, offset 0x00000002",
                            "FAILED to Write PHY Register offset 0x00000004",
                        }));
}

TEST_F(IdentityPhyLink, MsiXBarIndexIsCheckedInSixtyFourBits) {
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  adapter.slots().NalGetMsiXBarSize = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 64; };
  Install<&F::NalReadMsiXBar32>(adapter.slots());
  Install<&F::NalWriteMsiXBar32>(adapter.slots());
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
  EXPECT_EQ(g_calls.size(), 4u) << "only indexes 0 and 15 reach the family";
  adapter.slots().NalGetMsiXBarSize = nullptr;
  EXPECT_EQ(NalReadMsiXBar32(h, 0, &value), NAL_NOT_IMPLEMENTED) << "no MSI-X BAR";
}

TEST_F(IdentityPhyLink, LinkModeRegistryKeepsEachCodeOnceAndStopsWhenFull) {
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
  TestAdapter adapter;
  NAL_ADAPTER_HANDLE h = adapter.handle();
  static uint32_t media = 0;
  adapter.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return media; };
  adapter.slots().NalGetLinkMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0; };
  struct {
    uint32_t media;
    uint32_t mode;
  } const cases[] = {{0, 2}, {1, 1}, {3, 4}, {5, 0}, {0, 2}};
  for (const auto &c : cases) {
    media = c.media;
    EXPECT_EQ(NalGetLinkMode(h), c.mode) << "media " << c.media;
  }
  EXPECT_EQ(NalGetLinkMode(0), 0u);
  auto entries = [] {
    std::vector<std::pair<uint32_t, std::string>> used;
    for (const NAL_LINK_MODE_ENTRY &e : NalLinkModeTable) {
      if (e.Used) used.emplace_back(e.Code, e.Text);
    }
    return used;
  };
  EXPECT_EQ(entries(), (std::vector<std::pair<uint32_t, std::string>>{
                           {0, "Unknown"}, {2, "Copper"}, {1, "Fiber"}, {4, "SerDes"}}));

  // A family's own code is returned as it is, without being registered.
  adapter.slots().NalGetLinkMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0x40; };
  EXPECT_EQ(NalGetLinkMode(h), 0x40u);
  EXPECT_EQ(entries().size(), 4u);

  // A text longer than an entry is cut and terminated.
  std::string long_text(300, 'x');
  EXPECT_EQ(NalRegisterLinkMode(100, long_text.c_str()), 100u);
  EXPECT_EQ(entries().back().second, std::string(NAL_LINK_MODE_TEXT_SIZE - 1, 'x'));

  for (uint32_t code = 1000; entries().size() < NAL_LINK_MODE_ENTRIES; code++) {
    NalRegisterLinkMode(code, "filler");
  }
  EXPECT_EQ(NalRegisterLinkMode(5000, "no room"), 5000u) << "the code comes back even when it is not stored";
  for (const NAL_LINK_MODE_ENTRY &e : NalLinkModeTable) {
    EXPECT_NE(e.Code, 5000u);
  }
  std::memset(NalLinkModeTable, 0, sizeof(NalLinkModeTable));
}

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
  Install<&F::NalReceiveAdminQCmd>(adapter.slots());
  g_calls.clear();
  EXPECT_EQ(NalReceiveAdminQCmd(h, g_identity_descriptor, 32, g_data, 0, nullptr), 1u) << "no data size";
  EXPECT_EQ(NalReceiveAdminQCmd(h, g_identity_descriptor, 0, nullptr, 0, nullptr), 1u) << "no descriptor size";
  EXPECT_TRUE(g_calls.empty());
}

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
  EXPECT_EQ(g_calls.size(), 3u);
  Install<&F::NalAcquirePhyInterfaceOwnership>(adapter.slots());
  g_calls.clear();
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(h), 0u);
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(h), 0u);
  EXPECT_EQ(g_calls.size(), 1u) << "the interface is taken from the family once";
  EXPECT_EQ(NalReleasePhyInterfaceOwnership(h), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Warning! Trying to reacquire PHY FLASH ownership!",
                            "Warning! Trying to release FLASH ownership that was not acquired!",
                        }));
}

}  // namespace
}  // namespace devapi_test
