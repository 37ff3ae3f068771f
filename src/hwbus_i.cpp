// The PCI bus over the OS layer's firmware access (src/efi2/efipci.cpp):
// device information, configuration space (256 bytes through the firmware,
// 4 KiB through the ECAM window) and the capability walk.
#include "src/efi2/nalos.h"
#include "src/module_i.h"
#include "src/nalbios.h"

#include <string.h>

namespace {

constexpr NAL_DEBUG_MASK kPciMask = 0x400000u;
// 64 dwords of 4 bytes make the 256 bytes the firmware path serves. The firmware accessors compare
// a dword index with this limit before multiplying by 4, so a huge index cannot wrap round to a
// small offset.
constexpr uint32_t kConfigDwords = 64;
constexpr uint32_t kExConfigDwords = 1024;
// Must stay equal to kExConfigDwords * 4 (1024 * 4 = 4096): the dword accessors check against the
// one, the byte-span accessors against the other.
constexpr uint32_t kExConfigBytes = 4096;
constexpr uint32_t kHeaderDwords = 16;
// Capabilities lie at dword-aligned offsets from 0x40 to 0xFC, so (256 - 64) / 4 = 48 of them at
// most fit. A well-formed list therefore ends within this many hops.
constexpr uint32_t kMaxCapabilityHops = 48;
// A virtual-function location carries, in place of the PCI I/O pointer, 32
// unused bits, a 16-bit module number, a marker byte of 1 and a final byte.
struct VirtualFunctionTag {
  uint16_t Module;
  uint8_t Marker;
};

// Works on a byte copy because the tag overlays a pointer field of the location. The module number
// is at bytes 12 and 13 and the marker at byte 14, so Module means something only when Marker is
// 1. _NalIsVirtualFunctionLocation tests the same byte 14; the two must change together.
VirtualFunctionTag ReadVirtualFunctionTag(const NAL_DEVICE_LOCATION &Location) {
  uint8_t bytes[sizeof(Location)];
  memcpy(bytes, &Location, sizeof(bytes));
  VirtualFunctionTag tag;
  memcpy(&tag.Module, bytes + 12, sizeof(tag.Module));
  tag.Marker = bytes[14];
  return tag;
}

// Leaves the PCI segment out of the comparison. A caller that must tell segments apart has to
// compare them itself, as NalResolveDeviceLocation does.
bool SameFunction(uint32_t A, uint32_t B) {
  return NalLocationBus(A) == NalLocationBus(B) && NalLocationDevice(A) == NalLocationDevice(B) &&
         NalLocationFunction(A) == NalLocationFunction(B);
}

// Scans all functions and copies the first resolved one that Matches.
template <typename Match>
NAL_STATUS FindScanned(NAL_DEVICE_LOCATION *Found, Match Matches) {
  // The count only sizes the array; the second scan below is what fills it.
  uint32_t count = NalGetPciDeviceCount();
  if (count == 0) return NAL_PCI_NOT_A_VALID_SLOT;
  NAL_DEVICE_LOCATION *locations = (NAL_DEVICE_LOCATION *)NAL_ALLOC((size_t)count * sizeof(NAL_DEVICE_LOCATION));
  if (locations == NULL) return NAL_PCI_NOT_A_VALID_SLOT;
  NAL_STATUS result = NAL_PCI_NOT_A_VALID_SLOT;
  uint32_t scanned = count;
  NAL_STATUS status = NalScanPciBus(locations, &scanned);
  // The set of functions may grow between the count and this scan. A scan that ran out of space is
  // still searched, since the entries that did fit are usable.
  if (status == NAL_SUCCESS || status == NAL_NOT_ENOUGH_SPACE) {
    // The scan may report more functions than it had room for. Clamping keeps the loop inside the
    // allocation: with count 12 and scanned 14, only entries 0 to 11 are read.
    if (scanned > count) scanned = count;
    for (uint32_t i = 0; i < scanned; ++i) {
      // Unresolved entries are passed over before Matches runs, so a location copied to Found is
      // one that NalIsNalDeviceLocation accepts.
      if (NalIsNalDeviceLocation(locations[i]) && Matches(locations[i].Address)) {
        *Found = locations[i];
        result = NAL_SUCCESS;
        break;
      }
    }
  }
  NAL_FREE(locations);
  return result;
}

// The function's 4 KiB of the ECAM window, mapped; NULL when it cannot be.
volatile uint8_t *EcamByte(NAL_PHYSICAL_ADDRESS FunctionBase, uint32_t ByteOffset) {
  // Asks for the whole 4 KiB of the function whatever the offset, so ByteOffset must already be
  // below 4096. The callers check that; nothing here does. The pointer is volatile because each
  // access has to reach the device exactly as written.
  void *mapped = NULL;
  uint32_t size = kExConfigBytes;
  if (NalMapPhysicalAddress(&mapped, FunctionBase, &size) != NAL_SUCCESS) return NULL;
  return (volatile uint8_t *)mapped + ByteOffset;
}

volatile uint32_t *EcamDword(NAL_PHYSICAL_ADDRESS FunctionBase, uint32_t DwordIndex) {
  return (volatile uint32_t *)EcamByte(FunctionBase, DwordIndex * 4);
}

// Chooses between the two wordings of the base-address message and nothing else; the base itself
// is looked up on each call.
constinit bool g_ecamBaseReported = false;

bool FitsExtendedSpace(uint32_t ByteOffset, uint32_t Length) {
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. Offset 4092 with length 4 passes (4 <= 4), while length 5 is refused. A length
  // of 0 passes at an offset inside the space.
  return ByteOffset < kExConfigBytes && Length <= kExConfigBytes - ByteOffset;
}

// The function's ECAM base for an access of Length bytes at ByteOffset of its
// extended space, or the status that refuses the access.
NAL_STATUS ExtendedSpanBase(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, const void *Buffer,
                            NAL_PHYSICAL_ADDRESS *Base) {
  if (Buffer == NULL || !FitsExtendedSpace(ByteOffset, Length)) return NAL_INVALID_PARAMETER;
  return _NalGetPciExpressConfigAddress(Location, Base);
}

}  // namespace

