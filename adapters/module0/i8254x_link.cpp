// NAL module 0: the link, media, LED, loopback, interrupt, statistics, EEE,
// thermal and firmware-status slots.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/base/nalstatus.h"

namespace {

// Implements one group of adapter slots and, at the end, installs them in the function table
// according to MAC type. Each slot turns the handle into the shared e1000_hw structure, and those
// that return a status report a bad handle before any other bad argument. Some answers come
// straight from registers, others from cached state such as the media type, PHY type and stored
// link settings. Changing the link mode rewrites both the registers and that cached state, so the
// media, thermal and PHY loopback slots follow the new mode. Thermal status reads take the
// hardware semaphore first and release it before returning.
constexpr NAL_DEBUG_MASK kLinkMask = NAL_DEBUG_LINK_STATE;
constexpr uint32_t E1000_ICR_LSC = 1u << 2;
constexpr uint32_t E1000_INTERRUPT_MASK_SET = 0x000D0;
constexpr uint32_t E1000_EIMC_82575 = 0x01528;
constexpr uint32_t E1000_EIAC_82575 = 0x05B68;
constexpr uint32_t E1000_RCTL_LBM_MASK = 0xC0;
constexpr uint32_t E1000_RCTL_LBM_MAC = 0x40;
constexpr uint32_t E1000_RCTL_LBM_TCVR = 0xC0;
constexpr uint32_t E1000_MANC_MNG_VETO = 1u << 18;
// Bits 13, 21 and 29 (0x2000 + 0x200000 + 0x20000000), the same three status bits that
// _NalI350GetThermalState pairs with the threshold registers. Keep the two in step.
constexpr uint32_t E1000_THSTAT_OVERHEAT_BITS = 0x20202000;
constexpr uint32_t E1000_FWSM_FW_VALID = 1u << 15;
constexpr uint32_t E1000_PBECC = 0x0100C;
constexpr uint32_t E1000_PBECC_ENABLE = 1u << 16;
constexpr uint32_t kLedBlinkStepMs = 100;
constexpr uint32_t kI354LedMap = 0x8130, kI354LedMapBlink = 0x3210, kI354BlinkSlowdown = 5, kI354LedPage = 3;
constexpr uint32_t kI354LedRegisters[2] = {16, 18};
constexpr uint32_t kLedModeMask = 0xF, kLedModeOn = 0xE, kLedModeOff = 0xF;

// Link-mode codes: Copper and SerDes are the device API's own; the others
// are the module's.
struct LinkModeName {
  uint32_t code;
  const char *name;
};
// Row order matters: the first four rows are reached through kLinkModeFromCtrlExt, and
// _NalI8254xGetLinkMode picks row 4 by number. Inserting or moving a row changes the reported
// modes.
constexpr LinkModeName kLinkModes[] = {{2, "Copper"}, {0x10, "1000BASE-KX"}, {0x20, "SGMII"},
                                       {4, "SerDes"}, {0x11, "2500BASE-KX"}, {0, "Unknown"}};
// Indexed by the shifted link-mode field of CTRL_EXT, which must therefore stay within 0 to 3. The
// value found is a row of kLinkModes.
constexpr uint32_t kLinkModeFromCtrlExt[] = {0, 1, 2, 3};

}  // namespace

bool _NalI8254xIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // Reading ICR normally also clears the pending causes, so a second call soon after may return
  // false, and other causes pending at that moment are consumed with the link bit.
  return hw && (E1000_READ_REG(hw, E1000_ICR) & E1000_ICR_LSC) != 0;
}

NAL_STATUS _NalI8254xGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Settings) return 1;
  // Hands out a copy of the settings kept in the adapter structure. No register is read here, so
  // the copy is only as recent as the last update of that structure.
  memcpy(Settings, &_NalHandleToStructurePointer(Handle)->LinkSettings, sizeof(*Settings));
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xGetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t *Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return 1;
  *Value = static_cast<uint16_t>(E1000_READ_REG(hw, E1000_FCTTV));
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t Value) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Only the shared structure changes here. The matching getter reads the FCTTV register, so it
  // shows this value only once flow-control setup has written it to the controller.
  hw->fc.pause_time = Value;
  return NAL_SUCCESS;
}

