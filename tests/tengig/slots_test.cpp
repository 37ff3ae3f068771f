// The operation table each 10-gigabit controller gets at open, and the small
// slots that answer from what the open recorded (packet-buffer and
// internal-memory geometry, packet size, vector mask, module number).
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr Kind kX550EmX = {"X550EmX", "x550", 0x15AB, 0x30005, 0x60000000u, 0x55B};
constexpr Kind kX550EmA = {"X550EmA", "x550", 0x15C4, 0x30006, 0x60000000u, 0x55B};

// Which family-specific slots a controller has: the PHY loopback before the
// X540, the firmware version text on the X540 only, the overheating check on
// the X540 and X550, the VXLAN port and host-interface command on the X550
// family, the side band on the X550EM parts. The offload modes offered: the
// X550 alone adds two modes of its own.
struct SlotCase {
  Kind kind;
  bool phy_loopback, firmware_version, overheating, vxlan, side_band;
  uint32_t fifo_bytes;
  uint32_t offload_modes;
};

void PrintTo(const SlotCase &c, std::ostream *os) { *os << c.kind.name; }

// clang-format off
constexpr SlotCase kSlotCases[] = {
    {k82599, true, false, false, false, false, 0x28000, 0x0FFFE05D},
    {kX540, false, true, true, false, false, 0x88000, 0x0FFFE05D},
    {kX550, false, false, true, true, false, 0x88000, 0x5FFFE05D},
    {kX550EmX, false, false, false, true, true, 0x88000, 0x0FFFE05D},
    {kX550EmA, false, false, false, true, true, 0x88000, 0x0FFFE05D},
};
// clang-format on

class Slots : public TengigTest, public ::testing::WithParamInterface<SlotCase> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(const Kind &kind) {
    ControllerLayout layout = TengigLayout(kind);
    if (kind.model == std::string("x550")) layout.extra = {{"nvm_size_code", 6}};
    Boot(layout);
    return Open();
  }
  static const NAL_ADAPTER_FUNCTIONS &Table(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
};

TEST_P(Slots, FamilySlotsFollowTheController) {
  const SlotCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c.kind);
  ASSERT_NE(h, 0u);
  const NAL_ADAPTER_FUNCTIONS &f = Table(h);
  EXPECT_EQ(f.NalSetPhyLoopback != nullptr, c.phy_loopback);
  EXPECT_EQ(f.NalGetFirmwareVersion != nullptr, c.firmware_version);
  EXPECT_EQ(f.NalCheckOverheating != nullptr, c.overheating);
  EXPECT_EQ(f.NalConfigureVxlanUdpPort != nullptr, c.vxlan);
  EXPECT_EQ(f.NalHostInterfaceCommand != nullptr, c.vxlan);
  EXPECT_EQ(f.NalReadSbIosfRegister != nullptr, c.side_band);
  EXPECT_EQ(f.NalWriteSbIosfRegister != nullptr, c.side_band);
  EXPECT_EQ(reinterpret_cast<const NAL_ADAPTER_STRUCTURE *>(h)->OffloadModesSupported, c.offload_modes);
  // Every controller of the family has the start, reset, link and statistics slots.
  EXPECT_NE(f.NalStartAdapter, nullptr);
  EXPECT_NE(f.NalResetAdapter, nullptr);
  EXPECT_NE(f.NalGetLinkState, nullptr);
  EXPECT_NE(f.NalResetLink, nullptr);
  EXPECT_NE(f.NalGetAdapterStatistics, nullptr);
  EXPECT_NE(f.NalIsResetBlocked, nullptr);
  Close(h);
}

