// NAL module 3's link slots: link state and link reset over the hardware
// code's link check and set-up, link settings and capabilities, loopback
// detection, media and module type, and the flow-control pause time.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// Link questions and requests pass from the NAL slots here to the hardware code's hooks, with
// speeds, media and results translated on the way. NalIxgbeResetLink checks a request against the
// port's capabilities, stores it in the adapter and sets up the link. NalIxgbeGetLinkState reads
// the link back and may itself ask for a reset on multispeed fiber. Both rely on the loopback
// mode, which is probed from MAC, PHY and analog registers. The stored LinkSettings and
// LoopbackMode are what later resets and reports use.
constexpr NAL_DEBUG_MASK kMaskLinkReset = NAL_DEBUG_LINK, kMaskLinkResetEntry = NAL_DEBUG_ENTRY | NAL_DEBUG_LINK;
constexpr NAL_DEBUG_MASK kMaskLinkState = NAL_DEBUG_LINK_STATE;
constexpr NAL_DEBUG_MASK kMaskLoopback = NAL_DEBUG_LOOPBACK | NAL_DEBUG_LINK;
constexpr uint32_t kLinkSettleMs = 150;

constexpr uint32_t kRegEicr = 0x800;
constexpr uint32_t kEicrLinkChange = 1u << 20;
constexpr uint32_t kEsdpPin0 = 0x1;
constexpr uint32_t kLinksUp = 1u << 30;
constexpr uint32_t kRegHlreg0 = 0x4240;
constexpr uint32_t kHlreg0MacLoopback = 1u << 15;
constexpr uint32_t kNwMngIfSelPhyPresent = 1u << 24;
constexpr uint32_t kAutocLinkModeShift = 16, kAutocLinkModeMask = 0x3, kAutocLinkModeKx4 = 2;
// Each 32-bit register from here on holds the pause times of two flow-control classes, the even
// class in the low half and the odd one in the high half.
constexpr uint32_t kRegFlowControlPause = 0x3200;

// Loopback modes the link-state record reports.
constexpr uint32_t kLoopbackNone = 0, kLoopbackMac = 1, kLoopbackPhy = 2, kLoopbackAnalog = 3, kLoopbackExternal = 4;

// These devices still get the MAC loopback test; the PHY and analog probes are what they skip.
constexpr uint16_t kDevicesWithoutLoopback[] = {0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7};

// Speeds are matched as whole values, not as bits, so a value that combines several flags finds no
// entry.
struct SpeedText {
  uint32_t Speed;
  const char *Text;
};
// clang-format off
constexpr SpeedText kSpeedTexts[] = {
    {IXGBE_LINK_SPEED_10GB_FULL, "10gb full link found.\n"},  {IXGBE_LINK_SPEED_5GB_FULL, "5gb full link found.\n"},
    {IXGBE_LINK_SPEED_2_5GB_FULL, "2.5gb full link found.\n"}, {IXGBE_LINK_SPEED_1GB_FULL, "1gb full link found.\n"},
    {IXGBE_LINK_SPEED_100_FULL, "100mb full link found.\n"},   {IXGBE_LINK_SPEED_10_FULL, "10mb full link found.\n"},
};
// clang-format on
constexpr uint32_t kNalSpeedFlags = IXGBE_LINK_SPEED_10_FULL | IXGBE_LINK_SPEED_100_FULL | IXGBE_LINK_SPEED_1GB_FULL |
                                    IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_2_5GB_FULL |
                                    IXGBE_LINK_SPEED_5GB_FULL;

// The X550EM_x copper port whose external PHY software looks after: its
// alarms tell link changes the MAC does not see.
bool HasSoftwareManagedExternalPhy(NAL_ADAPTER_HANDLE Handle, const ixgbe_hw *hw) {
  return _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_IXGBE_X550EM_X &&
         hw->phy.type == ixgbe_phy_x550em_ext_t && !(hw->phy.nw_mng_if_sel & kNwMngIfSelPhyPresent);
}

