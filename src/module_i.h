// Module registry: which family module serves a PCI function, what the
// function is called (branding), and how it is opened. Also the device tables'
// row layout and the small device helpers that sit beside them.
#pragma once

#include "src/nalmodule.h"
#include "src/base/naltypes.h"

// The adapter record belongs to the NAL core (device_i.h).
struct NAL_ADAPTER_STRUCTURE;

// Wildcards of a device-table row.
constexpr uint16_t NAL_BRANDING_ANY_SUBSYSTEM = 0xFFFF;
constexpr uint8_t NAL_BRANDING_ANY_REVISION = 0xFF;

// One row of a device table. The look-up compares vendor and device, and the
// subsystem fields and revision unless they hold the wildcard; the first
// matching row of a table wins.
typedef struct {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;  // 0xFFFF: any
  uint16_t SubsystemId;        // 0xFFFF: any
  uint8_t RevisionId;          // 0xFF: any
  uint8_t Ignored;
  uint8_t Zero[6];
  const char *BrandingString;  // NULL reads as "Unknown Device"
  const char *ControllerName;  // not used by any look-up
} NAL_BRANDING_ENTRY;
static_assert(sizeof(NAL_BRANDING_ENTRY) == 32, "NAL_BRANDING_ENTRY layout");

typedef struct {
  const NAL_BRANDING_ENTRY *Rows;
  uint32_t Count;
} NAL_BRANDING_TABLE;

// The five operations every module offers.
typedef bool (*NAL_MODULE_IS_DEVICE_SUPPORTED)(NAL_DEVICE_LOCATION Location);
typedef bool (*NAL_MODULE_IS_DEVICE_ID_SUPPORTED)(const NAL_DEVICE_IDS *Ids);
typedef NAL_STATUS (*NAL_MODULE_INITIALIZE_ADAPTER)(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                                    NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
typedef NAL_STATUS (*NAL_MODULE_GET_BRANDING_STRING)(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
typedef uint32_t (*NAL_MODULE_GET_SIGNATURE)(void);

// Device information of a virtual-function location (modules 0 and 3).
typedef NAL_STATUS (*NAL_MODULE_GET_VIRTUAL_DEVICE_INFORMATION)(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device);

// One module as the registry serves it: its operations, which the module
// defines in its own folder, and its device table. A module that owns no
// virtual-function locations has no builder for them (NULL).
typedef struct {
  NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported;
  NAL_MODULE_IS_DEVICE_ID_SUPPORTED IsDeviceIdSupported;
  NAL_MODULE_INITIALIZE_ADAPTER InitializeAdapter;
  NAL_MODULE_GET_BRANDING_STRING GetBrandingString;
  NAL_MODULE_GET_SIGNATURE GetSignature;
  NAL_MODULE_GET_VIRTUAL_DEVICE_INFORMATION GetVirtualDeviceInformation;
  const NAL_BRANDING_TABLE *DeviceTable;
} NAL_MODULE_ENTRY;

// The registry's table, in module order.
extern const NAL_MODULE_ENTRY NalModuleTable[NAL_MODULE_COUNT];

// The signature each module must answer before it may open an adapter, in
// module order: the registry's side of a check whose other side is the
// module's own signature operation, so that a module built apart from this
// registry is refused rather than trusted.
extern const uint32_t NalModuleSignatureTable[NAL_MODULE_COUNT];

// ---------------------------------------------------------------------------
// The modules' operations (adapters/moduleN/: the device checks, the
// initialiser and the branding look-up in the module's device-table file, the
// signature in a file of its own)
// ---------------------------------------------------------------------------

bool _NalModule0IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule0IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule0InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule0GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule0GetSignature(void);
NAL_STATUS _NalModule0GetVirtualDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device);

bool _NalModule1IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule1IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule1InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule1GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule1GetSignature(void);

bool _NalModule2IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule2IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule2InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule2GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule2GetSignature(void);

bool _NalModule3IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule3IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule3InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule3GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule3GetSignature(void);
NAL_STATUS _NalModule3GetVirtualDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device);

bool _NalModule4IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule4IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule4InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule4GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule4GetSignature(void);

bool _NalModule5IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule5IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule5InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule5GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule5GetSignature(void);

bool _NalModule6IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule6IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule6InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule6GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule6GetSignature(void);

bool _NalModule7IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule7IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule7InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule7GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule7GetSignature(void);

