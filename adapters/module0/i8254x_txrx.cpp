// NAL module 0: what an open with transmit and receive (init flag bit 31)
// adds to the plain open, and what its release undoes. The packet path
// itself is not part of this system: the open prepares the adapter as a
// driver would (driver-loaded bit, packet-buffer split, offload modes and
// their defaults) and the release stops and resets it.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/module_i.h"
#include "src/device_phy.h"
#include "src/base/nalstatus.h"

namespace {

constexpr NAL_DEBUG_MASK kInitMask = NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kReleaseMask = NAL_DEBUG_RELEASE;
constexpr uint32_t kStopSettleMs = 10;
// The I354's PHY that carries its mode: page 2, register 16, bits 7-9.
constexpr uint32_t kI354ModePhyId = 0x01410C90;
constexpr uint32_t kI354ModePage = 2, kI354ModeRegister = 16;
constexpr uint32_t kPhyModeShift = 7, kPhyModeMask = 0x7;
constexpr uint32_t kPhyModeUnsupported = 1;
constexpr uint16_t kPhyPowerDown = 1u << 11;
constexpr uint32_t kPbaDefault = 0;

}  // namespace

NAL_STATUS _NalI8254xApplyI354PhyMode(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_I354 || hw->phy.id != kI354ModePhyId)
    return NAL_SUCCESS;
  uint16_t value = 0;
  const NAL_STATUS status = _NalI8254xReadPhyRegister16Ex(Handle, kI354ModePage, kI354ModeRegister, &value);
  if (status != NAL_SUCCESS) return status;
  const uint32_t mode = (value >> kPhyModeShift) & kPhyModeMask;
  if (mode == 2 || mode == 3) return _NalI8254xSetPhyMode(Handle, mode);
  if (mode == kPhyModeUnsupported) return NAL_PHY_MODE_UNSUPPORTED;
  return NAL_SUCCESS;
}

void _NalI8254xPrepareTxRx(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  _NalI8254xSetDriverLoadBit(Handle, true);
  NalDebugPrint(kInitMask, "TXRX init flag specified. Repartitioning FIFO\n");
  uint32_t level = 0;
  NalPushDebugMaskIfEnabled(kInitMask, kInitMask, &level, 0);
  _NalI8254xSetPacketBufferAllocation(Handle, kPbaDefault);
  NalPopDebugMaskIfEnabled(kInitMask, level);
  // The 80003es2lan's CTRL_EXT save for its Kumeran loopback has no place
  // here: that part is not opened.
  if (_NalI8254xSetOffloadCapabilities(Handle) == NAL_SUCCESS) {
    const NAL_STATUS status = _NalI8254xSetOffloadDefaults(Handle);
    if (status != NAL_SUCCESS)
      NalDebugPrint(kInitMask, "Offload defaults not all stored (0x%08X); the adapter opens without them\n", status);
  }
  if (adapter->MacType == NAL_MAC_TYPE_I354) {
    // Its mPHY's GbE mode has no data to write (the slot stays empty); the
    // PHY is powered up all the same.
    const NAL_STATUS status = NalSetMphyGbeMode(Handle);
    if (status != NAL_SUCCESS) NalDebugPrint(kInitMask, "mPHY GbE mode not set (0x%08X)\n", status);
    uint16_t control = 0;
    if (_NalI8254xReadPhyRegister16(Handle, PHY_CONTROL, &control) == NAL_SUCCESS)
      _NalI8254xWritePhyRegister16(Handle, PHY_CONTROL, control & ~kPhyPowerDown);
  }
}

void _NalI8254xReleaseTxRx(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return;
  e1000_hw *hw = &block->Hw;
  NalDebugPrint(kReleaseMask, "Stopping the adapter\n");
  _NalI8254xStopAdapter(Handle);
  NalDelayMilliseconds(kStopSettleMs);
  if (hw->phy.id != 0) {
    NalDebugPrint(kReleaseMask, "Resetting the PHY\n");
    e1000_phy_hw_reset(hw);
  }
  NalDebugPrint(kReleaseMask, "Resetting the hardware\n");
  _NalI8254xPerformHardwareReset(adapter, false);
  block->HardwareInitialized = 0;
  _NalI8254xSetDriverLoadBit(Handle, false);
  if (adapter->MacType == NAL_MAC_TYPE_82576) e1000_shutdown_fiber_serdes_link(hw);
}
