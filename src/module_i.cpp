// Module registry: dispatch to the ten modules, branding look-up and the small
// device helpers beside it.
#include "src/module_i.h"

#include <string.h>

#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {
constexpr char kUnknownDevice[] = "Unknown Device";
// 16 dwords are the 64-byte standard header, which is as much as the identity look-up and the
// family checks are given here.
constexpr uint32_t kConfigHeaderDwords = 16;
// Dword 1 of the header, byte offset 4, has the command register in its lower word and the status
// register in its upper word.
constexpr uint32_t kCommandDword = 1;
constexpr uint32_t kCommandIoSpace = 0x1;
constexpr uint32_t kCommandMemorySpace = 0x2;
constexpr uint32_t kCommandBusMaster = 0x4;
constexpr NAL_DEBUG_MASK kCommandRegisterMask = 0x400200;

// Devices that no module claims but that sit beside network functions.
// clang-format off
constexpr NAL_BRANDING_ENTRY kSpecialRows[] = {
    {0x8086, 0x1085, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) ZUZ/1000 Serial over LAN", NULL},
    {0x8086, 0x108D, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Active Management Technology - IDE-R", NULL},
    {0x8086, 0x108E, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Active Management Technology - KCS", NULL},
    {0x8086, 0x1A38, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) IOAT Chipset DMA Controller", NULL},
    {0x8086, 0x108F, 0xFFFF, 0xFFFF, 0xFF, 0, {}, "Razod(R) Active Management Technology - SOL", NULL},
};
// clang-format on

bool RowMatches(const NAL_BRANDING_ENTRY &row, const NAL_DEVICE_IDS &ids) {
  // Vendor and device must match exactly; revision and both subsystem fields may each be a
  // wildcard in the row. The wildcard is honoured only on the row's side, not in the device's IDs.
  return row.VendorId == ids.VendorId && row.DeviceId == ids.DeviceId &&
         (row.RevisionId == NAL_BRANDING_ANY_REVISION || row.RevisionId == ids.RevisionId) &&
         (row.SubsystemVendorId == NAL_BRANDING_ANY_SUBSYSTEM || row.SubsystemVendorId == ids.SubsystemVendorId) &&
         (row.SubsystemId == NAL_BRANDING_ANY_SUBSYSTEM || row.SubsystemId == ids.SubsystemId);
}

// The function's identity: from its device information when the location is
// resolved, else from its configuration header. The records are small and
// live on the stack: taken from the pool, a failed allocation would turn a
// known controller into "Unknown Device" and the tool would say the NIC was
// not found.
void GetDeviceIdsFromLocation(NAL_DEVICE_LOCATION location, NAL_DEVICE_IDS *ids) {
  // Cleared first so that the IDs are defined even when the reads below yield nothing.
  memset(ids, 0, sizeof(*ids));
  if (NalIsNalDeviceLocation(location)) {
    NAL_DEVICE device;
    memset(&device, 0, sizeof(device));
    // The status is not checked. The record was zeroed above and _NalBuildDeviceInformation leaves
    // it alone when the header cannot be read, so such a function gets all-zero IDs.
    NalGetDeviceInformation(location, &device);
    NalGetDeviceIdsFromNalDevice(&device, ids);
    return;
  }
  PCI_DEVICE pci;
  memset(&pci, 0, sizeof(pci));
  // Returns no status; it clears the dwords before reading, so a failed read also ends in zero
  // IDs.
  NalReadPciConfigSpace(location, pci.Dword, kConfigHeaderDwords);
  NalGetDeviceIdsFromPciDevice(&pci, ids);
}

}  // namespace

// ---------------------------------------------------------------------------
// The modules
// ---------------------------------------------------------------------------

// clang-format off
constinit const NAL_MODULE_ENTRY NalModuleTable[NAL_MODULE_COUNT] = {
    {_NalModule0IsDeviceSupported, _NalModule0IsDeviceIdSupported, _NalModule0InitializeAdapter,
     _NalModule0GetBrandingString, _NalModule0GetSignature, _NalModule0GetVirtualDeviceInformation,
     &NalModule0DeviceTable},
    {_NalModule1IsDeviceSupported, _NalModule1IsDeviceIdSupported, _NalModule1InitializeAdapter,
     _NalModule1GetBrandingString, _NalModule1GetSignature, NULL, &NalModule1DeviceTable},
    {_NalModule2IsDeviceSupported, _NalModule2IsDeviceIdSupported, _NalModule2InitializeAdapter,
     _NalModule2GetBrandingString, _NalModule2GetSignature, NULL, &NalModule2DeviceTable},
    {_NalModule3IsDeviceSupported, _NalModule3IsDeviceIdSupported, _NalModule3InitializeAdapter,
     _NalModule3GetBrandingString, _NalModule3GetSignature, _NalModule3GetVirtualDeviceInformation,
     &NalModule3DeviceTable},
    {_NalModule4IsDeviceSupported, _NalModule4IsDeviceIdSupported, _NalModule4InitializeAdapter,
     _NalModule4GetBrandingString, _NalModule4GetSignature, NULL, &NalModule4DeviceTable},
    {_NalModule5IsDeviceSupported, _NalModule5IsDeviceIdSupported, _NalModule5InitializeAdapter,
     _NalModule5GetBrandingString, _NalModule5GetSignature, NULL, &NalModule5DeviceTable},
    {_NalModule6IsDeviceSupported, _NalModule6IsDeviceIdSupported, _NalModule6InitializeAdapter,
     _NalModule6GetBrandingString, _NalModule6GetSignature, NULL, &NalModule6DeviceTable},
    {_NalModule7IsDeviceSupported, _NalModule7IsDeviceIdSupported, _NalModule7InitializeAdapter,
     _NalModule7GetBrandingString, _NalModule7GetSignature, NULL, &NalModule7DeviceTable},
    {_NalModule8IsDeviceSupported, _NalModule8IsDeviceIdSupported, _NalModule8InitializeAdapter,
     _NalModule8GetBrandingString, _NalModule8GetSignature, NULL, &NalModule8DeviceTable},
    {_NalModule9IsDeviceSupported, _NalModule9IsDeviceIdSupported, _NalModule9InitializeAdapter,
     _NalModule9GetBrandingString, _NalModule9GetSignature, NULL, &NalModule9DeviceTable},
};
// clang-format on

// "NAL0" ... "NAL9". Each module answers its own value from its folder
// (adapters/moduleN/*_signature.cpp).
// clang-format off
constinit const uint32_t NalModuleSignatureTable[NAL_MODULE_COUNT] = {
    0x4E414C30, 0x4E414C31, 0x4E414C32, 0x4E414C33, 0x4E414C34,
    0x4E414C35, 0x4E414C36, 0x4E414C37, 0x4E414C38, 0x4E414C39,
};
// clang-format on

const NAL_BRANDING_TABLE NalSpecialDeviceTable = {kSpecialRows, sizeof(kSpecialRows) / sizeof(kSpecialRows[0])};

const NAL_BRANDING_TABLE *_NalGetModuleDeviceTable(NAL_MODULE_ID Module) {
  // NULL for a number outside the registry. _NalFindBrandingEntry and
  // _NalGetBrandingStringFromTable both accept a NULL table and refuse it.
  return Module < NAL_MODULE_COUNT ? NalModuleTable[Module].DeviceTable : NULL;
}

NAL_STATUS _NalGetVirtualDeviceInformationByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module,
                                                   NAL_DEVICE *Device) {
  // Only modules 0 and 3 fill this entry in the table. The module number may come straight from a
  // location's tag, so both the range and the pointer are tested before the call.
  if (Module >= NAL_MODULE_COUNT || NalModuleTable[Module].GetVirtualDeviceInformation == NULL) {
    return NAL_INVALID_PARAMETER;
  }
  return NalModuleTable[Module].GetVirtualDeviceInformation(Location, Device);
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

bool _NalIsDeviceSupportedByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module) {
  // The range test has to come first because Module indexes the table directly. The other
  // dispatchers follow the same pattern with their own refusal value.
  if (Module >= NAL_MODULE_COUNT) return false;
  return NalModuleTable[Module].IsDeviceSupported(Location);
}

