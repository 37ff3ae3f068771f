// NAL module 3's flash bookkeeping: where the flash window lies, the
// bit-banged wire the core identifies the part over, the size the
// configuration allows, the opcode register and the flash ownership shared
// with the firmware.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/module_i.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_slots.h"
#include "src/efi2/nalos.h"

namespace {

// Bits 0 to 3 are the wires that are toggled by hand; the others arbitrate the access and report
// its state. Data-in is bit 3, which DataInShift below has to match.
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
// Where the flash-image writer starts on the X540: past the shadow copy's
// header sector.
constexpr uint32_t kX540ImageOffset = 8192;

uint32_t ReadReg(NAL_ADAPTER_HANDLE Handle, uint32_t reg) {
  uint32_t value = 0;
  NalReadMacRegister32(Handle, reg, &value);
  return value;
}

uint32_t FlaRegister(NAL_ADAPTER_HANDLE Handle) { return IXGBE_MVAL(_NalIxgbeGetHw(Handle), IXGBE_FLA_IDX); }

// A transaction inside a longer operation that already owns the flash leaves
// that ownership as it found it: only what the hook took is given back.
NAL_STATUS _NalIxgbeFlashBeforeAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_FLASH_INFO &info = _NalHandleToStructurePointer(Handle)->FlashInfo;
  const bool held = info.ReadOwnershipHeld || info.WriteOwnershipHeld;
  NAL_STATUS status = held ? NAL_SUCCESS : NalAcquireFlashOwnership(Handle, NAL_FLASH_OWNERSHIP_READ);
  // NAL_NOT_IMPLEMENTED is taken as no ownership needed and the access goes on, but
  // FlashHookOwnership is then false, so the after hook releases nothing.
  if (status != NAL_SUCCESS && status != NAL_NOT_IMPLEMENTED) return status;
  block->FlashHookOwnership = !held && status == NAL_SUCCESS;
  uint32_t fla = FlaRegister(Handle);
  NalWriteMacRegister32(Handle, fla, ReadReg(Handle, fla) | kFlaRequest);
  bool granted = false;
  for (uint32_t i = 0; i < kGrantAttempts && !granted; i++) {
    granted = (ReadReg(Handle, fla) & kFlaGrant) != 0;
    if (!granted) NalDelayMicroseconds(kGrantStepUs);
  }
  // The access goes on; what it reads proves nothing, which a proof asks.
  if (!granted) block->FlashGrantMissed = true;
  // Read again because the register may have changed since the request. The transaction starts
  // from fixed levels: the chip select bit set, data out and clock at 0.
  uint32_t value = ReadReg(Handle, fla);
  value |= kFlaChipSelect;
  value &= ~(kFlaDataOut | kFlaClock);
  NalWriteMacRegister32(Handle, fla, value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeFlashAfterAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t fla = FlaRegister(Handle);
  // The request bit is dropped while the ownership is still held; the other way round, the next
  // owner could find the wire still requested. Clearing the flag afterwards keeps a second call
  // from releasing twice.
  NalWriteMacRegister32(Handle, fla, ReadReg(Handle, fla) & ~kFlaRequest);
  if (block->FlashHookOwnership) NalReleaseFlashOwnership(Handle);
  block->FlashHookOwnership = false;
  return NAL_SUCCESS;
}

void _NalIxgbeSetFlashOpcodes(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Needs the part already identified, since the opcodes come from it. With a chip erase opcode of
  // 0xC7 and an erase opcode of 0x20 the register value is 0xC720. MACs from the X540 on use the
  // sector opcode, earlier ones the block opcode.
  const NAL_FLASH_PART &part = adapter->FlashInfo.Part;
  uint8_t erase = _NalIxgbeIsX540OrLater(adapter->MacType) ? part.SectorEraseOpcode : part.BlockEraseOpcode;
  uint32_t value = ((uint32_t)part.ChipEraseOpcode << 8) | erase;
  if (ReadReg(Handle, IXGBE_FLOP) != value) {
    NalWriteMacRegister32(Handle, IXGBE_FLOP, value);
    NalDebugPrint(NAL_DEBUG_FLASH, "Wrote %X to FLOP register\n", value);
  }
}

// The flash size the configuration register allows.
uint32_t ConfiguredLimit(NAL_ADAPTER_HANDLE Handle) {
  NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  if (_NalIxgbeIsX550Family(type)) {
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG_X550);
    // The three-bit size code doubles 64 KiB: code 3 gives 0x80000, of which 0x40000 remain
    // without the full-size bit.
    uint32_t limit = 0x10000u << ((config >> 6) & 7);
    // Without the full-size bit the first 256 KiB are not the NVM's; a size
    // code that gives no more than that has nothing to take them from (the
    // difference would wrap to about 4 GiB and limit nothing).
    if (!(config & 0x4) && limit > kFlashOffsetX550) limit -= kFlashOffsetX550;
    return limit;
  }
  uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG);
  // The same reckoning with the code in bits 8 to 10 and 128 KiB withheld: code 7 without the
  // full-size bit gives 0x800000 - 0x20000 = 0x7E0000, while code 0 stays at 0x10000.
  uint32_t limit = 0x10000u << ((config >> 8) & 7);
  if (!(config & 0x2000) && limit > kFlashOffset) limit -= kFlashOffset;
  return limit;
}

