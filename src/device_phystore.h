// The device API: external PHY storage.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- External PHY storage ------------------------------------------------------------------
// What NalDetectPhyFlash gives back: the PHY flash fields of the record.
typedef struct {
  uint32_t Maker;
  uint32_t Id;
  uint32_t Size;
  uint8_t Present;
  uint8_t Reserved[3];
} NAL_PHY_FLASH_INFO;
static_assert(sizeof(NAL_PHY_FLASH_INFO) == 16, "NAL_PHY_FLASH_INFO layout");
NAL_STATUS NalDetectPhyFlash(NAL_ADAPTER_HANDLE Handle, NAL_PHY_FLASH_INFO *Info);
NAL_STATUS NalGetPhyFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadPhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalWritePhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalReadPhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalWritePhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
// Detection[0] the external PHY's address, [1] the PHY EEPROM size, [2] its
// present flag.
NAL_STATUS NalDetectPhyEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t *Detection);
