// Register access through the window that the NICs open in PCI configuration
// space, and word access to an adapter's extended configuration space.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// The window every family opens: configuration dword 38 takes the register
// offset with the enable bit, dword 39 then reaches that register.
constexpr uint32_t NAL_PCI_CSR_ADDRESS_DWORD = 38;
constexpr uint32_t NAL_PCI_CSR_DATA_DWORD = 39;
constexpr uint32_t NAL_PCI_CSR_ENABLE = 0x80000000u;

// Register read and write slots of adapters reached through the window.
NAL_STATUS _NalReadCsrThroughPciConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalWriteCsrThroughPciConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);

// Fills the adapter's window with the dwords above.
void _NalSetPciCsrWindow(NAL_ADAPTER_STRUCTURE *Adapter);

// The u16 at a byte offset of the adapter's extended configuration space (0
// when it cannot be read), and its write.
uint16_t _NalReadAdapterPciExConfigWord(NAL_ADAPTER_HANDLE Handle, uint32_t ByteOffset);
void _NalWriteAdapterPciExConfigWord(NAL_ADAPTER_HANDLE Handle, uint32_t ByteOffset, uint16_t Value);
