// The slots of the boards whose external PHY keeps a store of its own, run
// against the board models: the Cortina PHY of the X550EM_x SFP+ board
// (0x15AC, the retimer on the combined I2C transfers) and of the X550EM_a
// SFP+ board (0x15CE, device 0 on MDIO under the PHY token): found at open,
// its registers, its firmware version word, value and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "adapters/module3/ixgbe_i.h"
#include "sim/models/tengig/tengig_controller.h"
#include "src/device_phystore.h"
#include "tests/tengig/x550em_port.h"

namespace tengigtest {
namespace {

constexpr uint32_t kCortinaEepromSize = 0xFFFF;

struct CortinaCase {
  const char *name;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  uint32_t address;   // where the PHY answers
  uint16_t firmware;  // the board model's firmware word
  uint16_t scratch;   // a register the PHY keeps as written
};

class CortinaBoard : public X550EmPortTest, public ::testing::WithParamInterface<CortinaCase> {
 protected:
  NAL_ADAPTER_FUNCTIONS &Slots() { return reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(handle_)->Functions; }
  // What the PHY itself holds in a register.
  uint16_t PhyHolds(uint16_t reg) {
    return GetParam().device == 0x15AC ? Ctl().retimer()->Register(reg) : Port().copper_phy()->Peek(0, reg);
  }
};

TEST_P(CortinaBoard, FoundAtOpenAndReachedAtItsAddress) {
  const CortinaCase &c = GetParam();
  ASSERT_NE(OpenPort(c.device, c.mac_type, 0, {{"module", "sfp-da"}}), nullptr);
  const NAL_ADAPTER_HANDLE h = handle_;
  uint32_t detection[3] = {};
  ASSERT_EQ(NalDetectPhyEeprom(h, detection), 0u);
  EXPECT_EQ(detection[0], c.address);
  EXPECT_EQ(detection[1], kCortinaEepromSize);
  EXPECT_EQ(detection[2], 1u);
  EXPECT_EQ(NalGetPhyAddress(h), c.address);
  EXPECT_EQ(_NalIxgbeGetInterface(h)->WritePhyFlashPage, nullptr) << "no flash pages on this PHY";

  // A register written through the slot is what the PHY holds, and reads back.
  ASSERT_EQ(NalWritePhyRegister16(h, c.scratch, 0x5A09), 0u);
  EXPECT_EQ(PhyHolds(c.scratch), 0x5A09u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadPhyRegister16(h, c.scratch, &value), 0u);
  EXPECT_EQ(value, 0x5A09u);
  ExpectNothingHeld();
}

TEST_P(CortinaBoard, FirmwareVersionAsWordValuesAndText) {
  const CortinaCase &c = GetParam();
  ASSERT_NE(OpenPort(c.device, c.mac_type, 0, {{"module", "sfp-da"}}), nullptr);
  const NAL_ADAPTER_HANDLE h = handle_;
  NAL_ADAPTER_FUNCTIONS &f = Slots();
  ASSERT_NE(f.NalGetPhyFirmwareVersion, nullptr);
  uint16_t word = 0;
  ASSERT_EQ(f.NalGetPhyFirmwareVersion(h, &word), 0u);
  EXPECT_EQ(word, c.firmware);

  uint32_t values[5] = {0, 0, 0, 0xFFFFFFFF, 0x80000007};
  ASSERT_EQ(f.NalGetPhyFirmwareVersionEx(h, 0, values), 0u);
  EXPECT_EQ(values[0], 0x80000000u | (c.firmware >> 12));
  EXPECT_EQ(values[1], 0x80000000u | ((c.firmware >> 8) & 0xF));
  EXPECT_EQ(values[2], 0x80000000u | (c.firmware & 0xFF));
  EXPECT_EQ(values[3], 0x7FFFFFFFu) << "only the first three values are valid";
  EXPECT_EQ(values[4], 7u);

  char text[32] = {};
  ASSERT_EQ(f.NalGetPhyFirmwareVersionString(h, 0, text, sizeof(text)), 0u);
  char expected[32];
  snprintf(expected, sizeof(expected), "%X.%X.%X", c.firmware >> 12, (c.firmware >> 8) & 0xF, c.firmware & 0xFF);
  EXPECT_STREQ(text, expected);
  EXPECT_EQ(f.NalGetPhyFirmwareVersionEx(h, 1, values), 1u) << "only selector 0 exists";
  ExpectNothingHeld();
}

INSTANTIATE_TEST_SUITE_P(Boards, CortinaBoard,
                         ::testing::Values(CortinaCase{"RetimerOverI2c", 0x15AC, 0x30005, 0xBE,
                                                       sim::tengig::Cs4227::kFirmwareVersion, 0x12B0},
                                           CortinaCase{"PhyOverMdio", 0x15CE, 0x30006, 31,
                                                       sim::tengig::kCortinaFirmwareVersion, 0x12B0}),
                         [](const auto &info) { return std::string(info.param.name); });

// A retimer that never answers is not found: the open goes on, and the PHY
// slots answer the bus failure instead of a version or an address.
TEST_F(X550EmPortTest, SilentRetimerIsNotFoundAndNothingIsMadeUp) {
  ASSERT_NE(OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-da"}}, json::array({{{"kind", "retimer-silent"}}})), nullptr);
  const NAL_ADAPTER_HANDLE h = handle_;
  uint32_t detection[3] = {};
  EXPECT_EQ(NalDetectPhyEeprom(h, detection), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(detection[2], 0u);
  NAL_ADAPTER_FUNCTIONS &f = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->Functions;
  uint16_t word = 0x1111;
  EXPECT_NE(f.NalGetPhyFirmwareVersion(h, &word), 0u);
  char text[16] = "unchanged";
  EXPECT_EQ(f.NalGetPhyFirmwareVersionString(h, 0, text, sizeof(text)), 0u);
  EXPECT_STREQ(text, "unchanged") << "no text without a version";
  ExpectNothingHeld();
}

// The X550EM copper boards' PHY keeps its firmware in a flash behind its NVR
// interface: the flash is found (maker, ID, size) under the PHY-flash
// ownership, which is given back, and the firmware word is the PHY's.
class AquantiaBoard : public X550EmPortTest, public ::testing::WithParamInterface<uint16_t> {
 protected:
  sim::extphy::ExternalPhy &Nvr() { return *Port().copper_phy()->nvr(); }
  NAL_MAC_TYPE MacType() const { return GetParam() == 0x15AD ? 0x30005 : 0x30006; }
};

TEST_P(AquantiaBoard, FlashFoundUnderOwnershipAndFirmwareWord) {
  ASSERT_NE(OpenPort(GetParam(), MacType()), nullptr);
  const NAL_ADAPTER_HANDLE h = handle_;
  ASSERT_NE(Port().copper_phy()->nvr(), nullptr);
  const sim::extphy::PhyConfig &phy = Nvr().config();
  NAL_PHY_FLASH_INFO info = {};
  ASSERT_EQ(NalDetectPhyFlash(h, &info), 0u);
  EXPECT_EQ(info.Maker, phy.flash_maker);
  EXPECT_EQ(info.Id, phy.flash_id);
  EXPECT_EQ(info.Size, 0x80000u) << "maker 0x1F, size code 4";
  EXPECT_EQ(info.Present, 1u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetPhyFlashSize(h, &size), 0u);
  EXPECT_EQ(size, 0x80000u);
  // Given back: the provisioning word cleared, the PHY's processor running.
  EXPECT_EQ(Nvr().Peek(0x1E, 0xC452), 0u);
  EXPECT_EQ(Nvr().Peek(0x1E, 0xC001) & 0x40, 0u);
  EXPECT_EQ(reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->ExternalPhy.PhyFlashOwnershipHeld, 0u);

  uint16_t word = 0;
  NAL_ADAPTER_FUNCTIONS &f = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->Functions;
  ASSERT_EQ(f.NalGetPhyFirmwareVersion(h, &word), 0u);
  EXPECT_EQ(word, phy.firmware);
  ExpectNothingHeld();
}

// An NVR interface the PHY's processor never lets go of: no flash is found
// (the ownership is never taken), and a later detection asks again.
TEST_P(AquantiaBoard, BusyNvrInterfaceFindsNoFlash) {
  ASSERT_NE(OpenPort(GetParam(), MacType(), 0, json::object(), json::array({{{"kind", "nvr-busy"}}})), nullptr);
  const NAL_ADAPTER_HANDLE h = handle_;
  const uint64_t start = Now();
  NAL_PHY_FLASH_INFO info = {};
  EXPECT_EQ(NalDetectPhyFlash(h, &info), NAL_TIMEOUT_ERROR);
  EXPECT_EQ(info.Present, 0u);
  EXPECT_GE(Now() - start, 3000000u) << "300 polls 10 ms apart";
  EXPECT_EQ(reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h)->ExternalPhy.PhyFlashOwnershipHeld, 0u);
  EXPECT_EQ(Nvr().Peek(0x1E, 0xC452), 0u) << "nothing was taken from the PHY";
  Model()->ClearFaults();
  ASSERT_EQ(NalDetectPhyFlash(h, &info), 0u);
  EXPECT_EQ(info.Present, 1u);
}

// One page of the PHY's flash, through the module's page slot: the NVR
// interface takes it a dword at a time at the address it counts from, the
// burst held open until the page's last dword; bytes past the caller's data
// program as 0xFF. What lands is judged by the flash's own contents.
struct PageCase {
  const char *name;
  uint16_t flash_id;       // the flash the detection finds
  uint32_t total, offset;  // the caller's data and the page's place in it
  uint32_t address;        // where the interface's address stands
  uint16_t command;        // the program command the flash takes
};

// clang-format off
const PageCase kPageCases[] = {
    {"SecondPageOfTwo", 0x0400, 512, 256, 0x1000, 0xC002},
    {"PaddedLastPage", 0x0400, 300, 256, 0x2100, 0xC002},
    {"WholePagePastTheData", 0x0400, 100, 256, 0x0300, 0xC002},
    {"FlashOfId2400", 0x2400, 256, 0, 0x0000, 0xC082},
};
// clang-format on

TEST_P(AquantiaBoard, PageProgrammedInOneBurstAndPadded) {
  for (const PageCase &c : kPageCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenPort(GetParam(), MacType()), nullptr);
    const NAL_ADAPTER_HANDLE h = handle_;
    const NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(h);
    ASSERT_NE(block->WritePhyFlashPage, nullptr);
    Nvr().set_flash_id(c.flash_id);
    NAL_PHY_FLASH_INFO info = {};
    ASSERT_EQ(NalDetectPhyFlash(h, &info), 0u);
    ASSERT_EQ(info.Id, c.flash_id);
    std::vector<uint8_t> data(c.total);
    for (uint32_t i = 0; i < c.total; ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    Nvr().set_nvr_address(c.address);
    Nvr().ClearAccesses();
    const uint32_t pages = Nvr().pages_programmed();

    ASSERT_EQ(block->WritePhyFlashPage(h, data.data(), c.total, c.offset), 0u);
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t at = c.offset + i;
      ASSERT_EQ(Nvr().flash()[c.address + i], at < c.total ? data[at] : 0xFF) << "page byte " << i;
    }
    EXPECT_EQ(Nvr().flash()[c.address + 256], 0xFF) << "nothing past the page";
    if (c.address) EXPECT_EQ(Nvr().flash()[c.address - 1], 0xFF) << "nothing before the page";
    EXPECT_EQ(Nvr().nvr_address(), c.address + 256);
    EXPECT_EQ(Nvr().pages_programmed(), pages + 1) << "one program cycle for the page";
    // Sixty-four program commands: the burst bit on all but the last.
    std::vector<uint16_t> commands;
    for (const sim::extphy::Access &a : Nvr().accesses())
      if (a.write && a.device == 0x1E && a.reg == 0x100) commands.push_back(a.value);
    ASSERT_EQ(commands.size(), 64u);
    for (size_t i = 0; i + 1 < commands.size(); ++i) ASSERT_EQ(commands[i], c.command | 0x0400) << "dword " << i;
    EXPECT_EQ(commands.back(), c.command);
    // Back only once the flash finished programming.
    EXPECT_EQ(Nvr().Read(0x1E, 0x100) & 0x0100, 0u);
    ExpectNothingHeld();
    // The flash keeps the page across the board's power cycle.
    const std::vector<uint8_t> flash = Nvr().flash();
    Model()->PowerCycle();
    EXPECT_TRUE(Nvr().flash() == flash);
  }
}

// The page's failures: each is reported, the PHY semaphore is given back,
// and one the PHY never started leaves the flash as it was.
TEST_P(AquantiaBoard, PageFailuresReportedAndSemaphoreGivenBack) {
  struct FailureCase {
    const char *name;
    json fault;         // added once the port is open
    bool hang_command;  // the NVR command never completes
    NAL_STATUS status;
    size_t commands;  // program commands the PHY saw
    bool programmed;  // the flash got the page
    uint64_t min_us;  // virtual time the page took at least
  };
  // clang-format off
  const FailureCase cases[] = {
      {"SemaphoreNeverGranted", {{"kind", "swsm-busy"}, {"mask", 1}}, false, NAL_RESOURCE_BUSY, 0, false, 0},
      {"CommandNeverCompletes", json(), true, NAL_TIMEOUT_ERROR, 1, false, 3000 * 10},
      {"FlashStaysBusy", {{"kind", "nvr-busy"}}, false, NAL_TIMEOUT_ERROR, 64, true, 59 * 100},
  };
  // clang-format on
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenPort(GetParam(), MacType()), nullptr);
    const NAL_ADAPTER_HANDLE h = handle_;
    if (!c.fault.is_null()) AddFault(c.fault);
    if (c.hang_command) Nvr().Hang(0x1E0100, -1);
    std::vector<uint8_t> data(256, 0x00);
    Nvr().ClearAccesses();
    const uint64_t start = Now();
    EXPECT_EQ(_NalIxgbeGetInterface(h)->WritePhyFlashPage(h, data.data(), 256, 0), c.status);
    EXPECT_GE(Now() - start, c.min_us);
    size_t commands = 0;
    for (const sim::extphy::Access &a : Nvr().accesses()) commands += a.write && a.device == 0x1E && a.reg == 0x100;
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(Nvr().flash()[0], c.programmed ? 0x00 : 0xFF);
    EXPECT_EQ(Nvr().flash()[255], c.programmed ? 0x00 : 0xFF);
    ExpectNothingHeld();
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, AquantiaBoard, ::testing::Values(0x15AD, 0x15C8),
                         [](const auto &info) { return info.param == 0x15AD ? "X552Copper" : "X553Copper"; });

}  // namespace
}  // namespace tengigtest