void _NalResetPciState(void) {
  // Cleared together with the ACPI cache, so the first look-up after a reset is reported as a
  // fresh find.
  g_ecamBaseReported = false;
  _NalResetAcpiCache();
}

// ---- Scan -------------------------------------------------------------------

NAL_STATUS NalScanPciBus(NAL_DEVICE_LOCATION *Locations, uint32_t *Count) {
  if (Count == NULL) return NAL_INVALID_PARAMETER;
  return _NalScanPciIoHandles(Locations, Count);
}

uint32_t NalGetPciDeviceCount(void) {
  uint32_t count = 0;
  // A NULL array with a count of 0 asks only for the number of functions. "Not enough space" is
  // thus a normal answer that still carries the count; other failures are reported as 0 functions.
  NAL_STATUS status = _NalScanPciIoHandles(NULL, &count);
  return status == NAL_NOT_ENOUGH_SPACE || status == NAL_SUCCESS ? count : 0;
}

// ---- Device information -----------------------------------------------------

NAL_STATUS NalGetDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device) {
  if (Device == NULL) return NAL_INVALID_PARAMETER;
  // The tag is examined before any configuration read: a virtual-function location has a module
  // number where the PCI I/O pointer would be, so it must go to its module and not to the firmware
  // path.
  VirtualFunctionTag tag = ReadVirtualFunctionTag(Location);
  if (tag.Marker == 1) return _NalGetVirtualDeviceInformationByModule(Location, tag.Module, Device);
  return _NalBuildDeviceInformation(Location, Device);
}

