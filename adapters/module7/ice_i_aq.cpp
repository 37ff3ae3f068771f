// The Tools admin queue (a second ring set or the CSR mailbox) with its
// reference count, the firmware's NVM resource around every NVM operation,
// and the module's admin-queue and control-queue slots.
#include <string.h>

#include "adapters/module7/ice_boards.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kToolsSqLen = 0x80240;
constexpr uint32_t kToolsSqBal = 0x80040;
constexpr uint32_t kToolsSqBah = 0x80140;
// The enable bit and the three bits below it. A length register with none of them set counts as an
// idle queue, whatever entry count its low bits hold.
constexpr uint32_t kLenActiveBits = 0xF0000000u;
constexpr uint32_t kLenEnable = 0x80000000u;
// Acquire looks at the upper half of this word: 0xBABA is neither 0 nor 0xFFFF, so another
// claimant reads it as busy.
constexpr uint32_t kCsrClaimed = 0xBABABABAu;
// Leaves 0xFFFF in the upper half, one of the two values that acquire takes as free.
constexpr uint32_t kCsrFree = 0xFFFFFFFFu;

const char *AqTag(ice_hw *hw) { return hw->ctlq_up[0] ? "(AQ)" : "(NO AQ)"; }

// No firmware runs on a blank flash, so none of its ownerships (`what`) is
// asked for; true when that is the case, and said once.
bool BlankFlashNeedsNoOwnership(NAL_ADAPTER_HANDLE Handle, NAL_DEBUG_MASK mask, const char *what) {
  // Acquire and release both ask this first, so on a blank flash neither of them touches the
  // reference count and the pair stays balanced.
  uint32_t mode = _NalIceGetFlashMode(Handle);
  if (mode != NAL_FLASH_MODE_BLANK && mode != NAL_FLASH_MODE_GLOBAL_BLANK) return false;
  NalDebugPrint(mask, "Blank flash mode detected - %s ownership is not required\n", what);
  return true;
}

// Tells whether the send ring programmed in the Tools registers is the one this hw allocated. The
// two halves form one 64-bit address: high 0x1 and low 0x20000000 give 0x120000000. The test for a
// nonzero pa keeps a ring without memory from matching registers that read zero.
bool ToolsBaseIsOurs(ice_hw *hw) {
  uint64_t base = ((uint64_t)rd32(hw, kToolsSqBah) << 32) | rd32(hw, kToolsSqBal);
  return hw->adminq.sq.desc_buf.pa != 0 && base == hw->adminq.sq.desc_buf.pa;
}

// Hands both Tools rings to the hardware again with fresh indices: every
// receive descriptor re-armed, no send descriptor pending.
void ProgramToolsRings(ice_hw *hw) {
  ice_ctl_q_info *cq = &hw->adminq;
  // The software indices restart together with the head and tail registers below; if one side kept
  // its old position, the two would disagree about which descriptors are pending.
  cq->sq.next_to_use = 0;
  cq->sq.next_to_clean = 0;
  memset(cq->sq.desc_buf.va, 0, cq->sq.desc_buf.size);
  memset(cq->sq.cmd_buf, 0, sizeof(ice_sq_cd) * cq->sq.count);
  wr32(hw, cq->sq.head, 0);
  wr32(hw, cq->sq.tail, 0);
  wr32(hw, cq->sq.len, cq->num_sq_entries | cq->sq.len_ena_mask);
  wr32(hw, cq->sq.bal, (uint32_t)cq->sq.desc_buf.pa);
  wr32(hw, cq->sq.bah, (uint32_t)(cq->sq.desc_buf.pa >> 32));

  cq->rq.next_to_use = 0;
  cq->rq.next_to_clean = 0;
  ice_aq_desc *rq_desc = (ice_aq_desc *)cq->rq.desc_buf.va;
  // Descriptors are rebuilt from the buffers already recorded in r_bi, so the ring can be handed
  // over again without allocating anything.
  for (uint16_t i = 0; i < cq->rq.count; i++) {
    memset(&rq_desc[i], 0, sizeof(ice_aq_desc));
    rq_desc[i].flags = ICE_AQ_FLAG_BUF | (cq->rq_buf_size > ICE_AQ_LG_BUF ? ICE_AQ_FLAG_LB : 0);
    rq_desc[i].datalen = (uint16_t)cq->rq.r_bi[i].size;
    // The buffer address is split over the descriptor, high half at byte 24 and low half at byte
    // 28.
    ice_desc_set_u32(&rq_desc[i], 24, (uint32_t)(cq->rq.r_bi[i].pa >> 32));
    ice_desc_set_u32(&rq_desc[i], 28, (uint32_t)cq->rq.r_bi[i].pa);
  }
  wr32(hw, cq->rq.head, 0);
  wr32(hw, cq->rq.tail, 0);
  wr32(hw, cq->rq.len, cq->num_rq_entries | cq->rq.len_ena_mask);
  wr32(hw, cq->rq.bal, (uint32_t)cq->rq.desc_buf.pa);
  wr32(hw, cq->rq.bah, (uint32_t)(cq->rq.desc_buf.pa >> 32));
  // Moving the tail last offers the armed descriptors to the hardware. With 64 entries it becomes
  // 63; wrapped round to 0 it would equal the head, which reads as an empty ring.
  wr32(hw, cq->rq.tail, (uint32_t)(cq->num_rq_entries - 1));
}