bool _NalIsDeviceIdSupportedByModule(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID Module) {
  if (Module >= NAL_MODULE_COUNT || Ids == NULL) return false;
  return NalModuleTable[Module].IsDeviceIdSupported(Ids);
}

NAL_STATUS _NalGetModuleBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size,
                                       NAL_MODULE_ID Module) {
  if (Module >= NAL_MODULE_COUNT) return NAL_WRONG_MODULE_FOR_DEVICE;
  return NalModuleTable[Module].GetBrandingString(Location, Buffer, Size);
}

uint32_t _NalGetModuleSignature(NAL_MODULE_ID Module) {
  if (Module >= NAL_MODULE_COUNT) return 0;
  return NalModuleTable[Module].GetSignature();
}

bool _NalFindModuleForLocation(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module) {
  // Modules are asked in table order and the first to claim the function wins, so the order of
  // NalModuleTable decides between overlapping claims. Module is written only when one is found,
  // and a caller that wants just the yes or no may pass NULL.
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    if (_NalIsDeviceSupportedByModule(Location, module)) {
      if (Module != NULL) *Module = module;
      return true;
    }
  }
  return false;
}

bool NalGetDeviceModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module) {
  return _NalFindModuleForLocation(Location, Module);
}

bool _NalFindModuleForDeviceIds(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID *Module) {
  if (Ids == NULL) return false;
  // The same first-match order as the look-up by location, but judged from the IDs alone without
  // touching a device.
  for (NAL_MODULE_ID module = 0; module < NAL_MODULE_COUNT; module++) {
    if (_NalIsDeviceIdSupportedByModule(Ids, module)) {
      if (Module != NULL) *Module = module;
      return true;
    }
  }
  return false;
}

