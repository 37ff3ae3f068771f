// The device API's firmware queries, each logging its outcome, and the
// firmware's alternate RAM (AltRAM).
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

// Calls a firmware query whose one output the caller must give, and logs
// "Firmware <Subject> read failed with status code %d: %s" (the status and
// its text) or "Firmware <Subject> read successfully" followed by
// SuccessEnd.
template <auto Slot, typename Output>
NAL_STATUS QueryFirmware(NAL_ADAPTER_HANDLE Handle, Output *Value, const char *Subject,
                         const char *SuccessEnd = ".\n") {
  return _NalCallSlotAndReport<Slot>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_FIRMWARE_FAILURE, "Firmware %s read failed with status code %d: %s\n", Subject,
                        (int)status, NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(NAL_DEBUG_ENTRY, "Firmware %s read successfully%s", Subject, SuccessEnd);
        }
      },
      Value);
}

}  // namespace

NAL_STATUS NalGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText) {
  return QueryFirmware<&F::NalGetFirmwareVersion>(Handle, VersionText, "version", "\n");
}

NAL_STATUS NalGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Corrupted) {
  return QueryFirmware<&F::NalGetFirmwareStatus>(Handle, Corrupted, "status");
}

NAL_STATUS NalGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *RecoveryMode) {
  return QueryFirmware<&F::NalGetFirmwareRecoveryMode>(Handle, RecoveryMode, "recovery mode");
}

NAL_STATUS NalGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Lockdown) {
  return QueryFirmware<&F::NalGetFwLockdownStatus>(Handle, Lockdown, "lockdown status");
}

NAL_STATUS NalGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Supported) {
  return QueryFirmware<&F::NalGetFwLockdownSupport>(Handle, Supported, "lockdown support");
}

NAL_STATUS NalGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  return _NalCallSlot<&F::NalGetAltRamSize, NAL_INVALID_PARAMETER>(Handle, Size != nullptr, Size);
}

NAL_STATUS NalReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value) {
  NalDebugPrint(NAL_DEBUG_REGISTER_READ, "Entering %s function, Address: %x\n", "NalReadAltRam32", Address);
  // An AltRAM whose size cannot be learnt has no address in range.
  uint32_t size = 0;
  NalGetAltRamSize(Handle, &size);
  return _NalCallSlot<&F::NalReadAltRam32, NAL_INVALID_PARAMETER>(Handle, Value != nullptr && Address < size, Address,
                                                                  Value);
}
