// The 82575 family (82575, 82576, 82580, I350, I354): the family set-up, the
// MAC operation table and NVM parameters, NVM ownership (SW_FW_SYNC and the
// EECD grant) and the sectioned checksums. The PHY side is in
// e1000_82575_phy.cpp, the link side in e1000_82575_link.cpp.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// 200 tries with a 5 ms pause after each failed one bound the wait at about one second, plus the
// time spent on the hardware semaphore.
constexpr uint32_t kSwFwSyncTries = 200;
constexpr uint32_t kSwFwSyncStepMs = 5;
// A give-back whose hardware semaphore stays busy tries this many more times
// (each try polls SWSM for the whole NVM word size) before it clears its own
// bit without the semaphore: a bit left set would lock the firmware out.
constexpr uint32_t kReleaseSemaphoreTries = 2;
// Word offsets of the sections, in the order ForEachSection walks them. A caller that asks for one
// section gets only the one at 0x000.
constexpr uint16_t kSectionStarts[E1000_MAX_LAN_SECTIONS] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint16_t ID_LED_DEFAULT_82575 = 0x8911;
constexpr uint16_t ID_LED_DEFAULT_82575_SERDES = 0x1118;
constexpr uint16_t ID_LED_RESERVED_0000 = 0x0000;
constexpr uint16_t ID_LED_RESERVED_FFFF = 0xFFFF;

int32_t e1000_acquire_swfw_sync_82575_op(e1000_hw *hw, uint16_t mask) {
  return e1000_acquire_swfw_sync_82575(hw, mask);
}

// There is nothing to set for the mailbox, so the hook reports success and a caller that tests its
// result carries on.
int32_t e1000_init_mbx_params_pf(e1000_hw *) { return E1000_SUCCESS; }

// Runs a checksum step over the first `sections` LAN sections in order; the
// first failure ends the walk and is the answer.
int32_t ForEachSection(e1000_hw *hw, uint32_t sections, int32_t (*step)(e1000_hw *, uint16_t)) {
  // The count is not checked against the table, so callers must pass no more than
  // E1000_MAX_LAN_SECTIONS. Steps that ran before a failure are not undone: an update that stops
  // at the third section has already stepped through the first two.
  for (uint32_t j = 0; j < sections; j++) {
    const int32_t ret = step(hw, kSectionStarts[j]);
    if (ret) return ret;
  }
  return E1000_SUCCESS;
}

// The compatibility word: its bit says whether each LAN section carries a
// checksum of its own. `error_text` is what the caller logs when it cannot
// be read.
int32_t ReadCompat(e1000_hw *hw, uint16_t *compat, const char *name, const char *error_text) {
  *compat = 0;
  const int32_t ret = hw->nvm.ops.read(hw, NVM_COMPAT, 1, compat);
  if (ret) NalDebugPrint(E1000_DEBUG_ERROR, "%s: %s", name, error_text);
  return ret;
}

}  // namespace

// Only the init_params hooks are set here. The MAC and NVM hooks fill in the rest of their
// operation tables when they run, so those operations must not be called before then.
void e1000_init_function_pointers_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_init_function_pointers_82575");
  hw->mac.ops.init_params = e1000_init_mac_params_82575;
  hw->nvm.ops.init_params = e1000_init_nvm_params_82575;
  hw->phy.ops.init_params = e1000_init_phy_params_82575;
  hw->mbx.ops.init_params = e1000_init_mbx_params_pf;
}

