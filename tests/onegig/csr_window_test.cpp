// Register access through the configuration-space window (dwords 38 and 39)
// against the 1-gigabit models, and the open's fall-back to it when the
// register BAR cannot be used: the window, then I/O ports.
#include "adapters/module0/e1000_regs.h"
#include "src/nalcsr.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kRal1 = 0x5408;  // a receive-address register no open touches
constexpr uint32_t kAddressDword = 38;
constexpr uint32_t kDataDword = 39;

class OneGigCsrWindow : public OneGigTest {
 protected:
  uint32_t Mmio(NAL_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(_NalI8254xReadMacRegister32(h, offset, &value), 0u);
    return value;
  }
  uint32_t ConfigDword(NAL_ADAPTER_HANDLE h, uint32_t dword) {
    uint32_t value = 0;
    EXPECT_EQ(NalReadPciExConfigDword(_NalHandleToStructurePointer(h)->Location, dword, &value), 0u);
    return value;
  }
};

TEST_F(OneGigCsrWindow, ReadsAndWritesReachTheRegistersAndTheWindowIsClosedAfterEach) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  _NalSetPciCsrWindow(_NalHandleToStructurePointer(h));
  for (uint32_t offset : {E1000_STATUS, E1000_RAL0, E1000_RAH0}) {
    uint32_t value = 0;
    EXPECT_EQ(_NalReadCsrThroughPciConfig(h, offset, &value), 0u);
    EXPECT_EQ(value, Mmio(h, offset)) << std::hex << offset;
    EXPECT_EQ(ConfigDword(h, kAddressDword), offset);
    EXPECT_EQ(ConfigDword(h, kDataDword), 0xFFFFFFFFu) << "a closed window reaches no register";
  }
  EXPECT_EQ(_NalWriteCsrThroughPciConfig(h, kRal1, 0x12345678u), 0u);
  EXPECT_EQ(Mmio(h, kRal1), 0x12345678u);
  EXPECT_EQ(ConfigDword(h, kAddressDword), kRal1);
  // A data write with the window closed is dropped.
  EXPECT_EQ(NalWritePciExConfigDword(_NalHandleToStructurePointer(h)->Location, kDataDword, 0xAAAA5555u), 0u);
  EXPECT_EQ(Mmio(h, kRal1), 0x12345678u);
}

TEST_F(OneGigCsrWindow, AnIncompleteWindowIsRefusedWithoutAnyAccess) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(h);
  uint32_t NAL_PCI_CSR_WINDOW::*fields[] = {&NAL_PCI_CSR_WINDOW::AddressRegister, &NAL_PCI_CSR_WINDOW::DataRegister,
                                            &NAL_PCI_CSR_WINDOW::EnableFlag};
  for (auto field : fields) {
    _NalSetPciCsrWindow(adapter);
    adapter->PciCsrWindow.*field = 0;
    uint32_t value = 0x5A5A5A5Au;
    EXPECT_EQ(_NalReadCsrThroughPciConfig(h, E1000_STATUS, &value), 1u);
    EXPECT_EQ(value, 0x5A5A5A5Au);
    EXPECT_EQ(_NalWriteCsrThroughPciConfig(h, kRal1, 0x11111111u), 1u);
    EXPECT_EQ(Mmio(h, kRal1), 0u);
    EXPECT_EQ(ConfigDword(h, kAddressDword), 0u) << "nothing was written to the window";
  }
  _NalSetPciCsrWindow(adapter);
  EXPECT_EQ(_NalReadCsrThroughPciConfig(h, E1000_STATUS, nullptr), 1u);
  EXPECT_EQ(_NalReadCsrThroughPciConfig(0, E1000_STATUS, nullptr), 1u);
}

TEST_F(OneGigCsrWindow, WithoutExtendedConfigurationSpaceTheWindowFailsAndTheOpenFallsBackToPorts) {
  firmware_ = {{"mcfg", false}};
  Controller c;
  c.faults = json::array({{{"kind", "register-bar-dead"}}});
  Boot(c);
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(h);
  EXPECT_EQ(adapter->InitFlags & 0x6u, NAL_INIT_FLAG_IO_PORT_ACCESS);
  uint32_t value = 0;
  EXPECT_EQ(_NalReadCsrThroughPciConfig(h, E1000_STATUS, &value), NAL_ACPI_TABLE_NOT_FOUND);
  EXPECT_EQ(_NalWriteCsrThroughPciConfig(h, kRal1, 1), NAL_ACPI_TABLE_NOT_FOUND);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0, &word), 0u);
  EXPECT_EQ(word, CommittedWord(0));
}

struct FallbackCase {
  const char *name;
  std::string model;
  uint16_t device;
  json faults;
  NAL_INIT_FLAGS flags;
  NAL_STATUS status;
  NAL_INIT_FLAGS mode;          // bits 1-2 of the stored init flags
  json extra = json::object();  // model keys (a BAR layout)
};

class OneGigAccessMode : public OneGigTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(OneGigAccessMode, TheOpenKeepsTheFirstRegisterPathThatWorks) {
  const FallbackCase &c = GetParam();
  Controller controller;
  controller.model = c.model;
  controller.device = c.device;
  controller.ports = c.model == "i350" ? 2 : 1;
  controller.faults = c.faults;
  controller.extra = c.extra;
  Boot(controller);
  NAL_STATUS status = 0;
  NAL_ADAPTER_HANDLE h = Open(0, 1, c.flags, &status);
  ASSERT_EQ(status, c.status);
  if (status != 0) return;
  EXPECT_EQ(_NalHandleToStructurePointer(h)->InitFlags & 0x6u, c.mode);
  // The NVM works on whichever path was kept: a word read, a word write that
  // lands in the model, and the checksum.
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x03, &word), 0u);
  EXPECT_EQ(word, LiveWord(0x03));
  ASSERT_EQ(NalWriteEeprom16(h, 0x5F8, 0xBEEF), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(LiveWord(0x5F8), 0xBEEF);
  uint8_t mac[6] = {};
  ASSERT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
  EXPECT_EQ(mac[0], 0xA0);
  EXPECT_EQ(mac[5], 0x00);
}

