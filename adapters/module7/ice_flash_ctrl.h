// Flash reads through the flash controller's registers (blank flash, debug
// firmware).
#pragma once

#include "src/device_i.h"

// Reads Count bytes (4-64, a multiple of 4, inside one 64-byte block).
NAL_STATUS _NalIceFlashCtrlRead(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Buffer, uint32_t Count);
NAL_STATUS _NalIceSpiReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalIceSpiReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalIceSpiReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