// Gives the Tools rings back to the firmware (their bases stay).
void ReleaseToolsRings(ice_hw *hw) {
  ice_ctl_q_info *cq = &hw->adminq;
  // Each ring's length goes to zero first, which drops its enable bit before its indices are
  // reset. An acquire that later finds the active bits clear programs the rings again.
  wr32(hw, cq->rq.len, 0);
  wr32(hw, cq->rq.tail, 0);
  wr32(hw, cq->rq.head, 0);
  wr32(hw, cq->sq.len, 0);
  wr32(hw, cq->sq.tail, 0);
  wr32(hw, cq->sq.head, 0);
}

// The record and shared-code queue type of a NAL control-queue kind; the
// flag index of ctlq_up for that kind.
struct KindInfo {
  ice_ctl_q_info *cq;
  // Passed to ice_init_ctrlq and ice_shutdown_ctrlq, while sending, cleaning and receiving work on
  // the record in cq.
  uint32_t q_type;
  int flag;
};

// For an unknown kind *info is left unset, so callers have to test the result before they use any
// of its fields.
bool LookupKind(ice_hw *hw, uint32_t kind, KindInfo *info) {
  switch (kind) {
    case 1:
      *info = {&hw->adminq, ICE_CTL_Q_ADMIN, 0};
      return true;
    case 2:
      *info = {&hw->ctlq2, ICE_CTL_Q_TYPE2, 1};
      return true;
    // Kinds 1 and 3 share the adminq record and flag 0 and differ only in the queue type. Once one
    // of them is up, initializing the other is answered as already running.
    case 3:
      *info = {&hw->adminq, ICE_CTL_Q_ADMIN_PLAIN, 0};
      return true;
    case 4:
      *info = {&hw->sbq, ICE_CTL_Q_SB_ALT, 2};
      return true;
    case 5:
      *info = {&hw->ctlq6, ICE_CTL_Q_TYPE6, 3};
      return true;
    case 6:
      *info = {&hw->ctlq7, ICE_CTL_Q_TYPE7, 4};
      return true;
    case 7:
      *info = {&hw->ctlq8, ICE_CTL_Q_TYPE8, 5};
      return true;
    case 8:
      *info = {&hw->ctlq9, ICE_CTL_Q_TYPE9, 6};
      return true;
    default:
      return false;
  }
}

// Turns a shared-code status into a NAL one. desc must be the descriptor just sent, because its
// retval is what the log shows for a command the firmware rejected.
NAL_STATUS MapSendStatus(ice_status status, const ice_aq_desc *desc) {
  switch (status) {
    case ICE_SUCCESS:
      return NAL_SUCCESS;
    case ICE_ERR_AQ_ERROR:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n", desc->retval);
      return NAL_AQ_COMMAND_FAILED;
    case ICE_ERR_AQ_TIMEOUT:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Send Admin Queue timeout\n");
      return NAL_AQ_COMMAND_TIMEOUT;
    default:
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n", (uint32_t)status);
      return NAL_AQ_SEND_COMMAND_FAILED;
  }
}

// Packs the descriptor's cookie into one 64-bit value: high 1 and low 2 give 0x100000002. It
// returns cd so that the call can stand inside a conditional argument; the storage is the caller's
// and has to last through the send.
ice_sq_cd *CookieDetails(ice_sq_cd *cd, const ice_aq_desc *desc) {
  memset(cd, 0, sizeof(*cd));
  cd->reserved[0] = ((uint64_t)desc->cookie_high << 32) | desc->cookie_low;
  return cd;
}

