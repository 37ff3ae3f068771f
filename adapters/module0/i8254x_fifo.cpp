// NAL module 0: the on-chip packet buffer (FIFO): its size, its regions,
// dword access in the four forms, and the receive/transmit split; and the
// descriptor cache (internal memory) read through its paged windows.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/base/nalstatus.h"

namespace {

constexpr uint32_t E1000_PBA = 0x01000;
constexpr uint32_t E1000_RXPBS = 0x02404;
constexpr uint32_t E1000_TXPBS = 0x03404;
constexpr uint32_t E1000_PBS_82576 = 0x03004;
// On types other than the 82575 the dword at an index is read straight at this base plus 4 *
// index; on the 82575 only 4 KB show here at a time, chosen by the page register.
constexpr uint32_t E1000_FIFO_WINDOW = 0x10000;
constexpr uint32_t E1000_FIFO_PAGE_82575 = 0x03400;
constexpr uint32_t E1000_FIFO_ADDRESS = 0x03100;
constexpr uint32_t E1000_FIFO_DATA = 0x03110;
// Set in the address register after the data has been written; WindowWrite relies on it to finish
// a write.
constexpr uint32_t E1000_FIFO_COMMIT = 1u << 31;
constexpr uint32_t E1000_FIFO_I210_SELECT = 0x40000000;
// The port number goes above the bits GroupAddress can produce (4 to 17), so the two can be ORed
// without overlap.
constexpr uint32_t E1000_FIFO_REGION_SHIFT = 19;
constexpr uint32_t E1000_ERT = 0x02008;
constexpr NAL_DEBUG_MASK kPbaMask = NAL_DEBUG_RESET;
constexpr uint32_t kKb = 1024;
constexpr uint32_t kMinPbaFifo = 8 * kKb;  // a FIFO this small leaves no receive part for "Rx maximum"

// Receive and transmit packet-buffer sizes of the 82580 class by register
// value, in KB (any other value 0).
constexpr uint32_t kRxSizes82580[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
// Both tables are indexed by the raw register value, so the order of entries matters: value 0
// stands for 36 KB receive and 20 KB transmit.
constexpr uint32_t kTxSizes82580[] = {20, 40, 80, 1, 2, 4, 8, 16, 19, 38, 76};

// Turns a table entry into bytes. The whole register value is the index, with no masking, so a
// value with any higher bit set also falls outside the table and gives 0. Example: receive value 2
// gives 144 * 1024 = 147456.
uint32_t Lookup(const uint32_t *table, uint32_t count, uint32_t value) {
  return value < count ? table[value] * kKb : 0;
}

// Drops the status of the access. The zero start value means that a read which stores nothing
// counts as 0, and the size functions then add 0 for it.
uint32_t Read(NAL_ADAPTER_HANDLE Handle, uint32_t reg) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, reg, &value);
  return value;
}

// The four I210 regions in bytes: receive 0, receive 4, transmit 1 (four
// 6-bit fields), transmit 3.
void I210Regions(NAL_ADAPTER_HANDLE Handle, uint32_t sizes[4]) {
  const uint32_t rx = Read(Handle, E1000_RXPBS), tx = Read(Handle, E1000_TXPBS);
  sizes[0] = (rx & 0x3F) * kKb;
  sizes[1] = ((rx >> 6) & 0x3F) * kKb;
  // Transmit 1 is the sum of the four 6-bit fields at bits 0, 6, 12 and 18; the field at bit 24 is
  // kept apart as transmit 3.
  sizes[2] = ((tx & 0x3F) + ((tx >> 6) & 0x3F) + ((tx >> 12) & 0x3F) + ((tx >> 18) & 0x3F)) * kKb;
  sizes[3] = ((tx >> 24) & 0x3F) * kKb;
}

// The dword index must lie wholly inside the FIFO.
bool InFifo(uint32_t index, uint32_t fifo_bytes) { return (uint64_t)index * 4 + 4 <= fifo_bytes; }

// The address register selects a group of 16 bytes, and the four data registers then show its
// dwords, so the address must be written first. Index 5 selects group 0x10 and reads data register
// 0x3114. Callers add port or select bits to the address; the returned status is that of the data
// read alone.
NAL_STATUS WindowRead(NAL_ADAPTER_HANDLE Handle, uint32_t address, uint32_t index, uint32_t *Value) {
  NalWriteMacRegister32(Handle, E1000_FIFO_ADDRESS, address);
  return NalReadMacRegister32(Handle, E1000_FIFO_DATA + 4 * (index & 3), Value);
}

