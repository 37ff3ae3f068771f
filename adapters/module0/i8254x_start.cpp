// NAL module 0: start, stop and reset of the adapter, the hardware reset and
// initialisation behind them, and the maximum packet size.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/module_i.h"
#include "src/base/nalstatus.h"

namespace {

constexpr NAL_DEBUG_MASK kStartMask = NAL_DEBUG_RESET;
constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY | NAL_DEBUG_RESET;
constexpr NAL_DEBUG_MASK kPhyErrorMask = NAL_DEBUG_HARDWARE_CODE;
constexpr uint32_t kStopWaitMs = 500;
constexpr uint32_t kResetSettleMs = 5;
constexpr uint32_t E1000_RCTL_EN = 1u << 1;
constexpr uint32_t E1000_TCTL_EN = 1u << 1;
constexpr uint32_t E1000_DEFAULT_OFFLOADS = 0x50;
constexpr uint32_t E1000_PCS_LINK_82580 = 0x4208;
constexpr uint32_t E1000_CTRL_EXT_82580_BIT23 = 1u << 23;
constexpr uint32_t E1000_SPVL_REG = 0x1514;
constexpr uint32_t E1000_IVAR0 = 0x1700, E1000_IVAR1 = 0x1704, E1000_IVAR_MISC = 0x1740;
constexpr uint32_t E1000_SPVL_QUEUE_REGS[] = {0xE028, 0xC028};

// Clears the enable bits alone, so the other receive and transmit settings survive a stop.
void DisableTxRx(e1000_hw *hw) {
  E1000_WRITE_REG(hw, E1000_RCTL, E1000_READ_REG(hw, E1000_RCTL) & ~E1000_RCTL_EN);
  E1000_WRITE_REG(hw, E1000_TCTL, E1000_READ_REG(hw, E1000_TCTL) & ~E1000_TCTL_EN);
}

}  // namespace

// Resets the MAC and then redoes what depends on it: the EECD set-up, the driver-load bit and the
// PHY identification. The result is true in every case.
bool _NalI8254xPerformHardwareReset(NAL_ADAPTER_STRUCTURE *Adapter, bool KeepSettings) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering _NalI8254xPerformHardwareReset\n");
  NAL_I8254X_ADAPTER_INTERFACE *block = (NAL_I8254X_ADAPTER_INTERFACE *)Adapter->AdapterInterface;
  e1000_hw *hw = &block->Hw;
  uint32_t level = 0;
  NalPushDebugMaskIfEnabled(kStartMask, kPhyErrorMask, &level, 0);
  e1000_reset_hw(hw);
  NalPopDebugMaskIfEnabled(kStartMask, level);
  (void)KeepSettings;
  // The reset brings the EECD width bits back to the part's own.
  NalDebugPrint(kStartMask, "Updating the EECD register for EEPROM type after the reset\n");
  _NalI8254xUpdateEecdForEepromType(Adapter);
  _NalI8254xSetDriverLoadBit((NAL_ADAPTER_HANDLE)Adapter, false);
  // The PHY is identified again on its next use.
  hw->phy.id = 0;
  hw->phy.type = e1000_phy_unknown;
  return true;
}

// Brings the MAC and PHY up once per reset of the adapter; HardwareInitialized makes later calls
// return at once, and _NalI8254xResetAdapter clears it. Receive is left off at the end.
bool _NalI8254xInitHardware(NAL_ADAPTER_STRUCTURE *Adapter) {
  NalDebugPrint(kEntryMask, "Entering _NalI8254xInitHardware\n");
  NAL_I8254X_ADAPTER_INTERFACE *block = (NAL_I8254X_ADAPTER_INTERFACE *)Adapter->AdapterInterface;
  e1000_hw *hw = &block->Hw;
  const NAL_ADAPTER_HANDLE handle = (NAL_ADAPTER_HANDLE)Adapter;
  if (block->HardwareInitialized) {
    NalDebugPrint(kStartMask, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  NalDebugPrint(kStartMask, "Reading MAC Address from shared code\n");
  uint8_t mac[6];
  // Runs before the hardware reset for its side effect: the address lands in hw->mac, and the
  // local copy is dropped.
  _NalI8254xReadAdapterMacAddress(handle, mac);
  if (Adapter->InitFlags & NAL_INIT_FLAG_SETUP_PCI_COMMAND) {
    NalDebugPrint(kStartMask, "Enabling PCI command register (PCI writes)\n");
    NalSetupPciCommandRegister(&Adapter->Location, true);
  }
  e1000_get_bus_info(hw);
  _NalI8254xPerformHardwareReset(Adapter, false);
  NalDelayMilliseconds(kResetSettleMs);
  // The reset above wiped the identification, and the I347AT4 test below needs it again.
  _NalI8254xInitPhyParams(handle);
  e1000_init_hw(hw);
  if (hw->phy.id == I347AT4_E_PHY_ID) e1000_power_up_phy(hw);
  E1000_WRITE_REG(hw, E1000_RCTL, E1000_READ_REG(hw, E1000_RCTL) & ~E1000_RCTL_EN);
  block->HardwareInitialized = 1;
  return true;
}

NAL_STATUS _NalI8254xStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NalDebugPrint(kStartMask, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  DisableTxRx(hw);
  _NalI8254xSetInterrupts(Handle, false);
  // _NalI8254xStartAdapter does its work only while this flag is set.
  _NalHandleToStructurePointer(Handle)->StoppedFlag = 1;
  NalDelayMilliseconds(kStopWaitMs);
  return NAL_SUCCESS;
}

// Does nothing unless the adapter was stopped. Otherwise it stops it once more, so the
// initialisation starts with both units off, which costs the 500 ms wait on each start.
NAL_STATUS _NalI8254xStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter->StoppedFlag) {
    NalDebugPrint(kStartMask, "Adapter is already started, exiting _NalI8254xStartAdapter\n");
    return NAL_SUCCESS;
  }
  _NalI8254xStopAdapter(Handle);
  const uint32_t top = adapter->InitFlags >> 24;
  // The top byte of InitFlags decides on the initialisation: 0x01000000 gives 1 and runs it, while
  // 0x80000000 gives 0x80 and skips it, as do 0 and 0xD0.
  if (top != 0 && top != 0xD0 && top != 0x80) _NalI8254xInitHardware(adapter);
  adapter->StoppedFlag = 0;
  return NAL_SUCCESS;
}

