// The Tools admin queue with its reference count, the admin- and control-queue
// slots, NVM ownership on top of the queue, and the waits for firmware events
// (above all the NVM-update completion).
#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"

namespace {

// Each operation takes the queue, does its work and hands it back. In Tools mode taking it raises
// tools_aq_refs, starts the queue if it is down and programs the rings if they are not running;
// the release that brings the count to zero disables the queue again. Outside Tools mode taking is
// a successful no-op, so callers use the same path for both. Flash ownership keeps its reference
// until it is released, while a send, clean or receive holds one just for the call. The event wait
// takes no reference itself, so in Tools mode its caller must already hold the queue.
constexpr uint32_t kDrainLimitMs = 10;
// Upper bound of one idle wait in the event loop, which grows from kFirstIdleWaitUs up to this
// value.
constexpr uint32_t kNoWorkWaitMs = 100;
constexpr uint32_t kFirstIdleWaitUs = 50;
constexpr uint32_t kPendingWaitMs = 2;
// Limits for one NVM update completion: 80 seconds normally, 200 seconds when long_timeouts is
// set.
constexpr uint32_t kUpdateLimitMs = 80000;
constexpr uint32_t kUpdateLimitLongMs = 200000;
// The one update kind for which the flags byte of the completion is kept in nvm_completion_flags.
constexpr uint32_t kUpdateKindRecorded = 14;
constexpr uint8_t kLockdownRefused = 10;
constexpr uint32_t kAdminQueueKind = 1;

bool ToolsMode(const i40e_hw *hw) { return hw->aq.tools_queue != 0; }

// Both Tools rings handed back: receive length, tail, head, then the send
// ring's; the firmware then sees the queue disabled.
void DisableToolsQueue(i40e_hw *hw) {
  wr32(hw, hw->aq.arq.len, 0);
  wr32(hw, hw->aq.arq.tail, 0);
  wr32(hw, hw->aq.arq.head, 0);
  // The send length register is what acquire and initialization test for an active queue, so
  // clearing it makes the next acquire program the rings afresh.
  wr32(hw, hw->aq.asq.len, 0);
  wr32(hw, hw->aq.asq.tail, 0);
  wr32(hw, hw->aq.asq.head, 0);
}

// Turns the shared-code status into a NAL status. The descriptor is read just for the two errors
// where its retval holds the firmware's answer, so it must be the one that was sent.
NAL_STATUS MapSendStatus(i40e_status status, const ice_aq_desc *desc) {
  switch (status) {
    case I40E_SUCCESS:
      return NAL_SUCCESS;
    case I40E_ERR_ADMIN_QUEUE_TIMEOUT:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Send Admin Queue timeout\n");
      return NAL_AQ_COMMAND_TIMEOUT;
    case I40E_ERR_ADMIN_QUEUE_ERROR:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n", desc->retval);
      return NAL_AQ_COMMAND_FAILED;
    case I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Admin Queue critical error (AQ retval: 0x%X)\n", desc->retval);
      return NAL_AQ_CRITICAL_ERROR;
    default:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n", (uint32_t)status);
      return NAL_AQ_SEND_COMMAND_FAILED;
  }
}

constexpr uint32_t kTakePollUs = 50;

// Polls in 50 microsecond steps until asq_cmd_timeout, counted in microseconds, is used up. With a
// timeout of 200 it checks at 0, 50, 100 and 150, and once more at the end.
bool WaitForFirmwareToTake(i40e_hw *hw) {
  for (uint32_t waited = 0; waited < hw->aq.asq_cmd_timeout; waited += kTakePollUs) {
    if (i40e_aq_send_done(hw)) return true;
    i40e_usec_delay(hw, kTakePollUs);
  }
  // This last check counts a command that was taken during the final delay.
  return i40e_aq_send_done(hw);
}

// Whole milliseconds since start, rounded down: at 1000 ticks per millisecond, 2999 ticks give 2.
// The rate is tested before the division because it may be zero.
uint32_t ElapsedMs(uint64_t start) {
  uint64_t ticks = NalGetTimeStampTicksPerMillisecond();
  uint64_t now = NalReadTimeStamp();
  if (ticks == 0) return 0;
  return (uint32_t)((now - start) / ticks);
}

}  // namespace