NAL_STATUS _NalInitializeAdapterByModule(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                         NAL_INIT_FLAGS InitFlags, NAL_MODULE_ID Module) {
  // The number is checked before it indexes the signature table.
  if (Module >= NAL_MODULE_COUNT) return NAL_WRONG_MODULE_FOR_DEVICE;
  // The module's own answer must equal the registry's constant before any of its initialization
  // runs. Module 3, for instance, has to answer 0x4E414C33. A mismatch means the table row and the
  // signature list no longer agree.
  if (_NalGetModuleSignature(Module) != NalModuleSignatureTable[Module]) return NAL_INVALID_MODULE_SIGNATURE;
  return NalModuleTable[Module].InitializeAdapter(Location, Device, Handle, InitFlags);
}

// ---------------------------------------------------------------------------
// Branding
// ---------------------------------------------------------------------------

NAL_STATUS _NalCopyBrandingString(const char *Text, char *Buffer, uint32_t *Size) {
  if (Text == NULL || Buffer == NULL || Size == NULL) return NAL_INVALID_PARAMETER;
  const uint32_t length = (uint32_t)strlen(Text);
  // *Size is the buffer's capacity on entry and the text length without the terminator on return.
  // It is read here before being overwritten. A caller that retries after a short buffer must
  // therefore allocate the returned length plus one.
  const uint32_t capacity = *Size;
  *Size = length;
  // A buffer of no bytes has no room even for the terminator: nothing is written.
  if (capacity == 0) return NAL_NOT_ENOUGH_SPACE;
  strncpy(Buffer, Text, capacity - 1);
  // strncpy leaves no terminator when it cuts the text, so one is placed by hand.
  Buffer[capacity - 1] = '\0';
  // The terminator needs a byte too, hence the strict comparison. "Unknown Device" has 14
  // characters: a capacity of 15 succeeds, while 14 stores 13 characters and a terminator and
  // reports too little space.
  return capacity > length ? NAL_SUCCESS : NAL_NOT_ENOUGH_SPACE;
}

const NAL_BRANDING_ENTRY *_NalFindBrandingEntry(const NAL_BRANDING_TABLE *Table, const NAL_DEVICE_IDS *Ids) {
  if (Table == NULL || Ids == NULL) return NULL;
  // The first matching row is returned, so a row with specific subsystem or revision values must
  // stand before a wildcard row for the same device.
  for (uint32_t i = 0; i < Table->Count; i++) {
    if (RowMatches(Table->Rows[i], *Ids)) return &Table->Rows[i];
  }
  return NULL;
}

