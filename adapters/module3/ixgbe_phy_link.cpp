// The copper PHY's link operations: advertising the speeds and restarting
// autonegotiation (the generic clause-45 registers and the TNX variant), the
// TNX link check, firmware versions, the PHY reset, power and the
// over-temperature check.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Works the external copper PHY through the register hooks in hw->phy.ops. Link setup keeps the
// speeds that are both requested and supported, edits their advertisement bits by
// read-modify-write, and asks for a new negotiation last, once the advertisements are in place.
// Reset makes sure the PHY type is known, consults the temperature check and the firmware's veto,
// then polls for completion. A veto is reported as success, so IXGBE_SUCCESS does not prove that a
// restart, reset or power-down took place. No state is kept here beyond hw and the PHY registers.
constexpr uint32_t IXGBE_MDIO_PHY_XS_CONTROL = 0x0;
constexpr uint32_t IXGBE_MDIO_PHY_XS_DEV_TYPE = 0x4;
constexpr uint32_t IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE = 0x1E;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_CONTROL = 0x0;
constexpr uint32_t IXGBE_MII_AUTONEG_ADVERTISE_REG = 0x10;
constexpr uint32_t IXGBE_MII_AUTONEG_XNP_TX_REG = 0x17;
constexpr uint32_t IXGBE_MII_10GBASE_T_AUTONEG_CTRL_REG = 0x20;
constexpr uint32_t IXGBE_MII_AUTONEG_VENDOR_PROVISION_1_REG = 0xC400;
constexpr uint32_t IXGBE_MDIO_TX_VENDOR_ALARMS_3 = 0xCC02;
constexpr uint32_t IXGBE_MDIO_VENDOR_SPECIFIC_1_STATUS = 0x1;
constexpr uint32_t IXGBE_TN_LASI_STATUS_REG = 0x9005;
constexpr uint32_t IXGBE_TN_FIRMWARE_VERSION_REG = 0xB;
constexpr uint32_t IXGBE_PHY_FIRMWARE_VERSION_REG = 0x20;
constexpr uint32_t IXGBE_MDIO_VENDOR_SPECIFIC_1_CONTROL = 0x0;

constexpr uint16_t IXGBE_MII_10GBASE_T_ADVERTISE = 0x1000;
constexpr uint16_t IXGBE_MII_1GBASE_T_ADVERTISE = 0x8000;
constexpr uint16_t IXGBE_MII_1GBASE_T_ADVERTISE_XNP_TX = 0x4000;
constexpr uint16_t IXGBE_MII_5GBASE_T_ADVERTISE = 0x0800;
constexpr uint16_t IXGBE_MII_2_5GBASE_T_ADVERTISE = 0x0400;
constexpr uint16_t IXGBE_MII_100BASE_T_ADVERTISE = 0x0100;
constexpr uint16_t IXGBE_MII_100BASE_T_ADVERTISE_HALF = 0x0080;
constexpr uint16_t IXGBE_MII_RESTART = 0x200;
constexpr uint16_t IXGBE_MDIO_PHY_XS_RESET = 0x8000;
constexpr uint16_t IXGBE_MDIO_TX_VENDOR_ALARMS_3_RST_MASK = 0x3;
constexpr uint16_t IXGBE_MDIO_VENDOR_SPECIFIC_1_LINK_STATUS = 0x0008;
constexpr uint16_t IXGBE_MDIO_VENDOR_SPECIFIC_1_SPEED_STATUS = 0x0010;
constexpr uint16_t IXGBE_MDIO_PHY_SET_LOW_POWER_MODE = 0x0800;
constexpr uint16_t IXGBE_TN_LASI_STATUS_TEMP_ALARM = 0x0008;

constexpr uint32_t kPhyResetPolls = 30;
constexpr uint32_t kPhyResetStepMs = 100;
constexpr uint32_t kPhyResetSettleUs = 2;
constexpr uint32_t kTnxLinkChecks = 10;
constexpr uint32_t kTnxLinkStepUs = 10;

