// MAC addresses kept in the preserved-field area (PFA) of the NVM: the TLV
// walk, the address offsets by type and index, reads and writes of the
// addresses, and copying the device's addresses into an image.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// This describes where one kind of address lives: the TLV that holds it and how its entries are
// laid out.
struct MacTypeInfo {
  uint16_t tlv;
  // This is the distance between entries, in words. The address itself takes the first three, so
  // an entry of four has one word that this code does not touch.
  uint16_t words_per_entry;
  // The limit is inclusive: 20 means entries 0 to 20.
  uint16_t highest_index;
  // These types are refused with NAL_FEATURE_NOT_SUPPORTED unless hw->legacy_fw is set.
  bool legacy_only;
};

// Several types may share a TLV: 0, 3 and 4 read the same table and differ in the entry that
// OwnEntry picks.
bool LookupMacType(uint32_t type, MacTypeInfo *info) {
  switch (type) {
    case 0:
    case 3:
    case 4:
      *info = {0x010F, 4, 20, false};
      return true;
    case 1:
      *info = {0x0028, 3, 7, true};
      return true;
    case 2:
    case 7:
      *info = {0x0110, 3, 31, false};
      return true;
    case 5:
      *info = {0x0133, 4, 0, false};
      return true;
    case 8:
      *info = {0x0039, 3, 7, true};
      return true;
    case 9:
      *info = {0x011E, 3, 59, false};
      return true;
    // Type 6 ends up here because it lives in alternate RAM and not in a TLV. Reads handle it
    // before the lookup, so a write of type 6 fails as an invalid parameter.
    default:
      return false;
  }
}

constexpr uint32_t kMacTypeAltRam = 6;
// This type needs special care twice: its words are stored in reverse order, and with legacy
// firmware it is found through a pointer outside the PFA.
constexpr uint32_t kMacTypePcieSerial = 5;

// Zero and all ones are what cleared and erased words hold; 0x7FFF is treated as no pointer as
// well.
bool PointerUnset(uint16_t p) { return p == 0 || p == 0x7FFF || p == 0xFFFF; }

// Walks the TLVs of a PFA copy; the index of the matching TLV's first data
// word, or 0 when there is none inside the area.
uint32_t WalkPfa(const uint16_t *pfa, uint32_t count, uint16_t tlv) {
  // Word 0 is the PFA's own length, so the first TLV starts at 1. Each TLV is an id, a length and
  // then its data: one at 1 with length 4 has its data at 3, and the next TLV starts at 7. The
  // condition keeps both header words inside the copy.
  for (uint32_t id = 1; id + 1 < count;) {
    uint16_t len = pfa[id + 1];
    // A match whose data runs past the end counts as absent. With count 10, a TLV at 5 with length
    // 4 would need 11 words and gives 0.
    if (pfa[id] == tlv) return (id + 2 + (uint32_t)len <= count) ? id + 2 : 0;
    id += (uint32_t)len + 2;
  }
  return 0;
}

// Holds what an operation took so that every way out gives it back.
struct Held {
  NAL_ADAPTER_HANDLE handle;
  // This becomes true once the tools queue was acquired, so a failed acquisition is not released.
  bool tools = false;
  // This is set just when this object took the flash itself. Ownership that was already held on
  // entry stays with its holder.
  bool nvm = false;
  // The tools queue comes first and the flash second. If the flash fails, the destructor still
  // gives the queue back, so callers can simply return. Calls nest: _NalIceReadMacAddressByIndex
  // holds one object while _NalIceGetMacAddressOffset may take another, which makes a second
  // acquire and release of the queue.
  NAL_STATUS Take(uint8_t write) {
    NAL_STATUS status = _NalIceAcquireToolsAq(handle);
    if (status) return status;
    tools = true;
    if (!_NalIceGetHw(handle)->nvm_owned) {
      status = NalAcquireFlashOwnership(handle, write ? NAL_FLASH_OWNERSHIP_WRITE : NAL_FLASH_OWNERSHIP_READ);
      if (status) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to acquire flash ownership\n");
        return status;
      }
      nvm = true;
    }
    return NAL_SUCCESS;
  }
  // Release runs in the reverse order of Take, the flash before the queue.
  ~Held() {
    if (nvm) {
      NalReleaseFlashOwnership(handle);
      NalDebugPrint(NAL_DEBUG_FLASH, "Releasing FLASH ownership\n");
    }
    if (tools) _NalIceReleaseToolsAq(handle);
  }
};