NAL_STATUS _NalBuildDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device) {
  if (Device == NULL) return NAL_INVALID_PARAMETER;
  uint32_t header[kHeaderDwords] = {0};
  // Whatever the reason for the failed read, the caller sees an invalid parameter. Device has not
  // been touched at this point, so a record the caller zeroed beforehand stays zeroed.
  if (_NalReadPciHeaderOs(Location, header, kHeaderDwords) != NAL_SUCCESS) return NAL_INVALID_PARAMETER;
  uint8_t bytes[sizeof(header)];
  // The byte copy lets single fields be picked by their configuration-space offset, for example
  // the revision at 0x08 and the subsystem vendor at 0x2C. This relies on a little-endian host.
  memcpy(bytes, header, sizeof(bytes));

  memset(Device, 0, sizeof(*Device));
  Device->Signature = NAL_DEVICE_SIGNATURE;
  Device->VendorId = (uint16_t)(header[0] & 0xFFFFu);
  Device->DeviceId = (uint16_t)(header[0] >> 16);
  Device->RevisionId = bytes[8];
  Device->SubClass = bytes[10];
  Device->BaseClass = bytes[11];
  Device->SubsystemVendorId = (uint16_t)(bytes[0x2C] | (bytes[0x2D] << 8));
  Device->SubsystemId = (uint16_t)(bytes[0x2E] | (bytes[0x2F] << 8));
  Device->InterruptLine = bytes[0x3C];
  Device->Present = 1;
  Device->Location = Location;

  // Counts the entries stored, not the BAR registers read. Empty registers and high halves take no
  // entry, so an index into Bars is not a register number.
  uint32_t count = 0;
  for (uint32_t bar = 0; bar < NAL_MAX_BARS; ++bar) {
    uint32_t value = header[4 + bar];
    if (value == 0) continue;
    // Bit 0 of a BAR tells I/O space from memory space. It is tested first because the type bits
    // read below have their meaning only in a memory BAR.
    if (value & 1u) {
      Device->Bars[count].Type = NAL_BAR_TYPE_IO;
      Device->Bars[count].Address = value & 0xFFFFFFF0u;
      ++count;
      continue;
    }
    // Bits 2:1 equal to 2 mark a 64-bit BAR that spans two registers. With a low half of
    // 0xE000000C and a high half of 1, the address becomes 0x1E0000000.
    bool is64 = ((value >> 1) & 3u) == 2u;
    if (is64 && bar == NAL_MAX_BARS - 1) break;  // no high half to pair with
    uint64_t address = value & 0xFFFFFFF0u;
    if (is64) {
      address |= (uint64_t)header[4 + bar + 1] << 32;
      // Steps over the high half, which would otherwise be read as a BAR of its own on the next
      // pass.
      ++bar;
    }
    Device->Bars[count].Type = NAL_BAR_TYPE_MEMORY;
    Device->Bars[count].Address = address;
    ++count;
  }
  Device->BarCount = count;
  return NAL_SUCCESS;
}

uint64_t NalGetDeviceBarAddress(const NAL_DEVICE *Device, uint32_t Index, uint32_t Type) {
  // Index counts only the BARs of the requested Type. With memory, I/O and memory entries stored,
  // index 1 of the memory type gives the third entry. The result 0 stands for an invalid device as
  // well as for no such BAR.
  if (!NalIsNalDevice(Device)) return 0;
  // Bounds the walk by the array even if the record's own count is larger.
  uint32_t count = Device->BarCount < NAL_MAX_BARS ? Device->BarCount : NAL_MAX_BARS;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (Device->Bars[i].Type != Type) continue;
    if (seen == Index) return Device->Bars[i].Address;
    ++seen;
  }
  return 0;
}

uint64_t NalGetDeviceBarSize(const NAL_DEVICE *Device, uint32_t Index, uint32_t Type) {
  const uint64_t address = NalGetDeviceBarAddress(Device, Index, Type);
  // A nonzero address also proves that Device passed the check in NalGetDeviceBarAddress, so
  // Device->Location may be read here without another test.
  return address != 0 ? _NalGetBarLengthOs(Device->Location, address, Type) : 0;
}

