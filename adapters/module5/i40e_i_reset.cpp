// NAL module 5: adapter resets (PF, core, global, EMP) and the wait for the
// firmware after an EMP reset. The controller-wide triggers are protected
// registers: they go through the firmware's debug register write unless the
// flash mode lets the driver write them itself.
#include "adapters/module5/i40e_fwreg.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "adapters/module5/i40e_reset.h"

namespace {

// With the 100 ms poll interval, this allows about 60 seconds for the reset to end.
constexpr uint32_t kResetPolls = 600;
constexpr uint32_t kResetPollMs = 100;
constexpr uint32_t kResetSettleMs = 2500;
constexpr uint32_t kReadyPolls = 200;
constexpr uint32_t kReadyPollMs = 10;
constexpr uint32_t kDriverlessWaitMs = 2000;
constexpr uint32_t kEmpMask = 0x80800;

constexpr uint32_t NAL_RESET_EMP = 4;
constexpr uint32_t NAL_RESET_GLOBAL = 5;
constexpr uint32_t NAL_RESET_CORE = 6;
constexpr uint32_t NAL_RESET_PF = 7;
constexpr uint32_t NAL_RESET_VF = 8;

// The low two bits of the status register are nonzero while a reset is in progress.
bool ResetRunning(i40e_hw *hw) { return (rd32(hw, I40E_GLGEN_RSTAT) & 3) != 0; }

// Waits for a core or global reset. The settle time of 2.5 seconds is added once the bits clear,
// even if the first poll already finds them clear; failure is the message to print on a timeout.
NAL_STATUS WaitForResetBits(i40e_hw *hw, const char *failure) {
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    if (!ResetRunning(hw)) {
      i40e_msec_delay(hw, kResetSettleMs);
      return NAL_SUCCESS;
    }
    i40e_msec_delay(hw, kResetPollMs);
  }
  NalDebugPrint(NAL_DEBUG_INIT, "%s", failure);
  return NAL_ADAPTER_RESET_FAILED;
}

// Uses the firmware write path, which needs the admin queue unless the flash mode allows direct
// access. OnQueue brings the queue up when _NalI40eResetAdapterEx has just shut it down.
NAL_STATUS Trigger(NAL_ADAPTER_HANDLE Handle, uint32_t bit) {
  return _NalI40eAqWriteMacRegister32(Handle, I40E_GLGEN_RTRIG, bit);
}

NAL_STATUS PfReset(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (i40e_pf_reset(hw) != I40E_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "PF reset failed\n");
    return NAL_ADAPTER_RESET_FAILED;
  }
  NAL_STATUS status = NAL_SUCCESS;
  // All ready bits must be set, not just one. If some are missing after the PF reset, the firmware
  // is given the same wait as after an EMP reset.
  if ((rd32(hw, I40E_GLNVM_ULD) & I40E_GLNVM_ULD_READY) != I40E_GLNVM_ULD_READY &&
      _NalI40eWaitForEmpReset(Handle) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "Waiting for EMPR after PFR error failed\n");
    status = NAL_ADAPTER_RESET_FAILED;
  }
  // The reset leaves the hash enables as they were; they start cleared.
  i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_HI, 0);
  i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_LO, 0);
  // The hash enables are cleared even if that wait failed, and the failure is still reported.
  return status;
}

NAL_STATUS _NalI40eResetHardware(NAL_ADAPTER_HANDLE Handle, uint32_t Type) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  NAL_STATUS status = NAL_SUCCESS;
  switch (Type) {
    case NAL_RESET_EMP:
      status = Trigger(Handle, I40E_RTRIG_EMP);
      // The wait makes sense only if the trigger was written; otherwise the write's own status is
      // returned at once.
      return status ? status : _NalI40eWaitForEmpReset(Handle);
    case NAL_RESET_GLOBAL:
      status = Trigger(Handle, I40E_RTRIG_GLOBAL);
      return status ? status : WaitForResetBits(hw, "Global reset polling failed to complete.\n");
    case NAL_RESET_CORE:
      status = Trigger(Handle, I40E_RTRIG_CORE);
      return status ? status : WaitForResetBits(hw, "Core reset polling failed to complete.\n");
    case NAL_RESET_PF:
      return PfReset(Handle);
    case NAL_RESET_VF:
      NalDebugPrint(NAL_DEBUG_INIT, "VF reset currently not supported.\n");
      return NAL_NOT_IMPLEMENTED;
    default:
      return NAL_INVALID_PARAMETER;
  }
}

}  // namespace

