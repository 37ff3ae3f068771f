// The device API: flash ownership and flash mode.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Flash ownership and flash mode --------------------------------------------------------
NAL_STATUS NalAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
NAL_STATUS NalReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetFlashMode(NAL_ADAPTER_HANDLE Handle);
