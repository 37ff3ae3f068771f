// NAL module 0: the flash behind the 82580 and later parts: its window in the
// register BAR, the I210's identification by the ID its controller read from
// the part, the flash slots (window reads, the I210's flash sequencer for
// programs, erases and region writes), and the re-mapping that the
// force-flash and register-access-mode slots run.
#include <string.h>

#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_slots.h"
#include "src/naldevice_generic.h"

namespace {

constexpr NAL_DEBUG_MASK kFlashMask = NAL_DEBUG_ENTRY | NAL_DEBUG_INIT;
// The I210's flash sequencer: control/status, data and byte count.
constexpr uint32_t kI210FlswControl = 0x12048;
constexpr uint32_t kI210FlswData = 0x1204C;
constexpr uint32_t kI210FlswCount = 0x12050;
// Bits 30:29 of the control/status register: 10 when the sequencer is ready.
constexpr uint32_t kFlswStateMask = 0x60000000;
constexpr uint32_t kFlswStateReady = 0x40000000;
// Between our commands the sequencer runs at most what the firmware started
// on the part, a sector erase; it is ready again within the part's longest
// erase time.
constexpr uint32_t kFlswIdleLimitMs = 500;
constexpr NAL_INIT_FLAGS kAccessModeFlags = NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS;
// Flash mode 1 in the flags word of the register-access-mode slot: the
// family's flash registers.
constexpr NAL_INIT_FLAGS kFlashByRegisters = 0x200;

void SequencerAccess(NAL_ADAPTER_STRUCTURE *adapter) {
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  flash->SwSequencingControlRegister = kI210FlswControl;
  flash->SwSequencingDataRegister = kI210FlswData;
  flash->SwSequencingCountRegister = kI210FlswCount;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  _NalSetFlashAccess(f, NalFlashSequencerAccess);
  f->NalEraseFlashRegion = NalFlswEraseFlashRegion;
  f->NalWriteFlashRegion = _NalFlswWriteFlashRegion;
  f->NalReadFlashImage = NalGenericSlot(_NalFlswReadFlashImage);
}

// The flash window decodes only where the register BAR does.
NAL_STATUS ReadWindowWords(NAL_ADAPTER_STRUCTURE *adapter, uint32_t byteOffset, uint32_t words, uint16_t *buffer) {
  const NAL_PHYSICAL_ADDRESS window = adapter->FlashInfo.PhysicalAddress + byteOffset;
  void *mapped = nullptr;
  uint32_t bytes = 2 * words;
  if (NalMapPhysicalAddress(&mapped, window, &bytes) != NAL_SUCCESS || mapped == nullptr) return NAL_FLASH_READ_FAILED;
  const uint64_t base = (uint64_t)(uintptr_t)mapped;
  for (uint32_t i = 0; i < words; i++) buffer[i] = NalReadMappedMemory16((NAL_ADAPTER_HANDLE)adapter, base + 2ull * i);
  NalUnmapAddress(mapped, window, bytes);
  return NAL_SUCCESS;
}

NAL_STATUS WaitForSequencerIdle(NAL_ADAPTER_STRUCTURE *adapter) {
  for (uint32_t waited = 0;; waited++) {
    uint32_t control = 0;
    NalReadMacRegister32((NAL_ADAPTER_HANDLE)adapter, kI210FlswControl, &control);
    if ((control & kFlswStateMask) == kFlswStateReady) return NAL_SUCCESS;
    if (waited == kFlswIdleLimitMs) break;
    NalDelayMilliseconds(1);
  }
  NalDebugPrint(kFlashMask, "The flash sequencer did not get ready within %u ms\n", kFlswIdleLimitMs);
  return NAL_TIMEOUT_ERROR;
}

// The sequencer is reached through the registers, so it reads the flash on
// every register path (configuration window and I/O ports too); it moves
// whole dwords.
NAL_STATUS ReadSequencerWords(NAL_ADAPTER_STRUCTURE *adapter, uint32_t byteOffset, uint32_t words, uint16_t *buffer) {
  constexpr uint32_t kChunkDwords = 64;
  const NAL_STATUS idle = WaitForSequencerIdle(adapter);
  if (idle != NAL_SUCCESS) return idle;
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  flash->SwSequencingControlRegister = kI210FlswControl;
  flash->SwSequencingDataRegister = kI210FlswData;
  flash->SwSequencingCountRegister = kI210FlswCount;
  uint32_t dwords[kChunkDwords];
  uint32_t word = 0;
  while (word < words) {
    const uint32_t at = byteOffset + 2 * word;
    const uint32_t first = at & ~3u;
    uint32_t count = (at + 2 * (words - word) - first + 3) / 4;
    if (count > kChunkDwords) count = kChunkDwords;
    const NAL_STATUS status = _NalFlswReadDwords((NAL_ADAPTER_HANDLE)adapter, first, count, dwords, nullptr);
    if (status != NAL_SUCCESS) return status;
    for (uint32_t byte = at - first; byte + 2 <= 4 * count && word < words; byte += 2, word++)
      buffer[word] = static_cast<uint16_t>(dwords[byte / 4] >> (8 * (byte % 4)));
  }
  return NAL_SUCCESS;
}

}  // namespace

