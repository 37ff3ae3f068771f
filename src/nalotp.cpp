// One-time-programmable memory (OTP): the device-API operations, which
// refuse what the part cannot do before the family is asked (a bit cleared
// once set, an unaligned dword), and the generic implementations that read,
// write and measure the OTP through them.
#include <string.h>

#include "src/nalotp.h"
#include "src/efi2/nalos.h"

namespace {

// The transfers pack and unpack a unit inside one 32-bit value, shifting by 8 * (offset % unit). A
// 4-byte unit shifts by at most 24; an 8-byte unit would shift by up to 56, past the value's
// width.
constexpr uint32_t kSupportedUnitBytes = 4;
constexpr uint32_t kIgnoredTailBytes = 16;

// Gives the live record, not a copy, and does not check the handle, so a caller must have it
// validated first.
NAL_OTP_INFO &Otp(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->OtpInfo; }

// Hands the status back unchanged, so it can wrap a return expression. An operation built on
// another one logs the same failure again at its own level.
NAL_STATUS Logged(NAL_STATUS Status) {
  if (Status != NAL_SUCCESS) {
    // The text of an unknown status is composed in this buffer, so it has to live until the print
    // is done.
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(NAL_DEBUG_NVM, "%08x - %s\n", Status, NalGetStatusText(Status, &text));
  }
  return Status;
}

// The OTP's geometry, or NAL_FEATURE_NOT_ENABLED_IN_HW when the record has
// none a caller could divide by.
NAL_STATUS Geometry(NAL_ADAPTER_HANDLE Handle, uint32_t *Bytes, uint32_t *GroupBytes) {
  const NAL_OTP_INFO &otp = Otp(Handle);
  // The callers divide by these values or by their products, so a zero in any of them ends here
  // and leaves the outputs untouched.
  if (otp.AccessUnitSizeInBytes == 0 || otp.AccessUnitsPerLockBit == 0 || otp.SizeInAccessUnits == 0) {
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  *Bytes = static_cast<uint32_t>(otp.SizeInAccessUnits) * otp.AccessUnitSizeInBytes;
  if (GroupBytes != nullptr) {
    *GroupBytes = static_cast<uint32_t>(otp.AccessUnitSizeInBytes) * otp.AccessUnitsPerLockBit;
  }
  return NAL_SUCCESS;
}

// The OTP is there: the family says so and the record knows its shape.
NAL_STATUS Present(NAL_ADAPTER_HANDLE Handle, uint32_t *Bytes) {
  uint8_t available = 0;
  // A failed query and an absent OTP give the caller the same answer; the family's own status
  // shows only in the log.
  if (NalIsOtpAvailable(Handle, &available) != NAL_SUCCESS || !available) {
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  return Geometry(Handle, Bytes, nullptr);
}

// What a whole-OTP transfer needs: the OTP's size, its lock group and its
// access unit (which must be the supported one). A bad handle or a missing
// buffer answers 1 before anything else.
NAL_STATUS TransferGeometry(NAL_ADAPTER_HANDLE Handle, const uint8_t *Data, const uint32_t *Size, uint32_t *Bytes,
                            uint32_t *Group, uint32_t *Unit) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Data == nullptr || Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // Unit is filled in even when the geometry is refused and may then be 0, so a caller must look
  // at the status before dividing by it.
  NAL_STATUS status = Geometry(Handle, Bytes, Group);
  *Unit = Otp(Handle).AccessUnitSizeInBytes;
  if (status == NAL_SUCCESS && *Unit != kSupportedUnitBytes) {
    status = NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  return status;
}

}  // namespace

NAL_STATUS NalDetectOtp(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalDetectOtp function\n");
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalDetectOtp, NAL_INVALID_PARAMETER>(Handle, true));
}

NAL_STATUS NalIsOtpAvailable(NAL_ADAPTER_HANDLE Handle, uint8_t *Available) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalIsOtpAvailable function\n");
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalIsOtpAvailable, NAL_INVALID_PARAMETER>(
      Handle, Available != nullptr, Available));
}

NAL_STATUS NalGetOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalGetOtpSize function\n");
  return Logged(
      _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetOtpSize, NAL_INVALID_PARAMETER>(Handle, Size != nullptr, Size));
}

NAL_STATUS NalReadOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalReadOtp32 function\n");
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr || Offset % 4 != 0) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  uint32_t bytes = 0;
  NAL_STATUS status = Present(Handle, &bytes);
  if (status != NAL_SUCCESS) {
    return Logged(status);
  }
  // With a 64-byte OTP, offset 60 is the last one accepted and 64 is refused.
  if (Offset >= bytes) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReadOtp32>(Handle, true, Offset, Value));
}