const json kBarDead = json::array({{{"kind", "register-bar-dead"}}});
// The register BAR and the MSI-X BAR, no I/O BAR.
const json kNoIoBar = {{"bars", json::array({{{"index", 0}, {"type", "mem32"}, {"size", 131072}},
                                             {{"index", 3}, {"type", "mem32"}, {"size", 16384}}})}};
const json kBarDeadWindowBroken =
    json::array({{{"kind", "register-bar-dead"}}, {{"kind", "config-read-error"}, {"offset", "0x9C"}}});

// clang-format off
const FallbackCase kFallbacks[] = {
    {"I350Mapped", "i350", kI350, json::array(), kNvmFlags, 0, 0},
    {"I350BarDead", "i350", kI350, kBarDead, kNvmFlags, 0, NAL_INIT_FLAG_PCI_CSR_ACCESS},
    {"I350WindowForced", "i350", kI350, json::array(), kNvmFlags | NAL_INIT_FLAG_PCI_CSR_ACCESS, 0,
     NAL_INIT_FLAG_PCI_CSR_ACCESS},
    {"I350WindowBroken", "i350", kI350, kBarDeadWindowBroken, kNvmFlags, 0, NAL_INIT_FLAG_IO_PORT_ACCESS},
    {"I350BothForced", "i350", kI350, json::array(),
     kNvmFlags | NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS, 1, 0},
    {"I210BarDead", "i210", kI210, kBarDead, kNvmFlags, 0, NAL_INIT_FLAG_PCI_CSR_ACCESS},
    {"I210WindowBroken", "i210", kI210, kBarDeadWindowBroken, kNvmFlags, 0, NAL_INIT_FLAG_IO_PORT_ACCESS},
    // The 82576 has no register window: its open goes from the BAR to ports.
    {"82576BarDead", "i350", 0x10C9, kBarDead, kNvmFlags, 0, NAL_INIT_FLAG_IO_PORT_ACCESS},
    // Without an I/O BAR nothing maps for the shared code, and the window
    // alone carries every register; without the window nothing does.
    {"I350WindowWithoutIoBar", "i350", kI350, kBarDead, kNvmFlags, 0, NAL_INIT_FLAG_PCI_CSR_ACCESS, kNoIoBar},
    {"I210WindowWithoutIoBar", "i210", kI210, kBarDead, kNvmFlags, 0, NAL_INIT_FLAG_PCI_CSR_ACCESS, kNoIoBar},
    {"I350WindowForcedWithoutIoBar", "i350", kI350, json::array(), kNvmFlags | NAL_INIT_FLAG_PCI_CSR_ACCESS, 0,
     NAL_INIT_FLAG_PCI_CSR_ACCESS, kNoIoBar},
    {"I350NothingWithoutIoBar", "i350", kI350, kBarDeadWindowBroken, kNvmFlags, NAL_ADAPTER_INITIALIZATION_FAILED, 0,
     kNoIoBar},
};
// clang-format on

// An open with transmit and receive through the window alone (no I/O BAR, the
// register BAR dead) sets the shared code up as far as one over the mapped
// BAR does: its MAC, NVM and PHY parameters, the PHY found.
TEST_F(OneGigCsrWindow, AnOpenWithTransmitAndReceiveThroughTheWindowSetsUpWhatTheMappedOneDoes) {
  struct SetUp {
    uint16_t rar_entries, nvm_words;
    uint32_t phy_id, phy_addr;
  };
  SetUp seen[2] = {};
  for (int window = 0; window < 2; window++) {
    Controller c;
    c.ports = 2;
    if (window) {
      c.faults = kBarDead;
      c.extra = kNoIoBar;
    }
    Boot(c);
    NAL_ADAPTER_HANDLE h = Open(0, 1, kNvmFlags | NAL_INIT_FLAG_TXRX);
    ASSERT_NE(h, 0u) << "window " << window;
    EXPECT_EQ(_NalHandleToStructurePointer(h)->InitFlags & 0x6u, window ? NAL_INIT_FLAG_PCI_CSR_ACCESS : 0u);
    const e1000_hw *hw = _NalI8254xGetHw(h);
    seen[window] = {hw->mac.rar_entry_count, hw->nvm.word_size, hw->phy.id, hw->phy.addr};
    Close(h);
  }
  EXPECT_NE(seen[0].phy_id, 0u) << "the mapped open found no PHY";
  EXPECT_NE(seen[0].rar_entries, 0u);
  EXPECT_EQ(seen[1].rar_entries, seen[0].rar_entries);
  EXPECT_EQ(seen[1].nvm_words, seen[0].nvm_words);
  EXPECT_EQ(seen[1].phy_id, seen[0].phy_id);
  EXPECT_EQ(seen[1].phy_addr, seen[0].phy_addr);
}

INSTANTIATE_TEST_SUITE_P(OneGig, OneGigAccessMode, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<FallbackCase> &info) { return info.param.name; });

}  // namespace
}  // namespace onegigtest