// Starts the queue with the same number of entries in both rings. In Tools mode it ends up started
// but disabled with no holder, so a caller that wants to use it still has to acquire it.
NAL_STATUS _NalI40eInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t Entries) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalI40eInitializeAdminQ");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->aq_up) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize AQ - AQ is already running\n");
    return NAL_AQ_ALREADY_INITIALIZED;
  }
  // At least one of these init flags must be set; otherwise the queue registers are left
  // untouched.
  if (!(adapter->InitFlags &
        (NAL_INIT_FLAG_STOP_DRIVERS | NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH | NAL_INIT_FLAG_TXRX))) {
    NalDebugPrint(NAL_DEBUG_INIT,
                  "ERROR: Failed to initialize AQ - adapter is "
                  "in ZERO init or Driver Less mode\n");
    return NAL_AQ_INIT_FAILED;
  }
  if (ToolsMode(hw)) {
    // The Tools queue can belong to another agent. The check comes before the first register
    // write, so a queue in use is left as it was.
    if (rd32(hw, I40E_TOOLS_SQ_LEN) & I40E_AQ_LEN_ACTIVE_BITS) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize Tools AQ - AQ is in use\n");
      return NAL_TOOLS_AQ_INIT_FAILED;
    }
    // Replaces just the low four bits with this function's number and keeps the rest: 0x120 with
    // pf_id 5 becomes 0x125.
    wr32(hw, I40E_TOOLS_PF_ID, (rd32(hw, I40E_TOOLS_PF_ID) & ~0xFu) | (hw->pf_id & 0xFu));
  }
  hw->aq.num_arq_entries = (uint16_t)Entries;
  hw->aq.num_asq_entries = (uint16_t)Entries;
  i40e_status sc = i40e_aq_bring_up(hw);
  if (sc) {
    // The length registers of the set this queue uses, so that a failed start
    // never disables another agent's queue.
    wr32(hw, ToolsMode(hw) ? I40E_TOOLS_SQ_LEN : I40E_PF_SQ_LEN, 0);
    wr32(hw, ToolsMode(hw) ? I40E_TOOLS_RQ_LEN : I40E_PF_AQ_REGS.rq_len, 0);
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n", (uint32_t)sc);
    // An API version mismatch gets its own status, so that a caller can tell unsuitable firmware
    // from a queue that would not start.
    return sc == I40E_ERR_FIRMWARE_API_VERSION ? NAL_AQ_API_VERSION_NOT_SUPPORTED : NAL_AQ_INIT_FAILED;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Admin Queue initialized successfully\n");
  // This must be set before the release below, which refuses to work on a queue that is not up and
  // would then leave it enabled.
  hw->aq_up = 1;
  hw->aq_was_up = 1;
  if (ToolsMode(hw)) {
    // Started and disabled: the queue runs only while someone holds it.
    hw->tools_aq_refs = 1;
    _NalI40eReleaseToolsAq(Handle);
  }
  return NAL_SUCCESS;
}

// Stops the queue whatever the number of holders. A queue that is already down counts as success,
// so a repeated call does no harm.
NAL_STATUS _NalI40eShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->tools_aq_refs > 0) {
    // Folds all outstanding references into one, so that a single release disables the queue: with
    // three holders the count goes from 3 to 1 and then to 0.
    hw->tools_aq_refs = 1;
    _NalI40eReleaseToolsAq(Handle);
  }
  if (!hw->aq_up) return NAL_SUCCESS;
  // On failure aq_up stays set. A later shutdown then tries again, while initialization keeps
  // refusing with "already running".
  if (i40e_aq_take_down(hw) != I40E_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to stop Admin Queue\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  hw->aq_up = 0;
  return NAL_SUCCESS;
}