// Receives one event into a temporary buffer of ICE_AQ_BUF_SIZE and passes it on to the caller's
// descriptor and data. An empty queue gets a status of its own, so that a polling caller can tell
// it from a failure.
NAL_STATUS ReceiveOne(ice_hw *hw, ice_ctl_q_info *cq, void *Descriptor, void *Data, uint32_t DataSize,
                      uint32_t *Pending) {
  uint8_t *buf = (uint8_t *)ice_malloc(hw, ICE_AQ_BUF_SIZE);
  if (!buf) return NAL_RESOURCE_ALLOCATION_FAILED;
  ice_rq_event_info event = _NalAqEventInto(buf, ICE_AQ_BUF_SIZE);
  uint16_t pending = 0;
  ice_status status = ice_ctlq_receive(hw, cq, &event, &pending);
  NAL_STATUS result = NAL_SUCCESS;
  if (status == ICE_ERR_AQ_NO_WORK)
    result = NAL_NO_RECEIVE_PENDING;
  else if (status)
    result = NAL_AQ_COMMAND_FAILED;
  // Delivery runs whatever the receive returned, and before the free, because the event was set up
  // over buf.
  _NalAqDeliverEvent(&event, pending, Descriptor, Data, DataSize, Pending);
  ice_free(hw, buf);
  return result;
}

