// NVM module updates: erase and rewrite of the NVM, option-ROM and netlist
// modules through the firmware's NVM commands, activation of the new banks,
// the firmware's reset afterwards, and the checks an image passes first
// (signed-module headers, minimal security revisions, pending updates).
#include <string.h>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_update.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kFirstModule = 1;
constexpr uint32_t kLastModule = 26;
constexpr uint32_t kModuleOrom = 7;
constexpr uint32_t kModuleNetlist = 13;
constexpr uint32_t kModuleNvm = 14;
// The limit counts failures over a whole module write, not per page, because the counter in
// _NalIceWriteFlashModule is not set back after a page succeeds.
constexpr uint32_t kMaxPageRepeats = 3;

// Update flags.
constexpr uint32_t kSkipOrom = 0x4;
constexpr uint32_t kSkipNetlist = 0x800;
constexpr uint32_t kEarlyFwWorkaround = 0x100;
constexpr uint32_t kNoFirmwareReset = 0x20000;
constexpr uint32_t kAllowRollback = 0x40000;
constexpr uint32_t kActivateNvm = 0x1000;
constexpr uint32_t kActivateOrom = 0x2000;
constexpr uint32_t kActivateNetlist = 0x4000;
constexpr uint32_t kActivateAny = kActivateNvm | kActivateOrom | kActivateNetlist;
// This bit lies outside kActivateAny, so masking the activation bits out of a flag word leaves it
// in place.
constexpr uint32_t kRollbackActivation = 0x10000;

// Validation flags.
constexpr uint32_t kCheckSecRev = 0x1;
constexpr uint32_t kCheckLadId = 0x4;
constexpr uint32_t kCheckModuleSize = 0x8;
constexpr uint32_t kCheckDeviceId = 0x10;
constexpr uint32_t kCheckSigningKey = 0x20;
constexpr uint32_t kCheckOrom = 0x40;

// The signed-module header: at the start of the NVM module, 660 bytes before
// the end of the others.
constexpr uint32_t kHeaderFromEnd = 660;
constexpr uint32_t kHdrModuleSize = 24;
constexpr uint32_t kHdrSecRev = 40;
constexpr uint32_t kHdrLadId = 60;
constexpr uint32_t kHdrSigningKey = 128;
constexpr uint32_t kSigningKeyBytes = 260;
constexpr uint32_t kHdrDeviceId = 644;
// The option ROM's revision seen from the module's end: the header starts 660 bytes before the end
// and the revision lies 40 bytes into it, so 660 - 40 = 620.
constexpr uint32_t kOromSecRevFromEnd = 620;

constexpr uint16_t kTlvMinSecRev = 0x0130;
constexpr uint32_t kMinSecRevWords = 5;
constexpr uint16_t kMinSecRevValidNvm = 0x1;
constexpr uint16_t kMinSecRevValidOrom = 0x2;
// A mask bit is one shifted by the module number: 0x80 is 1 << 7 for module 7, and 0x4000 is 1 <<
// 14 for module 14.
constexpr uint32_t kMaskOrom = 0x80;
constexpr uint32_t kMaskNvm = 0x4000;

constexpr uint32_t kResetStatusReg = 0xB8188;
constexpr uint32_t kCsrEnableReg = 0x82044;
constexpr uint32_t kResetPollMs = 500;
// This bounds the sum of the poll delays, not elapsed time. The settle delay comes on top of it.
constexpr uint32_t kResetBudgetMs = 30000;
constexpr uint32_t kResetSettleMs = 5000;
constexpr uint32_t kEmpResetType = 9;

constexpr uint16_t kWordFactorySettings = 0x61;
constexpr uint16_t kEomDoneMarker = 0x4D45;

// The early-firmware workaround carries these TLVs of the device into the
// image's shadow RAM, which starts this far into the NVM module.
constexpr uint32_t kModuleSrOffset = 704;
constexpr uint16_t kWorkaroundTlvs[] = {0x010F, 0x0028, 0x0039};

const char *ModuleName(uint32_t module) {
  switch (module) {
    case kModuleOrom:
      return " (OROM)";
    case kModuleNetlist:
      return " (NETLIST)";
    case kModuleNvm:
      return " (NVM)";
    default:
      return "";
  }
}

// Assembling the value from single bytes makes the result independent of host byte order and of
// the pointer's alignment, which matters because header offsets in an image need not be aligned.
// Bytes 78 56 34 12 give 0x12345678.
uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The flags of the update command for every page: the activation's base.
uint8_t PageFlags(uint32_t flags) { return _NalIceGetActivationFlags(flags & (0x80 | 0x200 | 0x400)); }

// Turns the reset type left in `hw` by the last NVM module write into a status for the caller. A
// type other than POR or PERST counts as plain success, so a value from an earlier update must be
// cleared before a new one starts.
NAL_STATUS ResetResult(ice_hw *hw) {
  if (hw->reset_type_required == NAL_ICE_RESET_POR) return NAL_POWER_CYCLE_NEEDED;
  if (hw->reset_type_required == NAL_ICE_RESET_PERST) return NAL_REBOOT_NEEDED;
  return NAL_SUCCESS;
}

// These two statuses mean that the write worked and a restart is still due, so a caller that
// chains module writes must not treat them as failures.
bool IsResetResult(NAL_STATUS status) { return status == NAL_POWER_CYCLE_NEEDED || status == NAL_REBOOT_NEEDED; }