// The shadow RAM's size in words: what the firmware reported, or on a blank
// flash, which no firmware serves, what the flash status register says.
uint32_t DeviceSrWords(NAL_ADAPTER_HANDLE Handle, const ice_hw *hw) {
  // The blank-flash size is in bytes and is halved, because callers compare it with word offsets.
  return _NalIceGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK ? hw->sr_size_bytes / 2 : hw->nvm.sr_words;
}

// The PFA's first word and its length, from the image or the device. A word
// that cannot be read says nothing about the image: the read's own status is
// the answer (a controller that stopped answering, a time-out). Each caller
// keeps its own words for an unreadable pointer or length (none: nullptr),
// and quiet_length keeps an unset length out of the log.
NAL_STATUS ReadPfaPlace(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                        const char *pointer_unread, const char *length_unread, bool quiet_length, uint16_t *ptr,
                        uint16_t *len) {
  NAL_STATUS status = _NalIceReadSrWordEx(Handle, ICE_SR_PFA_PTR, ptr, Image, ImageWords);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s", pointer_unread);
    return status;
  }
  if (PointerUnset(*ptr)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: PFA pointer is not set\n");
    return NAL_EEPROM_BAD_IMAGE;
  }
  // The pointer leads to the PFA's length word, which is also word 0 of the copy that LoadPfa
  // makes.
  status = _NalIceReadSrWordEx(Handle, *ptr, len, Image, ImageWords);
  if (status) {
    if (length_unread) NalDebugPrint(NAL_DEBUG_FLASH, "%s", length_unread);
    return status;
  }
  // A length of zero or of all ones, as an erased word reads, means there is no PFA to walk.
  if (*len == 0 || *len == 0xFFFF) {
    if (!quiet_length) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: PFA size is not set\n");
    return NAL_EEPROM_BAD_IMAGE;
  }
  return NAL_SUCCESS;
}

// Reads the PFA into a new block: from an image, or from the device word by
// word (blank flash) or in NVM read commands. *pointer and *count describe it.
NAL_STATUS LoadPfa(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, bool pieces,
                   uint16_t *pointer, uint32_t *count, uint16_t **pfa, bool quiet_length) {
  // On success the caller owns the block and must release it with NAL_FREE. On failure the three
  // outputs are left alone and nothing remains allocated.
  ice_hw *hw = _NalIceGetHw(Handle);
  uint16_t ptr = 0, len = 0;
  NAL_STATUS status = ReadPfaPlace(Handle, Image, ImageWords, "Can't read PFA offset from device.\n", nullptr,
                                   quiet_length, &ptr, &len);
  if (status) return status;
  // The length is the NVM's word: the copy never reaches past the area that
  // holds it.
  uint32_t limit = Image ? ImageWords : DeviceSrWords(Handle, hw);
  uint32_t words = len;
  // With the pointer at 100, a length of 50 and a limit of 120, 20 words are copied. A pointer at
  // or past the limit leaves none, which is a bad image.
  if ((uint32_t)ptr + words > limit) words = limit > ptr ? limit - ptr : 0;
  if (words == 0) return NAL_EEPROM_BAD_IMAGE;
  uint16_t *buf = (uint16_t *)NAL_ALLOC(words * sizeof(uint16_t));
  if (!buf) return NAL_NOT_ENOUGH_SPACE;

  // _NalIceReadSrWordEx knows both the image and the blank flash, so these go word by word, and
  // the loop stops at the first failure.
  if (Image || _NalIceGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK) {
    for (uint32_t i = 0; i < words && !status; i++)
      status = _NalIceReadSrWordEx(Handle, ptr + i, &buf[i], Image, ImageWords);
  } else if (pieces) {
    uint32_t offset = (uint32_t)ptr * 2, total = words * 2, done = 0;
    while (done < total) {
      // No piece crosses a multiple of the buffer size. If that size were 4096, reading 4000 bytes
      // from offset 5000 would take 3192 bytes up to 8192 and then the remaining 808.
      uint32_t to_boundary = ICE_AQ_MAX_BUF_LEN - ((offset + done) % ICE_AQ_MAX_BUF_LEN);
      uint32_t piece = total - done < to_boundary ? total - done : to_boundary;
      // The final piece is flagged so that the command sequence is closed with it.
      bool last = done + piece >= total;
      if (ice_aq_read_nvm(hw, 0, offset + done, (uint16_t)piece, (uint8_t *)buf + done, last, true, nullptr)) {
        status = NAL_FLASH_READ_FAILED;
        break;
      }
      done += piece;
    }
  } else {
    status = NalReadEepromBuffer16(Handle, ptr, words, buf);
  }
  if (status) {
    NAL_FREE(buf);
    return status;
  }
  *pointer = ptr;
  *count = words;
  *pfa = buf;
  return NAL_SUCCESS;
}

