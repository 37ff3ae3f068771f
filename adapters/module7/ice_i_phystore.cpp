// The store of the external PHY the link topology names: the Coppervale
// PHY's flash behind its NVR interface, and the Parkvale PHY's EEPROM behind
// its UVL bridge, with the slots each installs and the search initialisation
// runs once the PHY is known.
#include <stdio.h>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

namespace {

// The part numbers are ASCII digits, so the stored byte is 0x31 or 0x32, not 1 or 2. The PHY kind
// 2 below is a separate numbering.
constexpr uint8_t kNodePartNumberParkvale = '1';
constexpr uint8_t kNodePartNumberCoppervale = '2';
constexpr uint8_t kPhyKindCoppervale = 2;
constexpr NAL_DEBUG_MASK kDebugPhy = NAL_DEBUG_PHY_WRITE;
constexpr NAL_DEBUG_MASK kDebugInit = NAL_DEBUG_INIT;

// The Parkvale PHY's own registers, on MDIO device 31.
constexpr uint32_t kUvlDevice = 31;
constexpr uint32_t kUvlAccessControl = 0xF418;
constexpr uint16_t kUvlAccessEnable = 0x0001;
constexpr uint32_t kUvlResetControl = 0xF404;
constexpr uint16_t kUvlResetStep = 0x2000;
constexpr uint16_t kUvlEepromResetPulse = 0x3000;
// Three bits at most, so that the kind times kUvlResetStep still fits a 16-bit register: 7 *
// 0x2000 = 0xE000.
constexpr uint32_t kUvlResetKindMask = 7;
constexpr uint32_t kUvlAccessSettleMs = 200;
constexpr uint32_t kUvlResetPulseMs = 50;
// What the reset slot asks for: every kind bit.
constexpr uint32_t kUvlResetAll = 15;
constexpr uint32_t kUvlComponentRegister = 3;
constexpr uint32_t kUvlComponentSbus = 1;
constexpr uint32_t kUvlComponentSerdes = 2;

// Fits the reset with a kind to a slot that takes the handle alone. The mask turns 15 into 7, so
// 0xE000 is written.
NAL_STATUS UvlResetPhy(NAL_ADAPTER_HANDLE Handle) { return _NalIceUvlResetPhyEx(Handle, kUvlResetAll); }

// Gives back what the EEPROM access took, in reverse order.
void UvlGiveBack(NAL_ADAPTER_HANDLE Handle, ice_hw *hw) {
  // Serves both a failed prepare and the normal release, so it must run only while all three are
  // held.
  _NalIceReleasePhyInterface(Handle);
  ice_release_nvm(hw);
  _NalIceReleaseToolsAq(Handle);
}

}  // namespace

// Takes the admin queue first and the PHY flash ownership inside it, and lets go in the opposite
// order on each path. If ownership is refused, the search is skipped and that status is returned.
NAL_STATUS _NalIceDiscoverPhyNvmHandle(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAqLogged(Handle, kDebugPhy);
  if (status) return status;
  status = NalAcquirePhyFlashOwnership(Handle);
  if (status == NAL_SUCCESS) {
    status = _NalAquantiaDetectPhyFlash(Handle);
    // A missing flash gets its own message but is still returned as a failure, so the caller has
    // to tell it apart by the status.
    if (status == NAL_FLASH_DOES_NOT_EXIST) {
      NalDebugPrint(kDebugPhy, "Can't detect PHY flash\n");
    } else if (status != NAL_SUCCESS) {
      NalDebugPrint(kDebugPhy, "Error during searching for PHY flash.\n");
    } else {
      NalDebugPrint(kDebugPhy, "PHY flash found.\n");
    }
    NalReleasePhyFlashOwnership(Handle);
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// On success the PHY interface, the NVM and the admin queue stay held until
// _NalIceUvlReleaseEepromAccess runs, so the two calls must be paired. On failure after the access
// was taken, they are given back here.
NAL_STATUS _NalIceUvlPrepareEepromAccess(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceTakePhyFlashAccess(Handle, nullptr);
  if (status) return status;
  uint16_t access = 0;
  status = _NalIceReadPhyRegister16Ex(Handle, kUvlDevice, kUvlAccessControl, &access);
  if (status == NAL_SUCCESS) {
    // The value is kept before the enable bit goes in, because the release writes it back. The OR
    // leaves the other bits alone: 0x0010 becomes 0x0011.
    hw->ext_phy.uvl_saved_access = access;
    status = _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlAccessControl, (uint16_t)(access | kUvlAccessEnable));
  }
  if (status == NAL_SUCCESS) {
    // Each later step runs only if the one before succeeded: 200 ms for the access change to
    // settle, then 0x3000 held for 50 ms, then 0x2000.
    NalDelayMilliseconds(kUvlAccessSettleMs);
    status = _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlResetControl, kUvlEepromResetPulse);
  }
  if (status == NAL_SUCCESS) {
    NalDelayMilliseconds(kUvlResetPulseMs);
    status = _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlResetControl, kUvlResetStep);
  }
  if (status != NAL_SUCCESS) {
    UvlGiveBack(Handle, hw);
    return status;
  }
  // Set last, so the flag stands only for a complete prepare. The release does nothing without it.
  hw->ext_phy.phy_flash_access = 1;
  return NAL_SUCCESS;
}

