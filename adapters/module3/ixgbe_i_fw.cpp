// NAL module 3's firmware-facing slots: PHY-interface and PHY-flash
// ownership, overheating, the X540 firmware version text, the host-interface
// command, the side band of the X550EM parts and a few flags.
#include <stdio.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

// Answers adapter requests that go through the firmware, the PHY or memory shared with them.
// Functions that need the hardware structure get it from _NalIxgbeGetHw and stop before any
// register access when there is none. PHY-interface ownership is the one state kept between calls:
// a flag in the adapter structure records that the semaphore is held, and acquire and release both
// go by it. PHY-flash ownership keeps no flag here and rests on the NVM ownership calls. The
// remaining functions are independent of each other and translate shared-code results into NAL
// status codes.
constexpr NAL_DEBUG_MASK kMaskEntry = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kMaskPhyOwnership = NAL_DEBUG_PHY_READ | NAL_DEBUG_PHY_WRITE;
constexpr NAL_DEBUG_MASK kMaskEepromError = NAL_DEBUG_ERROR | NAL_DEBUG_NVM, kMaskFlashError = NAL_DEBUG_FLASH_ERROR;
constexpr NAL_DEBUG_MASK kMaskHostInterface = NAL_DEBUG_ERROR;
constexpr NAL_DEBUG_MASK kMaskIosf = NAL_DEBUG_PHY_READ;

constexpr uint32_t kOwnershipAttempts = 10, kOwnershipStepMs = 10;
constexpr uint32_t kStatusOvertemp = 1u << 20;
constexpr uint32_t kFwsmOvertemp = 0x1;
constexpr uint32_t kX550EmTAlarmRegister = 0xCC00, kX550EmTAlarmDevice = 30;
constexpr uint16_t kX550EmTOvertemp = 1u << 14;
constexpr uint16_t kFirmwarePointerWord = 0x0F;
constexpr uint16_t kFirmwarePointerMask = 0x7FFF;
constexpr uint32_t kFirmwareBlockUnit = 4096;
constexpr uint32_t kFirmwareVersionText = 64;
constexpr uint32_t kMaxIosfTarget = 7, kMaxIosfOffset = 0xFFFF;
constexpr uint32_t kRegVxlanPort = 0x507C;
constexpr NAL_INIT_FLAGS kInitFlagManageabilityCheck = 0x10;
constexpr uint32_t kMngVeto = 0x1;
constexpr uint32_t kBaseDriverFlashOffset = 0x20000;

static_assert(NAL_IXGBE_THERMAL_SENSORS == IXGBE_MAX_SENSORS, "the thermal record has one row per sensor");

// Acquire and release both build their mask here, so the bits given back match the bits taken as
// long as phy_semaphore_mask does not change in between.
uint32_t PhyInterfaceMask(const ixgbe_hw *hw) { return hw->phy.phy_semaphore_mask | IXGBE_GSSR_TOKEN_SM; }

}  // namespace

// Ownership is a flag, not a count: a second acquire succeeds at once, and a single release then
// gives the PHY back however many acquires came before. A busy semaphore is tried 10 times with 9
// pauses of 10 ms, so about 90 ms pass, plus the time spent inside the attempts, before the
// timeout is returned.
NAL_STATUS _NalIxgbeAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->PhyInterfaceOwnershipHeld) return NAL_SUCCESS;
  // Whoever else holds a bit of the register, this caller holds the PHY only
  // once the PHY's own bits are taken.
  for (uint32_t attempt = 0; attempt < kOwnershipAttempts; attempt++) {
    if (attempt) NalDelayMilliseconds(kOwnershipStepMs);
    if (ixgbe_acquire_swfw_semaphore(hw, PhyInterfaceMask(hw)) == IXGBE_SUCCESS) {
      adapter->PhyInterfaceOwnershipHeld = 1;
      return NAL_SUCCESS;
    }
  }
  NalDebugPrint(kMaskPhyOwnership, "Error: Unable to acquire SW semaphore\n");
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalIxgbeReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Only what this adapter took goes back.
  if (!adapter->PhyInterfaceOwnershipHeld) return NAL_SUCCESS;
  ixgbe_release_swfw_semaphore(hw, PhyInterfaceMask(hw));
  adapter->PhyInterfaceOwnershipHeld = 0;
  return NAL_SUCCESS;
}