// Reads the dword before programming it, because whether a write is possible depends on the bits
// already set.
NAL_STATUS NalWriteOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalWriteOtp32 function\n");
  if (!NAL_IS_HANDLE_VALID(Handle) || Offset % 4 != 0) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  uint32_t bytes = 0;
  NAL_STATUS status = Present(Handle, &bytes);
  if (status != NAL_SUCCESS) {
    return Logged(status);
  }
  uint32_t current = 0;
  // This read also does the range check: an offset past the end is refused there, before anything
  // is programmed.
  status = NalReadOtp32(Handle, Offset, &current);
  if (status != NAL_SUCCESS) {
    return Logged(status);
  }
  if (current == Value) {
    return NAL_SUCCESS;
  }
  // A programmed bit never goes back to 0.
  if ((current & ~Value) != 0) {
    // With 0x05 stored, 0x07 only adds a bit and passes, while 0x06 would clear bit 0 (0x05 &
    // ~0x06 = 0x01) and is refused.
    return Logged(NAL_OTP_CANT_BE_UPDATED);
  }
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalWriteOtp32>(Handle, true, Offset, Value));
}

NAL_STATUS NalGetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalGetOtpLockBit function\n");
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  uint32_t bytes = 0;
  // Index is a byte offset, not a group number, hence the comparison with the size in bytes. A
  // record without geometry also answers NAL_INVALID_PARAMETER here.
  if (Geometry(Handle, &bytes, nullptr) != NAL_SUCCESS || Index >= bytes) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalGetOtpLockBit>(Handle, true, Index, Value));
}

NAL_STATUS NalSetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalSetOtpLockBit function\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  uint8_t current = 0;
  // Index is checked by this call, which also supplies the present state of the bit.
  NAL_STATUS status = NalGetOtpLockBit(Handle, Index, &current);
  if (status != NAL_SUCCESS) {
    return Logged(status);
  }
  if (Value == current || Value > 1) {
    return NAL_SUCCESS;
  }
  // Only a request to change 1 to 0 gets this far with the bit set, and a lock cannot be taken
  // back.
  if (current == 1) {
    return Logged(NAL_OTP_CANT_BE_UPDATED);
  }
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalSetOtpLockBit>(Handle, true, Index, Value));
}

NAL_STATUS NalReadOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter NalReadOtp function\n");
  // The lock buffer and its count go together: both are given or both are null.
  if (!NAL_IS_HANDLE_VALID(Handle) || Data == nullptr || Size == nullptr ||
      (Locks == nullptr) != (LockCount == nullptr)) {
    return Logged(NAL_INVALID_PARAMETER);
  }
  uint32_t bytes = 0;
  NAL_STATUS status = Geometry(Handle, &bytes, nullptr);
  if (status != NAL_SUCCESS) {
    return Logged(status);
  }
  const NAL_OTP_INFO &otp = Otp(Handle);
  // The data buffer must hold the whole OTP; a shorter one is refused rather than filled in part.
  if ((LockCount != nullptr && *LockCount < static_cast<uint32_t>(otp.SizeInAccessUnits) / otp.AccessUnitsPerLockBit) ||
      *Size < bytes) {
    return Logged(NAL_NOT_ENOUGH_SPACE);
  }
  return Logged(_NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReadOtp>(Handle, true, Data, Size, Locks, LockCount));
}

// ---------------------------------------------------------------------------
// Generic implementations
// ---------------------------------------------------------------------------

NAL_STATUS _NalGetOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter _NalGetOtpSize funtion\n");
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  uint8_t available = 0;
  // Unlike Present, this passes the family's own failure status on to the caller.
  NAL_STATUS status = NalIsOtpAvailable(Handle, &available);
  if (status != NAL_SUCCESS) {
    return status;
  }
  if (!available) {
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  return Geometry(Handle, Size, nullptr);
}

// Size is output only here: the whole OTP is written to Data, so a direct caller must provide that
// much room. After a failure, Size and LockCount tell how much was read; a refused geometry leaves
// both at 0.
NAL_STATUS _NalReadOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter _NalReadOtp funtion\n");
  uint32_t bytes = 0, group = 0, unit = 0;
  NAL_STATUS status = TransferGeometry(Handle, Data, Size, &bytes, &group, &unit);
  if (status == NAL_INVALID_PARAMETER) {
    return status;
  }
  uint32_t done = 0, locks = 0, value = 0;
  for (; status == NAL_SUCCESS && done < bytes; done++) {
    // One dword is fetched per unit and then handed out low byte first: 0x44332211 becomes 11, 22,
    // 33, 44.
    if (done % unit == 0) {
      status = NalReadOtp32(Handle, done, &value);
      if (status != NAL_SUCCESS) {
        break;
      }
    }
    // The lock is read at the first byte of each group, so with 16-byte groups at offsets 0, 16,
    // 32 and so on.
    if (Locks != nullptr && done % group == 0) {
      status = NalGetOtpLockBit(Handle, done, &Locks[locks]);
      if (status != NAL_SUCCESS) {
        break;
      }
      locks++;
    }
    Data[done] = static_cast<uint8_t>(value >> (8 * (done % unit)));
  }
  *Size = done;
  if (LockCount != nullptr) {
    *LockCount = locks;
  }
  return status;
}

