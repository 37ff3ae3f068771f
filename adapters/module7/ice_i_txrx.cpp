// Start, stop and reset of an E810 adapter, the transmit/receive set-up of
// initialisation with init flag bit 31, and the MAC loopback.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_sched.h"
#include "src/efi2/nalos.h"
#include "src/naldevice_generic.h"

namespace {

// Carries an adapter through initialisation, start, stop and reset, with the queue work done only
// while the transmit/receive init flag is set. Initialisation reads which queues the function
// owns, allocates their records and ends in a start; the start builds resources, VSI and rings in
// that order, and the stop takes them down. A reset wraps these steps: stop, control queues down,
// hardware reset, control queues up, start. tx_rx_started records whether a start completed, and
// firmware commands are sent between acquiring and releasing the Tools admin queue.
constexpr uint32_t kMaxFrameSize = 9728;
constexpr uint32_t kPromiscuousAll = 7;
// 4094 is 0xFFE: bits 1 to 11 are set and bit 0 stays clear.
constexpr uint16_t kLinkEventMaskStopped = 4094;
constexpr uint32_t kTxQueueAllocation = 0x1D2580;
constexpr uint32_t kRxQueueAllocation = 0x1D2500;
constexpr uint32_t kQueueAllocationValid = 1u << 31;
constexpr uint32_t kTxRxInitRegisterFirst = 0x480000;
// The end is exclusive: the last register written is 0x481FFC, which makes 0x2000 / 4 = 2048
// writes.
constexpr uint32_t kTxRxInitRegisterEnd = 0x482000;
constexpr uint32_t kTxRxInitValue = 0x100;
constexpr uint32_t kAllQueues = 0xFFFFFFFF;
constexpr uint32_t kCtlQKindAdmin = 1;
constexpr uint32_t kCtlQKindSideband = 4;

// NAL reset types and the hardware code's reset requests.
constexpr uint32_t kResetEmp = 4;
constexpr uint32_t kResetGlobal = 5;
constexpr uint32_t kResetCore = 6;
constexpr uint32_t kResetPf = 7;
constexpr uint32_t kResetActivateFirmware = 9;

// Types with no request of their own, kResetActivateFirmware among them, map to 0.
uint32_t ResetRequest(uint32_t type) {
  switch (type) {
    case kResetEmp:
      return ICE_RESET_EMPR;
    case kResetGlobal:
      return ICE_RESET_GLOBR;
    case kResetCore:
      return ICE_RESET_CORER;
    case kResetPf:
      return ICE_RESET_PFR;
    default:
      return 0;
  }
}

// Only a reset that was tried and failed is reported as a reset failure; any other error becomes
// an invalid parameter.
NAL_STATUS ResetStatus(ice_status sc) {
  if (sc == ICE_SUCCESS) return NAL_SUCCESS;
  return sc == ICE_ERR_RESET_FAILED ? NAL_ADAPTER_RESET_FAILED : NAL_INVALID_PARAMETER;
}

NAL_STATUS ActivateNewFirmware(NAL_ADAPTER_HANDLE Handle) {
  NAL_GENERIC_SLOT slot = _NalHandleToStructurePointer(Handle)->Functions.NalActivateNewFirmware;
  if (!slot) return NAL_NOT_IMPLEMENTED;
  // The slot is stored with a generic function type, so it must be cast back to the real signature
  // before the call.
  return reinterpret_cast<NAL_STATUS (*)(NAL_ADAPTER_HANDLE)>(slot)(Handle);
}

// An empty slot gives NAL_NOT_IMPLEMENTED instead of a call through a null pointer.
NAL_STATUS FreeResources(NAL_ADAPTER_HANDLE Handle, bool Transmit) {
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  NAL_STATUS (*slot)(NAL_ADAPTER_HANDLE) = Transmit ? f->NalFreeTransmitResources : f->NalFreeReceiveResources;
  return slot ? slot(Handle) : NAL_NOT_IMPLEMENTED;
}

// A start that failed half-way gives back what it set up: the queues leave
// the device before their memory goes.
NAL_STATUS UndoStart(NAL_ADAPTER_HANDLE Handle, NAL_STATUS status) {
  FreeResources(Handle, true);
  FreeResources(Handle, false);
  _NalIceCleanupVsi(Handle);
  // The cleanup results are dropped, so the caller sees the error that broke the start.
  return status;
}

// The flag is looked up on every call because initialisation can clear it when the function owns
// no queues.
bool TxRxRequested(NAL_ADAPTER_HANDLE Handle) {
  return (_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_TXRX) != 0;
}

// The EMP reset of a firmware activation leaves the firmware with its default
// scheduler topology: the port's tree of the old firmware is dropped and
// built again from the new one's, so the transmit queues the start adds find
// their nodes.
NAL_STATUS RebuildPortScheduler(ice_hw *hw) {
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi) return NAL_ADAPTER_RESET_FAILED;
  ice_sched_free_port_tree(pi);
  // While this is 0, ice_ena_vsi_txq and ice_dis_vsi_txq turn calls away with ICE_ERR_CFG, so no
  // queue is hung on a tree that is gone.
  pi->sched_ready = 0;
  if (ice_sched_build_port_tree(pi) != ICE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_RESET, "Re-initializing port scheduler failed\n");
    return NAL_ADAPTER_RESET_FAILED;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Each step relies on the ones before it, and a failure returns through UndoStart, which releases
// both directions and the VSI whichever step failed. The one exception is promiscuous mode in slow
// mode.
NAL_STATUS _NalIceStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceStartAdapter");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // A second start is a no-op; without this check the resources would be allocated twice.
  if (hw->tx_rx_started) return NAL_SUCCESS;
  if (!TxRxRequested(Handle)) {
    // Without transmit/receive there is nothing to build, but the adapter still counts as started.
    hw->tx_rx_started = 1;
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_ICE_SLOT_CALL(Handle, NalAllocateTransmitResources, 0, kAllQueues);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Failed to allocate TX resources 0x%X\n", status);
    return UndoStart(Handle, status);
  }
  status = NAL_ICE_SLOT_CALL(Handle, NalAllocateReceiveResources, 0, kAllQueues);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Failed to allocate RX resources 0x%X\n", status);
    return UndoStart(Handle, status);
  }
  status = _NalIceSetupDefaultVsi(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Could not set default Vsi context.\n");
    return UndoStart(Handle, status);
  }
  NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET,
                "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  status = _NalIceSetupRings(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Setup TX and RX resources failed: %s\n",
                  NalGetStatusCodeDescription(status));
    return UndoStart(Handle, status);
  }
  status = _NalIceAcquireToolsAq(Handle);
  if (status) return UndoStart(Handle, status);
  ice_status sc = ice_aq_cmd_0603(hw, kMaxFrameSize, nullptr);
  // The queue is released before the result is looked at, so the error path below does not keep
  // holding it.
  _NalIceReleaseToolsAq(Handle);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Failed to set mac config (SC %d)\n", sc);
    return UndoStart(Handle, NAL_AQ_COMMAND_FAILED);
  }
  status = NAL_ICE_SLOT_CALL(Handle, NalSetPromiscuousMode, kPromiscuousAll);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Setup promiscuous mode failed 0x%X\n", status);
    // In slow mode a promiscuous failure is only logged: the start goes on and returns success.
    if (!hw->slow_mode) return UndoStart(Handle, status);
  }
  // Set only at the end, so after a failed start the next call runs the whole sequence again and a
  // stop skips its teardown.
  hw->tx_rx_started = 1;
  return NAL_SUCCESS;
}

