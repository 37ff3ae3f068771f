// Flash access through the memory-mapped flash window of the register BAR:
// byte, word and dword reads and writes, plain and with flash ownership
// taken around the access.
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// The pause before each window write, which keeps successive writes at least 2 us apart.
constexpr uint32_t kWriteSettleUs = 2;

NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle); }

// The checks every window access makes: a mapped window, an access that lies
// wholly inside the flash (computed wide, so a flash smaller than the access
// or an offset near 4 GiB cannot wrap around), and for reads the alignment
// the window serves.
NAL_STATUS CheckAccess(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Width, bool Read) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // A mapped address of zero means there is no window, and adding an offset to it would reach
  // unrelated memory.
  if (Record(Handle)->FlashInfo.MappedAddress == 0) {
    return NAL_INVALID_PARAMETER;
  }
  return _NalCheckFlashSpan(Handle, Offset, Width, Read);
}

// The base is 64-bit, so the sum is not cut to 32 bits. Valid only after CheckAccess has passed.
uint64_t At(NAL_ADAPTER_HANDLE Handle, uint32_t Offset) { return Record(Handle)->FlashInfo.MappedAddress + Offset; }

// Takes the ownership an access needs when it is not held, and says whether
// it must be given back afterwards.
NAL_STATUS TakeOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode, bool *Taken) {
  *Taken = false;
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  const NAL_FLASH_INFO &flash = Record(Handle)->FlashInfo;
  // Any Mode other than write is judged by the read flag. Ownership that is already held leaves
  // *Taken false, so the outer holder keeps it.
  if (Mode == NAL_FLASH_OWNERSHIP_WRITE ? flash.WriteOwnershipHeld : flash.ReadOwnershipHeld) {
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NalAcquireFlashOwnership(Handle, Mode);
  *Taken = status == NAL_SUCCESS;
  return status;
}

// Runs one access under ownership and gives back only what it took itself. A caller that already
// holds the ownership can therefore make many accesses without losing it after the first. If the
// ownership cannot be had, Run is never called.
template <typename Access>
NAL_STATUS WithOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode, Access Run) {
  bool taken = false;
  NAL_STATUS status = TakeOwnership(Handle, Mode, &taken);
  if (status != NAL_SUCCESS) {
    return status;
  }
  status = Run();
  if (taken) {
    NalReleaseFlashOwnership(Handle);
  }
  return status;
}

// The width is chosen at compile time from T, so each instance makes exactly one access of its own
// size; a type that is neither 4 nor 2 bytes wide takes the byte path.
template <typename T>
T ReadMapped(NAL_ADAPTER_HANDLE Handle, uint64_t Address) {
  if constexpr (sizeof(T) == 4) {
    return NalReadMappedMemory32(Handle, Address);
  } else if constexpr (sizeof(T) == 2) {
    return NalReadMappedMemory16(Handle, Address);
  } else {
    return NalReadMappedMemory8(Handle, Address);
  }
}

template <typename T>
void WriteMapped(NAL_ADAPTER_HANDLE Handle, uint64_t Address, T Value) {
  if constexpr (sizeof(T) == 4) {
    NalWriteMappedMemory32(Handle, Address, Value);
  } else if constexpr (sizeof(T) == 2) {
    NalWriteMappedMemory16(Handle, Address, Value);
  } else {
    NalWriteMappedMemory8(Handle, Address, Value);
  }
}

template <typename T>
NAL_STATUS ReadWindow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T *Value) {
  if (Value == nullptr) {
    // An invalid handle is reported ahead of a null pointer, the same order as in CheckAccess.
    return NAL_IS_HANDLE_VALID(Handle) ? NAL_INVALID_PARAMETER : NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = CheckAccess(Handle, Offset, sizeof(T), true);
  if (status == NAL_SUCCESS) {
    *Value = ReadMapped<T>(Handle, At(Handle, Offset));
  }
  return status;
}

// Writes skip the alignment check that reads make, but the range and the window are checked the
// same way. It stores the value as given and neither erases nor reads back.
template <typename T>
NAL_STATUS WriteWindow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T Value) {
  NAL_STATUS status = CheckAccess(Handle, Offset, sizeof(T), false);
  if (status == NAL_SUCCESS) {
    // The delay comes before the store, so it separates this write from the one before it and is
    // not spent on refused accesses.
    NalDelayMicroseconds(kWriteSettleUs);
    WriteMapped<T>(Handle, At(Handle, Offset), Value);
  }
  return status;
}

// The lambda captures by reference, which works because WithOwnership calls it before returning.
// All window checks run inside it, so even a refused access takes and releases the ownership.
template <typename T>
NAL_STATUS ReadWindowWithOwnership(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T *Value) {
  return WithOwnership(Handle, NAL_FLASH_OWNERSHIP_READ, [&] { return ReadWindow(Handle, Offset, Value); });
}

template <typename T>
NAL_STATUS WriteWindowWithOwnership(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, T Value) {
  return WithOwnership(Handle, NAL_FLASH_OWNERSHIP_WRITE, [&] { return WriteWindow(Handle, Offset, Value); });
}

}  // namespace

// Checks that an access lies inside the flash, and on request that it is aligned. The size query's
// status is dropped; a size still at 0 refuses any access of nonzero width.
NAL_STATUS _NalCheckFlashSpan(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Width, bool CheckAlignment) {
  uint32_t size = 0;
  NalGetFlashSize(Handle, &size);
  if (static_cast<uint64_t>(Offset) + Width > size) {
    return NAL_INVALID_PARAMETER;
  }
  // A dword must start on a multiple of 4. A word only has to stay within one dword: offset 5 is
  // accepted because it covers bytes 1 and 2 of its dword, while offset 7 is refused because it
  // would cross into the next.
  if (CheckAlignment && ((Width == 4 && (Offset & 3) != 0) || (Width == 2 && (Offset & 3) == 3))) {
    return NAL_FLASH_BAD_INDEX;
  }
  return NAL_SUCCESS;
}

// The plain accessors take no ownership, so a caller that needs it must already hold it. Their
// width comes from the type of Value.
NAL_STATUS _NalMemReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadWindow(Handle, Offset, Value);
}

NAL_STATUS _NalMemReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return ReadWindow(Handle, Offset, Value);
}

NAL_STATUS _NalMemReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return ReadWindow(Handle, Offset, Value);
}

NAL_STATUS _NalMemWriteFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return WriteWindow(Handle, Offset, Value);
}

NAL_STATUS _NalMemWriteFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return WriteWindow(Handle, Offset, Value);
}

NAL_STATUS _NalMemWriteFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return WriteWindow(Handle, Offset, Value);
}

// The variants from here on take the ownership for a single access when it is not already held. In
// a long loop, holding it outside avoids acquiring and releasing it every time.
NAL_STATUS _NalMemReadFlash32WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  return ReadWindowWithOwnership(Handle, Offset, Value);
}

NAL_STATUS _NalMemReadFlash16WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return ReadWindowWithOwnership(Handle, Offset, Value);
}

NAL_STATUS _NalMemReadFlash8WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return ReadWindowWithOwnership(Handle, Offset, Value);
}

// The write forms look at the write ownership only; holding the read ownership does not count.
NAL_STATUS _NalMemWriteFlash32WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  return WriteWindowWithOwnership(Handle, Offset, Value);
}

NAL_STATUS _NalMemWriteFlash16WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return WriteWindowWithOwnership(Handle, Offset, Value);
}

NAL_STATUS _NalMemWriteFlash8WithSemaphore(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return WriteWindowWithOwnership(Handle, Offset, Value);
}
