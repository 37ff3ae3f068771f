// The register access every external-PHY helper goes through, with the
// failure message the caller names.
#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

// Wraps the 16-bit PHY register calls so that a failed access prints the message its caller chose
// and the status still comes back unchanged. A null message keeps the failure silent. The text is
// printed through "%s", so a percent sign in it is not taken as a format.
NAL_STATUS _NalExtPhyRead(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value,
                          const char *Message, NAL_DEBUG_MASK Mask) {
  NAL_STATUS status = NalReadPhyRegister16Ex(Handle, Device, Register, Value);
  if (status != NAL_SUCCESS && Message != nullptr) NalDebugPrint(Mask, "%s", Message);
  return status;
}

NAL_STATUS _NalExtPhyWrite(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value,
                           const char *Message, NAL_DEBUG_MASK Mask) {
  NAL_STATUS status = NalWritePhyRegister16Ex(Handle, Device, Register, Value);
  if (status != NAL_SUCCESS && Message != nullptr) NalDebugPrint(Mask, "%s", Message);
  return status;
}

// Writes back (value & Keep) | Set: a bit clear in Keep ends up clear unless Set has it. Keep
// 0xFFFF with Set 0x0100 turns 0x0003 into 0x0103. A failed read returns before the write.
NAL_STATUS _NalExtPhyModify(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Keep, uint16_t Set,
                            const char *ReadMessage, const char *WriteMessage, NAL_DEBUG_MASK Mask) {
  uint16_t value = 0;
  NAL_STATUS status = _NalExtPhyRead(Handle, Device, Register, &value, ReadMessage, Mask);
  if (status != NAL_SUCCESS) return status;
  return _NalExtPhyWrite(Handle, Device, Register, (uint16_t)((value & Keep) | Set), WriteMessage, Mask);
}

void _NalExtPhyEnter(const char *Function) { NalDebugPrint(NAL_DEBUG_ENTRY, "Entering: %s\n", Function); }