NAL_STATUS _NalWriteOtp(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Enter _NalWriteOtp funtion\n");
  uint32_t bytes = 0, group = 0, unit = 0;
  NAL_STATUS status = TransferGeometry(Handle, Data, Size, &bytes, &group, &unit);
  if (status == NAL_INVALID_PARAMETER) {
    return status;
  }
  // A short image programs only the front of the OTP, and a long one is cut to the OTP's size.
  const uint32_t count = *Size < bytes ? *Size : bytes;
  uint32_t done = 0, locks = 0, value = 0;
  for (; status == NAL_SUCCESS && done < count; done++) {
    value |= static_cast<uint32_t>(Data[done]) << (8 * (done % unit));
    // An image that ends inside a unit is filled up with zeros. With 6 bytes, the last two go out
    // as a dword at offset 4 whose upper half is 0, which NalWriteOtp32 refuses if that half
    // already has bits set.
    if (done % unit == unit - 1 || done == count - 1) {
      // The unit goes out whole, at its own aligned offset.
      status = NalWriteOtp32(Handle, done - done % unit, value);
      value = 0;
      if (status != NAL_SUCCESS) {
        break;
      }
    }
    // A group is locked at its last byte, after its data has been written. With 16-byte groups and
    // a 24-byte image, offset 15 locks the first group; offset 31 is never reached, so the second
    // stays open.
    if (Locks != nullptr && LockCount != nullptr && done % group == group - 1 && locks < *LockCount) {
      status = NalSetOtpLockBit(Handle, done, Locks[locks++]);
    }
  }
  *Size = done;
  if (LockCount != nullptr) {
    *LockCount = locks;
  }
  return status;
}

// Reads the whole OTP with its locks and measures the first run of blank units in unlocked groups.
// The size is zeroed up front, so a failure after that reports 0.
NAL_STATUS NalGetAvailableOtpSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "_Enter NalGetAvailableOtpSize funtion\n");
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *Size = 0;
  uint32_t bytes = 0;
  if (NalGetOtpSize(Handle, &bytes) != NAL_SUCCESS || bytes == 0) {
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  uint32_t total = 0, group = 0;
  if (Geometry(Handle, &total, &group) != NAL_SUCCESS) {
    return NAL_FEATURE_NOT_ENABLED_IN_HW;
  }
  const uint32_t unit = Otp(Handle).AccessUnitSizeInBytes;
  // One more than the whole groups leaves room for a partial last one: 40 bytes in groups of 16
  // start groups at 0, 16 and 32, and 40 / 16 + 1 is 3.
  uint32_t lockCount = bytes / group + 1;
  uint8_t *data = static_cast<uint8_t *>(NalAllocateMemory(bytes, __FILE__, __LINE__));
  uint8_t *locks = static_cast<uint8_t *>(NalAllocateMemory(lockCount, __FILE__, __LINE__));
  NAL_STATUS status = data != nullptr && locks != nullptr ? NAL_SUCCESS : NAL_RESOURCE_ALLOCATION_FAILED;
  uint32_t size = bytes;
  if (status == NAL_SUCCESS) {
    // A group whose lock the read does not fill in counts as unlocked.
    memset(locks, 0, lockCount);
    status = NalReadOtp(Handle, data, &size, locks, &lockCount);
  }
  if (status == NAL_SUCCESS) {
    // An OTP of 16 bytes or less has nothing left to scan and reports 0 with success.
    const uint32_t end = bytes > kIgnoredTailBytes ? bytes - kIgnoredTailBytes : 0;
    uint32_t run = 0;
    bool running = false;
    // Take 64 bytes in 16-byte groups and 4-byte units, the first group locked and bytes 16 to 23
    // programmed. The scan jumps to 16, passes two used units, and counts the six blank ones from
    // 24 up to the end at 48, giving 24.
    for (uint32_t at = 0; at < end;) {
      if (locks[at / group]) {
        // Once a run has begun, a locked group or a used unit ends the scan; later blank space is
        // not counted.
        if (running) break;
        at += group - at % group;
        continue;
      }
      bool blank = true;
      for (uint32_t i = at; i < at + unit && i < end; i++) blank &= data[i] == 0;
      if (!blank) {
        if (running) break;
      } else {
        running = true;
        run += unit;
      }
      at += unit;
    }
    *Size = run;
  }
  // Every path past the allocations comes through here, so an early return added above would leak
  // the buffers.
  NalFreeMemory(data, __FILE__, __LINE__);
  NalFreeMemory(locks, __FILE__, __LINE__);
  return status;
}
