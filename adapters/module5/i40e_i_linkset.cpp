// NAL module 5: setting the link up: the stored link settings, a link reset
// with new settings (speeds, autonegotiation, flow control), forward error
// correction, and the autonegotiation details of the external PHY.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_link.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr NAL_DEBUG_MASK kLinkMask = NAL_DEBUG_LINK;
// The pause registers and the flow register exist once per port, 4 bytes apart.
constexpr uint32_t kTxPauseRegister = 0x1E4640;
constexpr uint32_t kRxPauseRegister = 0x1E2400;
constexpr uint32_t kFlowRegister = 0x1C0980;
// These bits belong to byte 5, which has the same place in the abilities and in the configuration,
// so it can be copied and then edited.
constexpr uint8_t kAbilityPauseTx = 0x01;
constexpr uint8_t kAbilityPauseRx = 0x02;
constexpr uint8_t kAbilityLinkEnable = 0x08;
constexpr uint8_t kAbilityAutoneg = 0x10;
// Byte 14 of the abilities and of the configuration: FEC.
constexpr uint8_t kFecKrAbility = 0x01;
// Bits 0-1 say what the PHY can do and bits 2-4 what is requested. One byte carries both, so code
// that changes the requests must decide what happens to the ability bits.
constexpr uint8_t kFecRsAbility = 0x02;
constexpr uint8_t kFecKrRequest = 0x04;
constexpr uint8_t kFecRsRequest = 0x08;
constexpr uint8_t kFecAuto = 0x10;
constexpr uint8_t kFecRequests = kFecKrRequest | kFecRsRequest | kFecAuto;
// NAL FEC flags.
constexpr uint32_t kNalFecNone = 1;
constexpr uint32_t kNalFecAuto = 2;
constexpr uint32_t kNalFecRs = 4;
constexpr uint32_t kNalFecBaseR = 8;
// Stands for a default speed rather than one particular speed. It is masked off before speeds are
// compared with the capabilities, which never contain it.
constexpr uint32_t kSpeedAll = 0x8000;

// The buffer must hold I40E_PHY_ABILITIES_SIZE bytes. It is cleared first, so a query that fails
// without storing anything leaves zeros instead of stack contents; ReadFecByte reads a byte even
// after a failure.
NAL_STATUS ReadAbilities(NAL_ADAPTER_HANDLE Handle, uint8_t *abilities) {
  memset(abilities, 0, I40E_PHY_ABILITIES_SIZE);
  return _NalI40eOnToolsAq(Handle,
                           [&](i40e_hw *h) { return i40e_aq_read_phy_caps(h, false, false, abilities, nullptr); });
}

// The PHY configuration the abilities describe (the 16 bytes of 0x0601).
void ConfigFromAbilities(const uint8_t *abilities, uint8_t *config) {
  // Gives callers a configuration that repeats the present state, so they change only the bytes
  // they mean to. The extended types move from byte 13 to byte 12; the other copied bytes keep
  // their place, and bytes 6-11, 13 and 15 stay zero.
  memset(config, 0, 16);
  memcpy(config, abilities, 4);  // PHY types
  config[4] = abilities[4];      // speeds
  config[5] = abilities[5];      // abilities
  config[12] = abilities[13];    // extended PHY types
  config[14] = abilities[14];    // FEC
}

NAL_STATUS WriteConfig(NAL_ADAPTER_HANDLE Handle, const uint8_t *config) {
  return _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_set_phy_config(h, config, nullptr); });
}

// Turns NAL speed flags into the speed byte of the configuration: 0x28 gives 0x02 | 0x04 = 0x06.
// Flags 0x4 and 0x8 share one bit, and unknown flags add nothing, so the result can be 0.
uint8_t ConfigSpeeds(NAL_ADAPTER_HANDLE Handle, const i40e_hw *hw, uint32_t flags) {
  struct Row {
    uint32_t flag;
    uint8_t bits;
  };
  static constexpr Row kRows[] = {{0xC, 0x02},  {0x20, 0x04},  {0x400, 0x01}, {0x800, 0x80},
                                  {0x80, 0x08}, {0x100, 0x20}, {0x200, 0x10}, {0x1000, 0x40}};
  uint8_t bits = 0;
  for (const Row &r : kRows)
    if (flags & r.flag) bits |= r.bits;
  if (flags & kSpeedAll) {
    const uint16_t device = _NalHandleToStructurePointer(Handle)->DeviceId;
    // Adds one default speed to those already chosen. alternate_speed is tested first and wins
    // over the device ID; the two listed devices get 0x40 and the rest 0x08.
    bits |= hw->alternate_speed ? 0x10 : (device == 0x158A || device == 0x158B) ? 0x40 : 0x08;
  }
  return bits;
}

