// The 10-gigabit hardware code's front: register access for the shared code,
// the MAC-type decision, the per-MAC set-up dispatch and the thin wrappers
// through which the NAL module calls the operation tables.
#include "adapters/module3/ixgbe_api.h"

#include <string.h>

#include "src/adapter_i.h"
#include "src/efi2/nalos.h"

namespace {

// The entries are positional: hw->mvals ends up as a plain uint32_t pointer to one of these
// tables, so a reader finds a value by its index alone. All four tables must therefore keep the
// same entries in the same order, and a new entry has to be added to each at the same position.
// This table also serves the 82598 and is the default for a device id that no row lists.
constexpr ixgbe_mac_reg_offsets kRegs82599 = {
    0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 1, 2, 4, 0x1000000,
    0x2000000, 0x4000000, 0x11088, 0x1108C, 1,       2,       4,       8,       0, 0, 0, 0x28};
// Differs from the 82599 table only in the ninth to fourteenth entries, each shifted left by one
// bit: 1, 2, 4 become 2, 4, 8 and 0x1000000 becomes 0x2000000.
constexpr ixgbe_mac_reg_offsets kRegsX540 = {
    0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 2, 4, 8, 0x2000000,
    0x4000000, 0x8000000, 0x11088, 0x1108C, 1,       2,       4,       8,       0, 0, 0, 0x28};
// The first fourteen entries equal the X540's; the last ten all differ, from 0x11508 to the final
// 0x15F5C. The three entries that are zero in the two older tables are in use here.
constexpr ixgbe_mac_reg_offsets kRegsX550 = {
    0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 2,     4,     8,      0x2000000,
    0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C};
// Only the first eight entries differ from the X550 table, so a change to the later sixteen in one
// of the two probably concerns the other as well.
constexpr ixgbe_mac_reg_offsets kRegsX550EMa = {
    0x15FF8,   0x15F68,   0x15F64, 0x15F6C, 0x15FEC, 0x15F70, 0x15F78, 0x15F74, 2,     4,     8,      0x2000000,
    0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C};

// One MAC type with the register table and the PCI device ids that select it. Several rows may
// share a table, as the X550, the X550EM_x and their virtual functions do.
struct MacTypeRow {
  uint32_t Type;
  // A pointer and not a copy; the tables have static storage, so the address that
  // ixgbe_set_mac_type hands to hw->mvals stays valid for the life of the program.
  const uint32_t *Regs;
  // Sized for the longest row, the 82599EB's, which fills all 19 places. Shorter rows are padded
  // with zeros by the initialiser, so 0 means an empty place and cannot be listed as an id. A
  // twentieth id in a row needs a larger array.
  uint16_t Ids[19];
};

// clang-format off
constexpr MacTypeRow kMacTypes[] = {
    {ixgbe_mac_82598EB, kRegs82599,
     {0x10B6, 0x10C6, 0x10C7, 0x10C8, 0x10DB, 0x10DD, 0x10E1, 0x10EC, 0x10F1, 0x10F4, 0x1508, 0x150B}},
    {ixgbe_mac_82599EB, kRegs82599,
     {0x10D8, 0x10F7, 0x10F8, 0x10F9, 0x10FA, 0x10FB, 0x10FC, 0x1507, 0x1514, 0x1517, 0x151C, 0x1529, 0x152A, 0x154A,
      0x154D, 0x1557, 0x1558, 0x155D, 0xF0C4}},
    {ixgbe_mac_82599_vf, kRegs82599, {0x10ED, 0x152E}},
    {ixgbe_mac_X540, kRegsX540, {0x1512, 0x1528, 0x155C, 0x1560, 0xF0C2}},
    {ixgbe_mac_X540_vf, kRegsX540, {0x1515, 0x1530}},
    {ixgbe_mac_X550, kRegsX550, {0x1562, 0x1563, 0x15D1, 0xF0C6}},
    {ixgbe_mac_X550EM_x, kRegsX550,
     {0x15A7, 0x15AA, 0x15AB, 0x15AC, 0x15AD, 0x15AE, 0x15B0, 0xF0C7}},
    {ixgbe_mac_X550EM_a, kRegsX550EMa,
     {0x1306, 0x1307, 0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7, 0x15C8, 0x15CA, 0x15CC, 0x15CE, 0x15E4, 0x15E5,
      0xF0C9}},
    {ixgbe_mac_X550_vf, kRegsX550, {0x1564, 0x1565}},
    {ixgbe_mac_X550EM_x_vf, kRegsX550, {0x15A8, 0x15A9}},
    {ixgbe_mac_X550EM_a_vf, kRegsX550EMa, {0x15B4, 0x15C5}},
};
// clang-format on

}  // namespace