// The PHY's flash has no lock of its own here: write ownership of the NVM stands in for it, so
// holding one keeps the other busy too. Pair it with _NalIxgbeReleasePhyFlashOwnership.
NAL_STATUS _NalIxgbeAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kMaskEntry, "Entering: %s\n", "_NalIxgbeAcquirePhyFlashOwnership");
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status != NAL_SUCCESS)
    NalDebugPrint(kMaskPhyOwnership, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
  return status;
}

NAL_STATUS _NalIxgbeReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kMaskEntry, "Entering: %s\n", "_NalIxgbeReleasePhyFlashOwnership");
  NAL_STATUS status = NalReleaseFlashOwnership(Handle);
  if (status != NAL_SUCCESS)
    NalDebugPrint(kMaskPhyOwnership, "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
  return status;
}

NAL_STATUS _NalIxgbeCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeCheckOverheating");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Overheated) return NAL_INVALID_PARAMETER;
  *Overheated = 0;
  // A firmware-managed PHY is asked through its own operation. If that operation is absent or
  // returns anything but the overtemperature code, the answer is still success with *Overheated at
  // 0.
  if (hw->phy.type == ixgbe_phy_fw) {
    if (hw->phy.ops.check_overtemp && hw->phy.ops.check_overtemp(hw) == IXGBE_ERR_OVERTEMP) *Overheated = 1;
    return NAL_SUCCESS;
  }
  const uint32_t fwsm = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FWSM_IDX));
  // Both bits must be set to report overheating; the status register is read only when the
  // firmware bit is already set.
  if ((fwsm & kFwsmOvertemp) && (IXGBE_READ_REG(hw, IXGBE_STATUS) & kStatusOvertemp)) *Overheated = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadThermalData(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_THERMAL_SENSOR *Sensors) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeReadThermalData");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // No record, no sensor operation or sensors that did not answer: there is
  // no thermal data to give.
  if (!Sensors || ixgbe_get_thermal_sensor_data(hw) != IXGBE_SUCCESS) return NAL_NOT_IMPLEMENTED;
  // The call above refreshes the readings inside hw, so the copy has to follow it. Sensors must
  // have room for NAL_IXGBE_THERMAL_SENSORS rows.
  for (uint32_t i = 0; i < NAL_IXGBE_THERMAL_SENSORS; i++) {
    const ixgbe_thermal_diode_data &d = hw->mac.thermal_sensor_data.sensor[i];
    Sensors[i] = {d.location, d.temp, d.caution_thresh, d.max_op_thresh};
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalX550EmTCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated) {
  NalDebugPrint(kMaskEntry, "Entering _NalX550EmTCheckOverheating");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Overheated) return NAL_INVALID_PARAMETER;
  *Overheated = 0;
  uint16_t alarm = 0;
  int32_t result = ixgbe_read_phy_reg(hw, kX550EmTAlarmRegister, kX550EmTAlarmDevice, &alarm);
  // *Overheated is already 0 on this path, so a caller must look at the status before taking it as
  // a cool PHY. An absent read operation is kept apart from a failed read.
  if (result != IXGBE_SUCCESS) return result == IXGBE_NOT_IMPLEMENTED ? NAL_NOT_IMPLEMENTED : NAL_INVALID_PHY_REGISTER;
  *Overheated = (alarm & kX550EmTOvertemp) ? 1 : 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalX540GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!VersionText) return NAL_INVALID_PARAMETER;
  uint16_t pointer = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kFirmwarePointerWord, &pointer);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskEepromError, "Error reading eeprom");
    return status;
  }
  // The firmware block's header names, in words, where its date and revision sit.
  const uint32_t block = (uint32_t)(pointer & kFirmwarePointerMask) * kFirmwareBlockUnit;
  uint16_t offset = 0, words[3] = {};
  // Addresses here are in bytes while the stored offset counts words, hence the doubling. A
  // pointer word of 0x8010 masks to 0x10 and puts the block at 0x10000; an offset of 0x20 read
  // from 0x10008 then places the three words at 0x1004A, 0x1004C and 0x1004E.
  status = NalReadFlash16(Handle, block + 8, &offset);
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; i++)
    status = NalReadFlash16(Handle, block + 2 * offset + 10 + 2 * i, &words[i]);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskFlashError, "Error reading flash");
    return status;
  }
  // Words 0x0C1F, 0x0014 and 0x0102 give "DATE:12-31-20 REV:1.2". VersionText must have room for
  // 64 bytes, the bound passed here; the longest possible text is 28 characters.
  snprintf(VersionText, kFirmwareVersionText, "DATE:%d-%d-%d REV:%d.%d", words[0] >> 8, words[0] & 0xFF,
           words[1] & 0xFF, words[2] >> 8, words[2] & 0xFF);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeHostInterfaceCommand(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Length) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The command goes out in whole dwords: a length that is not one, or no
  // buffer, is refused before anything reaches the firmware.
  if (!Buffer || Length == 0 || (Length & 3)) return NAL_INVALID_PARAMETER;
  // Length is in bytes although the buffer is passed as dwords. The final false asks for no reply
  // data, so the caller learns only whether the command went through.
  int32_t result = ixgbe_host_interface_command(hw, (uint32_t *)Buffer, Length, IXGBE_HI_COMMAND_TIMEOUT, false);
  if (result == IXGBE_SUCCESS) return NAL_SUCCESS;
  NAL_STATUS status = result == IXGBE_ERR_INVALID_ARGUMENT ? NAL_INVALID_PARAMETER : NAL_HOST_IF_COMMAND_FAILED;
  NalDebugPrint(kMaskHostInterface, "Host Interface command sending failure: %s\n",
                NalGetStatusCodeDescription(status));
  return status;
}

