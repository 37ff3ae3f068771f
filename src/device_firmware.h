// The device API: firmware and AltRAM.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Firmware and AltRAM -------------------------------------------------------------------
NAL_STATUS NalGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText);
NAL_STATUS NalGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Corrupted);
NAL_STATUS NalGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *RecoveryMode);
NAL_STATUS NalGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Lockdown);
NAL_STATUS NalGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Supported);
NAL_STATUS NalGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);