// The header field of a module in the device, read at the same place the
// image's header has it.
NAL_STATUS ReadDeviceField(NAL_ADAPTER_HANDLE Handle, uint32_t module, uint32_t offset, uint8_t *out, uint32_t size) {
  return NAL_ICE_SLOT_CALL(Handle, NalReadFlashModule, module, offset, out, size);
}

// The minimal security revisions of TLV 0x0130 (five data words at least):
// all of its data, since the TLV goes back to the NVM whole.
struct MinSecRev {
  uint32_t offset = 0;  // shadow-RAM word of the data
  uint32_t length = 0;
  uint16_t *words = nullptr;  // `length` words
  MinSecRev() = default;
  // The object owns `words` and frees it in the destructor. A copy would free the same buffer
  // twice.
  MinSecRev(const MinSecRev &) = delete;
  MinSecRev &operator=(const MinSecRev &) = delete;
  ~MinSecRev() {
    if (words) NAL_FREE(words);
  }
  // Low word first: words 1 and 2 holding 0x0005 and 0x0001 give 0x00010005. Like orom(), it reads
  // `words` without a check, so it may be called only after ReadMinSecRev has succeeded.
  uint32_t nvm() const { return (uint32_t)words[1] | (uint32_t)words[2] << 16; }
  uint32_t orom() const { return (uint32_t)words[3] | (uint32_t)words[4] << 16; }
};

// Locates the TLV in the device's shadow RAM, checks its length, then copies its data into a
// buffer owned by `rev`. Pass a fresh object: a second call on the same one would overwrite the
// pointer and lose the first buffer. If a word read fails, the buffer stays with `rev` and its
// destructor frees it.
NAL_STATUS ReadMinSecRev(NAL_ADAPTER_HANDLE Handle, MinSecRev *rev) {
  NAL_STATUS status = _NalIceSlotFindPfaSubmoduleOffset(Handle, kTlvMinSecRev, nullptr, 0, &rev->offset);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read TLV offset for ID 0x%X \n", status, kTlvMinSecRev);
    return status;
  }
  status = NAL_ICE_SLOT_CALL(Handle, NalGetPfaSubmoduleLength, kTlvMinSecRev, nullptr, 0, &rev->length);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read TLV size for ID 0x%X \n", status, kTlvMinSecRev);
    return status;
  }
  // One update command carries the whole TLV back.
  if (rev->length < kMinSecRevWords || rev->length > ICE_AQ_MAX_BUF_LEN / 2) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Incorrect TlvSize for ID 0x%X\n", kTlvMinSecRev);
    return NAL_MIN_SREV_NOT_UPDATED;
  }
  rev->words = (uint16_t *)NAL_ALLOC(rev->length * sizeof(uint16_t));
  if (!rev->words) return NAL_NOT_ENOUGH_SPACE;
  for (uint32_t i = 0; i < rev->length; i++) {
    status = NalReadEeprom16(Handle, rev->offset + i, &rev->words[i]);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read TLV value for ID 0x%X \n", status, kTlvMinSecRev);
      return status;
    }
  }
  return NAL_SUCCESS;
}

}  // namespace

// Erases one module and waits for the firmware's completion event, since acceptance of the command
// does not yet mean that the erase is done. Module 0 is refused, and so is a module without a
// pointer offset, as the command addresses the module by that pointer.
NAL_STATUS _NalIceEraseFlashModuleFpa(NAL_ADAPTER_HANDLE Handle, uint32_t Module) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t pointer = 0;
  bool took = false;
  if (Module == 0 || !_NalIceIsFlashModuleSupported(Handle, Module) ||
      _NalIceGetFlashModulePointerOffset(Handle, Module, &pointer)) {
    status = NAL_INVALID_PARAMETER;
  } else {
    status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  }
  if (!status) {
    if (ice_aq_erase_nvm(hw, (uint16_t)pointer, nullptr)) {
      status = NAL_FLASH_ERASE_FAILED;
    } else {
      status = _NalIceWaitForEventCompletion(Handle, ice_aqc_opc_nvm_erase);
      if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: %s %x \n", "Erase completion failed", status);
    }
  }
  // Reached on every path after the queue was acquired, including those that never asked for
  // ownership. `took` starts false so that this call can tell them apart.
  _NalIceGiveNvmBack(Handle, &took);
  _NalIceReleaseToolsAq(Handle);
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: NVM module %d erase failed 0x%X\n", Module, status);
  return status;
}

