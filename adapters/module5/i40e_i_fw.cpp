// NAL module 5: the firmware's status, version text, recovery mode and
// lock-down state, and the AltRAM slots.
#include <stdio.h>
#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_altram.h"
#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"

namespace {

// Answers questions about the firmware and moves data to and from the AltRAM. Most operations hand
// a small callable to _NalI40eOnToolsAq and reduce its result to one status per kind of failure.
// The lock-down state is itself read from the AltRAM, after a check that the device and its
// firmware interface know about it. Recovery mode comes from a register, read directly or through
// a firmware command depending on the driver mode.
constexpr uint32_t kFwState = 0x83048;
constexpr uint32_t kLockdownDword = 27;
// Both bits must be set for a lock-down; 0x80000000 alone counts as unlocked.
constexpr uint32_t kLockdownBits = 0x80000001u;
constexpr uint32_t kVersionText = 64;

// Lock-down is known just for the X710 MAC type with admin queue API 1.11 or later. The two
// lock-down functions share this test, so they cannot disagree.
bool LockdownKnown(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710 && i40e_aq_api_at_least(hw, 1, 11);
}

}  // namespace

// Gives 0 when the admin queue is up and has a send ring, otherwise 1. This comes from the
// driver's own state; the firmware is not asked.
NAL_STATUS _NalI40eGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Status) return NAL_INVALID_PARAMETER;
  *Status = hw->aq_up && hw->aq.asq.count ? 0 : 1;
  return NAL_SUCCESS;
}

// Text must have room for 64 bytes, as the size is not passed in. It is emptied first, so after a
// failed query it holds an empty string.
NAL_STATUS _NalI40eGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *Text) {
  if (!Text) return NAL_INVALID_PARAMETER;
  Text[0] = 0;
  uint32_t debug = 0;
  uint16_t fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) {
    debug = rd32(hw, I40E_FW_DEBUG);
    return i40e_aq_read_versions(hw, &fw_major, &fw_minor, nullptr, &api_major, &api_minor, nullptr);
  });
  if (status) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to fetch firmware version\n");
    return status == NAL_INVALID_PARAMETER ? status : NAL_AQ_COMMAND_FAILED;
  }
  // Firmware 9.20 with API 1.15 gives "FW:9.20 API:1.15 " with a trailing space, followed by DBG
  // if bit 0 of the debug register is set.
  snprintf(Text, kVersionText, "FW:%d.%d API:%d.%d %s", fw_major, fw_minor, api_major, api_minor,
           (debug & 1) ? "DBG" : "");
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *Mode) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Mode) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  // In driver mode the register is read by an admin command instead of a direct access. If that
  // fails, Mode is not written.
  if (adapter->DriverMode) {
    uint64_t wide = 0;
    if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_debug_read_register(h, kFwState, &wide, nullptr); }))
      return NAL_AQ_COMMAND_FAILED;
    value = (uint32_t)wide;
  } else {
    value = rd32(hw, kFwState);
  }
  // Bits 16 to 23 hold the state: 0x00310000 gives 49 and so mode 2. Values not listed give mode
  // 0.
  switch ((value >> 16) & 0xFF) {
    case 11:
    case 48:
      *Mode = 1;
      break;
    case 12:
    case 49:
      *Mode = 2;
      break;
    case 50:
      *Mode = 3;
      break;
    case 51:
      *Mode = 4;
      break;
    default:
      *Mode = 0;
      break;
  }
  return NAL_SUCCESS;
}

// A device without the feature gets 0 and success, which lets the update flow go on without
// lock-down handling.
NAL_STATUS _NalI40eGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Supported) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering: %s\n", "_NalI40eGetFwLockdownSupport");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Supported) return NAL_INVALID_PARAMETER;
  *Supported = LockdownKnown(Handle) ? hw->dev_caps.fw_lockdown_support : 0;
  return NAL_SUCCESS;
}

// Locked is cleared before the AltRAM read, so it is 0 whenever the read fails or the feature is
// unknown; the status tells the two apart.
NAL_STATUS _NalI40eGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Locked) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering: %s\n", "_NalI40eGetFwLockdownStatus");
  if (!_NalI40eGetHw(Handle) || !Locked) return NAL_INVALID_PARAMETER;
  *Locked = 0;
  if (!LockdownKnown(Handle)) return NAL_SUCCESS;
  uint32_t value = 0;
  NAL_STATUS status = NalReadAltRam32(Handle, kLockdownDword, &value);
  if (status) return status;
  *Locked = (value & kLockdownBits) == kLockdownBits ? 1 : 0;
  return NAL_SUCCESS;
}

// The cause of a failure goes no further than this function: callers see NAL_ALTRAM_READ_FAILED
// for a busy queue as well as for a refused command.
NAL_STATUS _NalI40eReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_STATUS status =
      _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) { return i40e_aq_cmd_0902(hw, Address, Value, 0, nullptr, nullptr); });
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR, "_NalI40eReadAltRam32: read failed at address: %x", Address);
    return NAL_ALTRAM_READ_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Value) {
  NAL_STATUS status =
      _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) { return i40e_aq_cmd_0900(hw, Address, Value, 0, 0, nullptr); });
  return status ? NAL_ALTRAM_WRITE_FAILED : NAL_SUCCESS;
}

// Block form of the read above. Buffer must be large enough for Count, which is passed on
// unchecked.
NAL_STATUS _NalI40eReadAltRam(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Count, uint32_t *Buffer) {
  if (!Buffer) return NAL_INVALID_PARAMETER;
  NAL_STATUS status =
      _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) { return i40e_aq_cmd_0903(hw, Address, Count, Buffer, nullptr); });
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR, "_NalI40eReadAltRam: read failed at address: %x", Address);
    return NAL_ALTRAM_READ_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteAltRam(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Count, const uint32_t *Buffer) {
  if (!Buffer) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalI40eOnToolsAq(
      Handle, [&](i40e_hw *hw) { return i40e_aq_cmd_0901(hw, Address, Count, (void *)Buffer, nullptr); });
  return status ? NAL_ALTRAM_WRITE_FAILED : NAL_SUCCESS;
}

// Ends the AltRAM configuration and resets the adapter if the firmware's answer asks for it.
NAL_STATUS _NalI40eCloseAltRamConfiguration(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering %s.\n", "_NalI40eCloseAltRamConfiguration");
  bool reset = false;
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) { return i40e_aq_cmd_0904(hw, 0, &reset, nullptr); });
  if (status) {
    NalDebugPrint(NAL_DEBUG_INIT, "Can't finish AltRAM configuration.\n");
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  // The reset runs after the queue operation has returned, not inside the callable, and its status
  // becomes the result.
  if (reset) status = NalResetAdapterEx(Handle, 5);
  return status;
}