// Undoes the prepare: the saved access value, a settling wait, then zero in the reset control. A
// call without a matching prepare warns and succeeds, which keeps resources from being given back
// twice.
NAL_STATUS _NalIceUvlReleaseEepromAccess(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!hw->ext_phy.phy_flash_access) {
    NalDebugPrint(kDebugPhy, "Warning. Resources for UVL EEPROM access are already released.\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlAccessControl, hw->ext_phy.uvl_saved_access);
  NalDelayMilliseconds(kUvlAccessSettleMs);
  NAL_STATUS reset = _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlResetControl, 0);
  // The first failure is the one reported, but a failed access write does not stop the reset
  // write.
  if (status == NAL_SUCCESS) status = reset;
  // The firmware gets its PHY and NVM back whatever the PHY answered.
  UvlGiveBack(Handle, hw);
  hw->ext_phy.phy_flash_access = 0;
  return status;
}

// Only the low three bits of Kind count. Kind 1 writes 0x2000 and 15 writes 0xE000, while 8 masks
// to zero and is refused like 0.
NAL_STATUS _NalIceUvlResetPhyEx(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  uint32_t kind = Kind & kUvlResetKindMask;
  if (kind == 0) return NAL_INVALID_PARAMETER;
  return _NalIceWritePhyRegister16Ex(Handle, kUvlDevice, kUvlResetControl, (uint16_t)(kUvlResetStep * kind));
}

// Versions must have room for NAL_PHY_VERSION_VALUES entries. They are written only after a
// successful read, so a failure leaves the caller's array as it was.
NAL_STATUS _NalIceUvlGetFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Component, uint32_t *Versions) {
  if (!_NalIceGetHw(Handle) || Versions == nullptr) return NAL_INVALID_PARAMETER;
  // The SBus and SerDes firmware versions sit where this module has no
  // address for; only the PHY's own register is read.
  if (Component == kUvlComponentSbus || Component == kUvlComponentSerdes) return NAL_NOT_IMPLEMENTED;
  if (Component != kUvlComponentRegister) return NAL_INVALID_PARAMETER;
  uint16_t value = 0;
  NAL_STATUS status = _NalIceReadPhyRegister16Ex(Handle, kUvlDevice, 0, &value);
  if (status != NAL_SUCCESS) return status;
  for (uint32_t i = 0; i < NAL_PHY_VERSION_VALUES; i++) Versions[i] = 0;
  // The valid flag marks the entry as filled, so a register that reads zero still counts as a
  // version. The other entries stay zero, without the flag.
  Versions[0] = value | NAL_PHY_VERSION_VALID;
  return NAL_SUCCESS;
}

// Formats what _NalIceUvlGetFirmwareVersionEx returns, so it refuses the same components. Text is
// untouched on failure, and snprintf cuts a long result to TextSize with its terminator.
NAL_STATUS _NalIceUvlGetFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Component, char *Text,
                                              uint32_t TextSize) {
  if (Text == nullptr || TextSize == 0) return NAL_INVALID_PARAMETER;
  uint32_t v[NAL_PHY_VERSION_VALUES] = {};
  NAL_STATUS status = _NalIceUvlGetFirmwareVersionEx(Handle, Component, v);
  if (status != NAL_SUCCESS) return status;
  const uint32_t first = v[0] & ~NAL_PHY_VERSION_VALID, second = v[1] & ~NAL_PHY_VERSION_VALID;
  // The second half is printed only when its own valid flag is set. With the first entry alone,
  // 0x1A2 gives "01A2", padded with zeros to four digits.
  if (v[1] & NAL_PHY_VERSION_VALID) {
    snprintf(Text, TextSize, "%-4.4X.%-4.4X", first, second);
  } else {
    snprintf(Text, TextSize, "%-4.4X", first);
  }
  return NAL_SUCCESS;
}

// Needs node_part_number filled in beforehand. Any other part number leaves the function table and
// the PHY fields as they are.
void _NalIceSetupExternalPhyFunctions(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return;
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  if (hw->ext_phy.node_part_number == kNodePartNumberCoppervale) {
    hw->ext_phy.phy_kind = kPhyKindCoppervale;
    f->NalDetectPhyFlash = _NalIceDiscoverPhyNvmHandle;
    f->NalGetPhyFirmwareVersion = _NalAquantiaGetExternalPhyFirmwareVersion;
  } else if (hw->ext_phy.node_part_number == kNodePartNumberParkvale) {
    hw->ext_phy.uvl = 1;
    f->NalResetPhy = UvlResetPhy;
    // These two go in together, since the release relies on the register value and flag the
    // prepare saved.
    f->NalAcquirePhyFlashOwnership = _NalIceUvlPrepareEepromAccess;
    f->NalReleasePhyFlashOwnership = _NalIceUvlReleaseEepromAccess;
    f->NalReadPhyEeprom8 = _NalUvlReadPhyEeprom8WithOwnership;
    f->NalDetectPhyEeprom = _NalUvlDetectPhyEeprom;
    f->NalGetPhyFirmwareVersionEx = _NalIceUvlGetFirmwareVersionEx;
    f->NalGetPhyFirmwareVersionString = _NalIceUvlGetFirmwareVersionString;
  }
}

// Returns nothing: a PHY without a readable store is only logged, and initialisation carries on.
void _NalIceDiscoverExternalPhyStore(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return;
  const uint8_t part = hw->ext_phy.node_part_number;
  NAL_STATUS status = NAL_SUCCESS;
  if (part == kNodePartNumberCoppervale) {
    NalDebugPrint(kDebugInit, "Node Part Number %x - Coppervale detected\n", part);
    status = _NalIceDiscoverPhyNvmHandle(Handle);
  } else if (part == kNodePartNumberParkvale) {
    NalDebugPrint(kDebugInit, "Node Part Number %x - Parkvale detected\n", part);
    // The detection details are dropped here; only the status is used.
    uint32_t detection[3] = {};
    status = NalDetectPhyEeprom(Handle, detection);
  }
  if (status != NAL_SUCCESS) NalDebugPrint(kDebugInit, "Error during discovering PHY NVM handle \n");
}
