// DMA-able memory for an adapter: the OS layer's allocator with the device
// API's traces.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
// Shared by all adapters. Holds the line of the last traced allocation, so a loop allocating from
// one place logs its call site once instead of on every pass.
constinit uint32_t gLastDmaAllocationLine = 0;
}

void *NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                 uint64_t *PhysicalAddress, const char *File, uint32_t Line) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  if (Line != gLastDmaAllocationLine) {
    NalDebugPrint(NAL_DEBUG_DMA, "Device DMA memory allocation called from file %s line %d\n", File ? File : "",
                  (int)Line);
    gLastDmaAllocationLine = Line;
  }
  NAL_PHYSICAL_ADDRESS device = 0;
  // The OS layer is asked for the device address only when the caller wants it; otherwise device
  // stays 0 and the trace below prints a physical address of 0.
  void *address = _NalAllocateDeviceDmaMemoryOs(Handle, Size, Alignment, PhysicalAddress ? &device : nullptr);
  // On failure *PhysicalAddress keeps its old value, so callers must test the returned pointer.
  if (address == nullptr) {
    NalDebugPrint(NAL_DEBUG_DMA, "Allocation failed\n");
    return nullptr;
  }
  if (PhysicalAddress != nullptr) {
    *PhysicalAddress = device;
  }
  NalDebugPrint(NAL_DEBUG_DMA, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d\n",
                (uint32_t)(device >> 32), (uint32_t)device, address, (int)Size, (int)Alignment);
  return address;
}

void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line) {
  // A zero handle or null address makes this a no-op, so clean-up code can call it for memory it
  // never got.
  if (Handle == 0 || Address == nullptr) {
    return;
  }
  NalDebugPrint(NAL_DEBUG_DMA, "File %s, Line %d, Freeing virtual address %p\n", File ? File : "", (int)Line, Address);
  _NalFreeDeviceDmaMemoryOs(Handle, Address);
}