uint32_t _NalI8254xGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return 0xFFFF;
  switch (hw->phy.media_type) {
    case e1000_media_type_copper:
      return 0;
    case e1000_media_type_fiber:
      return 1;
    case e1000_media_type_internal_serdes:
      return 3;
    default:
      return 0xFFFF;
  }
}

uint32_t _NalI8254xGetSfpType(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // A handle that does not resolve and a port with no module plugged in give the same answer, 2.
  // The cached media type is consulted only when a module is present.
  if (!hw || !hw->dev_spec.module_plugged) return 2;
  switch (hw->phy.media_type) {
    case e1000_media_type_copper:
      return 0;
    case e1000_media_type_fiber:
    case e1000_media_type_internal_serdes:
      return 1;
    default:
      return 3;
  }
}

uint32_t _NalI8254xGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NalRegisterLinkMode(0, "Unknown");
  const uint32_t mode =
      (E1000_READ_REG(hw, E1000_CTRL_EXT) & E1000_CTRL_EXT_LINK_MODE_MASK) >> E1000_CTRL_EXT_LINK_MODE_SHIFT;
  // For example, a field value of 2 selects row 2, SGMII with code 0x20. Only the KX value can
  // then be moved on to row 4.
  uint32_t index = kLinkModeFromCtrlExt[mode];
  // The I354's KX link runs at 2.5 Gb/s when its device ID says so.
  if (mode == E1000_CTRL_EXT_LINK_MODE_1000BASE_KX && hw->mac.type == e1000_i354 &&
      e1000_board_has(hw->device_id, E1000_BOARD_KX_2500))
    index = 4;
  return NalRegisterLinkMode(kLinkModes[index].code, kLinkModes[index].name);
}

// The link modes a port of the 82575 family and later can be switched to, in
// the order they are listed.
constexpr uint32_t kSelectableModes[] = {E1000_CTRL_EXT_LINK_MODE_GMII, E1000_CTRL_EXT_LINK_MODE_SGMII,
                                         E1000_CTRL_EXT_LINK_MODE_PCIE_SERDES, E1000_CTRL_EXT_LINK_MODE_1000BASE_KX};
// CTRL for a SerDes link forced up: link up, 1000 Mb/s, speed forced.
constexpr uint32_t kCtrlForcedSerdes = 0xA40;
constexpr uint32_t kPcsForcedLink = E1000_PCS_LCTL_FSD | E1000_PCS_LCTL_FORCE_LINK | E1000_PCS_LCTL_FLV_LINK_UP |
                                    E1000_PCS_LCTL_FSV_1000 | E1000_PCS_LCTL_FDV_FULL;

