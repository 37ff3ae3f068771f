// The device API: wake-up, power and thermal.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Wake-up, power and thermal ------------------------------------------------------------
NAL_STATUS NalSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Filter);
NAL_STATUS NalClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
NAL_STATUS NalSetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t Value);
NAL_STATUS NalGetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t *Value);
NAL_STATUS NalSetDefaultEeeParameters(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetEee(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalConfigureK1(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
bool NalIsResetBlocked(NAL_ADAPTER_HANDLE Handle);
