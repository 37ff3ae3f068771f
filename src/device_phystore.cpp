// The device API's access to an external PHY's own store: its flash and its
// EEPROM. The record keeps what a detection found, so the family detects a
// store only until it has been found once.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;

// The PHY flash's size, learnt through its detection, and whether Offset
// lies inside it. A failed detection is the caller's answer.
NAL_STATUS CheckPhyFlashOffset(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) {
  // Starts at 0, and a size of 0 refuses every offset below.
  uint32_t size = 0;
  NAL_STATUS status = NalGetPhyFlashSize(Handle, &size);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // Valid offsets run from 0 to size - 1: with a size of 0x1000, 0xFFF passes and 0x1000 is
  // refused. Testing the start alone is enough because the callers here move one byte.
  if (Offset >= size) {
    NalDebugPrint(NAL_DEBUG_PHY_STORE_WARNING, "Specified offset is not in range of FLASH.\n");
    return NAL_INVALID_PARAMETER;
  }
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS NalDetectPhyFlash(NAL_ADAPTER_HANDLE Handle, NAL_PHY_FLASH_INFO *Info) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Info == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // This must stay a reference. The slot receives only the handle and leaves its findings in the
  // record, so a copy taken here would still hold the values from before the detection.
  NAL_EXTERNAL_PHY_DATA &phy = _NalHandleToStructurePointer(Handle)->ExternalPhy;
  NAL_STATUS status = NAL_SUCCESS;
  // The present flag decides whether the slot runs. While it stays clear, each call tries the
  // detection again, and once it is set the answer comes from the record with NAL_SUCCESS.
  if (!phy.PhyFlashPresent) {
    status = _NalCallSlot<&F::NalDetectPhyFlash>(Handle, true);
  }
  // The fields are copied out even when the detection failed, so the caller has to look at the
  // status before using them.
  Info->Maker = phy.PhyFlashMaker;
  Info->Id = phy.PhyFlashId;
  Info->Size = phy.PhyFlashSize;
  Info->Present = phy.PhyFlashPresent;
  return status;
}

NAL_STATUS NalGetPhyFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // NalDetectPhyFlash wants a place for all its results, so a local one takes them and only the
  // size is passed on, together with the detection's status.
  NAL_PHY_FLASH_INFO info = {};
  NAL_STATUS status = NalDetectPhyFlash(Handle, &info);
  *Size = info.Size;
  return status;
}

NAL_STATUS NalReadPhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The first access may run a detection through this check. Later ones only read the record once
  // the flash has been found.
  NAL_STATUS status = CheckPhyFlashOffset(Handle, Offset);
  if (status != NAL_SUCCESS) {
    return status;
  }
  return _NalCallSlot<&F::NalReadPhyFlash8>(Handle, true, Offset, Value);
}

NAL_STATUS NalWritePhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = CheckPhyFlashOffset(Handle, Offset);
  if (status != NAL_SUCCESS) {
    return status;
  }
  return _NalCallSlot<&F::NalWritePhyFlash8>(Handle, true, Offset, Value);
}

NAL_STATUS NalReadPhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return _NalCallSlot<&F::NalReadPhyFlash16, NAL_INVALID_PARAMETER>(Handle, Value != nullptr, Offset, Value);
}

NAL_STATUS NalWritePhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return _NalCallSlot<&F::NalWritePhyFlash16, NAL_INVALID_PARAMETER>(Handle, true, Offset, Value);
}

// Detection must have room for three uint32_t values. They are filled even when the slot reports a
// failure.
NAL_STATUS NalDetectPhyEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t *Detection) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Detection == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_EXTERNAL_PHY_DATA &phy = _NalHandleToStructurePointer(Handle)->ExternalPhy;
  NAL_STATUS status = NAL_SUCCESS;
  if (!phy.PhyEepromPresent) {
    status = _NalCallSlot<&F::NalDetectPhyEeprom>(Handle, true);
  }
  Detection[0] = phy.ExternalPhyAddress;
  Detection[1] = phy.PhyEepromSize;
  Detection[2] = phy.PhyEepromPresent;
  return status;
}
