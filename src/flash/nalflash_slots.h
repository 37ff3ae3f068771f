// How a family's flash slots reach the part: one row of byte, word and dword
// functions per way in (the flash window of the register BAR, the bit-banged
// wire, the software sequencer, the base driver's flash calls), put into the adapter's slots as a whole, and
// the flash window itself, mapped at the physical address the family found.
// A family's flash set-up picks the row its access mode allows instead of
// filling the six slots itself.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

struct NAL_FLASH_ACCESS_ROW {
  decltype(NAL_ADAPTER_FUNCTIONS::NalReadFlash8) Read8;
  decltype(NAL_ADAPTER_FUNCTIONS::NalReadFlash16) Read16;
  decltype(NAL_ADAPTER_FUNCTIONS::NalReadFlash32) Read32;
  decltype(NAL_ADAPTER_FUNCTIONS::NalWriteFlash8) Write8;
  decltype(NAL_ADAPTER_FUNCTIONS::NalWriteFlash16) Write16;
  decltype(NAL_ADAPTER_FUNCTIONS::NalWriteFlash32) Write32;
};

extern const NAL_FLASH_ACCESS_ROW NalFlashWindowAccess;
extern const NAL_FLASH_ACCESS_ROW NalFlashBitBangAccess;
extern const NAL_FLASH_ACCESS_ROW NalFlashSequencerAccess;
extern const NAL_FLASH_ACCESS_ROW NalFlashBaseDriverAccess;

// The row's reads and writes into the byte, word and dword slots.
void _NalSetFlashAccess(NAL_ADAPTER_FUNCTIONS *Functions, const NAL_FLASH_ACCESS_ROW &Row);
// Only the row's reads; the write slots stay as they are.
void _NalSetFlashReads(NAL_ADAPTER_FUNCTIONS *Functions, const NAL_FLASH_ACCESS_ROW &Row);
// Nothing reaches the flash: the byte, word and dword slots and the region
// and image slots are emptied.
void _NalClearFlashAccess(NAL_ADAPTER_FUNCTIONS *Functions);

// True when one of the device's memory BARs decodes all Size bytes of the
// flash window at the flash record's physical address: past the end of its
// BAR a window reaches whatever the bus has there, never the flash.
bool _NalFlashWindowCovered(NAL_ADAPTER_STRUCTURE *Adapter, uint64_t Size);
// Maps Size bytes of the flash window at the flash record's physical address
// and keeps the mapped address there. False, with nothing kept, when no BAR
// covers it or the platform does not map it.
bool _NalMapFlashWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Size);
// Unmaps Size bytes of a mapped window; the record then has none.
void _NalUnmapFlashWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Size);