// Works through the whole teardown even when steps fail. Failures other than the VSI cleanup are
// logged only; the cleanup's status is what the caller gets.
NAL_STATUS _NalIceStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceStopAdapter");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  // A stop without a completed start, or without transmit/receive, falls through to clearing the
  // flag.
  if (hw->tx_rx_started && TxRxRequested(Handle)) {
    NAL_STATUS s = NAL_ICE_SLOT_CALL(Handle, NalSetPromiscuousMode, 0);
    if (s) NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "ERROR: Disable promiscuous mode failed 0x%X\n", s);
    s = FreeResources(Handle, true);
    if (s)
      NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "Error during release of transmit resources: %s\n",
                    NalGetStatusCodeDescription(s));
    s = FreeResources(Handle, false);
    if (s)
      NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "Error during release of receive resources: %s\n",
                    NalGetStatusCodeDescription(s));
    // The VSI goes after the queues of both directions, in the same order as UndoStart.
    status = _NalIceCleanupVsi(Handle);
    if (status)
      NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "Error during cleanup VSI state: %s\n",
                    NalGetStatusCodeDescription(status));
    // The test of ctlq_up[0] comes first, so no attempt is made to acquire the queue while the
    // admin queue is down.
    if (hw->ctlq_up[0] && _NalIceAcquireToolsAq(Handle) == NAL_SUCCESS) {
      ice_port_info *pi = _NalIceGetPortInfo(hw);
      // Without port information the function number stands in for the logical port.
      ice_status sc = ice_aq_cmd_0613(hw, pi ? pi->lport : hw->pf_id, kLinkEventMaskStopped, nullptr);
      if (sc) NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_RESET, "Error while setting link event mask %d\n", sc);
      _NalIceReleaseToolsAq(Handle);
    }
  }
  // Cleared even when the cleanup failed, so that the next start does not return early.
  hw->tx_rx_started = 0;
  return status;
}

