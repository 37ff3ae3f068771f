// Sideband (SB IOSF) register access through the sideband control queue, and
// the switch between legacy and MSI interrupts.
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// Reads and writes sideband registers with one message per access on the sideband control queue,
// and flips the interrupt enables of the function. Reads and writes share one path that checks the
// arguments, makes sure the access register has the targets open, and then submits the message.
// The interrupt switch is independent of that path: it changes one bit in the PCI command word and
// one in a MAC register, with opposite polarity.
constexpr uint32_t kSbIosfTargets = 16;
constexpr uint32_t kSbIosfEnableRegister = 0x2300F0;
constexpr uint32_t kSbIosfEnableAll = 0xFF;
constexpr uint32_t kPciCommandOffset = 4;
// In the PCI command word a set bit 10 turns legacy interrupts off, so enabling clears this bit
// while it sets kInterruptEnableBit.
constexpr uint16_t kPciCommandInterruptDisable = 1u << 10;
constexpr uint32_t kInterruptRegister = 0x9DF00;
constexpr uint32_t kInterruptEnableBit = 1u << 2;

// The firmware opens the sideband targets to this function only when all of
// them are enabled in the access register; one attempt to enable them.
bool SbIosfEnabled(NAL_ADAPTER_HANDLE Handle) {
  uint32_t value = 0;
  _NalIceReadMacRegister32(Handle, kSbIosfEnableRegister, &value);
  if (value >= kSbIosfEnableAll) return true;
  _NalIceWriteMacRegister32(Handle, kSbIosfEnableRegister, kSbIosfEnableAll);
  _NalIceReadMacRegister32(Handle, kSbIosfEnableRegister, &value);
  if (value >= kSbIosfEnableAll) return true;
  NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_ENTRY | NAL_DEBUG_PHY_READ, "Could not enable RW to SB_IOSF targets!");
  return false;
}

// Value is the input of a write and the output of a read. A failed read leaves *Value as the
// caller had it.
NAL_STATUS SbIosfAccess(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Target, uint32_t *Value, bool Write) {
  ice_hw *hw = _NalIceGetHw(Handle);
  // The range check comes before Target is narrowed to 8 bits below; 15 is the highest target
  // accepted.
  if (!hw || Target >= kSbIosfTargets || !Value) return NAL_INVALID_PARAMETER;
  if (!SbIosfEnabled(Handle)) return NAL_IOSF_ACCESS_FAILED;
  ice_sbq_msg msg = {};
  msg.dest_dev = (uint8_t)Target;
  msg.opcode = Write ? 1 : 0;
  // The address is split at bit 16: 0x12345678 gives low 0x5678 and high 0x1234.
  msg.msg_addr_low = (uint16_t)Address;
  msg.msg_addr_high = Address >> 16;
  msg.data = Write ? *Value : 0;
  if (ice_sideband_reg_access(hw, &msg, true)) {
    if (!Write) NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_ENTRY | NAL_DEBUG_PHY_READ, "Error reading from SB IOSF");
    return NAL_IOSF_ACCESS_FAILED;
  }
  if (!Write) *Value = msg.data;
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIceReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Target, uint32_t *Value) {
  return SbIosfAccess(Handle, Address, Target, Value, false);
}

NAL_STATUS _NalIceWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Target, uint32_t Value) {
  return SbIosfAccess(Handle, Address, Target, &Value, true);
}

NAL_STATUS _NalIceSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint16_t command = 0;
  NAL_STATUS status = NalReadPciConfigWord(adapter->Location, kPciCommandOffset, &command);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ENTRY, "ERROR: Couldn't read command register from pci config space \n");
    return status;
  }
  uint32_t msi = 0;
  _NalIceReadMacRegister32(Handle, kInterruptRegister, &msi);
  if (Enable) {
    // The complement is computed as a wider integer, so the cast trims it to the 16-bit mask
    // 0xFBFF.
    command &= (uint16_t)~kPciCommandInterruptDisable;
    msi |= kInterruptEnableBit;
  } else {
    command |= kPciCommandInterruptDisable;
    msi &= ~kInterruptEnableBit;
  }
  // The PCI word is written first; if that fails, the MAC register keeps its old value.
  status = NalWritePciConfigWord(adapter->Location, kPciCommandOffset, command);
  if (status) {
    NalDebugPrint(NAL_DEBUG_ENTRY, "ERROR: Failed to enable legacy interrupts in pci config space \n");
    return status;
  }
  status = _NalIceWriteMacRegister32(Handle, kInterruptRegister, msi);
  if (status) NalDebugPrint(NAL_DEBUG_ENTRY, "ERROR: Failed to enable MSI interrupts for PF %x\n", hw->pf_id);
  return status;
}
