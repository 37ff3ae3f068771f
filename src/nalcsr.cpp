// Register access through the configuration-space window. Each access opens
// the window on the register, moves the data, and closes the window again by
// writing the offset without the enable bit, so that a later configuration
// access to the data dword does not reach the register file.
#include "src/nalcsr.h"

#include <stddef.h>

#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kReadMask = 0x2;
constexpr NAL_DEBUG_MASK kWriteMask = 0x4;

// The adapter whose window is usable, or NULL after the complaint.
NAL_ADAPTER_STRUCTURE *WindowOf(NAL_ADAPTER_HANDLE Handle, NAL_DEBUG_MASK Mask) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NULL;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_PCI_CSR_WINDOW &window = adapter->PciCsrWindow;
  if (window.AddressRegister == 0 || window.DataRegister == 0 || window.EnableFlag == 0) {
    NalDebugPrint(Mask, "Improper PCI I/O registers configuration\n");
    return NULL;
  }
  return adapter;
}

NAL_STATUS OpenWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Offset, NAL_DEBUG_MASK Mask) {
  const NAL_PCI_CSR_WINDOW &window = Adapter->PciCsrWindow;
  NAL_STATUS status = NalWritePciExConfigDword(Adapter->Location, window.AddressRegister, window.EnableFlag | Offset);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(Mask, "Setting address for the CSR register #%08X failed (#%08X)\n", Offset, status);
  }
  return status;
}

NAL_STATUS CloseWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Offset) {
  return NalWritePciExConfigDword(Adapter->Location, Adapter->PciCsrWindow.AddressRegister, Offset);
}

// What a read and a write log when the data move or the closing fails.
struct WindowTexts {
  const char *MoveFailed;   // the offset, then the status
  const char *CloseFailed;  // the status
};
constexpr WindowTexts kReadTexts = {"Reading the CSR register #%08X value failed (#%08X)\n",
                                    "Clearing PCI I/O enable flag failed (#%08X)\n"};
constexpr WindowTexts kWriteTexts = {"Setting new value for the CSR register #%08X failed (#%08X)\n",
                                     "Clearing PCI I/O enable flag flaied (#%08X)\n"};

// Opens the window on the register, moves the data, and closes the window
// even after a failed move; the first failure is the answer.
template <typename Move>
NAL_STATUS ThroughWindow(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Offset, NAL_DEBUG_MASK Mask, const WindowTexts &Texts,
                         Move MoveData) {
  NAL_STATUS status = OpenWindow(Adapter, Offset, Mask);
  if (status != NAL_SUCCESS) return status;
  status = MoveData();
  if (status != NAL_SUCCESS) NalDebugPrint(Mask, Texts.MoveFailed, Offset, status);
  NAL_STATUS closed = CloseWindow(Adapter, Offset);
  if (closed != NAL_SUCCESS) {
    NalDebugPrint(Mask, Texts.CloseFailed, closed);
    if (status == NAL_SUCCESS) status = closed;
  }
  return status;
}

}  // namespace

void _NalSetPciCsrWindow(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter == NULL) return;
  Adapter->PciCsrWindow.AddressRegister = NAL_PCI_CSR_ADDRESS_DWORD;
  Adapter->PciCsrWindow.DataRegister = NAL_PCI_CSR_DATA_DWORD;
  Adapter->PciCsrWindow.EnableFlag = NAL_PCI_CSR_ENABLE;
}

NAL_STATUS _NalReadCsrThroughPciConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  NAL_ADAPTER_STRUCTURE *adapter = WindowOf(Handle, kReadMask);
  if (adapter == NULL || Value == NULL) return NAL_INVALID_PARAMETER;
  return ThroughWindow(adapter, Offset, kReadMask, kReadTexts, [&] {
    return NalReadPciExConfigDword(adapter->Location, adapter->PciCsrWindow.DataRegister, Value);
  });
}

NAL_STATUS _NalWriteCsrThroughPciConfig(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  NAL_ADAPTER_STRUCTURE *adapter = WindowOf(Handle, kWriteMask);
  if (adapter == NULL) return NAL_INVALID_PARAMETER;
  return ThroughWindow(adapter, Offset, kWriteMask, kWriteTexts, [&] {
    return NalWritePciExConfigDword(adapter->Location, adapter->PciCsrWindow.DataRegister, Value);
  });
}

uint16_t _NalReadAdapterPciExConfigWord(NAL_ADAPTER_HANDLE Handle, uint32_t ByteOffset) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0;
  uint8_t bytes[2] = {0, 0};
  if (NalReadPciExConfigBytes(_NalHandleToStructurePointer(Handle)->Location, ByteOffset, sizeof(bytes), bytes) !=
      NAL_SUCCESS) {
    return 0;
  }
  return (uint16_t)(bytes[0] | (bytes[1] << 8));
}

void _NalWriteAdapterPciExConfigWord(NAL_ADAPTER_HANDLE Handle, uint32_t ByteOffset, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return;
  NalWritePciExConfigWord(_NalHandleToStructurePointer(Handle)->Location, ByteOffset, Value);
}
