// NAL module 3's flash bookkeeping: where the flash window lies, the
// bit-banged wire the core identifies the part over, the size the
// configuration allows, the opcode register and the flash ownership shared
// with the firmware.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/module_i.h"
#include "src/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kFlaClock = 0x1;
constexpr uint32_t kFlaChipSelect = 0x2;
constexpr uint32_t kFlaDataOut = 0x4;
constexpr uint32_t kFlaDataIn = 0x8;
constexpr uint32_t kFlaRequest = 0x10;
constexpr uint32_t kFlaGrant = 0x20;
constexpr uint32_t kFlaFlashMode = 0x40;
constexpr uint32_t kFlaBusy = 0x40000000;
constexpr uint32_t kGrantAttempts = 10000;
constexpr uint32_t kGrantStepUs = 100;
constexpr uint32_t kOwnershipAttempts = 10;
constexpr uint32_t kOwnershipStepMs = 800;
constexpr uint32_t kProvisionalWindow = 0x5555;
constexpr uint32_t kFlashOffset = 0x20000;
constexpr uint32_t kFlashOffsetX550 = 0x40000;

NAL_ADAPTER_STRUCTURE *Adapter(NAL_ADAPTER_HANDLE Handle) { return (NAL_ADAPTER_STRUCTURE *)Handle; }

uint32_t ReadReg(NAL_ADAPTER_HANDLE Handle, uint32_t reg) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, reg, &value);
  return value;
}

uint32_t FlaRegister(NAL_ADAPTER_HANDLE Handle) { return IXGBE_MVAL(_NalIxgbeGetHw(Handle), IXGBE_FLA_IDX); }

NAL_STATUS _NalIxgbeFlashBeforeAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  if (status != NAL_SUCCESS && status != NAL_NOT_IMPLEMENTED) return status;
  uint32_t fla = FlaRegister(Handle);
  NalWriteMacRegister32(Handle, fla, ReadReg(Handle, fla) | kFlaRequest);
  for (uint32_t i = 0; i < kGrantAttempts; i++) {
    if (ReadReg(Handle, fla) & kFlaGrant) break;
    NalDelayMicroseconds(kGrantStepUs);
  }
  uint32_t value = ReadReg(Handle, fla);
  value |= kFlaChipSelect;
  value &= ~(kFlaDataOut | kFlaClock);
  NalWriteMacRegister32(Handle, fla, value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeFlashAfterAccess(NAL_ADAPTER_HANDLE Handle) {
  uint32_t fla = FlaRegister(Handle);
  NalWriteMacRegister32(Handle, fla, ReadReg(Handle, fla) & ~kFlaRequest);
  NalReleaseFlashOwnership(Handle);
  return NAL_SUCCESS;
}

void _NalIxgbeSetFlashOpcodes(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = Adapter(Handle);
  const NAL_FLASH_PART &part = adapter->FlashInfo.Part;
  uint8_t erase = _NalIxgbeIsX540OrLater(adapter->MacType) ? part.SectorEraseOpcode : part.BlockEraseOpcode;
  uint32_t value = ((uint32_t)part.ChipEraseOpcode << 8) | erase;
  if (ReadReg(Handle, IXGBE_FLOP) != value) {
    NalWriteMacRegister32(Handle, IXGBE_FLOP, value);
    NalDebugPrint(0x80000, "Wrote %X to FLOP register\n", value);
  }
}

// The flash size the configuration register allows.
uint32_t ConfiguredLimit(NAL_ADAPTER_HANDLE Handle) {
  NAL_MAC_TYPE type = Adapter(Handle)->MacType;
  if (_NalIxgbeIsX550Family(type)) {
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG_X550);
    uint32_t limit = 0x10000u << ((config >> 6) & 7);
    if (!(config & 0x4)) limit -= kFlashOffsetX550;
    return limit;
  }
  uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG);
  uint32_t limit = 0x10000u << ((config >> 8) & 7);
  if (!(config & 0x2000) && limit > kFlashOffset) limit -= kFlashOffset;
  return limit;
}

void UnmapWindow(NAL_ADAPTER_STRUCTURE *adapter, uint32_t size) {
  if (adapter->FlashInfo.MappedAddress)
    NalUnmapAddress((void *)(uintptr_t)adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress, size);
  adapter->FlashInfo.MappedAddress = 0;
}

