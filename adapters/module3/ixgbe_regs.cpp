// NAL module 3's register, PHY and I2C slots, the MAC-address read and the
// firmware status: thin operations over the mapped window or the shared code.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// Port I/O uses two dword ports: the register offset goes to IoPortBase and the register's value
// passes through the port 4 bytes above it.
constexpr uint32_t kPortIoData = 4;

// A dword inside the window: the offset is aligned and the access ends at or
// before the window's end.
NAL_STATUS CheckRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint32_t limit = _NalIxgbeIsX550Family(type) ? 0x40000 : 0x20000;
  // The bound is limit - 4, not Offset + 4, because a huge offset such as 0xFFFFFFFC would wrap to
  // 0 in the sum and pass. The last offset accepted is 0x1FFFC, or 0x3FFFC on the X550 family.
  if ((Offset & 3) != 0 || Offset > limit - 4) return NAL_INVALID_MAC_REGISTER;
  return NAL_SUCCESS;
}

// Flattens any failure to one code, IXGBE_NOT_IMPLEMENTED included. A caller that must tell a
// missing operation apart has to test for it first or use SharedCodeResult.
NAL_STATUS PhyResult(int32_t status) { return status == IXGBE_SUCCESS ? NAL_SUCCESS : NAL_HARDWARE_FAILURE; }

// A shared-code answer as the slot gives it: a missing operation is "Not
// Implemented"; other failures travel as the shared code gave them.
NAL_STATUS SharedCodeResult(int32_t status) {
  // Success goes through the cast as well, so this relies on IXGBE_SUCCESS and NAL_SUCCESS being
  // the same number.
  return status == IXGBE_NOT_IMPLEMENTED ? NAL_NOT_IMPLEMENTED : (NAL_STATUS)status;
}

constexpr uint32_t kEicr = 0x00800;
constexpr uint32_t kEitr0 = 0x00810;
constexpr uint32_t kEims = 0x00880;
constexpr uint32_t kEimc = 0x00888;
constexpr uint32_t kEiamAll = 0x11068;
constexpr uint32_t kAllInterrupts = 0xFFFFFFFF;
constexpr uint32_t kAllAutoMasks = 0xFFFFF;
constexpr uint32_t kAnalogBankCount = 15;
constexpr uint32_t kAnalogBankSelect = 1;  // the analog register that picks the bank
constexpr NAL_DEBUG_MASK kPhyResetDebugTrigger = NAL_DEBUG_RESET;
constexpr NAL_DEBUG_MASK kPhyResetDebugMask = NAL_DEBUG_HARDWARE_CODE;

// 82599 and later reach an analog register through its bank: select the
// bank, then access the register, both under the analog registers' SW/FW
// semaphore.
template <typename Access>
NAL_STATUS BankedAnalogAccess(ixgbe_hw *hw, uint32_t Bank, Access access) {
  // Banks 0 to 14 pass; 15 is refused before the semaphore is touched.
  if (Bank >= kAnalogBankCount) return NAL_INVALID_PARAMETER;
  if (!hw->mac.ops.acquire_swfw_sync) return NAL_NOT_IMPLEMENTED;
  int32_t status = hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
  // The semaphore is not held here, so this path must return without reaching the release below.
  if (status != IXGBE_SUCCESS) return (NAL_STATUS)status;
  // Selecting the bank is itself an analog write, so even a read needs write_analog_reg8. A
  // missing operation becomes a status instead of a return, which keeps the release below on the
  // path.
  status = hw->mac.ops.write_analog_reg8 ? hw->mac.ops.write_analog_reg8(hw, kAnalogBankSelect, (uint8_t)Bank)
                                         : IXGBE_NOT_IMPLEMENTED;
  // A bank that was not selected must not be read or written in its place.
  if (status == IXGBE_SUCCESS) status = access();
  // Reached after a failed selection or access too; an early return added above would leave the
  // semaphore taken. The release does not alter status, so the caller still gets the access's own
  // result.
  if (hw->mac.ops.release_swfw_sync) hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_MAC_CSR_SM);
  return SharedCodeResult(status);
}

}  // namespace