// The order is address, data, then the same address with the commit bit. The select or port bits
// must be in both address writes, which is why the commit bit is ORed onto the full address. Only
// the status of the commit write is returned.
NAL_STATUS WindowWrite(NAL_ADAPTER_HANDLE Handle, uint32_t address, uint32_t index, uint32_t Value) {
  NalWriteMacRegister32(Handle, E1000_FIFO_ADDRESS, address);
  NalWriteMacRegister32(Handle, E1000_FIFO_DATA + 4 * (index & 3), Value);
  return NalWriteMacRegister32(Handle, E1000_FIFO_ADDRESS, address | E1000_FIFO_COMMIT);
}

// Byte address of the 16-byte group that holds the dword: index 7 is byte 0x1C and gives 0x10. The
// second mask limits the result to bits 4 to 17, leaving the upper bits free for the port, select
// and commit bits.
uint32_t GroupAddress(uint32_t index) { return ((index * 4) & ~0xFu) & 0x3FFF0; }

}  // namespace

// Adds the two shares held in one register, both in KB: the low 10 bits and the upper 16 bits. A
// value of 0x00100030 gives 48 + 16 = 64 KB, or 65536 bytes. Without a hardware structure the size
// is 0, which makes InFifo refuse every index.
uint32_t _NalI8254xGetFifoSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  const uint32_t pba = Read(Handle, E1000_PBA);
  uint32_t size = ((pba & 0x3FF) + (pba >> 16)) * kKb;
  // On this type the sum is capped at 22 KB (22528 bytes), which also lowers the limit for dword
  // access and for the "Rx maximum" setting.
  if (_NalI8254xGetHw(Handle)->mac.type == e1000_ich_pch_2 && size > 22528) size = 22528;
  return size;
}

uint32_t _Nal82576GetFifoSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  const uint32_t rx = Read(Handle, E1000_RXPBS), tx = Read(Handle, E1000_TXPBS), pbs = Read(Handle, E1000_PBS_82576);
  // Six fields in KB, two from each register at bits 0 and 16. Their widths differ: 7 bits for the
  // receive register, 6 for the transmit register and 5 for the third one.
  return ((rx & 0x7F) + ((rx >> 16) & 0x7F) + (tx & 0x3F) + ((tx >> 16) & 0x3F) + (pbs & 0x1F) + ((pbs >> 16) & 0x1F)) *
         kKb;
}

// Receive and transmit sizes come from separate tables; register values 0 and 0 give 36 + 20 = 56
// KB. A value outside its table adds nothing, so the result then covers the other part alone.
uint32_t _Nal82580GetFifoSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  return Lookup(kRxSizes82580, 11, Read(Handle, E1000_RXPBS)) + Lookup(kTxSizes82580, 11, Read(Handle, E1000_TXPBS));
}

uint32_t _NalI210GetFifoSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  uint32_t sizes[4];
  I210Regions(Handle, sizes);
  return sizes[0] + sizes[1] + sizes[2] + sizes[3];
}

// Gives a region as dword indexes, with End exclusive, ready for the dword access functions. The
// regions lie in memory in the order 0, 4, 1, 3, not by number, so each start is the sum of the
// sizes before it. With 34 KB and 2 KB of receive space, region 4 runs from 8704 to 9216.
NAL_STATUS _NalI210GetFifoRegionRange(NAL_ADAPTER_HANDLE Handle, uint32_t Region, uint32_t *Start, uint32_t *End) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Start || !End) return 1;
  uint32_t sizes[4];
  I210Regions(Handle, sizes);
  const uint32_t a = sizes[0] / 4, b = sizes[1] / 4, c = sizes[2] / 4, d = sizes[3] / 4;
  switch (Region) {
    case 0:
      *Start = 0;
      *End = a;
      break;
    case 4:
      *Start = a;
      *End = a + b;
      break;
    case 1:
      *Start = a + b;
      *End = a + b + c;
      break;
    // Any region number other than 0, 4 and 1 ends up here and gets the last region, whose end is
    // the total size in dwords.
    default:
      *Start = a + b + c;
      *End = a + b + c + d;
      break;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // InFifo multiplies in 64 bits: in 32 bits index 0x40000000 would wrap to byte 0 and pass. Once
  // the check has passed, Index * 4 below cannot overflow.
  if (!Value || !InFifo(Index, _NalI8254xGetFifoSize(Handle))) return 1;
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_82575) {
    // The page must be set before the window is used, and it is set again on every access, so
    // nothing depends on the page left by an earlier call. Index 1025 is byte 4100: page 1, offset
    // 4, register 0x10004.
    NalWriteMacRegister32(Handle, E1000_FIFO_PAGE_82575, (Index * 4) >> 12);
    return NalReadMacRegister32(Handle, E1000_FIFO_WINDOW + ((Index * 4) & 0xFFF), Value);
  }
  return NalReadMacRegister32(Handle, E1000_FIFO_WINDOW + 4 * Index, Value);
}