bool MapWindow(NAL_ADAPTER_STRUCTURE *adapter, uint32_t size) {
  void *va = NULL;
  if (NalMapPhysicalAddress(&va, adapter->FlashInfo.PhysicalAddress, &size) != NAL_SUCCESS || va == NULL)
    return false;
  adapter->FlashInfo.MappedAddress = (uint64_t)(uintptr_t)va;
  return true;
}

uint32_t MappedSize(const NAL_ADAPTER_STRUCTURE *adapter) {
  return adapter->FlashInfo.FlashSize ? adapter->FlashInfo.FlashSize : kProvisionalWindow;
}

NAL_STATUS _NalX550GetFlashInfoFromFirmware(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  uint32_t buffer[3] = {(uint32_t)FW_GET_FLASH_INFO_CMD | ((uint32_t)FW_DEFAULT_CHECKSUM << 24), 0, 0};
  if (ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true) != IXGBE_SUCCESS)
    return NAL_HOST_IF_COMMAND_FAILED;
  uint8_t status = 0;
  ixgbe_get_hi_status(hw, &status);
  NalDebugPrint(0x80000, "Flash info firmware status: %d\n", status);
  uint8_t bytes[12];
  for (int i = 0; i < 12; i++) bytes[i] = (uint8_t)(buffer[i / 4] >> (8 * (i % 4)));
  uint32_t size = ((uint32_t)bytes[4] << 24) | ((uint32_t)bytes[5] << 16) | ((uint32_t)bytes[6] << 8) | bytes[7];
  uint16_t id = (bytes[8] & 0x80) ? (uint16_t)((bytes[9] << 8) | bytes[10]) : NAL_FLASH_ID_PROTECTED;
  const NAL_FLASH_PART *part = NULL;
  _NalFindFlashPartById(&id, &part);
  if (part == NULL) return NAL_FLASH_DOES_NOT_EXIST;
  _NalStoreFlashInfo(Adapter(Handle), part, size);
  Adapter(Handle)->FlashInfo.FlashId = id;
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIxgbeStoreFlashAddress(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = Adapter(Handle);
  uint64_t physical = 0;
  if (_NalIxgbeIsX550Family(adapter->MacType)) {
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG_X550);
    if (config & (0x1C0 | 0x4)) physical = adapter->RegisterSetPhysicalAddress + kFlashOffsetX550;
  } else if (adapter->MacType == NAL_MAC_TYPE_IXGBE_82599 || adapter->MacType == NAL_MAC_TYPE_IXGBE_X540) {
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG);
    if (config & (0x700 | 0x2000)) physical = adapter->RegisterSetPhysicalAddress + kFlashOffset;
  }
  // A window needs a register window to lie behind.
  if (adapter->RegisterSetPhysicalAddress == 0) physical = 0;
  adapter->FlashInfo.PhysicalAddress = physical;
  NalDebugPrint(0x80200, "Flash Physical Address: %08X'%08X\n", (uint32_t)(physical >> 32), (uint32_t)physical);
  return physical ? NAL_SUCCESS : NAL_FLASH_DOES_NOT_EXIST;
}

void _NalIxgbeSetupFlashAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_INFO *flash = &Adapter(Handle)->FlashInfo;
  uint32_t fla = FlaRegister(Handle);
  flash->ControlRegister = fla;
  flash->DataRegister = fla;
  flash->ClockMask = kFlaClock;
  flash->ChipSelectMask = kFlaChipSelect;
  flash->DataOutMask = kFlaDataOut;
  flash->DataInMask = kFlaDataIn;
  flash->DataInShift = 3;
  flash->BeforeAccess = _NalIxgbeFlashBeforeAccess;
  flash->AfterAccess = _NalIxgbeFlashAfterAccess;
}