// ---- Platform services for the shared code -------------------------------------------

uint32_t IXGBE_READ_REG(ixgbe_hw *hw, uint32_t reg) {
  // Preset to all ones, so that if the read stores nothing the caller gets 0xFFFFFFFF, the value a
  // PCI Express read of an absent device usually gives. The status of the NAL call is not passed
  // on, so this value is the only hint of a failure, and a register that really holds all ones
  // looks the same.
  uint32_t value = 0xFFFFFFFF;
  NalReadMacRegister32(hw->back, reg, &value);
  return value;
}

// hw->back is the NAL handle of the adapter and must be set before the first register access. The
// status of the write is dropped, so a caller that needs certainty has to read the register back.
void IXGBE_WRITE_REG(ixgbe_hw *hw, uint32_t reg, uint32_t value) { NalWriteMacRegister32(hw->back, reg, value); }

void usec_delay(uint32_t microseconds) { NalDelayMicroseconds(microseconds); }
void msec_delay(uint32_t milliseconds) { NalDelayMilliseconds(milliseconds); }

uint16_t IXGBE_READ_PCIE_WORD(ixgbe_hw *hw, uint32_t offset) {
  // Stays 0 when the handle yields no adapter structure. This default differs from that of
  // IXGBE_READ_REG, so a test for all ones does not detect a missing adapter here.
  uint16_t value = 0;
  // Configuration space is addressed by the adapter's PCI location, not by the handle, which is
  // why the handle is first turned into the structure.
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(hw->back);
  if (adapter) NalReadPciConfigWord(adapter->Location, offset, &value);
  return value;
}

void IXGBE_WRITE_PCIE_WORD(ixgbe_hw *hw, uint32_t offset, uint16_t value) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(hw->back);
  // Without an adapter structure the write is skipped silently; the void return gives the caller
  // no sign of it.
  if (adapter) NalWritePciConfigWord(adapter->Location, offset, value);
}

// ---- MAC type and set-up -------------------------------------------------------------------

int32_t ixgbe_set_mac_type(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_set_mac_type");
  // 0x8086 is the PCI vendor id that all rows belong to, as device ids are unique only within one
  // vendor. This return comes before any write, so both hw->mac.type and hw->mvals are left as
  // they were.
  if (hw->vendor_id != 0x8086) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Unsupported vendor id: %x\n", "ixgbe_set_mac_type", hw->vendor_id);
    return IXGBE_ERR_DEVICE_NOT_SUPPORTED;
  }
  // Set before the search so that hw->mvals points to a usable table even when the device id turns
  // out to be unknown.
  hw->mvals = kRegs82599;
  int32_t result = IXGBE_ERR_DEVICE_NOT_SUPPORTED;
  for (const MacTypeRow &row : kMacTypes) {
    for (uint16_t id : row.Ids) {
      // The test for zero skips the padding at the end of shorter rows. Without it a device id of
      // 0 would match every padded row and end up as the last one, ixgbe_mac_X550EM_a_vf.
      if (id != 0 && id == hw->device_id) {
        // The loops run on after a match, so an id listed in two rows would take the later one.
        // The ids are distinct at present, and new ones should stay so.
        hw->mac.type = row.Type;
        hw->mvals = row.Regs;
        result = IXGBE_SUCCESS;
      }
    }
  }
  if (result != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Unsupported device id: %x\n", "ixgbe_set_mac_type", hw->device_id);
  // Printed for a known and an unknown device id alike; after a failed search the type shown is
  // the one hw held before the call.
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: ixgbe_set_mac_type found mac: %d, returns: %d\n", "ixgbe_set_mac_type",
                (int)hw->mac.type, (int)result);
  return result;
}

