// Module erases, writes and updates of the X710 family through the firmware's
// NVM commands. The firmware keeps the old module active until the update's
// last command, so an update is proven only by reading the module back; a new
// firmware image restarts the firmware through an EMP reset.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = NAL_DEBUG_FLASH;
constexpr NAL_DEBUG_MASK kEntryMask = NAL_DEBUG_ENTRY;
constexpr uint32_t kPieceBytes = 4096;
constexpr uint32_t kEraseLimitMs = 80000;
constexpr uint16_t kWholeModule = 0xFFFF;
constexpr uint16_t kOpNvmErase = 0x0702;
constexpr uint32_t kModuleShadowRam = 0;
constexpr uint32_t kModuleFirmware = 20;
constexpr uint32_t kModuleReadOnlyUpdate = 37;
constexpr uint32_t kUpdateFlags = 2;
// The NVM hold is taken again when fewer timer ticks than this are left.
constexpr uint64_t kReacquireTicks = 80000000;
constexpr uint32_t kBusyRetryMs = 50;
constexpr uint32_t kBusyLimitMs = 8000;

bool Busy(i40e_hw *hw, i40e_status sc) {
  return sc == I40E_ERR_BUSY || (sc == I40E_ERR_ADMIN_QUEUE_ERROR && hw->aq.asq_last_status == I40E_AQ_RC_EBUSY);
}

NAL_STATUS Failed(const char *function, NAL_STATUS status) {
  NalDebugPrint(kFlashMask, "Function %s returned error 0x%X - %s\n", function, status,
                NalGetStatusCodeDescription(status));
  return status;
}

// The hold runs out within the time a piece may take: give it back and take
// it again.
NAL_STATUS RenewHold(NAL_ADAPTER_HANDLE Handle, i40e_hw *hw) {
  uint64_t now = rd32(hw, I40E_GLVFGEN_TIMER);
  if (hw->nvm.hw_semaphore_timeout > now && hw->nvm.hw_semaphore_timeout - now >= kReacquireTicks) return NAL_SUCCESS;
  NalReleaseFlashOwnership(Handle);
  if (NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE) != NAL_SUCCESS) {
    NalDebugPrint(kFlashMask, "Can't reacquire NVM semaphore for NVM update.\n");
    return NAL_FLASH_WRITE_FAILED;
  }
  return NAL_SUCCESS;
}

// One piece: the update command (retried while the firmware is not ready)
// and its completion.
NAL_STATUS WritePiece(NAL_ADAPTER_HANDLE Handle, i40e_hw *hw, uint8_t pointer, uint32_t offset, const uint8_t *data,
                      uint16_t bytes, bool last, uint32_t flags) {
  for (uint32_t waited = 0;; waited += kBusyRetryMs) {
    _NalI40eWaitForAqEvent(Handle, 0, 0, nullptr, 0);
    i40e_status sc = i40e_aq_update_nvm(hw, pointer, offset, bytes, (void *)data, last, (uint8_t)flags, nullptr);
    if (sc == I40E_SUCCESS) break;
    if (sc == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR) return NAL_AQ_CRITICAL_ERROR;
    if (!Busy(hw, sc)) return NAL_FLASH_WRITE_FAILED;
    if (waited >= kBusyLimitMs) {
      NalDebugPrint(kFlashMask, "Device was busy for %d ms while updating module.\n", waited);
      return NAL_FLASH_WRITE_FAILED;
    }
    NalDelayMilliseconds(kBusyRetryMs);
  }
  return _NalI40eWaitForNvmUpdateCompletion(Handle, 0, pointer, offset, bytes) ? NAL_TIMEOUT_ERROR : NAL_SUCCESS;
}

