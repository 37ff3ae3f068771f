// What the 10-gigabit NVM tells about the board beyond the port addresses:
// the part number (PBA), the SAN MAC address, the FCoE WWN prefixes and boot
// status, and the sanity check of a MAC address. Every pointer and length
// here comes from the NVM itself, so each one is checked against the NVM's
// size and the caller's buffer before it is followed.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// A pointer word that points somewhere: neither 0 nor the erased value.
bool ValidPointer(uint16_t p) { return p != 0 && p != 0xFFFF; }

// The NVM's size in words as the EEPROM parameters give it (0 when unknown).
uint32_t NvmWords(ixgbe_hw *hw) {
  ixgbe_init_eeprom_params(hw);
  return hw->eeprom.word_size;
}

char HexDigit(uint32_t nibble) { return (char)(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

// The numeric PBA: "XXXXYY-0ZZ" from words 0x15 (XXXX) and 0x16 (YYZZ).
void FormatNumericPba(uint16_t high, uint16_t low, uint8_t *text) {
  const uint16_t digits[] = {high, high, high, high, low, low};
  const uint32_t shifts[] = {12, 8, 4, 0, 12, 8};
  uint32_t n = 0;
  for (uint32_t i = 0; i < 6; i++) text[n++] = (uint8_t)HexDigit((digits[i] >> shifts[i]) & 0xF);
  text[n++] = '-';
  text[n++] = '0';
  text[n++] = (uint8_t)HexDigit((low >> 4) & 0xF);
  text[n++] = (uint8_t)HexDigit(low & 0xF);
  text[n] = '\0';
}

// The word where this port's SAN MAC address starts, or false when the NVM
// has none for it (or the place would lie outside the NVM).
bool SanMacWord(ixgbe_hw *hw, uint16_t pointer, uint32_t *word) {
  if (!ValidPointer(pointer)) return false;
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
  uint32_t at = (uint32_t)pointer + (hw->bus.lan_id == 1 ? IXGBE_SAN_MAC_ADDR_PORT1_OFFSET : 0);
  if (at + 3 > NvmWords(hw)) return false;
  *word = at;
  return true;
}

}  // namespace

int32_t ixgbe_read_pba_string_generic(ixgbe_hw *hw, uint8_t *pba_num, uint32_t pba_num_size) {
  DEBUGFUNC("ixgbe_read_pba_string_generic");
  if (pba_num == NULL) {
    ERROR_REPORT("%s: PBA string buffer was null\n");
    return IXGBE_ERR_INVALID_ARGUMENT;
  }
  uint16_t data = 0, pointer = 0;
  int32_t status = ixgbe_read_eeprom(hw, IXGBE_PBANUM0_PTR, &data);
  if (status == IXGBE_SUCCESS) status = ixgbe_read_eeprom(hw, IXGBE_PBANUM1_PTR, &pointer);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: NVM Read Error\n");
    return status;
  }

  if (data != IXGBE_PBANUM_PTR_GUARD) {
    ERROR_REPORT("%s: NVM PBA number is not stored as string\n");
    if (pba_num_size < IXGBE_PBANUM_NUMERIC_BYTES) {
      ERROR_REPORT("%s: PBA string buffer too small\n");
      return IXGBE_ERR_NO_SPACE;
    }
    FormatNumericPba(data, pointer, pba_num);
    return IXGBE_SUCCESS;
  }

  uint16_t length = 0;
  status = ixgbe_read_eeprom(hw, pointer, &length);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: NVM Read Error\n");
    return status;
  }
  // The section must lie inside the NVM: its words are read by the offset
  // the pointer gives, which must not wrap past the 16-bit word space.
  if (length == 0 || length == 0xFFFF || (uint32_t)pointer + length > NvmWords(hw)) {
    ERROR_REPORT("%s: NVM PBA number section invalid length\n");
    return IXGBE_ERR_PBA_SECTION;
  }
  // Two characters per word after the length word, and the terminating NUL.
  if (pba_num_size < (uint32_t)length * 2 - 1) {
    ERROR_REPORT("%s: PBA string buffer too small\n");
    return IXGBE_ERR_NO_SPACE;
  }
  for (uint32_t i = 1; i < length; i++) {
    uint16_t word = 0;
    status = ixgbe_read_eeprom(hw, (uint16_t)(pointer + i), &word);
    if (status != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: NVM Read Error\n");
      pba_num[0] = '\0';
      return status;
    }
    pba_num[(i - 1) * 2] = (uint8_t)(word >> 8);
    pba_num[(i - 1) * 2 + 1] = (uint8_t)word;
  }
  pba_num[((uint32_t)length - 1) * 2] = '\0';
  return IXGBE_SUCCESS;
}