// Decides the MAC type and then lets the matching set-up function fill the operation tables that
// the wrappers below call through. It has to run before those wrappers are of use, with the PCI
// ids already in hw. The returned status is that of the set-up function, or
// IXGBE_ERR_DEVICE_NOT_SUPPORTED when the type has no case here.
int32_t ixgbe_init_shared_code(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_shared_code");
  ixgbe_set_mac_type(hw);
  int32_t status;
  switch (hw->mac.type) {
    case ixgbe_mac_82599EB:
      status = ixgbe_init_ops_82599(hw);
      break;
    case ixgbe_mac_X540:
      status = ixgbe_init_ops_X540(hw);
      break;
    case ixgbe_mac_X550:
      status = ixgbe_init_ops_X550(hw);
      break;
    case ixgbe_mac_X550EM_x:
      status = ixgbe_init_ops_X550EM_x(hw);
      break;
    case ixgbe_mac_X550EM_a:
      status = ixgbe_init_ops_X550EM_a(hw);
      break;
    // The 82598 and the virtual functions keep what the generic set-up gives;
    // a virtual function waits like a slow device.
    case ixgbe_mac_82598EB:
      status = ixgbe_init_ops_generic(hw);
      break;
    case ixgbe_mac_82599_vf:
    case ixgbe_mac_X540_vf:
    case ixgbe_mac_X550_vf:
    case ixgbe_mac_X550EM_x_vf:
    case ixgbe_mac_X550EM_a_vf:
      status = ixgbe_init_ops_generic(hw);
      // Written after the generic set-up, so that it stands whatever that call stored in the
      // field. It is set even if the set-up returned an error.
      hw->mac.slow_device = true;
      break;
    // Reached when hw->mac.type is none of the types in kMacTypes. No set-up function runs, so the
    // operation tables stay as the caller left them.
    default:
      status = IXGBE_ERR_DEVICE_NOT_SUPPORTED;
      break;
  }
  // Comes after the switch and so replaces any value a set-up function may have stored; a limit
  // for one MAC type alone would have to be set below this line. The default case gets it too.
  hw->mac.max_link_up_time = 90;
  return status;
}

// ---- Wrappers ------------------------------------------------------------------------

#define IXGBE_CALL(table, op, ...) ((table).op ? (table).op(hw, ##__VA_ARGS__) : IXGBE_NOT_IMPLEMENTED)

