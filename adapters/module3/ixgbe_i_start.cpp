// NAL module 3's start and reset, and the small getters of the packet-buffer
// and internal-memory geometry that the open recorded.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// Starts and resets the adapter, chooses how its registers are reached, and answers size and range
// queries about its memories. A reset runs the hardware code first, then puts the software's
// records back to their defaults, and only then restarts the adapter and reapplies link and
// loopback settings. The packet-buffer sizes that the reset stores in the interface block are the
// ones the FIFO getters add up and divide, so these getters depend on that state rather than on
// the hardware.
constexpr NAL_DEBUG_MASK kMaskStart = NAL_DEBUG_RESET;
constexpr uint32_t kCtrlLinkReset = 0x8;
constexpr uint32_t kLinkResetPolls = 10;
constexpr uint32_t kCtrlExtDriverLoaded = 1u << 28;
constexpr uint32_t kPhySpeeds10G1G = 0xA0;
constexpr uint32_t kSlowDeviceResetWaitMs = 1000;
constexpr uint32_t kOffloadModesAfterReset = 0x50;
constexpr uint32_t kDoubleVlanOffloads = 0x70000000;
constexpr uint32_t kOffloadBit17 = 1u << 17;
constexpr uint32_t kFirstRegion = 0x28000, kFirstRegion82598 = 0x50000;
constexpr uint32_t kSecondRegionBeforeX540 = 0x80000, kSecondRegion = 0x60000;
constexpr uint32_t kMaxFrame = 15872, kMaxFrame82598 = 8128;
constexpr uint32_t kMsixVectorMask = 0xFFFF;
constexpr uint32_t kRegionUnsupportedFirst = 3, kRegionUnsupportedLast = 4;
constexpr uint32_t kPortIoMode = 1;

// The link reset of the parts before the X540: CTRL bit 3 clears itself once
// the MAC has reset the link.
void ResetLinkBeforeX540(ixgbe_hw *hw) {
  IXGBE_WRITE_REG(hw, IXGBE_CTRL, IXGBE_READ_REG(hw, IXGBE_CTRL) | kCtrlLinkReset);
  NalDelayMilliseconds(1);
  // The wait is bounded to ten reads, and the sequence goes on even if the bit is still set; no
  // status is reported.
  for (uint32_t i = 0; i < kLinkResetPolls && (IXGBE_READ_REG(hw, IXGBE_CTRL) & kCtrlLinkReset); i++)
    NalDelayMicroseconds(1);
  NalDelayMilliseconds(50);
  _NalIxgbeRunPhyInit(hw);
}

// Receive resources are requested only once the transmit ones are in place, so the status returned
// belongs to the first step that failed.
NAL_STATUS AllocateQueueResources(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalAllocateTransmitResources(Handle, 0xFFFFFFFF, 0);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskStart, "NalIxgbeStartAdapter failed to allocate TX resources\n");
    return status;
  }
  status = NalAllocateReceiveResources(Handle, 0xFFFFFFFF, 0);
  if (status != NAL_SUCCESS) NalDebugPrint(kMaskStart, "NalIxgbeStartAdapter failed to allocate RX resources\n");
  return status;
}

}  // namespace

// The init hook is optional and its result is dropped; identification runs either way.
void _NalIxgbeRunPhyInit(ixgbe_hw *hw) {
  if (hw->phy.ops.init) hw->phy.ops.init(hw);
  ixgbe_identify_phy(hw);
}

NAL_STATUS NalIxgbeStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  ixgbe_hw *hw = &block->Hw;
  // A start the hardware code cannot do is reported, not skipped silently.
  NAL_STATUS status = NAL_SUCCESS;
  // An adapter that is not marked stopped skips start_hw and counts as started, so a repeated
  // start does not program the hardware again.
  if (hw->adapter_stopped) {
    int32_t result = hw->mac.ops.start_hw ? hw->mac.ops.start_hw(hw) : IXGBE_NOT_IMPLEMENTED;
    if (result == IXGBE_NOT_IMPLEMENTED)
      status = NAL_NOT_IMPLEMENTED;
    else if (result != IXGBE_SUCCESS)
      status = NAL_ADAPTER_START_REQUIRED;
  }
  // Without the TXRX flag the start ends here and returns the result of start_hw; a failed start
  // also stops before any queue memory is requested.
  if (status != NAL_SUCCESS || !(_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_TXRX)) {
    NalDebugPrint(kMaskStart, "Skipping TX/RX register setup.\n");
    return status;
  }
  status = AllocateQueueResources(Handle);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskStart, "NalIxgbeStartAdapter setup TX and RX resources failed\n");
    return status;
  }
  NalDebugPrint(kMaskStart, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  // Selects the queues recorded in the block, which a reset has set to 0.
  NalSetCurrentTxQueue(Handle, block->CurrentTxQueue);
  NalSetCurrentRxQueue(Handle, block->CurrentRxQueue);
  NalDebugPrint(kMaskStart, "Setup tx and rx defaults\n");
  // The transmit and receive defaults belong to the packet path, which this
  // module does not carry.
  NalDebugPrint(kMaskStart, "NalIxgbeSetupTxDefaults failed\n");
  return NAL_NOT_IMPLEMENTED;
}