// Needs hw->mac.type to be set, since nearly every choice below depends on it. Several tests use
// >= on the type and so rely on the order of the enumeration; a new type must be placed with that
// in mind.
int32_t e1000_init_mac_params_82575(e1000_hw *hw) {
  e1000_mac_info *mac = &hw->mac;
  DEBUGFUNC("e1000_init_mac_params_82575");
  // Comes first because the choice of setup_physical_interface below reads the media type this
  // call leaves in hw->phy.
  e1000_get_media_type_82575(hw);
  mac->mta_reg_count = 128;
  // A count of 0 makes the UTA loop in e1000_init_hw_82575 do nothing on the 82575.
  mac->uta_reg_count = mac->type == e1000_82575 ? 0 : 128;
  // 16 is what remains for types that the next two lines do not name, such as the 82575.
  mac->rar_entry_count = 16;
  if (mac->type == e1000_82576 || mac->type == e1000_82580) mac->rar_entry_count = 24;
  if (mac->type == e1000_i350 || mac->type == e1000_i354) mac->rar_entry_count = 32;
  if (mac->type >= e1000_i350) hw->dev_spec.eee_disable = false;
  if (mac->type >= e1000_i210) hw->dev_spec.clear_semaphore_once = true;
  mac->asf_firmware_present = true;
  mac->has_fwsm = true;
  // A snapshot of the firmware mode taken at set-up: any nonzero mode counts as valid, and later
  // changes of the register are not followed here.
  mac->arc_subsystem_valid = (E1000_READ_REG(hw, E1000_FWSM) & E1000_FWSM_MODE_MASK) != 0;

  mac->ops.get_bus_info = e1000_get_bus_info_pcie_generic;
  mac->ops.reset_hw = mac->type >= e1000_82580 ? e1000_reset_hw_82580 : e1000_reset_hw_82575;
  mac->ops.init_hw =
      hw->mac.type == e1000_i210 || hw->mac.type == e1000_i211 ? e1000_init_hw_i210 : e1000_init_hw_82575;
  mac->ops.setup_link = e1000_setup_link_generic;
  // The pointer is chosen once. If the media type changes later, this set-up has to run again for
  // the matching link function to be used.
  mac->ops.setup_physical_interface =
      hw->phy.media_type == e1000_media_type_copper ? e1000_setup_copper_link_82575 : e1000_setup_serdes_link_82575;
  mac->ops.shutdown_serdes = e1000_shutdown_serdes_link_82575;
  mac->ops.power_up_serdes = e1000_power_up_serdes_link_82575;
  mac->ops.check_for_link = e1000_check_for_link_82575;
  mac->ops.read_mac_addr = e1000_read_mac_addr_82575;
  mac->ops.config_collision_dist = e1000_config_collision_dist_82575;
  mac->ops.update_mc_addr_list = e1000_update_mc_addr_list_generic;
  mac->ops.id_led_init = e1000_id_led_init_generic;
  mac->ops.setup_led = e1000_setup_led_generic;
  mac->ops.cleanup_led = e1000_cleanup_led_generic;
  mac->ops.blink_led = e1000_blink_led_generic;
  mac->ops.led_on = e1000_led_on_generic;
  mac->ops.led_off = e1000_led_off_generic;
  // These two types need the VLAN table writer that repeats each register write, and clearing must
  // go through that same writer.
  if (mac->type == e1000_i350 || mac->type == e1000_i354) {
    mac->ops.write_vfta = e1000_write_vfta_i350;
    mac->ops.clear_vfta = e1000_clear_vfta_i350;
  } else {
    mac->ops.write_vfta = e1000_write_vfta_generic;
    mac->ops.clear_vfta = e1000_clear_vfta_generic;
  }
  if (mac->type >= e1000_82580) mac->ops.validate_mdi_setting = e1000_validate_mdi_setting_crossover_generic;
  mac->ops.clear_hw_cntrs = e1000_clear_hw_cntrs_82575;
  mac->ops.get_link_up_info = e1000_get_link_up_info_82575;
  mac->ops.get_thermal_sensor_data = e1000_get_thermal_sensor_data_generic;
  mac->ops.init_thermal_sensor_thresh = e1000_init_thermal_sensor_thresh_generic;
  // Acquire and release are switched as a pair, so that a bit is given back under the same
  // semaphore scheme that claimed it.
  if (mac->type >= e1000_i210) {
    mac->ops.acquire_swfw_sync = e1000_acquire_swfw_sync_i210;
    mac->ops.release_swfw_sync = e1000_release_swfw_sync_i210;
  } else {
    mac->ops.acquire_swfw_sync = e1000_acquire_swfw_sync_82575_op;
    mac->ops.release_swfw_sync = e1000_release_swfw_sync_82575;
  }
  if (e1000_board_has(hw->device_id, E1000_BOARD_INTERNAL_SKU)) mac->internal_sku = true;
  // This hook is not assigned here, so it must already be in the table when this function is
  // called.
  mac->ops.set_lan_id(hw);
  return E1000_SUCCESS;
}

