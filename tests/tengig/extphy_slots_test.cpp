// The slots of the boards whose external PHY keeps a store of its own, run
// against the board models: the Cortina PHY of the X550EM_x SFP+ board
// (0x15AC, the retimer on the combined I2C transfers) and of the X550EM_a
// SFP+ board (0x15CE, device 0 on MDIO under the PHY token): found at open,
// its registers, its firmware version word, value and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/models/tengig_controller.h"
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
  ASSERT_NE(OpenPort(0x15AC, 0x30005, 0, {{"module", "sfp-da"}}, json::array({{{"kind", "retimer-silent"}}})),
            nullptr);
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

INSTANTIATE_TEST_SUITE_P(Boards, AquantiaBoard, ::testing::Values(0x15AD, 0x15C8),
                         [](const auto &info) { return info.param == 0x15AD ? "X552Copper" : "X553Copper"; });

}  // namespace
}  // namespace tengigtest
