// The E810's external-PHY store against the simulated E810 with a board PHY:
// the Coppervale PHY's flash found during the opening and its firmware word,
// the Parkvale PHY's EEPROM behind its UVL bridge with the access the module
// prepares and gives back, its reset and version slots, and the failures.
#include <cstring>
#include <string>
#include <vector>

#include "sim/models/e810/e810_controller.h"
#include "src/extphy/nalextphy.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr uint32_t kUvlDevice = 31;

class PhyStoreTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  NAL_ADAPTER_HANDLE BootWithPhy(json phy, NAL_STATUS *status = nullptr) {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(GetParam());
    if (!phy.is_null()) layout.extra["ext_phy"] = phy;
    Boot(layout);
    return Open(0, kNvmFlags, status);
  }
  sim::extphy::ExternalPhy *Phy() { return static_cast<sim::e810::Controller *>(Model())->link().ext_phy(); }
  static NAL_ADAPTER_FUNCTIONS &Fn(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  static NAL_EXTERNAL_PHY_DATA &Data(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->ExternalPhy; }
  // The NVM resource and the Tools queue are free again: an NVM read works.
  static void ExpectNvmUsable(NAL_ADAPTER_HANDLE h) {
    uint16_t word = 0;
    EXPECT_EQ(NalReadEeprom16(h, 0, &word), NAL_SUCCESS);
  }
  // Writes the PHY saw to one register, in order.
  std::vector<uint16_t> WritesTo(uint32_t device, uint32_t reg) {
    std::vector<uint16_t> values;
    for (const sim::extphy::Access &a : Phy()->accesses()) {
      if (a.write && a.device == device && a.reg == reg) values.push_back(a.value);
    }
    return values;
  }
};