TEST_P(Slots, GeometryGettersAnswerFromTheOpen) {
  const SlotCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c.kind);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetModuleNumber(h), 3u);
  EXPECT_EQ(NalGetFifoSize(h), c.fifo_bytes);
  EXPECT_EQ(NalGetMsixVectorMask(h), 0xFFFFu);
  // Two internal-memory sections of 0x14000 and 2160 bytes, given in dwords.
  EXPECT_EQ(NalGetDescriptorCacheSize(h), 0x14000u + 2160u);
  uint32_t start = 1, end = 0;
  EXPECT_EQ(NalGetDescriptorCacheRange(h, 0, &start, &end), 0u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0x5000u);
  EXPECT_EQ(NalGetDescriptorCacheRange(h, 1, &start, &end), 0u);
  EXPECT_EQ(start, 0x5000u);
  EXPECT_EQ(end, 0x5000u + 540u);
  uint32_t size = 0;
  EXPECT_EQ(NalGetMaxPacketSize(h, &size), 0u);
  EXPECT_EQ(size, 15872u);
  Close(h);
}

// The register and MSI-X windows the open mapped, and the MSI-X table the
// port's capability points to.
TEST_P(Slots, RegisterAndMsiXWindowsOfTheOpen) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(GetParam().kind);
  ASSERT_NE(h, 0u);
  uint64_t physical = 0;
  const uint64_t mapped = NalGetRegisterSetAddress(h, &physical);
  EXPECT_NE(mapped, 0u);
  // The physical address is the one the port's first BAR decodes.
  sim::tengig::Function &port = static_cast<sim::tengig::Controller *>(Model())->function(0);
  const uint32_t low = port.ConfigRead(0x10, 4);
  uint64_t bar = low & ~0xFull;
  if ((low & 0x6) == 0x4) bar |= static_cast<uint64_t>(port.ConfigRead(0x14, 4)) << 32;
  EXPECT_EQ(physical, bar);
  EXPECT_NE(physical, 0u);
  ASSERT_EQ(NalGetMsiXBarSize(h), 0x4000u);
  EXPECT_EQ(NalWriteMsiXBar32(h, 5, 0x12345678u), 0u);
  uint32_t value = 0;
  EXPECT_EQ(NalReadMsiXBar32(h, 5, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(NalReadMsiXBar32(h, 0x1000, &value), 1u) << "past the window";
  uint32_t mask = 0, table_offset = 1, capability = 0;
  uint64_t table = 0;
  uint8_t present = 0;
  EXPECT_EQ(NalGetMsiXCapability(h, &mask, &table, &table_offset, &capability, &present), 0u);
  EXPECT_EQ(present, 1u);
  EXPECT_EQ(mask, 0xFFFFu);
  EXPECT_EQ(table, ((NAL_ADAPTER_STRUCTURE *)h)->MsixBarPhysicalAddress);
  Close(h);
  EXPECT_EQ(NalGetMsiXBarSize(h), 0u);
}

TEST_P(Slots, NvmReadsAreUntouchedByTheWholeTable) {
  const SlotCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(c.kind);
  ASSERT_NE(h, 0u);
  // The open neither resets nor starts the device.
  EXPECT_TRUE(_NalIxgbeGetHw(h)->adapter_stopped);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0, &word), 0u);
  Close(h);
}

INSTANTIATE_TEST_SUITE_P(Controllers, Slots, ::testing::ValuesIn(kSlotCases),
                         [](const ::testing::TestParamInfo<SlotCase> &info) {
                           return std::string(info.param.kind.name);
                         });