// Takes one reference on the Tools queue; every success needs a matching _NalI40eReleaseToolsAq.
// On failure the count is unchanged and nothing has to be released.
NAL_STATUS _NalI40eAcquireToolsAq(NAL_ADAPTER_HANDLE Handle, bool SetPfContext) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!ToolsMode(hw)) return NAL_SUCCESS;
  if (!hw->aq_up) {
    // A queue that is down is started here with the ring size of the last start, or with
    // I40E_AQ_ENTRIES if none was set.
    NAL_STATUS status = NalInitializeAdminQ(Handle, hw->aq.num_asq_entries ? hw->aq.num_asq_entries : I40E_AQ_ENTRIES);
    // "In use by someone else" becomes NAL_RESOURCE_UNAVAILABLE, the same answer as for a foreign
    // ring base below, so callers have one status for a busy queue.
    if (status == NAL_TOOLS_AQ_INIT_FAILED) return NAL_RESOURCE_UNAVAILABLE;
    if (status) return status;
  }
  uint32_t len = rd32(hw, I40E_TOOLS_SQ_LEN);
  bool running = false;
  if (len & I40E_AQ_LEN_ACTIVE_BITS) {
    // Active bits alone do not tell whose queue it is; the ring base does. A foreign base means
    // another agent holds the queue, and reprogramming would break its commands.
    if (!i40e_aq_tools_base_is_ours(hw)) return NAL_RESOURCE_UNAVAILABLE;
    running = (len & I40E_AQ_LEN_ENABLE) != 0;
  }
  if (!running) {
    // Needed for the first holder, since the last release cleared the length, head and tail
    // registers. A nested acquire finds the queue running and skips this, which keeps commands in
    // flight intact.
    i40e_aq_reprogram_rings(hw);
    // The context is sent just after the rings were programmed. A failure is logged and the
    // acquire still succeeds.
    if (SetPfContext && i40e_aq_set_pf_context(hw, hw->pf_id, nullptr) != I40E_SUCCESS)
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "ERROR: Failed to set PF context for TOOLS AQ\n");
  }
  hw->tools_aq_refs++;
  return NAL_SUCCESS;
}

// Gives back one reference and disables the queue with the last one. Outside Tools mode it returns
// NAL_RESOURCE_UNAVAILABLE, which the callers here ignore.
NAL_STATUS _NalI40eReleaseToolsAq(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!hw->aq_up || !ToolsMode(hw)) return NAL_RESOURCE_UNAVAILABLE;
  uint32_t len = rd32(hw, I40E_TOOLS_SQ_LEN);
  // The registers are touched only while the ring base is ours and the length register has one of
  // its top four bits set: 0x0FFFFFFF is refused, 0x10000000 passes. A refusal leaves the count as
  // it is.
  if (!i40e_aq_tools_base_is_ours(hw) || len < 0x10000000u) return NAL_RESOURCE_UNAVAILABLE;
  hw->tools_aq_refs--;
  if (hw->tools_aq_refs > 0) return NAL_SUCCESS;
  hw->tools_aq_refs = 0;
  DisableToolsQueue(hw);
  return NAL_SUCCESS;
}