// Can be called twice: with Codes null it only stores the number of modes, and with a buffer it
// fills in the codes. A buffer that is too small, say *Count of 3, gets no codes, but *Count
// becomes 4 so the caller can retry.
NAL_STATUS _NalI8254xGetSupportedLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Codes, uint32_t *Count) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Count) return 1;
  // Relies on the numeric order of the NAL MAC types. Types before the 82575 succeed with a count
  // of zero, whereas _NalI8254xSetLinkMode refuses them.
  const uint32_t modes = _NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82575 ? 4 : 0;
  if (Codes && *Count < modes) {
    *Count = modes;
    return NAL_INVALID_PARAMETER;
  }
  for (uint32_t i = 0; Codes && i < modes; i++) {
    const LinkModeName &mode = kLinkModes[kLinkModeFromCtrlExt[kSelectableModes[i]]];
    Codes[i] = NalRegisterLinkMode(mode.code, mode.name);
  }
  *Count = modes;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t Code) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_82575) return NAL_NOT_IMPLEMENTED;
  // 4 lies just past the two-bit mode field, so it marks "no match". The loop reaches only rows 0
  // to 3 of kLinkModes, so code 0x11 (2500BASE-KX) can be reported by the getter but is rejected
  // here.
  uint32_t mode = 4;
  for (uint32_t candidate : kSelectableModes)
    if (kLinkModes[kLinkModeFromCtrlExt[candidate]].code == Code) mode = candidate;
  if (mode == 4) return NAL_INVALID_PARAMETER;
  const bool serdes = mode == E1000_CTRL_EXT_LINK_MODE_PCIE_SERDES || mode == E1000_CTRL_EXT_LINK_MODE_1000BASE_KX;
  const bool sgmii = mode == E1000_CTRL_EXT_LINK_MODE_SGMII;
  // Clears the old mode and the I2C enable together, so that leaving SGMII also drops I2C. It is
  // set again below only for SGMII.
  uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT) & ~(E1000_CTRL_EXT_LINK_MODE_MASK | E1000_CTRL_EXT_I2C_ENA);
  ctrl_ext |= mode << E1000_CTRL_EXT_LINK_MODE_SHIFT;
  if (sgmii) ctrl_ext |= E1000_CTRL_EXT_I2C_ENA;
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext);
  // A SerDes link is forced up at 1000 Mb/s full duplex; copper and SGMII
  // links come up by autonegotiation with their PHY.
  uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL) & ~(E1000_CTRL_FRCSPD | E1000_CTRL_FRCDPX);
  // 0xA40 is 0x40 for link up, 0x200 for 1000 Mb/s and 0x800 for forced speed. The force bits were
  // cleared above, so a change from SerDes to copper leaves no forced speed behind.
  ctrl |= serdes ? kCtrlForcedSerdes : E1000_CTRL_SLU;
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
  // Both the forced-link bits and autonegotiation are cleared before one of them is chosen, so
  // settings of the previous mode cannot mix with the new one. Copper leaves both off in the PCS.
  uint32_t pcs = E1000_READ_REG(hw, E1000_PCS_LCTL) & ~(kPcsForcedLink | E1000_PCS_LCTL_AN_ENABLE);
  if (serdes) pcs |= kPcsForcedLink;
  if (sgmii) pcs |= E1000_PCS_LCTL_AN_ENABLE | E1000_PCS_LCTL_AN_RESTART;
  E1000_WRITE_REG(hw, E1000_PCS_LCTL, pcs);
  // Register writes may be posted; the flush pushes them out to the controller before the cached
  // state is changed to match.
  E1000_WRITE_FLUSH(hw);
  // The cached media type must follow the registers: the media type, SFP type, thermal state and
  // PHY loopback slots all decide by it.
  hw->phy.media_type = serdes ? e1000_media_type_internal_serdes : e1000_media_type_copper;
  hw->dev_spec.sgmii_active = sgmii;
  // The PHY the port now talks to is found again by the next PHY slot.
  hw->phy.id = 0;
  hw->phy.type = e1000_phy_unknown;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetPhyMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Mode != 2 && Mode != 3) {
    NalDebugPrint(kLinkMask, "Incorrect PHY mode.\n");
    return 1;
  }
  uint16_t value = 0;
  return _NalI8254xReadPhyRegister16Ex(Handle, 1, Mode == 2 ? 5 : 17, &value);
}

NAL_STATUS _NalI8254xSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Enable) {
    E1000_WRITE_REG(hw, E1000_INTERRUPT_MASK_SET, 0xFFFFFFFF);
    return NAL_SUCCESS;
  }
  // Setting and clearing the mask use separate registers in which one bits act and zero bits
  // change nothing, so no read of the current mask is needed.
  E1000_WRITE_REG(hw, E1000_IMC, 0xFFFFFFFF);
  if (_NalHandleToStructurePointer(Handle)->MacType >= NAL_MAC_TYPE_82575) {
    E1000_WRITE_REG(hw, E1000_EIMC_82575, 0);
    E1000_WRITE_REG(hw, E1000_EIAC_82575, 0);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  // Counts live in two places, the controller's counters and the totals in the interface block.
  // Both are cleared, or old counts would remain in one of them.
  e1000_clear_hw_counters(&block->Hw);
  memset(block->Statistics, 0, sizeof(block->Statistics));
  return NAL_SUCCESS;
}

bool _NalI8254xIsMngVetoSet(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  // Without bit 4 of InitFlags the MANC register is not read and the answer is false, the same as
  // for a handle that does not resolve.
  if (!hw || !(_NalHandleToStructurePointer(Handle)->InitFlags & (1u << 4))) return false;
  return (E1000_READ_REG(hw, E1000_MANC) & E1000_MANC_MNG_VETO) != 0;
}

// ---- LEDs and loopback ---------------------------------------------------------------------

