// The device API's transmit and receive operations, packet loading, the
// adapter's FIFO and descriptor cache, and its statistics. The plain
// operations work on the current queue; the "OnQueue" ones on the caller's,
// which must be one the adapter has.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

// What a confirm time-out of 0 stands for.
constexpr uint32_t kDefaultConfirmTimeout = 500;

// Any other value passes through unchanged, so 1 stays 1. The three confirming transmits all map
// their time-out here, which means the family's slot never receives 0.
uint32_t ConfirmTimeout(uint32_t Timeout) { return Timeout == 0 ? kDefaultConfirmTimeout : Timeout; }

// Calls Slot on the caller's queue. A queue the adapter does not have is
// refused with the operation's bad-handle answer, as is a bad handle (whose
// queue count is 0).
template <auto Slot, uint32_t (*QueueCount)(NAL_ADAPTER_HANDLE), NAL_STATUS BadHandle = NAL_INVALID_ADAPTER_HANDLE,
          NAL_STATUS BadArguments = NAL_INVALID_PARAMETER, typename... Args>
NAL_STATUS CallOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool ArgumentsGiven, Args... Arguments) {
  // The queue is tested before the arguments, so a bad queue together with a null buffer answers
  // BadHandle, not BadArguments. Queues count from 0: with four queues, 3 passes and 4 is refused.
  if (Queue >= QueueCount(Handle)) {
    return BadHandle;
  }
  // Queue goes in front of the operation's own arguments, the same place where the plain
  // operations put the current queue. That is what lets both forms share one slot.
  return _NalCallSlot<Slot, BadHandle, BadArguments>(Handle, ArgumentsGiven, Queue, Arguments...);
}

}  // namespace

NAL_STATUS NalTransmitData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, void *DescriptorOptions) {
  // NalGetCurrentTxQueue runs while the arguments are being evaluated, before _NalCallSlot is
  // entered, so it sees the handle first, even a bad one. Size and DescriptorOptions go to the
  // family as given; only a null Buffer is refused here.
  return _NalCallSlot<&F::NalTransmitData>(Handle, Buffer != nullptr, NalGetCurrentTxQueue(Handle), Buffer, Size,
                                           DescriptorOptions);
}

NAL_STATUS NalTransmitDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                  void *DescriptorOptions) {
  // Fills the same slot as NalTransmitData. The current queue is neither read nor changed.
  return CallOnQueue<&F::NalTransmitData, NalGetTxQueueCount>(Handle, Queue, Buffer != nullptr, Buffer, Size,
                                                              DescriptorOptions);
}

NAL_STATUS NalTransmitDataAndConfirm(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t Timeout,
                                     uint64_t Argument) {
  // The default is applied before the slot is called, so the family gets 500 when the caller
  // passes 0.
  return _NalCallSlot<&F::NalTransmitDataAndConfirm>(Handle, Buffer != nullptr, NalGetCurrentTxQueue(Handle), Buffer,
                                                     Size, ConfirmTimeout(Timeout), Argument);
}

NAL_STATUS NalTransmitDataOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                            uint32_t Timeout, uint64_t Argument) {
  // Shares its slot with NalTransmitDataAndConfirm, so a change in that slot's parameters has to
  // be made in both calls.
  return CallOnQueue<&F::NalTransmitDataAndConfirm, NalGetTxQueueCount>(Handle, Queue, Buffer != nullptr, Buffer, Size,
                                                                        ConfirmTimeout(Timeout), Argument);
}

NAL_STATUS NalTransmitDataAndDescriptorOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer,
                                                         uint32_t Size, uint32_t Timeout, uint64_t Argument,
                                                         void *Descriptor) {
  // The descriptor form has a slot of its own, and its order differs from a plain append: the
  // time-out comes before Argument, and Descriptor is last. A null Descriptor is refused just like
  // a null Buffer.
  return CallOnQueue<&F::NalTransmitDataAndDescriptorOnQueueAndConfirm, NalGetTxQueueCount>(
      Handle, Queue, Buffer != nullptr && Descriptor != nullptr, Buffer, Size, ConfirmTimeout(Timeout), Argument,
      Descriptor);
}

NAL_STATUS NalTransmitDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                               uint64_t Argument, void *Descriptor) {
  // The same arguments as the confirming form without the time-out, again through a separate slot.
  return CallOnQueue<&F::NalTransmitDataAndDescriptorOnQueue, NalGetTxQueueCount>(
      Handle, Queue, Buffer != nullptr && Descriptor != nullptr, Buffer, Size, Argument, Descriptor);
}

NAL_STATUS NalTransmitDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor) {
  // No data buffer takes part, so Descriptor is the only pointer that has to be given.
  return CallOnQueue<&F::NalTransmitDescriptorOnQueue, NalGetTxQueueCount>(Handle, Queue, Descriptor != nullptr,
                                                                           Descriptor);
}

