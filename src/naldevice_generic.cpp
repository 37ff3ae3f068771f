// The families' register-read hook, small MAC-address and EEPROM-image
// helpers, and the pool of transmit buffers the transmit paths share.
#include <string.h>

#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"

namespace {

using F = NAL_ADAPTER_FUNCTIONS;
constexpr NAL_DEBUG_MASK kMaskDma = 0x200000;
constexpr uint32_t kMacBytes = 6;
constexpr uint32_t kIndexedMacByte = 2;
// First index refused: 0 to 254 are accepted.
constexpr uint32_t kMaxMacIndex = 255;
constexpr uint32_t kMacWords = 3;
// Smallest pool kept when the allocation stops early. It does not limit what a caller may ask for:
// a complete pool of 4 buffers is a success.
constexpr uint32_t kMinimumPool = 8;

// A handle is the address of the adapter structure, converted without any check.
NAL_ADAPTER_HANDLE HandleOf(NAL_ADAPTER_STRUCTURE *Adapter) {
  return static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(Adapter));
}

// Tells whether Queue holds the buffer at Index. Owners are stored as queue number plus one, so
// that 0 can mean "free": queue 0 is stored as 1, queue 3 as 4.
bool OwnedEntry(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Index, uint32_t Queue) {
  const NAL_TRANSMIT_BUFFER_POOL &pool = Adapter->TransmitBufferPool;
  return pool.Entries != nullptr && Index < pool.EntryCount && pool.Entries[Index].Owner == Queue + 1;
}

}  // namespace

// A failed read and a register that holds 0 look the same to the caller; use NalReadMacRegister32
// where the difference matters.
uint32_t _NalReadMacRegister32Value(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  uint32_t value = 0;
  return NalReadMacRegister32(Handle, Offset, &value) == NAL_SUCCESS ? value : 0;
}

NAL_STATUS _NalMakeIndexedMacAddress(const uint8_t *MacAddress, uint32_t Index, uint8_t *Output) {
  if (MacAddress == nullptr || Output == nullptr || Index >= kMaxMacIndex) {
    return NAL_INVALID_PARAMETER;
  }
  memcpy(Output, MacAddress, kMacBytes);
  // The sum is cut to one byte and carries into no other byte: 0xF0 with index 0x20 becomes 0x10.
  Output[kIndexedMacByte] = static_cast<uint8_t>(Output[kIndexedMacByte] + Index);
  return NAL_SUCCESS;
}

NAL_STATUS _NalCopyEepromImage(NAL_ADAPTER_STRUCTURE *Adapter, uint16_t *Source, uint32_t SourceWords, uint8_t CopyMac,
                               uint16_t *Destination, uint32_t DestinationWords) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  if (Source == nullptr || Destination == nullptr) {
    return NAL_EEPROM_BAD_IMAGE;
  }
  const uint32_t count = SourceWords < DestinationWords ? SourceWords : DestinationWords;
  // This works on Source itself, so the caller's image may change. It has to run before the loop
  // for the copy to carry the updated size word.
  NalUpdateEepromSizeWord(HandleOf(Adapter), Source, count, nullptr);
  // Words 0 to 2 hold the six bytes of the MAC address. Starting at 3 leaves them as they are in
  // Destination; with 3 words or fewer nothing is copied then.
  const uint32_t first = CopyMac ? 0 : kMacWords;
  for (uint32_t i = first; i < count; i++) {
    Destination[i] = Source[i];
  }
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Transmit-buffer pool
// ---------------------------------------------------------------------------