bool _NalModule8IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule8IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule8InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule8GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule8GetSignature(void);

bool _NalModule9IsDeviceSupported(NAL_DEVICE_LOCATION Location);
bool _NalModule9IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids);
NAL_STATUS _NalModule9InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                        NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalModule9GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size);
uint32_t _NalModule9GetSignature(void);

// ---------------------------------------------------------------------------
// Registry API
// ---------------------------------------------------------------------------

// One row of a family's table of the boards that differ from the rest of
// their MAC type: a device ID and the family's trait bits for it.
struct NAL_DEVICE_TRAITS {
  uint16_t DeviceId;
  uint32_t Traits;
};

// Whether the row of `DeviceId` in `Rows` has all of `Traits`; a device
// without a row has none.
template <size_t N>
constexpr bool _NalDeviceHasTraits(const NAL_DEVICE_TRAITS (&Rows)[N], uint16_t DeviceId, uint32_t Traits) {
  for (const NAL_DEVICE_TRAITS &row : Rows)
    if (row.DeviceId == DeviceId) return (row.Traits & Traits) == Traits;
  return false;
}

// One row of a family's table of values (its MAC types) by ranges of device
// IDs, both ends included.
struct NAL_DEVICE_ID_RANGE {
  uint16_t First;
  uint16_t Last;
  uint32_t Value;
};

// The value of the first row whose range holds `DeviceId`; `None` when no
// row does.
template <size_t N>
constexpr uint32_t _NalDeviceIdRangeValue(const NAL_DEVICE_ID_RANGE (&Rows)[N], uint16_t DeviceId, uint32_t None) {
  for (const NAL_DEVICE_ID_RANGE &row : Rows)
    if (DeviceId >= row.First && DeviceId <= row.Last) return row.Value;
  return None;
}

// Dispatch by module number; a number above 9 answers false, 0 or NAL_WRONG_MODULE_FOR_DEVICE.
bool _NalIsDeviceSupportedByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module);
bool _NalIsDeviceIdSupportedByModule(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID Module);
NAL_STATUS _NalGetModuleBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size,
                                       NAL_MODULE_ID Module);
uint32_t _NalGetModuleSignature(NAL_MODULE_ID Module);

// Modules 0..9 in order; true with the first that supports the device.
// Module may be NULL.
bool _NalFindModuleForLocation(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module);
bool _NalFindModuleForDeviceIds(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID *Module);

// Checks the signature the module answers against its entry of
// NalModuleSignatureTable (NAL_INVALID_MODULE_SIGNATURE when they differ),
// then runs its initialiser.
NAL_STATUS _NalInitializeAdapterByModule(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                         NAL_INIT_FLAGS InitFlags, NAL_MODULE_ID Module);

// The filter of adapter-discovery mode 10.
bool _NalIsMode10Device(NAL_DEVICE_LOCATION Location);

// ---------------------------------------------------------------------------
// Device helpers
// ---------------------------------------------------------------------------

NAL_STATUS NalGetDeviceIdsFromNalDevice(const NAL_DEVICE *Device, NAL_DEVICE_IDS *Ids);
// The low 16 bits of the device's first I/O BAR (0 when it has none).
NAL_STATUS NalGetPortIoAddress(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_DEVICE *Device, uint16_t *Address);
// Turns on memory decoding and bus mastering (and I/O decoding when asked);
// only the command word is written, never the status word beside it.
NAL_STATUS NalSetupPciCommandRegister(const NAL_DEVICE_LOCATION *Location, bool EnableIoSpace);
// NAL_FLASH_DOES_NOT_EXIST for the IDs that mean "no flash"; otherwise the part's name from
// the flash part table. PartName may be NULL.
NAL_STATUS NalValidateFlashId(uint16_t FlashId, const char **PartName);
// Always false: the NAL never runs over an operating system's base driver
// here. The OS layer answers the same for its own callers
// (_NalIsDriverlessMode).
bool NalIsDriverlessMode(void);

// Table look-up behind the modules' branding operations: the IDs' first
// matching row, or NULL.
const NAL_BRANDING_ENTRY *_NalFindBrandingEntry(const NAL_BRANDING_TABLE *Table, const NAL_DEVICE_IDS *Ids);
// Copies a branding text as NalGetDeviceBrandingString answers it.
NAL_STATUS _NalCopyBrandingString(const char *Text, char *Buffer, uint32_t *Size);
NAL_STATUS _NalGetBrandingStringFromTable(const NAL_DEVICE_LOCATION *Location, const NAL_BRANDING_TABLE *Table,
                                          char *Buffer, uint32_t *Size);