// Picks the reset by flash mode and port layout: a globally blank flash gets none and reports
// success, a blank one gets a global reset, a multi-port device a core reset, and the rest a PF
// reset. The core reset is needed because _NalIceResetAdapterEx refuses a PF reset when
// multi_lport is set.
NAL_STATUS _NalIceResetAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceResetAdapter");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t mode = _NalIceGetFlashMode(Handle);
  if (mode == NAL_FLASH_MODE_GLOBAL_BLANK) return NAL_SUCCESS;
  uint32_t type = kResetPf;
  if (mode == NAL_FLASH_MODE_BLANK)
    type = kResetGlobal;
  else if (hw->multi_lport)
    type = kResetCore;
  return _NalIceResetAdapterEx(Handle, type);
}

// Takes down what depends on the hardware, resets, and brings the same things back. A failure on
// the way returns at once, leaving the later steps undone.
NAL_STATUS _NalIceResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (ResetType == kResetPf && hw->multi_lport) {
    NalDebugPrint(NAL_DEBUG_RESET, "PFR reset requested for CPK in Switch Mode. No reset performed.\n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  // With no init flags the hardware reset is the whole job: there is no stop, no control queue
  // handling and no restart.
  if (adapter->InitFlags == 0) return ResetStatus(ice_trigger_reset(hw, ResetRequest(ResetType)));

  // The stop has to come before the control queues are shut down, because it still sends firmware
  // commands.
  NalStopAdapter(Handle);
  NAL_STATUS status;
  if (ResetType == kResetActivateFirmware) {
    if (!hw->ctlq_up[0]) {
      NalDebugPrint(NAL_DEBUG_RESET, "Admin Q is not enabled \n");
      return NAL_SUCCESS;
    }
    status = ActivateNewFirmware(Handle);
    if (status) {
      NalDebugPrint(NAL_DEBUG_RESET, "EMP Reset was not successfull - new FW was not activated.\n");
      return status;
    }
    if (hw->tools_queue_in_csrs) return status;
  }

  // The rings the reset takes away are brought up again after it; the Tools
  // queue in CSRs has no ring.
  bool admin_up = hw->ctlq_up[0] && !hw->tools_queue_in_csrs, sideband_up = hw->ctlq_up[2];
  // Both flags were taken before the first shutdown, so the bring-up below covers the queues that
  // were running at that time.
  if (admin_up) {
    status = NalShutdownControlQ(Handle, kCtlQKindAdmin);
    if (status) return status;
  }
  if (sideband_up) {
    status = NalShutdownControlQ(Handle, kCtlQKindSideband);
    if (status) return status;
  }
  // Activating firmware already brought its own EMP reset, so no second one is triggered.
  if (ResetType != kResetActivateFirmware) {
    status = ResetStatus(ice_trigger_reset(hw, ResetRequest(ResetType)));
    if (status) return status;
  }
  if (admin_up) {
    // The queue comes back with its earlier depth; a depth of 0 falls back to ICE_AQ_ENTRIES.
    status = NalInitializeAdminQ(Handle, hw->adminq.num_sq_entries ? hw->adminq.num_sq_entries : ICE_AQ_ENTRIES);
    if (status) return status;
  }
  if (sideband_up) {
    status = NalInitializeControlQ(Handle, kCtlQKindSideband,
                                   hw->sbq.num_sq_entries ? hw->sbq.num_sq_entries : ICE_AQ_ENTRIES);
    if (status) return status;
  }
  if (!TxRxRequested(Handle)) return NAL_SUCCESS;
  // The tree must be ready before the start below, as transmit queues are refused without it.
  if (ResetType == kResetActivateFirmware) {
    status = RebuildPortScheduler(hw);
    if (status) return status;
  }
  hw->txrx.transmitted = 0;
  hw->txrx.received = 0;
  // A pool the stop did not give back (resources allocated while stopped)
  // is all free again and hands out its first entry next.
  _NalResetTransmitBuffers(adapter);
  status = NalStartAdapter(Handle);
  // Both indexes return to 0 whether or not the start worked; its status is still what the caller
  // gets.
  hw->txrx.tx_queue = 0;
  hw->txrx.rx_queue = 0;
  return status;
}

// Prepares the queue bookkeeping and link defaults, quiets the firmware's LLDP agent, and starts
// the adapter. Without the transmit/receive flag it sets only the maximum packet size.
NAL_STATUS _NalIceInitializeAdapterTxRx(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  adapter->MaxPacketSize = kMaxFrameSize;
  if (!TxRxRequested(Handle)) return NAL_SUCCESS;
  for (uint32_t reg = kTxRxInitRegisterFirst; reg < kTxRxInitRegisterEnd; reg += 4)
    _NalIceWriteMacRegister32(Handle, reg, kTxRxInitValue);
  // The set-up switches PXE mode off here ("Cannot set PXE mode\n" on
  // failure), but no register, firmware command or operation that does so is
  // known to this code: the step is left out (see the README).

  uint32_t tx = 0, rx = 0;
  _NalIceReadMacRegister32(Handle, kTxQueueAllocation, &tx);
  _NalIceReadMacRegister32(Handle, kRxQueueAllocation, &rx);
  // Both directions must carry the valid bit; one alone is not enough to run.
  if (!(tx & kQueueAllocationValid) || !(rx & kQueueAllocationValid)) {
    // Clearing the flag makes TxRxRequested false from here on, so later starts, stops and resets
    // skip the queue work.
    adapter->InitFlags &= ~NAL_INIT_FLAG_TXRX;
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Queues were not allocated for this PF, disable Tx/Rx init\n");
    return NAL_CONFIGURATION_FAILED;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Read PFLAN_TX_QALLOC 0x%x\n", tx);
  NalDebugPrint(NAL_DEBUG_INIT, "Read PFLAN_RX_QALLOC 0x%x\n", rx);
  ice_txrx_info *q = &hw->txrx;
  // The first queue is in the low half and the last in the high half, both inclusive. A transmit
  // value of 0x800F0008 gives first 8 and last 15, so 8 queues. Receive numbers are 11 bits wide,
  // transmit numbers 14.
  q->tx_first_queue = tx & 0x3FFF;
  q->rx_first_queue = rx & 0x7FF;
  uint32_t tx_last = (tx >> 16) & 0x3FFF, rx_last = (rx >> 16) & 0x7FF;
  // A last queue below the first is a broken allocation: one queue then.
  q->tx_queue_count = tx_last >= q->tx_first_queue ? tx_last - q->tx_first_queue + 1 : 1;
  q->rx_queue_count = rx_last >= q->rx_first_queue ? rx_last - q->rx_first_queue + 1 : 1;
  // A multi-port device uses one queue per direction, however many the registers grant.
  if (hw->multi_lport) {
    q->tx_queue_count = 1;
    q->rx_queue_count = 1;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Queue Counts: Tx = %d, Rx = %d\n", q->tx_queue_count, q->rx_queue_count);
  q->tx_records = (uint8_t *)NAL_ALLOC(q->tx_queue_count * ICE_TX_QUEUE_RECORD_SIZE);
  q->rx_records = (uint8_t *)NAL_ALLOC(q->rx_queue_count * ICE_RX_QUEUE_RECORD_SIZE);
  // One of the two allocations may have succeeded; the free routine tests each pointer, so it
  // handles that case as well.
  if (!q->tx_records || !q->rx_records) {
    _NalIceFreeTxRxRecords(hw);
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: allocating memory for Tx/Rx control structures\n");
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // The records are cleared here, so no queue starts with leftover memory contents.
  memset(q->tx_records, 0, q->tx_queue_count * ICE_TX_QUEUE_RECORD_SIZE);
  memset(q->rx_records, 0, q->rx_queue_count * ICE_RX_QUEUE_RECORD_SIZE);

  uint32_t speeds = 0;
  NalGetLinkCapabilities(Handle, &speeds);
  adapter->LinkSettings.StructureSize = sizeof(NAL_LINK_SETTINGS);
  adapter->LinkSettings.AutoNegotiate = 1;
  adapter->LinkSettings.AdvertisedSpeeds = speeds;
  // This is the baseline that _NalIceSetLoopbackMode compares a requested mode with.
  adapter->LoopbackMode = 0;

  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_stop_lldp);
  // The LLDP and event mask commands are optional: a failure is logged and the start still
  // follows.
  if (ice_aq_submit(hw, &desc, nullptr, 0, nullptr))
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: disable LLDP agent failed\n");
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (ice_aq_cmd_0613(hw, pi ? pi->lport : hw->pf_id, 0, nullptr))
    NalDebugPrint(NAL_DEBUG_INIT, "Cannot clear Link Status Event masks.\n");
  // The start acquires the Tools queue itself, so it is given back before that call.
  _NalIceReleaseToolsAq(Handle);
  status = NalStartAdapter(Handle);
  if (status) NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Starting adapter failed\n");
  return status;
}

// Releases the rings first, while the records still exist, then the records. The pointers are
// nulled, so a repeated call does not free a record twice.
void _NalIceFreeTxRxRecords(ice_hw *hw) {
  if (!hw) return;
  _NalIceFreeRings(hw);
  if (hw->txrx.tx_records) NAL_FREE(hw->txrx.tx_records);
  if (hw->txrx.rx_records) NAL_FREE(hw->txrx.rx_records);
  hw->txrx.tx_records = nullptr;
  hw->txrx.rx_records = nullptr;
}

// Returns true when the mode is in force, including when it was already set and no command was
// needed.
bool _NalIceSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // This check stands before the first read through adapter.
  if (!_NalIceGetHw(Handle)) {
    NalDebugPrint(NAL_DEBUG_LINK, "NalIceSetLoopbackMode: Adapter handle is invalid!\n");
    return false;
  }
  if (Mode == adapter->LoopbackMode) return true;
  if (Mode > 1) return false;
  // A change between 0 and 1 always involves 1 and so needs the firmware command; any other stored
  // mode going to 0 does not.
  if (Mode == 1 || adapter->LoopbackMode == 1) {
    if (_NalIceSetMacLoopback(Handle, Mode != 0)) return false;
  }
  // Reached only when the command worked or was not needed, so a failed change leaves the old mode
  // recorded.
  adapter->LoopbackMode = Mode;
  return true;
}

// Sends one firmware command and releases the Tools queue on success and failure alike. The error
// text is fetched before that release, while the last error is still this command's.
NAL_STATUS _NalIceSetMacLoopback(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_LINK, "Adapter handle is not valid: %p\n", (void *)Handle);
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  ice_status sc = ice_aq_cmd_0620(hw, Enable, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Cannot set MAC loopback - AQ command failed: %s (%s)\n", _NalIceGetStatusText(sc),
                  _NalIceGetLastAqErrorText(hw));
    status = NAL_AQ_COMMAND_FAILED;
  } else {
    NalDebugPrint(NAL_DEBUG_LINK, "MAC Loopback successfully set to %s\n", Enable ? "enabled" : "disabled");
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}