// The CSR mechanism's ownership word is only touched while the mechanism is
// enabled and no request is pending on it.
NAL_STATUS CsrMechanismIdle(ice_hw *hw) {
  // Bit 0 alone decides here. A set request bit in the control word means that a command is still
  // in progress, and the caller gets the same status as for a disabled mechanism.
  if ((rd32(hw, ICE_CSR_ENABLE) & 1) == 0) {
    NalDebugPrint(NAL_DEBUG_ERROR, "CSR mechanism is not enabled \n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  if (rd32(hw, ICE_CSR_CONTROL) & ICE_CSR_CTL_REQUEST) return NAL_RESOURCE_UNAVAILABLE;
  return NAL_SUCCESS;
}

// What taking (take) and giving back the flash ownership check first: a
// sound handle, an ownership already as asked, a blank flash; then the Tools
// queue the request goes through is taken. *send: it is held and the request
// is to be sent; otherwise the status is the answer.
NAL_STATUS BeginFlashOwnershipChange(NAL_ADAPTER_HANDLE Handle, bool take, bool *send) {
  *send = false;
  if (!NAL_CHECK_HANDLE_TAG(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Adapter handle is not correct: %p\n", (void *)Handle);
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // One comparison serves both directions: taking while owned and giving back while not owned are
  // both answered with success and no request.
  if ((_NalIceGetHw(Handle)->nvm_owned != 0) == take) {
    NalDebugPrint(NAL_DEBUG_FLASH,
                  take ? "Flash ownership already taken - skipping\n" : "Flash ownership not taken - skipping\n");
    return NAL_SUCCESS;
  }
  // Success with *send still false: no request goes out, and nvm_owned stays as it was.
  if (BlankFlashNeedsNoOwnership(Handle, NAL_DEBUG_FLASH, "flash")) return NAL_SUCCESS;
  // From here the caller owes a _NalIceReleaseToolsAq, but only if *send comes back true; on
  // failure no queue reference is held.
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "Acquiring Tools Q failed.");
    return status;
  }
  *send = true;
  return NAL_SUCCESS;
}

}  // namespace

// A length of 0x80000040 with a base other than ours is foreign. 0x40000040 is not, whatever the
// base, since the enable bit is clear.
bool _NalIceIsToolsQueueForeign(ice_hw *hw) {
  // Only a running queue has an owner: the error bits beside the enable bit
  // (a firmware critical error among them) are what the queue bring-up and its
  // retry are there to clear.
  if ((rd32(hw, kToolsSqLen) & kLenEnable) == 0) return false;
  return !ToolsBaseIsOurs(hw);
}

bool _NalIceIsToolsQInCsrs(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering: %s\n", "_NalIceIsToolsQInCsrs");
  ice_hw *hw = _NalIceGetHw(Handle);
  // Three sources are asked in turn: the board's capability flag, then a register for one MAC type
  // with multi_lport set, then the stored revision. The first that applies decides.
  if (ice_board_has(hw->device_id, ICE_BOARD_TOOLS_QUEUE_IN_CSRS)) {
    NalDebugPrint(NAL_DEBUG_ENTRY, "Idaville platform - ToolsQ in CSRs supported.\n");
    return true;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->MacType == NAL_MAC_TYPE_ICE_E810_A && hw->multi_lport) {
    uint32_t value = 0;
    // A failed read and a zero value both mean no CSR queue; the revision already stored is not
    // consulted as a fallback.
    if (_NalIceReadMacRegister32(Handle, 0x9E9AC, &value) != NAL_SUCCESS || value == 0) return false;
    NalDebugPrint(NAL_DEBUG_INIT, "Revision ID is more or equal to 1, Tools Queue in CSR \n");
    // The answer is also stored: _NalIceShutdownAdminQ later tests revision_id to decide whether
    // the queue stays up.
    hw->revision_id = (uint8_t)value;
    return true;
  }
  if (hw->revision_id == 0) return false;
  NalDebugPrint(NAL_DEBUG_INIT, "Revision ID is more or equal to 1, Tools Queue in CSR \n");
  return true;
}

// Takes one reference on the Tools queue, and each success needs a matching _NalIceReleaseToolsAq.
// The first holder claims the CSR word, or programs the rings if they are not running; later
// holders mostly just add to the count. A failure leaves no reference of this call behind, with
// one path through the release doing the undoing.
NAL_STATUS _NalIceAcquireToolsAq(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  bool recovery = _NalIceIsRecoveryMode(Handle);
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering %s %s\n", "_NalIceAcquireToolsAq", AqTag(hw));
  if (BlankFlashNeedsNoOwnership(Handle, NAL_DEBUG_ENTRY, "ToolsAq")) return NAL_SUCCESS;
  // Without Tools mode there is nothing to claim, and the count stays as it is. The release has
  // the same early exit, so callers can pair the two calls without knowing the mode.
  if (!hw->tools_queue_mode) return NAL_SUCCESS;

  NAL_STATUS status = NAL_SUCCESS;
  bool counted = false;
  if (hw->tools_queue_in_csrs) {
    // A nonzero count means this hw already claimed the word. Checking the owner again would find
    // our own 0xBABA and report busy.
    if (hw->tools_queue_refs == 0) {
      status = CsrMechanismIdle(hw);
      if (status) return status;
      // Ownership sits in the upper 16 bits: 0xFFFFFFFF and 0x00001234 both count as free,
      // 0xBABABABA as taken.
      uint32_t owner = rd32(hw, ICE_CSR_CMD_DESC) >> 16;
      if (owner != 0xFFFF && owner != 0) {
        NalDebugPrint(NAL_DEBUG_ERROR, "CSR mechanism is busy\n");
        return NAL_RESOURCE_UNAVAILABLE;
      }
      wr32(hw, ICE_CSR_CMD_DESC, kCsrClaimed);
      // Counted before the PF context is set, because the failure path below calls the release,
      // which frees the word only when it finds a count of 1. `counted` then stops the common exit
      // from adding a second reference.
      hw->tools_queue_refs++;
      counted = true;
      // In recovery mode only PF 0 may use the queue.
      if (recovery && hw->pf_id != 0) {
        // The claim must not outlive the refusal.
        hw->tools_queue_refs--;
        if (hw->tools_queue_refs == 0) wr32(hw, ICE_CSR_CMD_DESC, kCsrFree);
        status = NAL_RECOVERY_MODE_PF_NOT_ZERO;
      } else if (ice_aq_set_pf_context(hw, hw->pf_id, nullptr)) {
        _NalIceReleaseToolsAq(Handle);
        NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "ERROR: Failed to set PF context for TOOLS AQ for ice device\n");
        status = NAL_AQ_COMMAND_FAILED;
      }
    }
  } else {
    // The rings live in the admin queue record, so the first use brings that queue up. A length
    // set earlier is kept; otherwise ICE_AQ_ENTRIES is used.
    if (!hw->ctlq_up[0]) {
      status = NalInitializeAdminQ(Handle, hw->adminq.num_sq_entries ? hw->adminq.num_sq_entries : ICE_AQ_ENTRIES);
      if (status) return status;
    }
    uint32_t len = rd32(hw, kToolsSqLen);
    if (len & kLenActiveBits) {
      // Any active bit together with a base that is not ours means that the registers belong to
      // someone else, so they must not be programmed.
      if (!ToolsBaseIsOurs(hw)) return NAL_RESOURCE_UNAVAILABLE;
    }
    // Running rings of our own are left alone, since programming them would drop pending commands.
    // A length of 0 is programmed, and so is 0x40000040 with our base: an active bit but no
    // enable. 0xC0000040 has the enable bit and is kept.
    if (!(len & kLenActiveBits) || !(len & kLenEnable)) {
      ProgramToolsRings(hw);
      if (ice_aq_set_pf_context(hw, hw->pf_id, nullptr)) {
        NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "ERROR: Failed to set PF context for TOOLS AQ for ice device\n");
        // Nothing was counted: the rings go back to the firmware.
        if (hw->tools_queue_refs == 0) ReleaseToolsRings(hw);
        status = NAL_AQ_COMMAND_FAILED;
      }
    }
  }
  // One reference for each successful acquire; the first CSR holder has already been counted
  // above.
  if (status == NAL_SUCCESS && !counted) hw->tools_queue_refs++;
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Exiting %s with status 0x%X\n", "_NalIceAcquireToolsAq", status);
  return status;
}

