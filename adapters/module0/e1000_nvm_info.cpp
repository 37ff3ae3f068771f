// What the 1-gigabit NVM says about itself: the part-number (PBA) string and
// the version record with its ETrack identifier and option-ROM version.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Answers two questions from NVM words read through hw->nvm.ops.read: the PBA string, written to a
// caller's buffer, and the version record. The PBA reader uses a guard word to choose between
// formatting hex digits and copying stored characters. The version reader branches on
// hw->mac.type, because families lay their versions out differently, and works out the ETrack
// identifier last. hw->mac.type must be set before either is called.
constexpr uint16_t NVM_PBA_OFFSET_0 = 0x0008;
constexpr uint16_t NVM_PBA_OFFSET_1 = 0x0009;
constexpr uint16_t NVM_PBA_PTR_GUARD = 0xFAFA;
constexpr uint32_t E1000_PBANUM_LENGTH = 11;
constexpr uint16_t NVM_ETRACK_WORD = 0x0042;
constexpr uint16_t NVM_ETRACK_HIWORD = 0x0043;
constexpr uint16_t NVM_COMB_VER_PTR = 0x003D;
constexpr uint16_t NVM_COMB_VER_OFF = 0x0083;
constexpr uint16_t NVM_ETRACK_VALID = 0x8000;
constexpr uint16_t NVM_VER_INVALID = 0xFFFF;

// Expects 0 to 15, which the callers ensure by shift or mask; 11 gives 'A' + 1, which is 'B'.
char HexDigit(uint32_t nibble) { return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

bool PointerUsable(uint16_t value) { return value != 0 && value != NVM_VER_INVALID; }

// The NVM version in its BCD form: major in bits 15-12, the minor byte in
// bits 11-4 when bits 11-8 are used, else in bits 7-0.
void ReadBcdVersion(e1000_hw *hw, e1000_fw_version *fw_vers) {
  uint16_t word = 0;
  hw->nvm.ops.read(hw, NVM_VERSION, 1, &word);
  fw_vers->eep_major = static_cast<uint16_t>(word >> 12);
  // 0x1630 has bits 11-8 in use, so the byte is 0x63 and the version 1.63; 0x1023 has them clear,
  // so the byte is 0x23 and the version 1.23.
  const uint16_t minor_byte =
      (word & 0x0F00) ? static_cast<uint16_t>((word >> 4) & 0xFF) : static_cast<uint16_t>(word & 0xFF);
  fw_vers->eep_minor = static_cast<uint16_t>((minor_byte >> 4) * 10 + (minor_byte & 0xF));
}

}  // namespace

int32_t e1000_read_pba_string_generic(e1000_hw *hw, uint8_t *pba_num, uint32_t pba_num_size) {
  DEBUGFUNC("e1000_read_pba_string_generic");
  if ((hw->mac.type == e1000_i210 || hw->mac.type == e1000_i211) && !e1000_get_flash_presence_i210(hw)) {
    DEBUGOUT("Flashless no PBA string\n");
    return E1000_ERR_NVM_PBA_SECTION;
  }
  if (pba_num == nullptr) {
    DEBUGOUT("PBA string buffer was null\n");
    return E1000_ERR_INVALID_ARGUMENT;
  }
  uint16_t nvm_data = 0;
  uint16_t pba_ptr = 0;
  int32_t ret = hw->nvm.ops.read(hw, NVM_PBA_OFFSET_0, 1, &nvm_data);
  if (!ret) ret = hw->nvm.ops.read(hw, NVM_PBA_OFFSET_1, 1, &pba_ptr);
  if (ret) {
    DEBUGOUT("NVM Read Error\n");
    return ret;
  }
  if (nvm_data != NVM_PBA_PTR_GUARD) {
    DEBUGOUT("NVM PBA number is not stored as string\n");
    if (pba_num_size < E1000_PBANUM_LENGTH) {
      DEBUGOUT("PBA string buffer too small\n");
      return E1000_ERR_NO_SPACE_LEGACY;
    }
    // Without the guard the second word is data, not a pointer: 0xE123 and 0x4501 come out as
    // E12345-001, ten characters plus the terminator.
    const uint32_t nibbles[] = {(uint32_t)nvm_data >> 12,        ((uint32_t)nvm_data >> 8) & 0xF,
                                ((uint32_t)nvm_data >> 4) & 0xF, (uint32_t)nvm_data & 0xF,
                                (uint32_t)pba_ptr >> 12,         ((uint32_t)pba_ptr >> 8) & 0xF};
    uint32_t k = 0;
    for (uint32_t nibble : nibbles) pba_num[k++] = static_cast<uint8_t>(HexDigit(nibble));
    pba_num[k++] = '-';
    pba_num[k++] = '0';
    pba_num[k++] = static_cast<uint8_t>(HexDigit(((uint32_t)pba_ptr >> 4) & 0xF));
    pba_num[k++] = static_cast<uint8_t>(HexDigit((uint32_t)pba_ptr & 0xF));
    pba_num[k] = '\0';
    return E1000_SUCCESS;
  }
  uint16_t length = 0;
  ret = hw->nvm.ops.read(hw, pba_ptr, 1, &length);
  if (ret) {
    DEBUGOUT("NVM Read Error\n");
    return ret;
  }
  // The section must lie inside the NVM: a pointer or length that runs past
  // its end is as invalid as an empty section.
  if (length == 0 || length == 0xFFFF || (uint32_t)pba_ptr + length > hw->nvm.word_size) {
    DEBUGOUT("NVM PBA number section invalid length\n");
    return E1000_ERR_NVM_PBA_SECTION;
  }
  // The length counts its own word, so the text is (length - 1) * 2 characters plus a terminator:
  // length 6 needs 11 bytes. Zero was refused above, so the subtraction cannot wrap.
  if (pba_num_size < ((uint32_t)length * 2) - 1) {
    DEBUGOUT("PBA string buffer too small\n");
    return E1000_ERR_NO_SPACE;
  }
  uint32_t k = 0;
  // Starts at 1 to step over the length word. Each word holds two characters, high byte first. A
  // failed read returns before the terminator is written, so the buffer counts only on success.
  for (uint16_t i = 1; i < length; i++) {
    ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(pba_ptr + i), 1, &nvm_data);
    if (ret) {
      DEBUGOUT("NVM Read Error\n");
      return ret;
    }
    pba_num[k++] = static_cast<uint8_t>(nvm_data >> 8);
    pba_num[k++] = static_cast<uint8_t>(nvm_data & 0xFF);
  }
  pba_num[k] = '\0';
  return E1000_SUCCESS;
}