NAL_STATUS _NalI8254xSetLed(NAL_ADAPTER_HANDLE Handle, bool On) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  const int32_t ret = On ? e1000_led_on(hw) : e1000_led_off(hw);
  return ret == E1000_SUCCESS ? NAL_SUCCESS : NAL_HARDWARE_FAILURE;
}

NAL_STATUS _NalI8254xBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Taken before any LED setup, so that the last write puts back exactly what the caller had.
  const uint32_t saved = E1000_READ_REG(hw, E1000_LEDCTL);
  // The LED modes come from the NVM's LED word: an adapter opened without
  // NVM access gets it now.
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // The flag is set after the initialization, so later calls skip it. ICH/PCH types never take
  // this path.
  if (!(adapter->InitFlags & NAL_INIT_FLAG_NVM) && !_NalI8254xIsIchPch(adapter->MacType)) {
    _NalI8254xInitializeNvm(adapter);
    adapter->InitFlags |= NAL_INIT_FLAG_NVM;
  }
  if (Seconds == 0 || IntervalMs == 0) {
    E1000_WRITE_REG(hw, E1000_LEDCTL, saved);
    return 1;
  }
  // The order matters: the LED modes are worked out first, and setup and blinking then build on
  // them. IntervalMs is only tested for zero above; the blink rate itself is left to the hardware.
  e1000_id_led_init(hw);
  e1000_setup_led(hw);
  e1000_blink_led(hw);
  // Blocks the caller for the whole blink time while the hardware does the blinking.
  NalDelayMilliseconds(Seconds * 1000);
  e1000_cleanup_led(hw);
  E1000_WRITE_REG(hw, E1000_LEDCTL, saved);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xBlinkLedsEx(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The step never drops below 100 ms: 1600 / 16 is exactly 100, and shorter intervals use the
  // constant.
  const uint32_t step = IntervalMs < 1600 ? kLedBlinkStepMs : IntervalMs / 16;
  uint64_t total = (uint64_t)Seconds * 1000;
  // Sets a minimum of 64 steps. The loop below runs while more than 16 steps remain, so outside
  // the I354 a one-second request at 100 ms steps goes 6400, 4800, 3200, 1600 and makes three
  // passes, 4.8 seconds.
  if (total < 64ull * step) total = 64ull * step;
  const uint32_t saved = E1000_READ_REG(hw, E1000_LEDCTL);
  // The I354 drives its LED through the external PHY's LED registers (page
  // 3), with the MAC's LED mapping set aside meanwhile; it blinks LED 0 five
  // times slower.
  const bool i354 = _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I354;
  uint32_t saved_map = 0;
  uint16_t saved_phy[2] = {};
  if (i354) {
    saved_map = E1000_READ_REG(hw, kI354LedMap);
    E1000_WRITE_REG(hw, kI354LedMap, kI354LedMapBlink);
    total *= kI354BlinkSlowdown;
    for (uint32_t i = 0; i < 2; i++) {
      if (NalReadPhyRegister16Ex(Handle, kI354LedPage, kI354LedRegisters[i], &saved_phy[i]) != NAL_SUCCESS) continue;
      // Register 16 keeps only bits 4 to 7 of its old value, so 0x1234 becomes 0xBB3B. Register 18
      // has bits 8 and 9 cleared and bit 10 set, so 0x1377 becomes 0x1477.
      const uint16_t value = i == 0 ? static_cast<uint16_t>((saved_phy[0] & 0xF0) | 0xBB0B)
                                    : static_cast<uint16_t>((saved_phy[1] & 0xFCFF) | 0x400);
      NalWritePhyRegister16Ex(Handle, kI354LedPage, kI354LedRegisters[i], value);
    }
  }
  while (total > 16ull * step) {
    for (uint32_t counter = 0; counter < 16; counter++) {
      if (i354) {
        // Only the lowest four bits of LEDCTL change, which are LED 0's mode; the other LEDs keep
        // their saved settings. Even counts turn it on, odd counts turn it off.
        E1000_WRITE_REG(hw, E1000_LEDCTL, (saved & ~kLedModeMask) | ((counter & 1) ? kLedModeOff : kLedModeOn));
        NalDelayMilliseconds(kI354BlinkSlowdown * step);
        continue;
      }
      // Each byte holds one LED's mode, 0x0E for on and 0x0F for off. The counter's bits choose
      // which LEDs go off: 5 turns off LEDs 0 and 2 and gives 0x0E0F0E0F. Sixteen steps thus show
      // every combination of the four LEDs.
      uint32_t ledctl = 0x0E0E0E0E;
      for (uint32_t led = 0; led < 4; led++)
        if (counter & (1u << led)) ledctl |= 1u << (8 * led);
      E1000_WRITE_REG(hw, E1000_LEDCTL, ledctl);
      NalDelayMilliseconds(step);
    }
    total -= 16ull * step;
  }
  E1000_WRITE_REG(hw, E1000_LEDCTL, saved);
  if (i354) {
    E1000_WRITE_REG(hw, kI354LedMap, saved_map);
    for (uint32_t i = 0; i < 2; i++) NalWritePhyRegister16Ex(Handle, kI354LedPage, kI354LedRegisters[i], saved_phy[i]);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode, bool SkipPhy) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Mode) return 1;
  const uint32_t rctl = E1000_READ_REG(hw, E1000_RCTL) & E1000_RCTL_LBM_MASK;
  // Codes are 1 for MAC, 2 for PHY and 3 for transceiver loopback. Transceiver needs both bits of
  // the field; 0x80 alone counts as none and falls through to the checks below.
  uint32_t mode = rctl == E1000_RCTL_LBM_MAC ? 1 : rctl == E1000_RCTL_LBM_TCVR ? 3 : 0;
  // SkipPhy takes effect only for types numbered below NAL_MAC_TYPE_82540_2; on later types the
  // PHY is read regardless. A failed PHY read is not reported, it just leaves the mode at 0.
  if (mode == 0 && !(SkipPhy && _NalHandleToStructurePointer(Handle)->MacType < NAL_MAC_TYPE_82540_2)) {
    uint16_t control = 0;
    if (_NalI8254xInitPhyParams(Handle) == NAL_SUCCESS &&
        e1000_read_phy_reg(hw, PHY_CONTROL, &control) == E1000_SUCCESS && (control & MII_CR_LOOPBACK))
      mode = 2;
  }
  // When neither the MAC nor the PHY shows loopback, the mode recorded in the adapter structure is
  // the answer.
  if (mode == 0) mode = _NalHandleToStructurePointer(Handle)->LoopbackMode;
  *Mode = mode;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetPhyLoopback(NAL_ADAPTER_HANDLE Handle, bool On) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->phy.media_type != e1000_media_type_copper) return NAL_NOT_IMPLEMENTED;
  // The register below is chosen by PHY type, which a link-mode change resets to unknown, so the
  // PHY has to be identified first.
  _NalI8254xInitPhyParams(Handle);
  uint32_t page = 0, reg = 0;
  if (hw->phy.type == e1000_phy_bm || hw->phy.type == e1000_phy_gg82563) {
    page = 2;
    reg = 21;
  } else if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_82571_2 && hw->phy.type == e1000_phy_m88) {
    reg = 20;
  } else {
    return NAL_NOT_IMPLEMENTED;
  }
  // Loopback can be turned on only while the link is down. Turning it off is allowed at any time.
  if (On && (E1000_READ_REG(hw, E1000_STATUS) & E1000_STATUS_LU)) return NAL_NOT_IMPLEMENTED;
  uint16_t value = 0;
  NAL_STATUS status = NalReadPhyRegister16Ex(Handle, page, reg, &value);
  if (status != NAL_SUCCESS) return status;
  // Only bit 14 changes and the rest of the register is kept: 0x0140 becomes 0x4140 when turned
  // on, and 0x0140 again when turned off.
  value = static_cast<uint16_t>(On ? (value | 0x4000) : (value & ~0x4000));
  return NalWritePhyRegister16Ex(Handle, page, reg, value);
}

