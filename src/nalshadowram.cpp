// The valid shadow-RAM bank of a flash that no firmware serves.
#include "src/nalshadowram.h"

#include "src/efi2/nalos.h"

namespace {
constexpr NAL_DEBUG_MASK kFlashMask = 0x80000;
}  // namespace

NAL_STATUS _NalChooseShadowRamBank(uint16_t Bank0Word0, uint16_t Bank1Word0, uint32_t *Offset) {
  const bool valid0 = _NalIsShadowRamBankValid(Bank0Word0), valid1 = _NalIsShadowRamBankValid(Bank1Word0);
  if (valid0 != valid1) {
    *Offset = valid0 ? 0 : NAL_SHADOW_RAM_BANK1;
    return NAL_SUCCESS;
  }
  NalDebugPrint(kFlashMask, "ERROR: both banks marked %s\n", valid0 ? "valid" : "not valid");
  return NAL_FLASH_BAD_INDEX;
}

NAL_STATUS _NalReadValidShadowRamBank(NAL_ADAPTER_HANDLE Handle,
                                      NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                      NAL_STATUS ReadFailed, uint32_t *Offset) {
  if (!Offset) {
    NalDebugPrint(kFlashMask, "ERROR: Invalid parameter\n");
    return NAL_INVALID_PARAMETER;
  }
  uint16_t bank0 = 0, bank1 = 0;
  NAL_STATUS status = Read16(Handle, 0, &bank0);
  if (status) {
    NalDebugPrint(kFlashMask, "ERROR: Flash read failed\n");
    return ReadFailed ? ReadFailed : status;
  }
  status = Read16(Handle, NAL_SHADOW_RAM_BANK1, &bank1);
  if (status) {
    NalDebugPrint(kFlashMask, "ERROR: flash read failed\n");
    return ReadFailed ? ReadFailed : status;
  }
  return _NalChooseShadowRamBank(bank0, bank1, Offset);
}