// An unmap has to be given the length of the mapping: the stored flash size, or the provisional
// window when no size is known.
uint32_t MappedSize(const NAL_ADAPTER_STRUCTURE *adapter) {
  return adapter->FlashInfo.FlashSize ? adapter->FlashInfo.FlashSize : kProvisionalWindow;
}

NAL_STATUS _NalX550GetFlashInfoFromFirmware(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  // The command number sits at the low end of the first word and the default checksum in its top
  // byte. The same buffer receives the reply, so its 12 bytes are also the room for the answer.
  uint32_t buffer[3] = {(uint32_t)FW_GET_FLASH_INFO_CMD | ((uint32_t)FW_DEFAULT_CHECKSUM << 24), 0, 0};
  if (ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true) != IXGBE_SUCCESS)
    return NAL_HOST_IF_COMMAND_FAILED;
  uint8_t status = 0;
  ixgbe_get_hi_status(hw, &status);
  NalDebugPrint(NAL_DEBUG_FLASH, "Flash info firmware status: %d\n", status);
  uint8_t bytes[12];
  // Takes the words apart lowest byte first, whatever the host's byte order. The size is then put
  // together highest byte first: 00 80 00 00 in bytes 4 to 7 is 0x00800000, or 8 MiB.
  for (int i = 0; i < 12; i++) bytes[i] = (uint8_t)(buffer[i / 4] >> (8 * (i % 4)));
  uint32_t size = ((uint32_t)bytes[4] << 24) | ((uint32_t)bytes[5] << 16) | ((uint32_t)bytes[6] << 8) | bytes[7];
  // Bit 7 of byte 8 says that an id follows; without it the part is looked up under the protected
  // id.
  uint16_t id = (bytes[8] & 0x80) ? (uint16_t)((bytes[9] << 8) | bytes[10]) : NAL_FLASH_ID_PROTECTED;
  const NAL_FLASH_PART *part = NULL;
  _NalFindFlashPartById(&id, &part);
  if (part == NULL) return NAL_FLASH_DOES_NOT_EXIST;
  _NalStoreFlashInfo(_NalHandleToStructurePointer(Handle), part, size);
  // Written after _NalStoreFlashInfo, so that the id looked up above stands in FlashId whatever
  // that call put there.
  _NalHandleToStructurePointer(Handle)->FlashInfo.FlashId = id;
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIxgbeStoreFlashAddress(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint64_t physical = 0;
  if (_NalIxgbeIsX550Family(adapter->MacType)) {
    // A flash window exists when the size code or the full-size bit is set: bits 6 to 8 and bit 2
    // on the X550 family, bits 8 to 10 and bit 13 on the 82599 and X540. It starts 256 KiB or 128
    // KiB past the register window. Other MAC types keep the address 0.
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG_X550);
    if (config & (0x1C0 | 0x4)) physical = adapter->RegisterSetPhysicalAddress + kFlashOffsetX550;
  } else if (adapter->MacType == NAL_MAC_TYPE_IXGBE_82599 || adapter->MacType == NAL_MAC_TYPE_IXGBE_X540) {
    uint32_t config = ReadReg(Handle, IXGBE_FLASH_CONFIG);
    if (config & (0x700 | 0x2000)) physical = adapter->RegisterSetPhysicalAddress + kFlashOffset;
  }
  // A window needs a register window to lie behind.
  if (adapter->RegisterSetPhysicalAddress == 0) physical = 0;
  adapter->FlashInfo.PhysicalAddress = physical;
  NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT, "Flash Physical Address: %08X'%08X\n", (uint32_t)(physical >> 32),
                (uint32_t)physical);
  return physical ? NAL_SUCCESS : NAL_FLASH_DOES_NOT_EXIST;
}