// For callers that want the failure logged under their own debug mask. A success still has to be
// released with _NalIceReleaseToolsAq.
NAL_STATUS _NalIceAcquireToolsAqLogged(NAL_ADAPTER_HANDLE Handle, NAL_DEBUG_MASK Mask) {
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) NalDebugPrint(Mask, "ERROR: Could not acquire Tools Q \n");
  return status;
}

// Drops one reference, and the last one gives the CSR word or the rings back. The early exits
// mirror those of the acquire, so a call that counted nothing there subtracts nothing here.
NAL_STATUS _NalIceReleaseToolsAq(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering %s %s\n", "_NalIceReleaseToolsAq", AqTag(hw));
  if (BlankFlashNeedsNoOwnership(Handle, NAL_DEBUG_ENTRY, "ToolsAq")) return NAL_SUCCESS;
  if (!hw->tools_queue_mode) return NAL_SUCCESS;

  if (hw->tools_queue_in_csrs) {
    if (hw->tools_queue_refs == 1) {
      // The word is freed only when no request is pending. If this check fails the count stays at
      // 1, so the claim is still recorded and the release can be tried again.
      NAL_STATUS status = CsrMechanismIdle(hw);
      if (status) return status;
      wr32(hw, ICE_CSR_CMD_DESC, kCsrFree);
    }
    // The test keeps an unmatched release from taking the count below zero.
    if (hw->tools_queue_refs >= 1) hw->tools_queue_refs--;
    return NAL_SUCCESS;
  }

  if (!hw->ctlq_up[0]) return NAL_RESOURCE_UNAVAILABLE;
  uint32_t len = rd32(hw, kToolsSqLen);
  // Rings that are no longer ours, or no longer active, are not touched, and the count is left
  // alone as well.
  if (!ToolsBaseIsOurs(hw) || (len & kLenActiveBits) == 0) return NAL_RESOURCE_UNAVAILABLE;
  hw->tools_queue_refs--;
  if (hw->tools_queue_refs > 0) return NAL_SUCCESS;
  hw->tools_queue_refs = 0;
  // Reached by the last holder: while references remain, clearing the lengths would stop a queue
  // that is still in use.
  ReleaseToolsRings(hw);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write) {
  bool send = false;
  NAL_STATUS status = BeginFlashOwnershipChange(Handle, true, &send);
  // Covers every case with no request to send: already owned, blank flash and the failures. status
  // holds the right answer for each of them.
  if (!send) return status;
  ice_hw *hw = _NalIceGetHw(Handle);
  // Only the value 1 asks for write ownership; any other value, 2 included, asks for read.
  ice_status sc = ice_acquire_nvm(hw, Write == 1 ? ICE_RES_WRITE : ICE_RES_READ);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "ice_acquire_nvm failed - ICE STATUS: '%s', last SQ status: '%s'\n",
                  _NalIceGetStatusText(sc), _NalIceGetLastAqErrorText(hw));
    // EPERM from the firmware is reported as busy, so a caller can tell a resource held elsewhere
    // from a command that failed.
    status = hw->adminq.sq_last_status == ICE_AQ_RC_EPERM ? NAL_RESOURCE_BUSY : NAL_AQ_COMMAND_FAILED;
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "FLASH ownership succesfully acquired (%s) \n", Write == 1 ? "Write" : "Read");
    // Set only after the firmware granted the request, because later calls trust this flag and
    // skip the request.
    hw->nvm_owned = 1;
  }
  // The queue carried the request and is not needed to keep the ownership, so its reference is
  // dropped on both outcomes.
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  bool send = false;
  NAL_STATUS status = BeginFlashOwnershipChange(Handle, false, &send);
  if (!send) return status;
  ice_hw *hw = _NalIceGetHw(Handle);
  // No result is checked, so nvm_owned is cleared in any case and the next acquire sends a new
  // request.
  ice_release_nvm(hw);
  hw->nvm_owned = 0;
  NalDebugPrint(NAL_DEBUG_FLASH, "FLASH ownership released\n");
  _NalIceReleaseToolsAq(Handle);
  return NAL_SUCCESS;
}