NAL_STATUS _NalIxgbeResetAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ixgbe_hw *hw = &block->Hw;
  const NAL_MAC_TYPE mac = adapter->MacType;

  // This comparison relies on the order of the MAC type values: the types before the X540 must
  // stay numerically below it.
  if (mac < NAL_MAC_TYPE_IXGBE_X540) ResetLinkBeforeX540(hw);
  // Lets the hardware code reset a PHY that shut itself down from overheating. It is cleared again
  // below so that the permission covers this reset only.
  hw->phy.reset_if_overtemp = true;
  if (!NalIsResetBlocked(Handle)) hw->force_full_reset = true;
  // The result is kept rather than acted on at once: the records and the restart below are handled
  // even after a failure, and it is judged at the end.
  int32_t reset = hw->mac.ops.reset_hw ? hw->mac.ops.reset_hw(hw) : IXGBE_NOT_IMPLEMENTED;
  if (hw->phy.type == ixgbe_phy_x550em_ext_t && hw->phy.ops.setup_link_speed)
    hw->phy.ops.setup_link_speed(hw, kPhySpeeds10G1G, false);
  hw->phy.reset_if_overtemp = false;
  if (hw->mac.slow_device) NalDelayMilliseconds(kSlowDeviceResetWaitMs);
  _NalIxgbeResetTransmitQueueRecords(Handle);

  adapter->OffloadModesEnabled = kOffloadModesAfterReset;
  // Both the current queues and the block's copies go to 0. NalIxgbeStartAdapter selects from the
  // copies, so they must be cleared before the restart.
  NalSetCurrentTxQueue(Handle, 0);
  NalSetCurrentRxQueue(Handle, 0);
  // Tells the firmware that a driver has taken over. It is written after reset_hw so that the
  // reset cannot wipe it.
  if (adapter->InitFlags & NAL_INIT_FLAG_TXRX)
    IXGBE_WRITE_REG(hw, IXGBE_CTRL_EXT, IXGBE_READ_REG(hw, IXGBE_CTRL_EXT) | kCtrlExtDriverLoaded);
  block->FlowControlClass = 0;
  block->CurrentTxQueue = 0;
  block->CurrentRxQueue = 0;
  // Sizes are in bytes. An X540 gets 0x28000 + 0x60000 = 0x88000 in total.
  block->FirstPacketBufferSize = mac == NAL_MAC_TYPE_IXGBE_82598 ? kFirstRegion82598 : kFirstRegion;
  block->SecondPacketBufferSize = _NalIxgbeIsX540OrLater(mac) ? kSecondRegion : kSecondRegionBeforeX540;
  adapter->StateFlag = 0;

  NAL_STATUS status = NalStartAdapter(Handle);
  // Link and loopback settings are applied even if the restart failed; its status is still
  // returned below when the reset itself went well.
  _NalIxgbeSetDefaultLinkSettings(Handle);
  _NalIxgbeSetLoopbackMode(Handle, adapter->LoopbackMode);
  if (adapter->OffloadModesSupported & kDoubleVlanOffloads) NalSetDoubleVlan(Handle, 0);
  // A reset the hardware code did not do is not a reset, whatever the restart says.
  if (reset == IXGBE_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  // A missing SFP module does not make the reset a failure, so an empty cage still yields the
  // restart's status.
  if (reset != IXGBE_SUCCESS && reset != IXGBE_ERR_SFP_NOT_PRESENT) return NAL_ADAPTER_RESET_FAILED;
  return status;
}