TEST_P(PhyStoreTest, CoppervaleFlashIsFoundWhileOpening) {
  struct Case {
    const char *name;
    uint32_t maker, id;
    uint8_t present;
    uint32_t size;
  } cases[] = {{"Sized", 0x1F, 0x0400, 1, 0x80000}, {"Unknown", 0x9D, 0x0400, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_STATUS status = 1;
    NAL_ADAPTER_HANDLE h = BootWithPhy(
        {{"kind", "coppervale"}, {"flash_maker", c.maker}, {"flash_id", c.id}, {"firmware", 0x0517}}, &status);
    ASSERT_NE(h, 0u) << std::hex << status;
    EXPECT_EQ(Hw(h)->ext_phy.node_part_number, '2');
    EXPECT_EQ(Hw(h)->ext_phy.phy_kind, 2);
    EXPECT_EQ(Data(h).PhyFlashPresent, c.present);
    EXPECT_EQ(Data(h).PhyFlashSize, c.size);
    EXPECT_EQ(Data(h).PhyFlashMaker, c.maker);
    // Everything the discovery took is given back.
    EXPECT_EQ(Data(h).PhyFlashOwnershipHeld, 0);
    EXPECT_EQ(Hw(h)->ext_phy.phy_flash_access, 0);
    ExpectNvmUsable(h);

    EXPECT_EQ(Fn(h).NalDetectPhyFlash, _NalIceDiscoverPhyNvmHandle);
    uint16_t version = 0;
    EXPECT_EQ(Fn(h).NalGetPhyFirmwareVersion(h, &version), NAL_SUCCESS);
    EXPECT_EQ(version, 0x0517);
    EXPECT_EQ(Fn(h).NalReadPhyEeprom8, nullptr);

    const size_t reads = Phy()->accesses().size();
    uint32_t size = 0;
    EXPECT_EQ(NalGetPhyFlashSize(h, &size), c.present ? NAL_SUCCESS : NAL_FLASH_DOES_NOT_EXIST);
    EXPECT_EQ(size, c.size);
    // A flash already found is not looked for again.
    if (c.present) EXPECT_EQ(Phy()->accesses().size(), reads);
    Stop();
  }
}

TEST_P(PhyStoreTest, CoppervaleIdentificationThatNeverCompletes) {
  NAL_ADAPTER_HANDLE h = BootWithPhy({{"kind", "coppervale"}});
  ASSERT_NE(h, 0u);
  Data(h).PhyFlashPresent = 0;
  Phy()->Hang(0x1E0100, -1);
  EXPECT_EQ(_NalIceDiscoverPhyNvmHandle(h), NAL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(Data(h).PhyFlashOwnershipHeld, 0);
  ExpectNvmUsable(h);
}

TEST_P(PhyStoreTest, ParkvaleEepromIsReadThroughItsBridge) {
  NAL_ADAPTER_HANDLE h = BootWithPhy({{"kind", "uvl"}, {"reset_reads", 0}});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Hw(h)->ext_phy.node_part_number, '1');
  EXPECT_EQ(Hw(h)->ext_phy.uvl, 1);
  // Detected while opening: byte 0 was read under a prepared access.
  uint32_t detection[3] = {};
  EXPECT_EQ(NalDetectPhyEeprom(h, detection), NAL_SUCCESS);
  EXPECT_EQ(detection[1], 0x20000u);
  EXPECT_EQ(detection[2], 1u);
  EXPECT_EQ(Fn(h).NalDetectPhyFlash, nullptr);

  Phy()->Write(kUvlDevice, 0xF418, 0x0040);
  Phy()->ClearAccesses();
  const std::vector<uint8_t> &eeprom = Phy()->eeprom();
  for (uint32_t address : {0x00000u, 0x0FFFFu, 0x10000u, 0x1FFFFu}) {
    uint8_t value = 0;
    EXPECT_EQ(Fn(h).NalReadPhyEeprom8(h, address, &value), NAL_SUCCESS) << address;
    EXPECT_EQ(value, eeprom[address]) << address;
  }
  uint8_t value = 0x77;
  EXPECT_EQ(Fn(h).NalReadPhyEeprom8(h, 0x20000, &value), NAL_INVALID_PARAMETER);
  EXPECT_EQ(value, 0x77);
  // Each read prepares the access and gives it back: the access bit set on
  // the remembered value and restored, the EEPROM reset pulse, then 0.
  EXPECT_EQ(WritesTo(kUvlDevice, 0xF418), (std::vector<uint16_t>{0x41, 0x40, 0x41, 0x40, 0x41, 0x40, 0x41, 0x40}));
  EXPECT_EQ(WritesTo(kUvlDevice, 0xF404),
            (std::vector<uint16_t>{0x3000, 0x2000, 0, 0x3000, 0x2000, 0, 0x3000, 0x2000, 0, 0x3000, 0x2000, 0}));
  EXPECT_EQ(Hw(h)->ext_phy.phy_flash_access, 0);
  ExpectNvmUsable(h);

  // Held by the caller, the access is kept across reads.
  ASSERT_EQ(NalAcquirePhyFlashOwnership(h), NAL_SUCCESS);
  Phy()->ClearAccesses();
  EXPECT_EQ(Fn(h).NalReadPhyEeprom8(h, 5, &value), NAL_SUCCESS);
  EXPECT_TRUE(WritesTo(kUvlDevice, 0xF404).empty());
  EXPECT_EQ(NalReleasePhyFlashOwnership(h), NAL_SUCCESS);
  EXPECT_EQ(WritesTo(kUvlDevice, 0xF404), (std::vector<uint16_t>{0}));
  // Released twice: nothing reaches the PHY.
  Phy()->ClearAccesses();
  EXPECT_EQ(_NalIceUvlReleaseEepromAccess(h), NAL_SUCCESS);
  EXPECT_TRUE(Phy()->accesses().empty());
}

TEST_P(PhyStoreTest, ParkvaleBridgeThatStaysBusyGivesTheAccessBack) {
  NAL_ADAPTER_HANDLE h = BootWithPhy({{"kind", "uvl"}});
  ASSERT_NE(h, 0u);
  Phy()->Hang(0x1EF84A, -1);
  uint8_t value = 0;
  EXPECT_EQ(Fn(h).NalReadPhyEeprom8(h, 0x42, &value), NAL_TIMEOUT_ERROR);
  EXPECT_EQ(Hw(h)->ext_phy.phy_flash_access, 0);
  EXPECT_EQ(Data(h).PhyFlashOwnershipHeld, 0);
  ExpectNvmUsable(h);
}

TEST_P(PhyStoreTest, ParkvaleResetAndVersionSlots) {
  NAL_ADAPTER_HANDLE h = BootWithPhy({{"kind", "uvl"}});
  ASSERT_NE(h, 0u);
  Phy()->Write(kUvlDevice, 0, 0x01A2);
  Phy()->ClearAccesses();
  EXPECT_EQ(Fn(h).NalResetPhy(h), NAL_SUCCESS);
  EXPECT_EQ(_NalIceUvlResetPhyEx(h, 1), NAL_SUCCESS);
  EXPECT_EQ(_NalIceUvlResetPhyEx(h, 8), NAL_INVALID_PARAMETER);  // no kind bit
  EXPECT_EQ(WritesTo(kUvlDevice, 0xF404), (std::vector<uint16_t>{0xE000, 0x2000}));

  uint32_t v[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(Fn(h).NalGetPhyFirmwareVersionEx(h, 3, v), NAL_SUCCESS);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 5), (std::vector<uint32_t>{0x800001A2, 0, 0, 0, 0}));
  char text[16] = "unchanged";
  EXPECT_EQ(Fn(h).NalGetPhyFirmwareVersionString(h, 3, text, sizeof text), NAL_SUCCESS);
  EXPECT_STREQ(text, "01A2");
  EXPECT_EQ(Fn(h).NalGetPhyFirmwareVersionEx(h, 1, v), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Fn(h).NalGetPhyFirmwareVersionEx(h, 0, v), NAL_INVALID_PARAMETER);
}

TEST_P(PhyStoreTest, BoardWithoutExternalPhyHasNoStoreSlots) {
  NAL_ADAPTER_HANDLE h = BootWithPhy(json());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Hw(h)->ext_phy.node_part_number, 0);
  EXPECT_EQ(Fn(h).NalDetectPhyFlash, nullptr);
  EXPECT_EQ(Fn(h).NalDetectPhyEeprom, nullptr);
  EXPECT_EQ(Fn(h).NalAcquirePhyFlashOwnership, _NalIceAcquirePhyFlashOwnership);
  NAL_PHY_FLASH_INFO info = {};
  EXPECT_EQ(NalDetectPhyFlash(h, &info), NAL_NOT_IMPLEMENTED);
}

INSTANTIATE_TEST_SUITE_P(Transports, PhyStoreTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