// Makes ownership nest: *Took is true only when this call obtained it, so an inner user does not
// give back what an outer one still needs.
NAL_STATUS _NalIceTakeNvmOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Write, bool *Took) {
  *Took = false;
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Success with *Took false. Whether the existing hold was for reading or writing is not checked;
  // a caller to whom that matters has to test nvm_owned beforehand.
  if (hw->nvm_owned) return NAL_SUCCESS;
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, Write ? NAL_FLASH_OWNERSHIP_WRITE : NAL_FLASH_OWNERSHIP_READ);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to acquire flash ownership\n");
    return status;
  }
  *Took = true;
  return NAL_SUCCESS;
}

// Clearing *Took makes a second call with the same flag do nothing.
void _NalIceGiveNvmBack(NAL_ADAPTER_HANDLE Handle, bool *Took) {
  if (!*Took) return;
  NalReleaseFlashOwnership(Handle);
  NalDebugPrint(NAL_DEBUG_FLASH, "Releasing FLASH ownership\n");
  *Took = false;
}

// Queue first, then ownership; _NalIceLeaveNvmFrame undoes them in reverse. On failure nothing is
// held and the leave must not be called.
NAL_STATUS _NalIceEnterNvmFrame(NAL_ADAPTER_HANDLE Handle, uint8_t Write, NAL_ICE_NVM_FRAME *Frame) {
  Frame->TookOwnership = false;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  status = _NalIceTakeNvmOwnership(Handle, Write, &Frame->TookOwnership);
  // The queue reference was taken just above, and the caller has no frame to leave, so it is
  // returned here.
  if (status) _NalIceReleaseToolsAq(Handle);
  return status;
}

void _NalIceLeaveNvmFrame(NAL_ADAPTER_HANDLE Handle, NAL_ICE_NVM_FRAME *Frame) {
  // Ownership goes first while the frame still holds its queue reference, so the request that
  // gives it back does not have to claim or program the queue anew.
  _NalIceGiveNvmBack(Handle, &Frame->TookOwnership);
  _NalIceReleaseToolsAq(Handle);
}

NAL_STATUS _NalIceInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (hw->ctlq_up[0]) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize AQ - AQ is already running\n");
    return NAL_AQ_ALREADY_INITIALIZED;
  }
  // At least one of the top four InitFlags bits must be set before the queue may be started.
  if ((adapter->InitFlags & 0xF0000000u) == 0) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize AQ - adapter is in ZERO init or Driver Less mode\n");
    return NAL_AQ_INIT_FAILED;
  }
  // Programming the Tools registers while another agent's ring is live there
  // would take its queue away from it.
  if (hw->tools_queue_mode && _NalIceIsToolsQueueForeign(hw)) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Tools Queue is owned by another agent\n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  hw->adminq.num_sq_entries = (uint16_t)RingLength;
  hw->adminq.num_rq_entries = (uint16_t)RingLength;
  // At most ten attempts, and only a firmware critical error leads to another. With 100 ms after
  // each failed one, the waits add up to about a second before giving up.
  for (uint32_t attempt = 1; attempt <= 10; attempt++) {
    ice_status sc = ice_init_ctrlq(hw, ICE_CTL_Q_ADMIN);
    if (sc) {
      // Only the failed record's own length registers are cleared.
      if (hw->adminq.sq.len) wr32(hw, hw->adminq.sq.len, 0);
      if (hw->adminq.rq.len) wr32(hw, hw->adminq.rq.len, 0);
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n", (uint32_t)sc);
      return NAL_AQ_INIT_FAILED;
    }
    NalDebugPrint(NAL_DEBUG_INIT, "Checking Adming Queue alive\n");
    // A ring that was set up does not show that firmware answers on it; this request does. The
    // running flag is set only after it succeeds.
    sc = ice_aq_get_fw_version(hw, nullptr);
    if (sc == ICE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_INIT, "Admin Queue initialized successfully\n");
      hw->ctlq_up[0] = 1;
      hw->fw_alive = 1;
      return NAL_SUCCESS;
    }
    // The queue is taken down before the status is looked at, so both the retry and the final
    // failure leave no half-started queue.
    ice_shutdown_ctrlq(hw, ICE_CTL_Q_ADMIN);
    if (sc != ICE_ERR_AQ_FW_CRITICAL) return NAL_AQ_INIT_FAILED;
    ice_msec_delay(hw, 100);
    NalDebugPrint(NAL_DEBUG_INIT, "FW critical error while checking Admin Queue. Retry %d...\n", attempt);
  }
  NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n",
                (uint32_t)ICE_ERR_AQ_FW_CRITICAL);
  return NAL_AQ_INIT_FAILED;
}