// ---- EEE, thermal, firmware status ---------------------------------------------------------

NAL_STATUS _NalI350SetEee(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Must be stored before the call below, which reads this flag to decide between enabling and
  // disabling. The two true arguments only name the speeds to advertise and stay the same in both
  // cases.
  hw->dev_spec.eee_disable = !Enable;
  const int32_t ret = _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I354
                          ? e1000_set_eee_i354(hw, true, true)
                          : e1000_set_eee_i350(hw, true, true);
  return ret == E1000_SUCCESS ? NAL_SUCCESS : NAL_CONFIGURATION_FAILED;
}

NAL_STATUS _NalI8254xIsEeeActive(NAL_ADAPTER_HANDLE Handle, uint8_t *Active) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Active) return 1;
  uint16_t value = 0;
  _NalI8254xInitPhyParams(Handle);
  // The answer comes from the advertised abilities: either the 100 or the 1000 Mb/s bit is enough.
  // It does not tell whether the link is in a low-power state at the moment.
  if (e1000_read_xmdio_reg(hw, E1000_EEE_ADV_ADDR_I354, E1000_EEE_ADV_DEV_I354, &value) != E1000_SUCCESS) return 1;
  *Active = (value & (E1000_EEE_ADV_100_SUPPORTED | E1000_EEE_ADV_1000_SUPPORTED)) != 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI350CheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Overheated) return 1;
  // The semaphore guards the register against other users of the hardware. Once it is obtained,
  // every path must reach the release below, so do not add an early return in between.
  if (e1000_get_hw_semaphore_generic(hw) != E1000_SUCCESS) return NAL_RESOURCE_UNAVAILABLE;
  *Overheated = (E1000_READ_REG(hw, E1000_THSTAT) & E1000_THSTAT_OVERHEAT_BITS) != 0;
  e1000_put_hw_semaphore_generic(hw);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI350GetThermalState(NAL_ADAPTER_HANDLE Handle, uint32_t *State) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!State) return 1;
  if (hw->phy.media_type != e1000_media_type_copper) {
    *State = 4;
    return NAL_SUCCESS;
  }
  if (e1000_get_hw_semaphore_generic(hw) != E1000_SUCCESS) return NAL_RESOURCE_UNAVAILABLE;
  // One reading serves the whole decision, so all the tests see the same moment. Bit 0 wins over
  // bit 1, and the thresholds are looked at only when both are clear.
  const uint32_t status = E1000_READ_REG(hw, E1000_THSTAT);
  if (status & 0x1) {
    *State = 2;
  } else if (status & 0x2) {
    *State = 1;
  } else {
    *State = 0;
    // Each threshold register goes with its own status bit in THSTAT.
    const struct {
      uint32_t reg;
      uint32_t status_bit;
    } pairs[] = {{E1000_THHIGHTC, 1u << 13}, {E1000_THMIDTC, 1u << 21}, {E1000_THLOWTC, 1u << 29}};
    for (const auto &pair : pairs) {
      // Both bits are needed: bit 24 in the threshold register and the paired bit in the status. A
      // status of 0x200000 gives state 3 only if THMIDTC has bit 24 set; _NalI350CheckOverheating
      // reports the same status without that condition.
      if ((E1000_READ_REG(hw, pair.reg) & (1u << 24)) && (status & pair.status_bit)) {
        *State = 3;
        break;
      }
    }
  }
  e1000_put_hw_semaphore_generic(hw);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI350ReadThermalData(NAL_ADAPTER_HANDLE Handle, e1000_thermal_sensor_data *Data) {
  NalDebugPrint(kLinkMask, "Entering _NalI350ReadThermalData\n");
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Data) return 1;
  // Refreshes the sensor data inside the shared structure, which is then copied out. The copy must
  // come after the error checks, so that a failed refresh leaves the caller's buffer untouched.
  const int32_t ret = e1000_get_thermal_sensor_data(hw);
  if (ret == E1000_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  if (ret) return NAL_HARDWARE_FAILURE;
  memcpy(Data, &hw->mac.thermal_sensor_data, sizeof(*Data));
  return NAL_SUCCESS;
}