void _NalIxgbeSetupFlashAccess(NAL_ADAPTER_HANDLE Handle) {
  NAL_FLASH_INFO *flash = &_NalHandleToStructurePointer(Handle)->FlashInfo;
  uint32_t fla = FlaRegister(Handle);
  // One register serves for control and data, so the masks alone tell the signals apart. The two
  // hooks must be set as a pair: the first requests the wire and the second gives it back.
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
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  if (!(adapter->InitFlags & NAL_INIT_FLAG_FLASH)) {
    flash->FlashSize = 0;
    flash->DetectedSize = 0;
    flash->FlashId = 0xFFFF;
    flash->Part.FlashId = 0xFFFF;
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  // The getters below call this again and again, so finished work must be recognised. A mapping is
  // one sign of it; X550 parts served by the firmware end without a mapping, so there a stored
  // FlashSize is the sign.
  if (flash->MappedAddress) return NAL_SUCCESS;
  bool x550 = _NalIxgbeIsX550Family(adapter->MacType);
  if (x550 && NalGetFlashMode(Handle) != NAL_FLASH_MODE_NO_FLASH && flash->FlashSize) return NAL_SUCCESS;
  NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT, "Flash Address: %08X'%08X\n",
                (uint32_t)(flash->PhysicalAddress >> 32), (uint32_t)flash->PhysicalAddress);
  if (!flash->PhysicalAddress) return NAL_FLASH_DOES_NOT_EXIST;

  // A window is mapped for the identification before the size is known. It is unmapped with the
  // same length before the real mapping is made.
  _NalMapFlashWindow(adapter, kProvisionalWindow);
  uint32_t mode = x550 ? NalGetFlashMode(Handle) : NAL_FLASH_MODE_NO_SLOT;
  NAL_STATUS status;
  // The X550EM_a asks the firmware in any mode, the rest of its family only in normal mode; other
  // parts are identified over the wire.
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X550EM_A || (x550 && mode == NAL_FLASH_MODE_NORMAL))
    status = _NalX550GetFlashInfoFromFirmware(Handle);
  else
    status = _NalSerialFlashDetectAndIdFlash(Handle);
  NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT, "Flash ID: %04X Size: %08X\n", flash->FlashId, flash->DetectedSize);
  if (status == NAL_SUCCESS) _NalIxgbeSetFlashOpcodes(Handle);

  _NalUnmapFlashWindow(adapter, kProvisionalWindow);
  uint32_t limit = ConfiguredLimit(Handle);
  uint32_t size = flash->DetectedSize;
  // The smaller of part and configuration wins: an 8 MiB part with a limit of 0x7E0000 gets a
  // FlashSize of 0x7E0000, while DetectedSize keeps 0x800000.
  if (size > limit) {
    NalDebugPrint(NAL_DEBUG_FLASH | NAL_DEBUG_INIT,
                  "Physical flash size is larger than EEPROM setting - setting flash size to %d\n", (int)limit);
    size = limit;
  }
  flash->FlashSize = size;
  if (size) _NalMapFlashWindow(adapter, size);
  // A blank X550 flash keeps its window and its slots. In the other modes the access slots are
  // replaced, the window is given up, and FlashSize goes back to the detected size, as no window
  // bounds it any more.
  if (x550 && mode != NAL_FLASH_MODE_BLANK) {
    _NalX550SetupFlashFunctions(Handle);
    // These parts are read and written through the firmware.
    _NalUnmapFlashWindow(adapter, size);
    flash->FlashSize = flash->DetectedSize;
  }
  return status;
}