// The firmware build information is two registers the firmware fills; each
// field comes bit-reversed. Bits 2-5 name the build kind, 6 to 12.
TEST_F(Slots, FirmwareBuildInformationDecodesTheFirmwareRegisters) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  sim::tengig::Function &port = static_cast<sim::tengig::Controller *>(Model())->function(0);
  NAL_IXGBE_FIRMWARE_BUILD_INFO info = {};
  EXPECT_EQ(_NalIxgbeGetFirmwareBuildInfo(h, &info), NAL_NOT_IMPLEMENTED) << "nothing recorded yet";
  // Bits 0-1 = 01b (reads 2), bits 2-5 = 0001b (reads 8), bit 12, bit 31
  // (the low bit of the 26-bit field: reads 1 << 25) and bit 63.
  port.WriteRegister(0x1603C, 0x80001005u);
  port.WriteRegister(0x16040, 0x80000000u);
  ASSERT_EQ(_NalIxgbeGetFirmwareBuildInfo(h, &info), 0u);
  EXPECT_EQ(info.Raw, 0x8000000080001005ull);
  EXPECT_EQ(info.Field[0], 2u);
  EXPECT_EQ(info.Field[1], 8u);
  EXPECT_EQ(info.Field[2], 0u);
  EXPECT_EQ(info.Field[6], 1u << 25);
  EXPECT_EQ(info.Flag[0], 1u);
  EXPECT_EQ(info.Flag[1], 0u);
  EXPECT_EQ(info.Flag[2], 1u);
  EXPECT_EQ(info.Valid, 1u);
  // A build kind outside 6-12 is no build information.
  port.WriteRegister(0x1603C, 0x1u);
  EXPECT_EQ(_NalIxgbeGetFirmwareBuildInfo(h, &info), NAL_NOT_IMPLEMENTED);
  Close(h);
}

TEST_F(Slots, VxlanPortGoesToItsRegister) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalConfigureVxlanUdpPort(h, 4789), 0u);
  uint32_t value = 0;
  EXPECT_EQ(NalReadMacRegister32(h, 0x507C, &value), 0u);
  EXPECT_EQ(value, 4789u);
  Close(h);
}

TEST_F(Slots, SideBandRefusesTargetsAndOffsetsOutsideItsRange) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550EmX);
  ASSERT_NE(h, 0u);
  uint32_t value = 0;
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x10000, 0, &value), 1u);
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x4000, 8, &value), 1u);
  EXPECT_EQ(NalReadSbIosfRegister(h, 0x4000, 0, nullptr), 1u);
  Close(h);
}

// The packet buffer through its line windows: a dword written through the
// receive window (below 0x28000 bytes) or the transmit window lands where the
// port keeps it, and reads back; past the FIFO nothing is reached.
TEST_F(Slots, FifoDwordsLandInTheirRegion) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  sim::tengig::PortMemories &memories = static_cast<sim::tengig::Controller *>(Model())->function(0).memories();
  struct Place {
    uint32_t index;
    bool transmit;
    uint32_t address;
    uint32_t value;
  };
  // clang-format off
  const Place places[] = {
      {5, false, 20, 0xA5A55A5Au},
      {0x27FFC / 4, false, 0x27FFC, 0x01020304u},
      {(0x28000 + 0x24) / 4, true, 0x24, 0xCAFEF00Du},
      {0x88000 / 4 - 1, true, 0x5FFFC, 0x11223344u},
  };
  // clang-format on
  for (const Place &p : places) {
    EXPECT_EQ(NalWriteFifo32(h, p.index, p.value), 0u);
    EXPECT_EQ(memories.PacketBufferDword(p.transmit, p.address), p.value) << p.index;
    uint32_t back = 0;
    EXPECT_EQ(NalReadFifo32(h, p.index, &back), 0u);
    EXPECT_EQ(back, p.value) << p.index;
  }
  uint32_t value = 0;
  EXPECT_EQ(NalReadFifo32(h, 0x88000 / 4, &value), 1u);
  EXPECT_EQ(NalWriteFifo32(h, 0x88000 / 4, 1), 1u);
  Close(h);
}

// The 82599's FIFO is its receive region alone until a reset sizes the
// transmit one.
TEST_F(Slots, FifoOf82599EndsWithItsReceiveRegion) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(k82599);
  ASSERT_NE(h, 0u);
  uint32_t value = 0;
  EXPECT_EQ(NalReadFifo32(h, 0x28000 / 4 - 1, &value), 0u);
  EXPECT_EQ(NalReadFifo32(h, 0x28000 / 4, &value), 1u);
  Close(h);
}