// The entry of an address type that belongs to this function: the PF's for
// the per-function types, the port's for type 3, the first for the rest.
// Reads and writes use the same entry, type 4 included.
uint32_t OwnEntry(const ice_hw *hw, uint32_t type) {
  if (type == 0 || type == 1 || type == 4) return hw->pf_id;
  // Type 3 goes by port number, and falls back to the PF number while no port information exists.
  if (type == 3) return hw->port_info ? hw->port_info[0].lport : hw->pf_id;
  return 0;
}

// The serial address is stored with its last word first and the high byte first in each word:
// 0x5566, 0x3344, 0x1122 give 11 22 33 44 55 66. The other types store 0x2211, 0x4433, 0x6655 for
// the same address.
void WordsToMac(uint32_t type, const uint16_t w[3], uint8_t *mac) {
  if (type == kMacTypePcieSerial) {
    for (int i = 0; i < 3; i++) {
      mac[2 * i] = (uint8_t)(w[2 - i] >> 8);
      mac[2 * i + 1] = (uint8_t)w[2 - i];
    }
  } else {
    for (int i = 0; i < 3; i++) {
      mac[2 * i] = (uint8_t)w[i];
      mac[2 * i + 1] = (uint8_t)(w[i] >> 8);
    }
  }
}

// This must stay the exact inverse of WordsToMac, because an address copied into an image passes
// through both.
void MacToWords(uint32_t type, const uint8_t *mac, uint16_t w[3]) {
  if (type == kMacTypePcieSerial) {
    for (int i = 0; i < 3; i++) w[2 - i] = (uint16_t)((mac[2 * i] << 8) | mac[2 * i + 1]);
  } else {
    for (int i = 0; i < 3; i++) w[i] = (uint16_t)(mac[2 * i] | (mac[2 * i + 1] << 8));
  }
}

