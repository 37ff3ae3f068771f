// The device API's queues and their resources: queue counts and the current
// queue, descriptor rings, the transmit and receive units with their user
// callbacks, descriptor types and the transmit mode.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

// Without a slot the adapter has one queue of each kind, and it is current.
constexpr uint32_t kDefaultQueueCount = 1;
// Serves both as the fallback of the current-queue getters and as the one queue SetCurrentQueue
// accepts without a slot. The two uses have to agree.
constexpr uint32_t kDefaultQueue = 0;
// What NalGetTxMode answers when there is no slot to ask.
constexpr uint32_t kDefaultTxMode = 2;

// Queue 0 exists on every adapter, so selecting it succeeds also where the
// family cannot select queues.
template <auto Slot>
NAL_STATUS SetCurrentQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  // The slot is asked first, so a family that can select queues decides about queue 0 as well.
  // Only NAL_NOT_IMPLEMENTED is turned into success: without a slot, queue 0 gives NAL_SUCCESS and
  // queue 1 still gives NAL_NOT_IMPLEMENTED, while other failures pass through unchanged.
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true, Queue);
  if (status == NAL_NOT_IMPLEMENTED && Queue == kDefaultQueue) {
    return NAL_SUCCESS;
  }
  return status;
}

// Shared by the transmit and receive units. Callback is a pointer to a member, so each caller
// names which callback field of the adapter record belongs to its unit.
template <auto Slot>
NAL_STATUS SetUnit(NAL_ADAPTER_HANDLE Handle, bool Enable, NAL_USER_CALLBACK NAL_ADAPTER_STRUCTURE::*Callback) {
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true, Enable);
  // The callback runs after the slot has succeeded, for switching off as well as on, and a failed
  // switch stays silent. Success also means that the handle passed the helper's check, so it can
  // be turned into the record without a second test.
  if (status == NAL_SUCCESS) {
    _NalCallUserCallback(_NalHandleToStructurePointer(Handle)->*Callback,
                         "Calling user-registered start event callback.\n");
  }
  return status;
}

}  // namespace

// Two fallbacks are needed here: 0 for a bad handle, which leaves no valid queue index, and 1 for
// a family without the slot, whose single queue still counts.
uint32_t NalGetTxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlotOr<&F::NalGetTxQueueCount>(uint32_t{0}, kDefaultQueueCount, Handle);
}

uint32_t NalGetRxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlotOr<&F::NalGetRxQueueCount>(uint32_t{0}, kDefaultQueueCount, Handle);
}

// Queue 0 is also the answer when nothing could be asked, which matches what SetCurrentQueue
// accepts in that case.
uint32_t NalGetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetCurrentTxQueue>(kDefaultQueue, Handle);
}

uint32_t NalGetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetCurrentRxQueue>(kDefaultQueue, Handle);
}

NAL_STATUS NalSetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  return SetCurrentQueue<&F::NalSetCurrentTxQueue>(Handle, Queue);
}

NAL_STATUS NalSetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  return SetCurrentQueue<&F::NalSetCurrentRxQueue>(Handle, Queue);
}

// Transmit tells which kind of queue the index belongs to, as both kinds are numbered from 0.
bool NalIsQueueEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit) {
  return _NalQuerySlot<&F::NalIsQueueEnabled>(false, Handle, Queue, Transmit);
}

NAL_STATUS NalDisableRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  return _NalCallSlot<&F::NalDisableRxQueue>(Handle, true, Queue);
}

NAL_STATUS NalAllocateTransmitResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument) {
  return _NalCallSlot<&F::NalAllocateTransmitResources>(Handle, true, DescriptorCount, Argument);
}

NAL_STATUS NalAllocateReceiveResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument) {
  return _NalCallSlot<&F::NalAllocateReceiveResources>(Handle, true, DescriptorCount, Argument);
}

NAL_STATUS NalFreeTransmitResources(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalFreeTransmitResources>(Handle, true);
}

NAL_STATUS NalFreeReceiveResources(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalFreeReceiveResources>(Handle, true);
}

// The PerQueue forms name their queue in the call and so do not depend on an earlier
// NalSetCurrentRxQueue.
NAL_STATUS NalFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  return _NalCallSlot<&F::NalFreeReceiveResourcesPerQueue>(Handle, true, Queue);
}

// Queue comes before DescriptorCount. Both are uint32_t, so a swap would compile and ask for the
// wrong ring.
NAL_STATUS NalAllocateReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t DescriptorCount) {
  return _NalCallSlot<&F::NalAllocateReceiveResourcesPerQueue>(Handle, true, Queue, DescriptorCount);
}

NAL_STATUS NalSetTransmitUnit(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  return SetUnit<&F::NalSetTransmitUnit>(Handle, Enable, &NAL_ADAPTER_STRUCTURE::TransmitUnitCallback);
}

NAL_STATUS NalSetReceiveUnit(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  return SetUnit<&F::NalSetReceiveUnit>(Handle, Enable, &NAL_ADAPTER_STRUCTURE::ReceiveUnitCallback);
}

NAL_STATUS NalSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  return _NalCallSlot<&F::NalSetInterrupts>(Handle, true, Enable);
}

NAL_STATUS NalSetRxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type) {
  return _NalCallSlot<&F::NalSetRxDescriptorType>(Handle, true, Type);
}

NAL_STATUS NalSetTxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type) {
  return _NalCallSlot<&F::NalSetTxDescriptorType>(Handle, true, Type);
}

// A 0 can be the family's own answer or the fallback, and the caller cannot tell which.
uint32_t NalGetRxDescriptorType(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetRxDescriptorType>(uint32_t{0}, Handle);
}

uint32_t NalGetTxDescriptorType(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetTxDescriptorType>(uint32_t{0}, Handle);
}

// Both refusal statuses are set to NAL_INVALID_ADAPTER_HANDLE, so a null Count is answered just
// like a bad handle.
NAL_STATUS NalGetTransmitDescriptorCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count) {
  return _NalCallSlot<&F::NalGetTransmitDescriptorCount, NAL_INVALID_ADAPTER_HANDLE, NAL_INVALID_ADAPTER_HANDLE>(
      Handle, Count != nullptr, Count);
}

uint32_t NalGetTxMode(NAL_ADAPTER_HANDLE Handle) { return _NalQuerySlot<&F::NalGetTxMode>(kDefaultTxMode, Handle); }

NAL_STATUS NalSetTxMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  return _NalCallSlot<&F::NalSetTxMode>(Handle, true, Mode);
}