NAL_STATUS _NalX550ReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Target > kMaxIosfTarget || Offset > kMaxIosfOffset || !Value) return NAL_INVALID_PARAMETER;
  // A part without the side-band operation gives the same status as a failed access, so callers
  // cannot tell the two apart.
  if (!hw->mac.ops.read_iosf_sb_reg || hw->mac.ops.read_iosf_sb_reg(hw, Offset, Target, Value) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskIosf, "Error reading from SB IOSF");
    return NAL_IOSF_ACCESS_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalX550WriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Target > kMaxIosfTarget || Offset > kMaxIosfOffset) return NAL_INVALID_PARAMETER;
  // The limits match those of the read: targets 0 to 7 and offsets up to 0xFFFF. Value is not
  // restricted.
  if (!hw->mac.ops.write_iosf_sb_reg || hw->mac.ops.write_iosf_sb_reg(hw, Offset, Target, Value) != IXGBE_SUCCESS)
    return NAL_IOSF_ACCESS_FAILED;
  return NAL_SUCCESS;
}

NAL_STATUS _NalX550ConfigureVxlanUdpPort(NAL_ADAPTER_HANDLE Handle, uint16_t Port) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The port is written as given, zero included, and is not read back.
  IXGBE_WRITE_REG(hw, kRegVxlanPort, Port);
  return NAL_SUCCESS;
}

bool _NalIxgbeIsMngVetoSet(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  // The veto bit counts only for adapters initialized with the manageability-check flag. False can
  // therefore also mean that the flag is off or the handle has no hardware structure, not just
  // that the bit is clear.
  if (!hw || !(_NalHandleToStructurePointer(Handle)->InitFlags & kInitFlagManageabilityCheck)) return false;
  return (IXGBE_READ_REG(hw, IXGBE_MMNGC) & kMngVeto) != 0;
}

// The handle is ignored, so the answer is 0x20000 (128 KB) for any adapter whose slot points here.
uint32_t _NalIxgbeGetBaseDriverFlashOffset(NAL_ADAPTER_HANDLE) { return kBaseDriverFlashOffset; }