// Just "not implemented" survives the translation as itself; the other errors of the hardware code
// become NAL_HARDWARE_FAILURE.
NAL_STATUS SharedCodeStatus(int32_t result) {
  if (result == IXGBE_SUCCESS) return NAL_SUCCESS;
  return result == IXGBE_NOT_IMPLEMENTED ? NAL_NOT_IMPLEMENTED : NAL_HARDWARE_FAILURE;
}

// The outputs are cleared first, so a missing hook still leaves a defined "down, speed 0". Callers
// tell that case from a real "down" by the returned code.
int32_t CheckLink(ixgbe_hw *hw, uint32_t *speed, bool *up, bool wait) {
  *speed = 0;
  *up = false;
  if (!hw->mac.ops.check_link) return IXGBE_NOT_IMPLEMENTED;
  return hw->mac.ops.check_link(hw, speed, up, wait);
}

// A register that cannot be read counts as a clear bit, so a PHY error looks like "no loopback" to
// the callers.
bool PhyBit(ixgbe_hw *hw, uint32_t reg, uint32_t device, uint16_t mask) {
  uint16_t value = 0;
  return ixgbe_read_phy_reg(hw, reg, device, &value) == IXGBE_SUCCESS && (value & mask);
}

bool IosfBit(ixgbe_hw *hw, uint32_t lan0, uint32_t lan1, uint32_t target, uint32_t mask) {
  if (!hw->mac.ops.read_iosf_sb_reg) return false;
  uint32_t value = 0;
  // Each port has its own copy of the register: with 0x4000 and 0x8000, lan_id 0 reads the first
  // and a nonzero lan_id the second.
  const uint32_t reg = hw->bus.lan_id ? lan1 : lan0;
  return hw->mac.ops.read_iosf_sb_reg(hw, reg, target, &value) == IXGBE_SUCCESS && (value & mask);
}

bool AnalogByte(NAL_ADAPTER_HANDLE Handle, uint32_t bank, uint32_t reg, uint8_t *value) {
  *value = 0;
  return NalReadAnalogRegister8(Handle, bank, reg, value) == NAL_SUCCESS;
}

// Copper ports report their PHY's own loopback bits.
NAL_STATUS CopperLoopback(NAL_ADAPTER_HANDLE Handle, ixgbe_hw *hw, uint32_t *mode) {
  // On a slow device the PHY is not probed, and the mode stays at the "none" the caller has set.
  if (hw->mac.slow_device) return NAL_SUCCESS;
  const NAL_MAC_TYPE mac = _NalHandleToStructurePointer(Handle)->MacType;
  switch (hw->phy.type) {
    case ixgbe_phy_tn:
    case ixgbe_phy_aq:
    case ixgbe_phy_x550em_ext_t:
      // The first match wins, so an external loopback hides a PHY one. The last test reads
      // register 0 of MDIO device 3, the PCS, where bit 14 is the standard loopback bit.
      if (_NalIxgbeIsX540OrLater(mac) && PhyBit(hw, 0xE400, 1, 0x8000))
        *mode = kLoopbackExternal;
      else if (mac == NAL_MAC_TYPE_IXGBE_X550 && PhyBit(hw, 0xC47A, 30, 0x800))
        *mode = kLoopbackPhy;
      else if (PhyBit(hw, 0, 3, 0x4000))
        *mode = kLoopbackPhy;
      return NAL_SUCCESS;
    case ixgbe_phy_fw:
    case ixgbe_phy_ext_1g_t: {
      // Bit 14 of register 0 is the standard loopback bit of a PHY's basic control register.
      if (PhyBit(hw, 0, 0, 0x4000)) {
        *mode = kLoopbackPhy;
        return NAL_SUCCESS;
      }
      // Register 18 of page 6 holds the line loopback; the page register is
      // given back as it was.
      uint16_t page = 0;
      // The page is saved before it is switched, and it must be given back after the read of
      // register 18, since other PHY accesses depend on the selected page.
      ixgbe_read_phy_reg(hw, 22, 0, &page);
      ixgbe_write_phy_reg(hw, 22, 0, 6);
      if (PhyBit(hw, 18, 0, 0x8)) *mode = kLoopbackExternal;
      ixgbe_write_phy_reg(hw, 22, 0, page);
      return NAL_SUCCESS;
    }
    // For other copper PHYs the mode is unknown, not "none". _NalIxgbeSetLoopbackMode passes this
    // status on, while NalIxgbeGetLinkState goes on without it.
    default:
      return NAL_NOT_IMPLEMENTED;
  }
}

