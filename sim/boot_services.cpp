// Boot services and the console of the simulated firmware.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/low_memory.h"
#include "sim/platform_internal.h"

namespace sim {

namespace {

// Console: CHAR16 text out as UTF-8. The firmware's "\r\n" line ends become
// the host's "\n".
EFI_STATUS Print(FILE *stream, const CHAR16 *text) {
  // Null text is refused before anything is written; an empty string passes and writes nothing.
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  std::u16string line;
  for (const CHAR16 *c = text; *c != 0; ++c) {
    // Only a carriage return directly before a line feed is dropped, so "A\r\nB\rC" goes out as
    // "A\nB\rC". Reading c[1] stays inside the string because *c is not the terminator, so c[1] is
    // at worst the terminator itself.
    if (*c == u'\r' && c[1] == u'\n') continue;
    line.push_back(*c);
  }
  const std::string out = Utf16ToUtf8(line);
  std::fwrite(out.data(), 1, out.size(), stream);
  // Flushing on each call keeps console text from waiting in the stdio buffer, so stdout and
  // stderr output appear in the order the calls were made.
  std::fflush(stream);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConOutOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  return Print(stdout, text);
}
EFI_STATUS EFIAPI StdErrOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  return Print(stderr, text);
}

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (buffer == nullptr || type >= EfiMaxMemoryType || type == EfiConventionalMemory) return EFI_INVALID_PARAMETER;
  // The request is counted before memory is taken, and a false answer ends it as out of resources
  // with *buffer untouched.
  if (!p->CountAllocation(false, size)) return EFI_OUT_OF_RESOURCES;
  // malloc(0) may return null, which would read as out of memory here. Asking for one byte gives
  // an empty request its own address, while the pool still records size 0.
  void *block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  // FreePool accepts only addresses recorded in this map, so a block must be entered before it is
  // handed out.
  p->pool[block] = size;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  // The look-up comes before std::free, so a pointer that is not on record, such as one already
  // freed, never reaches the host allocator. It is counted in bad_frees instead.
  auto it = p->pool.find(buffer);
  if (it == p->pool.end()) {
    ++p->bad_frees;
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  p->pool.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN count,
                                EFI_PHYSICAL_ADDRESS *memory) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  // The limit of 2^20 pages, itself allowed, also keeps count * kPageSize from overflowing below;
  // with 4 KiB pages it is 4 GiB.
  if (memory == nullptr || type >= MaxAllocateType || memory_type >= EfiMaxMemoryType || count == 0 ||
      count > (1ull << 20)) {
    return EFI_INVALID_PARAMETER;
  }
  // Counting precedes the address checks, so a request that then fails with EFI_NOT_FOUND has
  // still been counted.
  if (!p->CountAllocation(false, count * kPageSize)) return EFI_OUT_OF_RESOURCES;
  const size_t bytes = count * kPageSize;
  uintptr_t address = 0;
  // AllocateAddress takes exactly the pages at *memory or fails. The other types map wherever
  // MapLowPages finds room, and *memory matters to them only as the upper limit of
  // AllocateMaxAddress.
  if (type == AllocateAddress) {
    if (*memory % kPageSize != 0) return EFI_NOT_FOUND;
    if (!MapFixedPages(*memory, bytes)) return EFI_NOT_FOUND;
    address = *memory;
  } else {
    void *block = MapLowPages(bytes);
    if (block == nullptr) return EFI_OUT_OF_RESOURCES;
    address = reinterpret_cast<uintptr_t>(block);
    // The limit applies to the last byte of the block, not its start. Two 4 KiB pages at 0x100000
    // end at 0x101FFF: a limit of 0x101FFF accepts them and 0x101FFE does not. The block is not in
    // `pages` yet, so it has to be unmapped here or it would leak.
    if (type == AllocateMaxAddress && address + bytes - 1 > *memory) {
      UnmapLowPages(block, bytes);
      return EFI_NOT_FOUND;
    }
  }
  // Both maps are keyed by the start address and must stay in step; FreePages erases from both.
  p->pages[address] = count;
  p->page_types[address] = memory_type;
  *memory = address;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN count) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  auto it = p->pages.find(memory);
  // An allocation is freed whole or not at all. After allocating 4 pages, freeing 2 of them, or
  // giving the address of the second page, is counted as a bad free and leaves the mapping in
  // place.
  if (it == p->pages.end() || it->second != count) {
    ++p->bad_frees;
    return EFI_NOT_FOUND;
  }
  UnmapLowPages(reinterpret_cast<void *>(memory), count * kPageSize);
  p->pages.erase(it);
  p->page_types.erase(memory);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord *record = p->FindHandle(handle);
  // An unknown handle is an invalid parameter, while a known handle without the protocol is
  // EFI_UNSUPPORTED and nulls *interface.
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  void *found = record->Find(*protocol);
  if (found == nullptr) {
    *interface = nullptr;
    return EFI_UNSUPPORTED;
  }
  *interface = found;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                               EFI_HANDLE controller, UINT32 attributes) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  // Only a pure TEST_PROTOCOL open may omit `interface`, since that is the one case that never
  // writes through it.
  if (interface == nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_INVALID_PARAMETER;
  HandleRecord *record = p->FindHandle(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  const UINT32 known = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL |
                       EFI_OPEN_PROTOCOL_TEST_PROTOCOL | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER |
                       EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;
  // Any combination of the known bits passes, such as BY_DRIVER | EXCLUSIVE (0x30); zero or a bit
  // outside the mask, such as 0x40, is refused.
  if (attributes == 0 || (attributes & ~known) != 0) return EFI_INVALID_PARAMETER;
  void *found = record->Find(*protocol);
  // On a failed open this stores null, so the caller keeps no stale pointer. Opens are not
  // recorded: `agent` and `controller` play no part, and an exclusive open does not block a later
  // one.
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = found;
  return found != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord *record = p->FindHandle(handle);
  if (record == nullptr || p->FindHandle(agent) == nullptr) return EFI_INVALID_PARAMETER;
  // With no record of opens, closing only confirms that the handle carries the protocol; a close
  // without a matching open succeeds too. The agent must still be a known handle.
  return record->Find(*protocol) != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The handles a search finds, in the order the firmware created them.
std::vector<EFI_HANDLE> Search(Platform::Impl *p, EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol) {
  std::vector<EFI_HANDLE> found;
  for (const auto &record : p->handles) {
    // AllHandles ignores `protocol`. The address of a record serves as its EFI_HANDLE.
    if (type == AllHandles || (protocol != nullptr && record->Find(*protocol) != nullptr))
      found.push_back(record.get());
  }
  return found;
}

// A firmware fault for this look-up, if one is armed.
bool LocateFault(Platform::Impl *p, const char *service, const EFI_GUID *protocol, EFI_STATUS *status) {
  for (LocateHandleFault &fault : p->locate_faults) {
    // `remaining` is 0 for a spent fault, positive for a countdown and negative for one that never
    // runs out. With 2, two matching look-ups fail and the third goes through.
    if (fault.service != service || fault.remaining == 0) continue;
    // A look-up without a protocol can only meet a fault armed for any protocol.
    if (!fault.any_protocol && (protocol == nullptr || !EfiGuidEqual(protocol, &fault.protocol))) continue;
    if (fault.remaining > 0) --fault.remaining;
    *status = fault.status;
    return true;
  }
  return false;
}

// The search both handle-locating services run: the search type checked, a
// fault on `service`, then the handles (none: not found).
EFI_STATUS LocateHandles(Platform::Impl *p, const char *service, EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol,
                         std::vector<EFI_HANDLE> *found) {
  if (type == ByRegisterNotify) return EFI_UNSUPPORTED;
  if (type != AllHandles && type != ByProtocol) return EFI_INVALID_PARAMETER;
  if (type == ByProtocol && protocol == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS fault;
  // Arguments are checked first, so a malformed call does not use up a counted fault. The fault
  // comes before the search, so it strikes whether or not handles exist.
  if (LocateFault(p, service, protocol, &fault)) return fault;
  *found = Search(p, type, protocol);
  return found->empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *size,
                               EFI_HANDLE *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> found;
  const EFI_STATUS status = LocateHandles(p.get(), "LocateHandle", type, protocol, &found);
  if (status != EFI_SUCCESS) return status;
  const UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // Callers may ask for the size first: with three 8-byte handles and *size 0, this stores 24 and
  // returns EFI_BUFFER_TOO_SMALL. A null buffer is therefore rejected only once the size suffices.
  // Each of the two calls can meet an armed fault.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, found.data(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *count,
                                     EFI_HANDLE **buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  std::vector<EFI_HANDLE> found;
  const EFI_STATUS status = LocateHandles(p.get(), "LocateHandleBuffer", type, protocol, &found);
  if (status != EFI_SUCCESS) return status;
  void *block = nullptr;
  // The list comes from AllocatePool so that the caller can release it with FreePool, and it
  // counts as an allocation like any other. That call makes its own FirmwareEntry while this one
  // is alive, so entries must be able to nest. `found` is not empty here.
  if (AllocatePool(EfiBootServicesData, found.size() * sizeof(EFI_HANDLE), &block) != EFI_SUCCESS) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memcpy(block, found.data(), found.size() * sizeof(EFI_HANDLE));
  *buffer = static_cast<EFI_HANDLE *>(block);
  *count = found.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  // The first handle in the list with the protocol wins. This search does not go through
  // LocateHandles, so armed locate faults do not affect it.
  for (const auto &record : p->handles) {
    if (void *found = record->Find(*protocol)) {
      *interface = found;
      return EFI_SUCCESS;
    }
  }
  *interface = nullptr;
  return EFI_NOT_FOUND;
}

// No device paths on this platform: nothing to find (the Device I/O path of
// pre-1.10 firmware is the only user).
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  FirmwareEntry p;
  if (protocol == nullptr || path == nullptr || device == nullptr) return EFI_INVALID_PARAMETER;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  // The clock moves before Tick, so work that falls due within this stall is judged against the
  // new time.
  p->devices->clock().Advance(microseconds);
  p->Tick();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConnectController(EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  FirmwareEntry p;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) {
  FirmwareEntry p;
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMem(VOID *destination, const VOID *source, UINTN length) {
  // memmove allows overlapping ranges. Zero length is skipped because passing null to it is
  // undefined even for no bytes.
  if (length != 0) std::memmove(destination, source, length);
}

VOID EFIAPI SetMem(VOID *buffer, UINTN size, UINT8 value) {
  if (size != 0) std::memset(buffer, value, size);
}

EFI_STATUS EFIAPI Exit(EFI_HANDLE image, EFI_STATUS status, UINTN, CHAR16 *) {
  Platform::Impl *p = CurrentImpl();
  // Exit uses CurrentImpl and creates no FirmwareEntry, so no entry object of this call is alive
  // if the handler leaves by a jump instead of returning.
  if (p == nullptr || image != p->image_handle) return EFI_INVALID_PARAMETER;
  if (!p->exit_handler) return EFI_UNSUPPORTED;
  p->exit_handler(status);
  return EFI_UNSUPPORTED;  // a handler that returns leaves the image running
}

}  // namespace

void Platform::Impl::InitConsole() {
  con_out.OutputString = &ConOutOutputString;
  std_err.OutputString = &StdErrOutputString;
}

void Platform::Impl::InitBootServices() {
  EFI_BOOT_SERVICES &bs = boot_services;
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  // `devices` must be set before this runs, as the revision comes from the machine's
  // configuration.
  bs.Hdr.Revision = devices->machine().firmware.revision;
  bs.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  bs.AllocatePages = &AllocatePages;
  bs.FreePages = &FreePages;
  bs.AllocatePool = &AllocatePool;
  bs.FreePool = &FreePool;
  bs.HandleProtocol = &HandleProtocol;
  bs.LocateHandle = &LocateHandle;
  bs.LocateDevicePath = &LocateDevicePath;
  bs.Exit = &Exit;
  bs.Stall = &Stall;
  bs.ConnectController = &ConnectController;
  bs.DisconnectController = &DisconnectController;
  bs.OpenProtocol = &OpenProtocol;
  bs.CloseProtocol = &CloseProtocol;
  bs.LocateHandleBuffer = &LocateHandleBuffer;
  bs.LocateProtocol = &LocateProtocol;
  bs.CopyMem = &CopyMem;
  bs.SetMem = &SetMem;
}

}  // namespace sim
