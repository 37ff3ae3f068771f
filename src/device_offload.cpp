// The device API's offload modes, kept in the adapter record (the family
// fills the supported modes, the NAL tracks the enabled ones), and the MSI
// and MSI-X capability queries.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

uint32_t NalGetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle) {
  // A bad handle gives 0, the same answer as an adapter that supports no offloads.
  return NAL_IS_HANDLE_VALID(Handle) ? _NalHandleToStructurePointer(Handle)->OffloadModesSupported : 0;
}

uint32_t NalGetOffloadMode(NAL_ADAPTER_HANDLE Handle) {
  // This is the value last recorded by the NAL, not one read back from the hardware.
  return NAL_IS_HANDLE_VALID(Handle) ? _NalHandleToStructurePointer(Handle)->OffloadModesEnabled : 0;
}

bool NalIsOffloadCapable(NAL_ADAPTER_HANDLE Handle, uint32_t Mask) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return false;
  }
  // Every bit of Mask must be supported. With 0x5 supported, a mask of 0x4 passes but 0x6 fails,
  // because 0x5 & 0x6 is 0x4. A mask of 0 passes on any valid handle.
  return (_NalHandleToStructurePointer(Handle)->OffloadModesSupported & Mask) == Mask;
}

NAL_STATUS NalSetOffloadMode(NAL_ADAPTER_HANDLE Handle, uint32_t Modes) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Asking for no offloads on an adapter that has none succeeds without the family, whose slot may
  // well be empty in that case.
  if (adapter->OffloadModesSupported == 0 && Modes == 0) {
    return NAL_SUCCESS;
  }
  if (Modes == adapter->OffloadModesEnabled) {
    return NAL_SUCCESS;
  }
  // One unsupported bit rejects the whole request before the hardware is touched, and the recorded
  // modes stay as they were. With 0x5 supported, a request for 0x6 leaves 0x2 over and is refused.
  if ((Modes & ~adapter->OffloadModesSupported) != 0) {
    return NAL_INVALID_PARAMETER;
  }
  // After a failed change the hardware's modes are unknown: none counts as enabled.
  NAL_STATUS status = _NalCallSlot<&F::NalSetOffloadMode>(Handle, true, Modes);
  // Recording 0 after a failure also means that a repeated request for the same nonzero modes
  // reaches the family again, where the equality test above would otherwise skip it.
  adapter->OffloadModesEnabled = status == NAL_SUCCESS ? Modes : 0;
  return status;
}

NAL_STATUS NalSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters) {
  return _NalCallSlot<&F::NalSetTxOffloadParameters>(Handle, true, Parameters);
}

uint32_t NalGetMaxIpSecSaCount(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetMaxIpSecSaCount>(uint32_t{0}, Handle);
}

uint32_t NalGetMsixVectorMask(NAL_ADAPTER_HANDLE Handle) {
  // A mask, not a status: without the slot no vector is known.
  return _NalQuerySlot<&F::NalGetMsixVectorMask>(uint32_t{0}, Handle);
}

NAL_STATUS NalGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress,
                                uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present) {
  NAL_STATUS status = _NalCallSlot<&F::NalGetMsiXCapability, NAL_INVALID_PARAMETER>(
      Handle,
      VectorMask != nullptr && TableBarAddress != nullptr && TableOffset != nullptr && CapabilityOffset != nullptr &&
          Present != nullptr,
      VectorMask, TableBarAddress, TableOffset, CapabilityOffset, Present);
  // An empty slot is reported as a capability that is absent, with every output zeroed, so that no
  // caller reads unset variables. Other failures leave the outputs as the call left them.
  if (status == NAL_NOT_IMPLEMENTED) {
    *VectorMask = 0;
    *TableBarAddress = 0;
    *TableOffset = 0;
    *CapabilityOffset = 0;
    *Present = 0;
  }
  return status;
}

NAL_STATUS NalGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present) {
  // The pointers are checked before the slot call because the NAL_NOT_IMPLEMENTED path below
  // writes through them itself.
  if (CapabilityOffset == nullptr || Present == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalCallSlot<&F::NalGetMsiCapability>(Handle, true, CapabilityOffset, Present);
  if (status == NAL_NOT_IMPLEMENTED) {
    *CapabilityOffset = 0;
    *Present = 0;
  }
  return status;
}