// The flag number is ignored: each query gets slow_device, or false when there is no hardware
// structure.
bool _NalIxgbeGetHwFlag(NAL_ADAPTER_HANDLE Handle, uint32_t) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  return hw && hw->mac.slow_device;
}

// Read and write accessors are swapped as a pair so that both use the same path. Any mode other
// than 1 selects the accessors that do not use port I/O.
NAL_STATUS _NalIxgbeSetRegisterAccessMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Mode == kPortIoMode) {
    // Without an I/O BAR the registers stay where they are, and the caller
    // learns that port I/O is not there.
    if (adapter->IoPortBase == 0) return NAL_NOT_IMPLEMENTED;
    adapter->Functions.NalReadMacRegister32 = _NalIxgbeReadMacRegister32PortIo;
    adapter->Functions.NalWriteMacRegister32 = _NalIxgbeWriteMacRegister32PortIo;
    return NAL_SUCCESS;
  }
  adapter->Functions.NalReadMacRegister32 = _NalIxgbeReadMacRegister32;
  adapter->Functions.NalWriteMacRegister32 = _NalIxgbeWriteMacRegister32;
  return NAL_SUCCESS;
}

// The smaller of the MAC's frame limit and the largest buffer wins: 15872 against a 4096-byte
// buffer gives 4096. The result is stored in the adapter even when Size is null.
NAL_STATUS _NalIxgbeGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t size = adapter->MacType == NAL_MAC_TYPE_IXGBE_82598 ? kMaxFrame82598 : kMaxFrame;
  uint32_t limit = NalGetMaximumBufferSize();
  if (limit < size) size = limit;
  adapter->MaxPacketSize = size;
  if (Size) *Size = size;
  return NAL_SUCCESS;
}

uint32_t _NalIxgbeGetMsiXVectorMask(NAL_ADAPTER_HANDLE) { return kMsixVectorMask; }

// In bytes. The 0 returned without an interface makes the FIFO accessors refuse every index.
uint32_t _NalIxgbeGetFifoSize(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  return block ? block->FirstPacketBufferSize + block->SecondPacketBufferSize : 0;
}

// The range is in dwords and End is exclusive, matching the FIFO accessors' Index. With a first
// buffer of 0x28000 bytes, region 0 is 0 to 0xA000. Regions 3 and 4 are refused; other nonzero
// numbers get the second range.
NAL_STATUS _NalIxgbeGetInternalMemoryRegionRange(NAL_ADAPTER_HANDLE Handle, uint32_t Region, uint32_t *Start,
                                                 uint32_t *End) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Start || !End) return NAL_INVALID_PARAMETER;
  if (Region >= kRegionUnsupportedFirst && Region <= kRegionUnsupportedLast) return NAL_NOT_IMPLEMENTED;
  const uint32_t boundary = block->FirstPacketBufferSize / 4;
  if (Region == 0) {
    *Start = 0;
    *End = boundary;
  } else {
    *Start = boundary;
    *End = _NalIxgbeGetFifoSize(Handle) / 4;
  }
  return NAL_SUCCESS;
}

// In bytes, so the readers divide by 4 before comparing an index; 0 without an interface leaves no
// valid index.
uint32_t _NalIxgbeGetInternalMemorySize(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  return block ? block->InternalMemorySize[0] + block->InternalMemorySize[1] : 0;
}

// Works in dwords with an exclusive End. Any nonzero Section gets the second part, which starts
// where the first ends.
NAL_STATUS _NalIxgbeGetInternalMemoryRange(NAL_ADAPTER_HANDLE Handle, uint32_t Section, uint32_t *Start,
                                           uint32_t *End) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Start || !End) return NAL_INVALID_PARAMETER;
  const uint32_t first = block->InternalMemorySize[0] / 4;
  if (Section == 0) {
    *Start = 0;
    *End = first;
  } else {
    *Start = first;
    *End = _NalIxgbeGetInternalMemorySize(Handle) / 4;
  }
  return NAL_SUCCESS;
}

// Tests the enabled modes, not the supported ones. A reset stores 0x50, which has bit 17 clear, so
// the answer is false until that bit is set.
bool _NalIxgbeIsOffloadBit17Supported(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalIxgbeGetInterface(Handle)) return false;
  return (_NalHandleToStructurePointer(Handle)->OffloadModesEnabled & kOffloadBit17) != 0;
}