// Flow control: the configuration's pause bits and the port's pause
// registers, written as the firmware allows.
void SetFlowControl(NAL_ADAPTER_HANDLE Handle, uint32_t mode, uint8_t *abilities) {
  // Mode 1 is receive pause, 2 transmit, 3 both and 0 none; any other value just clears the two
  // pause bits. The byte passed in takes effect only when the caller writes the configuration,
  // while the registers change at once.
  const uint32_t port = _NalI40eGetLanPort(Handle);
  const uint32_t tx = kTxPauseRegister + 4 * port, rx = kRxPauseRegister + 4 * port;
  uint32_t value = 0;
  *abilities &= (uint8_t) ~(kAbilityPauseTx | kAbilityPauseRx);
  if (mode == 2 || mode == 3) {
    *abilities |= kAbilityPauseTx;
    // The register is written only after a successful read, so its other bits are never replaced
    // by a made-up value. Bit 3 is set and bit 4 cleared: 0x10 becomes 0x08.
    if (_NalI40eAqReadMacRegister32(Handle, tx, &value) == NAL_SUCCESS)
      _NalI40eAqWriteMacRegister32(Handle, tx, (value | 0x8) & ~0x10u);
  }
  if (mode == 1 || mode == 3) {
    *abilities |= kAbilityPauseRx;
    if (_NalI40eAqReadMacRegister32(Handle, rx, &value) == NAL_SUCCESS)
      _NalI40eAqWriteMacRegister32(Handle, rx, (value | 0x8) & ~0x4u);
  }
  if (mode == 0) {
    // Turning pause off clears bits 3-4 of the transmit register and keeps the rest, but zeroes
    // the receive and flow registers completely, so those two need no read.
    if (_NalI40eAqReadMacRegister32(Handle, tx, &value) == NAL_SUCCESS)
      _NalI40eAqWriteMacRegister32(Handle, tx, value & ~0x18u);
    _NalI40eAqWriteMacRegister32(Handle, rx, 0);
    _NalI40eAqWriteMacRegister32(Handle, kFlowRegister + 4 * port, 0);
  }
}

}  // namespace

// Copies the settings stored in the adapter, which _NalI40eResetLink replaces; the hardware isn't
// asked, so they can differ from the actual link.
NAL_STATUS _NalI40eGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings) {
  if (!_NalI40eGetHw(Handle) || !Settings) return NAL_INVALID_PARAMETER;
  *Settings = _NalHandleToStructurePointer(Handle)->LinkSettings;
  return NAL_SUCCESS;
}