NAL_STATUS NalReceiveData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument) {
  // A null Buffer is refused here although the family accepts one as a request to drop the packet.
  // NalFlushReceiveQueue relies on that meaning and therefore calls the slot directly.
  return _NalCallSlot<&F::NalReceiveData>(Handle, Buffer != nullptr && Size != nullptr, NalGetCurrentRxQueue(Handle),
                                          Buffer, Size, Argument);
}

NAL_STATUS NalReceiveDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                 uint64_t Argument) {
  // The limit is the receive queue count, not the transmit one; the two must not be swapped when a
  // call is copied.
  return CallOnQueue<&F::NalReceiveData, NalGetRxQueueCount>(Handle, Queue, Buffer != nullptr && Size != nullptr,
                                                             Buffer, Size, Argument);
}

NAL_STATUS NalReceiveDataAndDescriptor(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument,
                                       void *Descriptor) {
  // All three pointers are required. A caller that has no use for the descriptor should take
  // NalReceiveData instead.
  return _NalCallSlot<&F::NalReceiveDataAndDescriptor>(
      Handle, Buffer != nullptr && Size != nullptr && Descriptor != nullptr, NalGetCurrentRxQueue(Handle), Buffer, Size,
      Argument, Descriptor);
}

NAL_STATUS NalReceiveDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                              uint64_t Argument, void *Descriptor) {
  // Combines the three pointer tests of the plain form with the queue test, which comes first.
  return CallOnQueue<&F::NalReceiveDataAndDescriptor, NalGetRxQueueCount>(
      Handle, Queue, Buffer != nullptr && Size != nullptr && Descriptor != nullptr, Buffer, Size, Argument, Descriptor);
}

NAL_STATUS NalGetTransmitResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count) {
  // Asks about the current transmit queue only; the counts of several queues need the "OnQueue"
  // form.
  return _NalCallSlot<&F::NalGetTransmitResourceCount>(Handle, Count != nullptr, NalGetCurrentTxQueue(Handle), Count);
}

NAL_STATUS NalGetTransmitResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  return CallOnQueue<&F::NalGetTransmitResourceCount, NalGetTxQueueCount>(Handle, Queue, Count != nullptr, Count);
}

NAL_STATUS NalGetReceiveResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count) {
  // A bad handle answers NAL_INVALID_PARAMETER here, unlike the transmit count, which keeps the
  // default answer.
  return _NalCallSlot<&F::NalGetReceiveResourceCount, NAL_INVALID_PARAMETER>(Handle, Count != nullptr,
                                                                             NalGetCurrentRxQueue(Handle), Count);
}

NAL_STATUS NalGetReceiveResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  // Bad handle, unknown queue and null Count all give NAL_INVALID_PARAMETER, so the caller cannot
  // tell them apart by status.
  return CallOnQueue<&F::NalGetReceiveResourceCount, NalGetRxQueueCount, NAL_INVALID_PARAMETER>(
      Handle, Queue, Count != nullptr, Count);
}

void NalFlushReceiveQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  uint32_t waiting = 0;
  // This call also vets the handle and the queue, which the direct slot call below does not do for
  // the queue. On failure nothing is received, and the caller is not told.
  if (NalGetReceiveResourceCountOnQueue(Handle, Queue, &waiting) != NAL_SUCCESS) {
    return;
  }
  // Bounded by what was waiting at the start, so packets that keep arriving
  // cannot hold the flush for ever.
  for (uint32_t i = 0; i < waiting; i++) {
    uint32_t count = 0;
    // Counting again each round ends the flush early when the queue empties sooner. With 3 waiting
    // at the start, at most 3 packets are received; if the count is 0 after two, the third round
    // returns.
    if (NalGetReceiveResourceCountOnQueue(Handle, Queue, &count) != NAL_SUCCESS || count == 0) {
      return;
    }
    // Received without a buffer: the family drops the packet.
    uint32_t size = 0;
    // The argument flag is true because the null buffer is intended. The casts matter: the
    // template deduces its types from the arguments, and a bare nullptr or 0 would give nullptr_t
    // and int instead of void * and uint64_t.
    if (_NalCallSlot<&F::NalReceiveData>(Handle, true, Queue, static_cast<void *>(nullptr), &size, uint64_t{0}) !=
        NAL_SUCCESS) {
      // The first failed receive ends the flush, and whatever is still waiting stays in the queue.
      return;
    }
  }
}

