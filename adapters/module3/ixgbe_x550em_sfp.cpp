// The X550EM SFP+ ports' link: the module the cage holds decides the
// equalisation (a direct-attach cable is linear, an optical module is not),
// set in the X550EM_x board's CS4227 retimer or the X550EM_a's PHY, then the
// internal PHY is set to the speed.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Sets up an SFP+ port's link from the module found in the cage. Both link functions first call
// CheckModule, which yields the linear flag and stops quietly on an empty cage; the flag then
// selects an equalisation mode, and a separate call sets the speed. On the X550EM_x the mode goes
// through WriteRetimer, on the X550EM_a through PHY registers or the sideband, depending on the
// board. ixgbe_setup_sfp_modules_X550em makes the same module check before it installs the link
// operations.
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_INT_PHY_MODE = 1u << 24;

// CS4227 registers of port 0; port 1's sit 0x1000 above.
constexpr uint16_t IXGBE_CS4227_PORT_STRIDE = 0x1000;
constexpr uint16_t IXGBE_CS4227_LINE_SPARE22_MSB = 0x12AD;
constexpr uint16_t IXGBE_CS4227_LINE_SPARE24_LSB = 0x12B0;
constexpr uint16_t IXGBE_CS4227_HOST_SPARE22_MSB = 0x1AAD;
constexpr uint16_t IXGBE_CS4227_HOST_SPARE24_LSB = 0x1AB0;
constexpr uint16_t IXGBE_CS4227_EDC_MODE_CX1 = 0x5;
constexpr uint16_t IXGBE_CS4227_EDC_MODE_SR = 0x9;
constexpr uint16_t IXGBE_CS4227_SPEED_1G = 0x8000;
constexpr uint16_t IXGBE_CS4227_SPEED_10G = 0;

// The X550EM_a's PHY, device 0: which register slice the port has.
constexpr uint32_t IXGBE_MDIO_ZERO_DEV_TYPE = 0x0;
constexpr uint32_t IXGBE_PHY_GLOBAL_ID = 0x19F;
constexpr uint16_t IXGBE_PHY_DUAL_INSTANCE = 0x10;
constexpr uint16_t IXGBE_PHY_EDC_MODE_KEEP = 0xFFF3;

// 0x15C4: 0x5054 bits 21:20 pick the SFI equalisation.
constexpr uint32_t IXGBE_KRM_PMD_FLX_MASK_ST20 = 0x5054;
// The keep mask clears bits 20 and 21 before the new choice is set, so an earlier choice cannot
// mix with it: 0x300001 becomes 0x100001 for an optical module and 0x000001 for a cable.
constexpr uint32_t kFlxEqKeep = ~0x300000u, kFlxEqNonLinear = 0x100000;

uint16_t EdcMode(bool linear) { return linear ? IXGBE_CS4227_EDC_MODE_CX1 : IXGBE_CS4227_EDC_MODE_SR; }

// Registers are passed as port 0 addresses and moved here for the other port: 0x12B0 becomes
// 0x22B0 when lan_id is not zero. A missing write operation gives IXGBE_NOT_IMPLEMENTED.
int32_t WriteRetimer(ixgbe_hw *hw, uint16_t reg, uint16_t value) {
  if (!hw->link.ops.write_link) return IXGBE_NOT_IMPLEMENTED;
  uint16_t slice = hw->bus.lan_id ? IXGBE_CS4227_PORT_STRIDE : 0;
  return hw->link.ops.write_link(hw, hw->link.addr, (uint16_t)(reg + slice), value);
}

// The module's kind; an empty cage is no error: there is no link to set up.
int32_t CheckModule(ixgbe_hw *hw, bool *linear, bool *present) {
  // The absent status is split off into the flag, so callers must test present as well as the
  // status; other errors, such as an unsupported module, pass through.
  int32_t status = ixgbe_supported_sfp_modules_X550em(hw, linear);
  *present = status != IXGBE_ERR_SFP_NOT_PRESENT;
  return *present ? status : IXGBE_SUCCESS;
}

}  // namespace

