// NAL module 3's windows into the MAC's own memories: the packet-buffer FIFO
// (receive region, then transmit region) and the internal descriptor memory.
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// Packet buffer: a control register takes the line (offset bits 4-18) with
// the read request (bit 30) or the write commit (bit 31); the data registers
// hold the line.
constexpr uint32_t kRxFifoControl = 0x3600, kRxFifoData = 0x3610;
constexpr uint32_t kTxFifoControl = 0xC600, kTxFifoData = 0xC610;
constexpr uint32_t kRxFifoWindow = 32, kRxFifoWindow82598 = 16, kTxFifoWindow = 16;
constexpr uint32_t kFifoLineMask = 0x7FFF0;
constexpr uint32_t kFifoRead = 1u << 30, kFifoWrite = 1u << 31;

// Internal memory: the first section through the indirect array port, the
// rest through a line register that sets bit 31 once the line is loaded.
constexpr uint32_t kFirstSectionDwords = 540;
constexpr uint32_t kRegArraySelect = 0x2F30, kRegArrayData = 0x2F34;
constexpr uint32_t kArrayDescriptors = 1;
constexpr uint32_t kArraySelectShift = 9;
constexpr uint32_t kArraySettleUs = 10;
constexpr uint32_t kRegLineSelect = 0x82CC, kRegLineData = 0x82B0;
constexpr uint32_t kLineReady = 1u << 31;
constexpr uint32_t kLinePolls = 100;
// The 82598: receive part through 0x2F08/0x2F10, transmit part through
// 0x7F08/0x7F10; the dword offset in bits 11-21, the request in bit 23.
constexpr uint32_t kRx82598Select = 0x2F08, kRx82598Data = 0x2F10;
constexpr uint32_t kTx82598Select = 0x7F08, kTx82598Data = 0x7F10;
constexpr uint32_t k82598OffsetShift = 11, k82598OffsetMask = 0x7FF, k82598Request = 1u << 23;
constexpr uint32_t k82598Polls = 10, k82598PollUs = 10;

struct ArrayShape {
  uint32_t Array;
  uint32_t PerWord;  // entries in one register word
  uint32_t Size;     // entries
};
constexpr ArrayShape kArrays[] = {{1, 4, 540}, {2, 7, 336},  {3, 4, 128}, {4, 9, 2304},  {5, 4, 32},
                                  {6, 4, 256}, {7, 5, 2560}, {8, 4, 128}, {10, 8, 1024}, {11, 8, 256}};

// Where one FIFO dword is reached: the window's control and data register
// and the line offset written to the control register.
struct FifoPlace {
  uint32_t Control;
  uint32_t Data;
  uint32_t Line;
};

bool PlaceFifoDword(NAL_ADAPTER_HANDLE Handle, uint32_t Index, FifoPlace *place) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return false;
  const uint64_t offset = (uint64_t)Index * 4;
  if (offset >= _NalIxgbeGetFifoSize(Handle)) return false;
  const NAL_MAC_TYPE mac = _NalHandleToStructurePointer(Handle)->MacType;
  const uint32_t boundary = block->FirstPacketBufferSize;
  if (offset < boundary) {
    const uint32_t window = mac == NAL_MAC_TYPE_IXGBE_82598 ? kRxFifoWindow82598 : kRxFifoWindow;
    *place = {kRxFifoControl, kRxFifoData + (uint32_t)offset % window, (uint32_t)offset & kFifoLineMask};
  } else {
    uint32_t relative = (uint32_t)offset - boundary;
    if (mac == NAL_MAC_TYPE_IXGBE_82599) relative *= 2;
    *place = {kTxFifoControl, kTxFifoData + relative % kTxFifoWindow, relative & kFifoLineMask};
  }
  return true;
}

NAL_STATUS ReadFifo(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  FifoPlace place;
  if (!Value || !PlaceFifoDword(Handle, Index, &place)) return NAL_INVALID_PARAMETER;
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  IXGBE_WRITE_REG(hw, place.Control, place.Line | kFifoRead);
  *Value = IXGBE_READ_REG(hw, place.Data);
  return NAL_SUCCESS;
}