// Takes the adapter down, puts queues, link, offloads and loopback back to defaults, and starts it
// again. The stop sets StoppedFlag and the cleared HardwareInitialized lets the start run the full
// initialisation, so both must come before NalStartAdapter.
NAL_STATUS _NalI8254xResetAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  e1000_hw *hw = &block->Hw;
  _NalI8254xStopAdapter(Handle);
  if (hw->phy.id != 0) {
    NalDebugPrint(kStartMask, "Calling into shared code to reset the PHY\n");
    uint32_t level = 0;
    NalPushDebugMaskIfEnabled(kStartMask, kPhyErrorMask, &level, 0);
    e1000_phy_hw_reset(hw);
    NalPopDebugMaskIfEnabled(kStartMask, level);
  }
  adapter->OffloadModesEnabled = E1000_DEFAULT_OFFLOADS;
  NalSetCurrentTxQueue(Handle, 0);
  NalSetCurrentRxQueue(Handle, 0);
  _NalI8254xSetDefaultLinkSettings(adapter, hw);
  _NalI8254xApplyLinkSettings(adapter, hw);
  hw->mac.get_link_status = false;
  block->HardwareInitialized = 0;
  adapter->LoopbackMode = 0;
  // The steps below run whatever the status is, and after the start, since the start can reset the
  // hardware.
  const NAL_STATUS status = NalStartAdapter(Handle);
  // Only with bit 23 of CTRL_EXT set: clears bit 18 and sets bit 16, in one write.
  if (adapter->MacType == NAL_MAC_TYPE_82580 && (E1000_READ_REG(hw, E1000_CTRL_EXT) & E1000_CTRL_EXT_82580_BIT23))
    E1000_WRITE_REG(hw, E1000_PCS_LINK_82580, (E1000_READ_REG(hw, E1000_PCS_LINK_82580) & ~(1u << 18)) | (1u << 16));
  if ((adapter->MacType == NAL_MAC_TYPE_I210 || adapter->MacType == NAL_MAC_TYPE_I211) && adapter->RevisionId == 0) {
    E1000_WRITE_REG(hw, E1000_SPVL_REG, E1000_READ_REG(hw, E1000_SPVL_REG) | (1u << 4));
    // The three IVAR checks only log; a nonzero register changes nothing here.
    if (E1000_READ_REG(hw, E1000_IVAR0)) NalDebugPrint(kStartMask, "[SPVL WO]  IVAR0 not set to 0\n");
    if (E1000_READ_REG(hw, E1000_IVAR1)) NalDebugPrint(kStartMask, "[SPVL WO]  IVAR1 not set to 0\n");
    if (E1000_READ_REG(hw, E1000_IVAR_MISC)) NalDebugPrint(kStartMask, "[SPVL WO]  MISC IVAR_MISC not set to 0\n");
    // Clears bits 16 and 18 to 20 and sets bit 17, so bits 16 to 20 end as 0x020000 whatever they
    // held.
    for (uint32_t reg : E1000_SPVL_QUEUE_REGS)
      E1000_WRITE_REG(hw, reg, (E1000_READ_REG(hw, reg) & ~0x1D0000u) | (1u << 17));
  }
  return status;
}