NAL_STATUS _NalIceShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!hw->ctlq_up[0]) return NAL_SUCCESS;
  // In Tools mode with a nonzero revision the queue is left running and the call still reports
  // success, so ctlq_up[0] stays set.
  if (hw->revision_id != 0 && hw->tools_queue_mode) return NAL_SUCCESS;
  ice_shutdown_all_ctrlq(hw);
  hw->ctlq_up[0] = 0;
  hw->ctlq_up[2] = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                uint32_t DataSize, uint8_t WithCookie) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  bool took = false;
  bool enabled;
  // In Tools mode the reference is held across the whole send, and every path after this goes
  // through the release at the end. That is why the parameter checks set a result instead of
  // returning.
  if (hw->tools_queue_mode) {
    NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
    if (status) return status;
    took = true;
    // Stricter than CsrMechanismIdle: the whole low byte must be 1. A value of 3 passes the bit
    // test there but counts as not enabled here.
    if (hw->tools_queue_in_csrs)
      enabled = (rd32(hw, ICE_CSR_ENABLE) & 0xFF) == 1;
    else
      enabled = (rd32(hw, kToolsSqLen) & kLenEnable) != 0;
  } else {
    // Outside Tools mode the same enable bit is read from the length register at 0x80200.
    enabled = (rd32(hw, 0x80200) & kLenEnable) != 0;
  }

  NAL_STATUS result;
  if (DescriptorSize != sizeof(ice_aq_desc) || !Descriptor) {
    result = NAL_INVALID_PARAMETER;
  } else if (!hw->ctlq_up[0] || !enabled || DataSize > 0xFFFF) {
    // The size is cast to 16 bits for the send, so 0x10000 would go out as 0 if it were let
    // through.
    result = NAL_FEATURE_NOT_ENABLED_IN_HW;
  } else {
    ice_aq_desc *desc = (ice_aq_desc *)Descriptor;
    ice_sq_cd cd;
    ice_status sc;
    // The CSR path takes no command details, so WithCookie has an effect only on the ring path.
    if (hw->tools_queue_mode && hw->tools_queue_in_csrs)
      sc = ice_csr_send_cmd(hw, desc, Data, (uint16_t)DataSize);
    else
      sc = ice_ctlq_send(hw, &hw->adminq, desc, Data, (uint16_t)DataSize,
                         WithCookie == 1 ? CookieDetails(&cd, desc) : nullptr);
    result = MapSendStatus(sc, desc);
  }
  if (took) _NalIceReleaseToolsAq(Handle);
  return result;
}

NAL_STATUS _NalIceCleanAdminQ(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  ice_clean_sq(hw, &hw->adminq);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                                   uint32_t DataSize, uint32_t *Pending) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Events come from the receive ring, which the CSR mechanism does not use, so receiving is
  // refused in that mode.
  if (hw->tools_queue_in_csrs || DescriptorSize != sizeof(ice_aq_desc) || !Descriptor) return NAL_INVALID_PARAMETER;
  return ReceiveOne(hw, &hw->adminq, Descriptor, Data, DataSize, Pending);
}

