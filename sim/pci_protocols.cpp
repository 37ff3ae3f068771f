// PCI Root Bridge I/O and PCI I/O of the simulated firmware. Every path to a
// function's configuration space ends in the same model call, so PCI I/O,
// the root bridge and ECAM always agree.
#include <algorithm>
#include <cstring>

#include "sim/low_memory.h"
#include "sim/platform_internal.h"

namespace sim {

namespace {

// Attribute bits beyond those our ABI header names.
constexpr UINT64 kAttributeMemoryWriteCombine = 0x0080;
constexpr UINT64 kAttributeMemoryCached = 0x0800;

// How one access walks the device and the buffer, decoded from the protocol's width code by
// DecodeWidth. At most one of `fifo` and `fill` is set, since they come from separate code ranges.
struct Width {
  int bytes = 0;
  bool fifo = false;  // the device address stays put
  bool fill = false;  // the buffer stays put
};

// Codes run in three groups of four: normal (0-3), FIFO (4-7) and fill (8-11). The low two bits
// give the size as a power of two, so code 6 is a 4-byte FIFO access (6 & 3 = 2, 1 << 2 = 4) and
// code 11 an 8-byte fill. A code outside 0-11 returns false and leaves `out` untouched.
bool DecodeWidth(int width, Width *out) {
  if (width < 0 || width >= 12) return false;
  out->bytes = 1 << (width & 3);
  out->fifo = width >= 4 && width < 8;
  out->fill = width >= 8;
  return true;
}

// Copies into the low bytes of a zeroed value, which relies on a little-endian host. memcpy also
// lets the caller's buffer be unaligned.
uint64_t LoadValue(const uint8_t *buffer, int bytes) {
  uint64_t value = 0;
  std::memcpy(&value, buffer, bytes);
  return value;
}

void StoreValue(uint8_t *buffer, int bytes, uint64_t value) { std::memcpy(buffer, &value, bytes); }

// Eight bytes are a case of their own because shifting a 64-bit value by 64 is undefined. Two
// bytes give 0xFFFF, which is also what an unanswered 2-byte read returns.
constexpr uint64_t AllOnes(int bytes) { return bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1; }

// The cast works only while the protocol is the first member of PciIoInstance. The `function`
// pointer behind it is set by InitPciIo, so that must run before the protocol is handed out.
PciFunctionState *FunctionOf(EFI_PCI_IO_PROTOCOL *self) { return reinterpret_cast<PciIoInstance *>(self)->function; }

// As with FunctionOf, the protocol has to stay the first member of RootBridgeInstance for this
// cast to hold.
RootBridgeInstance *BridgeOf(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *self) {
  return reinterpret_cast<RootBridgeInstance *>(self);
}

// Walks the `count` elements of an access: a FIFO width keeps the device
// address, a fill width keeps the buffer element. `step` moves one element
// between `at` and `element`; the first failure ends the walk.
template <typename Step>
EFI_STATUS EachElement(const Width &width, uint64_t start, UINTN count, void *buffer, Step step) {
  uint8_t *data = static_cast<uint8_t *>(buffer);
  // Elements moved before a failure stay moved, and a count of zero succeeds without calling
  // `step`. With start 0x10, four bytes and count 3, a normal width visits 0x10, 0x14 and 0x18,
  // while a FIFO width visits 0x10 three times.
  for (UINTN i = 0; i < count; ++i) {
    EFI_STATUS status = step(start + (width.fifo ? 0 : i * width.bytes), data + (width.fill ? 0 : i * width.bytes));
    if (status != EFI_SUCCESS) return status;
  }
  return EFI_SUCCESS;
}

// Memory and I/O move each element as one value through `access`
// (at, &value), which reads into or writes from the value.
template <typename Access>
EFI_STATUS ValueLoop(const Width &width, bool write, uint64_t start, UINTN count, void *buffer, Access access) {
  return EachElement(width, start, count, buffer, [&](uint64_t at, uint8_t *element) {
    // A read starts from zero, and its result reaches the buffer only on success, so a failing
    // element leaves the caller's bytes as they were.
    uint64_t value = write ? LoadValue(element, width.bytes) : 0;
    EFI_STATUS status = access(at, &value);
    if (status == EFI_SUCCESS && !write) StoreValue(element, width.bytes, value);
    return status;
  });
}

// Configuration access of `count` elements starting at byte `offset`.
EFI_STATUS ConfigLoop(Platform::Impl *p, PciFunctionState *function, bool write, int width_code, uint64_t offset,
                      UINTN count, void *buffer) {
  Width width;
  // Width and buffer are checked before the walk, so a null buffer is refused even when the count
  // is zero.
  if (!DecodeWidth(width_code, &width) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  return EachElement(width, offset, count, buffer, [&](uint64_t at, uint8_t *element) -> EFI_STATUS {
    // Configuration space is 4096 bytes and is reached in dwords, so an 8-byte element needs only
    // 4-byte alignment. Eight bytes at 0xFF8 end exactly at 4096 and pass; at 0xFFC they would run
    // past the end. The test is made per element, so a long access can transfer its first elements
    // and then fail.
    if (at % std::min(width.bytes, 4) != 0 || at + width.bytes > 4096) return EFI_UNSUPPORTED;
    // An empty slot is no error: reads give all ones, which is how enumeration code recognises an
    // absent function, and writes are dropped.
    if (function == nullptr) {  // nothing answers at that address
      if (!write) StoreValue(element, width.bytes, AllOnes(width.bytes));
      return EFI_SUCCESS;
    }
    // An 8-byte element is split into two dword calls, low half first, because ConfigRead and
    // ConfigWrite carry 32 bits. Smaller elements make a single pass.
    for (int part = 0; part < width.bytes; part += 4) {
      const int bytes = std::min(width.bytes, 4);
      const uint32_t where = static_cast<uint32_t>(at) + part;
      if (write) {
        p->ConfigWrite(function, where, bytes, static_cast<uint32_t>(LoadValue(element + part, bytes)));
      } else {
        uint32_t value = 0;
        EFI_STATUS status = p->ConfigRead(function, where, bytes, &value);
        // An injected fault on the second dword of an 8-byte read ends the access after the first
        // dword has already been stored.
        if (status != EFI_SUCCESS) return status;
        StoreValue(element + part, bytes, value);
      }
    }
    return EFI_SUCCESS;
  });
}

// Memory or I/O access by absolute address.
EFI_STATUS BusLoop(Platform::Impl *p, uint32_t segment, bool io, bool write, int width_code, uint64_t address,
                   UINTN count, void *buffer) {
  Width width;
  if (!DecodeWidth(width_code, &width) || buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Port I/O has no 8-byte cycle, so that size is refused before anything is moved.
  if (io && width.bytes == 8) return EFI_INVALID_PARAMETER;
  return ValueLoop(width, write, address, count, buffer, [&](uint64_t at, uint64_t *value) {
    return p->BusAccess(segment, io, write, at, width.bytes, value);
  });
}

// BAR-relative access through PCI I/O.
EFI_STATUS BarLoop(EFI_PCI_IO_PROTOCOL *self, bool io, bool write, int width_code, UINT8 bar, UINT64 offset,
                   UINTN count, void *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  PciFunctionState *function = FunctionOf(self);
  // With the pass-through BAR number, `offset` is an absolute bus address. The access then takes
  // the same route as the root bridge's, limited to BARs on this function's segment.
  if (bar == EFI_PCI_IO_PASS_THROUGH_BAR) {
    return BusLoop(p.get(), function->config->segment, io, write, width_code, offset, count, buffer);
  }
  Width width;
  if (!DecodeWidth(width_code, &width) || buffer == nullptr || bar > 5) return EFI_INVALID_PARAMETER;
  if (io && width.bytes == 8) return EFI_INVALID_PARAMETER;
  const BarInfo &info = function->bars[bar];
  // The space has to match the BAR's kind: a Mem call on an I/O BAR is refused, as is an Io call
  // on a memory BAR.
  if (!info.present || info.io != io) return EFI_INVALID_PARAMETER;
  // A FIFO access stays on one register, so however large its count, it needs room for one
  // element. A count of zero is checked as if it were one element.
  const uint64_t span = width.fifo || count == 0 ? width.bytes : count * width.bytes;
  // Testing `offset` against the size first keeps the subtraction from wrapping. In a 0x1000-byte
  // BAR, offset 0xFFC leaves 4 bytes, so a span of 8 is refused. The check precedes the walk, so a
  // refused range moves nothing.
  if (offset > info.size || span > info.size - offset) return EFI_INVALID_PARAMETER;
  return ValueLoop(width, write, offset, count, buffer, [&](uint64_t at, uint64_t *value) {
    return p->BarAccess(function, bar, write, at, width.bytes, value);
  });
}

// One entry point per slot kind: the protocol's Read and Write slots of each
// space differ only in direction.
template <bool kIo, bool kWrite>
EFI_STATUS EFIAPI PciIoBarAccess(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar, UINT64 offset,
                                 UINTN count, VOID *buffer) {
  return BarLoop(self, kIo, kWrite, width, bar, offset, count, buffer);
}

// Offsets past the end or misaligned are judged in ConfigLoop, so PCI I/O and the root bridge
// answer them with the same status.
template <bool kWrite>
EFI_STATUS EFIAPI PciIoConfigAccess(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                    UINTN count, VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  return ConfigLoop(p.get(), FunctionOf(self), kWrite, width, offset, count, buffer);
}

EFI_STATUS EFIAPI PciIoGetLocation(EFI_PCI_IO_PROTOCOL *self, UINTN *segment, UINTN *bus, UINTN *device,
                                   UINTN *function) {
  FirmwareEntry p;
  // The four outputs are required together; if one is null, none is written.
  if (segment == nullptr || bus == nullptr || device == nullptr || function == nullptr) return EFI_INVALID_PARAMETER;
  const FunctionConfig &config = *FunctionOf(self)->config;
  *segment = config.segment;
  *bus = config.bus;
  *device = config.device;
  *function = config.function;
  return EFI_SUCCESS;
}

// Bus mastering and dual address cycles are offered for every function, but I/O and memory
// decoding only where a present BAR uses that space. Enabling memory on a function with only I/O
// BARs therefore ends in EFI_UNSUPPORTED.
UINT64 SupportedAttributes(const PciFunctionState *function) {
  UINT64 supported = EFI_PCI_IO_ATTRIBUTE_BUS_MASTER | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
  for (const BarInfo &bar : function->bars) {
    if (bar.present) supported |= bar.io ? EFI_PCI_IO_ATTRIBUTE_IO : EFI_PCI_IO_ATTRIBUTE_MEMORY;
  }
  return supported;
}

// The decoding and bus-master attributes live in the command register, so a
// driver that writes the register directly sees the same state here.
UINT64 CurrentAttributes(Platform::Impl *p, PciFunctionState *function) {
  // Asks the model directly instead of going through Impl::ConfigRead, so an injected
  // configuration fault is neither triggered nor used up by an attribute query.
  const uint32_t command = function->model->ConfigRead(0x04, 2);
  // Dual address cycle has no bit in the command register, so it is the one attribute taken from
  // the remembered value.
  UINT64 current = function->attributes & EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
  if (command & 0x1) current |= EFI_PCI_IO_ATTRIBUTE_IO;
  if (command & 0x2) current |= EFI_PCI_IO_ATTRIBUTE_MEMORY;
  if (command & 0x4) current |= EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;
  return current;
}

void ApplyAttributes(Platform::Impl *p, PciFunctionState *function, UINT64 attributes) {
  function->attributes = attributes;
  // Clears the three low bits, then sets those asked for, keeping the rest of the register. With
  // command 0x0406 and only the memory attribute given, the result is 0x0402: bus mastering goes
  // off and bit 10 survives.
  uint32_t command = function->model->ConfigRead(0x04, 2) & ~0x7u;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_IO) command |= 0x1;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_MEMORY) command |= 0x2;
  if (attributes & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER) command |= 0x4;
  p->ConfigWrite(function, 0x04, 2, command);
}

EFI_STATUS EFIAPI PciIoAttributes(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION operation,
                                  UINT64 attributes, UINT64 *result) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  PciFunctionState *function = FunctionOf(self);
  const UINT64 supported = SupportedAttributes(function);
  const UINT64 current = CurrentAttributes(p.get(), function);
  switch (operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (result == nullptr) return EFI_INVALID_PARAMETER;
      *result = operation == EfiPciIoAttributeOperationGet ? current : supported;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      // One unsupported bit refuses the whole request before any state changes, for Disable as
      // well as for Set and Enable.
      if ((attributes & ~supported) != 0) return EFI_UNSUPPORTED;
      if (operation == EfiPciIoAttributeOperationSet) ApplyAttributes(p.get(), function, attributes);
      // Enable and Disable start from `current`, which reflects the command register, so bits a
      // driver set there directly are kept unless named. Set replaces the full state.
      if (operation == EfiPciIoAttributeOperationEnable) ApplyAttributes(p.get(), function, current | attributes);
      if (operation == EfiPciIoAttributeOperationDisable) ApplyAttributes(p.get(), function, current & ~attributes);
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// One QWORD address-space descriptor and the end tag, as ACPI lays them out.
std::vector<uint8_t> Descriptors(const std::vector<EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR> &list) {
  // Sized for the descriptors plus a two-byte end tag, which the last two positions hold. The zero
  // in the final byte is the checksum value that ACPI accepts without a sum being computed.
  std::vector<uint8_t> bytes(list.size() * sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) +
                             sizeof(EFI_ACPI_END_TAG_DESCRIPTOR));
  std::memcpy(bytes.data(), list.data(), list.size() * sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR));
  bytes[bytes.size() - 2] = ACPI_END_TAG_DESCRIPTOR;
  bytes[bytes.size() - 1] = 0;
  return bytes;
}

EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR Descriptor(UINT8 type, UINT64 minimum, UINT64 length) {
  EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR descriptor{};
  descriptor.Desc = ACPI_ADDRESS_SPACE_DESCRIPTOR;
  // The length field counts what follows the descriptor's first three bytes, the tag and the
  // length itself.
  descriptor.Len = sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) - 3;
  descriptor.ResType = type;
  descriptor.AddrRangeMin = minimum;
  // The maximum is inclusive. The bridge's memory window, 0x70000000 bytes from 0x80000000, ends
  // at 0xEFFFFFFF.
  descriptor.AddrRangeMax = minimum + length - 1;
  descriptor.AddrLen = length;
  return descriptor;
}

