// Memory from the firmware pool, with the caller's pointer preceded by the
// address of the pool block it lives in; identity mapping of physical memory.
#include "src/efi2/efios_i.h"

#include <string.h>

namespace {

constexpr size_t kBackPointerSize = 8;

}  // namespace

void *_NalAllocateAlignedMemory(size_t Size, uint32_t Alignment, NAL_PHYSICAL_ADDRESS *PhysicalAddress,
                                const char *File, uint32_t Line) {
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (bs == NULL) return NULL;
  // Room for the back-pointer and, for an aligned block, the worst-case shift;
  // a size that would wrap is refused rather than under-allocated.
  size_t extra = kBackPointerSize + (Alignment > 1 ? (size_t)Alignment - 1 : 0);
  if (Size > SIZE_MAX - extra) return NULL;
  size_t total = Size + extra;
  VOID *pool = NULL;
  if (EFI_ERROR(bs->AllocatePool(EfiBootServicesData, total, &pool)) || pool == NULL) return NULL;
  memset(pool, 0, total);
  uintptr_t user = (uintptr_t)pool + kBackPointerSize;
  if (Alignment > 1) user = (user + Alignment - 1) / Alignment * Alignment;
  uint64_t back = (uint64_t)(uintptr_t)pool;
  memcpy((void *)(user - kBackPointerSize), &back, sizeof(back));
  if (PhysicalAddress != NULL) *PhysicalAddress = (NAL_PHYSICAL_ADDRESS)user;
  return (void *)user;
}

void *NalAllocateMemory(size_t Size, const char *File, uint32_t Line) {
  return _NalAllocateAlignedMemory(Size, 0, NULL, File, Line);
}

void NalFreeMemory(void *Address, const char *File, uint32_t Line) {
  if (Address == NULL) return;
  EFI_BOOT_SERVICES *bs = _NalBootServices();
  if (bs == NULL) return;
  uint64_t back = 0;
  memcpy(&back, (const uint8_t *)Address - kBackPointerSize, sizeof(back));
  bs->FreePool((VOID *)(uintptr_t)back);
}

NAL_STATUS NalMapPhysicalAddress(void **VirtualAddress, NAL_PHYSICAL_ADDRESS PhysicalAddress, uint32_t *Size) {
  if (VirtualAddress == NULL || Size == NULL) return NAL_INVALID_PARAMETER;
  *VirtualAddress = (void *)(uintptr_t)PhysicalAddress;
  return NAL_SUCCESS;
}

NAL_STATUS NalUnmapAddress(void *VirtualAddress, NAL_PHYSICAL_ADDRESS PhysicalAddress, uint32_t Size) {
  return _NalReturnSuccess();
}

void *NalCopyMemorySafe(void *Destination, size_t DestinationSize, const void *Source, size_t Count) {
  if (Destination == NULL || Source == NULL) return Destination;
  memcpy(Destination, Source, Count < DestinationSize ? Count : DestinationSize);
  return Destination;
}
