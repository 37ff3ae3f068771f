// The two shadow-RAM banks that the E810 and the X710 keep in their flash
// when no firmware serves the shadow RAM: which one holds the valid copy.
#pragma once

#include <stdint.h>

#include "src/base/naltypes.h"

// The second bank's flash offset; the first starts at 0.
constexpr uint32_t NAL_SHADOW_RAM_BANK1 = 0x10000;
constexpr uint32_t NAL_SHADOW_RAM_BANK_WORDS = NAL_SHADOW_RAM_BANK1 / 2;

// A bank is valid when bits 7-6 of its word 0 read 01.
inline bool _NalIsShadowRamBankValid(uint16_t Word0) { return ((Word0 >> 6) & 3) == 1; }

// The words of one bank that a VPD write changes, as the family finds them
// from the bank's own words: the VPD area and a few single words (its
// pointer, the capability word, the checksum word). Words past the bank are
// ignored.
typedef struct {
  uint32_t AreaFirst;
  uint32_t AreaWords;
  uint32_t Words[4];
  uint32_t WordCount;
} NAL_SHADOW_RAM_WRITE_WORDS;
typedef void (*NAL_SHADOW_RAM_WRITE_WORDS_OF)(const uint16_t *Bank, uint32_t BankOffset,
                                              NAL_SHADOW_RAM_WRITE_WORDS *Words);

// The offset of the bank the controller loads, from the banks' words 0: the
// one marked valid. Both marked valid is refused (NAL_FLASH_BAD_INDEX,
// "ERROR: both banks marked valid") unless the two banks, Bank0 and Bank1
// (NAL_SHADOW_RAM_BANK_WORDS words each, null when not at hand), are equal
// outside the words WriteWords names for either of them: that is this
// system's own bank switch cut between its two marks, and bank 0 answers.
// Neither valid is refused the same way ("ERROR: both banks marked not
// valid").
NAL_STATUS _NalChooseShadowRamBank(uint16_t Bank0Word0, uint16_t Bank1Word0, const uint16_t *Bank0,
                                   const uint16_t *Bank1, NAL_SHADOW_RAM_WRITE_WORDS_OF WriteWords, uint32_t *Offset);

// The same, with the words read from the flash through Read16 (both banks
// whole only when both are marked valid). A word that cannot be read answers
// ReadFailed, or the read's own status when ReadFailed is NAL_SUCCESS.
NAL_STATUS _NalReadValidShadowRamBank(NAL_ADAPTER_HANDLE Handle,
                                      NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                      NAL_STATUS ReadFailed, NAL_SHADOW_RAM_WRITE_WORDS_OF WriteWords,
                                      uint32_t *Offset);

// What the refusals above mean to the one who reads the result: a
// NAL_FLASH_BAD_INDEX that the banks' marks explain answers
// NAL_SHADOW_RAM_BOTH_BANKS_VALID or NAL_SHADOW_RAM_NO_VALID_BANK; any other
// status, or marks that no longer explain it, is returned as it is.
NAL_STATUS _NalNameShadowRamBankFailure(NAL_ADAPTER_HANDLE Handle,
                                        NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                        NAL_STATUS Status);
