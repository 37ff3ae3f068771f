// NAL module 5: register access as the slots give it (mapped, driverless, or
// through the firmware's debug register commands), and the small identity
// answers of the register space.
#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_fwreg.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"

namespace {

constexpr uint32_t kRegisterWindowSize = 0x400000;
constexpr uint32_t kMsixBarSize = 32768;
constexpr uint32_t kAltRamDwords = 2048;

bool OffsetInWindow(uint32_t offset) { return offset <= kRegisterWindowSize - 4; }

// Runs `send` on the admin queue: taken for the command (the Tools queue
// with "set PF context"), and brought up only for it when it was down (a
// reset shuts the queue down before it triggers itself through the firmware).
template <typename F>
NAL_STATUS OnQueue(NAL_ADAPTER_HANDLE Handle, F send) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  bool brought_up = false;
  if (!hw->aq_up) {
    NAL_STATUS status = NalInitializeAdminQ(Handle, hw->aq.num_asq_entries ? hw->aq.num_asq_entries : I40E_AQ_ENTRIES);
    if (status) return NAL_AQ_COMMAND_FAILED;
    brought_up = true;
  }
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, send) ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
  if (brought_up) NalShutdownAdminQ(Handle);
  return status;
}

bool DirectAccess(NAL_ADAPTER_HANDLE Handle) {
  const uint32_t mode = _NalI40eGetFlashMode(Handle);
  return mode == NAL_FLASH_MODE_DEBUG || mode == NAL_FLASH_MODE_BLANK;
}

}  // namespace

NAL_STATUS _NalI40eDriverlessReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || !Value) return NAL_INVALID_PARAMETER;
  if (!OffsetInWindow(Offset)) return NAL_INVALID_MAC_REGISTER;
  // Without a driver's mapping the registers are out of reach.
  *Value = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eDriverlessWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_PARAMETER;
  if (!OffsetInWindow(Offset)) return NAL_INVALID_MAC_REGISTER;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eAqReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!_NalI40eGetHw(Handle) || !Value) return NAL_INVALID_PARAMETER;
  if (!OffsetInWindow(Offset)) return NAL_INVALID_MAC_REGISTER;
  if (DirectAccess(Handle)) return NalReadMacRegister32(Handle, Offset, Value);
  uint64_t value = 0;
  NAL_STATUS status =
      OnQueue(Handle, [&](i40e_hw *hw) { return i40e_aq_debug_read_register(hw, Offset, &value, nullptr); });
  if (status == NAL_SUCCESS) *Value = (uint32_t)value;
  return status;
}

NAL_STATUS _NalI40eAqWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  if (!OffsetInWindow(Offset)) return NAL_INVALID_MAC_REGISTER;
  if (DirectAccess(Handle)) return NalWriteMacRegister32(Handle, Offset, Value);
  return OnQueue(Handle, [&](i40e_hw *hw) { return i40e_aq_debug_write_register(hw, Offset, Value, nullptr); });
}

uint32_t _NalI40eGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, I40E_PFGEN_PORTNUM, &value);
  return value & 3;
}

bool _NalI40eGetHwFlag(NAL_ADAPTER_HANDLE Handle, uint32_t) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return hw && hw->long_timeouts;
}

bool _NalI40eIsX710Firmware6(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X710 && hw->aq.fw_maj_ver >= 6;
}

uint32_t _NalI40eGetMsiXBarSize(NAL_ADAPTER_HANDLE) { return kMsixBarSize; }

NAL_STATUS _NalI40eGetAltRamSize(NAL_ADAPTER_HANDLE, uint32_t *Size) {
  if (!Size) return NAL_INVALID_PARAMETER;
  *Size = kAltRamDwords;
  return NAL_SUCCESS;
}