NAL_STATUS _NalIxgbeReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = CheckRegister(Handle, Offset);
  if (status != NAL_SUCCESS) return status;
  // A zero address means there is no mapped window. The offset is tested first, so a bad offset is
  // reported as such even without a window, and *Value stays untouched on these failures.
  if (_NalHandleToStructurePointer(Handle)->RegisterSetAddress == 0) return NAL_REGISTERS_INACCESSIBLE;
  *Value = NalReadMappedMemory32(Handle, _NalHandleToStructurePointer(Handle)->RegisterSetAddress + Offset);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  NAL_STATUS status = CheckRegister(Handle, Offset);
  if (status != NAL_SUCCESS) return status;
  if (_NalHandleToStructurePointer(Handle)->RegisterSetAddress == 0) return NAL_REGISTERS_INACCESSIBLE;
  NalWriteMappedMemory32(Handle, _NalHandleToStructurePointer(Handle)->RegisterSetAddress + Offset, Value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  uint16_t base = _NalHandleToStructurePointer(Handle)->IoPortBase;
  // Unlike the mapped access, the missing base is reported before the offset is looked at.
  if (base == 0) return NAL_IO_FAILURE;
  NAL_STATUS status = CheckRegister(Handle, Offset);
  if (status != NAL_SUCCESS) return status;
  // The offset selects the register that the data port then stands for. With base 0xE000 and
  // Offset 8, 8 is written to 0xE000 and the value is read from 0xE004. Another offset written
  // between the two steps would make the read answer for the wrong register.
  NalWritePort32(Handle, base, Offset);
  *Value = NalReadPort32(Handle, (NAL_IO_ADDRESS)(base + kPortIoData));
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeWriteMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  uint16_t base = _NalHandleToStructurePointer(Handle)->IoPortBase;
  if (base == 0) return NAL_IO_FAILURE;
  NAL_STATUS status = CheckRegister(Handle, Offset);
  if (status != NAL_SUCCESS) return status;
  // Offset first, then data: in the reverse order the value would land in the register selected by
  // the previous access.
  NalWritePort32(Handle, base, Offset);
  NalWritePort32(Handle, (NAL_IO_ADDRESS)(base + kPortIoData), Value);
  return NAL_SUCCESS;
}

// 0 means there is no port base, the case in which both port-I/O accessors answer NAL_IO_FAILURE.
uint16_t _NalIxgbeGetPortIoBase(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->IoPortBase; }

NAL_STATUS _NalIxgbeReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  int32_t status = ixgbe_get_mac_addr(hw, MacAddress);
  // Failures keep the shared code's number; IXGBE_NOT_IMPLEMENTED is not translated here, as it is
  // when setting the address.
  return status == IXGBE_SUCCESS ? NAL_SUCCESS : (NAL_STATUS)status;
}

NAL_STATUS _NalIxgbeSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Index counts receive-address entries from 0, so with 128 entries the last one accepted is 127.
  if (!MacAddress || Index >= ixgbe_get_num_rx_addrs(hw)) return NAL_INVALID_PARAMETER;
  // The receive-address table belongs to the packet filters: while their
  // operation is empty the address is not set, and the caller is told.
  return SharedCodeResult(ixgbe_set_rar(hw, Index, MacAddress, 0, 1));
}

// Gives 0 in *Status when the firmware-valid bit is set and 1 when it is not. *Status is written
// even if the register read fails, so the returned status must be checked before it is believed.
NAL_STATUS _NalIxgbeGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Status) return NAL_INVALID_PARAMETER;
  // Starting from 0 makes a read that delivers nothing count as "not valid" rather than testing an
  // uninitialized value.
  uint32_t fwsm = 0;
  // The offset comes from the controller's own table, since FWSM is one of the registers that move
  // between MAC types.
  NAL_STATUS status = NalReadMacRegister32(Handle, IXGBE_MVAL(hw, IXGBE_FWSM_IDX), &fwsm);
  if (fwsm & IXGBE_FWSM_FW_VALID) {
    *Status = 0;
    NalDebugPrint(NAL_DEBUG_FLASH, "Firmware is valid.\n");
  } else {
    *Status = 1;
    NalDebugPrint(NAL_DEBUG_FLASH, "Firmware is corrupted!.\n");
  }
  return status;
}