int32_t ixgbe_read_pba_num_generic(ixgbe_hw *hw, uint32_t *pba_num) {
  DEBUGFUNC("ixgbe_read_pba_num_generic");
  if (pba_num == NULL) return IXGBE_ERR_INVALID_ARGUMENT;
  uint16_t high = 0, low = 0;
  int32_t status = ixgbe_read_eeprom(hw, IXGBE_PBANUM0_PTR, &high);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: NVM Read Error\n");
    return status;
  }
  if (high == IXGBE_PBANUM_PTR_GUARD) {
    ERROR_REPORT("%s: NVM Not supported\n");
    return IXGBE_NOT_IMPLEMENTED;
  }
  status = ixgbe_read_eeprom(hw, IXGBE_PBANUM1_PTR, &low);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: NVM Read Error\n");
    return status;
  }
  *pba_num = (uint32_t)high << 16 | low;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_san_mac_addr_offset(ixgbe_hw *hw, uint16_t *san_mac_offset) {
  DEBUGFUNC("ixgbe_get_san_mac_addr_offset");
  int32_t status = ixgbe_read_eeprom(hw, IXGBE_SAN_MAC_ADDR_PTR, san_mac_offset);
  if (status != IXGBE_SUCCESS) ERROR_REPORT("%s: eeprom at offset %d failed\n", (int)IXGBE_SAN_MAC_ADDR_PTR);
  return status;
}

