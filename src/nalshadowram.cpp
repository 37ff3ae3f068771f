// The valid shadow-RAM bank of a flash that no firmware serves.
#include "src/nalshadowram.h"

#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = 0x80000;

// Whether a VPD write changes word `Word` of a bank, by what the bank's own
// words say of where its VPD area and single words lie.
bool WriteChanges(const NAL_SHADOW_RAM_WRITE_WORDS &Words, uint32_t Word) {
  if (Word >= Words.AreaFirst && Word - Words.AreaFirst < Words.AreaWords) return true;
  for (uint32_t i = 0; i < Words.WordCount && i < sizeof(Words.Words) / sizeof(Words.Words[0]); ++i)
    if (Words.Words[i] == Word) return true;
  return false;
}

// Both banks say the same outside what a VPD write changes in either of them.
bool OneWriteApart(const uint16_t *Bank0, const uint16_t *Bank1, NAL_SHADOW_RAM_WRITE_WORDS_OF WriteWords) {
  NAL_SHADOW_RAM_WRITE_WORDS words0 = {}, words1 = {};
  WriteWords(Bank0, 0, &words0);
  WriteWords(Bank1, NAL_SHADOW_RAM_BANK1, &words1);
  // Word 0 holds the marks themselves.
  for (uint32_t w = 1; w < NAL_SHADOW_RAM_BANK_WORDS; ++w) {
    if (Bank0[w] == Bank1[w] || WriteChanges(words0, w) || WriteChanges(words1, w)) continue;
    NalDebugPrint(kFlashMask, "Shadow RAM banks differ at word 0x%x\n", w);
    return false;
  }
  return true;
}

}  // namespace

// A bank switch programs the new bank whole, marks it valid, and only then
// clears the old bank's mark, so that no moment leaves the flash without a
// valid bank. The power lost between the two marks leaves both marked valid;
// the controller then loads bank 0, and a commit that starts from it
// programs bank 1 and clears bank 0's mark, which completes the switch. Only
// that cut is completed, and this system knows it by what it leaves: two
// banks a single VPD write apart (its area, the area's pointer, the
// capability word and the checksum word), whichever of the two the write
// went to. Any other pair of valid banks was not left by this system;
// taking either would revert the words only the other holds, so the flash
// is refused as it is.
NAL_STATUS _NalChooseShadowRamBank(uint16_t Bank0Word0, uint16_t Bank1Word0, const uint16_t *Bank0,
                                   const uint16_t *Bank1, NAL_SHADOW_RAM_WRITE_WORDS_OF WriteWords, uint32_t *Offset) {
  const bool valid0 = _NalIsShadowRamBankValid(Bank0Word0), valid1 = _NalIsShadowRamBankValid(Bank1Word0);
  if (valid0 != valid1) {
    *Offset = valid0 ? 0 : NAL_SHADOW_RAM_BANK1;
    return NAL_SUCCESS;
  }
  if (valid0 && Bank0 && Bank1 && WriteWords && OneWriteApart(Bank0, Bank1, WriteWords)) {
    NalDebugPrint(kFlashMask, "both banks marked valid, one write apart: bank 0 is the one loaded\n");
    *Offset = 0;
    return NAL_SUCCESS;
  }
  NalDebugPrint(kFlashMask, "ERROR: both banks marked %s\n", valid0 ? "valid" : "not valid");
  return NAL_FLASH_BAD_INDEX;
}

NAL_STATUS _NalReadValidShadowRamBank(NAL_ADAPTER_HANDLE Handle,
                                      NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                      NAL_STATUS ReadFailed, NAL_SHADOW_RAM_WRITE_WORDS_OF WriteWords,
                                      uint32_t *Offset) {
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
  if (!_NalIsShadowRamBankValid(bank0) || !_NalIsShadowRamBankValid(bank1) || !WriteWords)
    return _NalChooseShadowRamBank(bank0, bank1, nullptr, nullptr, nullptr, Offset);
  // Both marked valid: only the banks' contents tell whether this system
  // left them so.
  uint16_t *banks = (uint16_t *)NAL_ALLOC(2 * NAL_SHADOW_RAM_BANK1);
  if (!banks) return NAL_RESOURCE_ALLOCATION_FAILED;
  for (uint32_t w = 0; status == NAL_SUCCESS && w < 2 * NAL_SHADOW_RAM_BANK_WORDS; ++w) {
    status = Read16(Handle, 2 * w, &banks[w]);
    if (status) NalDebugPrint(kFlashMask, "ERROR: flash read failed\n");
  }
  if (status == NAL_SUCCESS)
    status = _NalChooseShadowRamBank(bank0, bank1, banks, banks + NAL_SHADOW_RAM_BANK_WORDS, WriteWords, Offset);
  else if (ReadFailed)
    status = ReadFailed;
  NAL_FREE(banks);
  return status;
}

NAL_STATUS _NalNameShadowRamBankFailure(NAL_ADAPTER_HANDLE Handle,
                                        NAL_STATUS (*Read16)(NAL_ADAPTER_HANDLE, uint32_t, uint16_t *),
                                        NAL_STATUS Status) {
  if (Status != NAL_FLASH_BAD_INDEX) return Status;
  uint16_t bank0 = 0, bank1 = 0;
  if (Read16(Handle, 0, &bank0) != NAL_SUCCESS || Read16(Handle, NAL_SHADOW_RAM_BANK1, &bank1) != NAL_SUCCESS)
    return Status;
  const bool valid0 = _NalIsShadowRamBankValid(bank0), valid1 = _NalIsShadowRamBankValid(bank1);
  if (valid0 != valid1) return Status;
  return valid0 ? NAL_SHADOW_RAM_BOTH_BANKS_VALID : NAL_SHADOW_RAM_NO_VALID_BANK;
}
