// The 82599's link machinery: AUTOC writes under the MAC CSR resource when
// the firmware manages the link (LESM), the pipeline reset that makes a new
// AUTOC take effect, the MAC link set-up and start, SmartSpeed, the copper
// link, the Tx laser pin and the hard rate select, and the choice of these
// operations for the port's media.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// 45 polls of 100 ms let backplane autonegotiation take about 4.5 s before it is reported as not
// complete.
constexpr uint32_t kAutonegPolls = 45;
constexpr uint32_t kAutonegStepMs = 100;
constexpr uint32_t kLinkSettleMs = 50;
// 10 polls of 4 ms: the pipeline reset waits at most about 40 ms for the autonegotiation state to
// leave zero.
constexpr uint32_t kAnStatePolls = 10;
constexpr uint32_t kAnStateStepMs = 4;
// SmartSpeed polls for up to 3 rounds of 5 checks, 1.5 s at 100 ms each, before it tries without
// KR; that attempt gets 6 checks, or 600 ms. The time spent in the link set-ups comes on top.
constexpr uint32_t kSmartSpeedRounds = 3;
constexpr uint32_t kSmartSpeedChecks = 5;
constexpr uint32_t kSmartSpeedDowngradeChecks = 6;
constexpr uint32_t kLinkCheckStepMs = 100;
constexpr uint32_t kLaserOffSettleUs = 100;
constexpr uint32_t kLaserOnSettleMs = 100;

// True for the modes in which the KX4, KX and KR bits of AUTOC select what is negotiated; they are
// also the modes in which waiting for LINKS to show a completed autonegotiation makes sense.
bool IsBackplaneMode(uint32_t autoc) {
  uint32_t mode = autoc & IXGBE_AUTOC_LMS_MASK;
  return mode == IXGBE_AUTOC_LMS_KX4_KX_KR || mode == IXGBE_AUTOC_LMS_KX4_KX_KR_1G_AN ||
         mode == IXGBE_AUTOC_LMS_KX4_KX_KR_SGMII;
}

bool IsFibreMedia(uint32_t media) {
  return media == ixgbe_media_type_fiber || media == ixgbe_media_type_fiber_fixed ||
         media == ixgbe_media_type_fiber_qsfp;
}

// Waits for backplane autonegotiation to complete (LINKS bit 31).
int32_t WaitForAutoneg(ixgbe_hw *hw, const char *caller) {
  for (uint32_t i = 0; i < kAutonegPolls; i++) {
    if (IXGBE_READ_REG(hw, IXGBE_LINKS) & IXGBE_LINKS_KX_AN_COMP) return IXGBE_SUCCESS;
    msec_delay(kAutonegStepMs);
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Autoneg did not complete.\n", caller);
  return IXGBE_ERR_AUTONEG_NOT_COMPLETE;
}

// Up to `checks` link checks 100 ms apart, until the link is up or a check
// fails (*status).
bool PollLink(ixgbe_hw *hw, uint32_t checks, uint32_t *speed, int32_t *status) {
  *status = IXGBE_SUCCESS;
  for (uint32_t i = 0; i < checks; i++) {
    // The pause comes before the check, so that a link just set up has time to rise. A false
    // result has two meanings, told apart by *status: success there means the checks ran out with
    // the link still down.
    msec_delay(kLinkCheckStepMs);
    bool link_up = false;
    *speed = 0;
    *status = hw->mac.ops.check_link ? hw->mac.ops.check_link(hw, speed, &link_up, false) : IXGBE_NOT_IMPLEMENTED;
    if (*status != IXGBE_SUCCESS) return false;
    if (link_up) return true;
  }
  return false;
}

}  // namespace