// The caller has already set the mode to "none"; this changes it when a probe finds a loopback. An
// unreadable register and a MAC type with no case both leave it at "none" with success.
NAL_STATUS OtherMediaLoopback(NAL_ADAPTER_HANDLE Handle, ixgbe_hw *hw, uint32_t media, uint32_t *mode) {
  if (hw->mac.slow_device) return NAL_SUCCESS;
  const NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint8_t value = 0;
  switch (adapter->MacType) {
    case NAL_MAC_TYPE_IXGBE_X550EM_X:
      if (media == ixgbe_media_type_backplane && IosfBit(hw, 0x4000, 0x8000, 1, 0x20)) *mode = kLoopbackAnalog;
      break;
    case NAL_MAC_TYPE_IXGBE_82598:
      if (AnalogByte(Handle, 0, 36, &value) && (value & 0x1)) *mode = kLoopbackAnalog;
      break;
    case NAL_MAC_TYPE_IXGBE_82599:
      // Backplane ports of the 82599 are not probed at all, so they report no loopback beyond the
      // MAC's.
      if (media == ixgbe_media_type_backplane) break;
      if (AnalogByte(Handle, 4, 134, &value) && (value & 0x2)) {
        *mode = kLoopbackAnalog;
      } else if (ixgbe_board_has(adapter->DeviceId, IXGBE_BOARD_SFP_LOOPBACK_PLUG) &&
                 ((IXGBE_READ_REG(hw, IXGBE_AUTOC) >> kAutocLinkModeShift) & kAutocLinkModeMask) == kAutocLinkModeKx4 &&
                 AnalogByte(Handle, 7, 3, &value) && value == 0x40) {
        *mode = kLoopbackExternal;
      }
      break;
    case NAL_MAC_TYPE_IXGBE_X550EM_A:
      if (IosfBit(hw, 0x4010, 0x8010, 0, 0x400)) *mode = kLoopbackAnalog;
      break;
    default:
      break;
  }
  return NAL_SUCCESS;
}

// The flags the NAL reports of the hardware code's link speeds.
uint32_t NalSpeeds(uint32_t speeds) { return speeds & kNalSpeedFlags; }

// The address travels as a 64-bit integer, and 0 means the caller wants no record. The status of
// the query is dropped, so the reset's own result is what gets returned.
void FillLinkState(NAL_ADAPTER_HANDLE Handle, uint64_t LinkState) {
  if (LinkState) NalGetLinkState(Handle, (void *)(uintptr_t)LinkState);
}

// The 82598 is the one type that gets no wait after a link reset.
void SettleLink(NAL_ADAPTER_HANDLE Handle) {
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_IXGBE_82598) NalDelayMilliseconds(kLinkSettleMs);
}

}  // namespace

NAL_STATUS _NalIxgbeGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Mode) return NAL_INVALID_PARAMETER;
  *Mode = kLoopbackNone;
  // The MAC's bit is tested first and ends the search, so a PHY loopback set at the same time is
  // not reported.
  if (IXGBE_READ_REG(hw, kRegHlreg0) & kHlreg0MacLoopback) {
    *Mode = kLoopbackMac;
    return NAL_SUCCESS;
  }
  if (ixgbe_device_listed(kDevicesWithoutLoopback, _NalHandleToStructurePointer(Handle)->DeviceId)) return NAL_SUCCESS;
  const uint32_t media = ixgbe_get_media_type(hw);
  if (media == ixgbe_media_type_copper) return CopperLoopback(Handle, hw, Mode);
  return OtherMediaLoopback(Handle, hw, media, Mode);
}