NAL_STATUS NalGetPciDeviceFromNalDevice(const NAL_DEVICE *Device, PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL || !NalIsNalDevice(Device)) return NAL_INVALID_PARAMETER;
  memset(PciDevice, 0, sizeof(*PciDevice));
  // Reads the header from the device again instead of rebuilding it from the record. If a read
  // fails, the dwords before it are filled and the rest remain zero.
  for (uint32_t i = 0; i < kHeaderDwords; ++i) {
    NAL_STATUS status = _NalReadPciConfig32(Device->Location, i, &PciDevice->Dword[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalResolveDeviceLocation(const NAL_DEVICE_LOCATION *Location, NAL_DEVICE_LOCATION *Resolved) {
  if (Location == NULL || Resolved == NULL) return NAL_INVALID_PARAMETER;
  // A location that is already resolved is copied without a scan. Otherwise the bus is searched
  // for the same segment, bus, device and function; Resolved is written only on success.
  if (NalIsNalDeviceLocation(*Location)) {
    *Resolved = *Location;
    return NAL_SUCCESS;
  }
  uint32_t wanted = Location->Address;
  return FindScanned(Resolved, [wanted](uint32_t address) {
    return SameFunction(address, wanted) && NalLocationSegment(address) == NalLocationSegment(wanted);
  });
}

NAL_STATUS _NalFindScannedLocation(uint32_t Address, NAL_DEVICE_LOCATION *Location) {
  if (Location == NULL) return NAL_INVALID_PARAMETER;
  // The segment is not compared, so where several segments hold the same bus, device and function,
  // the first one scanned is returned.
  return FindScanned(Location, [Address](uint32_t address) { return SameFunction(address, Address); });
}

// ---- Configuration space through the firmware -------------------------------

NAL_STATUS _NalReadPciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) {
  if (Value == NULL || DwordIndex >= kConfigDwords) return NAL_INVALID_PARAMETER;
  // Read into a local so that *Value keeps its old content when the access fails.
  uint32_t value = 0;
  NAL_STATUS status = _NalAccessPciConfigOs(Location, DwordIndex * 4, 4, false, &value);
  if (status == NAL_SUCCESS) *Value = value;
  return status;
}

NAL_STATUS _NalWritePciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) {
  if (DwordIndex >= kConfigDwords) return NAL_INVALID_PARAMETER;
  return _NalAccessPciConfigOs(Location, DwordIndex * 4, 4, true, &Value);
}

NAL_STATUS _NalWritePciConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask,
                                   uint32_t Value) {
  if (DwordIndex >= kConfigDwords) return NAL_INVALID_PARAMETER;
  uint32_t offset = DwordIndex * 4;
  // Value holds each byte in its dword position, so the upper word is taken from bits 31:16. Full,
  // low-word and high-word masks go out as a single access of that width. Other masks fall to the
  // byte loop: 0x5 writes offset + 0 and offset + 2, and an empty mask writes nothing and
  // succeeds.
  switch (ByteEnableMask & 0xFu) {
    case 0xF:
      return _NalAccessPciConfigOs(Location, offset, 4, true, &Value);
    case 0x3: {
      uint16_t low = (uint16_t)(Value & 0xFFFFu);
      return _NalAccessPciConfigOs(Location, offset, 2, true, &low);
    }
    case 0xC: {
      uint16_t high = (uint16_t)(Value >> 16);
      return _NalAccessPciConfigOs(Location, offset + 2, 2, true, &high);
    }
    default:
      break;
  }
  // Byte by byte; the first byte that fails ends the write and is the answer,
  // so a partial write is never reported as a success.
  for (uint32_t k = 0; k < 4; ++k) {
    if ((ByteEnableMask & (1u << k)) == 0) continue;
    uint8_t byte = (uint8_t)(Value >> (8 * k));
    NAL_STATUS status = _NalAccessPciConfigOs(Location, offset + k, 1, true, &byte);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

void _NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) {
  if (Buffer == NULL) return;
  // Stops quietly at the end of the space or at the first failed read and leaves the remaining
  // dwords as they were. The caller must preset the buffer if it needs to rely on them.
  for (uint32_t i = 0; i < DwordCount && i < kConfigDwords; ++i) {
    if (_NalReadPciConfig32(Location, i, &Buffer[i]) != NAL_SUCCESS) return;
  }
}

// The public dword accesses: the accesses they reach refuse a missing output
// and an index past the space themselves.
NAL_STATUS NalReadPciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) {
  return _NalReadPciConfig32(Location, DwordIndex, Value);
}