int32_t e1000_init_nvm_params_82575(e1000_hw *hw) {
  e1000_nvm_info *nvm = &hw->nvm;
  DEBUGFUNC("e1000_init_nvm_params_82575");
  const uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  // The field holds the size as a power of two, less 6. A field of 2 gives 2 + 6 = 8, hence 1 << 8
  // = 256 words.
  uint32_t size = (eecd & E1000_EECD_SIZE_EX_MASK) >> E1000_EECD_SIZE_EX_SHIFT;
  size += 6;
  // Larger exponents are capped because word_size has 16 bits: 1 << 16 would be cut to 0. A field
  // of 10 gives 16, is capped to 15 and yields 32768 words.
  if (size > 15) size = 15;
  nvm->word_size = static_cast<uint16_t>(1u << size);
  if (hw->mac.type < e1000_i210) {
    nvm->opcode_bits = 8;
    nvm->delay_usec = 1;
    // An override fixes page size and address width together; without one, the address bit in EECD
    // decides both.
    switch (nvm->override) {
      case e1000_nvm_override_spi_large:
        nvm->page_size = 32;
        nvm->address_bits = 16;
        break;
      case e1000_nvm_override_spi_small:
        nvm->page_size = 8;
        nvm->address_bits = 8;
        break;
      default:
        nvm->page_size = (eecd & E1000_EECD_ADDR_BITS) ? 32 : 8;
        nvm->address_bits = (eecd & E1000_EECD_ADDR_BITS) ? 16 : 8;
        break;
    }
    // The largest part uses 128-word pages whatever the override or EECD said, so this must follow
    // the switch.
    if (nvm->word_size == (1 << 15)) nvm->page_size = 128;
    nvm->type = e1000_nvm_eeprom_spi;
  } else {
    nvm->type = e1000_nvm_flash_hw;
  }

  nvm->ops.acquire = e1000_acquire_nvm_82575;
  nvm->ops.release = e1000_release_nvm_82575;
  // Only a part of the full 32768 words is read over SPI; smaller ones go through EERD.
  nvm->ops.read = nvm->word_size < (1 << 15) ? e1000_read_nvm_eerd : e1000_read_nvm_spi;
  nvm->ops.write = e1000_write_nvm_spi;
  nvm->ops.validate = e1000_validate_nvm_checksum_generic;
  nvm->ops.update = e1000_update_nvm_checksum_generic;
  nvm->ops.valid_led_default = e1000_valid_led_default_82575;

  // Replaces the generic checksum pair assigned above. Validate and update must be changed
  // together, or an update would write checksums that validation does not look for. Types not
  // listed keep the generic pair.
  switch (hw->mac.type) {
    case e1000_82576:
      nvm->ops.get_protected_blocks = e1000_get_protected_blocks_82576;
      break;
    case e1000_82580:
      nvm->ops.get_protected_blocks = e1000_get_protected_blocks_82580;
      nvm->ops.validate = e1000_validate_nvm_checksum_82580;
      nvm->ops.update = e1000_update_nvm_checksum_82580;
      break;
    case e1000_i350:
    case e1000_i354:
      nvm->ops.get_protected_blocks = e1000_get_protected_blocks_82580;
      nvm->ops.validate = e1000_validate_nvm_checksum_i350;
      nvm->ops.update = e1000_update_nvm_checksum_i350;
      break;
    default:
      break;
  }
  return E1000_SUCCESS;
}

