// NAL module 3's statistics: the hardware counters clear on read, so every
// read is added into the interface block's 64-bit entries and the caller gets
// the sums since the open (or the last clear).
#include <string.h>

#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kCrcErrors = 0x4000;           // entry 0: the hardware-failure counter
constexpr uint32_t kPacketsReceived = 0x40D0;     // entry 80
constexpr uint32_t kPacketsTransmitted = 0x40D4;  // entry 81
constexpr uint32_t kEntryCrcErrors = 0;
constexpr uint32_t kEntryPacketsReceived = 80;
constexpr uint32_t kEntryPacketsTransmitted = 81;

// The X540's PHY keeps two counters of its own (MDIO device 3): a 32-bit one
// in 0xE820/0xE821 and a 21-bit one in 0xE810/0xE811.
constexpr uint32_t kEntryPhyFirst = 194, kEntryPhySecond = 195;
constexpr uint32_t kPhyCounterDevice = 3;
constexpr uint32_t kPhyFirstLow = 0xE820, kPhyFirstHigh = 0xE821;
constexpr uint32_t kPhySecondLow = 0xE810, kPhySecondHigh = 0xE811;
constexpr uint16_t kPhySecondHighMask = 0x1F;

// The 82598 derives three entries from what the same call read.
constexpr uint32_t kEntry82598Sum = 4, kEntry82598SumFirst = 5, kEntry82598SumCount = 8;
constexpr uint32_t kEntry82598LessSum = 58, kEntry82598LessPrevious = 60, kEntry82598Previous = 59;

// A run of entries, each one register (or a low/high pair read as one 64-bit
// value) further on by Stride.
struct CounterRun {
  uint16_t Entry;
  uint16_t Count;
  uint32_t Register;
  uint32_t Stride;
  uint32_t HighRegister;  // 0: a 32-bit counter
};

// clang-format off
constexpr CounterRun kCounters[] = {
    {0, 1, 0x4000, 0, 0},      {1, 1, 0x4004, 0, 0},      {2, 1, 0x4008, 0, 0},      {3, 1, 0x4010, 0, 0},
    {5, 8, 0x3FA0, 4, 0},      {13, 1, 0x4034, 0, 0},     {14, 1, 0x4038, 0, 0},     {15, 1, 0x4040, 0, 0},
    {16, 1, 0x3F60, 0, 0},     {17, 1, 0x41A4, 0, 0},     {18, 1, 0x3F68, 0, 0},     {19, 1, 0x41A8, 0, 0},
    {20, 8, 0x3F00, 4, 0},     {28, 8, 0x4140, 4, 0},     {36, 8, 0x3F20, 4, 0},     {44, 8, 0x4160, 4, 0},
    {52, 10, 0x405C, 4, 0},    {62, 1, 0x4088, 0, 0x408C}, {63, 1, 0x4090, 0, 0x4094}, {64, 8, 0x3FC0, 4, 0},
    {72, 6, 0x40A4, 4, 0},     {78, 1, 0xCF90, 0, 0},     {79, 1, 0x40C0, 0, 0x40C4}, {80, 10, 0x40D0, 4, 0},
    {90, 1, 0x4120, 0, 0},     {91, 16, 0x1030, 0x40, 0}, {107, 16, 0x6030, 0x40, 0}, {123, 16, 0x1034, 0x40, 0},
    {139, 16, 0x8700, 8, 0},
};
// clang-format on

// Where the 82598 keeps counters elsewhere (or only the high half of a
// pair); the 82598 of revision 0 differs only in its per-queue receive drops.
// clang-format off
constexpr CounterRun kCounters82598[] = {
    {17, 1, 0xCF60, 0, 0}, {19, 1, 0xCF68, 0, 0}, {28, 8, 0xCF00, 4, 0}, {44, 8, 0xCF20, 4, 0},
    {62, 1, 0x408C, 0, 0}, {63, 1, 0x4094, 0, 0}, {79, 1, 0x40C4, 0, 0}, {139, 16, 0x6034, 0x40, 0},
};
// clang-format on
constexpr CounterRun kCountersRevision0[] = {{139, 16, 0x6034, 0x40, 0}};

template <size_t N>
const CounterRun &Placed(const CounterRun &run, const CounterRun (&moved)[N]) {
  for (const CounterRun &m : moved)
    if (m.Entry == run.Entry) return m;
  return run;
}

// Reads every counter of a run once into this call's values.
void ReadRun(ixgbe_hw *hw, const CounterRun &run, uint64_t *read) {
  for (uint32_t i = 0; i < run.Count; i++) {
    uint64_t value = IXGBE_READ_REG(hw, run.Register + i * run.Stride);
    if (run.HighRegister) value += (uint64_t)IXGBE_READ_REG(hw, run.HighRegister) << 32;
    read[run.Entry + i] = value;
  }
}

void AddRead(NAL_IXGBE_ADAPTER_INTERFACE *block, const uint64_t *read, const bool *filled) {
  for (uint32_t i = 0; i < NAL_IXGBE_STATISTICS_COUNT; i++)
    if (filled[i]) block->Statistics[i] += read[i];
}

void MarkRun(const CounterRun &run, bool *filled) {
  for (uint32_t i = 0; i < run.Count; i++) filled[run.Entry + i] = true;
}

