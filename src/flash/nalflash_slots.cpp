// The rows of flash access and the flash window's mapping that the family
// flash set-ups share.
#include "src/flash/nalflash_slots.h"

#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"
#include "src/flash/nalflash_basedriver.h"

// Fills an adapter's function table with one complete set of flash accessors and keeps track of
// the mapped flash window. Each constant row follows the field order of NAL_FLASH_ACCESS_ROW,
// reads by width and then writes by width, and the setters copy its pointers into the table.
// Mapping needs FlashInfo.PhysicalAddress to be set first: the BAR check runs before the platform
// call, and only full success stores MappedAddress. Unmapping clears that field again.
constinit const NAL_FLASH_ACCESS_ROW NalFlashWindowAccess = {_NalMemReadFlash8,   _NalMemReadFlash16,
                                                             _NalMemReadFlash32,  _NalMemWriteFlash8,
                                                             _NalMemWriteFlash16, _NalMemWriteFlash32};

constinit const NAL_FLASH_ACCESS_ROW NalFlashBitBangAccess = {_NalBitBangReadFlash8,   _NalBitBangReadFlash16,
                                                              _NalBitBangReadFlash32,  _NalBitBangWriteFlash8,
                                                              _NalBitBangWriteFlash16, _NalBitBangWriteFlash32};

constinit const NAL_FLASH_ACCESS_ROW NalFlashSequencerAccess = {_NalFlswReadFlash8,   _NalFlswReadFlash16,
                                                                _NalFlswReadFlash32,  _NalFlswWriteFlash8,
                                                                _NalFlswWriteFlash16, _NalFlswWriteFlash32};

constinit const NAL_FLASH_ACCESS_ROW NalFlashBaseDriverAccess = {
    _NalBaseDriverFlashRead8,  _NalBaseDriverFlashRead16,  _NalBaseDriverFlashRead32,
    _NalBaseDriverFlashWrite8, _NalBaseDriverFlashWrite16, _NalBaseDriverFlashWrite32};

void _NalSetFlashReads(NAL_ADAPTER_FUNCTIONS *Functions, const NAL_FLASH_ACCESS_ROW &Row) {
  Functions->NalReadFlash8 = Row.Read8;
  Functions->NalReadFlash16 = Row.Read16;
  Functions->NalReadFlash32 = Row.Read32;
}

void _NalSetFlashAccess(NAL_ADAPTER_FUNCTIONS *Functions, const NAL_FLASH_ACCESS_ROW &Row) {
  _NalSetFlashReads(Functions, Row);
  Functions->NalWriteFlash8 = Row.Write8;
  Functions->NalWriteFlash16 = Row.Write16;
  Functions->NalWriteFlash32 = Row.Write32;
}

void _NalClearFlashAccess(NAL_ADAPTER_FUNCTIONS *Functions) {
  // A value-initialised row holds six null pointers, so the ordinary setter empties the byte, word
  // and dword slots. The region and image slots are not part of a row and are cleared one by one.
  _NalSetFlashAccess(Functions, NAL_FLASH_ACCESS_ROW{});
  Functions->NalEraseFlashRegion = nullptr;
  Functions->NalWriteFlashRegion = nullptr;
  Functions->NalEraseFlashImage = nullptr;
  Functions->NalWriteFlashImage = nullptr;
  Functions->NalReadFlashImage = nullptr;
}

bool _NalFlashWindowCovered(NAL_ADAPTER_STRUCTURE *Adapter, uint64_t Size) {
  const uint64_t window = Adapter->FlashInfo.PhysicalAddress;
  NAL_DEVICE device;
  if (window == 0 || NalGetDeviceInformation(Adapter->Location, &device) != NAL_SUCCESS) return false;
  for (uint32_t index = 0; index < NAL_MAX_BARS; index++) {
    const uint64_t base = NalGetDeviceBarAddress(&device, index, NAL_BAR_TYPE_MEMORY);
    if (base == 0) break;
    const uint64_t length = NalGetDeviceBarSize(&device, index, NAL_BAR_TYPE_MEMORY);
    // Subtracting rather than adding keeps the test from overflowing 64 bits, and the middle
    // condition keeps the last subtraction from wrapping. With base 0xF0000000, length 0x100000
    // and window 0xF00C0000, 0x40000 bytes remain, so Size 0x40000 passes and 0x40001 does not.
    if (window >= base && window - base <= length && Size <= length - (window - base)) return true;
  }
  NalDebugPrint(NAL_DEBUG_FLASH, "No memory BAR decodes the 0x%x-byte flash window at 0x%08X'%08X\n", (uint32_t)Size,
                (uint32_t)(window >> 32), (uint32_t)window);
  return false;
}

bool _NalMapFlashWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Size) {
  if (!_NalFlashWindowCovered(Adapter, Size)) return false;
  void *mapped = nullptr;
  if (NalMapPhysicalAddress(&mapped, Adapter->FlashInfo.PhysicalAddress, &Size) != NAL_SUCCESS || mapped == nullptr)
    return false;
  Adapter->FlashInfo.MappedAddress = (uint64_t)(uintptr_t)mapped;
  return true;
}

void _NalUnmapFlashWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Size) {
  // Zero means nothing is mapped, so a repeated call unmaps nothing. Clearing the field also makes
  // NalMemReadFlashData read over the wire.
  if (Adapter->FlashInfo.MappedAddress)
    NalUnmapAddress((void *)(uintptr_t)Adapter->FlashInfo.MappedAddress, Adapter->FlashInfo.PhysicalAddress, Size);
  Adapter->FlashInfo.MappedAddress = 0;
}