// Sends one command with optional data and writes the answer into the caller's descriptor. In
// Tools mode every path after a successful acquire runs down to the release at the end, including
// the one for bad parameters.
NAL_STATUS _NalI40eSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                 uint32_t DataSize, uint8_t WithCookie) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS result = NAL_FEATURE_NOT_ENABLED_IN_HW;
  bool taken = false;
  uint32_t len = 0;
  if (ToolsMode(hw)) {
    result = _NalI40eAcquireToolsAq(Handle, true);
    if (result) return result;
    taken = true;
    // The acquire overwrote the default. It is restored so that a queue that is not up or not
    // enabled is reported as a missing feature and not as success.
    result = NAL_FEATURE_NOT_ENABLED_IN_HW;
    len = rd32(hw, I40E_TOOLS_SQ_LEN);
  } else {
    len = rd32(hw, I40E_PF_SQ_LEN);
  }
  // Data and size must come together: a buffer with size 0 is refused, and so is a null pointer
  // with size 64. The upper limit protects the 16-bit cast below, where 0x10000 would turn into 0.
  if (DescriptorSize != sizeof(ice_aq_desc) || !Descriptor || (Data == nullptr) != (DataSize == 0) ||
      DataSize > 0xFFFF) {
    result = NAL_INVALID_PARAMETER;
  } else if (hw->aq_up && (len & I40E_AQ_LEN_ENABLE)) {
    i40e_asq_cmd_details details = {};
    // A command with a cookie is handed to the firmware without waiting for
    // its answer, which comes back later as an event.
    if (WithCookie == 1) details.async = 1;
    ice_aq_desc *desc = (ice_aq_desc *)Descriptor;
    i40e_status sc = i40e_aq_send_with_recovery(hw, desc, Data, (uint16_t)DataSize, &details);
    // The firmware must have taken it before the queue is handed back: the
    // final release disables the queue, and a command still in the ring then
    // never runs although the call reported success.
    if (sc == I40E_SUCCESS && details.async && !WaitForFirmwareToTake(hw)) sc = I40E_ERR_ADMIN_QUEUE_TIMEOUT;
    result = MapSendStatus(sc, desc);
  }
  // The status of the release is dropped, so the caller sees the outcome of the command itself.
  if (taken) _NalI40eReleaseToolsAq(Handle);
  return result;
}

NAL_STATUS _NalI40eCleanAdminQ(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) return status;
  // A ring with no entries was never set up, so there is nothing to clean.
  if (hw->aq.asq.count) i40e_clean_asq(hw);
  _NalI40eReleaseToolsAq(Handle);
  return NAL_SUCCESS;
}

// Fetches one queued event. Data goes through a full-size temporary buffer, so the caller's own
// buffer may be smaller than I40E_AQ_BUF_SIZE.
NAL_STATUS _NalI40eReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                    uint32_t DataSize, uint32_t *Pending) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (DescriptorSize != sizeof(ice_aq_desc) || !Descriptor) return NAL_INVALID_PARAMETER;
  // Allocated before the queue is taken, so running out of memory needs no release.
  uint8_t *buffer = (uint8_t *)NAL_ALLOC(I40E_AQ_BUF_SIZE);
  if (!buffer) return NAL_RESOURCE_ALLOCATION_FAILED;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) {
    NAL_FREE(buffer);
    return status;
  }
  i40e_arq_event_info event = _NalAqEventInto(buffer, I40E_AQ_BUF_SIZE);
  uint16_t pending = 0;
  i40e_status sc = i40e_aq_receive(hw, &event, &pending);
  // An empty ring is a normal result with its own status; other errors become
  // NAL_AQ_COMMAND_FAILED.
  if (sc == I40E_ERR_ADMIN_QUEUE_NO_WORK)
    status = NAL_NO_RECEIVE_PENDING;
  else if (sc)
    status = NAL_AQ_COMMAND_FAILED;
  // Runs for every outcome, also for an empty ring or an error, and has to come before the buffer
  // is freed.
  _NalAqDeliverEvent(&event, pending, Descriptor, Data, DataSize, Pending);
  _NalI40eReleaseToolsAq(Handle);
  NAL_FREE(buffer);
  return status;
}

// The control-queue slots forward to the admin-queue functions for kind 1 and refuse other kinds
// before touching the hardware.
NAL_STATUS _NalI40eInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint32_t Entries) {
  return Kind == kAdminQueueKind ? _NalI40eInitializeAdminQ(Handle, Entries) : NAL_INVALID_PARAMETER;
}

NAL_STATUS _NalI40eShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  return Kind == kAdminQueueKind ? _NalI40eShutdownAdminQ(Handle) : NAL_INVALID_PARAMETER;
}

NAL_STATUS _NalI40eSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor, uint32_t DescriptorSize,
                                   void *Data, uint32_t DataSize, uint8_t WithCookie) {
  if (Kind != kAdminQueueKind) return NAL_INVALID_PARAMETER;
  return _NalI40eSendAdminQCmd(Handle, Descriptor, DescriptorSize, Data, DataSize, WithCookie);
}

