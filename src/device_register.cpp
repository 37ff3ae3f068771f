// The device API's identity and register operations: the family's module
// number, port and media, MAC registers of 8, 16 and 32 bits with their
// traces, indirect, MSI-X BAR, side-band and analog registers.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
// Held in 32 bits as 0x0000FFFF, so it is not the all-ones value that NalGetModuleNumber falls
// back to.
constexpr uint32_t kMediaTypeNone = 0xFFFF;
}  // namespace

// All ones stands for no answer here, where most number queries in this file fall back to 0.
// Callers have to compare with 0xFFFFFFFF.
uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetModuleNumber>(uint32_t{0xFFFFFFFFu}, Handle);
}

// Does the handle check and the slot lookup itself, because its fallback comes from the adapter
// record and cannot be worked out before the handle is known to be good.
uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return 0;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->Functions.NalGetLanPort == nullptr) {
    // Without a slot, the function number in the adapter's location serves as the port.
    return NalLocationFunction(adapter->Location.Address);
  }
  return adapter->Functions.NalGetLanPort(Handle);
}

uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetMediaType>(uint32_t{kMediaTypeNone}, Handle);
}

NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask) {
  return _NalCallSlot<&F::NalGetSupportedPhysicalLayer, NAL_INVALID_PARAMETER>(Handle, Mask != nullptr, Mask);
}

NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On) {
  return _NalCallSlot<&F::NalSetAdapterLed>(Handle, true, On);
}

// The address is the return value, with 0 for none. PhysicalAddress goes to the slot as it came,
// without a null test here.
uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  return _NalQuerySlot<&F::NalGetRegisterSetAddress>(uint64_t{0}, Handle, PhysicalAddress);
}

// The report function receives the status once the call is settled, so the trace shows what the
// slot has just stored in Value.
NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister32, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        // Value may be read only after success: a refused call can have a null pointer, and a
        // failed one may have left nothing there. Offset 0x8 holding 0x1F is traced as 0x00000008
        // = 0x0000001f.
        if (status == NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_REGISTER_READ, "Read  MAC Register offset 0x%08x = 0x%08x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister16, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_REGISTER_READ, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister8, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_REGISTER_READ, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

// Value is passed by value, so there is no pointer to test and the condition is simply true. The
// trace shows the value that was sent, not one read back from the register.
NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteMacRegister32>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_REGISTER_WRITE, "Write MAC Register offset 0x%08x = 0x%08x\n", Offset, Value);
        }
      },
      Offset, Value);
}

// Uses the plain call without a report, so a 16-bit write adds no line of its own to the trace
// here.
NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return _NalCallSlot<&F::NalWriteMacRegister16>(Handle, true, Offset, Value);
}

NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteMacRegister8>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_REGISTER_WRITE, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return _NalCallSlot<&F::NalReadIndirectRegister32, NAL_INVALID_PARAMETER>(Handle, Value != nullptr, Offset, Value);
}

NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return _NalCallSlot<&F::NalWriteIndirectRegister32, NAL_INVALID_PARAMETER>(Handle, true, Offset, Value);
}

// The size is in bytes, while the two accessors below take an index of 32-bit words. A size of 0
// means there is no BAR to reach.
uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetMsiXBarSize>(uint32_t{0}, Handle);
}

NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The size is fetched before the arguments are judged, so an adapter without the BAR answers
  // NAL_NOT_IMPLEMENTED even for a null Value or a wild index.
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  // The index is widened before it is multiplied. In 32 bits, 0x40000000 * 4 would wrap to 0 and
  // pass, whereas in 64 bits it is 0x100000000 and is refused. With a size of 0x1000, index 1023
  // starts at byte 4092 and passes, and 1024 starts at 4096 and does not.
  if (Value == nullptr || static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  // The slot is given the word index, not the byte offset used for the comparison.
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReadMsiXBar32>(Handle, true, Index, Value);
}

NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  // The same widened bound as in NalReadMsiXBar32; change the two together, or reads and writes
  // will accept different ranges.
  if (static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteMsiXBar32>(Handle, true, Index, Value);
}

// Offset, Target and Value keep this order down to the slot. The trace names only the offset, so
// equal offsets on different targets look alike in it.
NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadSbIosfRegister>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        // Unlike the MAC register calls, failures are traced too. That branch leaves out the
        // value, because Value may be null or unfilled there.
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_READ, "FAILED to read SB IOSF Register offset 0x%08x\n", Offset);
        } else {
          NalDebugPrint(NAL_DEBUG_PHY_READ, "Read SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, *Value);
        }
      },
      Offset, Target, Value);
}

// Traces both outcomes like the read, but under the PHY write class, so reads and writes can be
// filtered apart.
NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteSbIosfRegister>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "FAILED to write SB IOSF Register offset 0x%08x\n", Offset);
        } else {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Written SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, Value);
        }
      },
      Offset, Target, Value);
}

// Register and Index are both uint32_t and are passed on without a range test, in the same order
// as for the write.
NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value) {
  return _NalCallSlot<&F::NalReadAnalogRegister8>(Handle, Value != nullptr, Register, Index, Value);
}

NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value) {
  return _NalCallSlot<&F::NalWriteAnalogRegister8>(Handle, true, Register, Index, Value);
}

// False also covers an adapter that cannot be asked, so callers then treat the access as not
// supported.
bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalIsPciCsrAccessSupported>(false, Handle);
}
