// The 1-gigabit hardware code's API layer: the MAC type from the device ID,
// the installation of the operation tables, the parameter set-ups, the thin
// wrappers with their answers for a missing operation, and 16-bit PCI
// configuration access.
#include "adapters/module0/e1000_api.h"

#include "adapters/module0/e1000_osdep.h"
#include "src/module_i.h"

namespace {

// One row per MAC type. MacType is cast straight to e1000_mac_type, so the numbers must stay in
// step with that enumeration.
struct MacTypeIds {
  int32_t MacType;
  // Row 31 fills all 13 places and so has no closing 0; the lookup is bounded by the array size
  // and does not depend on one. A fourteenth ID for a type needs a larger array.
  uint16_t Ids[13];  // 0 ends a row
};

// clang-format off
constexpr MacTypeIds kDeviceIds[] = {
    {1, {0x1000}},
    {2, {0x1001, 0x1004}},
    {3, {0x1008, 0x1009, 0x100C, 0x100D}},
    {4, {0x100E, 0x1015, 0x1016, 0x1017, 0x101E}},
    {5, {0x100F, 0x1011}},
    {6, {0x1026, 0x1027, 0x1028}},
    {7, {0x1010, 0x1012, 0x101D}},
    {8, {0x1079, 0x107A, 0x107B, 0x108A, 0x1099, 0x109B, 0x10B5}},
    {9, {0x1013, 0x1014, 0x1018}},
    {10, {0x1076, 0x1077, 0x1078, 0x107C}},
    {11, {0x1019, 0x101A}},
    {12, {0x1075}},
    {13, {0x105E, 0x105F, 0x1060, 0x10A0, 0x10A1, 0x10A4, 0x10A5, 0x10BC, 0x10C1, 0x10D5, 0x10D9, 0x10DA}},
    {14, {0x107D, 0x107E, 0x107F, 0x10B9}},
    {15, {0x108B, 0x108C, 0x109A}},
    {16, {0x10D3, 0x10F6, 0xF0F3}},
    {17, {0x150C}},
    {18, {0x1096, 0x1098, 0x10BA, 0x10BB}},
    {19, {0x1049, 0x104A, 0x104B, 0x104C, 0x104D, 0x10C4, 0x10C5, 0x1501}},
    {20, {0x10BD, 0x10BF, 0x10C0, 0x10C2, 0x10C3, 0x10CB, 0x10CC, 0x10CD, 0x10CE, 0x10E5, 0x10F5, 0x294C}},
    {21, {0x10DE, 0x10DF, 0x1525, 0xF0FC, 0xF0FD, 0xF0FE}},
    {22, {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1506, 0x1519}},
    {23, {0x1502, 0x1503}},
    {24, {0x153A, 0x153B, 0x1559, 0x155A, 0x15A0, 0x15A1, 0x15A2, 0x15A3}},
    {25, {0x0D53, 0x0D55, 0x156F, 0x1570, 0x15B7, 0x15B8, 0x15B9, 0x15D6, 0x15D7, 0x15D8, 0x15E3}},
    {26, {0x0D4C, 0x0D4D, 0x0D4E, 0x0D4F, 0x15BB, 0x15BC, 0x15BD, 0x15BE, 0x15DF, 0x15E0, 0x15E1, 0x15E2}},
    {27, {0x15F4, 0x15F5, 0x15F9, 0x15FA, 0x15FB, 0x15FC}},
    {28, {0x1A1C, 0x1A1D, 0x1A1E, 0x1A1F}},
    {29, {0x10A7, 0x10A9, 0x10AA, 0x10AC, 0x10D6, 0x10E2, 0xF0E0}},
    {30, {0x10C9, 0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1}},
    {31, {0x0436, 0x0438, 0x043A, 0x043C, 0x0440, 0x1509, 0x150E, 0x150F, 0x1510, 0x1511, 0x1516, 0x1527, 0xF0E2}},
    {32, {0x151F, 0x1521, 0x1522, 0x1523, 0x1524, 0x1546, 0xF0F8, 0xF0F9}},
    {33, {0x1F40, 0x1F41, 0x1F43, 0x1F45}},
    {34, {0x1531, 0x1533, 0x1534, 0x1535, 0x1536, 0x1537, 0x1538, 0x157B, 0x157C, 0x15F6, 0xF0F0}},
    {35, {0x1532, 0x1539, 0xF0F1}},
    {36, {0x0D9F, 0x15F2, 0x15F3, 0x15F7, 0x15F8, 0x15FD, 0x3100, 0x3101, 0x5502}},
    {37, {0x10CA, 0x152D}},
    {38, {0x1520, 0x152F}},
};
// clang-format on

// clang-format off
constexpr NAL_DEVICE_TRAITS kBoards[] = {
    {0x0438, E1000_BOARD_NO_FLUSH_AFTER_RESET},
    {0x10CA, E1000_BOARD_VIRTUAL_FUNCTION},
    {0x1520, E1000_BOARD_VIRTUAL_FUNCTION},
    {0x152D, E1000_BOARD_VIRTUAL_FUNCTION},
    {0x152F, E1000_BOARD_VIRTUAL_FUNCTION},
    {0x1F45, E1000_BOARD_KX_2500},
    {0xF0E0, E1000_BOARD_INTERNAL_SKU},
    {0xF0E1, E1000_BOARD_INTERNAL_SKU},
    {0xF0E2, E1000_BOARD_INTERNAL_SKU},
    {0xF0F0, E1000_BOARD_INTERNAL_SKU},
    {0xF0F8, E1000_BOARD_INTERNAL_SKU},
    {0xF0F9, E1000_BOARD_INTERNAL_SKU},
};
// clang-format on

// IDs the shared code knows under another ID.
constexpr uint16_t kSharedCodeIds[][2] = {{0x10BE, 0x10F5}, {0xFF20, 0xF0E0}};

// Each layer's parameters come from the init_params slot its family's
// set-up fills; a layer without one was never set up.
int32_t InitParams(e1000_hw *hw, int32_t (*init_params)(e1000_hw *), const char *name, const char *slot,
                   const char *layer) {
  // An empty slot is a configuration error, reported with the slot's name. A failure inside the
  // hook is logged with the layer's name and returned unchanged.
  if (!init_params) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: %s was NULL\n", name, slot);
    return E1000_ERR_CONFIG;
  }
  const int32_t ret = init_params(hw);
  if (ret) NalDebugPrint(E1000_DEBUG_ERROR, "%s: %s Initialization Error\n", name, layer);
  return ret;
}

}  // namespace