// The device table of a module (NULL above 9), and the table of devices no
// module claims.
const NAL_BRANDING_TABLE *_NalGetModuleDeviceTable(NAL_MODULE_ID Module);
extern const NAL_BRANDING_TABLE NalSpecialDeviceTable;

// ---------------------------------------------------------------------------
// Shared steps of the module operations
// ---------------------------------------------------------------------------

typedef bool (*NAL_FAMILY_DEVICE_CHECK)(PCI_DEVICE *PciDevice);
// A family's initialiser.
typedef NAL_STATUS (*NAL_FAMILY_INITIALIZE_ADAPTER)(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                                    NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);

// Location check: takes a NAL_DEVICE and a configuration image from the pool
// in the name of File and Line (the calling module's), builds the image (from
// the device information when the location is resolved, else from the first
// 16 configuration dwords) and asks the family check.
bool _NalModuleIsDeviceSupported(NAL_DEVICE_LOCATION Location, NAL_FAMILY_DEVICE_CHECK FamilyCheck, const char *File,
                                 uint32_t Line);
// ID check: an image carrying the IDs, taken from the pool in the name of File
// and Line, asked of the family check.
bool _NalModuleIsDeviceIdSupported(const NAL_DEVICE_IDS *Ids, NAL_FAMILY_DEVICE_CHECK FamilyCheck, const char *File,
                                   uint32_t Line);
// Initialiser: NAL_WRONG_MODULE_FOR_DEVICE when the module's location check
// turns the device down, else the family's initialiser on a copy of the
// location. A family this system does not serve has none (NULL) and opens
// nothing.
NAL_STATUS _NalModuleInitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                       NAL_INIT_FLAGS InitFlags, NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported,
                                       NAL_FAMILY_INITIALIZE_ADAPTER Initialize);
// Branding operation: re-checks support, then looks the function up in the
// module's table.
NAL_STATUS _NalModuleGetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size,
                                       NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported,
                                       const NAL_BRANDING_TABLE *Table);
// The check of a module whose family this system does not serve: the image
// matches a row of the module's table.
bool _NalIsDeviceInTable(const PCI_DEVICE *PciDevice, const NAL_BRANDING_TABLE *Table);
// A location made by the families' virtual-function code: signature, then a
// virtual-function marker of 1 in byte 14.
bool _NalIsVirtualFunctionLocation(NAL_DEVICE_LOCATION Location);

// Device information of a virtual-function location of `Module`: the
// module's builder; NAL_INVALID_PARAMETER for a module that has none.
NAL_STATUS _NalGetVirtualDeviceInformationByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module,
                                                   NAL_DEVICE *Device);

// The modules' device tables (adapters/moduleN/*_devices.cpp); the registry
// hands them to the branding look-up.
extern const NAL_BRANDING_TABLE NalModule0DeviceTable, NalModule1DeviceTable, NalModule2DeviceTable,
    NalModule3DeviceTable, NalModule4DeviceTable, NalModule5DeviceTable, NalModule6DeviceTable, NalModule7DeviceTable,
    NalModule8DeviceTable, NalModule9DeviceTable;

// ---------------------------------------------------------------------------
// Family checks and initialisers the modules call
// ---------------------------------------------------------------------------

// True when the family recognises the configuration image's IDs.
bool _NalI8254xIsDeviceSupported(PCI_DEVICE *PciDevice);
bool _NalIxgbeIsDeviceSupported(PCI_DEVICE *PciDevice);
bool _NalI40eIsDeviceSupported(PCI_DEVICE *PciDevice);
bool _NalIceIsDeviceSupported(PCI_DEVICE *PciDevice);
bool _NalFm10kIsDeviceSupported(PCI_DEVICE *PciDevice);

// The five identity values of a configuration image (vendor and device in
// dword 0, revision at byte 8, subsystem vendor and ID at bytes 44 and 46),
// and the image that carries given values.
void NalGetDeviceIdsFromPciDevice(const PCI_DEVICE *PciDevice, NAL_DEVICE_IDS *Ids);
void NalSetPciDeviceIds(PCI_DEVICE *PciDevice, const NAL_DEVICE_IDS *Ids);

// The adapter's initialise slot holds them.
NAL_STATUS _NalI8254xInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                       NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIxgbeInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                      NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI40eInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                     NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIceInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                    NAL_INIT_FLAGS InitFlags);