// Settings carries the address of a NAL_LINK_SETTINGS as an integer; 0 means use the stored ones
// again. The order is loopback where it can go first, capabilities and abilities, the new
// configuration, then any remaining loopback.
NAL_STATUS _NalI40eResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t) {
  NalDebugPrint(kLinkMask, "Entering %s\n", "_NalI40eResetLink");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (adapter->MacType == NAL_MAC_TYPE_I40E_X710 && hw->dev_caps.flex10_enable && hw->long_timeouts && !Settings)
    return NAL_SUCCESS;
  if (Settings) {
    // Stored before any step that can fail, so after a failed reset a later call with 0 tries
    // these same settings again.
    adapter->LinkSettings = *(const NAL_LINK_SETTINGS *)(uintptr_t)Settings;
    const NAL_LINK_SETTINGS &s = adapter->LinkSettings;
    NalDebugPrint(kLinkMask, "NalI40eResetLink - New specified settings:\n");
    NalDebugPrint(kLinkMask, " AutoNegEnabled               = %d\n", s.AutoNegotiate);
    NalDebugPrint(kLinkMask, " AutoNegAdvertisedFlowControl = 0x%X\n", s.FlowControl);
    NalDebugPrint(kLinkMask, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", s.AdvertisedSpeeds);
    NalDebugPrint(kLinkMask, " ForcedSpeedDuplex            = 0x%X\n", s.ForcedSpeed);
    NalDebugPrint(kLinkMask, " LoopbackMode                 = 0x%X\n", adapter->LoopbackMode);
  }
  const NAL_LINK_SETTINGS settings = adapter->LinkSettings;
  // A copy is needed because _NalI40eSetLoopbackMode sets the adapter's field to 0 on its way to a
  // new mode.
  const uint32_t loopback = adapter->LoopbackMode;
  // Mode 0, and mode 1 where _NalI40eIsX710Firmware6 holds, are applied before the configuration
  // is written. Other modes wait until after the write.
  const bool loopback_first = loopback == 0 || (loopback == 1 && _NalI40eIsX710Firmware6(Handle));
  if (loopback_first && !_NalI40eSetLoopbackMode(Handle, loopback)) {
    NalDebugPrint(kLinkMask, "ERROR: Failed to set Loopback mode = 0x%X\n", loopback);
    return NAL_ADAPTER_RESET_FAILED;
  }
  uint32_t capable = 0;
  NAL_STATUS status = _NalI40eGetLinkCapabilities(Handle, &capable);
  if (status) {
    NalDebugPrint(kLinkMask, "ERROR: Failed to get link capabilities\n");
    return status;
  }
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE];
  if (ReadAbilities(Handle, abilities)) {
    NalDebugPrint(kLinkMask, "ERROR: Failed to get PHY capabilities\n");
    return NAL_ADAPTER_RESET_FAILED;
  }
  uint32_t speeds;
  if (settings.AutoNegotiate) {
    speeds = settings.AdvertisedSpeeds;
    NalDebugPrint(kLinkMask, "Autoneg link reset\n");
    // The capabilities only decide whether this is traced; the speed is still requested. With
    // capable 0x28, asking for 0x80 gives the trace.
    if ((speeds & ~kSpeedAll) & ~capable) NalDebugPrint(kLinkMask, "AutoNeg an unsupported speed\n");
  } else {
    speeds = settings.ForcedSpeed;
    NalDebugPrint(kLinkMask, "Forced link reset\n");
    if ((speeds & ~kSpeedAll) & ~capable) NalDebugPrint(kLinkMask, "Forcing an unsupported speed\n");
  }
  uint8_t config[16];
  ConfigFromAbilities(abilities, config);
  // Only the pause bits of byte 5 change here. The link enable and autonegotiation bits are
  // settled below, while the PHY types and FEC stay as the abilities gave them.
  SetFlowControl(Handle, settings.FlowControl, &config[5]);
  config[4] = ConfigSpeeds(Handle, hw, speeds);
  config[5] |= kAbilityLinkEnable;
  if (settings.AutoNegotiate)
    config[5] |= kAbilityAutoneg;
  else
    config[5] &= (uint8_t)~kAbilityAutoneg;
  if (WriteConfig(Handle, config)) {
    NalDebugPrint(kLinkMask, "ERROR: AQ set link settings failed\n");
    NalDebugPrint(kLinkMask, "ERROR: \n");
    return NAL_ADAPTER_RESET_FAILED;
  }
  // Set only once the new configuration has been accepted, as _NalI40eSetFecMode does too.
  hw->refresh_link_info = 1;
  // If this fails, the new link configuration is already in force although the reset is reported
  // as failed.
  if (loopback && !loopback_first && !_NalI40eSetLoopbackMode(Handle, loopback)) {
    NalDebugPrint(kLinkMask, "ERROR: Cannot set Loopback = 0x%X\n", loopback);
    return NAL_ADAPTER_RESET_FAILED;
  }
  return NAL_SUCCESS;
}