// No hardware is switched here: the call succeeds when the port is already in the wanted mode, and
// then records that mode in the adapter. Another mode gives "not implemented".
NAL_STATUS _NalIxgbeSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t current = kLoopbackNone;
  NAL_STATUS status = _NalIxgbeGetLoopbackMode(Handle, &current);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskLoopback, "_NalIxgbeGetLoopbackMode failed!\n");
    return status;
  }
  if (current == Mode) {
    _NalHandleToStructurePointer(Handle)->LoopbackMode = Mode;
    return NAL_SUCCESS;
  }
  // Leaving one loopback for another belongs to the packet path's set-ups,
  // which this module does not carry.
  NalDebugPrint(kMaskLoopback, "_NalIxgbeRevertLoopbackMode failed!\n");
  return NAL_NOT_IMPLEMENTED;
}

// The record is cleared before it is filled, so fields without an answer read as 0. The call is
// more than a read: it runs the PHY initialisation and can reset the link or handle a PHY alarm.
NAL_STATUS NalIxgbeGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!LinkState) return NAL_INVALID_PARAMETER;
  ixgbe_hw *hw = &block->Hw;
  NAL_LINK_STATE *state = (NAL_LINK_STATE *)LinkState;
  memset(state, 0, sizeof(*state));
  state->StructureSize = sizeof(NAL_LINK_STATE);

  NalDebugPrint(kMaskLinkState, "Checking for loopback mode\n");
  // The status is ignored on purpose of reporting the link anyway; if the probe fails, the mode
  // stays at 0, "none".
  _NalIxgbeGetLoopbackMode(Handle, &state->LoopbackMode);
  NalDebugPrint(kMaskLinkState, "No loopback mode. reading the LINKS register 0x42A4.\n");
  _NalIxgbeRunPhyInit(hw);
  uint32_t speed = 0;
  bool up = false;
  // Without the hardware code's link check the state is unknown, not down.
  if (CheckLink(hw, &speed, &up, false) == IXGBE_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  // A multispeed port that is down gets one reset with the stored settings and is checked again.
  // The 0 passed for the link state matters: NalIxgbeResetLink then does not ask for the state, so
  // the two do not call each other without end.
  if (!up && hw->phy.multispeed_fiber) {
    NalResetLink(Handle, 0, 0);
    CheckLink(hw, &speed, &up, false);
  }
  // The PHY's alarm is handled before the link is checked again, this time with waiting, and the
  // new answer replaces the earlier one.
  if (HasSoftwareManagedExternalPhy(Handle, hw)) {
    if (hw->phy.ops.handle_lasi) hw->phy.ops.handle_lasi(hw);
    CheckLink(hw, &speed, &up, true);
  }
  if (up) {
    NalDebugPrint(kMaskLinkState, "Links up bit Bit 30 indicates adapter has link.\n");
    state->LinkUp = 1;
    for (const SpeedText &s : kSpeedTexts) {
      // A speed missing from the table leaves Speed at 0 while LinkUp is 1, so callers must not
      // take speed 0 for "no link".
      if (speed == s.Speed) {
        state->Speed = s.Speed;
        NalDebugPrint(kMaskLinkState, "%s", s.Text);
      }
    }
  } else {
    NalDebugPrint(kMaskLinkState, "No Link according to bit 30 of LINKS register.\n");
  }
  // This is the stored setting, not the outcome of a negotiation.
  state->AutoNegotiate = _NalHandleToStructurePointer(Handle)->LinkSettings.AutoNegotiate;
  state->MediaType = _NalIxgbeGetMediaType(Handle);
  NalDebugPrint(kMaskLinkState, "NalIxgbeGetLinkState: returning(%08X)\n", NAL_SUCCESS);
  NalDebugPrint(kMaskLinkState, " LinkEstablished = %d\n", (int)state->LinkUp);
  NalDebugPrint(kMaskLinkState, " LinkSpeedDuplex = 0x%x\n", state->Speed);
  NalDebugPrint(kMaskLinkState, " MediaType       = %d\n", (int)state->MediaType);
  NalDebugPrint(kMaskLinkState, " LoopbackMode    = 0x%x\n", state->LoopbackMode);
  return NAL_SUCCESS;
}