NAL_STATUS NalWritePciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) {
  return _NalWritePciConfig32(Location, DwordIndex, Value);
}

NAL_STATUS NalReadPciConfigDwordMasked(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask,
                                       uint32_t *Value) {
  if (Value == NULL || DwordIndex >= kConfigDwords) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  // The whole dword is read from the device whatever the mask; the mask only clears bytes of the
  // result. A mask of 0x5 gives a keep value of 0x00FF00FF.
  NAL_STATUS status = _NalReadPciConfig32(Location, DwordIndex, &value);
  if (status != NAL_SUCCESS) return status;
  uint32_t keep = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    if (ByteEnableMask & (1u << k)) keep |= 0xFFu << (8 * k);
  }
  *Value = value & keep;
  return NAL_SUCCESS;
}

NAL_STATUS NalReadPciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t *Value) {
  if (Value == NULL || ByteOffset >= kConfigDwords * 4) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  // The firmware is asked for the enclosing dword and the word is cut out of it. Offset 6 reads
  // dword 1 and returns its upper half.
  NAL_STATUS status = _NalReadPciConfig32(Location, ByteOffset / 4, &value);
  if (status != NAL_SUCCESS) return status;
  *Value = (ByteOffset & 3u) == 0 ? (uint16_t)(value & 0xFFFFu) : (uint16_t)(value >> 16);
  return NAL_SUCCESS;
}

NAL_STATUS NalWritePciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value) {
  if (ByteOffset >= kConfigDwords * 4) return NAL_INVALID_PARAMETER;
  // The word is placed in the half of the dword that its mask names. Offset 4 becomes dword 1 with
  // mask 0x3; offset 6 becomes dword 1 with mask 0xC and the value shifted up by 16. Either way
  // one 16-bit access results and the neighbouring word is left alone.
  if ((ByteOffset & 3u) == 0) return _NalWritePciConfigBytes(Location, ByteOffset / 4, 0x3, Value);
  return _NalWritePciConfigBytes(Location, ByteOffset / 4, 0xC, (uint32_t)Value << 16);
}

void NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) {
  if (Buffer == NULL || DwordCount == 0 || DwordCount > kConfigDwords) return;
  // With no status to return, zeros are how a failed read shows. An oversized count is refused
  // above before the buffer is touched, so in that case the caller's old content remains.
  memset(Buffer, 0, DwordCount * sizeof(uint32_t));
  _NalReadPciConfigSpace(Location, Buffer, DwordCount);
}

// ---- Extended configuration space through the ECAM window -------------------