NAL_STATUS _NalI40eCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  return Kind == kAdminQueueKind ? _NalI40eCleanAdminQ(Handle) : NAL_INVALID_PARAMETER;
}

NAL_STATUS _NalI40eReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor,
                                      uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) {
  if (Kind != kAdminQueueKind) return NAL_INVALID_PARAMETER;
  return _NalI40eReceiveAdminQCmd(Handle, Descriptor, DescriptorSize, Data, DataSize, Pending);
}

bool _NalI40eIsControlQSupported(NAL_ADAPTER_HANDLE, uint32_t Kind) { return Kind == kAdminQueueKind; }

// Takes the queue first and the NVM second, and keeps both until _NalI40eReleaseFlashOwnership. In
// blank flash mode nothing is taken, and the release makes the same test so that the pair stays
// balanced.
NAL_STATUS _NalI40eAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK) return NAL_SUCCESS;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status == NAL_SUCCESS) {
    // Anything other than NAL_FLASH_OWNERSHIP_WRITE asks for read access.
    uint16_t access = Write == NAL_FLASH_OWNERSHIP_WRITE ? I40E_RESOURCE_WRITE : I40E_RESOURCE_READ;
    if (i40e_acquire_nvm(hw, access) != I40E_SUCCESS) {
      status = NAL_AQ_COMMAND_FAILED;
      // Without NVM ownership the caller gets an error and will not release, so the queue
      // reference is given back here.
      _NalI40eReleaseToolsAq(Handle);
    }
  }
  // With fw_debug set a failure is passed over, except a busy queue, which still reaches the
  // caller.
  if (status && status != NAL_RESOURCE_UNAVAILABLE && hw->fw_debug) {
    NalDebugPrint(NAL_DEBUG_NVM, "Warning: NVM ownership failed (0x%X), going on with debug firmware\n", status);
    status = NAL_SUCCESS;
  }
  return status;
}

NAL_STATUS _NalI40eReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK) return NAL_SUCCESS;
  // The NVM goes first because giving it up needs the queue, which the next call may disable.
  i40e_release_nvm(hw);
  _NalI40eReleaseToolsAq(Handle);
  return NAL_SUCCESS;
}