// Writes an image page by page from the start of a module, waiting for each page's completion, and
// then activates it if the flags ask for that. It does not erase, so the caller has to run the
// erase first, as _NalIceUpdateFlashModuleEx does. The size is passed by pointer but is only read.
NAL_STATUS _NalIceWriteFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image, uint32_t *Size,
                                   uint32_t Flags) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: NVM module %d write failed 0x%X\n", Module, status);
    return status;
  }
  uint32_t module_size = 0, pointer = 0;
  if (!_NalIceIsFlashModuleSupported(Handle, Module) || !Image || !Size || *Size == 0 ||
      _NalIceSlotGetFlashModuleSize(Handle, Module, &module_size) || *Size > module_size)
    status = NAL_INVALID_PARAMETER;
  // Module 0 has no pointer lookup and is addressed with pointer 0. The lookup failing for another
  // module is a parameter error, raised before anything is sent.
  if (!status && Module != 0 && _NalIceGetFlashModulePointerOffset(Handle, Module, &pointer))
    status = NAL_INVALID_PARAMETER;
  bool took = false;
  if (!status) status = _NalIceTakeNvmOwnership(Handle, 1, &took);

  // Debug firmware serves the flash to the CSR mailbox only while this is set.
  bool debug_window = !status && _NalIceGetFlashMode(Handle) == NAL_FLASH_MODE_DEBUG && hw->tools_queue_in_csrs;
  if (debug_window) wr32(hw, NAL_ICE_DEBUG_FLASH_WRITE_REG, rd32(hw, NAL_ICE_DEBUG_FLASH_WRITE_REG) | 1);

  const uint8_t flags = PageFlags(Flags);
  // `Size` may be null when the parameter check failed, so it is read only with a good status. A
  // size of 0 also keeps the loop from running.
  const uint32_t size = status ? 0 : *Size;
  uint32_t repeats = 0;
  uint8_t reset_bit = 0;
  for (uint32_t offset = 0, page = 0; !status && offset < size; page++) {
    // For 10000 bytes the pages are 4096, 4096 and 1808 long. The third starts at 8192 and ends
    // exactly at 10000, which makes it the last one.
    const uint32_t length = size - offset < kPage ? size - offset : kPage;
    const bool last = offset + length >= size;
    NalDebugPrint(NAL_DEBUG_FLASH, "Updating page %d...\n", page);
    if (ice_aq_update_nvm(hw, (uint16_t)pointer, offset, (uint16_t)length, (void *)(Image + offset), last, false, flags,
                          nullptr)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: ice_aq_update_nvm page %d failed\n", page);
      // Three failed commands are repeated and the fourth ends the write, wherever in the module
      // they happen.
      if (++repeats > kMaxPageRepeats) {
        status = NAL_AQ_COMMAND_FAILED;
        break;
      }
      NalDebugPrint(NAL_DEBUG_FLASH, "Reacquire NVM semaphore\n");
      // Ownership is given up and taken again before the repeat. If it cannot be regained,
      // `status` ends the loop and the page is not sent again.
      _NalIceGiveNvmBack(Handle, &took);
      ice_usec_delay(hw, 50);
      status = _NalIceTakeNvmOwnership(Handle, 1, &took);
      // Cancels the loop's page++, so the same page number is logged again. On page 0 the unsigned
      // value wraps and the increment brings it back to 0. `offset` has not moved, so the same
      // bytes are resent.
      page--;
      continue;
    }
    // A failed completion is not repeated, unlike a rejected command: its status ends the loop.
    // Only the NVM module passes `reset_bit`, because only its write decides which reset the
    // device needs.
    status = _NalIceWaitForNvmUpdateCompletion(Handle, (uint16_t)pointer, offset, (uint16_t)length,
                                               Module == kModuleNvm ? &reset_bit : nullptr);
    offset += length;
  }
  // The bit as it stands after the last page selects the reset: set means PERST is enough, clear
  // means a power cycle. With the queue in the CSRs the stored type is left untouched.
  if (!status && Module == kModuleNvm && !hw->tools_queue_in_csrs) {
    hw->reset_type_required = reset_bit ? NAL_ICE_RESET_PERST : NAL_ICE_RESET_POR;
    NalDebugPrint(NAL_DEBUG_FLASH, reset_bit ? "Required reset type: PERST\n" : "Required reset type: POR\n");
  }
  // `debug_window` remembers that the bit was set on entry, so it is cleared after a failed write
  // as well. This happens before the activation and before ownership is returned.
  if (debug_window) wr32(hw, NAL_ICE_DEBUG_FLASH_WRITE_REG, rd32(hw, NAL_ICE_DEBUG_FLASH_WRITE_REG) & ~1u);
  if (!status) NalDebugPrint(NAL_DEBUG_FLASH, "Flash module update complete.\n");

  // Only a module written to its end is activated.
  if (!status && (Flags & kActivateAny)) {
    status = _NalIceWriteActivate(Handle, Flags);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "Write activate function failed with error 0x%x\n", status);
  }
  _NalIceGiveNvmBack(Handle, &took);
  _NalIceReleaseToolsAq(Handle);
  if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: NVM module %d write failed 0x%X\n", Module, status);
  return status;
}

// Runs the whole sequence for one module: range checks, merge of a partial update with the
// device's content, rollback check, erase, write. The tools queue is acquired here and again
// inside the erase and write steps, so this relies on nested acquires being matched by nested
// releases.
NAL_STATUS _NalIceUpdateFlashModuleEx(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset,
                                      const uint8_t *Buffer, uint32_t *Size, uint32_t Flags) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Module == 0 || !_NalIceIsFlashModuleSupported(Handle, Module)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Flash module unsupported or module == SHADOW RAM");
    return NAL_INVALID_PARAMETER;
  }
  if (!Buffer || !Size || *Size == 0) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t module_size = 0, flash_size = 0;
  uint8_t *whole = nullptr;
  const uint8_t *data = Buffer;
  uint32_t length = *Size;
  status = _NalIceSlotGetFlashModuleSize(Handle, Module, &module_size);
  // The size word comes from the NVM: a module larger than the flash is no module.
  if (!status && (_NalIceSlotGetFlashSize(Handle, &flash_size) || module_size == 0 || module_size > flash_size))
    status = NAL_FLASH_BAD_IMAGE;
  // Testing `Offset` first keeps the subtraction from wrapping. With a module of 0x10000 bytes and
  // an offset of 0xF000, at most 0x1000 bytes are accepted. This path returns the plain bad-image
  // status, not the one built from the module number.
  if (!status && (Offset >= module_size || *Size > module_size - Offset)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Requested Offset + BufferSize overlaps module size 0x%X\n", module_size);
    _NalIceReleaseToolsAq(Handle);
    return NAL_FLASH_BAD_IMAGE;
  }
  if (!status && Offset != 0) {
    // A part of the module: the rest is carried over from the device.
    whole = (uint8_t *)NAL_ALLOC(module_size);
    // The merged copy is finished before the rollback and the erase, so a failed allocation or
    // read leaves the module's flash as it was.
    if (!whole) {
      status = NAL_NOT_ENOUGH_SPACE;
    } else {
      memset(whole, 0xFF, module_size);
      status = NAL_ICE_SLOT_CALL(Handle, NalReadFlashModule, Module, 0, whole, module_size);
      if (!status) {
        memcpy(whole + Offset, Buffer, *Size);
        data = whole;
        length = module_size;
      }
    }
  }
  // The order matters: a pending update is dealt with first, and each step runs only if the one
  // before succeeded. Once the erase has started, a failure can leave the module without valid
  // content.
  if (!status) status = _NalIceCheckAndPerformRollback(Handle, Flags);
  if (!status) status = _NalIceEraseFlashModuleFpa(Handle, Module);
  if (!status) status = _NalIceWriteFlashModule(Handle, Module, data, &length, Flags);
  if (whole) NAL_FREE(whole);
  _NalIceReleaseToolsAq(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", Module, status);
    // The cause is only logged. The caller gets the module number instead, for example base + 14
    // for the NVM module.
    return NAL_FIRMWARE_RESULT_BASE + Module;
  }
  // Only the NVM module can report that a reset is due, since only its write sets the required
  // type.
  return Module == kModuleNvm ? ResetResult(hw) : NAL_SUCCESS;
}