NAL_STATUS _NalI40eWaitForEmpReset(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The driverless reader answers zero without touching the device, so polling could not show when
  // the reset ends. A fixed two-second wait is made instead, and the timeout code tells the caller
  // that completion was not seen.
  if (adapter->Functions.NalReadMacRegister32 == _NalI40eDriverlessReadMacRegister32) {
    i40e_msec_delay(hw, kDriverlessWaitMs);
    NalDebugPrint(kEmpMask, "EMP reset - waiting for reset (MAC Registers no accessible).\n");
    return NAL_TIMEOUT_ERROR;
  }
  // The low six bits of the register count in units of 100 ms: a value of 10 gives 1000 ms, and
  // the largest, 63, gives 6300 ms.
  const uint32_t delay = (rd32(hw, I40E_GLGEN_RSTCTL) & 0x3F) * kResetPollMs;
  uint32_t waited = 0;
  bool done = false;
  for (uint32_t i = 0; i < kResetPolls; ++i) {
    if (!ResetRunning(hw)) {
      done = true;
      break;
    }
    // The first pause covers the whole announced delay; after that the status is polled every 100
    // ms.
    const uint32_t step = i == 0 ? delay : kResetPollMs;
    i40e_msec_delay(hw, step);
    waited += step;
  }
  // Splits the time for the messages: with a delay of 1000 and 1300 waited, they show 1000 + 300.
  // Nothing waited gives 0 rather than wrapping below zero.
  const uint32_t extra = waited > delay ? waited - delay : 0;
  if (!done) {
    NalDebugPrint(kEmpMask, "ERROR: EMP Image Update: EMP reset timeout after %d + %d [ms].\n", delay, extra);
    return NAL_TIMEOUT_ERROR;
  }
  if (waited) NalDebugPrint(kEmpMask, "EMP Image Update: EMP reset done after %d + %d [ms]\n", delay, extra);
  // The end of the reset does not mean that the firmware is ready, so its ready bits get a further
  // limit of 200 * 10 ms, about two seconds.
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    if ((rd32(hw, I40E_GLNVM_ULD) & I40E_GLNVM_ULD_READY) == I40E_GLNVM_ULD_READY) {
      NalDebugPrint(kEmpMask, "EMP Image Update: FW ready after EMPR (+%d[ms])\n", i * kReadyPollMs);
      NalDebugPrint(kEmpMask, "EMP reset - waiting for reset done finished successfuly.\n");
      return NAL_SUCCESS;
    }
    i40e_msec_delay(hw, kReadyPollMs);
  }
  NalDebugPrint(kEmpMask, "ERROR: EMP Image Update: FW or other modules affected are not ready after EMPR\n");
  return NAL_TIMEOUT_ERROR;
}

// Takes a running adapter down, resets it and restores what was active before. The first failure
// is returned and the remaining steps are skipped, so the adapter can be left stopped.
NAL_STATUS _NalI40eResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // With no init flags there is nothing to stop or restore, so only the reset is done.
  if (adapter->InitFlags == 0) return _NalI40eResetHardware(Handle, ResetType);
  NalStopAdapter(Handle);
  // Must be read before the shutdown below, since it decides whether the queue is brought up again
  // afterwards.
  const bool was_up = hw->aq_was_up;
  NAL_STATUS status = NalShutdownAdminQ(Handle);
  if (status) return status;
  status = _NalI40eResetHardware(Handle, ResetType);
  if (status == NAL_SUCCESS && was_up) status = NalInitializeAdminQ(Handle, hw->aq.num_asq_entries);
  // Traffic restarts last, and only if the adapter was initialized for it.
  if (status == NAL_SUCCESS && (adapter->InitFlags & NAL_INIT_FLAG_TXRX)) status = NalStartAdapter(Handle);
  return status;
}

NAL_STATUS _NalI40eResetAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t type = NAL_RESET_PF;
  // In blank flash mode the global trigger can be written directly, without an admin queue. All
  // three conditions must hold; otherwise the PF reset is used.
  if (_NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK && !hw->aq_was_up && adapter->InitFlags)
    type = NAL_RESET_GLOBAL;
  NAL_STATUS status = _NalI40eResetAdapterEx(Handle, type);
  // The stored loopback VEB is forgotten whether or not the reset succeeded.
  hw->loopback_veb_seid = 0;
  return status;
}