// The internal memory: the first 540 dwords through the indirect array port
// (array 1, four entries per register word), the rest by lines of four.
TEST_F(Slots, InternalMemoryReadsBothSections) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX550);
  ASSERT_NE(h, 0u);
  sim::tengig::PortMemories &memories = static_cast<sim::tengig::Controller *>(Model())->function(0).memories();
  // Entry 5 of array 1: entry-in-word 1, word 1: selection (1 | 1) << 9 | 1.
  memories.ArrayWord(0x201) = 0x12345678u;
  // Dword 547 is dword 3 of line 1 of the second section.
  memories.LineDword(1, 3) = 0x9ABCDEF0u;
  auto read = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t, uint32_t *))Table(h).NalReadInternalMemoryByAddress;
  ASSERT_NE(read, nullptr);
  uint32_t value = 0;
  EXPECT_EQ(read(h, 5, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(read(h, 547, &value), 0u);
  EXPECT_EQ(value, 0x9ABCDEF0u);
  EXPECT_EQ(read(h, (0x14000 + 2160) / 4, &value), 1u) << "past the internal memory";
  Close(h);
}

// Re-mapping an open X540 for register-driven flash access identifies the
// flash again and leaves the NVM reachable.
TEST_F(Slots, ForcedFlashAccessByRegistersMapsAndIdentifiesAgain) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_NE(h, 0u);
  auto force = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, NAL_INIT_FLAGS))Table(h).NalForceAccessToFlashByRegisters;
  ASSERT_NE(force, nullptr);
  const uint16_t id = ((NAL_ADAPTER_STRUCTURE *)h)->FlashInfo.FlashId;
  EXPECT_EQ(force(h, 0x60000002u), 0u);
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->FlashInfo.FlashId, id);
  EXPECT_EQ(Table(h).NalReadMacRegister32, &_NalIxgbeReadMacRegister32) << "the mode bits are dropped";
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x2D, &word), 0u);
  EXPECT_EQ(force(0, 0), 1u);
  Close(h);
}

// The bypass boards' second port gets the map of its three bypass controls
// (two ESDP pins each); their first port and other boards get none.
struct BypassCase {
  const char *name;
  Kind kind;
  uint16_t device;
  uint32_t function;
  bool bypass;
  uint32_t first_bits[2];
};

// clang-format off
const BypassCase kBypassCases[] = {
    {"K82599SecondPort", k82599, 0x155D, 1, true, {1, 256}},
    {"K82599FirstPort", k82599, 0x155D, 0, false, {0, 0}},
    {"X540SecondPort", kX540, 0x155C, 1, true, {8, 2048}},
    {"X540OtherBoard", kX540, 0x1528, 1, false, {0, 0}},
};
// clang-format on

TEST_F(Slots, BypassMapOnlyOnTheBypassBoardsSecondPort) {
  for (const BypassCase &c : kBypassCases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = TengigLayout(c.kind);
    layout.device = c.device;
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open(c.function);
    ASSERT_NE(h, 0u);
    const NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(h);
    EXPECT_EQ(block->BypassAdapter, c.bypass);
    EXPECT_EQ(block->Bypass.Bits[0][0], c.first_bits[0]);
    EXPECT_EQ(block->Bypass.Bits[0][1], c.first_bits[1]);
    if (c.bypass) {
      const NAL_IXGBE_BYPASS_MAP &m = block->Bypass;
      const bool is82599 = c.kind.mac_type == k82599.mac_type;
      EXPECT_EQ(m.Bits[1][0], is82599 ? 128u : 2u);
      EXPECT_EQ(m.Bits[1][1], is82599 ? 32768u : 512u);
      EXPECT_EQ(m.Bits[2][0], is82599 ? 64u : 1u);
      EXPECT_EQ(m.Bits[2][1], is82599 ? 16384u : 256u);
      for (uint32_t reg : m.Register) EXPECT_EQ(reg, 0x20u);
    }
    Close(h);
  }
}