// Sets or clears bits of one PHY register. A register whose read failed is
// not written: a made-up value would change the PHY's other settings.
int32_t UpdatePhyReg(ixgbe_hw *hw, uint32_t reg, uint32_t device, uint16_t clear, uint16_t set) {
  uint16_t value = 0;
  int32_t status = hw->phy.ops.read_reg(hw, reg, device, &value);
  if (status != IXGBE_SUCCESS) return status;
  // Clearing comes before setting, so a bit named in both masks ends up set. With value 0x0180,
  // clear 0x0180 and set 0x0100 the register is written as 0x0100. The generic link setup relies
  // on this: it passes the whole field as clear and the wanted bits as set.
  return hw->phy.ops.write_reg(hw, reg, device, (uint16_t)((value & ~clear) | set));
}

// The capability call also reports an autoneg flag, which link setup has no use for; it lands in a
// local and is dropped.
int32_t SupportedSpeeds(ixgbe_hw *hw, uint32_t *supported) {
  bool autoneg = false;
  return ixgbe_get_copper_link_capabilities_generic(hw, supported, &autoneg);
}

bool Offered(ixgbe_hw *hw, uint32_t supported, uint32_t speed) {
  // Both masks must have the speed's bit, so a requested speed that is not supported is dropped
  // silently instead of being reported as an error.
  return (hw->phy.autoneg_advertised & speed) && (supported & speed);
}

// Restarts autonegotiation unless the management firmware vetoes it.
int32_t RestartAutoneg(ixgbe_hw *hw) {
  // The advertisement registers are already written at this point. Under a veto they stay changed,
  // no new negotiation is requested, and the caller still sees success.
  if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  return UpdatePhyReg(hw, IXGBE_MDIO_AUTO_NEG_CONTROL, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, 0, IXGBE_MII_RESTART);
}

}  // namespace

int32_t ixgbe_setup_phy_link_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_phy_link_generic");
  uint32_t supported = 0;
  int32_t status = SupportedSpeeds(hw, &supported);
  if (status != IXGBE_SUCCESS) return status;

  uint16_t set = Offered(hw, supported, IXGBE_LINK_SPEED_10GB_FULL) ? IXGBE_MII_10GBASE_T_ADVERTISE : 0;
  // The bit is in the clear mask whether or not the speed is offered, which withdraws a speed left
  // over from an earlier setup. If 10 Gb is no longer offered, a register reading 0x1001 is
  // written back as 0x0001.
  status = UpdatePhyReg(hw, IXGBE_MII_10GBASE_T_AUTONEG_CTRL_REG, IXGBE_MDIO_AUTO_NEG_DEV_TYPE,
                        IXGBE_MII_10GBASE_T_ADVERTISE, set);
  if (status != IXGBE_SUCCESS) return status;

  uint16_t clear = IXGBE_MII_1GBASE_T_ADVERTISE;
  set = Offered(hw, supported, IXGBE_LINK_SPEED_1GB_FULL) ? IXGBE_MII_1GBASE_T_ADVERTISE : 0;
  // On the X550 the 2.5 and 5 Gb bits share this register with the 1 Gb bit, so the three go out
  // in one write. Other MACs leave 0x0C00 out of the clear mask and keep whatever the PHY has
  // there. An X550 offering 1 and 5 Gb gets clear 0x8C00 and set 0x8800.
  if (hw->mac.type == ixgbe_mac_X550) {
    clear |= IXGBE_MII_5GBASE_T_ADVERTISE | IXGBE_MII_2_5GBASE_T_ADVERTISE;
    if (Offered(hw, supported, IXGBE_LINK_SPEED_5GB_FULL)) set |= IXGBE_MII_5GBASE_T_ADVERTISE;
    if (Offered(hw, supported, IXGBE_LINK_SPEED_2_5GB_FULL)) set |= IXGBE_MII_2_5GBASE_T_ADVERTISE;
  }
  status = UpdatePhyReg(hw, IXGBE_MII_AUTONEG_VENDOR_PROVISION_1_REG, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, clear, set);
  if (status != IXGBE_SUCCESS) return status;

  set = Offered(hw, supported, IXGBE_LINK_SPEED_100_FULL) ? IXGBE_MII_100BASE_T_ADVERTISE : 0;
  // Half duplex is in the clear mask but not in set, so 100 Mb is advertised as full duplex or not
  // at all.
  status = UpdatePhyReg(hw, IXGBE_MII_AUTONEG_ADVERTISE_REG, IXGBE_MDIO_AUTO_NEG_DEV_TYPE,
                        IXGBE_MII_100BASE_T_ADVERTISE | IXGBE_MII_100BASE_T_ADVERTISE_HALF, set);
  if (status != IXGBE_SUCCESS) return status;
  return RestartAutoneg(hw);
}