// This and the wrappers below go through IXGBE_CALL, which tests the operation's pointer and
// returns IXGBE_NOT_IMPLEMENTED if it is null. The macro passes a variable named hw by itself, so
// each function using it must call its parameter hw. The table expression is evaluated twice and
// should have no side effects.
int32_t ixgbe_get_bus_info(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, get_bus_info); }
int32_t ixgbe_get_mac_addr(ixgbe_hw *hw, uint8_t *mac_addr) { return IXGBE_CALL(hw->mac.ops, get_mac_addr, mac_addr); }
uint32_t ixgbe_get_media_type(ixgbe_hw *hw) {
  // The result is a media type and not a status, so a missing operation is reported as the unknown
  // type; IXGBE_NOT_IMPLEMENTED would look like a media value.
  return hw->mac.ops.get_media_type ? hw->mac.ops.get_media_type(hw) : ixgbe_media_type_unknown;
}
int32_t ixgbe_get_link_capabilities(ixgbe_hw *hw, uint32_t *speed, bool *autoneg) {
  return IXGBE_CALL(hw->mac.ops, get_link_capabilities, speed, autoneg);
}
int32_t ixgbe_acquire_swfw_semaphore(ixgbe_hw *hw, uint32_t mask) {
  // The operation is named acquire_swfw_sync although the wrapper says semaphore; both names stand
  // for the same slot.
  return IXGBE_CALL(hw->mac.ops, acquire_swfw_sync, mask);
}
void ixgbe_release_swfw_semaphore(ixgbe_hw *hw, uint32_t mask) {
  // The operations without a result are tested by hand, because IXGBE_CALL needs a value to
  // return. A missing one makes the call do nothing.
  if (hw->mac.ops.release_swfw_sync) hw->mac.ops.release_swfw_sync(hw, mask);
}
int32_t ixgbe_get_device_caps(ixgbe_hw *hw, uint16_t *caps) { return IXGBE_CALL(hw->mac.ops, get_device_caps, caps); }
int32_t ixgbe_init_hw(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, init_hw); }
int32_t ixgbe_reset_hw(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, reset_hw); }
int32_t ixgbe_start_hw(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, start_hw); }
int32_t ixgbe_clear_hw_cntrs(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, clear_hw_cntrs); }
uint64_t ixgbe_get_supported_physical_layer(ixgbe_hw *hw) {
  // The result is a set of layer bits, so 0, no layer, stands for a missing operation.
  return hw->mac.ops.get_supported_physical_layer ? hw->mac.ops.get_supported_physical_layer(hw) : 0;
}
int32_t ixgbe_get_san_mac_addr(ixgbe_hw *hw, uint8_t *san_mac_addr) {
  return IXGBE_CALL(hw->mac.ops, get_san_mac_addr, san_mac_addr);
}
int32_t ixgbe_set_san_mac_addr(ixgbe_hw *hw, uint8_t *san_mac_addr) {
  return IXGBE_CALL(hw->mac.ops, set_san_mac_addr, san_mac_addr);
}
int32_t ixgbe_stop_adapter(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, stop_adapter); }
int32_t ixgbe_read_analog_reg8(ixgbe_hw *hw, uint32_t reg, uint8_t *val) {
  return IXGBE_CALL(hw->mac.ops, read_analog_reg8, reg, val);
}
int32_t ixgbe_write_analog_reg8(ixgbe_hw *hw, uint32_t reg, uint8_t val) {
  return IXGBE_CALL(hw->mac.ops, write_analog_reg8, reg, val);
}
int32_t ixgbe_enable_rx_dma(ixgbe_hw *hw, uint32_t regval) { return IXGBE_CALL(hw->mac.ops, enable_rx_dma, regval); }
void ixgbe_flap_tx_laser(ixgbe_hw *hw) {
  if (hw->mac.ops.flap_tx_laser) hw->mac.ops.flap_tx_laser(hw);
}
int32_t ixgbe_setup_link(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  return IXGBE_CALL(hw->mac.ops, setup_link, speed, autoneg_wait_to_complete);
}
int32_t ixgbe_setup_mac_link(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  return IXGBE_CALL(hw->mac.ops, setup_mac_link, speed, autoneg_wait_to_complete);
}
int32_t ixgbe_check_link(ixgbe_hw *hw, uint32_t *speed, bool *link_up, bool link_up_wait_to_complete) {
  return IXGBE_CALL(hw->mac.ops, check_link, speed, link_up, link_up_wait_to_complete);
}
void ixgbe_set_rate_select_speed(ixgbe_hw *hw, uint32_t speed) {
  if (hw->mac.ops.set_rate_select_speed) hw->mac.ops.set_rate_select_speed(hw, speed);
}
int32_t ixgbe_setup_fc(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, setup_fc); }
int32_t ixgbe_read_iosf_sb_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *phy_data) {
  return IXGBE_CALL(hw->mac.ops, read_iosf_sb_reg, reg_addr, device_type, phy_data);
}
int32_t ixgbe_write_iosf_sb_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t phy_data) {
  return IXGBE_CALL(hw->mac.ops, write_iosf_sb_reg, reg_addr, device_type, phy_data);
}

int32_t ixgbe_led_on(ixgbe_hw *hw, uint32_t index) { return IXGBE_CALL(hw->mac.ops, led_on, index); }
int32_t ixgbe_led_off(ixgbe_hw *hw, uint32_t index) { return IXGBE_CALL(hw->mac.ops, led_off, index); }
void ixgbe_disable_rx(ixgbe_hw *hw) {
  if (hw->mac.ops.disable_rx) hw->mac.ops.disable_rx(hw);
}
void ixgbe_enable_rx(ixgbe_hw *hw) {
  if (hw->mac.ops.enable_rx) hw->mac.ops.enable_rx(hw);
}

