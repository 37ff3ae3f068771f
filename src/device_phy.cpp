// The device API's PHY and I2C operations, with the traces of every PHY
// register access and the ownership flags the record keeps so that the
// family is asked only once for what is already held.
#include "src/adapter_i.h"

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  // All ones stands for no answer, since 0 is itself a valid PHY address.
  return _NalQuerySlot<&F::NalGetPhyAddress>(uint32_t{0xFFFFFFFFu}, Handle);
}

NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  return _NalCallSlot<&F::NalSetPhyAddress>(Handle, true, Address);
}

NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  return _NalCallSlot<&F::NalGetPhyId, NAL_INVALID_PARAMETER>(Handle, PhyId != nullptr, PhyId);
}

NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  // Register accesses are traced after the call, so the trace can show the value that was actually
  // read. Reads and writes have separate debug classes and can be followed independently.
  return _NalCallSlotAndReport<&F::NalReadPhyRegister16>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_READ, "FAILED to read PHY Register offset 0x%08x\n", Register);
        } else {
          // Value may be dereferenced here because a null pointer has already failed the argument
          // check and ended in the other branch.
          NalDebugPrint(NAL_DEBUG_PHY_READ, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
        }
      },
      Register, Value);
}

NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) {
  // The page is a separate argument with a slot of its own. It is not folded into Register, and
  // there is no fallback to the plain read when the family lacks the paged one.
  return _NalCallSlotAndReport<&F::NalReadPhyRegister16Ex>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_READ, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
        } else {
          NalDebugPrint(NAL_DEBUG_PHY_READ, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                        *Value);
        }
      },
      Page, Register, Value);
}

NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  // Value needs no check, so the argument condition is constantly true; which registers may be
  // written is not decided here.
  return _NalCallSlotAndReport<&F::NalWritePhyRegister16>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "FAILED to Write PHY Register offset 0x%08x\n", Register);
        } else {
          // The value traced is the one requested. It is not read back from the PHY, so this line
          // shows that the family reported success and not what the register now holds.
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Value);
        }
      },
      Register, Value);
}

NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) {
  // The paged counterpart of NalWritePhyRegister16, with the page included in both traces so that
  // equal offsets on different pages can be told apart.
  return _NalCallSlotAndReport<&F::NalWritePhyRegister16Ex>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page,
                        Register);
        } else {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                        Value);
        }
      },
      Page, Register, Value);
}

NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag) {
  // Flag is passed on to the family but does not appear in the trace.
  return _NalCallSlotAndReport<&F::NalWriteMphyRegister>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "FAILED to Write mPHY Register offset 0x%08x\n", Register);
        } else {
          // Value has 32 bits here. The width in the format is a minimum, so 0x12345678 is printed
          // in full and not cut to four digits.
          NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Write mPHY Register offset 0x%08x = 0x%04x\n", Register, Value);
        }
      },
      Register, Value, Flag);
}

NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle) {
  // Printed before the handle check, so the log shows the attempt even when the handle is bad.
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalSetMphyGbeMode function\n");
  return _NalCallSlot<&F::NalSetMphyGbeMode, NAL_INVALID_PARAMETER>(Handle, true);
}

namespace {

// The helpers return the flag's address and not its value, because ChangeOwnership both tests the
// flag and updates it. One template thereby serves flags kept at different places in the record.
uint8_t *PhyInterfaceHeld(NAL_ADAPTER_STRUCTURE *Adapter) { return &Adapter->PhyInterfaceOwnershipHeld; }
uint8_t *PhyFlashHeld(NAL_ADAPTER_STRUCTURE *Adapter) { return &Adapter->ExternalPhy.PhyFlashOwnershipHeld; }

// Takes or gives back an ownership whose state the record keeps: the family
// is asked only when the state changes, and the flag follows only a family
// call that succeeded.
template <auto Slot>
NAL_STATUS ChangeOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t *(*HeldFlag)(NAL_ADAPTER_STRUCTURE *), uint8_t Wanted,
                           const char *Warning) {
  // The handle has to be checked before the flag is looked up in the record; the check made by the
  // slot call further down would come too late for that.
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint8_t *held = HeldFlag(_NalHandleToStructurePointer(Handle));
  // The flag is a state and not a count. Two acquires followed by one release give the ownership
  // up, so nested users must not rely on their own acquire to keep it held.
  if (*held == Wanted) {
    // A null Warning makes a repeated request silent. With or without a warning the repeat counts
    // as success, because the wanted state already holds.
    if (Warning != nullptr) {
      NalDebugPrint(NAL_DEBUG_FLASH, "%s", Warning);
    }
    return NAL_SUCCESS;
  }
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true);
  // After a failed acquire the flag stays 0 and after a failed release it stays 1, so in both
  // cases the next attempt asks the family again.
  if (status == NAL_SUCCESS) {
    *held = Wanted;
  }
  return status;
}

}  // namespace

NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  // Acquire and release must name the same flag helper; with different ones, a release would test
  // a flag that the acquire never set.
  return ChangeOwnership<&F::NalAcquirePhyInterfaceOwnership>(Handle, PhyInterfaceHeld, 1, nullptr);
}

NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  return ChangeOwnership<&F::NalReleasePhyInterfaceOwnership>(Handle, PhyInterfaceHeld, 0, nullptr);
}

NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  // Reacquiring still returns NAL_SUCCESS, so the warning in the log is the only sign of it.
  return ChangeOwnership<&F::NalAcquirePhyFlashOwnership>(Handle, PhyFlashHeld, 1,
                                                          "Warning! Trying to reacquire PHY FLASH ownership!\n");
}

NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  // A release without a prior acquire does not reach the family, which therefore never sees an
  // unmatched release through this path.
  return ChangeOwnership<&F::NalReleasePhyFlashOwnership>(
      Handle, PhyFlashHeld, 0, "Warning! Trying to release FLASH ownership that was not acquired!\n");
}

NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  // As both template statuses are NAL_INVALID_ADAPTER_HANDLE, a null Mode is reported in the same
  // way as a bad handle.
  return _NalCallSlot<&F::NalGetFecMode, NAL_INVALID_ADAPTER_HANDLE, NAL_INVALID_ADAPTER_HANDLE>(Handle,
                                                                                                 Mode != nullptr, Mode);
}

NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) {
  return _NalCallSlot<&F::NalReadI2CEeprom8>(Handle, Value != nullptr, Address, Value);
}

NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value) {
  // Device comes before Register here, while the combined operations below take the device address
  // last. Both orders match their slots, and mixed-up integer arguments would convert without a
  // compile error.
  return _NalCallSlot<&F::NalReadI2CByte>(Handle, Value != nullptr, Device, Register, Value);
}

NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress) {
  // Carries a 16-bit register and a 16-bit value, where NalReadI2CByte uses 8 bits for both.
  return _NalCallSlot<&F::NalReadI2CCombined>(Handle, Value != nullptr, Register, Value, DeviceAddress);
}

NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress) {
  return _NalCallSlot<&F::NalWriteI2CCombined>(Handle, true, Register, Value, DeviceAddress);
}