NAL_STATUS _NalGetBrandingStringFromTable(const NAL_DEVICE_LOCATION *Location, const NAL_BRANDING_TABLE *Table,
                                          char *Buffer, uint32_t *Size) {
  // An empty table is an error here, unlike a table that merely lacks the device.
  if (Location == NULL || Table == NULL || Table->Rows == NULL || Table->Count == 0 || Buffer == NULL || Size == NULL) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_DEVICE_IDS ids;
  GetDeviceIdsFromLocation(*Location, &ids);
  const NAL_BRANDING_ENTRY *row = _NalFindBrandingEntry(Table, &ids);
  // No matching row, or a row without text, falls back to the generic name. The call can thus
  // succeed for a device the table does not know, and success is no proof of a match.
  const char *text = (row != NULL && row->BrandingString != NULL) ? row->BrandingString : kUnknownDevice;
  return _NalCopyBrandingString(text, Buffer, Size);
}

NAL_STATUS NalGetDeviceBrandingString(const NAL_DEVICE_LOCATION *Location, char *Buffer, uint32_t *Size) {
  if (Location == NULL || Buffer == NULL || Size == NULL) return NAL_INVALID_PARAMETER;
  NAL_MODULE_ID module = 0;
  // The special table is consulted only when no module claims the function. Once a module does,
  // its answer is final, even if it is a failure.
  if (_NalFindModuleForLocation(*Location, &module)) {
    return _NalGetModuleBrandingString(*Location, Buffer, Size, module);
  }
  return _NalGetBrandingStringFromTable(Location, &NalSpecialDeviceTable, Buffer, Size);
}

// ---------------------------------------------------------------------------
// Mode-10 discovery filter
// ---------------------------------------------------------------------------

bool _NalIsMode10Device(NAL_DEVICE_LOCATION Location) {
  NAL_MODULE_ID module = 0;
  // The owning module is settled first, because the device IDs below are only compared within two
  // of the modules.
  if (!_NalFindModuleForLocation(Location, &module)) return false;
  if (module == NAL_MODULE_ICE) return true;
  // Of the remaining modules only these two have some devices that qualify, so the IDs are read
  // for them alone.
  if (module != NAL_MODULE_I40E && module != NAL_MODULE_IXGBE) return false;
  NAL_DEVICE_IDS ids;
  GetDeviceIdsFromLocation(Location, &ids);
  const uint16_t device = ids.DeviceId;
  if (module == NAL_MODULE_IXGBE) return device == 0x1306 || device == 0x1307;
  // Both ranges include their ends: 0x1583 to 0x1585 and 0x37CE to 0x37D2. 0x37CC is listed singly
  // because 0x37CD between it and the second range does not qualify.
  return (device >= 0x1583 && device <= 0x1585) || device == 0x374C || device == 0x37CC ||
         (device >= 0x37CE && device <= 0x37D2);
}

// ---------------------------------------------------------------------------
// Shared steps of the module operations
// ---------------------------------------------------------------------------

void NalGetDeviceIdsFromPciDevice(const PCI_DEVICE *PciDevice, NAL_DEVICE_IDS *Ids) {
  // The dword numbers are configuration offsets divided by 4: IDs at 0x00, revision in the low
  // byte of 0x08, subsystem IDs at 0x2C (dword 11). Neither pointer is checked, so callers must
  // pass valid ones.
  Ids->VendorId = (uint16_t)(PciDevice->Dword[0] & 0xFFFF);
  Ids->DeviceId = (uint16_t)(PciDevice->Dword[0] >> 16);
  Ids->RevisionId = (uint8_t)(PciDevice->Dword[2] & 0xFF);
  Ids->SubsystemVendorId = (uint16_t)(PciDevice->Dword[11] & 0xFFFF);
  Ids->SubsystemId = (uint16_t)(PciDevice->Dword[11] >> 16);
}

void NalSetPciDeviceIds(PCI_DEVICE *PciDevice, const NAL_DEVICE_IDS *Ids) {
  PciDevice->Dword[0] = (uint32_t)Ids->VendorId | ((uint32_t)Ids->DeviceId << 16);
  // The upper 24 bits of this dword hold the class code and are kept; only the revision byte is
  // replaced. Dwords 0 and 11 consist of IDs alone and are overwritten whole. This is the inverse
  // of NalGetDeviceIdsFromPciDevice.
  PciDevice->Dword[2] = (PciDevice->Dword[2] & ~0xFFu) | Ids->RevisionId;
  PciDevice->Dword[11] = (uint32_t)Ids->SubsystemVendorId | ((uint32_t)Ids->SubsystemId << 16);
}