int32_t ixgbe_identify_phy(ixgbe_hw *hw) {
  // Identification is done once: as soon as hw->phy.type is known, later calls return success
  // without touching the hardware. To force a new identification, the type must first be set back
  // to ixgbe_phy_unknown.
  if (hw->phy.type != ixgbe_phy_unknown) return IXGBE_SUCCESS;
  return IXGBE_CALL(hw->phy.ops, identify);
}
int32_t ixgbe_read_phy_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  // The trigger is the id while ixgbe_identify_phy itself looks at the type. With a known type and
  // an id of 0 the call therefore returns at once and the register read goes ahead. The result of
  // the identification is ignored; what counts is whether a read_reg operation is there.
  if (hw->phy.id == 0) ixgbe_identify_phy(hw);
  return IXGBE_CALL(hw->phy.ops, read_reg, reg_addr, device_type, phy_data);
}
int32_t ixgbe_write_phy_reg(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  // Same rule as for the read, so a first access of either kind can trigger the identification.
  if (hw->phy.id == 0) ixgbe_identify_phy(hw);
  return IXGBE_CALL(hw->phy.ops, write_reg, reg_addr, device_type, phy_data);
}
int32_t ixgbe_reset_phy(ixgbe_hw *hw) {
  // Any failure to identify becomes IXGBE_ERR_PHY, a missing identify operation included. The
  // order of the two tests matters: a PHY of known type goes straight to its reset.
  if (hw->phy.type == ixgbe_phy_unknown && ixgbe_identify_phy(hw) != IXGBE_SUCCESS) return IXGBE_ERR_PHY;
  return IXGBE_CALL(hw->phy.ops, reset);
}
int32_t ixgbe_get_phy_firmware_version(ixgbe_hw *hw, uint16_t *firmware_version) {
  return IXGBE_CALL(hw->phy.ops, get_firmware_version, firmware_version);
}
int32_t ixgbe_setup_phy_link(ixgbe_hw *hw) { return IXGBE_CALL(hw->phy.ops, setup_link); }
int32_t ixgbe_setup_phy_internal_link(ixgbe_hw *hw) {
  // Unlike the other PHY wrappers this one reports success for a missing operation, so a port with
  // no internal link to set up does not fail its caller.
  return hw->phy.ops.setup_internal_link ? hw->phy.ops.setup_internal_link(hw) : IXGBE_SUCCESS;
}
int32_t ixgbe_setup_phy_link_speed(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  return IXGBE_CALL(hw->phy.ops, setup_link_speed, speed, autoneg_wait_to_complete);
}
int32_t ixgbe_set_phy_power(ixgbe_hw *hw, bool on) { return IXGBE_CALL(hw->phy.ops, set_phy_power, on); }
int32_t ixgbe_handle_lasi(ixgbe_hw *hw) { return IXGBE_CALL(hw->phy.ops, handle_lasi); }
int32_t ixgbe_read_i2c_byte_unlocked(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t *data) {
  return IXGBE_CALL(hw->phy.ops, read_i2c_byte_unlocked, offset, addr, data);
}
int32_t ixgbe_write_i2c_byte_unlocked(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t data) {
  return IXGBE_CALL(hw->phy.ops, write_i2c_byte_unlocked, offset, addr, data);
}
int32_t ixgbe_read_i2c_byte(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t *data) {
  return IXGBE_CALL(hw->phy.ops, read_i2c_byte, offset, addr, data);
}
int32_t ixgbe_write_i2c_byte(ixgbe_hw *hw, uint8_t offset, uint8_t addr, uint8_t data) {
  return IXGBE_CALL(hw->phy.ops, write_i2c_byte, offset, addr, data);
}
int32_t ixgbe_read_i2c_eeprom(ixgbe_hw *hw, uint8_t offset, uint8_t *data) {
  return IXGBE_CALL(hw->phy.ops, read_i2c_eeprom, offset, data);
}
int32_t ixgbe_write_i2c_eeprom(ixgbe_hw *hw, uint8_t offset, uint8_t data) {
  return IXGBE_CALL(hw->phy.ops, write_i2c_eeprom, offset, data);
}
int32_t ixgbe_read_i2c_combined(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val) {
  // The combined accesses are looked up in hw->link.ops and not in hw->phy.ops like the byte
  // accesses above, so a set-up function has to fill that table separately.
  return IXGBE_CALL(hw->link.ops, read_link, addr, reg, val);
}
int32_t ixgbe_write_i2c_combined(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val) {
  return IXGBE_CALL(hw->link.ops, write_link, addr, reg, val);
}