// Follows a chain of EEPROM pointers: the firmware pointer leads to a block, an entry in it to the
// parameters, and a word there holds the enabled bit. A failed read, or a pointer of 0 or 0xFFFF,
// counts as not enabled, so callers then work without the MAC CSR lock.
bool ixgbe_verify_lesm_fw_enabled_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_verify_lesm_fw_enabled_82599");
  if (!hw->eeprom.ops.read) return false;
  uint16_t fw_offset = 0;
  if (hw->eeprom.ops.read(hw, IXGBE_FW_PTR, &fw_offset) != IXGBE_SUCCESS || fw_offset == 0 || fw_offset == 0xFFFF)
    return false;
  // A pointer chain that runs past the last word address means no module.
  uint32_t param_at = (uint32_t)fw_offset + IXGBE_FW_PASSTHROUGH_PATCH_CONFIG_PTR;
  if (param_at > 0xFFFF) return false;
  uint16_t param_offset = 0;
  if (hw->eeprom.ops.read(hw, (uint16_t)param_at, &param_offset) != IXGBE_SUCCESS || param_offset == 0 ||
      param_offset == 0xFFFF)
    return false;
  // Added in 32 bits so that a sum beyond 0xFFFF is noticed; cut to 16 bits it would wrap round to
  // a low word, and an unrelated value would be taken for the state.
  uint32_t state_at = (uint32_t)param_offset + IXGBE_FW_LESM_STATE_1;
  if (state_at > 0xFFFF) return false;
  uint16_t state = 0;
  if (hw->eeprom.ops.read(hw, (uint16_t)state_at, &state) != IXGBE_SUCCESS) return false;
  return (state & IXGBE_FW_LESM_STATE_ENABLED) != 0;
}

// Callers take the MAC CSR resource first when LESM is enabled, as this function writes AUTOC
// without any locking of its own.
int32_t ixgbe_reset_pipeline_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_pipeline_82599");
  uint32_t autoc2 = IXGBE_READ_REG(hw, IXGBE_AUTOC2);
  // The link-disable bits are cleared first, since the restart below needs a link that is allowed
  // to come up.
  if (autoc2 & IXGBE_AUTOC2_LINK_DISABLE_MASK) {
    IXGBE_WRITE_REG(hw, IXGBE_AUTOC2, autoc2 & ~IXGBE_AUTOC2_LINK_DISABLE_MASK);
    IXGBE_WRITE_FLUSH(hw);
  }
  uint32_t autoc = IXGBE_READ_REG(hw, IXGBE_AUTOC) | IXGBE_AUTOC_AN_RESTART;
  // A write with bit 15 changed is what makes the MAC take the new AUTOC.
  IXGBE_WRITE_REG(hw, IXGBE_AUTOC, autoc ^ IXGBE_AUTOC_PIPELINE_TOGGLE);
  int32_t status = IXGBE_ERR_RESET_FAILED;
  for (uint32_t i = 0; i < kAnStatePolls; i++) {
    msec_delay(kAnStateStepMs);
    // A non-zero state shows that autonegotiation has started again, which is the sign that the
    // reset worked; completion is not awaited here.
    if (IXGBE_READ_REG(hw, IXGBE_ANLP1) & IXGBE_ANLP1_AN_STATE_MASK) {
      status = IXGBE_SUCCESS;
      break;
    }
  }
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: auto negotiation not completed\n", "ixgbe_reset_pipeline_82599");
  // Bit 15 goes back to what it was on every path.
  IXGBE_WRITE_REG(hw, IXGBE_AUTOC, autoc);
  IXGBE_WRITE_FLUSH(hw);
  return status;
}

// On success *locked tells whether the MAC CSR resource is now held. The caller passes it on to
// ixgbe_prot_autoc_write_82599, which releases it, so a read that returns locked must be followed
// by that write.
int32_t ixgbe_prot_autoc_read_82599(ixgbe_hw *hw, bool *locked, uint32_t *reg_val) {
  DEBUGFUNC("ixgbe_prot_autoc_read_82599");
  *locked = false;
  if (ixgbe_verify_lesm_fw_enabled_82599(hw)) {
    if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
    *locked = true;
  }
  *reg_val = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  return IXGBE_SUCCESS;
}

// With locked true the caller's hold on the resource passes to this function; with false it takes
// the resource itself if LESM is enabled. It is released at the end in both cases, even when a
// blocked reset means AUTOC was not written, in which case the status is still success.
int32_t ixgbe_prot_autoc_write_82599(ixgbe_hw *hw, uint32_t autoc, bool locked) {
  DEBUGFUNC("ixgbe_prot_autoc_write_82599");
  int32_t status = IXGBE_SUCCESS;
  if (!ixgbe_check_reset_blocked(hw)) {
    if (!locked && ixgbe_verify_lesm_fw_enabled_82599(hw)) {
      if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
      locked = true;
    }
    IXGBE_WRITE_REG(hw, IXGBE_AUTOC, autoc);
    status = ixgbe_reset_pipeline_82599(hw);
  }
  if (locked) hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
  return status;
}