bool e1000_board_has(uint16_t device_id, uint32_t traits) { return _NalDeviceHasTraits(kBoards, device_id, traits); }

// Maps 0x10BE to 0x10F5 and 0xFF20 to 0xF0E0; other IDs come back as they are. e1000_set_mac_type
// does not call this and its table lacks both aliases, so the translated ID must be in
// hw->device_id before the type is looked up.
uint16_t e1000_shared_code_device_id(uint16_t device_id) {
  for (const auto &alias : kSharedCodeIds)
    if (alias[0] == device_id) return alias[1];
  return device_id;
}

int32_t e1000_set_mac_type(e1000_hw *hw) {
  DEBUGFUNC("e1000_set_mac_type");
  for (const MacTypeIds &row : kDeviceIds) {
    for (uint16_t id : row.Ids) {
      // Unused places in a row are 0, so without the first test a device ID of 0 would match the
      // first short row.
      if (id != 0 && id == hw->device_id) {
        hw->mac.type = static_cast<e1000_mac_type>(row.MacType);
        return E1000_SUCCESS;
      }
    }
  }
  return E1000_ERR_MAC_INIT;
}

int32_t e1000_init_mac_params(e1000_hw *hw) {
  return InitParams(hw, hw->mac.ops.init_params, "e1000_init_mac_params", "mac.init_mac_params", "MAC");
}

int32_t e1000_init_nvm_params(e1000_hw *hw) {
  // Set before the hook runs, so a delay chosen by the family's own set-up wins over this default.
  hw->nvm.semaphore_delay = 10;
  return InitParams(hw, hw->nvm.ops.init_params, "e1000_init_nvm_params", "nvm.init_nvm_params", "NVM");
}

int32_t e1000_init_phy_params(e1000_hw *hw) {
  return InitParams(hw, hw->phy.ops.init_params, "e1000_init_phy_params", "phy.init_phy_params", "PHY");
}