NAL_STATUS _NalI8254xWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!InFifo(Index, _NalI8254xGetFifoSize(Handle))) return 1;
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_82575) {
    // Same paging as in the read; writing the data before the page would hit whichever page was
    // selected last.
    NalWriteMacRegister32(Handle, E1000_FIFO_PAGE_82575, (Index * 4) >> 12);
    return NalWriteMacRegister32(Handle, E1000_FIFO_WINDOW + ((Index * 4) & 0xFFF), Value);
  }
  return NalWriteMacRegister32(Handle, E1000_FIFO_WINDOW + 4 * Index, Value);
}

NAL_STATUS _Nal82576ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value || !InFifo(Index, _Nal82576GetFifoSize(Handle))) return 1;
  return WindowRead(Handle, GroupAddress(Index), Index, Value);
}

NAL_STATUS _Nal82576WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!InFifo(Index, _Nal82576GetFifoSize(Handle))) return 1;
  return WindowWrite(Handle, GroupAddress(Index), Index, Value);
}

NAL_STATUS _Nal82580ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value || !InFifo(Index, _Nal82580GetFifoSize(Handle))) return 1;
  // The port is part of the address, while the index is checked against the size without it. Index
  // 5 on port 1 becomes 0x10 | 0x80000 = 0x80010.
  const uint32_t port = NalGetLanPort(Handle);
  return WindowRead(Handle, GroupAddress(Index) | (port << E1000_FIFO_REGION_SHIFT), Index, Value);
}

NAL_STATUS _Nal82580WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!InFifo(Index, _Nal82580GetFifoSize(Handle))) return 1;
  const uint32_t port = NalGetLanPort(Handle);
  return WindowWrite(Handle, GroupAddress(Index) | (port << E1000_FIFO_REGION_SHIFT), Index, Value);
}

NAL_STATUS _NalI210ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value || !InFifo(Index, _NalI210GetFifoSize(Handle))) return 1;
  // The select bit is bit 30, clear of both the group address and the commit bit at 31, so the
  // same scheme serves the write below.
  return WindowRead(Handle, GroupAddress(Index) | E1000_FIFO_I210_SELECT, Index, Value);
}

NAL_STATUS _NalI210WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!InFifo(Index, _NalI210GetFifoSize(Handle))) return 1;
  return WindowWrite(Handle, GroupAddress(Index) | E1000_FIFO_I210_SELECT, Index, Value);
}