int32_t ixgbe_setup_mac_link_82599(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_82599");
  uint32_t autoc = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  uint32_t autoc2 = IXGBE_READ_REG(hw, IXGBE_AUTOC2);
  uint32_t capabilities = 0;
  bool autoneg = false;
  int32_t status = hw->mac.ops.get_link_capabilities(hw, &capabilities, &autoneg);
  if (status != IXGBE_SUCCESS) return status;
  // Speeds the port cannot do are dropped silently: 10 and 1 Gb/s asked of a 1 Gb/s port leaves 1
  // Gb/s. It is an error only if nothing remains.
  speed &= capabilities;
  if (!speed) return IXGBE_ERR_INVALID_LINK_SETTINGS;

  // The supported modes come from the stored original settings, because an earlier speed change
  // may have cleared bits in the live register. Without them, a port once set to 1 Gb/s could not
  // get KX4 or KR back.
  uint32_t orig_autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : autoc;
  uint32_t link_mode = autoc & IXGBE_AUTOC_LMS_MASK;
  bool kx_port = (autoc & IXGBE_AUTOC_1G_PMA_PMD_MASK) != 0;
  bool sfi = (autoc2 & IXGBE_AUTOC2_10G_SERIAL_PMA_PMD_MASK) == IXGBE_AUTOC2_10G_SFI;
  uint32_t new_autoc = autoc;
  // Three cases follow. A backplane port has its supported-mode bits rebuilt for the speed; a port
  // in a 1 Gb/s mode moves to 10 Gb/s serial, and one in serial mode moves to 1 Gb/s. The last two
  // need an SFI port and exactly one speed: with both speeds asked for, the mode stays.
  if (IsBackplaneMode(autoc)) {
    new_autoc &= ~(IXGBE_AUTOC_KX4_SUPP | IXGBE_AUTOC_KX_SUPP | IXGBE_AUTOC_KR_SUPP);
    if (speed & IXGBE_LINK_SPEED_10GB_FULL) {
      if (orig_autoc & IXGBE_AUTOC_KX4_SUPP) new_autoc |= IXGBE_AUTOC_KX4_SUPP;
      // SmartSpeed drops KR when the link would not come up with it.
      if ((orig_autoc & IXGBE_AUTOC_KR_SUPP) && !hw->phy.smart_speed_active) new_autoc |= IXGBE_AUTOC_KR_SUPP;
    }
    if (speed & IXGBE_LINK_SPEED_1GB_FULL) new_autoc |= IXGBE_AUTOC_KX_SUPP;
  } else if (!kx_port && (link_mode == IXGBE_AUTOC_LMS_1G_LINK_NO_AN || link_mode == IXGBE_AUTOC_LMS_1G_AN)) {
    if (speed == IXGBE_LINK_SPEED_10GB_FULL && sfi)
      new_autoc = (new_autoc & ~IXGBE_AUTOC_LMS_MASK) | IXGBE_AUTOC_LMS_10G_SERIAL;
  } else if (sfi && !kx_port && link_mode == IXGBE_AUTOC_LMS_10G_SERIAL) {
    if (speed == IXGBE_LINK_SPEED_1GB_FULL) {
      new_autoc &= ~IXGBE_AUTOC_LMS_MASK;
      new_autoc |=
          (autoneg || hw->phy.type == ixgbe_phy_qsfp_own) ? IXGBE_AUTOC_LMS_1G_AN : IXGBE_AUTOC_LMS_1G_LINK_NO_AN;
    }
  }
  // An unchanged AUTOC is not written again, since the write would restart the pipeline and drop a
  // working link.
  if (new_autoc == autoc) return IXGBE_SUCCESS;

  // The false says that no lock is held, so the write takes the MAC CSR resource itself where LESM
  // requires it.
  status = hw->mac.ops.prot_autoc_write(hw, new_autoc, false);
  if (status != IXGBE_SUCCESS) return status;
  if (autoneg_wait_to_complete && IsBackplaneMode(new_autoc)) status = WaitForAutoneg(hw, "ixgbe_setup_mac_link_82599");
  msec_delay(kLinkSettleMs);
  return status;
}