void _NalIxgbeUnmapFlash(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  _NalUnmapFlashWindow(adapter, MappedSize(adapter));
}

NAL_STATUS _NalIxgbeGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  // FlashMapped records a valid identification so that it is done once; a failed one is tried
  // again on the next call. The size is handed out with success in either case, so success alone
  // does not prove that a flash was found.
  if (!block->FlashMapped && _NalIxgbeMapAndIdFlash(Handle) == NAL_SUCCESS &&
      NalValidateFlashId(_NalHandleToStructurePointer(Handle)->FlashInfo.FlashId, NULL) == NAL_SUCCESS)
    block->FlashMapped = true;
  *Size = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashSize;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Info) return NAL_INVALID_PARAMETER;
  // The result is not looked at because the id decides: Info is filled in even for an unknown
  // part, and the returned status tells whether its id is valid.
  _NalIxgbeMapAndIdFlash(Handle);
  *Info = _NalHandleToStructurePointer(Handle)->FlashInfo;
  return NalValidateFlashId(Info->FlashId, NULL);
}

namespace {

// EEC's two flash-write bits: one set, the other cleared.
NAL_STATUS SetFlashWriteControl(NAL_ADAPTER_HANDLE Handle, uint32_t set, uint32_t clear) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t eec = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX));
  IXGBE_WRITE_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX), (eec | set) & ~clear);
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIxgbeFlashWriteEnable(NAL_ADAPTER_HANDLE Handle) {
  return SetFlashWriteControl(Handle, IXGBE_EEC_FWE_EN, IXGBE_EEC_FWE_DIS);
}

NAL_STATUS _NalIxgbeFlashWriteDisable(NAL_ADAPTER_HANDLE Handle) {
  return SetFlashWriteControl(Handle, IXGBE_EEC_FWE_DIS, IXGBE_EEC_FWE_EN);
}

// Held only when it says so: a busy flash that never frees is a failure,
// not a licence to drive the wire beside the firmware.
NAL_STATUS _NalIxgbeAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  ixgbe_hw *hw = &block->Hw;
  // The holding is a flag and not a count: a second acquire succeeds without taking anything, and
  // a single release then frees it. Mode is not used, so read and write ownership are the same
  // semaphore.
  if (block->FlashSemaphoreHeld) return NAL_SUCCESS;
  for (uint32_t i = 0; i < kOwnershipAttempts; i++) {
    // Busy is tested first, so the semaphore is not taken while the flash is still working. No
    // wait follows the tenth try; the nine waits between the tries add up to 9 × 800 ms = 7.2 s.
    if (!(IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FLA_IDX)) & kFlaBusy) &&
        ixgbe_acquire_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM) == IXGBE_SUCCESS) {
      block->FlashSemaphoreHeld = true;
      return NAL_SUCCESS;
    }
    if (i + 1 < kOwnershipAttempts) NalDelayMilliseconds(kOwnershipStepMs);
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "Error: Unable to acquire SW semaphore\n");
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalIxgbeReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  // Without the flag nothing is given back, so an extra release cannot free a semaphore that
  // another holder took.
  if (block->FlashSemaphoreHeld) ixgbe_release_swfw_semaphore(&block->Hw, IXGBE_GSSR_EEP_SM);
  block->FlashSemaphoreHeld = false;
  return NAL_SUCCESS;
}

// These answer with success and not with an unimplemented status, so a caller that insists on
// ownership can go on.
NAL_STATUS _NalIxgbeFlashOwnershipStub(NAL_ADAPTER_HANDLE, uint8_t) { return NAL_SUCCESS; }
NAL_STATUS _NalIxgbeFlashReleaseStub(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

uint32_t _NalX550GetFlashMode(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_FLASH_MODE_NO_SLOT;
  // The order of the tests decides: first whether a part is present, then the mode bit, and the
  // firmware's status only when that bit is clear. A status other than 0 means blank; a query that
  // leaves it at 0 ends as debug.
  if (!(IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_PRES)) return NAL_FLASH_MODE_NO_FLASH;
  if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_FLA_IDX)) & kFlaFlashMode) return NAL_FLASH_MODE_NORMAL;
  uint8_t status = 0;
  _NalIxgbeGetFirmwareStatus(Handle, &status);
  return status ? NAL_FLASH_MODE_BLANK : NAL_FLASH_MODE_DEBUG;
}