int32_t e1000_init_mbx_params(e1000_hw *hw) {
  return InitParams(hw, hw->mbx.ops.init_params, "e1000_init_mbx_params", "mbx.init_mbx_params", "Mailbox");
}

// Needs mac.type to be set. The generic tables go in first and the family then overrides its own
// slots; the other way round, the generic entries would overwrite the family's. For a refused type
// the generic tables stay installed, so the caller must rely on the return value and not on the
// slots being filled.
int32_t e1000_init_operations(e1000_hw *hw) {
  e1000_init_mac_ops_generic(hw);
  e1000_init_phy_ops_generic(hw);
  e1000_init_nvm_ops_generic(hw);
  e1000_init_mbx_ops_generic(hw);
  // Only the 82575 and I210 families are served: the older families'
  // devices (the ICH/PCH parts among them) are refused here.
  switch (hw->mac.type) {
    case e1000_82575:
    case e1000_82576:
    case e1000_82580:
    case e1000_i350:
    case e1000_i354:
      e1000_init_function_pointers_82575(hw);
      return E1000_SUCCESS;
    case e1000_i210:
    case e1000_i211:
      e1000_init_function_pointers_i210(hw);
      return E1000_SUCCESS;
    default:
      DEBUGOUT("Hardware not supported\n");
      return E1000_ERR_CONFIG;
  }
}

// Stops at the first failure, leaving later layers without parameters. MAC comes before PHY
// because the 82575 family's PHY set-up already reads the PHY, using the MAC table's semaphore
// operations.
int32_t e1000_init_all_params(e1000_hw *hw) {
  int32_t ret = e1000_init_mac_params(hw);
  if (!ret) ret = e1000_init_nvm_params(hw);
  if (!ret) ret = e1000_init_phy_params(hw);
  if (!ret) ret = e1000_init_mbx_params(hw);
  return ret;
}

// The caller fills in device_id and hw_addr first. With init_device false the call ends once the
// operation tables are installed; the parameter set-ups, which may access the hardware, are left
// for a later e1000_init_all_params.
int32_t e1000_setup_init_funcs(e1000_hw *hw, bool init_device) {
  int32_t ret = e1000_set_mac_type(hw);
  if (ret) {
    DEBUGOUT("ERROR: MAC type could not be set properly.\n");
    return ret;
  }
  // Checked before any table is installed, since the parameter set-ups read registers. mac.type
  // has already been set by this point, so it remains valid after this error.
  if (!hw->hw_addr) {
    DEBUGOUT("ERROR: Registers not mapped\n");
    return E1000_ERR_CONFIG;
  }
  ret = e1000_init_operations(hw);
  if (!ret && init_device) ret = e1000_init_all_params(hw);
  return ret;
}

// Bus information counts as optional: with no operation the call succeeds and the bus fields stay
// as they were.
int32_t e1000_get_bus_info(e1000_hw *hw) {
  return hw->mac.ops.get_bus_info ? hw->mac.ops.get_bus_info(hw) : E1000_SUCCESS;
}

// Without an operation data is left untouched, so the error is what tells the caller not to use
// the buffer.
int32_t e1000_read_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return hw->nvm.ops.read ? hw->nvm.ops.read(hw, offset, words, data) : E1000_ERR_CONFIG;
}

// A missing write operation answers success, unlike read, validate and update. Success therefore
// means only that no error occurred, not that words reached the NVM.
int32_t e1000_write_nvm(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return hw->nvm.ops.write ? hw->nvm.ops.write(hw, offset, words, data) : E1000_SUCCESS;
}

int32_t e1000_validate_nvm_checksum(e1000_hw *hw) {
  return hw->nvm.ops.validate ? hw->nvm.ops.validate(hw) : E1000_ERR_CONFIG;
}

int32_t e1000_update_nvm_checksum(e1000_hw *hw) {
  return hw->nvm.ops.update ? hw->nvm.ops.update(hw) : E1000_ERR_CONFIG;
}

int32_t e1000_read_phy_reg(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  if (hw->phy.ops.read_reg) return hw->phy.ops.read_reg(hw, offset, data);
  // No operation: nothing was read, so the caller gets a defined 0.
  if (data) *data = 0;
  return E1000_SUCCESS;
}