NAL_STATUS _NalIceUpdateFlashModule(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, const uint8_t *Buffer,
                                    uint32_t Size) {
  // Bit 0x80 is one of those PageFlags passes on to the update command. The three special modules
  // add their activation bit to it, so they are activated right after the write, while other
  // modules are written without an activation.
  uint32_t flags = 0x80;
  if (Module == kModuleNvm) flags = 0x1080;
  if (Module == kModuleOrom) flags = 0x2080;
  if (Module == kModuleNetlist) flags = 0x4080;
  uint32_t size = Size;
  return _NalIceUpdateFlashModuleEx(Handle, Module, Offset, Buffer, &size, flags);
}

// Takes the modules out of a combined image in ascending order, writes them without activating
// any, then activates the written ones with one command and normally resets the firmware.
// Activation comes last so that a failure part-way does not switch the device to a mixed set of
// modules.
NAL_STATUS _NalIceWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                          uint32_t Flags, NAL_PROGRESS_CALLBACK Progress) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Image) return NAL_INVALID_PARAMETER;
  // There is one slot for each number from 1 to 26, so the list cannot overflow even if every
  // module is supported.
  uint32_t modules[kLastModule];
  uint32_t count = 0;
  for (uint32_t m = kFirstModule; m <= kLastModule; m++)
    if (_NalIceIsFlashModuleSupported(Handle, m)) modules[count++] = m;
  if (count == 0) return NAL_INVALID_PARAMETER;
  // Clears the result of an earlier update. Without this, a run that skips the NVM module could
  // report a reset that it did not cause.
  hw->reset_type_required = NAL_ICE_RESET_NONE;
  const bool recovery = _NalIceIsRecoveryMode(Handle);
  bool fix_checksum = false;
  NAL_STATUS status = NAL_SUCCESS;
  uint32_t activate = 0;
  for (uint32_t i = 0; i < count && !status; i++) {
    const uint32_t m = modules[i];
    // In recovery mode the option ROM is left out even when the flags do not ask for it.
    if (m == kModuleOrom && ((Flags & kSkipOrom) || recovery)) continue;
    if (m == kModuleNetlist && (Flags & kSkipNetlist)) continue;
    NalDebugPrint(NAL_DEBUG_FLASH, "Updating module 0x%X%s.\n", m, ModuleName(m));
    uint8_t *module = nullptr;
    uint32_t module_size = 0;
    status = _NalIceGetModuleFromComboImage(Handle, m, Image, ImageSize, &module, &module_size);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Cannot get module %d from image\n", status, m);
      break;
    }
    if (m == kModuleNvm && (Flags & kEarlyFwWorkaround) && _NalIceIsEarlyFirmware(Handle)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "CVL FW version alpha 2 or alpha 2.1 or CPK alpha detected");
      // The workaround bit has done its work and is dropped, so later calls do not receive it.
      // `fix_checksum` remembers that the shadow RAM in the image was altered.
      Flags &= ~kEarlyFwWorkaround;
      fix_checksum = true;
      status = _NalIceApplyUpdateWorkaround(Handle, module, module_size);
      if (status) break;
    }
    // Every written module is activated together once all of them are written.
    uint32_t size = module_size;
    status = _NalIceUpdateFlashModuleEx(Handle, m, 0, module, &size, Flags & ~kActivateAny);
    // A required reset is not an error here. The type stays in `hw`, and the function's final
    // return reports it.
    if (IsResetResult(status)) status = NAL_SUCCESS;
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Failed updating module %d\n", status, m);
      break;
    }
    if (m == kModuleNvm) activate |= kActivateNvm;
    if (m == kModuleOrom) activate |= kActivateOrom;
    if (m == kModuleNetlist) activate |= kActivateNetlist;
    // The share is counted over all supported modules, skipped ones included, though a skipped
    // module makes no call. With three modules and the second one skipped, the callback sees 33
    // and then 100.
    if (Progress) Progress((100 * (i + 1)) / count);
  }
  // Modules written before the failure stay written but are not activated by this call.
  if (status) return status;
  // The patched TLV words no longer match the checksum that came with the image, so it is
  // recomputed after the writes and before the new bank is activated.
  if (fix_checksum) {
    status = _NalIceUpdateShadowRamSwChecksum(Handle);
    if (status) return status;
  }
  if (activate) {
    // Activation bits from the caller are replaced by those of the modules actually written, so a
    // skipped module is not activated.
    status = _NalIceWriteActivate(Handle, (Flags & ~kActivateAny) | activate);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Write activate function failed with error 0x%x\n", status);
      return status;
    }
    if (!(Flags & kNoFirmwareReset)) {
      status = NAL_ICE_SLOT_CALL(Handle, NalResetAdapterEx, kEmpResetType);
      if (status) {
        NalDebugPrint(NAL_DEBUG_FLASH, "Activate new firmware cmd failed with error 0x%x\n", status);
        return status;
      }
    }
  }
  return ResetResult(hw);
}