int32_t ixgbe_setup_phy_link_tnx(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_phy_link_tnx");
  uint32_t supported = 0;
  int32_t status = SupportedSpeeds(hw, &supported);
  if (status != IXGBE_SUCCESS) return status;
  // One row per speed, because the three advertisement bits live in three different registers. The
  // 1 Gb bit is 0x4000 of register 0x17 here, not 0x8000 of register 0xC400 as in the generic
  // setup.
  struct SpeedBit {
    uint32_t speed, reg;
    uint16_t bit;
  };
  // clang-format off
  constexpr SpeedBit kBits[] = {
      {IXGBE_LINK_SPEED_10GB_FULL, IXGBE_MII_10GBASE_T_AUTONEG_CTRL_REG, IXGBE_MII_10GBASE_T_ADVERTISE},
      {IXGBE_LINK_SPEED_1GB_FULL, IXGBE_MII_AUTONEG_XNP_TX_REG, IXGBE_MII_1GBASE_T_ADVERTISE_XNP_TX},
      {IXGBE_LINK_SPEED_100_FULL, IXGBE_MII_AUTONEG_ADVERTISE_REG, IXGBE_MII_100BASE_T_ADVERTISE},
  };
  // clang-format on
  for (const SpeedBit &b : kBits) {
    if (!Offered(hw, supported, b.speed)) continue;
    status = UpdatePhyReg(hw, b.reg, IXGBE_MDIO_AUTO_NEG_DEV_TYPE, 0, b.bit);
    // A failed row ends the setup before the restart, and registers of earlier rows stay changed.
    if (status != IXGBE_SUCCESS) return status;
  }
  return RestartAutoneg(hw);
}

// Polls the vendor status register up to ten times, with 10 microseconds before each read, until
// the link bit shows. A failed read does not end the polling; the status returned is that of the
// last read made. With the link down speed still says 10 Gb, so link_up has to be looked at first.
int32_t ixgbe_check_phy_link_tnx(ixgbe_hw *hw, uint32_t *speed, bool *link_up) {
  DEBUGFUNC("ixgbe_check_phy_link_tnx");
  *link_up = false;
  *speed = IXGBE_LINK_SPEED_10GB_FULL;
  int32_t status = IXGBE_SUCCESS;
  for (uint32_t i = 0; i < kTnxLinkChecks; i++) {
    usec_delay(kTnxLinkStepUs);
    uint16_t phy_status = 0;
    status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_VENDOR_SPECIFIC_1_STATUS, IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE,
                                  &phy_status);
    if (status == IXGBE_SUCCESS && (phy_status & IXGBE_MDIO_VENDOR_SPECIFIC_1_LINK_STATUS)) {
      *link_up = true;
      // Set means 1 Gb and clear means 10 Gb: 0x0018 is a link at 1 Gb, 0x0008 a link at 10 Gb,
      // while 0x0010 lacks the link bit and keeps the loop polling.
      if (phy_status & IXGBE_MDIO_VENDOR_SPECIFIC_1_SPEED_STATUS) *speed = IXGBE_LINK_SPEED_1GB_FULL;
      break;
    }
  }
  return status;
}

int32_t ixgbe_get_phy_firmware_version_tnx(ixgbe_hw *hw, uint16_t *firmware_version) {
  DEBUGFUNC("ixgbe_get_phy_firmware_version_tnx");
  return hw->phy.ops.read_reg(hw, IXGBE_TN_FIRMWARE_VERSION_REG, IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE,
                              firmware_version);
}

// Differs from the TNX version just in the register, 0x20 in place of 0xB; the raw word is handed
// on undecoded.
int32_t ixgbe_get_phy_firmware_version_generic(ixgbe_hw *hw, uint16_t *firmware_version) {
  DEBUGFUNC("ixgbe_get_phy_firmware_version_generic");
  return hw->phy.ops.read_reg(hw, IXGBE_PHY_FIRMWARE_VERSION_REG, IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE,
                              firmware_version);
}