NAL_STATUS _NalAllocateTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Count, uint32_t BufferSize,
                                       uint32_t Alignment) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_TRANSMIT_BUFFER_POOL &pool = Adapter->TransmitBufferPool;
  if (pool.Entries == nullptr) {
    pool.Entries = static_cast<NAL_TRANSMIT_BUFFER_ENTRY *>(
        NalAllocateMemory(static_cast<size_t>(Count) * sizeof(NAL_TRANSMIT_BUFFER_ENTRY), __FILE__, __LINE__));
    if (pool.Entries == nullptr) {
      return NAL_RESOURCE_ALLOCATION_FAILED;
    }
    // Zeroed entries start out free, with no owner and no references, which is what
    // _NalAcquireTransmitBuffer looks for.
    memset(pool.Entries, 0, static_cast<size_t>(Count) * sizeof(NAL_TRANSMIT_BUFFER_ENTRY));
  }
  uint32_t allocated = 0;
  for (; allocated < Count; allocated++) {
    NAL_PHYSICAL_ADDRESS physical = 0;
    void *buffer = NalAllocateDeviceDmaMemory(HandleOf(Adapter), BufferSize, Alignment, &physical, __FILE__, __LINE__);
    if (buffer == nullptr) {
      NalDebugPrint(kMaskDma, "_NalAllocateTransmitBuffers: Buffer allocation Failed\n");
      // Running out of memory is not yet an error here; the number of buffers obtained so far
      // decides below.
      break;
    }
    memset(buffer, 0, BufferSize);
    pool.Entries[allocated].VirtualAddress = reinterpret_cast<uintptr_t>(buffer);
    pool.Entries[allocated].PhysicalAddress = physical;
  }
  NAL_STATUS status = NAL_SUCCESS;
  if (allocated < Count) {
    // Example for a request of 256: with 7 buffers obtained all are given back and the call fails,
    // with 100 the pool is kept and the status says that it is partial.
    if (allocated < kMinimumPool) {
      // _NalFreeTransmitBuffers walks EntryCount entries, so the count must be set first or the
      // buffers just obtained would not be freed.
      pool.EntryCount = allocated;
      _NalFreeTransmitBuffers(Adapter);
      return NAL_RESOURCE_ALLOCATION_FAILED;
    }
    NalDebugPrint(kMaskDma,
                  "_NalAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated %d buffers\n",
                  static_cast<int>(allocated));
    status = NAL_RESOURCE_PARTIALLY_ALLOCATED;
  }
  // Counts the buffers obtained, not those requested, so the other pool functions stay away from
  // table entries without memory.
  pool.EntryCount = allocated;
  pool.NextIndex = 0;
  pool.BufferSize = BufferSize;
  return status;
}

// Hands out a free buffer with one reference and returns its index, or NAL_NO_TRANSMIT_BUFFER when
// all are in use or there is no pool. Each successful call needs a matching
// _NalReleaseTransmitBuffer with the same queue.
uint32_t _NalAcquireTransmitBuffer(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Queue) {
  if (Adapter == nullptr || Adapter->TransmitBufferPool.Entries == nullptr) {
    return NAL_NO_TRANSMIT_BUFFER;
  }
  NAL_TRANSMIT_BUFFER_POOL &pool = Adapter->TransmitBufferPool;
  for (uint32_t i = 0; i < pool.EntryCount; i++) {
    // The search wraps around the table once: with 8 entries and NextIndex 6 it tries 6, 7, 0, 1
    // and so on up to 5.
    const uint32_t index = (pool.NextIndex + i) % pool.EntryCount;
    NAL_TRANSMIT_BUFFER_ENTRY &entry = pool.Entries[index];
    if (entry.UseCount == 0) {
      entry.Owner = Queue + 1;
      entry.UseCount++;
      pool.NextIndex = (pool.NextIndex + 1) % pool.EntryCount;
      return index;
    }
  }
  return NAL_NO_TRANSMIT_BUFFER;
}

// Lets a buffer that the queue already holds be used once more, for example by a second
// descriptor. It then takes one more release before the buffer is free. A free entry has owner 0
// and is refused.
NAL_STATUS _NalAddTransmitBufferReference(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Index, uint32_t Queue) {
  if (Adapter == nullptr || !OwnedEntry(Adapter, Index, Queue)) {
    return NAL_INVALID_PARAMETER;
  }
  Adapter->TransmitBufferPool.Entries[Index].UseCount++;
  return NAL_SUCCESS;
}

// Drops one reference. On success the caller's index is overwritten with NAL_NO_TRANSMIT_BUFFER,
// even if other references remain, so each reference needs its own copy of the index.
NAL_STATUS _NalReleaseTransmitBuffer(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t *Index, uint32_t Queue) {
  if (Adapter == nullptr || Index == nullptr || !OwnedEntry(Adapter, *Index, Queue)) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_TRANSMIT_BUFFER_ENTRY &entry = Adapter->TransmitBufferPool.Entries[*Index];
  if (entry.UseCount == 0) {
    return NAL_INVALID_PARAMETER;
  }
  // The owner stays until the last reference is gone, because the remaining releases are checked
  // against it.
  if (--entry.UseCount == 0) {
    entry.Owner = 0;
  }
  *Index = NAL_NO_TRANSMIT_BUFFER;
  return NAL_SUCCESS;
}