EFI_STATUS EFIAPI PciIoGetBarAttributes(EFI_PCI_IO_PROTOCOL *self, UINT8 bar, UINT64 *supports, VOID **resources) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (supports == nullptr && resources == nullptr) return EFI_INVALID_PARAMETER;
  PciFunctionState *function = FunctionOf(self);
  // The upper slot of a 64-bit BAR is not present in `bars`, because TakeFixedBars skips it, so
  // asking for it gives EFI_UNSUPPORTED like an unused BAR.
  if (bar > 5 || !function->bars[bar].present) return EFI_UNSUPPORTED;
  const BarInfo &info = function->bars[bar];
  if (supports != nullptr) *supports = info.io ? 0 : (kAttributeMemoryWriteCombine | kAttributeMemoryCached);
  if (resources != nullptr) {
    const std::vector<uint8_t> bytes = Descriptors(
        {Descriptor(info.io ? ACPI_ADDRESS_SPACE_TYPE_IO : ACPI_ADDRESS_SPACE_TYPE_MEM, info.base, info.size)});
    // The list is copied to pool memory because the caller owns it and frees it with FreePool.
    // `supports` has already been written if this allocation fails.
    if (p.get()->boot_services.AllocatePool(EfiBootServicesData, bytes.size(), resources) != EFI_SUCCESS) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(*resources, bytes.data(), bytes.size());
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciIoAllocateBuffer(EFI_PCI_IO_PROTOCOL *self, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE memory_type,
                                      UINTN pages, VOID **host, UINT64 attributes) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (host == nullptr || pages == 0) return EFI_INVALID_PARAMETER;
  if (memory_type != EfiBootServicesData && memory_type != EfiRuntimeServicesData) return EFI_INVALID_PARAMETER;
  // Only the caching hints and dual address cycle make sense for a buffer; other attribute bits
  // are refused, while the accepted ones do not change how the memory is obtained.
  if ((attributes &
       ~(kAttributeMemoryWriteCombine | kAttributeMemoryCached | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE)) != 0) {
    return EFI_UNSUPPORTED;
  }
  // Counted after the parameter checks and before the allocation, so malformed calls do not
  // advance an "nth allocation fails" fault, but a request that such a fault refuses does.
  if (!p->CountAllocation(true, pages * 4096ull)) return EFI_OUT_OF_RESOURCES;
  void *block = p->devices->dma().AllocateBuffer(pages, FunctionOf(self)->controller);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  *host = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciIoFreeBuffer(EFI_PCI_IO_PROTOCOL *self, UINTN pages, VOID *host) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  // A free that the DMA space rejects is also tallied in `bad_frees`, so a test can notice it even
  // when the driver ignores the status.
  if (!p->devices->dma().FreeBuffer(host, pages)) {
    ++p->bad_frees;
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciIoMap(EFI_PCI_IO_PROTOCOL *self, EFI_PCI_IO_PROTOCOL_OPERATION operation, VOID *host, UINTN *bytes,
                           EFI_PHYSICAL_ADDRESS *device_address, VOID **mapping) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (host == nullptr || bytes == nullptr || device_address == nullptr || mapping == nullptr || *bytes == 0 ||
      operation >= EfiPciIoOperationMaximum) {
    return EFI_INVALID_PARAMETER;
  }
  PciFunctionState *function = FunctionOf(self);
  // A positive `map_errors` counts down one failure per call, and a negative one fails each call
  // without end. Neither is used up by a call with bad parameters.
  if (function->map_errors != 0) {
    if (function->map_errors > 0) --function->map_errors;
    return EFI_OUT_OF_RESOURCES;
  }
  DmaSpace &dma = p->devices->dma();
  // A common buffer is shared by both sides at once, which only memory from
  // AllocateBuffer allows.
  if (operation == EfiPciIoOperationBusMasterCommonBuffer && !dma.IsBuffer(host, *bytes)) return EFI_UNSUPPORTED;
  // A short mapping is reported through `*bytes`, which the caller has to read back: 4096 becomes
  // 2048, while a single byte stays one so that a caller looping over the rest still makes
  // progress. The common-buffer check above uses the full length.
  if (function->short_map && *bytes > 1) *bytes /= 2;
  *mapping = dma.Map(function->controller, host, *bytes, device_address);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciIoUnmap(EFI_PCI_IO_PROTOCOL *self, VOID *mapping) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  // Shares the `bad_frees` tally with PciIoFreeBuffer, so that number covers rejected unmaps too.
  if (!p->devices->dma().Unmap(mapping)) {
    ++p->bad_frees;
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Root bridge: configuration by EFI_PCI_ADDRESS.
EFI_STATUS BridgeConfig(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *self, bool write, int width, UINT64 address, UINTN count,
                        VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  RootBridgeInstance *bridge = BridgeOf(self);
  // The address packs register, function, device and bus one byte each from the bottom, with the
  // extended register in the upper half. The low half 0x01020304 is bus 1, device 2, function 3,
  // register 4.
  const uint32_t reg = static_cast<uint32_t>(address & 0xFF);
  const uint32_t function = static_cast<uint32_t>((address >> 8) & 0xFF);
  const uint32_t device = static_cast<uint32_t>((address >> 16) & 0xFF);
  const uint32_t bus = static_cast<uint32_t>((address >> 24) & 0xFF);
  const uint32_t extended = static_cast<uint32_t>(address >> 32);
  // A bus outside this bridge's range is an error, whereas an empty slot inside it is not:
  // FindFunction then returns null and ConfigLoop answers with all ones.
  if (device > 31 || function > 7 || bus < bridge->config.bus_min || bus > bridge->config.bus_max) {
    return EFI_INVALID_PARAMETER;
  }
  PciFunctionState *target = p->FindFunction(bridge->config.segment, bus, device, function);
  // A nonzero extended register replaces the 8-bit one, which is how offsets from 0x100 up are
  // reached. With zero there, the low byte is used.
  return ConfigLoop(p.get(), target, write, width, extended != 0 ? extended : reg, count, buffer);
}

template <bool kWrite>
EFI_STATUS EFIAPI BridgePciAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *self, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width,
                                  UINT64 address, UINTN count, VOID *buffer) {
  return BridgeConfig(self, kWrite, width, address, count, buffer);
}

template <bool kIo, bool kWrite>
EFI_STATUS EFIAPI BridgeBusAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *self, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width,
                                  UINT64 address, UINTN count, VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  return BusLoop(p.get(), BridgeOf(self)->config.segment, kIo, kWrite, width, address, count, buffer);
}

EFI_STATUS EFIAPI BridgeConfiguration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *self, VOID **resources) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (resources == nullptr) return EFI_INVALID_PARAMETER;
  // The injected failure leaves `*resources` untouched.
  if (p->bridge_configuration_error) return EFI_UNSUPPORTED;
  *resources = BridgeOf(self)->descriptors.data();
  // The pointer leads into the bridge's own vector, so the caller must not free it, and
  // `descriptors` must not be reassigned once the protocol is in use.
  return EFI_SUCCESS;
}

}  // namespace