// After a new firmware image: the EMP reset it brings, then the admin queue,
// the adapter and its capabilities as they were.
NAL_STATUS RestartAfterEmpReset(NAL_ADAPTER_HANDLE Handle, i40e_hw *hw) {
  NalDebugPrint(kFlashMask, "EMP Image Update: EMPR reset start\n");
  NAL_FLASH_INFO *flash = &_NalHandleToStructurePointer(Handle)->FlashInfo;
  flash->ReadOwnershipHeld = 0;
  flash->WriteOwnershipHeld = 0;
  if (_NalI40eWaitForEmpReset(Handle) != NAL_SUCCESS) return NAL_ADAPTER_RESET_FAILED;
  const int32_t refs = hw->tools_aq_refs;
  const bool was_up = hw->aq_up;
  NAL_STATUS status = NAL_SUCCESS;
  if (was_up) {
    NalShutdownAdminQ(Handle);
    status = NalInitializeAdminQ(Handle, hw->aq.num_asq_entries);
    if (status == NAL_SUCCESS && refs > 0) {
      status = _NalI40eAcquireToolsAq(Handle, true);
      if (status == NAL_SUCCESS) hw->tools_aq_refs = refs;
    }
  }
  if (status) return status;
  hw->stopped = 0;
  status = NalStartAdapter(Handle);
  if (status) return status;
  status = _NalI40eDiscoverCapabilities(Handle, true);
  if (status) NalDebugPrint(kFlashMask, "Could not re-discover device capabilities after EMPR.\n");
  return status;
}

// The module as the flash holds it now equals `data` at `offset`.
NAL_STATUS ConfirmModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *data, uint32_t size) {
  uint8_t *copy = (uint8_t *)NAL_ALLOC(kPieceBytes);
  if (!copy) return NAL_RESOURCE_ALLOCATION_FAILED;
  NAL_STATUS status = NAL_SUCCESS;
  for (uint32_t done = 0; done < size && status == NAL_SUCCESS; done += kPieceBytes) {
    uint32_t piece = size - done < kPieceBytes ? size - done : kPieceBytes;
    status = _NalI40eReadFlashModule(Handle, Module, done, copy, piece);
    if (status == NAL_SUCCESS && memcmp(copy, data + done, piece) != 0) {
      NalDebugPrint(kFlashMask, "Error: module %d differs from what was written at 0x%X\n", Module, done);
      status = NAL_FLASH_WRITE_FAILED;
    }
  }
  NAL_FREE(copy);
  return status;
}

}  // namespace

NAL_STATUS _NalI40eEraseFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  static const char kFailed[] = "Error: _NalI40eEraseFlashModule returned %x\n";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t container = _NalI40eGetFlashModuleContainer(Handle, Module), word = 0;
  NAL_STATUS status = _NalI40eGetFlashModulePointerOffset(Handle, container, &word);
  if (status == NAL_SUCCESS) status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status) {
    NalDebugPrint(kFlashMask, kFailed, status);
    return NAL_FLASH_ERASE_FAILED;
  }
  _NalI40eWaitForAqEvent(Handle, 0, 0, nullptr, 0);
  if (i40e_aq_erase_nvm(hw, (uint8_t)word, 0, kWholeModule, true, nullptr) != I40E_SUCCESS) {
    status = NAL_FLASH_WRITE_FAILED;
    NalDebugPrint(kFlashMask, "Error: the erase of module %d was refused: %s\n", Module,
                  _NalI40eGetStatusText(I40E_ERR_ADMIN_QUEUE_ERROR));
  } else {
    status = _NalI40eWaitForAqEvent(Handle, kOpNvmErase, kEraseLimitMs, nullptr, 0);
  }
  NalReleaseFlashOwnership(Handle);
  if (status) {
    NalDebugPrint(kFlashMask, kFailed, status);
    return NAL_FLASH_ERASE_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Flags, const uint8_t *Data,
                                    uint32_t *Size) {
  static const char kWho[] = "_NalI40eWriteFlashModule";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Data || !Size || !*Size) return NAL_INVALID_PARAMETER;
  if (!_NalI40eIsFlashModuleSupported(Handle, Module)) return Failed(kWho, NAL_WRONG_MODULE_FOR_DEVICE);
  uint32_t moduleSize = 0, word = 0;
  if (_NalI40eGetFlashModuleSize(Handle, Module, &moduleSize) != NAL_SUCCESS)
    return Failed(kWho, NAL_FLASH_DOES_NOT_EXIST);
  if (*Size > moduleSize) return Failed(kWho, NAL_FLASH_BAD_IMAGE);
  if (_NalI40eGetFlashModulePointerOffset(Handle, Module, &word) != NAL_SUCCESS)
    return Failed(kWho, NAL_RESOURCE_UNAVAILABLE);
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE);
  if (status) return Failed(kWho, status);
  for (uint32_t done = 0; done < *Size && status == NAL_SUCCESS;) {
    uint32_t piece = *Size - done < kPieceBytes ? *Size - done : kPieceBytes;
    status = RenewHold(Handle, hw);
    if (status == NAL_SUCCESS)
      status = WritePiece(Handle, hw, (uint8_t)word, done, Data + done, (uint16_t)piece, done + piece == *Size, Flags);
    done += piece;
  }
  NalReleaseFlashOwnership(Handle);
  if (status == NAL_SUCCESS && Module == kModuleFirmware) status = RestartAfterEmpReset(Handle, hw);
  return status ? Failed(kWho, status) : NAL_SUCCESS;
}

