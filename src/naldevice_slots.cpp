// Generic adapter operations that the families install in their slots: MSI
// and MSI-X discovery, MSI-X table access and paged PHY register access. They
// read the adapter record, so they belong to the core; configuration space
// is reached through the OS layer.
#include "src/adapter_i.h"
#include "src/efi2/nalos.h"

#include <string.h>

namespace {

constexpr uint8_t kMsiCapabilityId = 0x05;
constexpr uint8_t kMsiXCapabilityId = 0x11;
constexpr uint32_t kExConfigDwords = 1024;

// The function's configuration space: the 4 KiB window when the platform
// describes one, else the 256 bytes the firmware reaches, so that a platform
// without an MCFG table still shows the capabilities the function has.
bool ReadConfiguration(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t *Image) {
  if (_NalReadPciExConfigDwords(Adapter->Location, Image, kExConfigDwords) == NAL_SUCCESS) return true;
  memset(Image, 0, kExConfigDwords * sizeof(uint32_t));
  for (uint32_t i = 0; i < 64; ++i) {
    if (NalReadPciConfigDword(Adapter->Location, i, &Image[i]) != NAL_SUCCESS) return false;
  }
  return true;
}

// The adapter's configuration space and where capability Id starts in it;
// false when there is no adapter, the space cannot be read or the function
// lacks the capability.
bool FindCapability(NAL_ADAPTER_STRUCTURE *Adapter, uint8_t Id, uint32_t *Image, uint32_t *Offset) {
  if (Adapter == NULL || !ReadConfiguration(Adapter, Image)) return false;
  return _NalFindPciCapability((uint8_t *)Image, Id, Offset) != NULL;
}

}  // namespace

uint64_t _NalGenericGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (PhysicalAddress) *PhysicalAddress = adapter->RegisterSetPhysicalAddress;
  return adapter->RegisterSetAddress;
}

NAL_STATUS _NalGenericGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present) {
  if (CapabilityOffset != NULL) *CapabilityOffset = 0;
  if (Present != NULL) *Present = 0;
  uint32_t image[kExConfigDwords];
  uint32_t offset = 0;
  if (FindCapability(_NalHandleToStructurePointer(Handle), kMsiCapabilityId, image, &offset)) {
    if (CapabilityOffset != NULL) *CapabilityOffset = offset;
    if (Present != NULL) *Present = 1;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalGenericGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress,
                                        uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present) {
  if (VectorMask != NULL) *VectorMask = 0;
  if (TableBarAddress != NULL) *TableBarAddress = 0;
  if (TableOffset != NULL) *TableOffset = 0;
  if (CapabilityOffset != NULL) *CapabilityOffset = 0;
  if (Present != NULL) *Present = 0;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t image[kExConfigDwords];
  uint32_t offset = 0;
  if (!FindCapability(adapter, kMsiXCapabilityId, image, &offset)) return NAL_SUCCESS;

  uint32_t tableDword = 0;
  memcpy(&tableDword, (const uint8_t *)image + offset + 4, sizeof(tableDword));
  uint32_t bir = tableDword & 7u;
  uint64_t barAddress = 0;
  // BAR indicators 6 and 7 are reserved: no BAR holds such a table.
  if (bir < NAL_MAX_BARS) {
    uint32_t bar = image[4 + bir];
    barAddress = bar & 0xFFFFFFF0u;
    if (((bar >> 1) & 3u) != 0 && bir + 1 < NAL_MAX_BARS) barAddress |= (uint64_t)image[4 + bir + 1] << 32;
  }
  if (TableBarAddress != NULL) *TableBarAddress = barAddress;
  if (TableOffset != NULL) *TableOffset = tableDword & ~7u;
  if (CapabilityOffset != NULL) *CapabilityOffset = offset;
  if (Present != NULL) *Present = 1;
  if (VectorMask != NULL && adapter->Functions.NalGetMsixVectorMask != NULL) {
    *VectorMask = adapter->Functions.NalGetMsixVectorMask(Handle);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalGenericReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t *Value) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter == NULL || adapter->MsixBarAddress == 0) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  if (Value == NULL) return NAL_INVALID_PARAMETER;
  *Value = NalReadMappedMemory32(Handle, adapter->MsixBarAddress + (uint64_t)DwordIndex * 4);
  return NAL_SUCCESS;
}

NAL_STATUS _NalGenericWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t Value) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter == NULL || adapter->MsixBarAddress == 0) return NAL_FEATURE_NOT_ENABLED_IN_HW;
  NalWriteMappedMemory32(Handle, adapter->MsixBarAddress + (uint64_t)DwordIndex * 4, Value);
  return NAL_SUCCESS;
}

NAL_STATUS _NalGenericReadPhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register,
                                            uint16_t *Value) {
  return NalReadPhyRegister16(Handle, ((Page & 0x7FFu) << 5) | (Register & 31u), Value);
}

NAL_STATUS _NalGenericWritePhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register,
                                             uint16_t Value) {
  return NalWritePhyRegister16(Handle, ((Page & 0x7FFu) << 5) | (Register & 31u), Value);
}
