// The valid shadow-RAM bank of a flash that no firmware serves.
#include "src/nalshadowram.h"

#include "src/efi2/nalos.h"

namespace {
constexpr NAL_DEBUG_MASK kFlashMask = 0x80000;
}  // namespace

// Both banks marked valid is what a bank switch leaves when the power goes
// after the new bank was marked valid and before the old one's mark was
// cleared (the order that never leaves the flash without a valid bank). The
// controller loads bank 0 then: at power-on it looks at bank 0 first and takes
// it when its mark says valid. Bank 0 is therefore the committed copy, and a
// commit that starts from it programs bank 1 and clears bank 0's mark, which
// completes the switch. Neither bank valid is a flash that holds no shadow RAM.
NAL_STATUS _NalChooseShadowRamBank(uint16_t Bank0Word0, uint16_t Bank1Word0, uint32_t *Offset) {
  const bool valid0 = _NalIsShadowRamBankValid(Bank0Word0), valid1 = _NalIsShadowRamBankValid(Bank1Word0);
  if (valid0 || valid1) {
    if (valid0 && valid1) NalDebugPrint(kFlashMask, "both banks marked valid: bank 0 is the one loaded\n");
    *Offset = valid0 ? 0 : NAL_SHADOW_RAM_BANK1;
    return NAL_SUCCESS;
  }
  NalDebugPrint(kFlashMask, "ERROR: both banks marked %s\n", "not valid");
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