// The comparison covers segment, bus, device and function. Null means an empty slot, which callers
// have to handle; ConfigLoop does so by floating the read.
PciFunctionState *Platform::Impl::FindFunction(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  for (auto &state : functions) {
    const FunctionConfig &c = *state->config;
    if (c.segment == segment && c.bus == bus && c.device == device && c.function == function) return state.get();
  }
  return nullptr;
}

// Injected faults are tried in order before the model is asked, and the first that applies decides
// the status, leaving `*value` unwritten.
EFI_STATUS Platform::Impl::ConfigRead(PciFunctionState *function, uint32_t offset, int width, uint32_t *value) {
  for (ConfigReadFault &fault : function->config_read_faults) {
    if (fault.remaining == 0) continue;
    // A fault tied to an offset applies when that byte lies inside the access. One at 0x06 hits a
    // 4-byte read at 0x04, but not a 2-byte read there.
    if (fault.has_offset && (fault.offset < offset || fault.offset >= offset + width)) continue;
    // Positive counts run down to zero, after which the fault is skipped; a negative count is left
    // alone and lasts.
    if (fault.remaining > 0) --fault.remaining;
    return fault.status;
  }
  *value = function->model->ConfigRead(offset, width);
  return EFI_SUCCESS;
}

void Platform::Impl::ConfigWrite(PciFunctionState *function, uint32_t offset, int width, uint32_t value) {
  function->model->ConfigWrite(offset, width, value);
}

