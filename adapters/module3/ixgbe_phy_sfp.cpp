// What a pluggable module offers as a physical layer, and where the NVM
// keeps the analog initialisation words for the module in the cage.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Answers two questions about the plugged module. One maps the PHY type, and for some types the
// compliance bytes read over I2C, to a single physical-layer code. The other searches a list in
// the NVM for the current hw->phy.sfp_type and returns where the entry and its data lie. The layer
// query runs the identify hook first, if there is one; the list search does not, so sfp_type must
// be set before it is called.
constexpr uint8_t IXGBE_SFF_1GBE_COMP_CODES = 0x6;
constexpr uint8_t IXGBE_SFF_10GBE_COMP_CODES = 0x3;
constexpr uint8_t IXGBE_SFF_QSFP_10GBE_COMP = 131;
constexpr uint8_t IXGBE_SFF_10GBASESR_CAPABLE = 0x10;
constexpr uint8_t IXGBE_SFF_10GBASELR_CAPABLE = 0x20;
constexpr uint8_t IXGBE_SFF_1GBASET_CAPABLE = 0x8;
constexpr uint8_t IXGBE_SFF_1GBASESX_CAPABLE = 0x1;

uint64_t LayerOfCompliance(uint8_t comp_10g, uint8_t comp_1g) {
  // The first match wins, 10 Gb before 1 Gb. A comp_10g of 0x30 gives SR although the LR bit is
  // set too, and comp_10g 0 with comp_1g 0x9 gives 1000BASE-T.
  if (comp_10g & IXGBE_SFF_10GBASESR_CAPABLE) return IXGBE_PHYSICAL_LAYER_10GBASE_SR;
  if (comp_10g & IXGBE_SFF_10GBASELR_CAPABLE) return IXGBE_PHYSICAL_LAYER_10GBASE_LR;
  if (comp_1g & IXGBE_SFF_1GBASET_CAPABLE) return IXGBE_PHYSICAL_LAYER_1000BASE_T;
  if (comp_1g & IXGBE_SFF_1GBASESX_CAPABLE) return IXGBE_PHYSICAL_LAYER_1000BASE_SX;
  return IXGBE_PHYSICAL_LAYER_UNKNOWN;
}

// Both ports of a kind use one initialisation sequence.
uint16_t SequenceModuleId(uint16_t sfp_type) {
  // Odd types 7 to 15 map to core 0 and even types 8 to 16 to core 1, so type 13 is searched for
  // as ixgbe_sfp_type_srlr_core0. Other types are looked up under their own number.
  switch (sfp_type) {
    case 7:
    case 9:
    case 11:
    case 13:
    case 15:
      return ixgbe_sfp_type_srlr_core0;
    case 8:
    case 10:
    case 12:
    case 14:
    case 16:
      return ixgbe_sfp_type_srlr_core1;
    default:
      return sfp_type;
  }
}

int32_t ReadListWord(ixgbe_hw *hw, uint32_t at, uint16_t *word) {
  // The offset is 32 bits wide so that a step past 0xFFFF is caught here and does not wrap to word
  // 0.
  if (at > 0xFFFF || hw->eeprom.ops.read(hw, (uint16_t)at, word) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: eeprom read at offset %d failed\n",
                  "ixgbe_get_sfp_init_sequence_offsets", (int)at);
    return IXGBE_ERR_PHY;
  }
  return IXGBE_SUCCESS;
}

}  // namespace