void ReadPhyCounters(ixgbe_hw *hw, uint64_t *read, bool *filled) {
  if (!hw->phy.ops.read_reg) return;
  uint16_t low = 0, high = 0;
  hw->phy.ops.read_reg(hw, kPhyFirstLow, kPhyCounterDevice, &low);
  hw->phy.ops.read_reg(hw, kPhyFirstHigh, kPhyCounterDevice, &high);
  read[kEntryPhyFirst] = low + ((uint64_t)high << 16);
  low = high = 0;
  hw->phy.ops.read_reg(hw, kPhySecondLow, kPhyCounterDevice, &low);
  hw->phy.ops.read_reg(hw, kPhySecondHigh, kPhyCounterDevice, &high);
  read[kEntryPhySecond] = low + ((uint64_t)(high & kPhySecondHighMask) << 16);
  filled[kEntryPhyFirst] = filled[kEntryPhySecond] = true;
}

// The checks every statistics read shares, then the NAL's own counter updates.
NAL_STATUS BeginRead(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Buffer) return NAL_INVALID_PARAMETER;
  if (Size < NAL_IXGBE_STATISTICS_BYTES) return NAL_NOT_ENOUGH_SPACE;
  _NalIxgbeUpdatePacketCounters(Handle, 1, 1);
  _NalIxgbeGetHwStatFailures(Handle);
  return NAL_SUCCESS;
}

NAL_STATUS FinishRead(NAL_IXGBE_ADAPTER_INTERFACE *block, void *Buffer) {
  memcpy(Buffer, block->Statistics, NAL_IXGBE_STATISTICS_BYTES);
  return NAL_SUCCESS;
}

// Subtracts what the same call read, unless the entry would go below zero.
void SubtractUnlessNegative(uint64_t *entry, uint64_t amount) {
  if (*entry >= amount) *entry -= amount;
}

}  // namespace

NAL_STATUS _NalIxgbeUpdatePacketCounters(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (Transmitted) block->Statistics[kEntryPacketsTransmitted] += IXGBE_READ_REG(&block->Hw, kPacketsTransmitted);
  if (Received) block->Statistics[kEntryPacketsReceived] += IXGBE_READ_REG(&block->Hw, kPacketsReceived);
  return NAL_SUCCESS;
}

uint32_t _NalIxgbeGetHwStatFailures(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return 0;
  block->Statistics[kEntryCrcErrors] += IXGBE_READ_REG(&block->Hw, kCrcErrors);
  return (uint32_t)block->Statistics[kEntryCrcErrors];
}

NAL_STATUS _NalIxgbeGetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size) {
  NAL_STATUS status = BeginRead(Handle, Buffer, Size);
  if (status != NAL_SUCCESS) return status;
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  ixgbe_hw *hw = &block->Hw;
  const NAL_ADAPTER_STRUCTURE *adapter = (const NAL_ADAPTER_STRUCTURE *)Handle;
  uint64_t read[NAL_IXGBE_STATISTICS_COUNT] = {};
  bool filled[NAL_IXGBE_STATISTICS_COUNT] = {};
  const bool revision0 = adapter->MacType == NAL_MAC_TYPE_IXGBE_82598 && adapter->RevisionId == 0;
  for (const CounterRun &run : kCounters) {
    const CounterRun &used = revision0 ? Placed(run, kCountersRevision0) : run;
    ReadRun(hw, used, read);
    MarkRun(used, filled);
  }
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X540 && !hw->mac.slow_device) ReadPhyCounters(hw, read, filled);
  AddRead(block, read, filled);
  return FinishRead(block, Buffer);
}

NAL_STATUS _NalIxgbe82598GetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size) {
  NAL_STATUS status = BeginRead(Handle, Buffer, Size);
  if (status != NAL_SUCCESS) return status;
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  uint64_t read[NAL_IXGBE_STATISTICS_COUNT] = {};
  bool filled[NAL_IXGBE_STATISTICS_COUNT] = {};
  for (const CounterRun &run : kCounters) {
    const CounterRun &used = Placed(run, kCounters82598);
    ReadRun(&block->Hw, used, read);
    MarkRun(used, filled);
  }
  uint64_t sum = 0;
  for (uint32_t i = 0; i < kEntry82598SumCount; i++) sum += read[kEntry82598SumFirst + i];
  read[kEntry82598Sum] = sum;
  filled[kEntry82598Sum] = true;
  AddRead(block, read, filled);
  SubtractUnlessNegative(&block->Statistics[kEntry82598LessSum], sum);
  SubtractUnlessNegative(&block->Statistics[kEntry82598LessPrevious], read[kEntry82598Previous]);
  return FinishRead(block, Buffer);
}

NAL_STATUS _NalIxgbeClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  // Without the hardware code's clear the counters keep what they counted
  // since the last read: the caller is told, and the block starts again anyway.
  NAL_STATUS status = NAL_NOT_IMPLEMENTED;
  if (block->Hw.mac.ops.clear_hw_cntrs) {
    block->Hw.mac.ops.clear_hw_cntrs(&block->Hw);
    status = NAL_SUCCESS;
  }
  memset(block->Statistics, 0, sizeof(block->Statistics));
  return status;
}