// The alternate RAM is addressed in 32-bit words, with 64 of them per PF: PF 2 reads words 128 and
// 129.
NAL_STATUS ReadAltRamMac(NAL_ADAPTER_HANDLE Handle, uint8_t *mac) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!mac || !hw) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  // An adapter without the size function and one whose call fails are treated alike.
  if (!adapter->Functions.NalGetAltRamSize || adapter->Functions.NalGetAltRamSize(Handle, &size)) {
    NalDebugPrint(NAL_DEBUG_ERROR, "Failed to get AltRam size\n");
    return NAL_ALTRAM_READ_FAILED;
  }
  uint32_t address = (uint32_t)hw->pf_id * 64;
  if (address >= size) {
    NalDebugPrint(NAL_DEBUG_ERROR, "_NalIceReadAltRamMacAddress: address: %x is beyond AltRAM size\n", address);
    return NAL_ALTRAM_READ_FAILED;
  }
  uint32_t lo = 0, hi = 0;
  if (!adapter->Functions.NalReadAltRam32 || adapter->Functions.NalReadAltRam32(Handle, address, &lo) ||
      adapter->Functions.NalReadAltRam32(Handle, address + 1, &hi)) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_NVM,
                  "_NalIceReadAltRamMacAddress: Failed to read alternate MAC address at address: %x\n", address);
    return NAL_ALTRAM_READ_FAILED;
  }
  // The lowest byte comes first: 0x44332211 gives 11 22 33 44, and the low half of the second word
  // supplies the last two bytes.
  for (int i = 0; i < 4; i++) mac[i] = (uint8_t)(lo >> (8 * i));
  mac[4] = (uint8_t)hi;
  mac[5] = (uint8_t)(hi >> 8);
  // The top bit of the second word marks the entry as valid. The buffer is already filled when
  // that bit is clear, so callers must go by the status.
  return (hi & 0x80000000u) ? NAL_SUCCESS : NAL_ALTRAM_MAC_INVALID;
}

}  // namespace

// The reads of single words in this code meet here. An image has priority, then the raw flash when
// it is blank, then the ordinary EEPROM read. Offsets count words in all three cases, and an image
// read is checked against ImageWords.
NAL_STATUS _NalIceReadSrWordEx(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value, const uint16_t *Image,
                               uint32_t ImageWords) {
  if (!Value) return NAL_INVALID_PARAMETER;
  if (Image) {
    if (Offset >= ImageWords) return NAL_EEPROM_BAD_INDEX;
    *Value = Image[Offset];
    return NAL_SUCCESS;
  }
  if (_NalIceGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK) {
    uint32_t bank = 0;
    NAL_STATUS status = _NalIceGetShadowRamValidBankOffset(Handle, &bank);
    if (status) return status;
    // The flash is addressed in bytes from the start of the valid bank, so the word offset is
    // doubled.
    return _NalIceSlotReadFlash16(Handle, bank + 2 * Offset, Value);
  }
  return NalReadEeprom16(Handle, Offset, Value);
}

// The index counts from the PFA's length word and points at the TLV's data, past its two header
// words. It is cleared before the checks, so it reads 0 after a failure whenever the pointer was
// given.
NAL_STATUS _NalIceFindPfaSubmoduleOffsetInBuffer(NAL_ADAPTER_HANDLE, uint16_t TlvId, const uint16_t *Pfa,
                                                 uint16_t PfaWords, uint32_t *DataIndex) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s SubmoduleId %X.\n", "_NalIceFindPfaSubmoduleOffsetInBuffer", TlvId);
  if (DataIndex) *DataIndex = 0;
  if (!Pfa || PfaWords == 0 || !DataIndex) return NAL_INVALID_PARAMETER;
  *DataIndex = WalkPfa(Pfa, PfaWords, TlvId);
  return *DataIndex ? NAL_SUCCESS : NAL_EEPROM_BAD_IMAGE;
}

// The result is the word offset of the TLV's data in the whole shadow RAM or image, not within the
// PFA. The queue and the flash are taken even when an image is given. Offset stays unchanged on
// failure.
NAL_STATUS _NalIceGetPfaSubmoduleOffset(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Image,
                                        uint32_t ImageWords, uint32_t *Offset) {
  if (!Offset) return NAL_INVALID_PARAMETER;
  Held held{Handle};
  NAL_STATUS status = held.Take(0);
  if (status) {
    if (!held.tools) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Could not acquire Tools Q \n");
    return status;
  }
  uint16_t ptr = 0, *pfa = nullptr;
  uint32_t count = 0;
  status = LoadPfa(Handle, Image, ImageWords, false, &ptr, &count, &pfa, false);
  if (status) return status;
  uint32_t index = 0;
  // The search takes a 16-bit word count, so the count is capped to fit the parameter.
  status = _NalIceSlotFindPfaSubmoduleOffsetInBuffer(Handle, TlvId, pfa, (uint16_t)(count > 0xFFFF ? 0xFFFF : count),
                                                     &index);
  if (status)
    NalDebugPrint(NAL_DEBUG_NVM | NAL_DEBUG_FLASH, "There is no such section in PFA. \n");
  else
    *Offset = ptr + index;
  NalDebugPrint(NAL_DEBUG_FLASH, "Releasing Tools Q\n");
  NAL_FREE(pfa);
  return status;
}