// Polls until the low two bits of the reset status register are zero and, when the queue lives in
// the CSRs, until its enable bit is set as well. Both outcomes then wait another five seconds, so
// even an immediate success takes that long.
NAL_STATUS _NalIceWaitForResetCompletion(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  for (uint32_t waited = 0;; waited += kResetPollMs) {
    bool done = (rd32(hw, kResetStatusReg) & 0x3) == 0;
    if (done && hw->tools_queue_in_csrs) done = (rd32(hw, kCsrEnableReg) & 1) != 0;
    if (done) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Reset completed \n");
      ice_msec_delay(hw, kResetSettleMs);
      return NAL_SUCCESS;
    }
    // The test is "greater than", so polls happen at 0, 500 and so on up to 30500 ms of
    // accumulated delay, and the last of them gives up if the reset is still not finished.
    if (waited > kResetBudgetMs) {
      ice_msec_delay(hw, kResetSettleMs);
      return NAL_ADAPTER_RESET_FAILED;
    }
    ice_msec_delay(hw, kResetPollMs);
  }
}

// Asks the firmware for the reset that starts activated banks and waits for it to finish. The
// queue and NVM ownership are held across the reset and given back afterwards, whether it
// succeeded or not.
NAL_STATUS _NalIceActivateNewFirmware(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !NAL_CHECK_HANDLE_TAG(Handle)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAqLogged(Handle, NAL_DEBUG_FLASH);
  if (status) return status;
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (!status && ice_aq_nvm_update_empr(hw)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: EMP reset failed\n");
    status = NAL_AQ_COMMAND_FAILED;
  }
  if (!status) {
    status = _NalIceWaitForResetCompletion(Handle);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: EMP reset was not finished\n");
  }
  _NalIceGiveNvmBack(Handle, &took);
  NalDebugPrint(NAL_DEBUG_FLASH, "Releasing Tools Q\n");
  _NalIceReleaseToolsAq(Handle);
  return status;
}

bool _NalIceIsEarlyFirmware(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  char text[64];
  // The version text is discarded and only the call's success counts. A device whose version
  // cannot be read is treated as not being early firmware, so the image is not patched for it.
  if (!hw || _NalIceGetFirmwareVersion(Handle, text)) return false;
  // The firmware the workaround is for reports FW 1.7, API 1.3 in debug mode.
  return hw->fw_maj_ver == 1 && hw->fw_min_ver == 7 && hw->api_maj_ver == 1 && hw->api_min_ver == 3 &&
         hw->fw_debug_mode;
}

bool _NalIceIsOptInSupported(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  char text[64];
  if (!hw || _NalIceGetFirmwareVersion(Handle, text)) {
    NalDebugPrintUnprefixed("Could not get FW version.");
    return false;
  }
  // 3.0 is later than 2.1 although its minor number is lower.
  bool supported = hw->fw_maj_ver > 2 || (hw->fw_maj_ver == 2 && hw->fw_min_ver >= 1);
  NalDebugPrint(NAL_DEBUG_FLASH, "%s return %s \n", "_NalIceIsOptInSupported", supported ? "TRUE" : "FALSE");
  return supported;
}

// Adds the pending bits to *Flags without clearing it first, so the caller must set it to a known
// value, as the rollback check does with 0.
NAL_STATUS _NalIceIsPendingUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t *Flags) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Flags) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAqLogged(Handle, NAL_DEBUG_FLASH);
  if (status) return status;
  ice_hw_common_caps *caps = &hw->dev_caps.common_cap;
  // The cached bits are cleared before the refresh so that a bit left from an earlier query cannot
  // be reported as still pending.
  caps->nvm_update_pending_nvm = caps->nvm_update_pending_orom = caps->nvm_update_pending_netlist = 0;
  if (_NalIceRefreshDeviceCapabilities(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Can't get device capabilities \n");
    status = NAL_AQ_COMMAND_FAILED;
  } else {
    if (caps->nvm_update_pending_nvm) *Flags |= NAL_ICE_PENDING_NVM;
    if (caps->nvm_update_pending_orom) *Flags |= NAL_ICE_PENDING_OROM;
    if (caps->nvm_update_pending_netlist) *Flags |= NAL_ICE_PENDING_NETLIST;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Runs before each module's erase. The pending query is made even when rollback is not allowed,
// and its failure stops the update. A pending update without kAllowRollback is not an error: the
// function returns success and leaves it alone.
NAL_STATUS _NalIceCheckAndPerformRollback(NAL_ADAPTER_HANDLE Handle, uint32_t Flags) {
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  if (_NalIceIsRecoveryMode(Handle)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Device is in recovery  mode, rollback is not supported\n");
    return NAL_SUCCESS;
  }
  uint32_t pending = 0;
  NAL_STATUS status = _NalIceIsPendingUpdate(Handle, &pending);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Pending Update function is failed with error 0x%x\n", status);
    return status;
  }
  if ((Flags & kAllowRollback) && pending) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Rollback is required to update new image\n");
    // The rollback bit goes alone, without the module activation bits.
    status = _NalIceWriteActivate(Handle, kRollbackActivation);
    if (status) NalDebugPrint(NAL_DEBUG_FLASH, "Write activate function failed with error 0x%x\n", status);
  }
  return status;
}