NAL_STATUS _NalIceInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, uint32_t RingLength) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  KindInfo info;
  // The lookup result is kept and judged later, so an adapter without the needed InitFlags reports
  // that before an unknown kind is reported. The running check needs a valid flag index and is
  // skipped for an unknown kind.
  bool known = LookupKind(hw, Kind, &info);
  if (known && hw->ctlq_up[info.flag]) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize ControlQ - Queue is already running\n");
    return NAL_AQ_ALREADY_INITIALIZED;
  }
  if ((adapter->InitFlags & 0xF0000000u) == 0) {
    NalDebugPrint(NAL_DEBUG_INIT,
                  "ERROR: Failed to initialize ControlQ - adapter is in ZERO init or Driver Less mode\n");
    return NAL_AQ_INIT_FAILED;
  }
  if (!known) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Invalid Control Queue selected! \n");
    return NAL_AQ_INIT_FAILED;
  }
  info.cq->num_sq_entries = (uint16_t)RingLength;
  info.cq->num_rq_entries = (uint16_t)RingLength;
  // A single attempt, with neither the version request nor the retries that
  // _NalIceInitializeAdminQ makes.
  ice_status sc = ice_init_ctrlq(hw, info.q_type);
  if (sc) {
    if (info.cq->sq.len) wr32(hw, info.cq->sq.len, 0);
    if (info.cq->rq.len) wr32(hw, info.cq->rq.len, 0);
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialize Control Queue (HW status: %s (%s))\n",
                  _NalIceGetStatusText(sc), _NalIceGetLastAqErrorText(hw));
    // A firmware API mismatch gets its own status, as trying again would not help.
    return sc == ICE_ERR_FW_API_VER ? NAL_AQ_API_VERSION_NOT_SUPPORTED : NAL_AQ_INIT_FAILED;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Admin Queue %d initialized successfully\n", Kind);
  hw->fw_alive = 1;
  hw->ctlq_up[info.flag] = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  KindInfo info;
  // A queue that is not running is an error here, while _NalIceShutdownAdminQ calls it success.
  if (!LookupKind(hw, Kind, &info) || !hw->ctlq_up[info.flag]) return NAL_AQ_INIT_FAILED;
  // Kinds 1 and 3 share a flag but not a type, so a queue should be shut down under the kind it
  // was started with.
  ice_shutdown_ctrlq(hw, info.q_type);
  hw->ctlq_up[info.flag] = 0;
  return NAL_SUCCESS;
}

// Unlike _NalIceSendAdminQCmd, this takes no Tools queue reference, even for the kinds that use
// the adminq record.
NAL_STATUS _NalIceSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor, uint32_t DescriptorSize,
                                  void *Data, uint32_t DataSize, uint8_t WithCookie) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  KindInfo info;
  if (!LookupKind(hw, Kind, &info)) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  if (DescriptorSize != sizeof(ice_aq_desc) || !Descriptor) return NAL_INVALID_PARAMETER;
  // The order matters: the running flag and a nonzero register offset are tested before the
  // register is read. The enable mask comes from the queue's own record.
  if (!hw->ctlq_up[info.flag] || !info.cq->sq.len || (rd32(hw, info.cq->sq.len) & info.cq->sq.len_ena_mask) == 0 ||
      DataSize > 0xFFFF)
    return NAL_CONTROLQ_NOT_INITIALIZED;
  ice_aq_desc *desc = (ice_aq_desc *)Descriptor;
  ice_sq_cd cd;
  ice_status sc =
      ice_ctlq_send(hw, info.cq, desc, Data, (uint16_t)DataSize, WithCookie == 1 ? CookieDetails(&cd, desc) : nullptr);
  return MapSendStatus(sc, desc);
}

NAL_STATUS _NalIceCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  KindInfo info;
  if (!LookupKind(hw, Kind, &info)) return NAL_INVALID_PARAMETER;
  ice_clean_sq(hw, info.cq);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t Kind, void *Descriptor,
                                     uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The mode is tested before the kind, so in CSR mode all kinds are refused, not just the admin
  // ones.
  if (hw->tools_queue_in_csrs) return NAL_INVALID_PARAMETER;
  KindInfo info;
  if (!LookupKind(hw, Kind, &info)) return NAL_SUCCESS;
  if (DescriptorSize != sizeof(ice_aq_desc) || !Descriptor) return NAL_INVALID_PARAMETER;
  if (!hw->ctlq_up[info.flag]) return NAL_CONTROLQ_NOT_INITIALIZED;
  return ReceiveOne(hw, info.cq, Descriptor, Data, DataSize, Pending);
}

// Says only that the kind is known, not that its queue is running. The looked-up record is
// discarded.
bool _NalIceIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t Kind) {
  ice_hw *hw = _NalIceGetHw(Handle);
  KindInfo info;
  return hw && LookupKind(hw, Kind, &info);
}