// Takes events off the ring until one with Opcode arrives or the time is up; events with other
// opcodes are consumed and lost. With LimitMs 0 it drains the ring instead.
NAL_STATUS _NalI40eWaitForAqEvent(NAL_ADAPTER_HANDLE Handle, uint16_t Opcode, uint32_t LimitMs, ice_aq_desc *Descriptor,
                                  uint32_t DescriptorSize) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering function %s\n", "_NalI40eWaitForAqEvent");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS result = NAL_AQ_COMMAND_TIMEOUT;
  // Even a drain is bounded, to 10 ms, so a steady stream of events cannot hold it.
  uint32_t limit = LimitMs ? LimitMs : kDrainLimitMs;
  uint64_t start = NalReadTimeStamp();
  // An awaited event usually comes within a few milliseconds: the wait after
  // "no work" starts short and grows with the time already waited (a
  // sixteenth of it) to its full length.
  uint64_t idle_total_us = 0;
  for (;;) {
    i40e_arq_event_info event;
    // Only the descriptor tells: the event's data stays in the ring. Taking
    // no buffer also means a wait after a command already sent (a commit)
    // cannot fail for want of memory.
    memset(&event, 0, sizeof(event));
    uint16_t pending = 0;
    i40e_status sc = i40e_aq_receive(hw, &event, &pending);
    if (sc == I40E_SUCCESS) {
      // Opcode 0 matches nothing, so a drain can pass it and discard whatever comes.
      if (Opcode && event.desc.opcode == Opcode) {
        if (Descriptor && DescriptorSize >= sizeof(ice_aq_desc)) *Descriptor = event.desc;
        // The event arriving is not enough: a nonzero retval means the firmware finished the
        // operation with an error.
        result = event.desc.retval ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
        break;
      }
    } else if (sc == I40E_ERR_ADMIN_QUEUE_NO_WORK) {
      result = NAL_NO_RECEIVE_PENDING;
      // A drain (no limit) is over once nothing is queued.
      if (!LimitMs) break;
      // The first waits are 50 microseconds, until more than 800 have been waited in total. After
      // 16 ms a wait lasts 1 ms, and from 1.6 seconds on it stays at 100 ms.
      uint64_t idle_us = idle_total_us / 16;
      if (idle_us < kFirstIdleWaitUs) idle_us = kFirstIdleWaitUs;
      if (idle_us > kNoWorkWaitMs * 1000) idle_us = kNoWorkWaitMs * 1000;
      i40e_usec_delay(hw, (uint32_t)idle_us);
      idle_total_us += idle_us;
      // The deadline uses the real clock and not the sum of the waits, because delays and receive
      // calls can take longer than asked.
      if (ElapsedMs(start) >= limit) {
        result = NAL_AQ_COMMAND_TIMEOUT;
        break;
      }
      continue;
    } else {
      NalDebugPrint(NAL_DEBUG_NVM | NAL_DEBUG_FLASH, "%s - SC error %d on AQ (0x%X) \n", "_NalI40eWaitForAqEvent", sc,
                    hw->aq.arq_last_status);
      // An error can come with the awaited event, which then ends the wait as failed. The
      // descriptor was zeroed at the top of this round, so a match cannot be left over from an
      // earlier event. Other errors let the loop go on until the limit.
      if (Opcode && event.desc.opcode == Opcode) {
        if (Descriptor && DescriptorSize >= sizeof(ice_aq_desc)) *Descriptor = event.desc;
        result = NAL_AQ_COMMAND_FAILED;
        break;
      }
    }
    // Checked after received events too, so unrelated traffic cannot stretch the wait past its
    // limit.
    if (ElapsedMs(start) >= limit) {
      if (LimitMs) result = NAL_AQ_COMMAND_TIMEOUT;
      break;
    }
    // More events are queued, so the next one is read without a delay.
    if (pending) continue;
    if (!LimitMs) break;
    i40e_msec_delay(hw, kPendingWaitMs);
  }
  NalDebugPrint(NAL_DEBUG_ENTRY, "Function %s returned status 0x%X\n", "_NalI40eWaitForAqEvent", result);
  return result;
}

// Waits for the completion of one NVM update and checks that it belongs to the request just made.
// The update command must already have been sent.
NAL_STATUS _NalI40eWaitForNvmUpdateCompletion(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint8_t Module,
                                              uint32_t ByteOffset, uint16_t ByteLength) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  ice_aq_desc desc;
  memset(&desc, 0, sizeof(desc));
  uint32_t limit = hw->long_timeouts ? kUpdateLimitLongMs : kUpdateLimitMs;
  NAL_STATUS status = _NalI40eWaitForAqEvent(Handle, i40e_aqc_opc_nvm_update, limit, &desc, sizeof(desc));
  if (status == NAL_SUCCESS) {
    // The completion repeats the request: module in byte 17, length in bytes 18 and 19, offset
    // from byte 20. If one of them differs, the event answers another update and cannot confirm
    // this one.
    if (ice_desc_u8(&desc, 17) != Module || ice_desc_u32(&desc, 20) != ByteOffset ||
        ice_desc_u16(&desc, 18) != ByteLength)
      status = NAL_AQ_COMMAND_FAILED;
    else if (Kind == kUpdateKindRecorded) {
      uint8_t flags = ice_desc_u8(&desc, 16);
      // Stored shifted by one, so that 0 is left for other values: flags 0 gives 1, flags 1 gives
      // 2, and flags 5 gives 0.
      hw->nvm_completion_flags = flags == 0 ? 1 : flags == 1 ? 2 : 0;
    }
  }
  if (status)
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Function %s returned error 0x%X - %s\n", "_NalI40eWaitForNvmUpdateCompletion",
                  status, NalGetStatusCodeDescription(status));
  return status;
}