NAL_STATUS _NalIxgbeGetFlashAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *Mapped, uint64_t *Physical) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Mapped) return NAL_INVALID_PARAMETER;
  _NalIxgbeMapAndIdFlash(Handle);
  const NAL_FLASH_INFO &flash = _NalHandleToStructurePointer(Handle)->FlashInfo;
  // The fields are tested and not the status of the call above. An X550 part that the firmware
  // serves has no mapping left and so has no address to give.
  if (flash.FlashId == 0 || flash.PhysicalAddress == 0 || flash.MappedAddress == 0) return NAL_FLASH_DOES_NOT_EXIST;
  *Mapped = flash.MappedAddress;
  if (Physical) *Physical = flash.PhysicalAddress;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetFlashId(NAL_ADAPTER_HANDLE Handle, uint16_t *FlashId) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!FlashId) return NAL_INVALID_PARAMETER;
  _NalIxgbeMapAndIdFlash(Handle);
  *FlashId = _NalHandleToStructurePointer(Handle)->FlashInfo.FlashId;
  return NalValidateFlashId(*FlashId, NULL);
}

namespace {

constexpr uint32_t kFlashUnit = 0x10000;
constexpr uint32_t kWordPointer = 6;
constexpr uint32_t kFlashWordInBlock = 7;
constexpr uint32_t kFlashFullSize = 0x2000;

// A word the size reckoning reads; false when the NVM does not give it.
bool EepromWord(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return NalReadEeprom16(Handle, Offset, Value) == NAL_SUCCESS;
}

// Only bits 8 to 10 count: 0x0300 has code 3 and gives 0x80000.
uint32_t SizeFromCode(uint16_t word) { return kFlashUnit << ((word >> 8) & 7); }

// The flash word of the block that word 6 points to says whether the flash
// holds the whole image or leaves the first 128 KiB to the shadow copy; a
// word that cannot be read counts as the smaller reckoning.
uint32_t LessShadowCopy(NAL_ADAPTER_HANDLE Handle, uint32_t size) {
  uint16_t pointer = 0, word = 0;
  // The chain stops at the first failed read, so a pointer that was not read is not followed. A
  // size of 0x80000 becomes 0x60000; 0x10000 and 0x20000 stay, as taking 128 KiB off would wrap or
  // leave nothing.
  const bool full = EepromWord(Handle, kWordPointer, &pointer) &&
                    EepromWord(Handle, (uint32_t)pointer + kFlashWordInBlock, &word) && (word & kFlashFullSize);
  return (!full && size > kFlashOffset) ? size - kFlashOffset : size;
}

}  // namespace

uint32_t _NalIxgbeGetFlashSizeFromEeprom(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalIxgbeGetInterface(Handle)) return 0;
  NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t word = 0;
  if (_NalIxgbeIsX550Family(type) || type == NAL_MAC_TYPE_IXGBE_X540) {
    // 64 KiB, the smallest size a code can give, is the answer when the NVM cannot be used; 0 is
    // kept for a handle without an interface.
    if (!EepromWord(Handle, 0, &word)) return kFlashUnit;
    uint32_t size = SizeFromCode(word);
    if (type == NAL_MAC_TYPE_IXGBE_X540) return LessShadowCopy(Handle, size);
    // The X550 family takes its full-size bit from the register, not from the NVM.
    if (!(ReadReg(Handle, IXGBE_FLASH_CONFIG_X550) & 0x4) && size > kFlashOffsetX550) size -= kFlashOffsetX550;
    return size;
  }
  const bool k82599 = type == NAL_MAC_TYPE_IXGBE_82599;
  // For these MACs the checksum must hold before the pointer in word 6 is followed. MAC types not
  // handled here get the same 64 KiB.
  if ((!k82599 && type != NAL_MAC_TYPE_IXGBE_82598) || _NalIxgbeVerifyEepromChecksum(Handle) != NAL_SUCCESS)
    return kFlashUnit;
  uint16_t pointer = 0;
  if (!EepromWord(Handle, kWordPointer, &pointer) || !EepromWord(Handle, (uint32_t)pointer + kFlashWordInBlock, &word))
    return kFlashUnit;
  // Only the 82599 leaves room for a shadow copy.
  return k82599 ? LessShadowCopy(Handle, SizeFromCode(word)) : SizeFromCode(word);
}