NAL_STATUS _NalGetPciExpressConfigAddress(NAL_DEVICE_LOCATION Location, NAL_PHYSICAL_ADDRESS *Address) {
  if (Address == NULL) return NAL_INVALID_PARAMETER;
  uint32_t address = Location.Address;
  // The bus number is added in full below, so this base has to be the address that bus 0 of the
  // segment would have. Each function owns 4 KiB, each device 32 KiB and each bus 1 MiB: bus 3,
  // device 2, function 1 lies at base + 0x300000 + 0x10000 + 0x1000 = base + 0x311000.
  NAL_PHYSICAL_ADDRESS base = _NalGetMcfgBaseAddress(NalLocationSegment(address), NalLocationBus(address));
  if (base == 0) {
    NalDebugPrint(kPciMask, "Mcfg ACPI table not found\n");
    return NAL_ACPI_TABLE_NOT_FOUND;
  }
  if (!g_ecamBaseReported) {
    NalDebugPrint(kPciMask, "Mcfg ACPI table Base Address = %X\n", (unsigned)base);
    g_ecamBaseReported = true;
  } else {
    NalDebugPrint(kPciMask, "Mcfg ACPI table Base Address was already found = %X\n", (unsigned)base);
  }
  *Address = base + ((uint64_t)NalLocationBus(address) << 20) + ((uint64_t)NalLocationDevice(address) << 15) +
             ((uint64_t)NalLocationFunction(address) << 12);
  NalDebugPrint(kPciMask, "PCI-E Base Address for current adapter = %X\n", (unsigned)*Address);
  return NAL_SUCCESS;
}

NAL_STATUS NalReadPciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) {
  NalDebugPrint(kPciMask, "NalReadPciExConfig32\n");
  if (Value == NULL || DwordIndex >= kExConfigDwords) return NAL_INVALID_PARAMETER;
  NAL_PHYSICAL_ADDRESS base = 0;
  NAL_STATUS status = _NalGetPciExpressConfigAddress(Location, &base);
  if (status != NAL_SUCCESS) return status;
  // Null here means the window could not be mapped. That is a different status from the missing
  // ACPI table, which the address look-up has already reported.
  volatile uint32_t *dword = EcamDword(base, DwordIndex);
  if (dword == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
  *Value = *dword;
  return NAL_SUCCESS;
}

NAL_STATUS _NalWritePciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) {
  if (DwordIndex >= kExConfigDwords) return NAL_INVALID_PARAMETER;
  NAL_PHYSICAL_ADDRESS base = 0;
  NAL_STATUS status = _NalGetPciExpressConfigAddress(Location, &base);
  if (status != NAL_SUCCESS) return status;
  NalDebugPrint(kPciMask,
                "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, PCI-E Byte Offset: 0x%08x\n",
                (unsigned)Value, (unsigned)DwordIndex, (unsigned)(base + DwordIndex * 4), (unsigned)base,
                (unsigned)(DwordIndex * 4));
  // Mapped only after the address look-up succeeded; the volatile store that follows is a single
  // 32-bit write.
  volatile uint32_t *dword = EcamDword(base, DwordIndex);
  if (dword == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
  *dword = Value;
  return NAL_SUCCESS;
}

NAL_STATUS NalReadPciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) {
  // Repeats the checks of NalReadPciExConfig32, so a refused call ends before that function prints
  // its trace line.
  if (Value == NULL || DwordIndex >= kExConfigDwords) return NAL_INVALID_PARAMETER;
  return NalReadPciExConfig32(Location, DwordIndex, Value);
}

NAL_STATUS NalWritePciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) {
  return _NalWritePciExConfig32(Location, DwordIndex, Value);
}