EFI_STATUS Platform::Impl::BarAccess(PciFunctionState *function, int bar, bool write, uint64_t offset, int width,
                                     uint64_t *value) {
  const BarInfo &info = function->bars[bar];
  const uint32_t command = function->model->ConfigRead(0x04, 2);
  // While the command register has decoding off for this space, the device does not respond: reads
  // give all ones, writes are dropped, and the status is still success as on real hardware. The
  // tally is what reveals a driver that forgot to enable decoding.
  if (!(command & (info.io ? 0x1 : 0x2))) {
    ++decode_disabled;
    if (!write) *value = AllOnes(width);
    return EFI_SUCCESS;
  }
  // Taken after the decode check, so register statistics count only accesses that reach the model.
  ControllerStats &stats = devices->controller(function->controller).stats;
  if (write) {
    ++stats.register_writes;
    if (info.io) {
      function->model->IoWrite(bar, offset, width, static_cast<uint32_t>(*value));
    } else {
      function->model->MemWrite(bar, offset, width, *value);
    }
  } else {
    ++stats.register_reads;
    *value = info.io ? function->model->IoRead(bar, offset, width) : function->model->MemRead(bar, offset, width);
    *value &= AllOnes(width);
  }
  return EFI_SUCCESS;
}

EFI_STATUS Platform::Impl::BusAccess(uint32_t segment, bool io, bool write, uint64_t address, int width,
                                     uint64_t *value) {
  // The address is tried against BARs, then ECAM, then firmware memory, and the first claim wins.
  // BARs are limited to the caller's segment.
  for (auto &function : functions) {
    if (function->config->segment != segment) continue;
    for (int bar = 0; bar < 6; ++bar) {
      const BarInfo &info = function->bars[bar];
      // The whole access must fit in the BAR. With base 0x80000000 and size 0x1000, four bytes at
      // 0x80000FFE are not claimed here. The lower bound is tested first so that the subtraction
      // cannot wrap.
      if (info.present && info.io == io && address >= info.base && address - info.base + width <= info.size) {
        return BarAccess(function.get(), bar, write, address - info.base, width, value);
      }
    }
  }
  // ECAM reaches the function's configuration space.
  uint32_t ecam_offset = 0;
  PciFunctionState *ecam_function = io ? nullptr : EcamFunction(address, &ecam_offset);
  if (ecam_function != nullptr) {
    if (write) {
      ConfigWrite(ecam_function, ecam_offset, width, static_cast<uint32_t>(*value));
    } else {
      // Loads the aligned dword and shifts the wanted bytes down: two bytes at 0x06 load the dword
      // at 0x04, shift by 16 and are masked to 0xFFFF.
      const uint32_t dword = ecam_offset & ~3u;
      uint64_t both = EcamLoad(ecam_function, dword);
      // Eight bytes need the next dword too, unless that would lie past the function's page.
      if (width == 8 && dword + 4 < kPageSize) both |= static_cast<uint64_t>(EcamLoad(ecam_function, dword + 4)) << 32;
      *value = (both >> (8 * (ecam_offset & 3u))) & AllOnes(width);
    }
    return EFI_SUCCESS;
  }
  // Memory the firmware owns is plain RAM to the root bridge.
  if (!io && IsFirmwareMemory(address, width)) {
    // Simulated physical addresses of firmware memory are host addresses, so the number can be
    // used directly as a pointer once IsFirmwareMemory has accepted the range.
    void *host = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    if (write) {
      std::memcpy(host, value, width);
    } else {
      *value = 0;
      std::memcpy(value, host, width);
    }
    return EFI_SUCCESS;
  }
  // Nobody claims the address: reads float to all ones, writes vanish.
  if (!write) *value = AllOnes(width);
  return EFI_SUCCESS;
}

