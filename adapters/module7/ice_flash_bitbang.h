// A globally blank flash (flash mode 5), which even the flash controller
// cannot reach: the flash's SPI lines driven bit by bit through the pin
// register, and the whole-flash erase, write, read and verify on them.
#pragma once

#include "src/adapter_i.h"

// The pin register of the flash's SPI lines.
constexpr uint32_t NAL_ICE_SPI_PINS = 0xB7400;

// Describes the lines to the NAL's serial-flash wire (NAL_FLASH_INFO).
void _NalIceSetupBitBangWire(NAL_ADAPTER_HANDLE Handle);
// The flash size the chip's JEDEC identification names; 0 when it names none.
uint32_t _NalIceBitBangDetectFlashSize(NAL_ADAPTER_HANDLE Handle);

// The three primitives: erase the sectors of a byte range, program at most 32
// bytes into erased flash (read back to confirm), read at most 32 bytes.
NAL_STATUS _NalIceBitBangEraseRange(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
NAL_STATUS _NalIceBitBangProgram(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, const uint8_t *Data, uint32_t Size);
NAL_STATUS _NalIceBitBangRead(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Data, uint32_t Size);

NAL_STATUS _NalIceBitBangEraseFlashImage(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIceBitBangWriteFlashImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                         NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceBitBangReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t *Size,
                                        NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceBitBangVerifyFlash(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                     uint32_t *FailedOffset, NAL_PROGRESS_CALLBACK Progress);
NAL_STATUS _NalIceBitBangWriteSharedFlashImageEx(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                                 uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
