// The device API: PHY and I2C.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- PHY and I2C --------------------------------------------------------------------
uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
// Only the handle and a bare 32-bit address go in, and the returned status is the only sign of
// whether the change was taken. The getter above returns the address itself and so has no room for
// a status.
NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
// The Ex forms take Page before Register. Both are uint32_t, so swapped arguments compile without
// a warning.
NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value);
NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value);
NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag);
NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle);
// Acquire and release are separate calls with no scope object behind them, so each way out of a
// caller that acquired has to reach the release.
NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value);
NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value);
// The combined calls put the register first and the device address last, while NalReadI2CByte puts
// the device first.
NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress);
NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress);