bool _NalIsVirtualFunctionLocation(NAL_DEVICE_LOCATION Location) {
  // Only a resolved location is examined, so byte 14 of an unresolved one is not taken for a
  // marker.
  if (!NalIsNalDeviceLocation(Location)) return false;
  uint8_t bytes[sizeof(Location)];
  memcpy(bytes, &Location, sizeof(bytes));
  return bytes[14] == 1;
}

// The blocks come from the pool in the calling module's name, as every NAL
// record does. A pool that cannot give them must still not make a served
// function look foreign (the adapter list would silently lose it and the tool
// would call the NIC not found), so the check then builds its image on the
// stack: its answer is the family's alone.
bool _NalModuleIsDeviceSupported(NAL_DEVICE_LOCATION Location, NAL_FAMILY_DEVICE_CHECK FamilyCheck, const char *File,
                                 uint32_t Line) {
  // The two records are allocated independently, and each has its own stack fallback, so one may
  // come from the pool while the other does not.
  NAL_DEVICE *device = (NAL_DEVICE *)NalAllocateMemory(sizeof(NAL_DEVICE), File, Line);
  PCI_DEVICE *pci = (PCI_DEVICE *)NalAllocateMemory(sizeof(PCI_DEVICE), File, Line);
  NAL_DEVICE stackDevice;
  PCI_DEVICE stackPci;
  NAL_DEVICE *useDevice = device != NULL ? device : &stackDevice;
  PCI_DEVICE *usePci = pci != NULL ? pci : &stackPci;
  // Cleared wherever the record lives, since the stack fallback starts with undefined content and
  // the family check must not see leftovers.
  memset(useDevice, 0, sizeof(*useDevice));
  memset(usePci, 0, sizeof(*usePci));
  if (NalIsNalDeviceLocation(Location)) {
    // A function whose information cannot be read keeps a zeroed image,
    // which no family recognises.
    if (NalGetDeviceInformation(Location, useDevice) == NAL_SUCCESS) NalGetPciDeviceFromNalDevice(useDevice, usePci);
  } else {
    // An unresolved location has no device record to build, so its header is read directly into
    // the image.
    NalReadPciConfigSpace(Location, usePci->Dword, kConfigHeaderDwords);
  }
  const bool supported = FamilyCheck(usePci);
  // The pool pointers are released, not usePci and useDevice, so a stack record is never handed to
  // the pool. This happens after FamilyCheck, which reads the image.
  NalFreeMemory(pci, File, Line);
  NalFreeMemory(device, File, Line);
  return supported;
}

bool _NalModuleIsDeviceIdSupported(const NAL_DEVICE_IDS *Ids, NAL_FAMILY_DEVICE_CHECK FamilyCheck, const char *File,
                                   uint32_t Line) {
  if (Ids == NULL) return false;
  PCI_DEVICE *pci = (PCI_DEVICE *)NalAllocateMemory(sizeof(PCI_DEVICE), File, Line);
  PCI_DEVICE stackPci;
  PCI_DEVICE *usePci = pci != NULL ? pci : &stackPci;
  memset(usePci, 0, sizeof(*usePci));
  // The image carries only the IDs; everything else is zero. A family check used this way has to
  // decide from vendor, device, revision and subsystem, because the class code and BARs are
  // absent.
  NalSetPciDeviceIds(usePci, Ids);
  const bool supported = FamilyCheck(usePci);
  NalFreeMemory(pci, File, Line);
  return supported;
}

NAL_STATUS _NalModuleInitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                       NAL_INIT_FLAGS InitFlags, NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported,
                                       NAL_FAMILY_INITIALIZE_ADAPTER Initialize) {
  // The module's own check runs again here, so a caller that names the wrong module is refused
  // before the family code sees the device. A module without an initializer gives the same answer.
  if (!IsDeviceSupported(Location) || Initialize == NULL) return NAL_WRONG_MODULE_FOR_DEVICE;
  // The family works on a copy of the location.
  NAL_DEVICE_LOCATION location = Location;
  return Initialize(&location, Device, Handle, InitFlags);
}

