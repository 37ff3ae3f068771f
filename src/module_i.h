// Module registry: which family module serves a PCI function, what the
// function is called (branding), and how it is opened. Also the device tables'
// row layout and the small device helpers that sit beside them.
#pragma once

#include "src/nalmodule.h"
#include "src/naltypes.h"

// The adapter record belongs to the NAL core (device_i.h).
struct NAL_ADAPTER_STRUCTURE;

// Module numbers. 1, 2, 4, 6, 8 and 9 belong to families this system does not
// serve; they still recognise their own devices so that such a function is
// listed and refused rather than mistaken for another family's.
constexpr NAL_MODULE_ID NAL_MODULE_I8254X = 0;
constexpr NAL_MODULE_ID NAL_MODULE_I8255X = 1;
constexpr NAL_MODULE_ID NAL_MODULE_I8259X = 2;
constexpr NAL_MODULE_ID NAL_MODULE_IXGBE = 3;
constexpr NAL_MODULE_ID NAL_MODULE_IXGOL = 4;
constexpr NAL_MODULE_ID NAL_MODULE_I40E = 5;
constexpr NAL_MODULE_ID NAL_MODULE_FM10K = 6;
constexpr NAL_MODULE_ID NAL_MODULE_ICE = 7;
constexpr NAL_MODULE_ID NAL_MODULE_ICEX = 8;
constexpr NAL_MODULE_ID NAL_MODULE_IFC = 9;
constexpr uint32_t NAL_MODULE_COUNT = 10;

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
typedef NAL_STATUS (*NAL_MODULE_GET_BRANDING_STRING)(NAL_DEVICE_LOCATION Location, char *Buffer,
                                                     uint32_t *Size);
typedef uint32_t (*NAL_MODULE_GET_SIGNATURE)(void);

typedef struct {
  NAL_MODULE_IS_DEVICE_SUPPORTED IsDeviceSupported;
  NAL_MODULE_IS_DEVICE_ID_SUPPORTED IsDeviceIdSupported;
  NAL_MODULE_INITIALIZE_ADAPTER InitializeAdapter;
  NAL_MODULE_GET_BRANDING_STRING GetBrandingString;
  NAL_MODULE_GET_SIGNATURE GetSignature;
} NAL_MODULE_OPERATIONS;

// One module as the registry serves it: the signature its signature
// operation must answer before it may open an adapter, its five operations,
// its device table, and whether virtual-function locations are its own.
typedef struct {
  uint32_t Signature;
  NAL_MODULE_OPERATIONS Operations;
  const NAL_BRANDING_TABLE *DeviceTable;
  bool OwnsVirtualFunctions;
} NAL_MODULE_ENTRY;

// The registry's table, in module order.
extern const NAL_MODULE_ENTRY NalModuleTable[NAL_MODULE_COUNT];

// ---------------------------------------------------------------------------
// Registry API
// ---------------------------------------------------------------------------

// Dispatch by module number; a number above 9 answers false, 0 or NAL_WRONG_MODULE_FOR_DEVICE.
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

bool _NalIsDeviceSupportedByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module);
bool _NalIsDeviceIdSupportedByModule(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID Module);
NAL_STATUS _NalGetModuleBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size,
                                       NAL_MODULE_ID Module);
uint32_t _NalGetModuleSignature(NAL_MODULE_ID Module);

// Modules 0..9 in order; true with the first that supports the device.
// Module may be NULL.
bool _NalFindModuleForLocation(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module);
bool _NalFindModuleForDeviceIds(const NAL_DEVICE_IDS *Ids, NAL_MODULE_ID *Module);

// Checks the module's signature, then runs its initialiser.
NAL_STATUS _NalInitializeAdapterByModule(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                         NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags,
                                         NAL_MODULE_ID Module);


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

// Location check: builds the function's configuration image (from its device
// information when the location is resolved, else from its first 16
// configuration dwords) and asks the family check. It allocates nothing, so
// its answer is the family's alone. File and Line name the calling module.
bool _NalModuleIsDeviceSupported(NAL_DEVICE_LOCATION Location, NAL_FAMILY_DEVICE_CHECK FamilyCheck,
                                 const char *File, uint32_t Line);
// ID check: an image carrying the IDs, asked of the family check.
bool _NalModuleIsDeviceIdSupported(const NAL_DEVICE_IDS *Ids, NAL_FAMILY_DEVICE_CHECK FamilyCheck,
                                   const char *File, uint32_t Line);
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

// Device information of a virtual-function location of `Module`. The
// virtual-function code of the families that own such locations (modules 0
// and 3) is not part of this system (the PCI scan never produces such
// locations): NAL_NOT_IMPLEMENTED; NAL_INVALID_PARAMETER for another module.
NAL_STATUS _NalGetVirtualDeviceInformationByModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID Module,
                                                   NAL_DEVICE *Device);

// The modules' device tables (adapters/moduleN/*_devices.cpp).
extern const NAL_BRANDING_TABLE NalModule0DeviceTable, NalModule1DeviceTable, NalModule2DeviceTable,
    NalModule3DeviceTable, NalModule4DeviceTable, NalModule5DeviceTable, NalModule6DeviceTable,
    NalModule7DeviceTable, NalModule8DeviceTable, NalModule9DeviceTable;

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

typedef NAL_STATUS (*NAL_FAMILY_INITIALIZE_ADAPTER)(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                                    NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);

// The adapter's initialise slot holds them: Location points to the module's
// copy of the location, Handle to the adapter handle that NalInitializeAdapter
// created.
NAL_STATUS _NalI8254xInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                       NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIxgbeInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                      NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI40eInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                     NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIceInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device,
                                    NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