NAL_STATUS _NalIceGetPfaSubmoduleSize(NAL_ADAPTER_HANDLE Handle, uint16_t TlvId, const uint16_t *Image,
                                      uint32_t ImageWords, uint32_t *Length) {
  if (!Length) return NAL_INVALID_PARAMETER;
  uint32_t offset = 0;
  NAL_STATUS status = _NalIceGetPfaSubmoduleOffset(Handle, TlvId, Image, ImageWords, &offset);
  if (status) return status;
  uint16_t len = 0;
  // The TLV's length word sits directly before its data, and it counts words.
  status = _NalIceReadSrWordEx(Handle, offset - 1, &len, Image, ImageWords);
  if (!status) *Length = len;
  return status;
}

// Call it first with a null Pfa to learn the size, then with a buffer of that many words. The size
// includes the length word itself, and it is set even when a later word cannot be read.
NAL_STATUS _NalIceReadPfa(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, uint32_t *PfaWords,
                          uint16_t *Pfa) {
  if (!PfaWords) return NAL_INVALID_PARAMETER;
  uint16_t ptr = 0, len = 0;
  NAL_STATUS status = ReadPfaPlace(Handle, Image, ImageWords, "Can't read PFA offset\n", nullptr, false, &ptr, &len);
  if (status) return status;
  *PfaWords = len;
  if (!Pfa) return NAL_SUCCESS;
  for (uint32_t i = 0; i < len; i++) {
    status = _NalIceReadSrWordEx(Handle, ptr + i, &Pfa[i], Image, ImageWords);
    if (status) return status;
  }
  return NAL_SUCCESS;
}

// With a null Ids this just counts, so the caller can size the array and call again. It reads the
// headers in place without copying the PFA. Count is written after the whole walk has succeeded,
// though Ids may hold some entries by then.
NAL_STATUS _NalIceGetPfaTlvIds(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, uint32_t *Count,
                               uint16_t *Ids) {
  if (!Count) return NAL_INVALID_PARAMETER;
  uint16_t ptr = 0, len = 0;
  NAL_STATUS status = ReadPfaPlace(Handle, Image, ImageWords, "ERROR: Can't read PFA offset from device\n",
                                   "ERROR: Can't read PFA size from device\n", false, &ptr, &len);
  if (status) return status;
  uint32_t n = 0;
  for (uint32_t id = 1; id + 1 < len;) {
    uint16_t type = 0, tlv_len = 0;
    // A list cut short by a failed read is not the PFA's list.
    status = _NalIceReadSrWordEx(Handle, ptr + id, &type, Image, ImageWords);
    if (!status) status = _NalIceReadSrWordEx(Handle, ptr + id + 1, &tlv_len, Image, ImageWords);
    if (status) return status;
    if (Ids) Ids[n] = type;
    n++;
    id += (uint32_t)tlv_len + 2;
  }
  *Count = n;
  return NAL_SUCCESS;
}