int32_t ixgbe_setup_mac_link_sfp_x550em(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_sfp_x550em");
  (void)autoneg_wait_to_complete;
  bool linear = false, present = false;
  int32_t status = CheckModule(hw, &linear, &present);
  if (status != IXGBE_SUCCESS || !present) return status;
  // In this mode the speed is set by the KR setup and the retimer needs only its line-side
  // equalisation; the host side is left alone.
  if (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_INT_PHY_MODE) {
    status = ixgbe_setup_kr_speed_x550em(hw, speed);
    if (status != IXGBE_SUCCESS) return status;
    return WriteRetimer(hw, IXGBE_CS4227_LINE_SPARE24_LSB, EdcMode(linear));
  }
  // Without that mode both sides of the retimer are written, line side first. Each write runs only
  // if the one before it succeeded, so the first error is the one returned and the internal PHY is
  // not touched after it.
  status = WriteRetimer(hw, IXGBE_CS4227_LINE_SPARE22_MSB, 0);
  if (status == IXGBE_SUCCESS) status = WriteRetimer(hw, IXGBE_CS4227_LINE_SPARE24_LSB, IXGBE_CS4227_EDC_MODE_SR);
  if (status == IXGBE_SUCCESS)
    status = WriteRetimer(hw, IXGBE_CS4227_HOST_SPARE22_MSB,
                          speed == IXGBE_LINK_SPEED_1GB_FULL ? IXGBE_CS4227_SPEED_1G : IXGBE_CS4227_SPEED_10G);
  // The module's kind is applied on the host side here, while the line side above gets the SR mode
  // whatever the module.
  if (status == IXGBE_SUCCESS) status = WriteRetimer(hw, IXGBE_CS4227_HOST_SPARE24_LSB, EdcMode(linear));
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_setup_ixfi_x550em(hw, speed);
}

int32_t ixgbe_setup_mac_link_sfp_x550a(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_sfp_x550a");
  (void)autoneg_wait_to_complete;
  bool linear = false, present = false;
  int32_t status = CheckModule(hw, &linear, &present);
  if (status != IXGBE_SUCCESS || !present) return status;
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_CORTINA_MDIO)) {
    status = ixgbe_setup_kr_speed_x550em(hw, speed);
    if (status != IXGBE_SUCCESS) return status;
    // 0 and 0xFFFF are refused as PHY addresses before the first register access, which would
    // otherwise go to no valid PHY.
    if (hw->phy.addr == 0 || hw->phy.addr == 0xFFFF) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid NW_MNG_IF_SEL.MDIO_PHY_ADD value\n",
                    "ixgbe_setup_mac_link_sfp_x550a");
      return IXGBE_ERR_PHY_ADDR_INVALID;
    }
    uint16_t id = 0;
    status = hw->phy.ops.read_reg(hw, IXGBE_PHY_GLOBAL_ID, IXGBE_MDIO_ZERO_DEV_TYPE, &id);
    if (status != IXGBE_SUCCESS) return status;
    // The port selects a 0x1000 step, and on a dual-instance PHY the instance adds 0x2000. Port 1
    // of instance 1 therefore uses 0x1000 + 0x2000 + 0x12B0 = 0x42B0.
    uint32_t slice = (uint32_t)hw->bus.lan_id << 12;
    if (id == IXGBE_PHY_DUAL_INSTANCE) slice += (uint32_t)hw->bus.instance_id << 13;
    uint32_t reg = slice + IXGBE_CS4227_LINE_SPARE24_LSB;
    uint16_t value = 0;
    status = hw->phy.ops.read_reg(hw, reg, IXGBE_MDIO_ZERO_DEV_TYPE, &value);
    if (status != IXGBE_SUCCESS) return status;
    // The mask clears bits 2 and 3, where the modes 0x5 and 0x9 differ. A register holding 0x0009
    // becomes 0x0001 and then 0x0005 for a cable; without the mask it would end as 0x000D.
    value = (uint16_t)((value & IXGBE_PHY_EDC_MODE_KEEP) | EdcMode(linear));
    status = hw->phy.ops.write_reg(hw, reg, IXGBE_MDIO_ZERO_DEV_TYPE, value);
    if (status != IXGBE_SUCCESS) return status;
    // The value read back is dropped; only the status of the read counts as the result.
    return hw->phy.ops.read_reg(hw, reg, IXGBE_MDIO_ZERO_DEV_TYPE, &value);
  }
  // The equalisation is written before the SFI setup, which does not run if this update fails.
  status = UpdatePortSideband(hw, IXGBE_KRM_PMD_FLX_MASK_ST20, kFlxEqKeep, linear ? 0 : kFlxEqNonLinear);
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_setup_sfi_x550a(hw, speed);
}

// Unlike the link functions, this returns an empty cage as an error. The operations and the reset
// hook change only once the module has been accepted.
int32_t ixgbe_setup_sfp_modules_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_sfp_modules_X550em");
  bool linear = false;
  int32_t status = ixgbe_supported_sfp_modules_X550em(hw, &linear);
  if (status != IXGBE_SUCCESS) return status;
  ixgbe_init_mac_link_ops_X550em(hw);
  hw->phy.ops.reset = NULL;
  return IXGBE_SUCCESS;
}
