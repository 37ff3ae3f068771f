// Flash access for an adapter run over an operating-system base driver: the
// byte, word and dword slots go through the platform's base-driver flash
// calls, at the adapter's base-driver flash offset, and call again while the
// base driver answers that the flash is busy.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// The platform's base-driver flash calls the slots go through. They are the
// OS layer's (which answer Not Implemented where no base driver runs); a
// host that stands in for a base driver puts its own here.
typedef NAL_STATUS (*NAL_BASE_DRIVER_READ_FLASH)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size,
                                                 void *Buffer);
typedef NAL_STATUS (*NAL_BASE_DRIVER_WRITE_FLASH)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
struct NAL_BASE_DRIVER_FLASH_CALLS {
  NAL_BASE_DRIVER_READ_FLASH Read;
  NAL_BASE_DRIVER_WRITE_FLASH Write;
};
extern NAL_BASE_DRIVER_FLASH_CALLS NalBaseDriverFlashCalls;

// How often and how far apart a busy answer is asked again.
constexpr uint32_t NAL_BASE_DRIVER_FLASH_TRIES = 1000;
constexpr uint32_t NAL_BASE_DRIVER_FLASH_RETRY_MS = 10;

// One platform read of Size bytes (or write of one byte) at a platform
// offset, asked again every 10 ms while it answers NAL_FLASH_BUSY, at most 1000
// times in all; the last answer is the result.
NAL_STATUS _NalBaseDriverFlashReadRetry(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, void *Buffer);
NAL_STATUS _NalBaseDriverFlashWriteRetry(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);

// The slots: the offset is checked against the flash size less the width (1)
// and for its alignment (NAL_FLASH_BAD_INDEX: a dword at a multiple of 4, a word not
// across a dword), then moved by the base-driver flash offset. A word or
// dword is written low byte first, one platform write per byte.
NAL_STATUS _NalBaseDriverFlashRead8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalBaseDriverFlashRead16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalBaseDriverFlashRead32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalBaseDriverFlashWrite8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalBaseDriverFlashWrite16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalBaseDriverFlashWrite32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);

// The device API's base-driver flash offset (the family's slot; empty: Not
// Implemented).
NAL_STATUS NalGetBaseDriverFlashOffset(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset);