NAL_STATUS _NalIxgbeMapAndIdFlash(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = Adapter(Handle);
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  if (!(adapter->InitFlags & NAL_INIT_FLAG_FLASH)) {
    flash->FlashSize = 0;
    flash->DetectedSize = 0;
    flash->FlashId = 0xFFFF;
    flash->Part.FlashId = 0xFFFF;
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  if (flash->MappedAddress) return NAL_SUCCESS;
  bool x550 = _NalIxgbeIsX550Family(adapter->MacType);
  if (x550 && NalGetFlashMode(Handle) != NAL_FLASH_MODE_NO_FLASH && flash->FlashSize) return NAL_SUCCESS;
  NalDebugPrint(0x80200, "Flash Address: %08X'%08X\n", (uint32_t)(flash->PhysicalAddress >> 32),
                (uint32_t)flash->PhysicalAddress);
  if (!flash->PhysicalAddress) return NAL_FLASH_DOES_NOT_EXIST;

  MapWindow(adapter, kProvisionalWindow);
  uint32_t mode = x550 ? NalGetFlashMode(Handle) : NAL_FLASH_MODE_NO_SLOT;
  NAL_STATUS status;
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X550EM_A || (x550 && mode == NAL_FLASH_MODE_NORMAL))
    status = _NalX550GetFlashInfoFromFirmware(Handle);
  else
    status = _NalSerialFlashDetectAndIdFlash(Handle);
  NalDebugPrint(0x80200, "Flash ID: %04X Size: %08X\n", flash->FlashId, flash->DetectedSize);
  if (status == NAL_SUCCESS) _NalIxgbeSetFlashOpcodes(Handle);

  UnmapWindow(adapter, kProvisionalWindow);
  uint32_t limit = ConfiguredLimit(Handle);
  uint32_t size = flash->DetectedSize;
  if (size > limit) {
    NalDebugPrint(0x80200, "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                  (int)limit);
    size = limit;
  }
  flash->FlashSize = size;
  if (size) MapWindow(adapter, size);
  if (x550 && mode != NAL_FLASH_MODE_BLANK) {
    // These parts are read and written through the firmware.
    UnmapWindow(adapter, size);
    flash->FlashSize = flash->DetectedSize;
  }
  return status;
}

void _NalIxgbeUnmapFlash(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = Adapter(Handle);
  UnmapWindow(adapter, MappedSize(adapter));
}

NAL_STATUS _NalIxgbeGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  if (!block->FlashMapped && _NalIxgbeMapAndIdFlash(Handle) == NAL_SUCCESS &&
      NalValidateFlashId(Adapter(Handle)->FlashInfo.FlashId, NULL) == NAL_SUCCESS)
    block->FlashMapped = true;
  *Size = Adapter(Handle)->FlashInfo.FlashSize;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Info) return NAL_INVALID_PARAMETER;
  _NalIxgbeMapAndIdFlash(Handle);
  *Info = Adapter(Handle)->FlashInfo;
  return NalValidateFlashId(Info->FlashId, NULL);
}

NAL_STATUS _NalIxgbeFlashWriteEnable(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t eec = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX));
  IXGBE_WRITE_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX), (eec | IXGBE_EEC_FWE_EN) & ~IXGBE_EEC_FWE_DIS);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeFlashWriteDisable(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t eec = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX));
  IXGBE_WRITE_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX), (eec | IXGBE_EEC_FWE_DIS) & ~IXGBE_EEC_FWE_EN);
  return NAL_SUCCESS;
}

// Held only when it says so: a busy flash that never frees is a failure,
// not a licence to drive the wire beside the firmware.
NAL_STATUS _NalIxgbeAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_FLASH_INFO *flash = &Adapter(Handle)->FlashInfo;
  for (uint32_t i = 0; i < kOwnershipAttempts; i++) {
    if (!(IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FLA_IDX)) & kFlaBusy) &&
        ixgbe_acquire_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM) == IXGBE_SUCCESS) {
      flash->ReadOwnershipHeld = 1;
      return NAL_SUCCESS;
    }
    if (i + 1 < kOwnershipAttempts) NalDelayMilliseconds(kOwnershipStepMs);
  }
  NalDebugPrint(0x80000, "Error: Unable to acquire SW semaphore\n");
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalIxgbeReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_FLASH_INFO *flash = &Adapter(Handle)->FlashInfo;
  if (flash->ReadOwnershipHeld) ixgbe_release_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM);
  flash->ReadOwnershipHeld = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeFlashOwnershipStub(NAL_ADAPTER_HANDLE, uint8_t) { return NAL_SUCCESS; }
NAL_STATUS _NalIxgbeFlashReleaseStub(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

uint32_t _NalX550GetFlashMode(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_FLASH_MODE_NO_SLOT;
  if (!(IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_PRES)) return NAL_FLASH_MODE_NO_FLASH;
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FLA_IDX)) & kFlaFlashMode) return NAL_FLASH_MODE_NORMAL;
  uint8_t status = 0;
  _NalIxgbeGetFirmwareStatus(Handle, &status);
  return status ? NAL_FLASH_MODE_BLANK : NAL_FLASH_MODE_DEBUG;
}
