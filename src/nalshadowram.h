// The two shadow-RAM banks that the E810 and the X710 keep in their flash
// when no firmware serves the shadow RAM: which one holds the valid copy.
#pragma once

#include <stdint.h>

#include "src/naltypes.h"

// The second bank's flash offset; the first starts at 0.
constexpr uint32_t NAL_SHADOW_RAM_BANK1 = 0x10000;

// A bank is valid when bits 7-6 of its word 0 read 01.
inline bool _NalIsShadowRamBankValid(uint16_t Word0) { return ((Word0 >> 6) & 3) == 1; }

// The offset of the bank the controller loads, from the banks' words 0: the
// one marked valid, bank 0 when both are; NAL_FLASH_BAD_INDEX when neither is
// (said in the log).
NAL_STATUS _NalChooseShadowRamBank(uint16_t Bank0Word0, uint16_t Bank1Word0, uint32_t *Offset);

// The same, with both words read from the flash through Read16. A word that
// cannot be read answers ReadFailed, or the read's own status when
// ReadFailed is NAL_SUCCESS.
NAL_STATUS _NalReadValidShadowRamBank(NAL_ADAPTER_HANDLE Handle,
                                      NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                      NAL_STATUS ReadFailed, uint32_t *Offset);