// Capabilities must point to a 32-bit word. It is set to 0 on a hardware code error, and speeds
// the NAL has no flag for are removed.
NAL_STATUS _NalIxgbeGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Capabilities) return NAL_INVALID_PARAMETER;
  _NalIxgbeRunPhyInit(hw);
  uint32_t speeds = 0;
  bool autoneg = false;
  NAL_STATUS status = SharedCodeStatus(ixgbe_get_link_capabilities(hw, &speeds, &autoneg));
  *(uint32_t *)Capabilities = status == NAL_SUCCESS ? NalSpeeds(speeds) : 0;
  return status;
}

// Settings and LinkState are addresses passed as integers, and either may be 0: the stored
// settings are then used, or no state is returned. New settings are stored once they pass the
// capability check, which is made when no loopback is set.
NAL_STATUS NalIxgbeResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t LinkState) {
  NalDebugPrint(kMaskLinkResetEntry, "Entering NalIxgbeResetLink ....\n");
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_LINK_SETTINGS wanted = adapter->LinkSettings;
  if (Settings) {
    wanted = *(const NAL_LINK_SETTINGS *)(uintptr_t)Settings;
    NalDebugPrint(kMaskLinkReset, "NalIxgbeResetLink - New specified settings:\n");
    NalDebugPrint(kMaskLinkReset, " AutoNegEnabled               = %d\n", (int)wanted.AutoNegotiate);
    NalDebugPrint(kMaskLinkReset, " AutoNegAdvertisedFlowControl = 0x%X\n", wanted.FlowControl);
    NalDebugPrint(kMaskLinkReset, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", wanted.AdvertisedSpeeds);
    NalDebugPrint(kMaskLinkReset, " ForcedSpeedDuplex            = 0x%X\n", wanted.ForcedSpeed);
    NalDebugPrint(kMaskLinkReset, " LoopbackMode                 = 0x%X\n", adapter->LoopbackMode);
  }
  const uint32_t loopback = adapter->LoopbackMode;
  if (loopback == kLoopbackNone) {
    NalDebugPrint(kMaskLinkReset, "NAL_LOOPBACK_MODE_NONE is set\n");
    uint32_t capabilities = 0;
    NAL_STATUS status = _NalIxgbeGetLinkCapabilities(Handle, &capabilities);
    if (status != NAL_SUCCESS) return status;
    bool refused = false;
    if (wanted.AutoNegotiate) {
      NalDebugPrint(kMaskLinkReset, "Autoneg link reset\n");
      // One unsupported flag refuses the whole request: asking for 0xA0 with capabilities 0x20
      // leaves 0x80 over. No flags at all pass the test.
      if (wanted.AdvertisedSpeeds & ~capabilities) {
        NalDebugPrint(kMaskLinkReset, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                      wanted.AdvertisedSpeeds, capabilities);
        refused = true;
      }
    } else {
      NalDebugPrint(kMaskLinkReset, "Forced link reset\n");
      if (wanted.ForcedSpeed & ~capabilities) {
        NalDebugPrint(kMaskLinkReset, "Forcing an unsupported speed\n");
        refused = true;
      }
    }
    // A refused request changes neither the stored settings nor the link.
    if (refused) {
      FillLinkState(Handle, LinkState);
      SettleLink(Handle);
      return NAL_INVALID_PARAMETER;
    }
  }
  // The settings are stored before the link is set up, so they remain in force for later resets
  // even when the set-up fails.
  adapter->LinkSettings = wanted;
  NAL_STATUS status = _NalIxgbeSetLoopbackMode(Handle, loopback);
  // Without loopback the set-up's result replaces the status of the loopback call. With a loopback
  // mode set, no link set-up is run and the loopback status is what the caller gets.
  if (loopback == kLoopbackNone) {
    NalDebugPrint(kMaskLinkReset, "Calling ixgbe_setup_link\n");
    ixgbe_hw *hw = &block->Hw;
    const uint32_t speed = wanted.AutoNegotiate ? wanted.AdvertisedSpeeds : wanted.ForcedSpeed;
    status =
        SharedCodeStatus(hw->mac.ops.setup_link ? hw->mac.ops.setup_link(hw, speed, false) : IXGBE_NOT_IMPLEMENTED);
  }
  FillLinkState(Handle, LinkState);
  SettleLink(Handle);
  return status;
}

NAL_STATUS _NalIxgbeGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Settings) return NAL_INVALID_PARAMETER;
  *Settings = _NalHandleToStructurePointer(Handle)->LinkSettings;
  return NAL_SUCCESS;
}

