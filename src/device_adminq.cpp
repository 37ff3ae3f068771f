// The device API's admin and control queues (the firmware-queue families).
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

// A RingLength of 0 fails the condition handed to _NalCallSlot. Any upper limit or alignment of
// the length is left to the family's slot.
NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength) {
  return _NalCallSlot<&F::NalInitializeAdminQ>(Handle, RingLength != 0, RingLength);
}

NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalShutdownAdminQ>(Handle, true); }

// Only the descriptor is a precondition. Data and DataSize go through as given, so a command
// without a buffer can pass null and 0.
NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                            uint32_t DataSize, uint8_t WithCookie) {
  return _NalCallSlot<&F::NalSendAdminQCmd>(Handle, Descriptor != nullptr, Descriptor, DescriptorSize, Data, DataSize,
                                            WithCookie);
}

NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalCleanAdminQ>(Handle, true); }

// The descriptor needs a size, while the data buffer is optional: null Data passes with any
// DataSize, but a Data pointer with DataSize 0 fails the condition. Pending is not part of the
// condition and reaches the slot as given.
NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                               uint32_t DataSize, uint32_t *Pending) {
  return _NalCallSlot<&F::NalReceiveAdminQCmd>(
      Handle, Descriptor != nullptr && DescriptorSize != 0 && (Data == nullptr || DataSize != 0), Descriptor,
      DescriptorSize, Data, DataSize, Pending);
}

// QueueType is not checked here. Which values are valid depends on the family, and
// NalIsControlQSupported is the way to ask beforehand.
NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength) {
  return _NalCallSlot<&F::NalInitializeControlQ>(Handle, RingLength != 0, QueueType, RingLength);
}

NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalCallSlot<&F::NalShutdownControlQ>(Handle, true, QueueType);
}

NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize,
                              void *Data, uint32_t DataSize, uint8_t WithCookie) {
  return _NalCallSlot<&F::NalSendControlQCmd>(Handle, Descriptor != nullptr, QueueType, Descriptor, DescriptorSize,
                                              Data, DataSize, WithCookie);
}

NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalCallSlot<&F::NalCleanControlQ>(Handle, true, QueueType);
}

// Keeps the same buffer rules as NalReceiveAdminQCmd, with the queue chosen by QueueType.
NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                                 uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) {
  return _NalCallSlot<&F::NalReceiveControlQCmd>(
      Handle, Descriptor != nullptr && DescriptorSize != 0 && (Data == nullptr || DataSize != 0), QueueType, Descriptor,
      DescriptorSize, Data, DataSize, Pending);
}

// The fallback is false, so a caller can't tell an unsupported queue type from a family that has
// no such query.
bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalQuerySlot<&F::NalIsControlQSupported>(false, Handle, QueueType);
}