// As with the NVM write, a missing operation is answered with success and nothing is written.
int32_t e1000_write_phy_reg(e1000_hw *hw, uint32_t offset, uint16_t data) {
  return hw->phy.ops.write_reg ? hw->phy.ops.write_reg(hw, offset, data) : E1000_SUCCESS;
}

void e1000_read_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value) {
  // A word must lie inside the 256-byte header and start on an even byte.
  if (reg > 254 || (reg & 1)) {
    *value = 0;
    return;
  }
  // hw->back must already point to the owning adapter, whose Location selects the PCI device.
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)hw->back;
  uint32_t dword = 0;
  // The word is fetched as part of its aligned dword, with byte enables for just the two bytes
  // wanted. Offset 6 gives dword 1, enables 0xC and the upper 16 bits; offset 4 gives dword 1,
  // enables 0x3 and the lower 16. After the check above, reg & 3 can only be 0 or 2. dword starts
  // at 0, so a read that stores nothing yields 0.
  const uint32_t enables = (reg & 3) ? 0xC : 0x3;
  NalReadPciConfigDwordMasked(adapter->Location, reg / 4, enables, &dword);
  *value = static_cast<uint16_t>((reg & 3) ? dword >> 16 : dword & 0xFFFF);
}

// Hands the offset and the word to the NAL directly, without the dword split used for reading.
// value is only read.
void e1000_write_pci_cfg(e1000_hw *hw, uint32_t reg, uint16_t *value) {
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)hw->back;
  NalWritePciConfigWord(adapter->Location, reg, *value);
}

// ---- the remaining wrappers: one operation each, a fixed answer when the
// family has none.

void e1000_clear_vfta(e1000_hw *hw) {
  // Void wrappers like this one cannot report a missing operation; the call then simply has no
  // effect.
  if (hw->mac.ops.clear_vfta) hw->mac.ops.clear_vfta(hw);
}

// Link, reset and initialization calls answer with an error when the operation is missing, because
// a caller must not go on as if the hardware had been checked or brought up.
int32_t e1000_check_for_link(e1000_hw *hw) {
  return hw->mac.ops.check_for_link ? hw->mac.ops.check_for_link(hw) : E1000_ERR_CONFIG;
}

int32_t e1000_reset_hw(e1000_hw *hw) { return hw->mac.ops.reset_hw ? hw->mac.ops.reset_hw(hw) : E1000_ERR_CONFIG; }

int32_t e1000_init_hw(e1000_hw *hw) { return hw->mac.ops.init_hw ? hw->mac.ops.init_hw(hw) : E1000_ERR_CONFIG; }

int32_t e1000_setup_link(e1000_hw *hw) {
  return hw->mac.ops.setup_link ? hw->mac.ops.setup_link(hw) : E1000_ERR_CONFIG;
}

// On the error answer speed and duplex are not written, so they hold whatever the caller put
// there.
int32_t e1000_get_speed_and_duplex(e1000_hw *hw, uint16_t *speed, uint16_t *duplex) {
  return hw->mac.ops.get_link_up_info ? hw->mac.ops.get_link_up_info(hw, speed, duplex) : E1000_ERR_CONFIG;
}

// The LED calls treat a missing operation as nothing to do and return success, so code that blinks
// or restores LEDs needs no special case for such a family.
int32_t e1000_setup_led(e1000_hw *hw) { return hw->mac.ops.setup_led ? hw->mac.ops.setup_led(hw) : E1000_SUCCESS; }
int32_t e1000_cleanup_led(e1000_hw *hw) {
  return hw->mac.ops.cleanup_led ? hw->mac.ops.cleanup_led(hw) : E1000_SUCCESS;
}
int32_t e1000_blink_led(e1000_hw *hw) { return hw->mac.ops.blink_led ? hw->mac.ops.blink_led(hw) : E1000_SUCCESS; }
int32_t e1000_id_led_init(e1000_hw *hw) {
  return hw->mac.ops.id_led_init ? hw->mac.ops.id_led_init(hw) : E1000_SUCCESS;
}
int32_t e1000_led_on(e1000_hw *hw) { return hw->mac.ops.led_on ? hw->mac.ops.led_on(hw) : E1000_SUCCESS; }
int32_t e1000_led_off(e1000_hw *hw) { return hw->mac.ops.led_off ? hw->mac.ops.led_off(hw) : E1000_SUCCESS; }