int32_t ixgbe_get_san_mac_addr_generic(ixgbe_hw *hw, uint8_t *san_mac_addr) {
  DEBUGFUNC("ixgbe_get_san_mac_addr_generic");
  uint16_t pointer = 0;
  uint32_t word = 0;
  if (ixgbe_get_san_mac_addr_offset(hw, &pointer) == IXGBE_SUCCESS && SanMacWord(hw, pointer, &word)) {
    uint8_t address[6];
    bool read = true;
    for (uint32_t i = 0; i < 3 && read; i++) {
      uint16_t data = 0;
      if (ixgbe_read_eeprom(hw, (uint16_t)(word + i), &data) != IXGBE_SUCCESS) {
        ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)(word + i));
        read = false;
      }
      address[i * 2] = (uint8_t)data;
      address[i * 2 + 1] = (uint8_t)(data >> 8);
    }
    if (read) {
      memcpy(san_mac_addr, address, sizeof(address));
      return IXGBE_SUCCESS;
    }
  }
  // No SAN address (or none readable): all ones, which no caller programs.
  memset(san_mac_addr, 0xFF, 6);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_set_san_mac_addr_generic(ixgbe_hw *hw, uint8_t *san_mac_addr) {
  DEBUGFUNC("ixgbe_set_san_mac_addr_generic");
  uint16_t pointer = 0;
  int32_t status = ixgbe_get_san_mac_addr_offset(hw, &pointer);
  if (status != IXGBE_SUCCESS) return status;
  uint32_t word = 0;
  if (!SanMacWord(hw, pointer, &word)) return IXGBE_ERR_NO_SAN_ADDR_PTR;
  for (uint32_t i = 0; i < 3; i++) {
    uint16_t data = (uint16_t)(san_mac_addr[i * 2 + 1] << 8 | san_mac_addr[i * 2]);
    status = ixgbe_write_eeprom(hw, (uint16_t)(word + i), data);
    if (status != IXGBE_SUCCESS) return status;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_wwn_prefix_generic(ixgbe_hw *hw, uint16_t *wwnn_prefix, uint16_t *wwpn_prefix) {
  DEBUGFUNC("ixgbe_get_wwn_prefix_generic");
  *wwnn_prefix = 0xFFFF;
  *wwpn_prefix = 0xFFFF;
  // A missing or unreadable block leaves both prefixes "none" (0xFFFF).
  uint16_t block = 0;
  if (ixgbe_read_eeprom(hw, IXGBE_ALT_SAN_MAC_ADDR_BLK_PTR, &block) != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)IXGBE_ALT_SAN_MAC_ADDR_BLK_PTR);
    return IXGBE_SUCCESS;
  }
  if (!ValidPointer(block) || (uint32_t)block + IXGBE_ALT_SAN_MAC_ADDR_WWPN_OFFSET >= NvmWords(hw))
    return IXGBE_SUCCESS;
  uint16_t caps = 0;
  if (ixgbe_read_eeprom(hw, block, &caps) != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)block);
    return IXGBE_SUCCESS;
  }
  if (!(caps & IXGBE_ALT_SAN_MAC_ADDR_CAPS_ALTWWN)) return IXGBE_SUCCESS;
  uint16_t at = (uint16_t)(block + IXGBE_ALT_SAN_MAC_ADDR_WWNN_OFFSET);
  if (ixgbe_read_eeprom(hw, at, wwnn_prefix) != IXGBE_SUCCESS) {
    *wwnn_prefix = 0xFFFF;
    ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)at);
  }
  at = (uint16_t)(block + IXGBE_ALT_SAN_MAC_ADDR_WWPN_OFFSET);
  if (ixgbe_read_eeprom(hw, at, wwpn_prefix) != IXGBE_SUCCESS) {
    *wwpn_prefix = 0xFFFF;
    ERROR_REPORT("%s: eeprom read at offset %d failed\n", (int)at);
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_get_fcoe_boot_status_generic(ixgbe_hw *hw, uint16_t *bs) {
  DEBUGFUNC("ixgbe_get_fcoe_boot_status_generic");
  *bs = IXGBE_FCOE_BOOT_STATUS_UNAVAILABLE;
  uint16_t caps = 0;
  int32_t status = ixgbe_read_eeprom(hw, IXGBE_FCOE_FEATURES_WORD, &caps);
  if (status != IXGBE_SUCCESS) return status;
  if (!(caps & IXGBE_FCOE_FEATURES_OFFLOAD)) return IXGBE_SUCCESS;
  uint16_t pointer = 0;
  status = ixgbe_read_eeprom(hw, IXGBE_ISCSI_FCOE_BLK_PTR, &pointer);
  if (status != IXGBE_SUCCESS) return status;
  if (!ValidPointer(pointer) || pointer >= NvmWords(hw)) return IXGBE_SUCCESS;
  uint16_t flags = 0;
  status = ixgbe_read_eeprom(hw, pointer, &flags);
  if (status != IXGBE_SUCCESS) return status;
  *bs = flags & IXGBE_FCOE_IBA_CAPS_FCOE ? IXGBE_FCOE_BOOT_STATUS_ENABLED : IXGBE_FCOE_BOOT_STATUS_DISABLED;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_validate_mac_addr(uint8_t *mac_addr) {
  DEBUGFUNC("ixgbe_validate_mac_addr");
  if (mac_addr[0] & 0x01) {
    ERROR_REPORT("%s: MAC address is multicast\n");
    return IXGBE_ERR_INVALID_MAC_ADDR;
  }
  if (mac_addr[0] == 0xFF && mac_addr[1] == 0xFF) {
    ERROR_REPORT("%s: MAC address is broadcast\n");
    return IXGBE_ERR_INVALID_MAC_ADDR;
  }
  for (uint32_t i = 0; i < 6; i++)
    if (mac_addr[i] != 0) return IXGBE_SUCCESS;
  ERROR_REPORT("%s: MAC address is all zeros\n");
  return IXGBE_ERR_INVALID_MAC_ADDR;
}

int32_t ixgbe_read_pba_string(ixgbe_hw *hw, uint8_t *pba_num, uint32_t pba_num_size) {
  return ixgbe_read_pba_string_generic(hw, pba_num, pba_num_size);
}

int32_t ixgbe_read_pba_num(ixgbe_hw *hw, uint32_t *pba_num) { return ixgbe_read_pba_num_generic(hw, pba_num); }