uint32_t _NalIxgbeGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  // 0 is also a legal PHY address, so the result alone does not show that the hardware structure
  // was missing.
  return hw ? hw->phy.addr : 0;
}

NAL_STATUS _NalIxgbeSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  // The address field has five bits. In MSCA it starts at bit 21, so 32 would spill into bit 26,
  // which is IXGBE_MSCA_WRITE. Only the software field is changed here; no register is written.
  if (!hw || Address > 31) return NAL_INVALID_PARAMETER;
  hw->phy.addr = Address;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !PhyId) return NAL_INVALID_PARAMETER;
  // Identification runs only while no ID is known, so later calls return the stored one. Its
  // result is not passed on: success with an ID of 0 means that no PHY was identified.
  if (hw->phy.id == 0) ixgbe_identify_phy(hw);
  *PhyId = hw->phy.id;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                        uint16_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return NAL_INVALID_PARAMETER;
  // The shared code takes the register before the device, the reverse of this slot's order. Both
  // are uint32_t, so the compiler would not notice a swap.
  return PhyResult(ixgbe_read_phy_reg(hw, Register, Device, Value));
}

NAL_STATUS _NalIxgbeReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  // Without a device argument the access goes to MDIO device 1, the PMA/PMD.
  return _NalIxgbeReadPhyRegister16Ex(Handle, IXGBE_MDIO_PMA_PMD_DEV_TYPE, Register, Value);
}

NAL_STATUS _NalIxgbeWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                         uint16_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  return PhyResult(ixgbe_write_phy_reg(hw, Register, Device, Value));
}

NAL_STATUS _NalIxgbeWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return _NalIxgbeWritePhyRegister16Ex(Handle, IXGBE_MDIO_PMA_PMD_DEV_TYPE, Register, Value);
}

NAL_STATUS _NalIxgbeReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Offset, uint8_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // Offset precedes Device in the shared code's call; both are uint8_t, so a swap would compile
  // silently.
  return PhyResult(ixgbe_read_i2c_byte(hw, Offset, Device, Value));
}

NAL_STATUS _NalIxgbeWriteI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Offset, uint8_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  return PhyResult(ixgbe_write_i2c_byte(hw, Offset, Device, Value));
}

NAL_STATUS _NalIxgbeReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Offset, uint8_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // No device address is passed: choosing it is left to the shared code's EEPROM operation.
  return PhyResult(ixgbe_read_i2c_eeprom(hw, Offset, Value));
}

NAL_STATUS _NalIxgbeWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Offset, uint8_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  return PhyResult(ixgbe_write_i2c_eeprom(hw, Offset, Value));
}

NAL_STATUS _NalIxgbeReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value,
                                    uint8_t DeviceAddress) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // DeviceAddress is last in the slot but comes before the register in the shared code's call.
  return PhyResult(ixgbe_read_i2c_combined(hw, DeviceAddress, Register, Value));
}

NAL_STATUS _NalIxgbeWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value,
                                     uint8_t DeviceAddress) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  return PhyResult(ixgbe_write_i2c_combined(hw, DeviceAddress, Register, Value));
}

NAL_STATUS _NalIxgbeSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Enable) {
    // EIMS sets mask bits. Enabling writes nothing else, so the EITR0 and auto-mask values left by
    // an earlier disable stay in place.
    IXGBE_WRITE_REG(hw, kEims, kAllInterrupts);
    return NAL_SUCCESS;
  }
  // Interrupt throttling is cleared before the masking starts, and a 1 microsecond pause follows
  // each step of the sequence.
  IXGBE_WRITE_REG(hw, kEitr0, 0);
  usec_delay(1);
  // Masking comes before the EICR read that follows, which clears the pending causes. The other
  // way round, a cause arriving between the two could still raise an interrupt.
  IXGBE_WRITE_REG(hw, kEimc, kAllInterrupts);
  usec_delay(1);
  (void)IXGBE_READ_REG(hw, kEicr);
  usec_delay(1);
  IXGBE_WRITE_REG(hw, kEiamAll, kAllAutoMasks);
  usec_delay(1);
  return NAL_SUCCESS;
}