NAL_STATUS _NalX540AdjustFlashImageOffset(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                          uint32_t *Offset) {
  (void)Image;
  (void)Size;
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The offset below is added to the caller's value and does not replace it, so a start of 0x1000
  // becomes 0x3000 and a second call would move it again.
  if (!Offset) return NAL_INVALID_PARAMETER;
  *Offset += kX540ImageOffset;
  return NAL_SUCCESS;
}

namespace {

// The value is a word offset in the pointer table and a byte count in the size table.
struct ModuleRow {
  uint32_t module;
  uint32_t value;
};
constexpr ModuleRow kX550ModulePointers[] = {{7, 0x05}, {9, 0x04}, {12, 0x4D}, {20, 0x3A}, {21, 0x40}, {29, 0x40}};
constexpr ModuleRow kX550FixedModuleSizes[] = {{0, 16384}, {12, 2048}, {21, 8192}};
constexpr uint32_t kX550SizedModules[] = {7, 9, 20, 29};
// This word counts in units of 4 KiB and gives one size for all the modules in the list above:
// 0x20 stands for 0x20000 bytes.
constexpr uint32_t kX550ModuleSizeWord = 0x41;
constexpr uint32_t kX550ModuleSizeShift = 12;

// The table length comes from the array type, so a row can be added without touching the callers.
// *value is left alone when no row matches.
template <size_t N>
bool FindModule(const ModuleRow (&rows)[N], uint32_t module, uint32_t *value) {
  for (const ModuleRow &row : rows) {
    if (row.module != module) continue;
    *value = row.value;
    return true;
  }
  return false;
}

}  // namespace

NAL_STATUS _NalX550GetFlashModulePointer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *PointerWord) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!PointerWord) return NAL_INVALID_PARAMETER;
  return FindModule(kX550ModulePointers, Module, PointerWord) ? NAL_SUCCESS : NAL_INVALID_PARAMETER;
}

NAL_STATUS _NalX550GetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  if (FindModule(kX550FixedModuleSizes, Module, Size)) return NAL_SUCCESS;
  for (uint32_t sized : kX550SizedModules) {
    if (sized != Module) continue;
    uint16_t word = 0;
    NAL_STATUS status = NalReadEeprom16(Handle, kX550ModuleSizeWord, &word);
    if (status != NAL_SUCCESS) return status;
    // 0 and 0xFFFF are what cleared or erased memory reads as, so neither is taken for a size.
    if (word == 0 || word == 0xFFFF) {
      NalDebugPrint(NAL_DEBUG_FLASH, "Shadow RAM FPA size corrupted!\n");
      return NAL_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *Size = (uint32_t)word << kX550ModuleSizeShift;
    return NAL_SUCCESS;
  }
  return NAL_INVALID_PARAMETER;
}