// Chooses the receive share in KB: Mode 1 takes 8 KB, Mode 2 takes all but 8 KB, and any other
// value takes a default by MAC type. The paths that leave the register alone also return success,
// so the status does not tell whether anything changed.
NAL_STATUS _NalI8254xSetPacketBufferAllocation(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  // The comparison relies on the order of the NAL_MAC_TYPE values; a new type placed before the
  // 82576 would go on to the code below.
  if (type >= NAL_MAC_TYPE_82576 || hw->manageability_only) return NAL_SUCCESS;
  uint32_t pba = 0;
  if (Mode == 1) {
    pba = 8;
    NalDebugPrint(kPbaMask, "Setting PBA to 0x%08x RX Min\n", pba);
  } else if (Mode == 2) {
    const uint32_t size = _NalI8254xGetFifoSize(Handle);
    NalDebugPrint(kPbaMask, "Part has a 0x%08x sized FIFO\n", size);
    // Below 8 KB "everything but 8 KB" would wrap round.
    if (size < kMinPbaFifo) {
      NalDebugPrint(kPbaMask, "ERROR: FIFO Size not set in _NalI8254xGetFifoSize, not changing PBA\n");
      return NAL_SUCCESS;
    }
    // Converts bytes to KB and keeps 8 KB back: a 64 KB FIFO gives 56.
    pba = size / kKb - 8;
    NalDebugPrint(kPbaMask, "Setting PBA to 0x%08x RX Max\n", pba);
  } else {
    switch (type) {
      case NAL_MAC_TYPE_82543:
      case NAL_MAC_TYPE_82543_2:
      case NAL_MAC_TYPE_82540:
      case NAL_MAC_TYPE_82541:
        pba = 40;
        break;
      case NAL_MAC_TYPE_82540_2:
        // This type gets its default only when an I/O port base is present; otherwise the register
        // keeps its value.
        if (!_NalHandleToStructurePointer(Handle)->IoPortBase) {
          NalDebugPrint(kPbaMask, "PBA no match for mactype, leaving at default.\n");
          return NAL_SUCCESS;
        }
        pba = 40;
        break;
      case NAL_MAC_TYPE_82541_2:
        pba = 24;
        NalDebugPrint(kPbaMask, "Setting PBA to 24k Rx, 16k TX.\n");
        break;
      case NAL_MAC_TYPE_82571:
      case NAL_MAC_TYPE_80003ES2LAN:
      case NAL_MAC_TYPE_82575:
        pba = 32;
        break;
      case NAL_MAC_TYPE_82571_2:
        pba = 16;
        NalDebugPrint(kPbaMask, "Setting PBA to 16k Rx, 16k TX.\n");
        break;
      case NAL_MAC_TYPE_82574:
        pba = 20;
        NalDebugPrint(kPbaMask, "Setting PBA to 20k Rx, 20k TX.\n");
        break;
      case NAL_MAC_TYPE_ICH_PCH_1:
        pba = 10;
        NalDebugPrint(kPbaMask, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n");
        break;
      case NAL_MAC_TYPE_ICH_PCH_2:
      case NAL_MAC_TYPE_ICH_PCH_3:
        // Besides the allocation, these two types need a second register written, and this happens
        // before the allocation itself. Its status is not checked.
        NalWriteMacRegister32(Handle, E1000_ERT, 256);
        pba = 6;
        NalDebugPrint(kPbaMask, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n");
        break;
      case NAL_MAC_TYPE_ICH_PCH_4:
      case NAL_MAC_TYPE_ICH_PCH_5:
      case NAL_MAC_TYPE_ICH_PCH_6:
        pba = 18;
        NalDebugPrint(kPbaMask, "Setting PBA to 18k Rx, 14k TX.\n");
        break;
      case NAL_MAC_TYPE_ICH_PCH_7:
      case NAL_MAC_TYPE_ICH_PCH_8:
      case NAL_MAC_TYPE_ICH_PCH_9:
      case NAL_MAC_TYPE_ICH_PCH_10:
        pba = 19;
        NalDebugPrint(kPbaMask, "Setting PBA to 19k Rx, 13k TX.\n");
        break;
      default:
        NalDebugPrint(kPbaMask, "PBA no match for mactype, leaving at default.\n");
        return NAL_SUCCESS;
    }
    // Several types share 40 and 32, so their message is printed once here instead of in each
    // case. Modes 1 and 2 do not reach these lines.
    if (pba == 40) NalDebugPrint(kPbaMask, "Setting PBA to 40k Rx, 24k TX.\n");
    if (pba == 32) NalDebugPrint(kPbaMask, "Setting PBA to 32k Rx, 16k TX.\n");
  }
  // The value holds just the receive share; the upper half, which _NalI8254xGetFifoSize adds to
  // the total, is written as zero.
  return NalWriteMacRegister32(Handle, E1000_PBA, pba);
}

// ---- the descriptor cache (internal memory) -------------------------------------------------------

namespace {

constexpr uint32_t kRxCachePage = 0x25FC, kTxCachePage = 0x35FC, kRxCacheWindow = 0x6000, kTxCacheWindow = 0x7000;
// A page is 1024 dwords (4 KB) and the page number has two bits, so a window reaches 4096 dwords.
// Each port's part starts 768 dwords after that of the port before.
constexpr uint32_t kCachePageDwords = 1024, kCachePageMask = 3, kCachePortDwords = 768;

// Bytes per transmit and receive queue.
void CacheBytesPerQueue(NAL_MAC_TYPE type, uint32_t *tx, uint32_t *rx) {
  if (type >= NAL_MAC_TYPE_82580) {
    *tx = 384;
    *rx = 256;
  } else if (type == NAL_MAC_TYPE_82576) {
    *tx = *rx = 512;
  } else if (type == NAL_MAC_TYPE_82575) {
    *tx = *rx = 1024;
  } else {
    *tx = *rx = 0;
  }
}

// Does not check the interface pointer, so callers must have ruled out null first: the range
// function tests it directly, and the read function through the size, which is 0 without an
// interface.
uint32_t RxCacheBytes(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  uint32_t tx = 0, rx = 0;
  CacheBytesPerQueue(_NalHandleToStructurePointer(Handle)->MacType, &tx, &rx);
  return block->RxQueueCount * rx;
}

}  // namespace

// Size in bytes for the queue counts of this adapter. With 8 transmit and 8 receive queues on an
// 82580 it is 8 * 384 + 8 * 256 = 5120 bytes, or 1280 dwords.
uint32_t _NalI8254xGetInternalMemorySize(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return 0;
  uint32_t tx = 0, rx = 0;
  CacheBytesPerQueue(_NalHandleToStructurePointer(Handle)->MacType, &tx, &rx);
  return block->TxQueueCount * tx + block->RxQueueCount * rx;
}

// Any nonzero Transmit selects the transmit part. In the 82580 example with 8 queues each way,
// receive is 0 to 512 and transmit 512 to 1280.
NAL_STATUS _NalI8254xGetInternalMemoryRange(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start,
                                            uint32_t *End) {
  if (!_NalI8254xGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Start || !End) return 1;
  if (_NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_82575) return NAL_NOT_IMPLEMENTED;
  // The receive part comes first; ends are exclusive, in dwords.
  const uint32_t rx_end = RxCacheBytes(Handle) / 4;
  *Start = Transmit ? rx_end : 0;
  *End = Transmit ? _NalI8254xGetInternalMemorySize(Handle) / 4 : rx_end;
  return NAL_SUCCESS;
}

// Address is a dword index over the receive part followed by the transmit part, the same numbering
// the range function returns. Each part has its own page register and window, so the address is
// first rebased to the start of its part.
NAL_STATUS _NalI8254xReadInternalMemoryByAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return 1;
  if (Address >= _NalI8254xGetInternalMemorySize(Handle) / 4) return 1;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  const uint32_t rx_end = RxCacheBytes(Handle) / 4;
  const bool receive = Address < rx_end;
  uint32_t index = receive ? Address : Address - rx_end;
  const uint32_t window = receive ? kRxCacheWindow : kTxCacheWindow;
  if (type < NAL_MAC_TYPE_82575) {
    *Value = E1000_READ_REG(hw, window + 4 * index);
    return NAL_NOT_IMPLEMENTED;
  }
  // Added after the bounds check, so callers use addresses that start at 0 on every port. Receive
  // address 300 on port 1 becomes 300 + 768 = 1068.
  if (type >= NAL_MAC_TYPE_82580) index += kCachePortDwords * _NalI8254xGetLanPort(Handle);
  const uint32_t page_register = receive ? kRxCachePage : kTxCachePage;
  const uint32_t page = E1000_READ_REG(hw, page_register);
  // Replaces the two page bits and keeps the rest of the register as read. Index 1068 selects page
  // 1 and then offset 44, which is register 0x6000 + 176 = 0x60B0. The page has to be written
  // before the window is read.
  E1000_WRITE_REG(hw, page_register, (page & ~kCachePageMask) | ((index / kCachePageDwords) & kCachePageMask));
  *Value = E1000_READ_REG(hw, window + 4 * (index % kCachePageDwords));
  return NAL_SUCCESS;
}

// Fills the function table so that size, read and write come from the same family; the access
// functions check indexes against their own family's size, so the three must be changed together.
void _NalI8254xSetupFifoSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  // Tested for equality first, because the range check that follows would also take in the 82576
  // and give it the direct window.
  if (type == NAL_MAC_TYPE_82576) {
    f->NalGetFifoSize = _Nal82576GetFifoSize;
    f->NalReadFifo32 = _Nal82576ReadFifo32;
    f->NalWriteFifo32 = _Nal82576WriteFifo32;
  } else if (type < NAL_MAC_TYPE_82580) {
    f->NalGetFifoSize = _NalI8254xGetFifoSize;
    f->NalReadFifo32 = _NalI8254xReadFifo32;
    f->NalWriteFifo32 = _NalI8254xWriteFifo32;
  } else if (type < NAL_MAC_TYPE_I210) {
    f->NalGetFifoSize = _Nal82580GetFifoSize;
    f->NalReadFifo32 = _Nal82580ReadFifo32;
    f->NalWriteFifo32 = _Nal82580WriteFifo32;
  } else {
    f->NalGetFifoSize = _NalI210GetFifoSize;
    f->NalReadFifo32 = _NalI210ReadFifo32;
    f->NalWriteFifo32 = _NalI210WriteFifo32;
  }
  // Types below the 82575 get null for size and range, so users of the table must test these two
  // slots before calling. The read slot is filled for every type.
  const bool cache = type >= NAL_MAC_TYPE_82575;
  f->NalGetDescriptorCacheSize = cache ? _NalI8254xGetInternalMemorySize : nullptr;
  f->NalGetDescriptorCacheRange = cache ? _NalI8254xGetInternalMemoryRange : nullptr;
  f->NalReadInternalMemoryByAddress = NalGenericSlot(_NalI8254xReadInternalMemoryByAddress);
}