void e1000_get_fw_version(e1000_hw *hw, e1000_fw_version *fw_vers) {
  DEBUGFUNC("e1000_get_fw_version");
  *fw_vers = e1000_fw_version{};
  uint16_t etrack_high = 0;
  uint16_t etrack_low = 0;
  const e1000_mac_type type = hw->mac.type;
  // Relies on the order of the e1000_mac_type values; a type outside the range gets the cleared
  // record back.
  if (type < e1000_82575 || type >= e1000_vfadapt) {
    hw->nvm.ops.read(hw, NVM_ETRACK_HIWORD, 1, &etrack_high);
    return;
  }
  const bool flash = type == e1000_i210 && e1000_get_flash_presence_i210(hw);
  if (type == e1000_i211 || (type == e1000_i210 && !flash)) {
    e1000_read_invm_version(hw, fw_vers);
    return;
  }
  hw->nvm.ops.read(hw, NVM_ETRACK_HIWORD, 1, &etrack_high);
  if (type == e1000_i350 || type == e1000_i225 || type == e1000_i210) {
    uint16_t pointer = 0;
    hw->nvm.ops.read(hw, NVM_COMB_VER_PTR, 1, &pointer);
    if (PointerUsable(pointer)) {
      uint16_t a = 0;
      uint16_t b = 0;
      // The build number straddles both words: b = 0x0102 and a = 0x0304 give major 1, build
      // 0x0203 and patch 4. Either word at 0 or 0xFFFF leaves the option-ROM fields cleared.
      hw->nvm.ops.read(hw, static_cast<uint16_t>(pointer + NVM_COMB_VER_OFF + 1), 1, &a);
      hw->nvm.ops.read(hw, static_cast<uint16_t>(pointer + NVM_COMB_VER_OFF), 1, &b);
      if (PointerUsable(a) && PointerUsable(b)) {
        fw_vers->or_valid = true;
        fw_vers->or_major = static_cast<uint16_t>(b >> 8);
        fw_vers->or_build = static_cast<uint16_t>((b << 8) | (a >> 8));
        fw_vers->or_patch = static_cast<uint16_t>(a & 0xFF);
      }
    }
    ReadBcdVersion(hw, fw_vers);
  } else if ((etrack_high & 0xF000) == NVM_ETRACK_VALID) {
    ReadBcdVersion(hw, fw_vers);
  } else {
    // Plain binary layout: 0x1234 gives major 1, minor 0x23 (35) and build 4, where the BCD reader
    // would make the minor 23.
    uint16_t word = 0;
    hw->nvm.ops.read(hw, NVM_VERSION, 1, &word);
    fw_vers->eep_major = static_cast<uint16_t>(word >> 12);
    fw_vers->eep_minor = static_cast<uint16_t>((word >> 4) & 0xFF);
    fw_vers->eep_build = static_cast<uint16_t>(word & 0xF);
  }
  hw->nvm.ops.read(hw, NVM_ETRACK_WORD, 1, &etrack_low);
  // A top nibble of exactly 8 puts the high word first: 0x8000 and 0x1234 give 0x80001234. Other
  // values with bit 15 set, such as 0xFFFF, give 0; with bit 15 clear the two words change places.
  if ((etrack_high & 0xF000) == NVM_ETRACK_VALID)
    fw_vers->etrack_id = ((uint32_t)etrack_high << 16) | etrack_low;
  else if (etrack_high & NVM_ETRACK_VALID)
    fw_vers->etrack_id = 0;
  else
    fw_vers->etrack_id = ((uint32_t)etrack_low << 16) | etrack_high;
}