NAL_STATUS _NalIceIsEomDone(NAL_ADAPTER_HANDLE Handle, uint8_t *Done) {
  if (!Done) return NAL_INVALID_PARAMETER;
  *Done = 0;
  uint16_t pointer = 0, marker = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kWordFactorySettings, &pointer);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Could not read Factory Settings word.\n");
    return status;
  }
  // The low 15 bits of the word are a page number and the top bit is masked off. The marker lies 4
  // bytes into that page: a word of 0x8012 gives 0x12 * 4096 + 4 = 0x12004. The largest page
  // number still fits in 32 bits.
  status = _NalIceSlotReadFlash16(Handle, (uint32_t)(pointer & 0x7FFF) * kPage + 4, &marker);
  if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Could not read Password word from the flash.\n");
    return status;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Password word: 0x%x\n", marker);
  *Done = marker == kEomDoneMarker;
  return NAL_SUCCESS;
}

// Compares the headers of the image's signed modules with the device and with its minimal
// revisions, without writing anything. `Checks` selects the comparisons. The first mismatch sets
// `status`, which skips the remaining checks and ends the module loop.
NAL_STATUS _NalIceValidateImageForUpdate(NAL_ADAPTER_HANDLE Handle, uint32_t Checks, const uint8_t *Image,
                                         uint32_t ImageSize) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Image) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  bool took = false;
  MinSecRev minrev;
  bool have_minrev = false;
  if (_NalIceIsOptInSupported(Handle)) {
    status = _NalIceTakeNvmOwnership(Handle, 1, &took);
    if (!status) status = ReadMinSecRev(Handle, &minrev);
    // If opt-in is supported but the TLV cannot be read, `status` is set and the module loop does
    // not run at all. Inside the loop, a false value therefore means that opt-in is not supported.
    have_minrev = status == NAL_SUCCESS;
  } else {
    NalDebugPrint(NAL_DEBUG_FLASH, "OPT-IN is not supported\n");
  }
  const bool recovery = _NalIceIsRecoveryMode(Handle);
  uint8_t key_device[kSigningKeyBytes];
  for (uint32_t m = kFirstModule; !status && m <= kLastModule; m++) {
    if (!_NalIceIsFlashModuleSigned(Handle, m)) continue;
    if (m == kModuleOrom && !(Checks & kCheckOrom)) continue;
    uint8_t *module = nullptr;
    uint32_t size = 0, device_size = 0;
    status = _NalIceGetModuleFromComboImage(Handle, m, Image, ImageSize, &module, &size);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Cannot get module %d from image\n", status, m);
      break;
    }
    // The size is zeroed on failure, which the test below turns into a read error for modules with
    // the header near their end. The NVM module has its header at 0 and does not need the size.
    if (_NalIceSlotGetFlashModuleSize(Handle, m, &device_size)) device_size = 0;
    // Where the header lies, in the image's module and in the device's.
    const uint32_t hdr = m == kModuleNvm ? 0 : (size >= kHeaderFromEnd ? size - kHeaderFromEnd : UINT32_MAX);
    // An image module shorter than 660 bytes has no room for a header, and `hdr` marks that with
    // UINT32_MAX. On the device side the short size is refused here, before the subtraction below
    // could wrap.
    if (m != kModuleNvm && device_size < kHeaderFromEnd) {
      status = NAL_FLASH_READ_FAILED;
      break;
    }
    const uint32_t dev_hdr = m == kModuleNvm ? 0 : device_size - kHeaderFromEnd;
    struct Field {
      uint32_t check, at, bytes;
      const char *name;
    };
    const Field fields[] = {{kCheckLadId, kHdrLadId, 4, "LAD ModuleID"},
                            {kCheckModuleSize, kHdrModuleSize, 4, "Module Size"}};
    for (const Field &f : fields) {
      if (status || !(Checks & f.check)) continue;
      // The marker is tested first and the sum is made in 64 bits, so a header offset cannot wrap
      // past the check. For a module of 100000 bytes the header starts at 99340, and the LAD field
      // covers bytes 99400 to 99403.
      if (hdr == UINT32_MAX || (uint64_t)hdr + f.at + f.bytes > size) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Searching for %s beyond the buffer size\n", f.name);
        status = NAL_FLASH_BAD_IMAGE;
        // Leaves only the field loop. The status just set keeps the later checks of this module
        // from running.
        break;
      }
      uint8_t dev[4];
      if (ReadDeviceField(Handle, m, dev_hdr + f.at, dev, 4)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read %s for module %d\n", NAL_FLASH_READ_FAILED, f.name,
                      m);
        status = NAL_FLASH_BAD_IMAGE;
      } else if (Le32(dev) != Le32(module + hdr + f.at)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: %s for module %d do not match\n", NAL_FLASH_BAD_IMAGE, f.name, m);
        status = NAL_FLASH_BAD_IMAGE;
      }
    }
    if (!status && (Checks & kCheckSecRev)) {
      if (hdr == UINT32_MAX || (uint64_t)hdr + kHdrSecRev + 4 > size) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Searching for Security Revision beyond the buffer size\n");
        status = NAL_FLASH_BAD_IMAGE;
        break;
      }
      const uint32_t image_rev = Le32(module + hdr + kHdrSecRev);
      const uint16_t valid_bit = m == kModuleNvm ? kMinSecRevValidNvm : kMinSecRevValidOrom;
      uint32_t device_rev = 0;
      // The TLV's minimum counts only if its valid bit is set in words[0]. Otherwise the revision
      // in the device's own module header is the limit.
      if (have_minrev && (minrev.words[0] & valid_bit)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "Image Security Revision will be compared with MinSecRev as it's valid\n");
        device_rev = m == kModuleNvm ? minrev.nvm() : minrev.orom();
      } else {
        NalDebugPrint(NAL_DEBUG_FLASH,
                      "Image Security Revision will be compared with Security Revision from CSS header\n");
        uint8_t dev[4];
        if (ReadDeviceField(Handle, m, dev_hdr + kHdrSecRev, dev, 4)) {
          status = NAL_FLASH_BAD_IMAGE;
          break;
        }
        device_rev = Le32(dev);
      }
      if (recovery) {
        if (image_rev < device_rev) {
          NalDebugPrint(NAL_DEBUG_FLASH,
                        "Image Security Revision - %d is lower than Security Revision on device - %d \n", image_rev,
                        device_rev);
          break;
        }
      } else {
        // The firmware may have been told to accept any revision: it says so
        // in the capabilities it reports now.
        const bool checked =
            _NalIceRefreshDeviceCapabilities(Handle) != NAL_SUCCESS || !hw->dev_caps.common_cap.cap80_bit1;
        // A failed capability refresh counts as checking enabled, so the revision is enforced when
        // the firmware's setting is unknown.
        NalDebugPrint(NAL_DEBUG_FLASH, checked ? "FW enables sec_rev check\n" : "FW disables sec_rev check\n");
        // An equal revision passes, so the image already on the device can be installed again.
        if (checked && image_rev < device_rev) {
          NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Module %d has Security Revision lower than on device\n",
                        NAL_LOWER_SECURITY_REVISION, m);
          status = NAL_LOWER_SECURITY_REVISION;
        }
      }
    }
    if (!status && (Checks & kCheckDeviceId)) {
      if (hdr == UINT32_MAX || (uint64_t)hdr + kHdrDeviceId + 2 > size) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Searching for Device ID beyond the buffer size\n");
        status = NAL_FLASH_BAD_IMAGE;
      } else {
        // This ID is compared with the adapter's own device ID, not with the header stored in the
        // device's flash.
        uint16_t id = (uint16_t)(module[hdr + kHdrDeviceId] | module[hdr + kHdrDeviceId + 1] << 8);
        if (id != _NalHandleToStructurePointer(Handle)->DeviceId) {
          NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Device ID for module %d do not match\n", NAL_FLASH_BAD_IMAGE, m);
          status = NAL_FLASH_BAD_IMAGE;
        }
      }
    }
    if (!status && (Checks & kCheckSigningKey)) {
      // The key covers header bytes 128 to 387 and must lie wholly inside the image module before
      // the comparison reads it.
      if (hdr == UINT32_MAX || (uint64_t)hdr + kHdrSigningKey + kSigningKeyBytes > size) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Searching for Signing Key beyond the buffer size\n");
        status = NAL_FLASH_BAD_IMAGE;
      } else if (ReadDeviceField(Handle, m, dev_hdr + kHdrSigningKey, key_device, kSigningKeyBytes)) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read module %d RSA Private Key\n", NAL_FLASH_READ_FAILED,
                      m);
        status = NAL_FLASH_BAD_IMAGE;
      } else if (memcmp(module + hdr + kHdrSigningKey, key_device, kSigningKeyBytes) != 0) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: RSA Private Key for module %d do not match\n", NAL_FLASH_BAD_IMAGE,
                      m);
        status = NAL_FLASH_BAD_IMAGE;
      }
    }
  }
  _NalIceGiveNvmBack(Handle, &took);
  return status;
}