// Data points into the caller's own buffer, so it is valid as long as that buffer is. Both outputs
// are optional. The id 0xFFFF is refused because erased words would match it.
NAL_STATUS _NalIceFindPfaSubmoduleInBuffer(NAL_ADAPTER_HANDLE, uint16_t TlvId, const uint16_t *Pfa, uint32_t PfaWords,
                                           const uint16_t **Data, uint16_t *Length) {
  if (TlvId == 0xFFFF) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Invalid argument\n");
    return NAL_INVALID_PARAMETER;
  }
  if (!Pfa || PfaWords == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "PFA buffer not provided\n");
    return NAL_INVALID_PARAMETER;
  }
  uint32_t index = WalkPfa(Pfa, PfaWords, TlvId);
  if (!index) return NAL_EEPROM_BAD_IMAGE;
  if (Data) *Data = Pfa + index;
  if (Length) *Length = Pfa[index - 1];
  return NAL_SUCCESS;
}

// This finds the word offset of one address entry, in an image or on the device. The offset is
// absolute, so it can go straight to _NalIceReadSrWordEx. Offset and LastWordOffset are written
// just on success.
NAL_STATUS _NalIceGetMacAddressOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index, uint32_t *Offset,
                                      uint32_t *LastWordOffset, const uint16_t *Image, uint32_t ImageWords) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s Type %X Index %X.\n", "_NalIceGetMacAddressOffset", Type, Index);
  if (!Offset) return NAL_INVALID_PARAMETER;
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  MacTypeInfo info;
  if (!LookupMacType(Type, &info)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid MAC address type\n");
    return NAL_INVALID_PARAMETER;
  }
  if (Index > info.highest_index) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Invalid MAC address index\n");
    return NAL_INVALID_PARAMETER;
  }
  if (info.legacy_only && !hw->legacy_fw) return NAL_FEATURE_NOT_SUPPORTED;

  // Legacy firmware keeps this address outside the PFA. Word 0x07 points to a block, and the sum
  // of that block's words 5 and 6 is the address's place: 0x1000 and 0x20 give 0x1020, with the
  // last word at 0x1022.
  if (Type == kMacTypePcieSerial && hw->legacy_fw) {
    uint16_t block = 0, a = 0, b = 0;
    NAL_STATUS status = _NalIceReadSrWordEx(Handle, 0x07, &block, Image, ImageWords);
    if (status) return status;
    if (PointerUnset(block)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: PCI serial MAC address pointer is not set\n");
      return NAL_EEPROM_BAD_IMAGE;
    }
    status = _NalIceReadSrWordEx(Handle, (uint32_t)block + 5, &a, Image, ImageWords);
    if (!status) status = _NalIceReadSrWordEx(Handle, (uint32_t)block + 6, &b, Image, ImageWords);
    if (status) return status;
    uint16_t offset = (uint16_t)(a + b);
    // All three words of the address must lie inside the area.
    uint32_t limit = Image ? ImageWords : DeviceSrWords(Handle, hw);
    if ((uint32_t)offset + 3 > limit) return NAL_EEPROM_BAD_IMAGE;
    *Offset = offset;
    if (LastWordOffset) *LastWordOffset = (uint32_t)offset + 2;
    return NAL_SUCCESS;
  }

  // The object is declared outside the condition so that what it takes is held until the function
  // returns. An image or a blank flash needs neither the queue nor the flash ownership here.
  Held held{Handle};
  bool from_device = !Image && _NalIceGetFlashMode(Handle) != NAL_FLASH_MODE_BLANK;
  if (from_device) {
    NAL_STATUS status = held.Take(0);
    if (status) return status;
  }
  uint16_t ptr = 0, *pfa = nullptr;
  uint32_t count = 0;
  NAL_STATUS status = LoadPfa(Handle, Image, ImageWords, from_device, &ptr, &count, &pfa, true);
  if (status) return status;

  // The entry must fit the TLV's own length: with four words per entry, index 2 needs 12 words, so
  // a length of 12 is enough and 11 is refused.
  uint32_t index = WalkPfa(pfa, count, info.tlv);
  if (!index) {
    NalDebugPrint(NAL_DEBUG_NVM | NAL_DEBUG_FLASH, "PFA has no submodule 0x%X.\n", info.tlv);
    status = NAL_EEPROM_BAD_IMAGE;
  } else if ((Index + 1) * info.words_per_entry <= pfa[index - 1]) {
    *Offset = ptr + index + info.words_per_entry * Index;
    // The address ends at its third word, even where an entry is four words long.
    if (LastWordOffset) *LastWordOffset = *Offset + 2;
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "%s Offset not inside submodule.\n", "_NalIceGetMacAddressOffset");
    status = NAL_EEPROM_BAD_IMAGE;
  }
  NAL_FREE(pfa);
  return status;
}