uint64_t ixgbe_get_supported_phy_sfp_layer_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_supported_phy_sfp_layer_generic");
  // Runs before either type field is looked at, so the answer reflects what the hook has just
  // stored in hw.
  if (hw->phy.ops.identify_sfp) hw->phy.ops.identify_sfp(hw);
  if (hw->phy.sfp_type == ixgbe_sfp_type_not_present) return IXGBE_PHYSICAL_LAYER_UNKNOWN;
  switch (hw->phy.type) {
    case ixgbe_phy_sfp_passive_tyco:
    case ixgbe_phy_sfp_passive_unknown:
    case ixgbe_phy_qsfp_passive_unknown:
      return IXGBE_PHYSICAL_LAYER_SFP_PLUS_CU;
    case ixgbe_phy_sfp_ftl_active:
    case ixgbe_phy_sfp_active_unknown:
    case ixgbe_phy_qsfp_active_unknown:
      return IXGBE_PHYSICAL_LAYER_SFP_ACTIVE_DA;
    case ixgbe_phy_qsfp_own:
    case ixgbe_phy_qsfp_unknown: {
      uint8_t comp = 0;
      hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_10GBE_COMP, &comp);
      // With the byte masked and 0 passed for the 1 Gb codes, the result is SR, LR or unknown:
      // 0x28 is cut to 0x20 and gives LR.
      return LayerOfCompliance((uint8_t)(comp & (IXGBE_SFF_10GBASESR_CAPABLE | IXGBE_SFF_10GBASELR_CAPABLE)), 0);
    }
    case ixgbe_phy_sfp_avago:
    case ixgbe_phy_sfp_ftl:
    case ixgbe_phy_sfp_unknown_vendor:
    case ixgbe_phy_sfp_own: {
      uint8_t comp_1g = 0, comp_10g = 0;
      hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_1GBE_COMP_CODES, &comp_1g);
      hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_10GBE_COMP_CODES, &comp_10g);
      return LayerOfCompliance(comp_10g, comp_1g);
    }
    default:
      return IXGBE_PHYSICAL_LAYER_UNKNOWN;
  }
}

int32_t ixgbe_get_sfp_init_sequence_offsets(ixgbe_hw *hw, uint16_t *list_offset, uint16_t *data_offset) {
  DEBUGFUNC("ixgbe_get_sfp_init_sequence_offsets");
  uint16_t sfp_type = hw->phy.sfp_type;
  if (sfp_type == ixgbe_sfp_type_unknown) return IXGBE_ERR_SFP_NOT_SUPPORTED;
  if (sfp_type == ixgbe_sfp_type_not_present) return IXGBE_ERR_SFP_NOT_PRESENT;
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_NO_DA_COPPER) && sfp_type == ixgbe_sfp_type_da_cu)
    return IXGBE_ERR_SFP_NOT_SUPPORTED;
  uint16_t wanted = SequenceModuleId(sfp_type);

  uint16_t pointer = 0;
  if (hw->eeprom.ops.read(hw, IXGBE_PHY_INIT_OFFSET_NL, &pointer) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: eeprom read at offset %d failed\n",
                  "ixgbe_get_sfp_init_sequence_offsets", (int)IXGBE_PHY_INIT_OFFSET_NL);
    return IXGBE_ERR_SFP_NO_INIT_SEQ_PRESENT;
  }
  // Both values mean that there is no list. A failed pointer read gives the same error, whereas a
  // failed read inside the list gives IXGBE_ERR_PHY.
  if (pointer == 0 || pointer == 0xFFFF) return IXGBE_ERR_SFP_NO_INIT_SEQ_PRESENT;

  // (module identifier, data offset) pairs from pointer + 1, ended by an
  // identifier of 0xFFFF; a list without its end fails at the last word.
  for (uint32_t at = (uint32_t)pointer + 1;; at += 2) {
    uint16_t id = 0;
    int32_t status = ReadListWord(hw, at, &id);
    if (status != IXGBE_SUCCESS) return status;
    if (id == 0xFFFF) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: No matching SFP+ module found\n",
                    "ixgbe_get_sfp_init_sequence_offsets");
      return IXGBE_ERR_SFP_NOT_SUPPORTED;
    }
    // With pointer 0x0100 the identifiers sit at 0x0101, 0x0103 and so on, each followed by its
    // data offset. A match at 0x0103 returns 0x0103 as list_offset and the content of word 0x0104
    // as data_offset. Both outputs are written on success alone.
    if (id != wanted) continue;
    uint16_t data = 0;
    status = ReadListWord(hw, at + 1, &data);
    if (status != IXGBE_SUCCESS) return status;
    // A listed module without usable data ends the search; a later entry with the same identifier
    // is not tried.
    if (data == 0 || data == 0xFFFF) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: SFP+ module not supported\n", "ixgbe_get_sfp_init_sequence_offsets");
      return IXGBE_ERR_SFP_NOT_SUPPORTED;
    }
    *list_offset = (uint16_t)at;
    *data_offset = data;
    return IXGBE_SUCCESS;
  }
}