// Once the hardware structure is found the answer is success, even when there is no stop
// operation.
NAL_STATUS _NalIxgbeStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Stopping is best effort: a queue or master that does not stop in time
  // is left to the reset that follows a stop.
  if (hw->mac.ops.stop_adapter) hw->mac.ops.stop_adapter(hw);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeResetPhy(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NalDebugPrint(NAL_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
  uint32_t level = 0;
  // The level filled in here must go back to the matching pop, so no return may be added between
  // the two.
  NalPushDebugMaskIfEnabled(kPhyResetDebugTrigger, kPhyResetDebugMask, &level, 1);
  // The flag is forced on for this one reset and put back before the status is judged, so a failed
  // reset does not leave it changed.
  bool saved = hw->phy.reset_if_overtemp;
  hw->phy.reset_if_overtemp = true;
  int32_t status = ixgbe_reset_phy(hw);
  hw->phy.reset_if_overtemp = saved;
  NalPopDebugMaskIfEnabled(kPhyResetDebugTrigger, level);
  if (status == IXGBE_SUCCESS) return NAL_SUCCESS;
  return status == IXGBE_NOT_IMPLEMENTED ? NAL_NOT_IMPLEMENTED : NAL_ADAPTER_RESET_FAILED;
}

NAL_STATUS _NalIxgbeGetPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Version) return NAL_INVALID_PARAMETER;
  // Only the copper PHYs with firmware of their own report a version.
  if (hw->phy.type != ixgbe_phy_tn && hw->phy.type != ixgbe_phy_aq) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  // Tested here because the pointer is called directly, and because PhyResult could not report a
  // missing operation as such.
  if (!hw->phy.ops.get_firmware_version) return NAL_NOT_IMPLEMENTED;
  return PhyResult(hw->phy.ops.get_firmware_version(hw, Version));
}

NAL_STATUS _NalIxgbeReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Bank, uint32_t Register, uint8_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // The 82598 has no banks: Bank is ignored, even when out of range, and the semaphore is not
  // taken.
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_IXGBE_82598)
    return SharedCodeResult(_NalIxgbeReadAnalogRegister8Direct(Handle, Register, Value));
  // The lambda captures by reference, which holds because BankedAnalogAccess runs it before
  // returning and does not keep it.
  return BankedAnalogAccess(hw, Bank, [&] { return _NalIxgbeReadAnalogRegister8Direct(Handle, Register, Value); });
}

NAL_STATUS _NalIxgbeWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Bank, uint32_t Register, uint8_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_IXGBE_82598)
    return SharedCodeResult(_NalIxgbeWriteAnalogRegister8Direct(Handle, Register, Value));
  return BankedAnalogAccess(hw, Bank, [&] { return _NalIxgbeWriteAnalogRegister8Direct(Handle, Register, Value); });
}

// Reads from whatever bank is selected at the moment and takes no semaphore; on banked controllers
// both are the caller's job, as in BankedAnalogAccess. The result is a shared-code status, which
// the callers here pass through SharedCodeResult.
int32_t _NalIxgbeReadAnalogRegister8Direct(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint8_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  return hw->mac.ops.read_analog_reg8 ? hw->mac.ops.read_analog_reg8(hw, Register, Value) : IXGBE_NOT_IMPLEMENTED;
}

int32_t _NalIxgbeWriteAnalogRegister8Direct(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint8_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // The missing operation is reported in the shared code's terms, so that SharedCodeResult can
  // turn it into NAL_NOT_IMPLEMENTED.
  return hw->mac.ops.write_analog_reg8 ? hw->mac.ops.write_analog_reg8(hw, Register, Value) : IXGBE_NOT_IMPLEMENTED;
}