uint32_t _NalGetFreeTransmitBufferCount(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter == nullptr || Adapter->TransmitBufferPool.Entries == nullptr) {
    return 0;
  }
  uint32_t free = 0;
  for (uint32_t i = 0; i < Adapter->TransmitBufferPool.EntryCount; i++) {
    free += Adapter->TransmitBufferPool.Entries[i].UseCount == 0 ? 1 : 0;
  }
  return free;
}

// Marks all buffers free without releasing their memory, whatever their reference counts were.
// Indexes still held by callers no longer pass the ownership check until the entry is acquired
// again.
NAL_STATUS _NalResetTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_TRANSMIT_BUFFER_POOL &pool = Adapter->TransmitBufferPool;
  pool.NextIndex = 0;
  if (pool.Entries == nullptr) {
    return NAL_ADAPTER_START_REQUIRED;
  }
  for (uint32_t i = 0; i < pool.EntryCount; i++) {
    pool.Entries[i].UseCount = 0;
    pool.Entries[i].Owner = 0;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalFreeTransmitBuffers(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NalDebugPrint(kMaskDma, "_NalFreeTransmitBuffers Freeing TX buffers.\n");
  NAL_TRANSMIT_BUFFER_POOL &pool = Adapter->TransmitBufferPool;
  if (pool.Entries != nullptr) {
    for (uint32_t i = 0; i < pool.EntryCount; i++) {
      // The address is 0 for an entry that never received a buffer, as the table is zeroed when it
      // is created.
      if (pool.Entries[i].VirtualAddress != 0) {
        NalFreeDeviceDmaMemory(HandleOf(Adapter),
                               reinterpret_cast<void *>(static_cast<uintptr_t>(pool.Entries[i].VirtualAddress)),
                               __FILE__, __LINE__);
      }
    }
    NalFreeMemory(pool.Entries, __FILE__, __LINE__);
  }
  NalFreeMemory(pool.ExtraBuffer, __FILE__, __LINE__);
  // Clearing the pointers and the count makes a repeated call find nothing to free, and lets
  // _NalAllocateTransmitBuffers create a new table.
  pool.Entries = nullptr;
  pool.ExtraBuffer = nullptr;
  pool.EntryCount = 0;
  pool.NextIndex = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalGetUsableTransmitBufferCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  if (Count == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  uint32_t descriptors = 0;
  // Asked first because a bad handle fails here, before it is converted to a structure pointer
  // below. On failure Count is left untouched.
  NAL_STATUS status = _NalGetTransmitDescriptorCountOnQueue(Handle, Queue, &descriptors);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // A packet needs both a descriptor and a buffer, so the scarcer one limits: 64 descriptors and
  // 10 buffers give 10.
  const uint32_t buffers = _NalGetFreeTransmitBufferCount(_NalHandleToStructurePointer(Handle));
  *Count = descriptors < buffers ? descriptors : buffers;
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Slot wrappers of the generic functions
// ---------------------------------------------------------------------------

NAL_STATUS _NalGetTransmitDescriptorCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  // A bad handle has no free descriptors; it is not a success.
  if (Count != nullptr && !NAL_IS_HANDLE_VALID(Handle)) {
    *Count = 0;
  }
  return _NalCallSlot<&F::_NalGetTransmitDescriptorCountOnQueue>(Handle, Count != nullptr, Queue, Count);
}

NAL_STATUS _NalSetInterruptThrottling(NAL_ADAPTER_HANDLE Handle, uint32_t Vector, uint32_t Value) {
  return _NalCallSlot<&F::_NalSetInterruptThrottling>(Handle, true, Vector, Value);
}

NAL_STATUS _NalGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *First, uint32_t *Second) {
  return _NalCallSlot<&F::_NalGetRssHwSpecs>(Handle, First != nullptr && Second != nullptr, First, Second);
}

uint32_t _NalGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index) {
  return _NalQuerySlot<&F::_NalGetRssRedirectionTableEntry>(uint32_t{0}, Handle, Index);
}

NAL_STATUS _NalSetPacketBufferEcc(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  return _NalCallSlot<&F::_NalSetPacketBufferEcc>(Handle, true, Enable);
}
