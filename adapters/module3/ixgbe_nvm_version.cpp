// The NVM version as the shared code reads it from the NVM words: the image
// version, the ETrack ID, the OEM words, the option block and the PHY
// firmware version.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint16_t kWordOptionBlockPointer = 0x17;
constexpr uint16_t kWordNvmVersion = 0x18;  // X540 and later
constexpr uint16_t kWordNvm2Version = 0x19;
constexpr uint16_t kWordOemVersion = 0x29;
constexpr uint16_t kWordOemRelease = 0x2A;  // also the 82598's image version
constexpr uint16_t kWordEtrackLow = 0x2D;
constexpr uint16_t kWordEtrackHigh = 0x2E;
constexpr uint16_t kOptionMajorOffset = 131;
constexpr uint16_t kOptionBuildOffset = 132;
constexpr uint16_t kUnreadable = 0xFFFF;

// A word the version reads; what it counts as when it cannot be read.
uint16_t Word(ixgbe_hw *hw, uint32_t offset, uint16_t fallback) {
  uint16_t value = 0;
  if (offset > 0xFFFF || ixgbe_read_eeprom(hw, (uint16_t)offset, &value) != IXGBE_SUCCESS) return fallback;
  return value;
}

void SplitVersion(uint16_t word, uint8_t *major, uint16_t *minor, uint8_t *id) {
  *major = (uint8_t)(word >> 12);
  *minor = (uint16_t)((word >> 4) & 0xFF);
  *id = (uint8_t)(word & 0xF);
}

}  // namespace

void ixgbe_get_etrack_id(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver) {
  DEBUGFUNC("ixgbe_get_etrack_id");
  const uint16_t low = Word(hw, kWordEtrackLow, kUnreadable);
  const uint16_t high = Word(hw, kWordEtrackHigh, kUnreadable);
  // Word 0x2E above 0x7FFF is the ID's high half; below, the halves are
  // stored the other way round.
  if (high > 0x7FFF)
    nvm_ver->etk_id = ((uint32_t)high << 16) | low;
  else
    nvm_ver->etk_id = ((uint32_t)low << 16) | high;
}

void ixgbe_get_option_version(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver) {
  DEBUGFUNC("ixgbe_get_option_version");
  nvm_ver->or_valid = false;
  const uint16_t pointer = Word(hw, kWordOptionBlockPointer, 0);
  if (pointer == 0 || pointer == kUnreadable) return;
  const uint16_t a = Word(hw, (uint32_t)pointer + kOptionMajorOffset, kUnreadable);
  const uint16_t b = Word(hw, (uint32_t)pointer + kOptionBuildOffset, kUnreadable);
  if ((a == 0 && b == 0) || a == kUnreadable || b == kUnreadable) return;
  nvm_ver->or_valid = true;
  nvm_ver->or_major = (uint8_t)(a >> 8);
  nvm_ver->or_build = (uint16_t)((a << 8) | (b >> 8));
  nvm_ver->or_patch = (uint8_t)(b & 0xFF);
}

void ixgbe_get_nvm_version(ixgbe_hw *hw, ixgbe_nvm_version *nvm_ver) {
  DEBUGFUNC("ixgbe_get_nvm_version");
  if (!nvm_ver) return;
  memset(nvm_ver, 0, sizeof(*nvm_ver));
  switch (hw->mac.type) {
    case ixgbe_mac_82598EB:
      SplitVersion(Word(hw, kWordOemRelease, 0), &nvm_ver->nvm_major, &nvm_ver->nvm_minor, &nvm_ver->nvm_id);
      break;
    case ixgbe_mac_X540:
    case ixgbe_mac_X550:
    case ixgbe_mac_X550EM_x:
    case ixgbe_mac_X550EM_a:
      SplitVersion(Word(hw, kWordNvmVersion, 0), &nvm_ver->nvm_major, &nvm_ver->nvm_minor, &nvm_ver->nvm_id);
      SplitVersion(Word(hw, kWordNvm2Version, 0), &nvm_ver->nvm2_major, &nvm_ver->nvm2_minor, &nvm_ver->nvm2_id);
      break;
    default:
      break;
  }
  ixgbe_get_etrack_id(hw, nvm_ver);
  const uint16_t oem = Word(hw, kWordOemVersion, 0);
  nvm_ver->oem_major = (uint8_t)(oem >> 12);
  nvm_ver->oem_minor = (uint8_t)(oem & 0xF);
  nvm_ver->oem_release = Word(hw, kWordOemRelease, kUnreadable);
  uint16_t phy = 0;
  if (ixgbe_get_phy_firmware_version(hw, &phy) != IXGBE_SUCCESS) phy = kUnreadable;
  nvm_ver->phy_fw_maj = (uint8_t)(phy >> 8);
  nvm_ver->phy_fw_min = (uint8_t)(phy & 0xFF);
  ixgbe_get_option_version(hw, nvm_ver);
}