// Two levels of locking: the hardware semaphore covers just the read and write of SW_FW_SYNC,
// while the bit set in that register marks the lasting ownership. After success the caller owns
// the resource and must release it with the same mask; after an error it owns nothing.
int32_t e1000_acquire_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *),
                                     const char *name) {
  const uint32_t swmask = mask;
  // The firmware has its own copy of each bit higher in the register. Both copies must be clear
  // before a claim, but only the software one is set.
  const uint32_t fwmask = (uint32_t)mask << E1000_SWFW_FW_SHIFT;
  for (uint32_t i = 0; i < kSwFwSyncTries; i++) {
    // A semaphore that cannot be had ends the attempt at once instead of using up one try.
    if (get_semaphore(hw)) return E1000_ERR_SWFW_SYNC;
    const uint32_t swfw_sync = E1000_READ_REG(hw, E1000_SW_FW_SYNC);
    if (!(swfw_sync & (fwmask | swmask))) {
      E1000_WRITE_REG(hw, E1000_SW_FW_SYNC, swfw_sync | swmask);
      e1000_put_hw_semaphore_generic(hw);
      return E1000_SUCCESS;
    }
    // Firmware or another function holds the resource.
    e1000_put_hw_semaphore_generic(hw);
    // The pause comes after the semaphore is put back, since the current owner needs it to clear
    // its bit.
    msec_delay(kSwFwSyncStepMs);
  }
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: Driver can't access resource, SW_FW_SYNC timeout.\n", name);
  return E1000_ERR_SWFW_SYNC;
}

// Returns nothing, so a failure to get the semaphore is only logged; the bits are cleared in
// either case.
void e1000_release_swfw_sync_with(e1000_hw *hw, uint16_t mask, int32_t (*get_semaphore)(e1000_hw *), const char *name) {
  bool held = false;
  for (uint32_t i = 0; i < kReleaseSemaphoreTries && !held; i++) held = get_semaphore(hw) == E1000_SUCCESS;
  if (!held)
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: hardware semaphore not obtained, SW_FW_SYNC bits 0x%04X cleared without it\n",
                  name, mask);
  // Only the bits in the mask change; the firmware's bits and those of other resources are written
  // back as read.
  E1000_WRITE_REG(hw, E1000_SW_FW_SYNC, E1000_READ_REG(hw, E1000_SW_FW_SYNC) & ~(uint32_t)mask);
  // Put back only if it was obtained here, otherwise another holder would lose it.
  if (held) e1000_put_hw_semaphore_generic(hw);
}

int32_t e1000_acquire_swfw_sync_82575(e1000_hw *hw, uint16_t mask) {
  DEBUGFUNC("e1000_acquire_swfw_sync_82575");
  return e1000_acquire_swfw_sync_with(hw, mask, e1000_get_hw_semaphore_generic, "e1000_acquire_swfw_sync_82575");
}

void e1000_release_swfw_sync_82575(e1000_hw *hw, uint16_t mask) {
  DEBUGFUNC("e1000_release_swfw_sync_82575");
  e1000_release_swfw_sync_with(hw, mask, e1000_get_hw_semaphore_generic, "e1000_release_swfw_sync_82575");
}

// Takes software ownership first, then clears stale access errors, then asks for the EECD grant.
// On failure nothing stays held, so the caller must call the release only after success.
int32_t e1000_acquire_nvm_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_acquire_nvm_82575");
  int32_t ret = e1000_acquire_swfw_sync_82575(hw, E1000_SWFW_EEP_SM);
  if (ret) return ret;
  if (hw->mac.type == e1000_i350) {
    const uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
    if (eecd & E1000_EECD_ERROR_FLAGS_I350) {
      E1000_WRITE_REG(hw, E1000_EECD, eecd | E1000_EECD_ERROR_CLR);
      DEBUGOUT("Nvm bit banging access error detected and cleared.\n");
    }
  }
  if (hw->mac.type == e1000_82580) {
    const uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
    // The flag is cleared by writing it back as 1, so the value written is the value read.
    if (eecd & E1000_EECD_ADDR_SIZE_8) {
      E1000_WRITE_REG(hw, E1000_EECD, eecd | E1000_EECD_ADDR_SIZE_8);
      DEBUGOUT("Nvm bit banging access error detected and cleared.\n");
    }
  }
  ret = e1000_acquire_nvm_generic(hw);
  if (ret) e1000_release_swfw_sync_82575(hw, E1000_SWFW_EEP_SM);
  return ret;
}