// One hold covers both the search and the reads, so the place found and the words read belong
// together.
NAL_STATUS _NalIceReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress, uint32_t Index) {
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  Held held{Handle};
  NAL_STATUS status = held.Take(0);
  if (status) return status;
  // The alternate RAM goes by PF number, so Index plays no part, and the type has to be caught
  // before the TLV lookup would refuse it.
  if (Type == kMacTypeAltRam) return ReadAltRamMac(Handle, MacAddress);
  uint32_t offset = 0;
  status = _NalIceGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, nullptr, 0);
  if (status) return status;
  // The words are collected first, so the caller's buffer changes just when all three were read.
  uint16_t w[3];
  for (int i = 0; i < 3; i++) {
    status = _NalIceReadSrWordEx(Handle, offset + i, &w[i], nullptr, 0);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Failed to read Shadow RAM\n");
      return status;
    }
  }
  WordsToMac(Type, w, MacAddress);
  return NAL_SUCCESS;
}

// Write ownership is taken before the entry is looked up and kept until the update has finished.
NAL_STATUS _NalIceWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress,
                                         uint32_t Index) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceWriteMacAddressByIndex");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  Held held{Handle};
  NAL_STATUS status = held.Take(1);
  if (status) return status;
  uint32_t offset = 0;
  status = _NalIceGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, nullptr, 0);
  if (status) return status;
  uint16_t w[3];
  MacToWords(Type, MacAddress, w);
  // The NVM command counts bytes: word offset 0x1020 becomes 0x2040, and three words are 6 bytes.
  if (ice_aq_update_nvm(hw, 0, offset * 2, 6, w, false, false, 0, nullptr)) return NAL_AQ_COMMAND_FAILED;
  ice_note_sr_written(hw, offset, 3, w);
  // An accepted command does not mean the update is done; the outcome of this wait is the
  // function's result.
  return _NalIceWaitForNvmUpdateCompletion(Handle, 0, offset * 2, 6, nullptr);
}

// The entry follows from the type: PF 3 reads entry 3 of type 0, but entry 0 of type 2.
NAL_STATUS _NalIceReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  return _NalIceReadMacAddressByIndex(Handle, Type, MacAddress, OwnEntry(hw, Type));
}

// OwnEntry picks the entry here as it does for the read, so an address written this way is found
// again by _NalIceReadMacAddressFromEeprom.
NAL_STATUS _NalIceWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceWriteMacAddressToEeprom");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  return _NalIceWriteMacAddressByIndex(Handle, Type, MacAddress, OwnEntry(hw, Type));
}

NAL_STATUS _NalIceReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceReadAdapterMacAddress");
  return NalReadMacAddressFromEeprom(Handle, 0, MacAddress);
}

NAL_STATUS _NalIceSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceSetAdapterMacAddress");
  return NalWriteMacAddressToEeprom(Handle, 0, MacAddress);
}

