// The device API: each operation checks the handle and its arguments and
// enters the family through the adapter record's slot (see _NalCallSlot in
// device_i.h), grouped by what the operations serve.
#include "src/device_i.h"

#include <string.h>

#include "src/efi2/nalos.h"

namespace {

using F = NAL_ADAPTER_FUNCTIONS;

// Debug categories of the messages of this file.
constexpr NAL_DEBUG_MASK kMaskRegisterRead = 0x2;
constexpr NAL_DEBUG_MASK kMaskRegisterWrite = 0x4;
constexpr NAL_DEBUG_MASK kMaskPhyRead = 0x80;
constexpr NAL_DEBUG_MASK kMaskPhyWrite = 0x100;
constexpr NAL_DEBUG_MASK kMaskEntry = 0x10000;
constexpr NAL_DEBUG_MASK kMaskNvm = 0x40000;
constexpr NAL_DEBUG_MASK kMaskFlash = 0x80000;
constexpr NAL_DEBUG_MASK kMaskDma = 0x200000;
constexpr uint32_t kMediaTypeNone = 0xFFFF;

NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle); }
NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE Handle) { return Record(Handle)->Functions; }

}  // namespace

// ---------------------------------------------------------------------------
// NVM operations
// ---------------------------------------------------------------------------

NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  return _NalCallSlot<&F::NalGetEepromSize>(Handle, Size != nullptr, Size);
}

NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadEeprom16>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(kMaskNvm, "Read from word %d failed code %08x %s\n", (int)Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(kMaskNvm, "Read 0x%04x from word 0x%04x\n", *Value, Offset);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  return _NalCallSlotAndReport<&F::NalReadEepromBuffer16>(
      Handle, Buffer != nullptr && Count != 0,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(kMaskNvm, "Read from offset 0x%04x failed code %08x %s", Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(kMaskNvm, "Read %04d words from offset 0x%04x\n", (int)Count, Offset);
        }
      },
      Offset, Count, Buffer);
}

NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteEeprom16>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(kMaskNvm, "Write to word %d failed code %08x %s\n", (int)Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(kMaskNvm, "Wrote 0x%04x to word %d\n", Value, (int)Offset);
        }
      },
      Offset, Value);
}

NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) {
  return _NalCallSlotAndReport<&F::NalWriteEepromBuffer16>(
      Handle, Buffer != nullptr && Count != 0,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(kMaskNvm, "Write buffer from offset 0x%04x failed code %08x %s", Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(kMaskNvm, "Writen buffer of %04d words from offset 0x%04x\n", (int)Count, Offset);
        }
      },
      Offset, Count, Buffer);
}

NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalUpdateEepromChecksum>(Handle, true);
}

NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalVerifyEepromChecksum>(Handle, true);
}

NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  return _NalCallSlot<&F::NalCalculateEepromChecksum>(Handle, Checksum != nullptr, Checksum);
}

NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value) {
  return _NalCallSlot<&F::NalCalculateEepromSizeWord>(Handle, Value != nullptr, Value);
}

NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed) {
  return _NalCallSlot<&F::NalUpdateEepromSizeWord>(Handle, true, Image, ImageSize, Changed);
}

NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalVerifyEepromSizeWord>(Handle, true);
}

NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output) {
  return _NalCallSlot<&F::NalWriteEepromImage>(Handle, Image != nullptr, Image, WordCount, KeepFlag, Output);
}

NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                     uint8_t Flag1, uint8_t Flag2, uint16_t *Output) {
  return _NalCallSlot<&F::NalWriteSharedEepromImage>(Handle, Image != nullptr, Image, WordCount, Flag1, Flag2, Output);
}

NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) {
  return _NalCallSlotAndReport<&F::NalReadETrackId>(
      Handle, ETrackId != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(kMaskNvm, "Read ETrackId failed code %08x %s\n", status, NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(kMaskNvm, "Read ETrackId: 0x%08x\n", *ETrackId);
        }
      },
      ETrackId);
}

NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  return _NalCallSlot<&F::NalUpdateFirmwareChecksums>(Handle, true, Image, ImageSize, 1);
}

NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  return _NalCallSlot<&F::NalUpdateFirmwareChecksums>(Handle, true, Image, ImageSize, 0);
}

NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  return _NalCallSlot<&F::NalReadAdapterMacAddress>(Handle, MacAddress != nullptr, MacAddress);
}

NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size) {
  return _NalCallSlot<&F::NalReadMacAddressByIndex>(Handle, Buffer != nullptr, Index, Buffer, Size);
}

NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size) {
  return _NalCallSlot<&F::NalWriteMacAddressByIndex>(Handle, Buffer != nullptr, Index, Buffer, Size);
}

NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle) {
  // Families without firmware sections answer "Not Implemented" here, which
  // must not keep the NVM checksum from being updated.
  NalUpdateFirmwareChecksums(Handle, nullptr, 0);
  return NalUpdateEepromChecksum(Handle);
}

NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  if (Record(Handle)->EepromInfo.Size == 0) {
    // The family's size operation fills the record as a side effect.
    uint32_t size = 0;
    NalGetEepromSize(Handle, &size);
  }
  return &Record(Handle)->EepromInfo;
}

namespace {
constexpr uint32_t kMacAddressWords = 3;
}

NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  NAL_STATUS status = _NalCallSlot<&F::NalReadMacAddressFromEeprom>(Handle, MacAddress != nullptr, Index, MacAddress);
  if (status != NAL_NOT_IMPLEMENTED) {
    return status;
  }
  if (Index == 1) {
    return NAL_FEATURE_NOT_SUPPORTED;
  }
  if (Index != 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  // The first port's address sits in NVM words 0-2, low byte first. A word
  // that cannot be read ends the read: half an address is no address.
  for (uint32_t word = 0; word < kMacAddressWords; word++) {
    uint16_t value = 0;
    status = NalReadEeprom16(Handle, word, &value);
    if (status != NAL_SUCCESS) {
      return status;
    }
    MacAddress[2 * word] = static_cast<uint8_t>(value & 0xFF);
    MacAddress[2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress) {
  NAL_STATUS status = _NalCallSlot<&F::NalWriteMacAddressToEeprom>(Handle, MacAddress != nullptr, Index, MacAddress);
  if (status != NAL_NOT_IMPLEMENTED || Index != 0) {
    return status;
  }
  // Stop at the first word that fails and report it: the caller must learn
  // that the address in the NVM is now partly written.
  for (uint32_t word = 0; word < kMacAddressWords; word++) {
    uint16_t value = static_cast<uint16_t>(MacAddress[2 * word] | (MacAddress[2 * word + 1] << 8));
    status = NalWriteEeprom16(Handle, word, value);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Identity and registers
// ---------------------------------------------------------------------------

uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetModuleNumber>(uint32_t{0xFFFFFFFFu}, Handle);
}

uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return 0;
  }
  if (Slots(Handle).NalGetLanPort == nullptr) {
    return NalLocationFunction(Record(Handle)->Location.Address);
  }
  return Slots(Handle).NalGetLanPort(Handle);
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

uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  return _NalQuerySlot<&F::NalGetRegisterSetAddress>(uint64_t{0}, Handle, PhysicalAddress);
}

NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister32, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(kMaskRegisterRead, "Read  MAC Register offset 0x%08x = 0x%08x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister16, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(kMaskRegisterRead, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadMacRegister8, NAL_INVALID_PARAMETER>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(kMaskRegisterRead, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, *Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteMacRegister32>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(kMaskRegisterWrite, "Write MAC Register offset 0x%08x = 0x%08x\n", Offset, Value);
        }
      },
      Offset, Value);
}

NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return _NalCallSlot<&F::NalWriteMacRegister16>(Handle, true, Offset, Value);
}

NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteMacRegister8>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status == NAL_SUCCESS) {
          NalDebugPrint(kMaskRegisterWrite, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, Value);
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

uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetMsiXBarSize>(uint32_t{0}, Handle);
}

NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  if (Value == nullptr || static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadMsiXBar32, Index, Value);
}

NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  if (static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteMsiXBar32, Index, Value);
}

NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadSbIosfRegister>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyRead, "FAILED to read SB IOSF Register offset 0x%08x\n", Offset);
        } else {
          NalDebugPrint(kMaskPhyRead, "Read SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, *Value);
        }
      },
      Offset, Target, Value);
}

NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value) {
  return _NalCallSlotAndReport<&F::NalWriteSbIosfRegister>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyWrite, "FAILED to write SB IOSF Register offset 0x%08x\n", Offset);
        } else {
          NalDebugPrint(kMaskPhyWrite, "Written SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, Value);
        }
      },
      Offset, Target, Value);
}

NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value) {
  return _NalCallSlot<&F::NalReadAnalogRegister8>(Handle, Value != nullptr, Register, Index, Value);
}

NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value) {
  return _NalCallSlot<&F::NalWriteAnalogRegister8>(Handle, true, Register, Index, Value);
}

bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalIsPciCsrAccessSupported>(false, Handle);
}

// ---------------------------------------------------------------------------
// PHY and I2C
// ---------------------------------------------------------------------------

uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalGetPhyAddress>(uint32_t{0xFFFFFFFFu}, Handle);
}

NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  return _NalCallSlot<&F::NalSetPhyAddress>(Handle, true, Address);
}

NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  return _NalCallSlot<&F::NalGetPhyId, NAL_INVALID_PARAMETER>(Handle, PhyId != nullptr, PhyId);
}

NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadPhyRegister16>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyRead, "FAILED to read PHY Register offset 0x%08x\n", Register);
        } else {
          NalDebugPrint(kMaskPhyRead, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
        }
      },
      Register, Value);
}

NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) {
  return _NalCallSlotAndReport<&F::NalReadPhyRegister16Ex>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyRead, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
        } else {
          NalDebugPrint(kMaskPhyRead, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                        *Value);
        }
      },
      Page, Register, Value);
}

NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return _NalCallSlotAndReport<&F::NalWritePhyRegister16>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyWrite, "FAILED to Write PHY Register offset 0x%08x\n", Register);
        } else {
          NalDebugPrint(kMaskPhyWrite, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Value);
        }
      },
      Register, Value);
}

NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) {
  return _NalCallSlotAndReport<&F::NalWritePhyRegister16Ex>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyWrite, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
        } else {
          NalDebugPrint(kMaskPhyWrite, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register,
                        Value);
        }
      },
      Page, Register, Value);
}

NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag) {
  return _NalCallSlotAndReport<&F::NalWriteMphyRegister>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NalDebugPrint(kMaskPhyWrite, "FAILED to Write mPHY Register offset 0x%08x\n", Register);
        } else {
          NalDebugPrint(kMaskPhyWrite, "Write mPHY Register offset 0x%08x = 0x%04x\n", Register, Value);
        }
      },
      Register, Value, Flag);
}

NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kMaskEntry, "Enter NalSetMphyGbeMode function\n");
  return _NalCallSlot<&F::NalSetMphyGbeMode, NAL_INVALID_PARAMETER>(Handle, true);
}

NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Record(Handle)->PhyInterfaceOwnershipHeld) {
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalAcquirePhyInterfaceOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->PhyInterfaceOwnershipHeld = 1;
  }
  return status;
}

NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!Record(Handle)->PhyInterfaceOwnershipHeld) {
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReleasePhyInterfaceOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->PhyInterfaceOwnershipHeld = 0;
  }
  return status;
}

NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld) {
    NalDebugPrint(kMaskFlash, "Warning! Trying to reacquire PHY FLASH ownership!\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalAcquirePhyFlashOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld = 1;
  }
  return status;
}

NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld) {
    NalDebugPrint(kMaskFlash, "Warning! Trying to release FLASH ownership that was not acquired!\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReleasePhyFlashOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld = 0;
  }
  return status;
}

NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  return _NalCallSlot<&F::NalGetFecMode, NAL_INVALID_ADAPTER_HANDLE, NAL_INVALID_ADAPTER_HANDLE>(Handle,
                                                                                                 Mode != nullptr, Mode);
}

NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) {
  return _NalCallSlot<&F::NalReadI2CEeprom8>(Handle, Value != nullptr, Address, Value);
}

NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value) {
  return _NalCallSlot<&F::NalReadI2CByte>(Handle, Value != nullptr, Device, Register, Value);
}

NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress) {
  return _NalCallSlot<&F::NalReadI2CCombined>(Handle, Value != nullptr, Register, Value, DeviceAddress);
}

NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress) {
  return _NalCallSlot<&F::NalWriteI2CCombined>(Handle, true, Register, Value, DeviceAddress);
}

// ---------------------------------------------------------------------------
// Admin and control queues
// ---------------------------------------------------------------------------

NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength) {
  return _NalCallSlot<&F::NalInitializeAdminQ>(Handle, RingLength != 0, RingLength);
}

NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalShutdownAdminQ>(Handle, true); }

NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                            uint32_t DataSize, uint8_t WithCookie) {
  return _NalCallSlot<&F::NalSendAdminQCmd>(Handle, Descriptor != nullptr, Descriptor, DescriptorSize, Data, DataSize,
                                            WithCookie);
}

NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalCleanAdminQ>(Handle, true); }

NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                               uint32_t DataSize, uint32_t *Pending) {
  return _NalCallSlot<&F::NalReceiveAdminQCmd>(
      Handle, Descriptor != nullptr && DescriptorSize != 0 && (Data == nullptr || DataSize != 0), Descriptor,
      DescriptorSize, Data, DataSize, Pending);
}

NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength) {
  return _NalCallSlot<&F::NalInitializeControlQ>(Handle, RingLength != 0, QueueType, RingLength);
}

NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalCallSlot<&F::NalShutdownControlQ>(Handle, true, QueueType);
}

NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize,
                              void *Data, uint32_t DataSize, uint8_t WithCookie) {
  return _NalCallSlot<&F::NalSendControlQCmd>(Handle, Descriptor != nullptr, QueueType, Descriptor, DescriptorSize,
                                              Data, DataSize, WithCookie);
}

NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalCallSlot<&F::NalCleanControlQ>(Handle, true, QueueType);
}

NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                                 uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) {
  return _NalCallSlot<&F::NalReceiveControlQCmd>(
      Handle, Descriptor != nullptr && DescriptorSize != 0 && (Data == nullptr || DataSize != 0), QueueType, Descriptor,
      DescriptorSize, Data, DataSize, Pending);
}

bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  return _NalQuerySlot<&F::NalIsControlQSupported>(false, Handle, QueueType);
}

// ---------------------------------------------------------------------------
// Link
// ---------------------------------------------------------------------------

NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) {
  return _NalCallSlot<&F::NalGetLinkState>(Handle, LinkState != nullptr, LinkState);
}

NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings) {
  return _NalCallSlot<&F::NalGetLinkSettings>(Handle, LinkSettings != nullptr, LinkSettings);
}

NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  return _NalCallSlot<&F::NalGetLinkCapabilities, NAL_INVALID_ADAPTER_HANDLE, NAL_INVALID_ADAPTER_HANDLE>(
      Handle, Capabilities != nullptr, Capabilities);
}

bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&F::NalIsLinkStateChanged>(false, Handle);
}

namespace {

constexpr uint32_t kLinkModeEntries = 128;
constexpr uint32_t kLinkModeTextSize = 128;

struct LinkModeEntry {
  uint8_t Used;
  uint32_t Code;
  char Text[kLinkModeTextSize];
};

constinit LinkModeEntry gLinkModes[kLinkModeEntries] = {};

constexpr uint32_t kLinkModeUnknown = 0;
constexpr uint32_t kLinkModeFiber = 1;
constexpr uint32_t kLinkModeCopper = 2;
constexpr uint32_t kLinkModeSerDes = 4;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaSerDes = 3;

}  // namespace

uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text) {
  for (uint32_t i = 0; i < kLinkModeEntries; i++) {
    if (gLinkModes[i].Used && gLinkModes[i].Code == Code) {
      return Code;
    }
  }
  for (uint32_t i = 0; i < kLinkModeEntries; i++) {
    if (!gLinkModes[i].Used) {
      gLinkModes[i].Used = 1;
      gLinkModes[i].Code = Code;
      gLinkModes[i].Text[0] = '\0';
      if (Text != nullptr) {
        strncpy(gLinkModes[i].Text, Text, kLinkModeTextSize - 1);
        gLinkModes[i].Text[kLinkModeTextSize - 1] = '\0';
      }
      break;
    }
  }
  return Code;
}

uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  NalRegisterLinkMode(kLinkModeUnknown, "Unknown");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return kLinkModeUnknown;
  }
  uint32_t mode = Slots(Handle).NalGetLinkMode != nullptr ? Slots(Handle).NalGetLinkMode(Handle) : kLinkModeUnknown;
  if (mode != kLinkModeUnknown) {
    return mode;
  }
  switch (NalGetMediaType(Handle)) {
    case kMediaCopper:
      return NalRegisterLinkMode(kLinkModeCopper, "Copper");
    case kMediaFiber:
      return NalRegisterLinkMode(kLinkModeFiber, "Fiber");
    case kMediaSerDes:
      return NalRegisterLinkMode(kLinkModeSerDes, "SerDes");
    default:
      return kLinkModeUnknown;
  }
}

NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalRestartPhyLink>(Handle, true); }

NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearMacControlBit>(Handle, true);
}

// ---------------------------------------------------------------------------
// DMA memory for an adapter
// ---------------------------------------------------------------------------

namespace {
constinit uint32_t gLastDmaAllocationLine = 0;
}

void *NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                 uint64_t *PhysicalAddress, const char *File, uint32_t Line) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  if (Line != gLastDmaAllocationLine) {
    NalDebugPrint(kMaskDma, "Device DMA memory allocation called from file %s line %d\n", File ? File : "", (int)Line);
    gLastDmaAllocationLine = Line;
  }
  NAL_PHYSICAL_ADDRESS device = 0;
  void *address = _NalAllocateDeviceDmaMemoryOs(Handle, Size, Alignment, PhysicalAddress ? &device : nullptr);
  if (address == nullptr) {
    NalDebugPrint(kMaskDma, "Allocation failed\n");
    return nullptr;
  }
  if (PhysicalAddress != nullptr) {
    *PhysicalAddress = device;
  }
  NalDebugPrint(kMaskDma, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d\n", (uint32_t)(device >> 32),
                (uint32_t)device, address, (int)Size, (int)Alignment);
  return address;
}

void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line) {
  if (Handle == 0 || Address == nullptr) {
    return;
  }
  NalDebugPrint(kMaskDma, "File %s, Line %d, Freeing virtual address %p\n", File ? File : "", (int)Line, Address);
  _NalFreeDeviceDmaMemoryOs(Handle, Address);
}