// Three sources are asked in turn, and the first that reports a change ends the search. An invalid
// handle and an alarm that cannot be read both answer "no change".
bool _NalIxgbeHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return false;
  if (IXGBE_READ_REG(hw, kRegEicr) & kEicrLinkChange) return true;
  // This reports a state, not an event: while the pin stays low and the link stays down, each call
  // answers true.
  if (hw->phy.multispeed_fiber && !(IXGBE_READ_REG(hw, IXGBE_ESDP) & kEsdpPin0) &&
      !(IXGBE_READ_REG(hw, IXGBE_LINKS) & kLinksUp))
    return true;
  if (!HasSoftwareManagedExternalPhy(Handle, hw)) return false;
  // The PHY's link alarm clears on the read: the internal link is set up for
  // the PHY's new speed at once.
  bool changed = false;
  if (ixgbe_get_lasi_ext_t_x550em(hw, &changed) != IXGBE_SUCCESS) return false;
  // The set-up's result is not looked at; the change is reported either way.
  if (changed) ixgbe_setup_phy_internal_link(hw);
  return changed;
}

// 0xFFFF stands both for an unknown medium and for an invalid handle. CX4 ports are reported as
// fiber.
uint32_t _NalIxgbeGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return 0xFFFF;
  switch (ixgbe_get_media_type(hw)) {
    case ixgbe_media_type_copper:
      NalDebugPrint(kMaskLinkState, "Media type is copper.\n");
      return 0;
    case ixgbe_media_type_fiber:
    case ixgbe_media_type_fiber_fixed:
    case ixgbe_media_type_cx4:
      NalDebugPrint(kMaskLinkState, "Media type is fiber.\n");
      return 1;
    case ixgbe_media_type_fiber_qsfp:
      NalDebugPrint(kMaskLinkState, "Media type is QSFP.\n");
      return 2;
    case ixgbe_media_type_backplane:
      NalDebugPrint(kMaskLinkState, "Media type is SerDes.\n");
      return 3;
    default:
      return 0xFFFF;
  }
}

uint32_t _NalIxgbeGetSfpType(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return 3;
  const uint16_t sfp = hw->phy.sfp_type;
  // The absent module is tested first because its value belongs to none of the ranges below and
  // would end up as the unknown type 3.
  if (sfp == ixgbe_sfp_type_not_present) return 2;
  // The hardware code's types fall into two groups: 0, 3, 4 and 7 to 10 answer 0, while 1, 2, 5, 6
  // and 11 to 16 answer 1. A type added there later answers 3 until it is listed here.
  if (sfp == 0 || (sfp >= 3 && sfp <= 4) || (sfp >= 7 && sfp <= 10)) return 0;
  if ((sfp >= 1 && sfp <= 2) || (sfp >= 5 && sfp <= 6) || (sfp >= 11 && sfp <= 16)) return 1;
  return 3;
}