// Raises the minimal revisions to those of the modules on the device, for the modules named in
// `Mask`. The TLV is read, changed in memory and written back under one NVM ownership, and the
// checksum is updated before ownership is returned.
NAL_STATUS _NalIceUpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Mask) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // Unknown bits reject the whole request, even when a supported module is named beside them.
  if (Mask & ~(kMaskOrom | kMaskNvm)) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Modules passed to function as an argument are not supported \n");
    return NAL_INVALID_PARAMETER;
  }
  if (!(Mask & (kMaskOrom | kMaskNvm))) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Any of supported modules weren't passed to function as an argument\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  MinSecRev rev;
  if (!status) status = ReadMinSecRev(Handle, &rev);
  bool changed = false;
  // A module's revision on the device becomes its minimum (words `first`
  // and `first` + 1, marked valid by `valid`) unless it is below the one kept.
  auto adopt = [&](uint32_t module, uint32_t offset, uint32_t minimum, int first, uint16_t valid) {
    uint8_t b[4];
    if (ReadDeviceField(Handle, module, offset, b, 4)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read module %d Security Revision\n", NAL_FLASH_READ_FAILED,
                    module);
      status = NAL_FLASH_READ_FAILED;
    } else if (Le32(b) >= minimum) {
      // The test above also accepts an equal revision, so a minimum that was stored but not marked
      // valid becomes valid. A revision of 0x00010005 is stored as 0x0005 followed by 0x0001.
      rev.words[first] = (uint16_t)Le32(b);
      rev.words[first + 1] = (uint16_t)(Le32(b) >> 16);
      rev.words[0] |= valid;
      changed = true;
      NalDebugPrint(NAL_DEBUG_FLASH, "MinSecRev will be updated for module %d\n", module);
    }
  };
  if (!status && (Mask & kMaskNvm)) adopt(kModuleNvm, kHdrSecRev, rev.nvm(), 1, kMinSecRevValidNvm);
  // A failed read for the NVM module has set `status` through the lambda, so the option ROM is not
  // tried and nothing is written back.
  if (!status && (Mask & kMaskOrom)) {
    uint32_t size = 0;
    // The size is checked before it is used below, since a module under 620 bytes would make the
    // offset wrap.
    if (_NalIceSlotGetFlashModuleSize(Handle, kModuleOrom, &size) || size < kOromSecRevFromEnd) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Could not read module %d size\n", NAL_FLASH_READ_FAILED, kModuleOrom);
      status = NAL_FLASH_READ_FAILED;
    } else {
      adopt(kModuleOrom, size - kOromSecRevFromEnd, rev.orom(), 3, kMinSecRevValidOrom);
    }
  }
  if (!status && !changed) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Sec Rev won't be updated for any module\n");
    status = NAL_MIN_SREV_NOT_UPDATED;
  }
  if (!status) {
    // The length is in bytes, so five words make 10. The complete data read earlier goes back,
    // which preserves words past the fifth that this code does not interpret.
    if (ice_aq_update_nvm(hw, kTlvMinSecRev, 2, (uint16_t)(2 * rev.length), rev.words, false, true, 0, nullptr)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Admin Queue command failed: %s (%s)\n", "ICE_ERR_AQ_ERROR",
                    _NalIceGetLastAqErrorText(hw));
      status = NAL_AQ_COMMAND_FAILED;
    } else if (NalUpdateEepromChecksum(Handle)) {
      // The TLV has already been written at this point, so this status does not mean that the old
      // minimum is still in place.
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to update checksum \n");
      status = NAL_FW_CHECKSUM_INVALID;
    }
  }
  _NalIceGiveNvmBack(Handle, &took);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Copies selected TLVs from the device into the image's NVM module, changing the caller's buffer