int32_t ixgbe_start_mac_link_82599(ixgbe_hw *hw, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_start_mac_link_82599");
  bool got_lock = false;
  if (ixgbe_verify_lesm_fw_enabled_82599(hw)) {
    if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
    got_lock = true;
  }
  int32_t status = ixgbe_reset_pipeline_82599(hw);
  // Released before the autonegotiation wait, so that the firmware is not kept off the MAC
  // registers for up to 4.5 s.
  if (got_lock) hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
  if (status == IXGBE_SUCCESS && autoneg_wait_to_complete && IsBackplaneMode(IXGBE_READ_REG(hw, IXGBE_AUTOC)))
    status = WaitForAutoneg(hw, "ixgbe_start_mac_link_82599");
  msec_delay(kLinkSettleMs);
  return status;
}

void ixgbe_disable_tx_laser_multispeed_fiber(ixgbe_hw *hw) {
  // The management firmware may be using the link.
  if (ixgbe_check_reset_blocked(hw)) return;
  // SDP3 high switches the laser off, low switches it on.
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, IXGBE_READ_REG(hw, IXGBE_ESDP) | IXGBE_ESDP_SDP3);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(kLaserOffSettleUs);
}

void ixgbe_enable_tx_laser_multispeed_fiber(ixgbe_hw *hw) {
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, IXGBE_READ_REG(hw, IXGBE_ESDP) & ~IXGBE_ESDP_SDP3);
  IXGBE_WRITE_FLUSH(hw);
  msec_delay(kLaserOnSettleMs);
}

// Turning the laser off and on makes the partner restart its side of the
// link after a speed change; once per start.
void ixgbe_flap_tx_laser_multispeed_fiber(ixgbe_hw *hw) {
  // Returning here leaves autotry_restart set, so a later call can still do the flap once the
  // reset is no longer blocked.
  if (ixgbe_check_reset_blocked(hw)) return;
  if (!hw->mac.autotry_restart) return;
  ixgbe_disable_tx_laser_multispeed_fiber(hw);
  ixgbe_enable_tx_laser_multispeed_fiber(hw);
  hw->mac.autotry_restart = false;
}

void ixgbe_set_hard_rate_select_speed(ixgbe_hw *hw, uint32_t speed) {
  uint32_t esdp = IXGBE_READ_REG(hw, IXGBE_ESDP);
  // SDP5 is driven high for 10 Gb/s and low for 1 Gb/s. The value must be a single speed: a mask
  // with both bits matches neither case and leaves the pin unchanged.
  switch (speed) {
    case IXGBE_LINK_SPEED_10GB_FULL:
      esdp |= IXGBE_ESDP_SDP5_DIR | IXGBE_ESDP_SDP5;
      break;
    case IXGBE_LINK_SPEED_1GB_FULL:
      esdp &= ~IXGBE_ESDP_SDP5;
      esdp |= IXGBE_ESDP_SDP5_DIR;
      break;
    default:
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid fixed module speed\n", "ixgbe_set_hard_rate_select_speed");
      return;
  }
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, esdp);
  IXGBE_WRITE_FLUSH(hw);
}