NAL_STATUS _NalI210GetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Corrupted) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || !Corrupted) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Error: _NalI210GetFirmwareStatus returned %x\n",
                  hw ? 1u : NAL_INVALID_ADAPTER_HANDLE);
    // If both arguments are bad, the handle error is the one returned.
    return hw ? 1 : NAL_INVALID_ADAPTER_HANDLE;
  }
  if (E1000_READ_REG(hw, E1000_FWSM) & E1000_FWSM_FW_VALID) {
    *Corrupted = 0;
    NalDebugPrint(NAL_DEBUG_FLASH, "Firmware is valid.\n");
  } else {
    *Corrupted = 1;
    NalDebugPrint(NAL_DEBUG_FLASH, "Firmware is corrupted!.\n");
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetPacketBufferEcc(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Only 0 and 1 are accepted; any other value is refused before the register is touched.
  if (Enable > 1) return 1;
  const uint32_t value = E1000_READ_REG(hw, E1000_PBECC);
  // Changes the enable bit alone and writes the other bits back as they were read.
  E1000_WRITE_REG(hw, E1000_PBECC, Enable ? value | E1000_PBECC_ENABLE : value & ~E1000_PBECC_ENABLE);
  return NAL_SUCCESS;
}

namespace {

// The device API's blink slots take the seconds only: the LEDs change every
// half second.
constexpr uint32_t kSlotBlinkIntervalMs = 500;
NAL_STATUS BlinkLedsSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  return _NalI8254xBlinkLeds(Handle, Seconds, kSlotBlinkIntervalMs);
}
// 500 is below 1600, so _NalI8254xBlinkLedsEx works with its 100 ms step here.
NAL_STATUS BlinkLedsExSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  return _NalI8254xBlinkLedsEx(Handle, Seconds, kSlotBlinkIntervalMs);
}

}  // namespace