// in place. After a failure the buffer may be partly patched, so it must not be written to the
// device; the caller stops the update in that case.
NAL_STATUS _NalIceApplyUpdateWorkaround(NAL_ADAPTER_HANDLE Handle, uint8_t *Module, uint32_t Size) {
  if (!Module || Size == 0) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Invalid argument");
    return NAL_INVALID_PARAMETER;
  }
  // The copy must at least contain the word at ICE_SR_PFA_PTR, from which the TLV area is found.
  // The check also keeps the subtraction below from wrapping.
  if (Size <= kModuleSrOffset + 2 * (ICE_SR_PFA_PTR + 1)) return NAL_EEPROM_BAD_IMAGE;
  uint16_t *sr = (uint16_t *)NAL_ALLOC(Size - kModuleSrOffset);
  if (!sr) return NAL_NOT_ENOUGH_SPACE;
  // An odd last byte is left out, so the loop does not read past the module's end.
  const uint32_t sr_words = (Size - kModuleSrOffset) / 2;
  for (uint32_t i = 0; i < sr_words; i++)
    sr[i] = (uint16_t)(Module[kModuleSrOffset + 2 * i] | Module[kModuleSrOffset + 2 * i + 1] << 8);
  NAL_STATUS status = NAL_SUCCESS;
  for (uint16_t tlv : kWorkaroundTlvs) {
    uint32_t dev_offset = 0, dev_len = 0, img_offset = 0, img_len = 0;
    // A null buffer makes the lookup use the device, while the calls below search the image copy.
    // A TLV that the device lacks or holds empty is skipped, as there is nothing to carry over.
    if (_NalIceSlotFindPfaSubmoduleOffset(Handle, tlv, nullptr, 0, &dev_offset) ||
        NAL_ICE_SLOT_CALL(Handle, NalGetPfaSubmoduleLength, tlv, nullptr, 0, &dev_len) || dev_len == 0)
      continue;
    // A TLV present on the device must exist in the image with the same length. Words are replaced
    // one for one, so a different length would run into the neighbouring data or leave part of the
    // old content.
    if (_NalIceSlotFindPfaSubmoduleOffset(Handle, tlv, sr, sr_words, &img_offset) ||
        NAL_ICE_SLOT_CALL(Handle, NalGetPfaSubmoduleLength, tlv, sr, sr_words, &img_len) || img_len != dev_len ||
        (uint64_t)img_offset + img_len > sr_words) {
      status = NAL_EEPROM_BAD_IMAGE;
      break;
    }
    for (uint32_t i = 0; i < dev_len && !status; i++) {
      uint16_t w = 0;
      status = NalReadEeprom16(Handle, dev_offset + i, &w);
      // The new word goes into the module's bytes, low byte first, while `sr` serves only for
      // lookups. Word offset 0x100 lands at byte 704 + 512 = 1216.
      uint8_t *at = Module + kModuleSrOffset + 2 * (img_offset + i);
      at[0] = (uint8_t)w;
      at[1] = (uint8_t)(w >> 8);
    }
    if (status) break;
  }
  NAL_FREE(sr);
  return status;
}