void Platform::Impl::InitPciIo(PciFunctionState *function) {
  EFI_PCI_IO_PROTOCOL &io = function->pci_io.protocol;
  // The back pointer that FunctionOf follows. The protocol lives inside the function's state, so
  // that object must stay put for as long as drivers hold the interface.
  function->pci_io.function = function;
  // The template arguments are I/O space first, then write direction; swapping them would compile
  // and silently route to the wrong space.
  io.Mem.Read = &PciIoBarAccess<false, false>;
  io.Mem.Write = &PciIoBarAccess<false, true>;
  io.Io.Read = &PciIoBarAccess<true, false>;
  io.Io.Write = &PciIoBarAccess<true, true>;
  io.Pci.Read = &PciIoConfigAccess<false>;
  io.Pci.Write = &PciIoConfigAccess<true>;
  io.Map = &PciIoMap;
  io.Unmap = &PciIoUnmap;
  io.AllocateBuffer = &PciIoAllocateBuffer;
  io.FreeBuffer = &PciIoFreeBuffer;
  io.GetLocation = &PciIoGetLocation;
  io.Attributes = &PciIoAttributes;
  io.GetBarAttributes = &PciIoGetBarAttributes;
}

void Platform::Impl::InitRootBridge(RootBridgeInstance *bridge) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL &io = bridge->protocol;
  // Needs `image_handle` to exist already, which is why Build fills the firmware tables before it
  // creates the bridges.
  io.ParentHandle = image_handle;
  io.Mem.Read = &BridgeBusAccess<false, false>;
  io.Mem.Write = &BridgeBusAccess<false, true>;
  io.Io.Read = &BridgeBusAccess<true, false>;
  io.Io.Write = &BridgeBusAccess<true, true>;
  io.Pci.Read = &BridgePciAccess<false>;
  io.Pci.Write = &BridgePciAccess<true>;
  io.Configuration = &BridgeConfiguration;
  io.SegmentNumber = bridge->config.segment;
  // The bus range comes last, after the windows, as firmware usually lists it.
  const uint64_t buses = bridge->config.bus_max - bridge->config.bus_min + 1;
  // The I/O and memory windows repeat the limits that PlaceFreeBars in platform.cpp allocates
  // from. Changing one side alone would let BARs land outside what the bridge reports.
  bridge->descriptors = Descriptors({Descriptor(ACPI_ADDRESS_SPACE_TYPE_IO, 0x2000, 0xE000),
                                     Descriptor(ACPI_ADDRESS_SPACE_TYPE_MEM, 0x80000000ull, 0x70000000ull),
                                     Descriptor(ACPI_ADDRESS_SPACE_TYPE_BUS, bridge->config.bus_min, buses)});
}

}  // namespace sim
