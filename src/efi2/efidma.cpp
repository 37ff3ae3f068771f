// DMA-able memory: whole pages below 4 GiB from the function's PCI I/O,
// mapped for common-buffer bus-master access, tracked in a fixed table so a
// host address can be turned back into the address the device uses.
#include "src/efi2/efios_i.h"

#include <string.h>

namespace {

constexpr NAL_DEBUG_MASK kDmaMask = 0x200000u;
constexpr uint64_t kPageSize = 4096;

typedef struct {
  uint32_t Used;
  uint32_t Pages;
  uint64_t HostAddress;
  uint64_t AlignedHostAddress;
  uint64_t Mapping;
  uint64_t DeviceAddress;
  uint64_t AlignedDeviceAddress;
  uint32_t Mapped;             // the block has a device address
  EFI_PCI_IO_PROTOCOL *PciIo;  // the function that owns the pages
} NAL_DMA_MEMORY_BLOCK;

constinit NAL_DMA_MEMORY_BLOCK g_blocks[NAL_DMA_MEMORY_BLOCK_COUNT] = {};
// Rows at and above this index have never been used since start-up.
constinit uint32_t g_rowsInUseBound = 0;

EFI_PCI_IO_PROTOCOL *PciIoOf(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_OS_FIELDS adapter;
  if (!_NalGetAdapterOsFields(Handle, &adapter) || *adapter.OsData == NULL) return NULL;
  return (*adapter.OsData)->PciIo;
}

NAL_DMA_MEMORY_BLOCK *FreeRow(void) {
  for (uint32_t i = 0; i < NAL_DMA_MEMORY_BLOCK_COUNT; ++i) {
    if (g_blocks[i].Used) continue;
    if (i + 1 > g_rowsInUseBound) g_rowsInUseBound = i + 1;
    return &g_blocks[i];
  }
  return NULL;
}

void ReleaseRow(NAL_DMA_MEMORY_BLOCK *Row) {
  EFI_PCI_IO_PROTOCOL *pciIo = Row->PciIo;
  if (pciIo != NULL) {
    if (Row->Mapped && pciIo->Unmap != NULL) pciIo->Unmap(pciIo, (VOID *)(uintptr_t)Row->Mapping);
    if (pciIo->FreeBuffer != NULL) pciIo->FreeBuffer(pciIo, Row->Pages, (VOID *)(uintptr_t)Row->HostAddress);
  }
  memset(Row, 0, sizeof(*Row));
}

}  // namespace

void _NalResetDmaMemoryTable(void) {
  // Rows at and above the bound were never used: they are still zero, and
  // clearing all 50000 would touch every page of the table at each start.
  memset(g_blocks, 0, g_rowsInUseBound * sizeof(g_blocks[0]));
  g_rowsInUseBound = 0;
}

void *_NalAllocateDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                    NAL_PHYSICAL_ADDRESS *DeviceAddress) {
  EFI_PCI_IO_PROTOCOL *pciIo = PciIoOf(Handle);
  if (pciIo == NULL || pciIo->AllocateBuffer == NULL) return NULL;
  NAL_DMA_MEMORY_BLOCK *row = FreeRow();
  if (row == NULL) return NULL;

  uint64_t pages = ((uint64_t)Size + Alignment + kPageSize - 1) / kPageSize;
  if (pages == 0) pages = 1;
  VOID *host = (VOID *)(uintptr_t)0xFFFFFFFFu;
  if (EFI_ERROR(pciIo->AllocateBuffer(pciIo, AllocateMaxAddress, EfiRuntimeServicesData, (UINTN)pages, &host, 0)) ||
      host == NULL) {
    return NULL;
  }
  row->Used = 1;
  row->Pages = (uint32_t)pages;
  row->PciIo = pciIo;
  row->HostAddress = (uint64_t)(uintptr_t)host;
  row->AlignedHostAddress = row->HostAddress;
  if (Alignment > 1 && row->HostAddress % Alignment != 0) {
    row->AlignedHostAddress = (row->HostAddress + Alignment - 1) / Alignment * Alignment;
  }
  uint64_t alignOffset = row->AlignedHostAddress - row->HostAddress;
  if (DeviceAddress == NULL) return (void *)(uintptr_t)row->AlignedHostAddress;

  UINTN bytes = (UINTN)(pages * kPageSize);
  EFI_PHYSICAL_ADDRESS device = 0;
  VOID *mapping = NULL;
  if (pciIo->Map == NULL ||
      EFI_ERROR(pciIo->Map(pciIo, EfiPciIoOperationBusMasterCommonBuffer, host, &bytes, &device, &mapping))) {
    NalDebugPrint(kDmaMask, "Failed to map continuous memory @ address %lx\n", (uint64_t)row->HostAddress);
    ReleaseRow(row);
    return NULL;
  }
  row->Mapped = 1;
  row->Mapping = (uint64_t)(uintptr_t)mapping;
  if (bytes < pages * kPageSize) {
    NalDebugPrint(kDmaMask, "Could not map %u bytes of continous memory @ address %lx; only %u bytes mapped\n",
                  (unsigned)(pages * kPageSize), (uint64_t)row->HostAddress, (unsigned)bytes);
    ReleaseRow(row);
    return NULL;
  }
  if (Alignment > 1 && (device + alignOffset) % Alignment != 0) {
    NalDebugPrint(kDmaMask,
                  "Physical address alignment failure @ %lx (phys %lx): align offset is %u, reuqired alignment %u\n",
                  (uint64_t)row->HostAddress, (uint64_t)device, (unsigned)alignOffset, (unsigned)Alignment);
    ReleaseRow(row);
    return NULL;
  }
  row->DeviceAddress = device;
  row->AlignedDeviceAddress = device + alignOffset;
  *DeviceAddress = row->AlignedDeviceAddress;
  return (void *)(uintptr_t)row->AlignedHostAddress;
}

void _NalFreeDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, void *Address) {
  if (Address == NULL) return;
  uint64_t address = (uint64_t)(uintptr_t)Address;
  for (uint32_t i = 0; i < g_rowsInUseBound; ++i) {
    if (g_blocks[i].Used && g_blocks[i].AlignedHostAddress == address) {
      ReleaseRow(&g_blocks[i]);
      return;
    }
  }
}

NAL_PHYSICAL_ADDRESS NalGetPhysicalAddress(const void *Address) {
  uint64_t address = (uint64_t)(uintptr_t)Address;
  for (uint32_t i = 0; i < g_rowsInUseBound; ++i) {
    const NAL_DMA_MEMORY_BLOCK *row = &g_blocks[i];
    if (!row->Used || row->AlignedHostAddress > address) continue;
    if (address < row->HostAddress || address >= row->HostAddress + (uint64_t)row->Pages * kPageSize) continue;
    // A block without a device mapping has no address the device could use.
    if (!row->Mapped) break;
    return row->DeviceAddress + (address - row->HostAddress);
  }
  NalDebugPrint(kDmaMask, "Address %lx can't be found as part of any allocation.\n", (uint64_t)address);
  return 0;
}