// Fills the table for one MAC type. Slots a type does not support are set to null, so a caller has
// to test these before use. The choices compare type numbers and therefore depend on the order of
// the NAL MAC types.
void _NalI8254xSetupLinkSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  f->NalSetAdapterLed = _NalI8254xSetLed;
  f->NalBlinkLeds = BlinkLedsSlot;
  f->NalBlinkLedsEx = BlinkLedsExSlot;
  f->NalIsLinkStateChanged = _NalI8254xIsLinkStateChanged;
  f->NalGetLinkSettings = _NalI8254xGetLinkSettings;
  f->NalGetFlowControlPauseTime = NalGenericSlot(_NalI8254xGetFlowControlPauseTime);
  f->NalSetFlowControlPauseTime = NalGenericSlot(_NalI8254xSetFlowControlPauseTime);
  f->NalGetMediaType = _NalI8254xGetMediaType;
  f->NalGetSfpType = _NalI8254xGetSfpType;
  f->NalGetLinkMode = _NalI8254xGetLinkMode;
  f->NalSetLinkMode = NalGenericSlot(_NalI8254xSetLinkMode);
  f->NalGetSupportedLinkMode = NalGenericSlot(_NalI8254xGetSupportedLinkMode);
  f->NalSetInterrupts = _NalI8254xSetInterrupts;
  f->NalClearAdapterStatistics = _NalI8254xClearAdapterStatistics;
  f->NalSetPhyLoopback = NalGenericSlot(_NalI8254xSetPhyLoopback);
  f->NalIsResetBlocked = _NalI8254xHasMsiX(type) ? _NalI8254xIsMngVetoSet : nullptr;
  const bool i350_class = type >= NAL_MAC_TYPE_I350;
  f->NalSetEee = i350_class ? _NalI350SetEee : nullptr;
  f->NalIsEeeActive = i350_class ? NalGenericSlot(_NalI8254xIsEeeActive) : nullptr;
  // The thermal slots have an upper limit at the I354, while the EEE slots above apply to every
  // type numbered from the I350 on.
  const bool thermal = type >= NAL_MAC_TYPE_I350 && type <= NAL_MAC_TYPE_I354;
  f->NalCheckOverheating = thermal ? _NalI350CheckOverheating : nullptr;
  f->NalReadThermalData = thermal ? NalGenericSlot(_NalI350ReadThermalData) : nullptr;
  f->NalGetFirmwareStatus = type >= NAL_MAC_TYPE_I210 ? _NalI210GetFirmwareStatus : nullptr;
  // Packet-buffer ECC from type 55 on (the I350 and I210 families included).
  // K1 and the jumbo-frame workaround are the ICH/PCH parts' own (types
  // 54-60), which the shared code refuses at open: their slots stay empty.
  f->_NalSetPacketBufferEcc = type >= NAL_MAC_TYPE_ICH_PCH_6 ? _NalI8254xSetPacketBufferEcc : nullptr;
  f->NalConfigureK1 = nullptr;
  f->NalSetJumboFrameWorkaround = nullptr;
}
