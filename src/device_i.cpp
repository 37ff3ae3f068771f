// The device API's NVM operations: each checks the handle and its arguments
// and enters the family through the adapter record's slot (see _NalCallSlot
// in device_i.h). The other operations live beside this file by concern:
// device_register.cpp, device_phy.cpp, device_adminq.cpp, device_link.cpp,
// device_dma.cpp.
#include "src/adapter_i.h"

#include <string.h>

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

// ---------------------------------------------------------------------------
// NVM operations
// ---------------------------------------------------------------------------

NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  // The second argument carries the result of this operation's own argument check, so a null Size
  // is turned down before the family could write through it. NalGetEepromInfo calls this operation
  // to get the adapter record's EepromInfo filled.
  return _NalCallSlot<&F::NalGetEepromSize>(Handle, Size != nullptr, Size);
}

NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  // The lambda is the report step: it is handed the call's status and traces the outcome, while
  // the status itself still goes back to the caller. Offset is not checked against the NVM size
  // here.
  return _NalCallSlotAndReport<&F::NalReadEeprom16>(
      Handle, Value != nullptr,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          // The status text needs a buffer that lives until the trace is printed, so it is a local
          // of the failure branch.
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_NVM, "Read from word %d failed code %08x %s\n", (int)Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          // Value is dereferenced on the success path alone, since a failed call may have been
          // given a null pointer or left the word unset. The word number is in hex here but in
          // decimal in the failure trace: word 16 shows as 0x0010 when read and as 16 when the
          // read fails.
          NalDebugPrint(NAL_DEBUG_NVM, "Read 0x%04x from word 0x%04x\n", *Value, Offset);
        }
      },
      Offset, Value);
}

NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  // A Count of 0 is refused together with a null Buffer, so an empty range is an argument error
  // and not a read that trivially succeeds. Callers that compute their counts must skip the call
  // when nothing is left.
  return _NalCallSlotAndReport<&F::NalReadEepromBuffer16>(
      Handle, Buffer != nullptr && Count != 0,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_NVM, "Read from offset 0x%04x failed code %08x %s", Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          // The trace gives the range but not the words, so the contents of a block read do not
          // show up in the log.
          NalDebugPrint(NAL_DEBUG_NVM, "Read %04d words from offset 0x%04x\n", (int)Count, Offset);
        }
      },
      Offset, Count, Buffer);
}

NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  // The value is passed by copy and there is no pointer to check, hence the constant true.
  return _NalCallSlotAndReport<&F::NalWriteEeprom16>(
      Handle, true,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_NVM, "Write to word %d failed code %08x %s\n", (int)Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(NAL_DEBUG_NVM, "Wrote 0x%04x to word %d\n", Value, (int)Offset);
        }
      },
      Offset, Value);
}

NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) {
  // Follows the rule of the block read: a null Buffer or a Count of 0 is an argument error.
  return _NalCallSlotAndReport<&F::NalWriteEepromBuffer16>(
      Handle, Buffer != nullptr && Count != 0,
      [&](NAL_STATUS status) {
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_NVM, "Write buffer from offset 0x%04x failed code %08x %s", Offset, status,
                        NalGetStatusText(status, &text));
        } else {
          NalDebugPrint(NAL_DEBUG_NVM, "Writen buffer of %04d words from offset 0x%04x\n", (int)Count, Offset);
        }
      },
      Offset, Count, Buffer);
}

NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalUpdateEepromChecksum>(Handle, true);
}

NAL_STATUS NalReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                          uint16_t *Buffer) {
  // Takes the same arguments as NalReadEepromBuffer16 but enters a slot of its own. There is no
  // fallback to the ordinary read, because that could return shadow RAM words which were never
  // committed.
  return _NalCallSlotAndReport<&F::NalReadCommittedEepromBuffer16>(
      Handle, Buffer != nullptr && Count != 0,
      [&](NAL_STATUS status) {
        // Failures alone are traced here; a successful committed read leaves no line in the log.
        if (status != NAL_SUCCESS) {
          NAL_STATUS_TEXT_BUFFER text;
          NalDebugPrint(NAL_DEBUG_NVM, "Committed read from offset 0x%04x failed code %08x %s", Offset, status,
                        NalGetStatusText(status, &text));
        }
      },
      Offset, Count, Buffer);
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
  // Image, ImageSize and Changed reach the family as given, null pointers included, because the
  // argument check is the constant true.
  return _NalCallSlot<&F::NalUpdateEepromSizeWord>(Handle, true, Image, ImageSize, Changed);
}

NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalVerifyEepromSizeWord>(Handle, true);
}

NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output) {
  // Image is the one argument checked here. WordCount, KeepFlag and Output go through unchanged,
  // so a null Output reaches the family.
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
          NalDebugPrint(NAL_DEBUG_NVM, "Read ETrackId failed code %08x %s\n", status, NalGetStatusText(status, &text));
        } else {
          // The identifier is read back through the caller's pointer, which holds a result only
          // after success.
          NalDebugPrint(NAL_DEBUG_NVM, "Read ETrackId: 0x%08x\n", *ETrackId);
        }
      },
      ETrackId);
}

NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  // Updating and verifying share one family slot, and the last argument picks between them: 1
  // here, 0 in NalVerifyFirmwareChecksums. A family that fills this slot must honour both values.
  return _NalCallSlot<&F::NalUpdateFirmwareChecksums>(Handle, true, Image, ImageSize, 1);
}

NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  // The 0 asks the shared update slot for a check. Image is not const because the slot's signature
  // also serves the update.
  return _NalCallSlot<&F::NalUpdateFirmwareChecksums>(Handle, true, Image, ImageSize, 0);
}

NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  return _NalCallSlot<&F::NalReadAdapterMacAddress>(Handle, MacAddress != nullptr, MacAddress);
}

NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size) {
  // Buffer is checked for null, while Index and Size are handed to the family without a range
  // check.
  return _NalCallSlot<&F::NalReadMacAddressByIndex>(Handle, Buffer != nullptr, Index, Buffer, Size);
}

NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size) {
  return _NalCallSlot<&F::NalWriteMacAddressByIndex>(Handle, Buffer != nullptr, Index, Buffer, Size);
}

NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle) {
  // Families without firmware sections answer "Not Implemented" here, which
  // must not keep the NVM checksum from being updated.
  NalUpdateFirmwareChecksums(Handle, nullptr, 0);
  // The caller gets the status of the NVM checksum alone. One that also needs the outcome for the
  // firmware sections has to call NalUpdateFirmwareChecksums itself.
  return NalUpdateEepromChecksum(Handle);
}

NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  // A Size of 0 marks a record that has not been filled yet. Once it is nonzero, later calls
  // return the record without asking the family again.
  if (_NalHandleToStructurePointer(Handle)->EepromInfo.Size == 0) {
    // The family's size operation fills the record as a side effect.
    uint32_t size = 0;
    // The status is dropped on purpose of the return type, which has no room for it: after a
    // failure the record may still show Size 0, and the next call then tries again. Callers should
    // look at Size and not just at the pointer.
    NalGetEepromSize(Handle, &size);
  }
  // This points into the adapter record itself and is not a copy. The caller must not free it, nor
  // use it once the adapter is released.
  return &_NalHandleToStructurePointer(Handle)->EepromInfo;
}

namespace {
// Three 16-bit words make the six bytes of a MAC address, so the buffers used below must hold at
// least six bytes.
constexpr uint32_t kMacAddressWords = 3;
}

NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  NAL_STATUS status = _NalCallSlot<&F::NalReadMacAddressFromEeprom>(Handle, MacAddress != nullptr, Index, MacAddress);
  // Any other answer from the family is final, failures included. The generic read below is for
  // families that have no operation of their own, not a second try after an error.
  if (status != NAL_NOT_IMPLEMENTED) {
    return status;
  }
  // Without a family operation, index 1 gets a status of its own, while 2 and above keep
  // NAL_NOT_IMPLEMENTED. Callers can tell the two cases apart, so the checks should not be merged.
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
    // A failure at word 1 or 2 leaves the earlier bytes already stored in MacAddress, so the
    // caller must disregard the buffer unless the status is NAL_SUCCESS.
    status = NalReadEeprom16(Handle, word, &value);
    if (status != NAL_SUCCESS) {
      return status;
    }
    // Word 0 holding 0x2211 gives byte 0 = 0x11 and byte 1 = 0x22; word 2 fills bytes 4 and 5.
    MacAddress[2 * word] = static_cast<uint8_t>(value & 0xFF);
    MacAddress[2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress) {
  NAL_STATUS status = _NalCallSlot<&F::NalWriteMacAddressToEeprom>(Handle, MacAddress != nullptr, Index, MacAddress);
  // The two conditions share one return: a family's own answer is passed on, and an index other
  // than 0 keeps NAL_NOT_IMPLEMENTED. Index 1 has no separate status here, unlike in the read.
  if (status != NAL_NOT_IMPLEMENTED || Index != 0) {
    return status;
  }
  // Stop at the first word that fails and report it: the caller must learn
  // that the address in the NVM is now partly written.
  for (uint32_t word = 0; word < kMacAddressWords; word++) {
    // The reverse of the split in NalReadMacAddressFromEeprom: bytes 0x11 and 0x22 become the word
    // 0x2211. Both functions must keep the same byte order, or an address written here would read
    // back with its bytes swapped.
    uint16_t value = static_cast<uint16_t>(MacAddress[2 * word] | (MacAddress[2 * word + 1] << 8));
    // The words go out one at a time, and no checksum call follows them in this function;
    // NalUpdateEepromChecksum is a separate operation.
    status = NalWriteEeprom16(Handle, word, value);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}