NAL_STATUS NalLoadPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t TotalSize,
                          uint32_t PacketSize, uint64_t Argument) {
  // Tested here rather than through CallOnQueue because the packet checks must come before the
  // slot call. A bad handle has a queue count of 0 and so is refused here too.
  if (Queue >= NalGetTxQueueCount(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  // Whole packets only, each no larger than the adapter sends.
  if (Buffer == nullptr || Argument == 0 || TotalSize == 0 || PacketSize == 0 || TotalSize < PacketSize ||
      TotalSize % PacketSize != 0) {
    // For example, 3000 bytes in packets of 1500 pass as two packets, while 3100 leaves a
    // remainder of 100 and is refused. PacketSize is compared with 0 before the remainder is
    // taken, which keeps the division from dividing by zero.
    return NAL_INVALID_PARAMETER;
  }
  uint32_t maximum = 0;
  // The limit is inclusive: a packet of exactly the maximum size is loaded.
  if (NalGetMaxPacketSize(Handle, &maximum) != NAL_SUCCESS || PacketSize > maximum) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalCallSlot<&F::NalLoadPackets>(Handle, true, Queue, Buffer, TotalSize, PacketSize, Argument);
}

NAL_STATUS NalLoadBlastPacket(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size) {
  // Takes no queue, and a bad handle answers NAL_INVALID_PARAMETER. Size is not compared with the
  // maximum packet size here, unlike in NalLoadPackets.
  return _NalCallSlot<&F::NalLoadBlastPacket, NAL_INVALID_PARAMETER>(Handle, Buffer != nullptr, Buffer, Size);
}

NAL_STATUS NalTransmitPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Argument1,
                              uint32_t Argument2, uint64_t Argument3) {
  // Argument3 must be non-zero, while Argument1 and Argument2 go to the family as given, 0
  // included.
  return CallOnQueue<&F::NalTransmitPackets, NalGetTxQueueCount, NAL_INVALID_PARAMETER>(
      Handle, Queue, Buffer != nullptr && Argument3 != 0, Buffer, Argument1, Argument2, Argument3);
}

NAL_STATUS NalTransmitBlastOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint64_t Argument) {
  // There is no pointer to test, so the argument flag is simply true and an Argument of 0 is
  // passed on.
  return CallOnQueue<&F::NalTransmitBlastOnQueue, NalGetTxQueueCount, NAL_INVALID_PARAMETER>(Handle, Queue, true,
                                                                                             Argument);
}

NAL_STATUS NalGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  // A null Size gives the same status as a bad handle. The handle has to be tested here because
  // the record is read directly below.
  if (!NAL_IS_HANDLE_VALID(Handle) || Size == nullptr) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The family refreshes the record's value; what it answers itself is not
  // what the caller gets.
  uint32_t refreshed = 0;
  // The status is dropped as well: if the slot is empty or fails, the caller still gets
  // NAL_SUCCESS with the value the record holds.
  _NalCallSlot<&F::NalGetMaxPacketSize>(Handle, true, &refreshed);
  *Size = _NalHandleToStructurePointer(Handle)->MaxPacketSize;
  return NAL_SUCCESS;
}

uint32_t NalGetFifoSize(NAL_ADAPTER_HANDLE Handle) { return _NalQuerySlot<&F::NalGetFifoSize>(uint32_t{0}, Handle); }

NAL_STATUS NalReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  // Offset is handed on as given, without a comparison with NalGetFifoSize.
  return _NalCallSlot<&F::NalReadFifo32, NAL_INVALID_PARAMETER>(Handle, Value != nullptr, Offset, Value);
}

NAL_STATUS NalWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return _NalCallSlot<&F::NalWriteFifo32, NAL_INVALID_PARAMETER>(Handle, true, Offset, Value);
}

uint32_t NalGetDescriptorCacheSize(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetDescriptorCacheSize>(uint32_t{0}, Handle);
}

NAL_STATUS NalGetDescriptorCacheRange(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start, uint32_t *End) {
  // Both ends of the range are required, even if the caller wants only one.
  return _NalCallSlot<&F::NalGetDescriptorCacheRange>(Handle, Start != nullptr && End != nullptr, Transmit, Start, End);
}

uint32_t NalGetHwStatFailures(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetHwStatFailures>(uint32_t{0}, Handle);
}

NAL_STATUS NalGetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size) {
  // Size tells the family how large Buffer is, so it must not exceed the real allocation.
  return _NalCallSlot<&F::NalGetAdapterStatistics>(Handle, Buffer != nullptr, Buffer, Size);
}

NAL_STATUS NalClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearAdapterStatistics>(Handle, true);
}

// Both values are eight bits wide, so a caller's 256 arrives as 0.
NAL_STATUS NalUpdatePacketCounters(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received) {
  return _NalCallSlot<&F::NalUpdatePacketCounters>(Handle, true, Transmitted, Received);
}