// Success is also the answer when no operation exists, in which case no address was stored.
int e1000_rar_set(e1000_hw *hw, uint8_t *addr, uint32_t index) {
  return hw->mac.ops.rar_set ? hw->mac.ops.rar_set(hw, addr, index) : E1000_SUCCESS;
}

// A table without a mailbox transfer moves nothing: that is a failure.
int32_t e1000_read_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  return hw->mbx.ops.read ? hw->mbx.ops.read(hw, msg, size, mbx_id) : E1000_ERR_CONFIG;
}
int32_t e1000_write_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  return hw->mbx.ops.write ? hw->mbx.ops.write(hw, msg, size, mbx_id) : E1000_ERR_CONFIG;
}

void e1000_clear_hw_counters(e1000_hw *hw) {
  if (hw->mac.ops.clear_hw_cntrs) hw->mac.ops.clear_hw_cntrs(hw);
}

void e1000_shutdown_fiber_serdes_link(e1000_hw *hw) {
  if (hw->mac.ops.shutdown_serdes) hw->mac.ops.shutdown_serdes(hw);
}

// Success without an operation means no new sensor data was gathered.
int32_t e1000_get_thermal_sensor_data(e1000_hw *hw) {
  return hw->mac.ops.get_thermal_sensor_data ? hw->mac.ops.get_thermal_sensor_data(hw) : E1000_SUCCESS;
}

// A missing acquire counts as success and a missing release does nothing, so callers can bracket
// their PHY access the same way for a family without a semaphore.
int32_t e1000_acquire_phy(e1000_hw *hw) { return hw->phy.ops.acquire ? hw->phy.ops.acquire(hw) : E1000_SUCCESS; }

void e1000_release_phy(e1000_hw *hw) {
  if (hw->phy.ops.release) hw->phy.ops.release(hw);
}

int32_t e1000_phy_hw_reset(e1000_hw *hw) { return hw->phy.ops.reset ? hw->phy.ops.reset(hw) : E1000_SUCCESS; }

int32_t e1000_phy_commit(e1000_hw *hw) { return hw->phy.ops.commit ? hw->phy.ops.commit(hw) : E1000_SUCCESS; }

// The PHY is powered before the link is set up, since link set-up needs a running PHY. The two
// steps are independent: either may be missing, and the result of setup_link is dropped, so
// callers must check the link separately.
void e1000_power_up_phy(e1000_hw *hw) {
  if (hw->phy.ops.power_up) hw->phy.ops.power_up(hw);
  if (hw->mac.ops.setup_link) hw->mac.ops.setup_link(hw);
}

// Has no slot in the operation tables: the generic reader is used for every family.
int32_t e1000_read_pba_string(e1000_hw *hw, uint8_t *pba_num, uint32_t pba_num_size) {
  return e1000_read_pba_string_generic(hw, pba_num, pba_num_size);
}

int32_t e1000_get_protected_block_size(e1000_hw *hw, e1000_nvm_protected_block *block, uint16_t *image,
                                       uint32_t image_words) {
  // The four protected-block calls share one pattern: fetch the slot once, call it if set,
  // otherwise return a configuration error with the caller's buffers untouched.
  const auto op = hw->nvm.ops.get_protected_block_size;
  return op ? op(hw, block, image, image_words) : E1000_ERR_CONFIG;
}

int32_t e1000_get_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t *count, uint32_t kind_mask,
                                   uint16_t *image, uint32_t image_words) {
  // When the slot is empty count is not written either, so it must not be used after an error.
  const auto op = hw->nvm.ops.get_protected_blocks;
  return op ? op(hw, blocks, count, kind_mask, image, image_words) : E1000_ERR_CONFIG;
}

int32_t e1000_read_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                    uint32_t image_words) {
  const auto op = hw->nvm.ops.read_protected_blocks;
  return op ? op(hw, blocks, count, image, image_words) : E1000_ERR_CONFIG;
}

int32_t e1000_write_protected_blocks(e1000_hw *hw, e1000_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                     uint32_t image_words) {
  // Here, unlike in e1000_write_nvm, a missing operation is an error, so a caller is not told that
  // protected blocks were written when none were.
  const auto op = hw->nvm.ops.write_protected_blocks;
  return op ? op(hw, blocks, count, image, image_words) : E1000_ERR_CONFIG;
}