NAL_STATUS NalReadPciExConfigspace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer) {
  NalDebugPrint(kPciMask, " FUNC: NalReadPciExConfigspace\n");
  NAL_PHYSICAL_ADDRESS base = 0;
  // Validates the span once for the whole transfer, so the loops below need no bounds checks of
  // their own.
  NAL_STATUS status = ExtendedSpanBase(Location, ByteOffset, Length, Buffer, &base);
  if (status != NAL_SUCCESS) return status;
  // Aligned spans are read as whole dwords, others byte by byte. Offset 0x100 with length 8 makes
  // two dword reads; offset 0x102 with length 4 makes four byte reads. A zero length takes the
  // byte branch and reads nothing.
  if (ByteOffset % 4 == 0 && Length % 4 == 0 && Length >= 4) {
    uint32_t *out = (uint32_t *)Buffer;
    for (uint32_t i = 0; i < Length / 4; ++i) {
      volatile uint32_t *dword = EcamDword(base, ByteOffset / 4 + i);
      if (dword == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
      uint32_t value = *dword;
      // Copied bytewise because the caller's buffer need not be aligned for a dword. If a later
      // mapping fails, what has been copied so far stays in the buffer.
      memcpy(out + i, &value, sizeof(value));
    }
  } else {
    uint8_t *out = (uint8_t *)Buffer;
    for (uint32_t i = 0; i < Length; ++i) {
      volatile uint8_t *byte = EcamByte(base, ByteOffset + i);
      if (byte == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
      out[i] = *byte;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalReadPciExConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer) {
  if (Buffer == NULL || !FitsExtendedSpace(ByteOffset, Length)) return NAL_INVALID_PARAMETER;
  return NalReadPciExConfigspace(Location, ByteOffset, Length, Buffer);
}

NAL_STATUS NalWritePCiExConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length,
                                    const void *Buffer) {
  NalDebugPrint(kPciMask, "NalWritePCiExConfigSpace\n");
  NAL_PHYSICAL_ADDRESS base = 0;
  NAL_STATUS status = ExtendedSpanBase(Location, ByteOffset, Length, Buffer, &base);
  if (status != NAL_SUCCESS) return status;
  const uint8_t *in = (const uint8_t *)Buffer;
  // Writes go out one byte at a time whatever the alignment. A mapping failure part way leaves the
  // earlier bytes written to the device.
  for (uint32_t i = 0; i < Length; ++i) {
    volatile uint8_t *byte = EcamByte(base, ByteOffset + i);
    if (byte == NULL) return NAL_PCI_CONFIG_NOT_AVAILABLE;
    *byte = in[i];
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalWritePciExConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value) {
  // The last offset with room for two bytes is 4094, so 4095 is refused here.
  if (ByteOffset >= kExConfigBytes - 1) return NAL_INVALID_PARAMETER;
  uint8_t bytes[2] = {(uint8_t)(Value & 0xFFu), (uint8_t)(Value >> 8)};
  return NalWritePCiExConfigSpace(Location, ByteOffset, sizeof(bytes), bytes);
}

NAL_STATUS _NalReadPciExConfigDwords(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) {
  if (Buffer == NULL || DwordCount == 0 || DwordCount > kExConfigDwords) return NAL_INVALID_PARAMETER;
  // After a failure the dwords already read are kept and the later ones are zero. Each dword goes
  // through the full address look-up again.
  memset(Buffer, 0, DwordCount * sizeof(uint32_t));
  for (uint32_t i = 0; i < DwordCount; ++i) {
    NAL_STATUS status = NalReadPciExConfigDword(Location, i, &Buffer[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

// ---- Capability walk ---------------------------------------------------------

uint8_t *_NalFindPciCapability(uint8_t *ConfigurationImage, uint8_t CapabilityId, uint32_t *Offset) {
  if (ConfigurationImage == NULL) return NULL;
  if ((ConfigurationImage[6] & 0x10u) == 0) return NULL;  // no capability list
  uint8_t pointer = ConfigurationImage[0x34];
  // A malformed or circular list ends after a bounded number of hops; a
  // pointer into the header (below 0x40) ends it as well.
  for (uint32_t hop = 0; hop < kMaxCapabilityHops; ++hop) {
    if (pointer == 0xFF) return NULL;
    // The low two bits of a capability pointer are reserved and are masked off. Doing this before
    // the range test means an end marker of 0 is caught by the same comparison as a pointer into
    // the header.
    pointer &= 0xFCu;
    if (pointer < 0x40) return NULL;
    if (ConfigurationImage[pointer] == CapabilityId) {
      if (Offset != NULL) *Offset = pointer;
      return ConfigurationImage + pointer;
    }
    // Byte 0 of a capability is its ID and byte 1 points to the next one.
    pointer = ConfigurationImage[pointer + 1];
  }
  return NULL;
}