NAL_STATUS _NalI40eUpdateFlashModuleEx(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Flags, uint32_t Offset,
                                       const uint8_t *Data, uint32_t Size) {
  static const char kWho[] = "_NalI40eUpdateFlashModuleEx";
  static const char kFailed[] = "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n";
  NalDebugPrint(kEntryMask, "Entering %s\n", kWho);
  if (!Data || !Size || Module == kModuleShadowRam) return NAL_INVALID_PARAMETER;
  if (!_NalI40eIsFlashModuleSupported(Handle, Module)) return NAL_WRONG_MODULE_FOR_DEVICE;
  if (Module == kModuleReadOnlyUpdate && Offset) {
    NalDebugPrint(kFlashMask, "%s: Error - Partial update of RO Update Module not supported\n", kWho);
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  if (_NalI40eAcquireToolsAq(Handle, true) != NAL_SUCCESS) return NAL_RESOURCE_UNAVAILABLE;
  uint32_t moduleSize = 0;
  uint8_t *whole = nullptr;
  const uint8_t *write = Data;
  uint32_t writeSize = Size;
  NAL_STATUS status = NAL_SUCCESS;
  if (_NalI40eGetFlashModuleSize(Handle, Module, &moduleSize) != NAL_SUCCESS) {
    status = NAL_FLASH_DOES_NOT_EXIST;
  } else if (Offset >= moduleSize || Size > moduleSize - Offset) {
    NalDebugPrint(kFlashMask, "%s: Error - Requested Offset+BufferSize overlaps module size 0x%X\n", kWho, moduleSize);
    status = NAL_FLASH_BAD_IMAGE;
  } else if (Offset) {
    // A part of the module: the rest is read and written back with it.
    whole = (uint8_t *)NAL_ALLOC(moduleSize);
    if (!whole) {
      status = NAL_RESOURCE_ALLOCATION_FAILED;
    } else if (_NalI40eReadFlashModule(Handle, Module, 0, whole, moduleSize) != NAL_SUCCESS) {
      status = NAL_FLASH_READ_FAILED;
    } else {
      memcpy(whole + Offset, Data, Size);
      write = whole;
      writeSize = moduleSize;
    }
  }
  bool started = false;
  if (status == NAL_SUCCESS) {
    status = _NalI40eStartUpdateFlow(Handle);
    started = status == NAL_SUCCESS;
  }
  if (status == NAL_SUCCESS && _NalI40eEraseFlashModule(Handle, Module) != NAL_SUCCESS) status = NAL_FLASH_ERASE_FAILED;
  if (status == NAL_SUCCESS && _NalI40eWriteFlashModule(Handle, Module, Flags, write, &writeSize) != NAL_SUCCESS)
    status = NAL_FLASH_WRITE_FAILED;
  // The read-only update module cannot be read back: its write is all the
  // proof there is.
  if (status == NAL_SUCCESS && Module != kModuleReadOnlyUpdate)
    status = ConfirmModule(Handle, Module, write, writeSize);
  if (started && _NalI40eEndUpdateFlow(Handle) != NAL_SUCCESS) {
    NalDebugPrint(kFlashMask, "Failed to end update step.\n");
    if (status == NAL_SUCCESS) status = NAL_NVM_UPDATE_FAILED;
  }
  _NalI40eReleaseToolsAq(Handle);
  if (whole) NAL_FREE(whole);
  if (status) NalDebugPrint(kFlashMask, kFailed, kWho, status, NalGetStatusCodeDescription(status), Module);
  return status;
}

NAL_STATUS _NalI40eUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, const uint8_t *Data,
                                     uint32_t Size) {
  return _NalI40eUpdateFlashModuleEx(Handle, Module, kUpdateFlags, Offset, Data, Size);
}