// Where the flash window lies: the X540 keeps it mapped behind its
// registers; the X550's firmware keeps the flash, so no window is mapped.
TEST_F(Slots, FlashAddressOfTheWindowTheOpenMapped) {
  for (const Kind &kind : {kX540, kX550}) {
    SCOPED_TRACE(kind.name);
    ControllerLayout layout = TengigLayout(kind);
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    const NAL_ADAPTER_STRUCTURE *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h);
    uint64_t mapped = 0, physical = 0;
    EXPECT_EQ(_NalIxgbeGetFlashAddress(h, nullptr, &physical), 1u);
    const NAL_STATUS status = _NalIxgbeGetFlashAddress(h, &mapped, &physical);
    if (kind.mac_type == kX540.mac_type) {
      ASSERT_EQ(status, 0u);
      EXPECT_EQ(physical, adapter->RegisterSetPhysicalAddress + 0x20000);
      EXPECT_NE(mapped, 0u);
      uint64_t only = 0;
      EXPECT_EQ(_NalIxgbeGetFlashAddress(h, &only, nullptr), 0u);
      EXPECT_EQ(only, mapped);
    } else {
      EXPECT_EQ(status, NAL_FLASH_DOES_NOT_EXIST);
    }
  }
}

// A host-interface command as the caller built it: whole dwords only, sent
// and carried out (the flash update commits), and a firmware that cannot
// take commands refuses it.
TEST_F(Slots, HostInterfaceCommandGoesOutInWholeDwords) {
  ControllerLayout layout = TengigLayout(kX550);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint8_t flashUpdate[4] = {0x36, 0x00, 0x00, 0xFF};
  EXPECT_EQ(_NalIxgbeHostInterfaceCommand(h, nullptr, 4), 1u);
  EXPECT_EQ(_NalIxgbeHostInterfaceCommand(h, flashUpdate, 3), 1u);
  EXPECT_EQ(_NalIxgbeHostInterfaceCommand(h, flashUpdate, 0), 1u);
  const uint64_t commits = Extra("commits");
  EXPECT_EQ(_NalIxgbeHostInterfaceCommand(h, flashUpdate, 4), 0u);
  EXPECT_EQ(Extra("commits"), commits + 1);
  AddFault({{"kind", "hicr-disabled"}});
  EXPECT_EQ(_NalIxgbeHostInterfaceCommand(h, flashUpdate, 4), NAL_HOST_IF_COMMAND_FAILED);
  EXPECT_EQ(Extra("commits"), commits + 1);
}

// The Cortina PHY's store is reached beside the NVM: its ownership is the
// NVM's (SW/FW sync bit 0), taken and given back; a flash that stays busy
// makes it fail without taking anything.
TEST_F(Slots, CortinaPhyFlashOwnershipIsTheNvmOwnership) {
  constexpr Kind kCortinaI2c = {"X552Sfp", "x550", 0x15AC, 0x30005, 0x60000000u, 0x55B};
  ControllerLayout layout = TengigLayout(kCortinaI2c);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  auto held = [&] { return static_cast<sim::tengig::Controller *>(Model())->semaphores().sync() & 0x1; };
  ASSERT_EQ(NalAcquirePhyFlashOwnership(h), 0u);
  EXPECT_EQ(held(), 0x1u);
  ASSERT_EQ(NalReleasePhyFlashOwnership(h), 0u);
  EXPECT_EQ(held(), 0u);
  AddFault({{"kind", "fla-busy"}});
  EXPECT_EQ(NalAcquirePhyFlashOwnership(h), NAL_TIMEOUT_ERROR);
  EXPECT_EQ(held(), 0u);
}

TEST(SlotsVirtualDevice, OnlyAResolvedLocationMarkedAsVirtual) {
  NAL_DEVICE_LOCATION location = {0x00010300u, NAL_DEVICE_SIGNATURE, nullptr};
  EXPECT_TRUE(_NalIxgbeIsVirtualDevice(&location));
  location.Signature = 0;
  EXPECT_FALSE(_NalIxgbeIsVirtualDevice(&location));
  location = {0x00000300u, NAL_DEVICE_SIGNATURE, nullptr};
  EXPECT_FALSE(_NalIxgbeIsVirtualDevice(&location));
  EXPECT_FALSE(_NalIxgbeIsVirtualDevice(nullptr));
}

}  // namespace
}  // namespace tengigtest