NAL_STATUS _NalModuleGetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size,
                                       NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported,
                                       const NAL_BRANDING_TABLE *Table) {
  // Without this check a foreign device would get the generic name with a success status from the
  // table look-up, and the caller could not tell that it had asked the wrong module.
  if (!IsDeviceSupported(Location)) return NAL_WRONG_MODULE_FOR_DEVICE;
  return _NalGetBrandingStringFromTable(&Location, Table, Buffer, Size);
}

bool _NalIsDeviceInTable(const PCI_DEVICE *PciDevice, const NAL_BRANDING_TABLE *Table) {
  if (PciDevice == NULL) return false;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  // Uses the same row matching as the branding look-up, so wildcards and NULL tables behave alike
  // in both. A row without branding text still counts as a match.
  return _NalFindBrandingEntry(Table, &ids) != NULL;
}

// ---------------------------------------------------------------------------
// Device helpers
// ---------------------------------------------------------------------------

NAL_STATUS NalGetDeviceIdsFromNalDevice(const NAL_DEVICE *Device, NAL_DEVICE_IDS *Ids) {
  // Copies fields from the record without reading the device or checking the record's signature. A
  // zeroed record therefore yields zero IDs and success.
  if (Device == NULL || Ids == NULL) return NAL_INVALID_PARAMETER;
  Ids->VendorId = Device->VendorId;
  Ids->DeviceId = Device->DeviceId;
  Ids->SubsystemVendorId = Device->SubsystemVendorId;
  Ids->SubsystemId = Device->SubsystemId;
  Ids->RevisionId = Device->RevisionId;
  return NAL_SUCCESS;
}

NAL_STATUS NalGetPortIoAddress(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_DEVICE *Device, uint16_t *Address) {
  // Takes the first I/O BAR, wherever it stands among the memory BARs, and keeps 16 bits because
  // x86 port addresses are that wide. A device without an I/O BAR gives address 0 together with
  // success, so the caller must test the address as well.
  if (Device == NULL || Address == NULL) return NAL_INVALID_PARAMETER;
  *Address = (uint16_t)(NalGetDeviceBarAddress(Device, 0, NAL_BAR_TYPE_IO) & 0xFFFF);
  return NAL_SUCCESS;
}

NAL_STATUS NalSetupPciCommandRegister(const NAL_DEVICE_LOCATION *Location, bool EnableIoSpace) {
  if (Location == NULL) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  const NAL_STATUS status = NalReadPciConfigDword(*Location, kCommandDword, &value);
  if (status != NAL_SUCCESS) return status;
  const uint16_t command = (uint16_t)(value & 0xFFFF);
  // Bits are only added, never removed: a command of 0x0400 becomes 0x0406, or 0x0407 with I/O
  // space enabled. Without EnableIoSpace, an I/O bit that is already set stays set.
  uint16_t wanted = command | kCommandMemorySpace | kCommandBusMaster;
  if (EnableIoSpace) wanted |= kCommandIoSpace;
  // When all wanted bits are already on, the device is not written at all.
  if (wanted == command) return NAL_SUCCESS;
  NalDebugPrint(kCommandRegisterMask, "Updating PCI command register to %04X.\n", wanted);
  // Only the command word is written: the status half holds write-1-to-clear
  // bits that writing back what was read would clear.
  return NalWritePciConfigWord(*Location, kCommandDword * 4, wanted);
}

NAL_STATUS NalValidateFlashId(uint16_t FlashId, const char **PartName) {
  // Set before the switch so that a caller's pointer is defined on every return path, including
  // the refusals.
  if (PartName != NULL) *PartName = "";
  switch (FlashId) {
    case 0x0000:
    case 0x9090:
    case 0x9292:
    case 0xE700:
    case 0xFFFF:
      // Only these listed values are refused. Success therefore means that the ID is not one of
      // them, not that the part is known.
      return NAL_FLASH_DOES_NOT_EXIST;
    default:
      break;
  }
  uint16_t id = FlashId;
  const NAL_FLASH_PART *part = NULL;
  // The look-up takes the identifier by address and is given a local copy. Its outcome is judged
  // by part alone: if that stays NULL the name remains as preset, and the call still succeeds.
  _NalFindFlashPartById(&id, &part);
  if (PartName != NULL && part != NULL && part->Name != NULL) *PartName = part->Name;
  return NAL_SUCCESS;
}

// A fixed answer that depends on no state, so callers may ask at any time.
bool NalIsDriverlessMode(void) { return false; }