bool _NalI8254xFlashWindowCovers(const NAL_ADAPTER_STRUCTURE *adapter, uint64_t Bytes) {
  const NAL_I8254X_ADAPTER_INTERFACE *block = (const NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface;
  return block != nullptr && adapter->FlashInfo.PhysicalAddress != 0 && Bytes <= block->FlashWindowBytes;
}

NAL_STATUS _NalI210ReadFlashWords(NAL_ADAPTER_STRUCTURE *adapter, uint32_t ByteOffset, uint32_t Words,
                                  uint16_t *Buffer) {
  if ((adapter->InitFlags & kAccessModeFlags) || !_NalI8254xFlashWindowCovers(adapter, ByteOffset + 2ull * Words))
    return ReadSequencerWords(adapter, ByteOffset, Words, Buffer);
  return ReadWindowWords(adapter, ByteOffset, Words, Buffer);
}

NAL_STATUS _NalI8254xMapAndIdFlash(NAL_ADAPTER_STRUCTURE *adapter) {
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  e1000_hw *hw = &((NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface)->Hw;
  // Only the I210 family names its part (the ID its controller read from the
  // flash at power-on); the older parts' flash is found but not identified.
  if (adapter->MacType < NAL_MAC_TYPE_I210 || flash->PhysicalAddress == 0) return NAL_FLASH_DOES_NOT_EXIST;
  const uint32_t id = E1000_READ_REG(hw, E1000_FLASH_ID_I210);
  const NAL_FLASH_PART *part = nullptr;
  uint32_t size = 0;
  if (!_NalResolveJedecId(static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24),
                          &part, &size) ||
      size == 0) {
    flash->FlashId = NAL_FLASH_ID_GENERIC;
    flash->Part.FlashId = NAL_FLASH_ID_GENERIC;
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  _NalStoreFlashInfo(adapter, part, size);
  flash->FlashSize = size;
  // The window-access row reads anywhere in the part: it is used only where
  // the window holds all of it.
  if (_NalI8254xFlashWindowCovers(adapter, size)) _NalMapFlashWindow(adapter, size);
  return NAL_SUCCESS;
}

void _NalI8254xSetupFlashSlots(NAL_ADAPTER_STRUCTURE *adapter, NAL_INIT_FLAGS InitFlags) {
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  const NAL_MAC_TYPE type = adapter->MacType;
  if (type != NAL_MAC_TYPE_I211) f->NalVerifyFlash = NalGenericSlot(_NalGenericVerifyFlash);
  // The parts before the I210 name no serial-flash pins of their own, so
  // nothing may bit-bang them: only a mapped window reaches their flash.
  if (type >= NAL_MAC_TYPE_I210 && (InitFlags & kFlashByRegisters) && !(InitFlags & kAccessModeFlags))
    SequencerAccess(adapter);
  else if (adapter->FlashInfo.MappedAddress != 0 && !(InitFlags & kAccessModeFlags))
    _NalSetFlashAccess(f, NalFlashWindowAccess);
  else
    _NalClearFlashAccess(f);
}

void _NalI210SetupFlashSlots(NAL_ADAPTER_STRUCTURE *adapter) {
  const NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  if (!flash->Identified) return;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  // Reads stay on the window when it is mapped; everything that changes the
  // flash goes through the sequencer, which erases and programs the part.
  SequencerAccess(adapter);
  if (flash->MappedAddress != 0 && !(adapter->InitFlags & kAccessModeFlags)) _NalSetFlashReads(f, NalFlashWindowAccess);
}

NAL_STATUS _NalI8254xIdentifyFlashAtInit(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NalDebugPrint(NAL_DEBUG_INIT, "FLASH init specified. Detecting FLASH registers\n");
  const NAL_STATUS status = _NalI8254xMapAndIdFlash(adapter);
  _NalI8254xSetupFunctionMappings(Handle, InitFlags);
  if (adapter->MacType == NAL_MAC_TYPE_I210) _NalI210SetupFlashSlots(adapter);
  return status;
}

NAL_STATUS _NalI8254xForceAccessToFlashByRegisters(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  // The log keeps the name this operation has always been logged under.
  NalDebugPrint(kFlashMask, "Entering _Nal8254xForceAccessToFlashByRegisters\n");
  if (!_NalI8254xGetInterface(Handle)) {
    NalDebugPrint(kFlashMask, "Returning early, parameter invalid\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_DEVICE device;
  memset(&device, 0, sizeof(device));
  NAL_STATUS status = NalGetDeviceInformation(adapter->Location, &device);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kFlashMask, "NalGetDeviceInformation error\n");
    return status;
  }
  adapter->FlashInfo.FlashSize = 0;
  adapter->FlashInfo.DetectedSize = 0;
  adapter->FlashInfo.MappedAddress = 0;
  _NalI8254xMapRegisterSet(adapter, &device);
  _NalI8254xStoreFlashAddress(adapter, &device);
  status = _NalI8254xMapAndIdFlash(adapter);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kFlashMask, "_NalI8254xMapAndIdFlash\n");
    return status;
  }
  _NalI8254xSetupFunctionMappings(Handle, InitFlags & ~kAccessModeFlags);
  if (adapter->MacType == NAL_MAC_TYPE_I210) _NalI210SetupFlashSlots(adapter);
  NalDebugPrint(kFlashMask, "_NalReInitializeAdapter returning %x\n", status);
  return status;
}

NAL_STATUS _NalI8254xSetRegisterAccessMode(NAL_ADAPTER_HANDLE Handle, uint32_t AccessMode, uint32_t FlashMode) {
  if (!_NalI8254xGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_INIT_FLAGS flags = AccessMode == 2 ? 0x1 : AccessMode == 1 ? NAL_INIT_FLAG_IO_PORT_ACCESS : 0;
  if (FlashMode == 2) flags |= 0x100;
  if (FlashMode == 1) flags |= kFlashByRegisters;
  return _NalI8254xSetupFunctionMappings(Handle, flags);
}

NAL_STATUS _NalI8254xSetRegisterAccessModeSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  // The device API passes the access mode alone.
  return _NalI8254xSetRegisterAccessMode(Handle, Mode, 0);
}
