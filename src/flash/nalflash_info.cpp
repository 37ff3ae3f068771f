// The flash size and flash record of the device API, which fall back on the
// record's own flash information when the family has no slot for them.
#include <string.h>

#include "src/module_i.h"
#include "src/flash/nalflash.h"

// Asks the family's slot first; any answer but NAL_NOT_IMPLEMENTED is final, errors included. The
// fallback stores the recorded size before it validates the flash ID, so Size is filled even when
// the returned status is an error.
NAL_STATUS NalGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashSize>(Handle, true, Size);
  if (status != NAL_NOT_IMPLEMENTED) {
    return status;
  }
  *Size = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashSize;
  return NalValidateFlashId(_NalHandleToStructurePointer(Handle)->FlashInfo.FlashId, nullptr);
}

NAL_STATUS NalGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *FlashInfo) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (FlashInfo == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetFlashInfo>(Handle, true, FlashInfo);
  if (status != NAL_NOT_IMPLEMENTED) {
    return status;
  }
  status = NalValidateFlashId(_NalHandleToStructurePointer(Handle)->FlashInfo.FlashId, nullptr);
  // Only a missing flash withholds the record. Any other verdict on the ID still hands out the
  // copy with NAL_SUCCESS, so callers must look at the fields themselves.
  if (status == NAL_FLASH_DOES_NOT_EXIST) {
    return status;
  }
  memcpy(FlashInfo, &_NalHandleToStructurePointer(Handle)->FlashInfo, sizeof(*FlashInfo));
  return NAL_SUCCESS;
}

// Reports DetectedSize, not FlashSize, straight from the record without asking the family's slot.
NAL_STATUS _NalGetDetectedFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Size == nullptr) {
    return 0;
  }
  *Size = _NalHandleToStructurePointer(Handle)->FlashInfo.DetectedSize;
  return NalValidateFlashId(_NalHandleToStructurePointer(Handle)->FlashInfo.FlashId, nullptr);
}