// Undoes the acquire in reverse: the EECD grant goes back while the software still owns the NVM,
// so nobody else can step in between.
void e1000_release_nvm_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_release_nvm_82575");
  e1000_release_nvm_generic(hw);
  e1000_release_swfw_sync_82575(hw, E1000_SWFW_EEP_SM);
}

int32_t e1000_validate_nvm_checksum_82580(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_nvm_checksum_82580");
  uint16_t compat = 0;
  const int32_t ret = ReadCompat(hw, &compat, __func__, "NVM Read Error\n");
  if (ret) return ret;
  // Without the compatibility bit only the first section is checked, because the others then carry
  // no checksum to compare with.
  const uint32_t sections = (compat & NVM_COMPATIBILITY_BIT_MASK) ? E1000_MAX_LAN_SECTIONS : 1;
  return ForEachSection(hw, sections, e1000_validate_nvm_checksum_with_offset);
}

int32_t e1000_update_nvm_checksum_82580(e1000_hw *hw) {
  DEBUGFUNC("e1000_update_nvm_checksum_82580");
  uint16_t compat = 0;
  int32_t ret = ReadCompat(hw, &compat, __func__, "NVM Read Error while updating checksum compatibility bit.\n");
  if (ret) return ret;
  // The bit is written before the checksums, so they are computed over the final contents and a
  // later validation covers all the sections updated here. If it is already set, the NVM write is
  // spared.
  if (!(compat & NVM_COMPATIBILITY_BIT_MASK)) {
    compat |= NVM_COMPATIBILITY_BIT_MASK;
    ret = hw->nvm.ops.write(hw, NVM_COMPAT, 1, &compat);
    if (ret) {
      DEBUGOUT("NVM Write Error while updating checksum compatibility bit.\n");
      return ret;
    }
  }
  return ForEachSection(hw, E1000_MAX_LAN_SECTIONS, e1000_update_nvm_checksum_with_offset);
}

// Unlike the 82580 variant, this does not consult the compatibility word: every section is checked
// each time.
int32_t e1000_validate_nvm_checksum_i350(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_nvm_checksum_i350");
  return ForEachSection(hw, E1000_MAX_LAN_SECTIONS, e1000_validate_nvm_checksum_with_offset);
}

int32_t e1000_update_nvm_checksum_i350(e1000_hw *hw) {
  DEBUGFUNC("e1000_update_nvm_checksum_i350");
  return ForEachSection(hw, E1000_MAX_LAN_SECTIONS, e1000_update_nvm_checksum_with_offset);
}

int32_t e1000_valid_led_default_82575(e1000_hw *hw, uint16_t *data) {
  DEBUGFUNC("e1000_valid_led_default_82575");
  const int32_t ret = hw->nvm.ops.read(hw, NVM_ID_LED_SETTINGS, 1, data);
  // A failed read is treated like a reserved word: the default for the media takes its place and
  // the function still reports success. The result is tested first, so the word is not looked at
  // after a failed read.
  if (ret || *data == ID_LED_RESERVED_0000 || *data == ID_LED_RESERVED_FFFF) {
    *data = hw->phy.media_type == e1000_media_type_internal_serdes ? ID_LED_DEFAULT_82575_SERDES : ID_LED_DEFAULT_82575;
  }
  return E1000_SUCCESS;
}