namespace {

// Takes the place of the EEC switches for the X550 family: asking for write access succeeds and no
// register is touched.
NAL_STATUS FlashWriteStub(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

}  // namespace

// The general slots are filled first and then overridden by MAC type, so the later assignments
// win. NalGetFlashMode has to be in place before _NalIxgbeMapAndIdFlash runs, which chooses its
// way by that mode.
void _NalIxgbeSetupFlashSlots(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  const NAL_MAC_TYPE mac = _NalHandleToStructurePointer(Handle)->MacType;
  f->NalGetFlashAddress = NalGenericSlot(_NalIxgbeGetFlashAddress);
  f->NalGetFlashSize = _NalIxgbeGetFlashSize;
  f->NalGetFlashId = NalGenericSlot(_NalIxgbeGetFlashId);
  f->NalGetFlashInfo = _NalIxgbeGetFlashInfo;
  f->NalFlashWriteEnable = _NalIxgbeFlashWriteEnable;
  f->NalFlashWriteDisable = _NalIxgbeFlashWriteDisable;
  f->NalGetNvmFlashSize = NalGenericSlot(_NalIxgbeGetFlashSizeFromEeprom);
  f->NalEraseFlashImage = _NalBitBangEraseFlashImage;
  f->NalEraseFlashRegion = _NalBitBangEraseFlashRegion;
  f->NalWriteFlashImage = _NalGenericWriteFlashImage;
  f->NalWriteFlashImageEx = NalGenericSlot(_NalGenericWriteFlashImageEx);
  f->NalWriteFlashRegion = _NalGenericWriteFlashRegion;
  f->NalWriteFlashStatusRegister = _NalSerialFlashWriteStatusRegister;
  f->NalVerifyFlash = NalGenericSlot(_NalGenericVerifyFlash);

  // From the X540 on the flash is reached over its wire; before, through the
  // window. Either family member falls back to the wire when its registers
  // are reached another way than through the memory BAR.
  const bool otherAccess = (mac == NAL_MAC_TYPE_IXGBE_82599 || mac == NAL_MAC_TYPE_IXGBE_X540) &&
                           (InitFlags & (NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS));
  // The || binds more tightly than the ?:, so either condition alone selects the wire.
  _NalSetFlashAccess(f, _NalIxgbeIsX540OrLater(mac) || otherAccess ? NalFlashBitBangAccess : NalFlashWindowAccess);
  if (mac == NAL_MAC_TYPE_IXGBE_X540) f->NalAdjustFlashImageOffset = _NalX540AdjustFlashImageOffset;
  if (_NalIxgbeIsX540OrLater(mac)) {
    f->NalAcquireFlashOwnership = _NalIxgbeAcquireFlashOwnership;
    f->NalReleaseFlashOwnership = _NalIxgbeReleaseFlashOwnership;
  }
  if (_NalIxgbeIsX550Family(mac)) f->NalGetFlashMode = _NalX550GetFlashMode;
  if (mac >= NAL_MAC_TYPE_IXGBE_82599) f->NalReadFlashImage = NalGenericSlot(NalMemReadFlashImageWithSemaphore);
  if (mac == NAL_MAC_TYPE_IXGBE_82599) {
    // The 82599 needs no flash ownership.
    f->NalAcquireFlashOwnership = _NalIxgbeFlashOwnershipStub;
    f->NalReleaseFlashOwnership = _NalIxgbeFlashReleaseStub;
  }
}

// The X550 family's firmware keeps its flash: what the firmware does for
// software (byte access, region erase and write, image reads, modules) is
// not built here, so those slots stay empty unless the part is reached over
// its own wire (a flash mode other than 0, never on the X550EM_a) or through
// the window (blank flash).
void _NalX550SetupFlashFunctions(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_FUNCTIONS *f = &_NalHandleToStructurePointer(Handle)->Functions;
  const NAL_MAC_TYPE mac = _NalHandleToStructurePointer(Handle)->MacType;
  // Must come first: _NalIxgbeSetupFlashSlots has already chosen an access for these parts, and it
  // would otherwise stay in place when the function returns early below.
  _NalClearFlashAccess(f);
  f->NalFlashWriteEnable = FlashWriteStub;
  f->NalFlashWriteDisable = FlashWriteStub;
  f->NalGetFlashModuleSize = _NalX550GetFlashModuleSize;
  f->NalGetFlashModulePointerOffset = _NalX550GetFlashModulePointer;
  f->NalVerifyFlash = NalGenericSlot(_NalGenericVerifyFlash);
  const uint32_t mode = NalGetFlashMode(Handle);
  if (mode == NAL_FLASH_MODE_NORMAL || mac == NAL_MAC_TYPE_IXGBE_X550EM_A) return;
  _NalSetFlashAccess(f, mode == NAL_FLASH_MODE_BLANK ? NalFlashWindowAccess : NalFlashBitBangAccess);
  f->NalWriteFlashImage = _NalGenericWriteFlashImage;
  f->NalEraseFlashImage = _NalBitBangEraseFlashImage;
}