int32_t ixgbe_reset_phy_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_phy_generic");
  // The type must be known first: it decides whether there is a PHY to reset and which register
  // signals completion.
  if (hw->phy.type == ixgbe_phy_unknown) {
    int32_t status = hw->phy.ops.identify(hw);
    if (status != IXGBE_SUCCESS) return status;
  }
  if (hw->phy.type == ixgbe_phy_none) return IXGBE_SUCCESS;
  // An overheated PHY is left alone unless told otherwise.
  if (!hw->phy.reset_if_overtemp && hw->phy.ops.check_overtemp && hw->phy.ops.check_overtemp(hw) == IXGBE_ERR_OVERTEMP)
    return IXGBE_SUCCESS;
  if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;

  int32_t status =
      hw->phy.ops.write_reg(hw, IXGBE_MDIO_PHY_XS_CONTROL, IXGBE_MDIO_PHY_XS_DEV_TYPE, IXGBE_MDIO_PHY_XS_RESET);
  if (status != IXGBE_SUCCESS) return status;
  uint16_t ctrl = 0;
  // Thirty polls with 100 ms before each give the PHY about 3 seconds. A read error ends the wait
  // at once with that error.
  for (uint32_t i = 0; i < kPhyResetPolls; i++) {
    msec_delay(kPhyResetStepMs);
    if (hw->phy.type == ixgbe_phy_x550em_ext_t) {
      status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_TX_VENDOR_ALARMS_3, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &ctrl);
      if (status != IXGBE_SUCCESS) return status;
      if (ctrl & IXGBE_MDIO_TX_VENDOR_ALARMS_3_RST_MASK) {
        usec_delay(kPhyResetSettleUs);
        // ctrl holds alarm bits here, not the control register. Zeroing it lets the reset-bit test
        // after the loop see a completed reset.
        ctrl = 0;
        break;
      }
      // This PHY tells the end of its reset only by its status bits: a
      // reset that never shows them has not completed.
      ctrl = IXGBE_MDIO_PHY_XS_RESET;
    } else {
      status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_XS_CONTROL, IXGBE_MDIO_PHY_XS_DEV_TYPE, &ctrl);
      if (status != IXGBE_SUCCESS) return status;
      if (!(ctrl & IXGBE_MDIO_PHY_XS_RESET)) {
        usec_delay(kPhyResetSettleUs);
        break;
      }
    }
  }
  // For both kinds of PHY, ctrl still carries the reset bit here just when the polls ran out.
  if (ctrl & IXGBE_MDIO_PHY_XS_RESET) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: PHY reset polling failed to complete.\n\n", "ixgbe_reset_phy_generic");
    return IXGBE_ERR_RESET_FAILED;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_set_copper_phy_power(ixgbe_hw *hw, bool on) {
  // The management firmware needs the PHY powered.
  if (!on && ixgbe_mng_present(hw)) return IXGBE_SUCCESS;
  uint16_t reg = 0;
  int32_t status =
      hw->phy.ops.read_reg(hw, IXGBE_MDIO_VENDOR_SPECIFIC_1_CONTROL, IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &reg);
  if (status != IXGBE_SUCCESS) return status;
  if (on) {
    reg &= ~IXGBE_MDIO_PHY_SET_LOW_POWER_MODE;
  } else {
    // The veto applies to powering down; powering up is written without asking. A refused
    // power-down leaves the register as it was.
    if (ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
    reg |= IXGBE_MDIO_PHY_SET_LOW_POWER_MODE;
  }
  return hw->phy.ops.write_reg(hw, IXGBE_MDIO_VENDOR_SPECIFIC_1_CONTROL, IXGBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, reg);
}

int32_t ixgbe_tn_check_overtemp(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_tn_check_overtemp");
  // Boards without this flag report no overheating, and their PHY is not read.
  if (!ixgbe_board_has(hw->device_id, IXGBE_BOARD_TN_OVERTEMP)) return IXGBE_SUCCESS;
  uint16_t alarm = 0;
  int32_t status = hw->phy.ops.read_reg(hw, IXGBE_TN_LASI_STATUS_REG, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &alarm);
  // The raw read error goes back to the caller. The reset compares the result with
  // IXGBE_ERR_OVERTEMP alone, so a failed alarm read does not hold a reset back.
  if (status != IXGBE_SUCCESS) return status;
  if (!(alarm & IXGBE_TN_LASI_STATUS_TEMP_ALARM)) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Device over temperature\n", "ixgbe_tn_check_overtemp");
  return IXGBE_ERR_OVERTEMP;
}