int32_t ixgbe_setup_mac_link_smartspeed(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_mac_link_smartspeed");
  // Read before the attempts, because each link set-up may rewrite the supported-mode bits that
  // decide below whether a downgrade is possible.
  uint32_t autoc = IXGBE_READ_REG(hw, IXGBE_AUTOC);
  hw->phy.autoneg_advertised =
      speed & (IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL | IXGBE_LINK_SPEED_100_FULL);
  hw->phy.smart_speed_active = false;
  uint32_t link_speed = 0;
  bool link_up = false;
  int32_t status = IXGBE_SUCCESS;
  for (uint32_t round = 0; round < kSmartSpeedRounds && !link_up; round++) {
    status = ixgbe_setup_mac_link_82599(hw, speed, autoneg_wait_to_complete);
    if (status != IXGBE_SUCCESS) return status;
    link_up = PollLink(hw, kSmartSpeedChecks, &link_speed, &status);
    if (status != IXGBE_SUCCESS) return status;
  }
  // Without KR and another mode to fall back on there is nothing to downgrade.
  bool can_downgrade = (autoc & IXGBE_AUTOC_KR_SUPP) && (autoc & (IXGBE_AUTOC_KX4_SUPP | IXGBE_AUTOC_KX_SUPP));
  if (!link_up && can_downgrade) {
    // The flag makes ixgbe_setup_mac_link_82599 leave KR out of the advertised modes, so this
    // attempt relies on KX4 or KX.
    hw->phy.smart_speed_active = true;
    status = ixgbe_setup_mac_link_82599(hw, speed, autoneg_wait_to_complete);
    if (status != IXGBE_SUCCESS) return status;
    link_up = PollLink(hw, kSmartSpeedDowngradeChecks, &link_speed, &status);
    if (status != IXGBE_SUCCESS) return status;
    if (!link_up) {
      // Dropping KR did not help either, so the flag is cleared and the full set of modes is put
      // back; the link is not polled again.
      hw->phy.smart_speed_active = false;
      status = ixgbe_setup_mac_link_82599(hw, speed, autoneg_wait_to_complete);
    }
  }
  if (link_up && link_speed == IXGBE_LINK_SPEED_1GB_FULL)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Smartspeed has downgraded the link speed from the maximum advertised\n",
                  "ixgbe_setup_mac_link_smartspeed");
  return status;
}

// The PHY gets the speed first, then the MAC is restarted to link up with it. The MAC is started
// even if the PHY step failed, and the status returned is that of the PHY step.
int32_t ixgbe_setup_copper_link_82599(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_copper_link_82599");
  int32_t status = hw->phy.ops.setup_link_speed ? hw->phy.ops.setup_link_speed(hw, speed, autoneg_wait_to_complete)
                                                : IXGBE_NOT_IMPLEMENTED;
  ixgbe_start_mac_link_82599(hw, autoneg_wait_to_complete);
  return status;
}

// Runs more than once: at ixgbe_init_ops_82599, again after the PHY is identified, and when a
// module is set up. Each run chooses anew, which is why the laser operations are cleared to NULL
// if they no longer apply.
void ixgbe_init_mac_link_ops_82599(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_mac_link_ops_82599");
  ixgbe_mac_operations *mac = &hw->mac.ops;
  // This call comes before the multispeed_fiber test below because for one device it sets that
  // flag.
  uint32_t media = mac->get_media_type(hw);
  // With the management firmware on the link, the laser stays as it is.
  if (IsFibreMedia(media) && !ixgbe_mng_enabled(hw)) {
    mac->disable_tx_laser = ixgbe_disable_tx_laser_multispeed_fiber;
    mac->enable_tx_laser = ixgbe_enable_tx_laser_multispeed_fiber;
    mac->flap_tx_laser = ixgbe_flap_tx_laser_multispeed_fiber;
  } else {
    mac->disable_tx_laser = NULL;
    mac->enable_tx_laser = NULL;
    mac->flap_tx_laser = NULL;
  }
  if (hw->phy.multispeed_fiber) {
    mac->setup_link = ixgbe_setup_mac_link_multispeed_fiber;
    mac->setup_mac_link = ixgbe_setup_mac_link_82599;
    mac->set_rate_select_speed =
        media == ixgbe_media_type_fiber_fixed ? ixgbe_set_soft_rate_select_speed : ixgbe_set_hard_rate_select_speed;
  } else if (media == ixgbe_media_type_backplane &&
             (hw->phy.smart_speed == ixgbe_smart_speed_auto || hw->phy.smart_speed == ixgbe_smart_speed_on) &&
             !ixgbe_verify_lesm_fw_enabled_82599(hw)) {
    mac->setup_link = ixgbe_setup_mac_link_smartspeed;
  } else {
    mac->setup_link = ixgbe_setup_mac_link_82599;
  }
}