namespace {

// The FEC byte of the PHY abilities for a FEC query, with its traces.
NAL_STATUS ReadFecByte(NAL_ADAPTER_HANDLE Handle, const char *who, uint8_t *fec) {
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE];
  NAL_STATUS status = NAL_SUCCESS;
  if (ReadAbilities(Handle, abilities)) {
    NalDebugPrint(kLinkMask, "%s: ERROR: Failed to get PHY capabilities\n", who);
    status = NAL_AQ_COMMAND_FAILED;
  }
  *fec = abilities[14];
  // Reached on failure as well, so each query leaves its closing trace. Callers must check the
  // status before using the byte.
  NalDebugPrint(NAL_DEBUG_ENTRY, "Leaving %s with status 0x%X.\n", who, status);
  return status;
}

}  // namespace

NAL_STATUS _NalI40eGetFecCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities) {
  if (!_NalI40eGetHw(Handle) || !Capabilities) return NAL_INVALID_PARAMETER;
  uint8_t fec = 0;
  NAL_STATUS status = ReadFecByte(Handle, "_NalI40eGetFecCapabilities", &fec);
  // No FEC can always be chosen, so its flag is always present; an ability byte of 0x03 gives 1 |
  // 4 | 8 = 13.
  if (status == NAL_SUCCESS)
    *Capabilities = kNalFecNone | ((fec & kFecRsAbility) ? kNalFecRs : 0) | ((fec & kFecKrAbility) ? kNalFecBaseR : 0);
  return status;
}

NAL_STATUS _NalI40eGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  if (!_NalI40eGetHw(Handle) || !Mode) return NAL_INVALID_PARAMETER;
  uint8_t fec = 0;
  NAL_STATUS status = ReadFecByte(Handle, "_NalI40eGetFecMode", &fec);
  // Reports one flag even when several requests are set, with auto before RS and RS before base-R:
  // 0x1C reads as auto. The ability bits play no part.
  if (status == NAL_SUCCESS)
    *Mode = (fec & kFecAuto)        ? kNalFecAuto
            : (fec & kFecRsRequest) ? kNalFecRs
            : (fec & kFecKrRequest) ? kNalFecBaseR
                                    : kNalFecNone;
  return status;
}

// Mode is a mask of NAL FEC flags. Only the FEC byte differs from the configuration just read, so
// speeds and autonegotiation are kept. kNalFecNone isn't tested: without other flags no request
// bit is set, which is what turns FEC off.
NAL_STATUS _NalI40eSetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  static const char kWho[] = "_NalI40eSetFecMode";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE];
  if (ReadAbilities(Handle, abilities)) {
    NalDebugPrint(kLinkMask, "%s: AQ ERROR: Failed to get PHY capabilities\n", kWho);
    return NAL_AQ_COMMAND_FAILED;
  }
  uint8_t config[16];
  ConfigFromAbilities(abilities, config);
  // Newer firmware keeps the bits beside the requests; older firmware is
  // given the requests alone.
  uint8_t fec = _NalI40eIsX710Firmware6(Handle) ? (uint8_t)(abilities[14] & ~kFecRequests) : 0;
  const bool rs = Mode & kNalFecRs, base_r = Mode & kNalFecBaseR;
  if (rs) fec |= kFecRsRequest;
  if (base_r) fec |= kFecKrRequest;
  // Asking for both kinds also requests auto. Mode 12 gives 0x08 | 0x04 | 0x10 = 0x1C, which
  // _NalI40eGetFecMode then reports as 2 and not as 12.
  if ((Mode & kNalFecAuto) || (rs && base_r)) fec |= kFecAuto;
  config[14] = fec;
  if (WriteConfig(Handle, config)) {
    NalDebugPrint(kLinkMask, "%s: AQ ERROR: Can't set FEC setiings.\n", kWho);
    return NAL_AQ_COMMAND_FAILED;
  }
  hw->refresh_link_info = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetAutonegDetails(NAL_ADAPTER_HANDLE Handle, uint16_t *Details) {
  if (!_NalI40eGetHw(Handle) || !Details) return NAL_INVALID_PARAMETER;
  // Details must have room for two words. The second register is read only if the first read
  // succeeded, so on failure the pair may be half filled and shouldn't be used.
  NAL_STATUS status = NalReadPhyRegister16Ex(Handle, 7, 0x11, &Details[0]);
  if (status == NAL_SUCCESS) status = NalReadPhyRegister16Ex(Handle, 7, 0x8014, &Details[1]);
  return status;
}