int32_t ixgbe_init_eeprom_params(ixgbe_hw *hw) { return IXGBE_CALL(hw->eeprom.ops, init_params); }
int32_t ixgbe_read_eeprom(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  return IXGBE_CALL(hw->eeprom.ops, read, offset, data);
}
int32_t ixgbe_read_eeprom_buffer(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return IXGBE_CALL(hw->eeprom.ops, read_buffer, offset, words, data);
}
int32_t ixgbe_write_eeprom(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  return IXGBE_CALL(hw->eeprom.ops, write, offset, data);
}
int32_t ixgbe_write_eeprom_buffer(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  return IXGBE_CALL(hw->eeprom.ops, write_buffer, offset, words, data);
}
int32_t ixgbe_validate_eeprom_checksum(ixgbe_hw *hw, uint16_t *checksum_val) {
  return IXGBE_CALL(hw->eeprom.ops, validate_checksum, checksum_val);
}
int32_t ixgbe_update_eeprom_checksum(ixgbe_hw *hw) { return IXGBE_CALL(hw->eeprom.ops, update_checksum); }
int32_t ixgbe_get_protected_block_size(ixgbe_hw *hw, ixgbe_nvm_protected_block *block, uint16_t *image,
                                       uint32_t image_words) {
  // The protected-block wrappers pass the image pointer and its length on unexamined; whether a
  // null image is allowed is up to the operation.
  return IXGBE_CALL(hw->eeprom.ops, get_protected_block_size, block, image, image_words);
}
int32_t ixgbe_get_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t *count, uint32_t mask,
                                   uint16_t *image, uint32_t image_words) {
  return IXGBE_CALL(hw->eeprom.ops, get_protected_blocks, blocks, count, mask, image, image_words);
}
int32_t ixgbe_read_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                    uint32_t image_words) {
  return IXGBE_CALL(hw->eeprom.ops, read_protected_blocks, blocks, count, image, image_words);
}
int32_t ixgbe_write_protected_blocks(ixgbe_hw *hw, ixgbe_nvm_protected_block *blocks, uint32_t count, uint16_t *image,
                                     uint32_t image_words) {
  return IXGBE_CALL(hw->eeprom.ops, write_protected_blocks, blocks, count, image, image_words);
}

int32_t ixgbe_set_vmdq(ixgbe_hw *hw, uint32_t rar, uint32_t vmdq) {
  return IXGBE_CALL(hw->mac.ops, set_vmdq, rar, vmdq);
}
int32_t ixgbe_clear_vmdq(ixgbe_hw *hw, uint32_t rar, uint32_t vmdq) {
  return IXGBE_CALL(hw->mac.ops, clear_vmdq, rar, vmdq);
}
int32_t ixgbe_clear_vfta(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, clear_vfta); }
int32_t ixgbe_init_uta_tables(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, init_uta_tables); }
int32_t ixgbe_get_thermal_sensor_data(ixgbe_hw *hw) { return IXGBE_CALL(hw->mac.ops, get_thermal_sensor_data); }

// The three counts are read from hw->mac without a call through a table and without a status. They
// are meaningful only once the set-up has stored them.
uint32_t ixgbe_get_num_of_tx_queues(ixgbe_hw *hw) { return hw->mac.max_tx_queues; }
uint32_t ixgbe_get_num_of_rx_queues(ixgbe_hw *hw) { return hw->mac.max_rx_queues; }
uint32_t ixgbe_get_num_rx_addrs(ixgbe_hw *hw) { return hw->mac.num_rar_entries; }
int32_t ixgbe_set_rar(ixgbe_hw *hw, uint32_t index, uint8_t *addr, uint32_t vmdq, uint32_t enable_addr) {
  // The index is not compared with hw->mac.num_rar_entries here; the caller or the operation has
  // to keep it in range.
  return IXGBE_CALL(hw->mac.ops, set_rar, index, addr, vmdq, enable_addr);
}