NAL_STATUS WriteFifo(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  FifoPlace place;
  if (!PlaceFifoDword(Handle, Index, &place)) return NAL_INVALID_PARAMETER;
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  IXGBE_WRITE_REG(hw, place.Control, place.Line);
  IXGBE_WRITE_REG(hw, place.Data, Value);
  IXGBE_WRITE_REG(hw, place.Control, place.Line | kFifoWrite);
  return NAL_SUCCESS;
}

bool IndexInsideInternalMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Index) {
  return (uint64_t)Index < _NalIxgbeGetInternalMemorySize(Handle) / 4;
}

}  // namespace

uint32_t _NalIxgbeGetInternalArraySize(uint32_t Array) {
  for (const ArrayShape &a : kArrays)
    if (a.Array == Array) return a.Size;
  return 0;
}

uint32_t _NalIxgbeReadInternalArray(ixgbe_hw *hw, uint32_t Index, uint32_t Array) {
  uint32_t perWord = 1;
  for (const ArrayShape &a : kArrays)
    if (a.Array == Array) perWord = a.PerWord;
  if (Index >= _NalIxgbeGetInternalArraySize(Array)) return 0;
  IXGBE_WRITE_REG(hw, kRegArraySelect, (((Index % perWord) | Array) << kArraySelectShift) | (Index / perWord));
  NalDelayMicroseconds(kArraySettleUs);
  return IXGBE_READ_REG(hw, kRegArrayData);
}

NAL_STATUS _NalIxgbeReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  return ReadFifo(Handle, Index, Value);
}
NAL_STATUS _NalIxgbe82598ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  return ReadFifo(Handle, Index, Value);
}
NAL_STATUS _NalIxgbeWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  return WriteFifo(Handle, Index, Value);
}
NAL_STATUS _NalIxgbe82598WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  return WriteFifo(Handle, Index, Value);
}

NAL_STATUS _NalIxgbeReadInternalMemory32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value || !IndexInsideInternalMemory(Handle, Index)) return NAL_INVALID_PARAMETER;
  if (Index < kFirstSectionDwords) {
    *Value = _NalIxgbeReadInternalArray(hw, Index, kArrayDescriptors);
    return NAL_SUCCESS;
  }
  const uint32_t line = (Index - kFirstSectionDwords) / 4;
  IXGBE_WRITE_REG(hw, kRegLineSelect, line);
  for (uint32_t poll = 0; poll < kLinePolls; poll++) {
    if (IXGBE_READ_REG(hw, kRegLineSelect) & kLineReady) {
      *Value = IXGBE_READ_REG(hw, kRegLineData + 4 * ((Index - kFirstSectionDwords) % 4));
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(1);
  }
  // A line that never loads gives no value rather than a stale one.
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalIxgbe82598ReadInternalMemory32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block || !Value || !IndexInsideInternalMemory(Handle, Index)) return NAL_INVALID_PARAMETER;
  ixgbe_hw *hw = &block->Hw;
  const uint32_t firstDwords = block->InternalMemorySize[0] / 4;
  const bool receive = Index < firstDwords;
  const uint32_t offset = receive ? Index : Index - firstDwords;
  const uint32_t select = receive ? kRx82598Select : kTx82598Select;
  const uint32_t data = receive ? kRx82598Data : kTx82598Data;
  IXGBE_WRITE_REG(hw, select, (((offset & ~3u) & k82598OffsetMask) << k82598OffsetShift) | k82598Request);
  for (uint32_t poll = 0; poll < k82598Polls; poll++) {
    if (!(IXGBE_READ_REG(hw, select) & k82598Request)) {
      *Value = IXGBE_READ_REG(hw, data + 4 * (offset % 4));
      return NAL_SUCCESS;
    }
    NalDelayMicroseconds(k82598PollUs);
  }
  return NAL_TIMEOUT_ERROR;
}