// The firmware is asked through the admin queue, and the NVM is not searched. The buffer just
// receives the command's reply; the address is taken from port 0's record after the command
// succeeds.
NAL_STATUS _NalIceReadAdapterMacAddressAq(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint8_t *buf = (uint8_t *)NAL_ALLOC(16);
  if (!buf) {
    status = NAL_RESOURCE_ALLOCATION_FAILED;
  } else {
    if (ice_aq_read_mac_addrs(hw, buf, 16, nullptr))
      status = NAL_HARDWARE_FAILURE;
    else
      memcpy(MacAddress, hw->port_info[0].mac_lan_addr, 6);
    NAL_FREE(buf);
  }
  // The failure paths after the acquisition also come through here, so the queue is given back
  // once in each case.
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceSetAdapterMacAddressAq(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  // The command's byte order, in a copy: the caller's address stays as given.
  const uint8_t *m = MacAddress;
  // The first pair of bytes is swapped and the other four are reversed: 00 11 22 33 44 55 is sent
  // as 11 00 55 44 33 22.
  uint8_t ordered[6] = {m[1], m[0], m[5], m[4], m[3], m[2]};
  // Without port information port 0 is used. The number matters just on a multi_lport device,
  // where ice_aq_write_mac_addr sends it.
  uint8_t lport = hw->port_info ? hw->port_info[0].lport : 0;
  if (ice_aq_write_mac_addr(hw, ordered, lport, 0, nullptr)) status = NAL_HARDWARE_FAILURE;
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// The place is looked up in the image while the address is read from the device under the same
// type and index, so the two may keep their PFAs at different offsets. Up to the last loop the
// image is unchanged, whatever fails.
NAL_STATUS _NalIceWriteMacAddressToImageByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint32_t Index,
                                                uint16_t *Image, uint32_t ImageWords) {
  uint32_t offset = 0;
  NAL_STATUS status = _NalIceGetMacAddressOffset(Handle, Type, Index, &offset, nullptr, Image, ImageWords);
  if (status) return status;
  // A place equal to one of the unset pointer values is skipped, and this counts as success.
  if (offset == 0 || offset == 0x7FFF || offset == 0xFFFF) return NAL_SUCCESS;
  if (offset + 3 > ImageWords) return NAL_EEPROM_BAD_IMAGE;
  uint8_t mac[6];
  status = NalReadMacAddressByIndex(Handle, Type, mac, Index);
  if (status) return status;
  uint16_t w[3];
  // The image gets the words as the device holds them, in the type's order.
  MacToWords(Type, mac, w);
  for (int i = 0; i < 3; i++) Image[offset + i] = w[i];
  return NAL_SUCCESS;
}

// The device's addresses are carried into a new image type by type, and the types differ in how a
// failure counts. An error may leave the image partly updated, since the addresses copied before
// it stay there.
NAL_STATUS _NalIceWriteMacAddressToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s.\n", "_NalIceWriteMacAddressToImage");
  // The serial address comes first and is required: if it fails, none of the others is copied.
  NAL_STATUS status = _NalIceWriteMacAddressToImageByIndex(Handle, kMacTypePcieSerial, 0, Image, ImageWords);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Error: Failed to preserve PCIe Serial MAC Address.\n");
    return status;
  }
  for (uint32_t i = 0; i <= 7; i++) {
    // A failure here ends this group but not the function, so an image with fewer entries is still
    // accepted.
    if (_NalIceWriteMacAddressToImageByIndex(Handle, 4, i, Image, ImageWords)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Error: Failed to preserve Port/PF/LAN MAC Address.\n");
      break;
    }
  }
  for (uint32_t i = 0; i <= 31; i++) {
    // The same leniency applies to type 7, whose table allows the indexes 0 to 31 that are copied
    // here.
    if (_NalIceWriteMacAddressToImageByIndex(Handle, 7, i, Image, ImageWords)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Error: Failed to preserve MNG MAC Address.\n");
      break;
    }
  }
  for (uint32_t i = 0; i <= 19; i++) {
    // This group is required again: the first entry that fails makes the whole call fail. Indexes
    // 0 to 19 are copied, although the lookup would allow up to 59.
    status = _NalIceWriteMacAddressToImageByIndex(Handle, 9, i, Image, ImageWords);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Error: Failed to preserve HLP MAC Address.\n");
      return status;
    }
  }
  return NAL_SUCCESS;
}