namespace {

// Goes through the adapter's function table, so a device with its own slot is asked its own way.
// An empty slot gives NAL_NOT_IMPLEMENTED, and value stays as the caller set it.
NAL_STATUS ReadLockdown(NAL_ADAPTER_HANDLE Handle, bool support, uint8_t *value) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  auto slot = support ? adapter->Functions.NalGetFwLockdownSupport : adapter->Functions.NalGetFwLockdownStatus;
  NAL_STATUS status = slot ? slot(Handle, value) : NAL_NOT_IMPLEMENTED;
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "Getting FW lockdown status failed!\n");
  return status;
}

}  // namespace

// Opens an update flow, which may be nested; each success raises update_flow_count and needs one
// _NalI40eEndUpdateFlow. A failure leaves the count alone.
NAL_STATUS _NalI40eStartUpdateFlow(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint8_t supported = 0, locked = 0;
  NAL_STATUS status = ReadLockdown(Handle, true, &supported);
  if (status) return status;
  if (!supported) {
    // Without lock-down support there is nothing to tell the firmware, but the flow is still
    // counted so that the matching end finds it.
    hw->update_flow_count++;
    return NAL_SUCCESS;
  }
  status = ReadLockdown(Handle, false, &locked);
  if (status) return status;
  if (locked == 1) {
    NalDebugPrint(NAL_DEBUG_FLASH, "FW lockdown is in place, cannot start update!\n");
    return NAL_FW_LOCKDOWN;
  }
  status = _NalI40eAcquireToolsAq(Handle, false);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to acquire Tools AQ!\n");
    return status;
  }
  // Sent for nested starts as well, so a lock-down that came into force in the meantime is
  // noticed.
  i40e_status sc = i40e_aq_nvm_update_in_process(hw, true, nullptr);
  if (sc == I40E_SUCCESS) {
    if (hw->update_flow_count == 0) NalDebugPrint(NAL_DEBUG_FLASH, "Update flow started.\n");
    hw->update_flow_count++;
  } else if (hw->aq.asq_last_status == kLockdownRefused) {
    NalDebugPrint(NAL_DEBUG_FLASH, "FW lockdown is in place, cannot start update!\n");
    status = NAL_FW_LOCKDOWN;
  } else {
    NalDebugPrint(NAL_DEBUG_NVM, "AQ NVM Update in Process failed: %d, aq_err=%x \n", sc, hw->aq.asq_last_status);
    status = NAL_AQ_COMMAND_FAILED;
  }
  _NalI40eReleaseToolsAq(Handle);
  return status;
}

// Closes one level of the flow, and only the outermost end informs the firmware. After two starts
// the first end lowers the count from 2 to 1 and returns; the second reaches 0 and sends the
// command.
NAL_STATUS _NalI40eEndUpdateFlow(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Tested before the decrement, which would otherwise take the count below zero.
  if (hw->update_flow_count == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH,
                  "Unexpected condition: software attempted to end update flow "
                  "which was not started or was already "
                  "ended.\n");
    return NAL_NVM_UPDATE_FAILED;
  }
  if (--hw->update_flow_count) return NAL_SUCCESS;
  uint8_t supported = 0;
  NAL_STATUS status = ReadLockdown(Handle, true, &supported);
  // Without lock-down support this returns success, since the start sent no command either.
  if (status || !supported) return status;
  status = _NalI40eAcquireToolsAq(Handle, false);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to acquire Tools AQ!\n");
    return status;
  }
  if (i40e_aq_nvm_update_in_process(hw, false, nullptr) == I40E_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Update flow ended.\n");
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "Failed to end update flow!\n");
    status = NAL_AQ_COMMAND_FAILED;
  }
  _NalI40eReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalI40ePrepareUpdate(NAL_ADAPTER_HANDLE Handle) { return _NalI40eStartUpdateFlow(Handle); }

NAL_STATUS _NalI40eCompleteUpdate(NAL_ADAPTER_HANDLE Handle) { return _NalI40eEndUpdateFlow(Handle); }