NAL_STATUS _NalIxgbeGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Layers) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Layers) return NAL_INVALID_PARAMETER;
  *Layers = 0;
  // An empty module cage supports no layer: the mask is 0 and the call succeeds, as it also does
  // when the hook is missing.
  if (hw->phy.sfp_type == ixgbe_sfp_type_not_present) return NAL_SUCCESS;
  const uint64_t shared = hw->mac.ops.get_supported_physical_layer ? hw->mac.ops.get_supported_physical_layer(hw) : 0;
  // Five layers sit elsewhere in the NAL's mask than in the hardware code's.
  struct Move {
    uint32_t From, To;
  };
  constexpr Move kMoves[] = {{14, 31}, {15, 29}, {16, 30}, {17, 32}, {18, 33}};
  uint64_t layers = shared;
  // The old places are all cleared before a new one is set, and the second loop tests the
  // untouched shared mask. Bit 14 thus moves to bit 31, turning 0x4000 into 0x80000000. Bits 32
  // and 33 need the 64-bit shift.
  for (const Move &m : kMoves) layers &= ~(1ull << m.From);
  for (const Move &m : kMoves)
    if (shared & (1ull << m.From)) layers |= 1ull << m.To;
  *Layers = layers;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t *PauseTime) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!PauseTime) return NAL_INVALID_PARAMETER;
  // Class 5 is read from 0x3200 + 4 * 2 = 0x3208 and, being odd, from the upper half; class 4
  // shares that register and uses the lower half.
  const uint32_t value = IXGBE_READ_REG(&block->Hw, kRegFlowControlPause + 4 * (block->FlowControlClass / 2));
  *PauseTime = (uint16_t)((block->FlowControlClass & 1) ? value >> 16 : value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeSetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t PauseTime) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  const uint32_t reg = kRegFlowControlPause + 4 * (block->FlowControlClass / 2);
  const uint32_t value = IXGBE_READ_REG(&block->Hw, reg);
  // The neighbouring class's half is kept: for class 5, 0x11112222 with a pause time of 0x0680
  // becomes 0x06802222.
  const uint32_t updated = (block->FlowControlClass & 1) ? (value & 0xFFFF) | ((uint32_t)PauseTime << 16)
                                                         : (value & 0xFFFF0000u) | PauseTime;
  IXGBE_WRITE_REG(&block->Hw, reg, updated);
  return NAL_SUCCESS;
}

// Switching on is refused while a loopback mode is reported; switching off goes ahead whatever the
// state. The adapter's stored LoopbackMode is not changed here.
NAL_STATUS _NalIxgbeSetPhyLoopback(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_LINK_STATE state = {};
  NalGetLinkState(Handle, &state);
  if (Enable && state.LoopbackMode != kLoopbackNone) return NAL_NOT_IMPLEMENTED;
  if (hw->phy.type == ixgbe_phy_tn) {
    uint16_t control = 0;
    int32_t result = ixgbe_read_phy_reg(hw, 0, 4, &control);
    // The control word is written back with one bit changed, so without a good read nothing is
    // written; otherwise the PHY's other control bits would be lost.
    if (result != IXGBE_SUCCESS) return SharedCodeStatus(result);
    control = Enable ? (uint16_t)(control | 0x4000) : (uint16_t)(control & ~0x4000);
    return SharedCodeStatus(ixgbe_write_phy_reg(hw, 0, 4, control));
  }
  constexpr uint32_t kRegMacLoopbackControl = 0x42B8, kLoopbackBit = 1u << 11;
  // Ports with another PHY type use a MAC register instead, again changing one bit and keeping the
  // rest.
  const uint32_t value = IXGBE_READ_REG(hw, kRegMacLoopbackControl);
  IXGBE_WRITE_REG(hw, kRegMacLoopbackControl, Enable ? value | kLoopbackBit : value & ~kLoopbackBit);
  return NAL_SUCCESS;
}
