// The adapter record, its table of operation slots, the handle table and the
// device API that reaches a family module through those slots.
//
// Callers hold a NAL_ADAPTER_HANDLE, which is the record's address and is
// accepted only while it is listed in NalAdapterHandleTable. The family
// module's initialiser fills the slots it supports; an empty slot makes the
// matching device-API operation answer NAL_NOT_IMPLEMENTED.
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "src/naltypes.h"
#include "src/efi2/nalos.h"
#include "src/strings.h"

constexpr uint32_t NAL_MAX_ADAPTERS = 128;
constexpr uint64_t NAL_ADAPTER_HANDLE_TAG = 0xDEADBABAull;
constexpr uint32_t NAL_PRIVATE_FUNCTION_COUNT = 29;

// Init flag bits (NAL_INIT_FLAGS).
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_PCI_CSR_ACCESS = 0x00000002u;     // registers through the config-space window
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_IO_PORT_ACCESS = 0x00000004u;     // registers through I/O ports
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_REFUSE_EXCLUSIVE = 0x00001000u;   // refuse a device whose memory a driver holds
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_FORCED_BASE_DRIVER = 0x00002000u; // lifts the refusal; never stored
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_SETUP_PCI_COMMAND = 0x08000000u;
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_STOP_DRIVERS = 0x10000000u;
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_NVM = 0x20000000u;                // NVM slots and MAC read
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_FLASH = 0x40000000u;              // identify the flash
constexpr NAL_INIT_FLAGS NAL_INIT_FLAG_TXRX = 0x80000000u;               // start transmit and receive

// Flash modes (NalGetFlashMode).
constexpr uint32_t NAL_FLASH_MODE_NORMAL = 0;
constexpr uint32_t NAL_FLASH_MODE_DEBUG = 1;
constexpr uint32_t NAL_FLASH_MODE_NO_FLASH = 2;
constexpr uint32_t NAL_FLASH_MODE_NO_SLOT = 3;  // what the device API answers without a slot
constexpr uint32_t NAL_FLASH_MODE_BLANK = 4;
constexpr uint32_t NAL_FLASH_MODE_GLOBAL_BLANK = 5;

// Flash ownership modes (NalAcquireFlashOwnership); any value but write reads.
constexpr uint8_t NAL_FLASH_OWNERSHIP_READ = 0;
constexpr uint8_t NAL_FLASH_OWNERSHIP_WRITE = 1;

// Flash IDs with a meaning of their own.
constexpr uint16_t NAL_FLASH_ID_GENERIC = 0xFDFD;        // unknown part: the generic row
constexpr uint16_t NAL_FLASH_ID_PROTECTED = 0xFAFA;
constexpr uint16_t NAL_FLASH_ID_40G_PROTECTED = 0xFEFE;

// Debug categories of the device API's messages.
constexpr NAL_DEBUG_MASK NAL_DEBUG_REGISTER_READ = 0x2;
constexpr NAL_DEBUG_MASK NAL_DEBUG_REGISTER_WRITE = 0x4;
constexpr NAL_DEBUG_MASK NAL_DEBUG_PHY_READ = 0x80;
constexpr NAL_DEBUG_MASK NAL_DEBUG_PHY_WRITE = 0x100;
constexpr NAL_DEBUG_MASK NAL_DEBUG_ENTRY = 0x10000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_CALLBACK = 0x10800;
constexpr NAL_DEBUG_MASK NAL_DEBUG_NVM = 0x40000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_FLASH = 0x80000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_PHY_STORE_WARNING = 0x80180;
constexpr NAL_DEBUG_MASK NAL_DEBUG_DMA = 0x200000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_FIRMWARE_FAILURE = 0x810000;

typedef void (*NAL_PROGRESS_CALLBACK)(uint32_t Percent);
typedef void (*NAL_USER_CALLBACK_FUNCTION)(uint64_t Context);

// A slot whose operation no part of this tree calls through the device API.
// Filling or calling one needs an explicit cast to the family function's type.
typedef void (*NAL_GENERIC_SLOT)(void);

// One row of the flash part table (40 bytes).
typedef struct {
  uint16_t FlashId;           // JEDEC manufacturer << 8 | first device byte
  uint16_t Reserved0;
  uint32_t Size;              // bytes; 0 = derive from the ID
  uint32_t SmallEraseSize;    // sector; 0 = none
  uint32_t LargeEraseSize;    // block; 0 = none
  const char *Name;
  uint32_t Kind;              // 0 plain SPI, 1 SST auto-increment, 2 not programmable
  uint8_t ChipEraseOpcode;
  uint8_t SectorEraseOpcode;
  uint8_t BlockEraseOpcode;
  uint8_t ReadOpcode;
  uint8_t ProgramOpcode;
  uint8_t Reserved1;
  uint8_t WriteEnableOpcode;
  uint8_t WriteStatusEnableOpcode;  // 0 = use write enable
  uint8_t Unprotect;                // 1 = clear write protection after identification
  uint8_t Reserved2[3];
} NAL_FLASH_PART;
static_assert(sizeof(NAL_FLASH_PART) == 40, "NAL_FLASH_PART layout");

constexpr uint32_t NAL_FLASH_PART_KIND_SPI = 0;
constexpr uint32_t NAL_FLASH_PART_KIND_SST = 1;
constexpr uint32_t NAL_FLASH_PART_KIND_PROTECTED = 2;

typedef NAL_STATUS (*NAL_FLASH_ACCESS_HOOK)(NAL_ADAPTER_HANDLE Handle);

// What an adapter knows about its flash. The family's flash set-up fills the
// register offsets, masks, hooks and addresses; identification fills the ID,
// the detected size, the part copy and the identified flag.
typedef struct {
  uint16_t FlashId;
  uint32_t FlashSize;
  uint32_t DetectedSize;
  uint64_t PhysicalAddress;
  uint64_t MappedAddress;     // 0 when the flash is not memory-mapped
  uint32_t ControlRegister;   // bit-banged SPI: clock and chip select live here
  uint32_t ClockMask;
  uint32_t ChipSelectMask;
  uint32_t DataRegister;      // bit-banged SPI: data out and data in live here
  uint32_t DataOutMask;
  uint32_t DataInMask;
  uint8_t DataInShift;
  NAL_FLASH_ACCESS_HOOK BeforeAccess;
  NAL_FLASH_ACCESS_HOOK AfterAccess;
  uint32_t SwSequencingControlRegister;
  uint32_t SwSequencingDataRegister;
  uint32_t SwSequencingCountRegister;
  NAL_FLASH_PART Part;
  uint8_t Identified;
  uint8_t ReadOwnershipHeld;
  uint8_t WriteOwnershipHeld;
  uint8_t Reserved[21];
} NAL_FLASH_INFO;
static_assert(sizeof(NAL_FLASH_INFO) == 160, "NAL_FLASH_INFO layout");

typedef struct {
  uint8_t AccessUnitSizeInBytes;
  uint16_t SizeInAccessUnits;
  uint8_t AccessUnitsPerLockBit;
  uint32_t OneBitWriteTimeoutUs;
} NAL_OTP_INFO;

typedef struct {
  uint32_t Size;   // NVM size in 16-bit words; 0 until the family's size operation ran
  uint32_t Type;
} NAL_EEPROM_INFO;

// Link settings handed to a family's link set-up. The first field holds the
// record's own size (36); the fields after the listed ones are reserved.
typedef struct {
  uint32_t StructureSize;
  uint8_t AutoNegotiate;
  uint32_t AdvertisedSpeeds;
  uint32_t ForcedSpeed;
  uint32_t FlowControl;
  uint32_t Duplex;
  uint8_t MasterSlave;
  uint8_t Reserved[11];
} NAL_LINK_SETTINGS;
static_assert(sizeof(NAL_LINK_SETTINGS) == 36, "NAL_LINK_SETTINGS layout");

// The link state a family reports; the first field holds the record's size.
typedef struct {
  uint32_t StructureSize;
  uint32_t LinkUp;
  uint32_t Speed;          // one link-speed flag
  uint32_t LoopbackMode;
  uint32_t AutoNegotiate;
  uint32_t MediaType;
  uint32_t FlowControl;    // 0 none, 1 receive, 2 transmit, 3 both
  uint32_t FecMode;
  uint32_t MediaAvailable;
} NAL_LINK_STATE;
static_assert(sizeof(NAL_LINK_STATE) == 36, "NAL_LINK_STATE layout");

typedef struct {
  NAL_USER_CALLBACK_FUNCTION Function;
  uint64_t Context;
} NAL_USER_CALLBACK;

typedef struct {
  uint64_t PhysicalAddress;
  uint64_t VirtualAddress;
  uint32_t UseCount;   // 0 = free
  uint32_t Owner;      // transmit queue + 1; 0 = none
} NAL_TRANSMIT_BUFFER_ENTRY;

typedef struct {
  NAL_TRANSMIT_BUFFER_ENTRY *Entries;
  uint32_t EntryCount;
  uint32_t NextIndex;
  uint32_t BufferSize;
  uint64_t OsLock;         // the platform's per-adapter lock; nothing on UEFI
  void *ExtraBuffer;       // freed with the pool
} NAL_TRANSMIT_BUFFER_POOL;

typedef struct {
  void *Rows;              // 56-byte security-association rows
  uint16_t Setting;
  uint8_t CurrentRow;
  uint8_t Settings[4];
  uint8_t Reserved;
} NAL_IPSEC_CONFIGURATION;
static_assert(sizeof(NAL_IPSEC_CONFIGURATION) == 16, "NAL_IPSEC_CONFIGURATION layout");

// One security association of the IPsec configuration. What the fields after
// the salt mean is the family's; the NAL only stores them.
typedef struct {
  uint8_t Key[16];
  uint32_t Salt;
  uint32_t Fields[3];      // all ones, 1 and 0 in a new association
  uint8_t Flags[2];
  uint8_t Reserved[22];
} NAL_IPSEC_SA_ROW;
static_assert(sizeof(NAL_IPSEC_SA_ROW) == 56, "NAL_IPSEC_SA_ROW layout");

// Receive filters kept in the adapter record: the caller's filter rows and
// ten entries the NAL fills with port pairs that collide with none of them.
constexpr uint32_t NAL_GENERATED_FILTER_ENTRIES = 10;

typedef struct {
  uint32_t FirstAddress;
  uint32_t SecondAddress;
  uint16_t FirstPort;
  uint16_t SecondPort;
  uint8_t Queue;
  uint8_t Reserved[7];
} NAL_TUPLE_FILTER_ROW;
static_assert(sizeof(NAL_TUPLE_FILTER_ROW) == 20, "NAL_TUPLE_FILTER_ROW layout");

typedef struct {
  NAL_TUPLE_FILTER_ROW *Rows;
  uint8_t Settings[24];
  NAL_TUPLE_FILTER_ROW Entries[NAL_GENERATED_FILTER_ENTRIES];
} NAL_TUPLE_FILTER_CONFIGURATION;
static_assert(sizeof(NAL_TUPLE_FILTER_CONFIGURATION) == 232, "NAL_TUPLE_FILTER_CONFIGURATION layout");

typedef struct {
  uint16_t Flag;
  uint8_t Reserved0[2];
  uint32_t FirstAddress[4];
  uint32_t SecondAddress[4];
  uint16_t FirstPort;
  uint16_t SecondPort;
  uint16_t Type;
  uint8_t Reserved1;
  uint8_t Queue;
  uint8_t Reserved2[20];
} NAL_FLOW_DIRECTOR_ROW;
static_assert(sizeof(NAL_FLOW_DIRECTOR_ROW) == 64, "NAL_FLOW_DIRECTOR_ROW layout");

typedef struct {
  NAL_FLOW_DIRECTOR_ROW *Rows;
  uint8_t Settings[16];
  NAL_FLOW_DIRECTOR_ROW Entries[NAL_GENERATED_FILTER_ENTRIES];
} NAL_FLOW_DIRECTOR_CONFIGURATION;
static_assert(sizeof(NAL_FLOW_DIRECTOR_CONFIGURATION) == 664, "NAL_FLOW_DIRECTOR_CONFIGURATION layout");

constexpr uint32_t NAL_TIMESYNC_SETTINGS_SIZE = 56;

// Register access through a window in PCI configuration space; usable only
// when all three fields are non-zero.
typedef struct {
  uint32_t AddressRegister;
  uint32_t DataRegister;
  uint32_t EnableFlag;
} NAL_PCI_CSR_WINDOW;

typedef struct {
  uint32_t PhyFlashMaker;
  uint32_t PhyFlashId;
  uint32_t PhyFlashSize;
  uint8_t PhyFlashPresent;
  uint8_t PhyFlashOwnershipHeld;
  uint32_t PhyEepromSize;
  uint8_t PhyEepromPresent;
  uint8_t ExternalPhyAddress;
} NAL_EXTERNAL_PHY_DATA;

// The table the family modules keep for themselves; the core never calls
// through it.
typedef struct {
  NAL_GENERIC_SLOT Function[NAL_PRIVATE_FUNCTION_COUNT];
} NAL_ADAPTER_PRIVATE_FUNCTIONS;

// The operation slots, in their fixed order. Each is named after the
// device-API operation that calls it. Slots of operations that nothing in this
// tree calls are NAL_GENERIC_SLOT.
typedef struct {
  NAL_STATUS (*NalModuleInitializeAdapter)(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags);
  NAL_STATUS (*NalReleaseAdapter)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalStartAdapter)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalStopAdapter)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalResetAdapter)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalResetAdapterEx)(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
  NAL_STATUS (*NalResetPhy)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetRegisterAccessMode)(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
  NAL_STATUS (*NalSetAdapterLed)(NAL_ADAPTER_HANDLE Handle, bool On);
  bool (*NalGetHwFlag)(NAL_ADAPTER_HANDLE Handle, uint32_t Flag);
  NAL_STATUS (*NalInitializeAdminQ)(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength);
  NAL_STATUS (*NalShutdownAdminQ)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSendAdminQCmd)(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie);
  NAL_STATUS (*NalCleanAdminQ)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalReceiveAdminQCmd)(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
  NAL_STATUS (*NalInitializeControlQ)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength);
  NAL_STATUS (*NalShutdownControlQ)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
  NAL_STATUS (*NalSendControlQCmd)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie);
  NAL_STATUS (*NalCleanControlQ)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
  NAL_STATUS (*NalReceiveControlQCmd)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
  bool (*NalIsControlQSupported)(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
  uint64_t (*NalGetRegisterSetAddress)(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
  NAL_STATUS (*NalReadMacRegister32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_STATUS (*NalReadMacRegister16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
  NAL_STATUS (*NalReadMacRegister8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
  NAL_STATUS (*NalWriteMacRegister32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_STATUS (*NalWriteMacRegister16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
  NAL_STATUS (*NalWriteMacRegister8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
  uint16_t (*NalGetPortIoBase)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalReadMsiXBar32)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
  NAL_STATUS (*NalWriteMsiXBar32)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
  uint32_t (*NalGetMsiXBarSize)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetPhyAddress)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalGetPhyId)(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
  NAL_STATUS (*NalReadPhyRegister16)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
  NAL_STATUS (*NalReadPhyRegister16Ex)(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value);
  NAL_STATUS (*NalWritePhyRegister16)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
  NAL_STATUS (*NalWritePhyRegister16Ex)(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value);
  NAL_STATUS (*NalReadMphyRegister)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t *Value, uint8_t Flag);
  NAL_STATUS (*NalWriteMphyRegister)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag);
  NAL_GENERIC_SLOT NalIsPhyPageRegister;
  NAL_STATUS (*NalGetPhyFirmwareVersion)(NAL_ADAPTER_HANDLE Handle, uint16_t *Version);
  NAL_STATUS (*NalGetPhyFirmwareVersionEx)(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Versions);  // five values
  NAL_STATUS (*NalGetPhyFirmwareVersionString)(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, char *Text, uint32_t TextSize);
  NAL_STATUS (*NalReadI2CEeprom8)(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value);
  NAL_STATUS (*NalWriteI2CEeprom8)(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t Value);
  NAL_STATUS (*NalReadI2CByte)(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value);
  NAL_STATUS (*NalReadI2CCombined)(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress);
  NAL_GENERIC_SLOT NalReadI2CByteByMdioPort;
  NAL_STATUS (*NalWriteI2CByte)(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t Value);
  NAL_STATUS (*NalWriteI2CCombined)(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress);
  NAL_STATUS (*NalReadAnalogRegister8)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value);
  NAL_STATUS (*NalWriteAnalogRegister8)(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value);
  NAL_GENERIC_SLOT NalApplyNvmInitSequence;
  NAL_STATUS (*NalSetMphyGbeMode)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalInitializeMphy;
  NAL_STATUS (*NalAllocateTransmitResources)(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
  NAL_GENERIC_SLOT NalAllocateTxBlastResources;
  NAL_STATUS (*NalAllocateReceiveResources)(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
  NAL_STATUS (*NalFreeTransmitResources)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalFreeReceiveResources)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalFreeReceiveResourcesPerQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
  NAL_STATUS (*NalAllocateReceiveResourcesPerQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t DescriptorCount);
  NAL_STATUS (*NalDisableRxQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
  NAL_STATUS (*NalSetTransmitUnit)(NAL_ADAPTER_HANDLE Handle, bool Enable);
  NAL_STATUS (*NalSetReceiveUnit)(NAL_ADAPTER_HANDLE Handle, bool Enable);
  NAL_STATUS (*NalSetInterrupts)(NAL_ADAPTER_HANDLE Handle, bool Enable);
  NAL_STATUS (*NalTransmitData)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size, void *DescriptorOptions);
  NAL_STATUS (*NalTransmitDataAndConfirm)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size, uint32_t Timeout, uint64_t Argument);
  NAL_STATUS (*NalTransmitDataAndDescriptorOnQueueAndConfirm)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size, uint32_t Timeout, uint64_t Argument, void *Descriptor);
  NAL_STATUS (*NalTransmitDescriptorOnQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor);
  NAL_STATUS (*NalReceiveData)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size, uint64_t Argument);
  NAL_STATUS (*NalReceiveDataAndDescriptor)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size, uint64_t Argument, void *Descriptor);
  NAL_STATUS (*NalGetTransmitResourceCount)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
  NAL_STATUS (*NalGetReceiveResourceCount)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
  NAL_STATUS (*NalTransmitDataAndDescriptorOnQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size, uint64_t Argument, void *Descriptor);
  uint32_t (*NalGetTxMode)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetTxMode)(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
  NAL_STATUS (*NalSetRxDescriptorType)(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
  NAL_STATUS (*NalSetTxDescriptorType)(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
  uint32_t (*NalGetRxDescriptorType)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetTxDescriptorType)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalSetResourceCalculationMethod;
  NAL_GENERIC_SLOT NalGetResourceCalculationMethods;
  NAL_STATUS (*NalResetLink)(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
  NAL_STATUS (*NalGetLinkState)(NAL_ADAPTER_HANDLE Handle, void *LinkState);
  NAL_STATUS (*NalGetLinkSettings)(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings);
  NAL_GENERIC_SLOT NalGetFlowControlPauseTime;
  NAL_GENERIC_SLOT NalSetFlowControlPauseTime;
  NAL_STATUS (*NalGetLinkCapabilities)(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
  bool (*NalIsLinkStateChanged)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalGetExternalPhyFecMode;
  NAL_GENERIC_SLOT NalSetExternalPhyFecMode;
  NAL_STATUS (*NalReadAdapterMacAddress)(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
  NAL_STATUS (*NalGetEepromSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_STATUS (*NalCalculateEepromSizeWord)(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
  NAL_STATUS (*NalUpdateEepromSizeWord)(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed);
  NAL_STATUS (*NalVerifyEepromSizeWord)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalIsEepromPresent;
  NAL_STATUS (*NalReadEeprom16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
  NAL_STATUS (*NalReadEepromBuffer16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
  NAL_STATUS (*NalWriteEeprom16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
  NAL_STATUS (*NalWriteEepromBuffer16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer);
  NAL_STATUS (*NalUpdateEepromChecksum)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalVerifyEepromChecksum)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalCalculateEepromChecksum)(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
  NAL_STATUS (*NalUpdateFirmwareChecksums)(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t Update);
  NAL_GENERIC_SLOT NalGetEepromAccessType;
  NAL_STATUS (*NalWriteEepromImage)(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag, uint16_t *Output);
  NAL_GENERIC_SLOT NalWriteEepromImageKeepConfig;
  NAL_STATUS (*NalWriteSharedEepromImage)(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t Flag1, uint8_t Flag2, uint16_t *Output);
  NAL_GENERIC_SLOT NalWriteEepromImageToBuffer;
  NAL_GENERIC_SLOT NalManuallyDetectEeprom;
  NAL_GENERIC_SLOT NalEraseEepromImage;
  NAL_GENERIC_SLOT NalReadPbaNumber;
  NAL_GENERIC_SLOT NalReadPartNumberString;
  NAL_STATUS (*NalReadETrackId)(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
  NAL_STATUS (*NalWriteETrackId)(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId);
  NAL_GENERIC_SLOT NalGetFlashAddress;
  NAL_STATUS (*NalGetFlashSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_GENERIC_SLOT NalGetFlashId;
  NAL_STATUS (*NalGetFlashInfo)(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *FlashInfo);
  uint32_t (*NalGetFlashMode)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalGetFlashImageType;
  bool (*NalIsFlashModuleSupported)(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
  bool (*NalIsFlashModuleSigned)(NAL_ADAPTER_HANDLE Handle, uint32_t Module);
  NAL_GENERIC_SLOT NalCalculateImageBlockChecksum;
  NAL_STATUS (*NalGetFlashModuleSize)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size);
  NAL_STATUS (*NalGetFlashModuleSizeFromBuffer)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image, uint32_t ImageSize, uint32_t *Size);
  NAL_STATUS (*NalGetModuleFromComboImage)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, const uint8_t *Image, uint32_t ImageSize, uint8_t **ModulePointer, uint32_t *ModuleSize);
  NAL_STATUS (*NalGetFlashModulePointerOffset)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
  NAL_STATUS (*NalGetFlashModuleOffset)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Offset);
  NAL_GENERIC_SLOT NalGetBaseDriverFlashOffset;
  NAL_STATUS (*NalFindPfaSubmoduleOffsetInBuffer)(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Buffer, uint16_t BufferSize, uint32_t *Offset);
  NAL_STATUS (*NalFindPfaSubmoduleOffset)(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image, uint32_t ImageSize, uint32_t *Output);
  NAL_STATUS (*NalGetPfaSubmoduleLength)(NAL_ADAPTER_HANDLE Handle, uint16_t SubmoduleId, const uint16_t *Image, uint32_t ImageSize, uint32_t *Output);
  NAL_GENERIC_SLOT NalGetPfaTlvIds;
  NAL_GENERIC_SLOT NalFindPfaSubmoduleInBuffer;
  NAL_GENERIC_SLOT NalReadPfa;
  NAL_STATUS (*NalReadFlash32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_STATUS (*NalReadFlash16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
  NAL_STATUS (*NalReadFlash8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
  NAL_GENERIC_SLOT NalReadFlashImage;
  NAL_STATUS (*NalReadFlashModule)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Offset, uint8_t *Buffer, uint32_t Size);
  NAL_STATUS (*NalFlashWriteEnable)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalFlashWriteDisable)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalWriteFlash32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_STATUS (*NalWriteFlash16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
  NAL_STATUS (*NalWriteFlash8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
  NAL_STATUS (*NalEraseFlashImage)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalEraseFlashRegion)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size);
  NAL_STATUS (*NalUpdateFlashModule)(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t Flags, const uint8_t *Buffer, uint32_t Size);
  NAL_GENERIC_SLOT NalUpdateFlashModuleEx;
  NAL_STATUS (*NalWriteFlashImage)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, NAL_PROGRESS_CALLBACK Progress);
  NAL_GENERIC_SLOT NalWriteFlashImageEx;
  NAL_GENERIC_SLOT NalWriteActivate;
  NAL_STATUS (*NalWriteFlashRegion)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset, NAL_PROGRESS_CALLBACK Progress);
  NAL_STATUS (*NalWriteFlashRegionEx)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Offset, uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
  NAL_STATUS (*NalWriteSharedFlashImageEx)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t Flags, NAL_PROGRESS_CALLBACK Progress);
  NAL_STATUS (*NalAcquireFlashOwnership)(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
  NAL_STATUS (*NalReleaseFlashOwnership)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalVerifyFlash;
  NAL_GENERIC_SLOT NalGetNvmFlashSize;
  NAL_STATUS (*NalAdjustFlashImageOffset)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size, uint32_t *Offset);
  NAL_GENERIC_SLOT NalVerifyNvm;
  NAL_GENERIC_SLOT NalVerifyNvmModule;
  NAL_STATUS (*NalValidateImageForUpdate)(NAL_ADAPTER_HANDLE Handle, uint32_t Argument, const uint8_t *Image, uint32_t ImageSize);
  bool (*NalIsOptInSupported)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalUpdateMinimalSecurityRevision;
  NAL_STATUS (*NalReadSbIosfRegister)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value);
  NAL_STATUS (*NalWriteSbIosfRegister)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value);
  NAL_STATUS (*NalAddUdpTunnel)(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Argument);
  NAL_STATUS (*NalDelUdpTunnel)(NAL_ADAPTER_HANDLE Handle, uint8_t Index);
  NAL_STATUS (*NalOemPostUpdate)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalWriteFlashStatusRegister)(NAL_ADAPTER_HANDLE Handle, uint8_t Unprotect);
  NAL_STATUS (*NalGetAdapterStatistics)(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
  NAL_STATUS (*NalClearAdapterStatistics)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalUpdatePacketCounters)(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received);
  uint32_t (*NalGetHwStatFailures)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetLanPort)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetMediaType)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalGetSupportedPhysicalLayer)(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask);
  uint32_t (*NalGetSfpType)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalGetCurrentRxQueueInfo;
  NAL_GENERIC_SLOT NalGetRxQueueInfo;
  NAL_GENERIC_SLOT NalGetCurrentTxQueueInfo;
  NAL_GENERIC_SLOT NalGetTxQueueInfo;
  NAL_GENERIC_SLOT NalGetTxBufferAddress;
  NAL_GENERIC_SLOT NalGetRxBufferAddress;
  NAL_GENERIC_SLOT NalReleaseRxBuffer;
  NAL_STATUS (*NalSetCurrentTxQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
  NAL_STATUS (*NalSetCurrentRxQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
  NAL_STATUS (*NalClearMacControlBit)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetCurrentTxQueue)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetCurrentRxQueue)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetTxQueueCount)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetRxQueueCount)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetRxFilterCount)(NAL_ADAPTER_HANDLE Handle, uint32_t FilterType);
  bool (*NalIsQueueEnabled)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit);
  NAL_STATUS (*NalGetTransmitDescriptorCount)(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
  NAL_GENERIC_SLOT NalGetReceiveDescriptorCount;
  NAL_STATUS (*NalBlinkLeds)(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);
  NAL_STATUS (*NalBlinkLedsEx)(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);
  NAL_STATUS (*NalLoadPackets)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t TotalSize, uint32_t PacketSize, uint64_t Argument);
  NAL_STATUS (*NalLoadBlastPacket)(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
  NAL_STATUS (*NalTransmitPackets)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Argument1, uint32_t Argument2, uint64_t Argument3);
  NAL_STATUS (*NalTransmitBlastOnQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint64_t Argument);
  NAL_STATUS (*NalSetReceiveAddress)(NAL_ADAPTER_HANDLE Handle, const uint8_t *MacAddress, uint32_t Entry);
  NAL_STATUS (*NalGetReceiveAddress)(NAL_ADAPTER_HANDLE Handle, uint32_t Entry, uint8_t *Buffer, uint64_t Argument1, uint64_t Argument2);
  NAL_STATUS (*NalSetupFunctionMappings)(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
  NAL_STATUS (*NalSetPhyAddress)(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
  NAL_GENERIC_SLOT NalForceAccessToFlashByRegisters;
  uint32_t (*NalGetFifoSize)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalGetMaxPacketSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_STATUS (*NalReadFifo32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_STATUS (*NalWriteFifo32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_GENERIC_SLOT NalReadInternalMemory32;
  NAL_GENERIC_SLOT NalGetInternalMemoryRange;
  NAL_STATUS (*NalGetMsiXCapability)(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress, uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present);
  NAL_STATUS (*NalGetPepNumber)(NAL_ADAPTER_HANDLE Handle, uint32_t *PepNumber);
  NAL_STATUS (*NalConfigureVxlanUdpPort)(NAL_ADAPTER_HANDLE Handle, uint16_t Port);
  NAL_STATUS (*NalGetMsiCapability)(NAL_ADAPTER_HANDLE Handle, uint32_t *Offset, uint8_t *Present);
  NAL_GENERIC_SLOT NalGetFirmwareBuildInfo;
  NAL_GENERIC_SLOT NalSetDefaultOffloadModes;
  NAL_STATUS (*NalSetOffloadMode)(NAL_ADAPTER_HANDLE Handle, uint32_t Modes);
  bool (*NalIsVlanEnabled)(NAL_ADAPTER_HANDLE Handle, uint32_t VlanId);
  NAL_STATUS (*NalSetVlanFiltering)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_STATUS (*NalEnableVmdq)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_STATUS (*NalSetDceMode)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable, uint8_t *ClassCount);
  uint32_t (*NalGetMsixVectorMask)(NAL_ADAPTER_HANDLE Handle);
  uint32_t (*NalGetReceiveAddressCount)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalIsTimesyncSupported;
  uint32_t (*NalGetMaxIpSecSaCount)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalIsOffloadBit17Supported;
  uint32_t (*_NalGetUsedIpSecSaCount)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalEnableVirtualDevices)(NAL_ADAPTER_HANDLE Handle, uint32_t Count, uint8_t Flag);
  NAL_STATUS (*NalGetVirtualDeviceLocations)(NAL_ADAPTER_HANDLE Handle, uint32_t *Count, NAL_DEVICE_LOCATION *Locations);
  NAL_GENERIC_SLOT NalWriteHostInterfaceBlock;
  NAL_GENERIC_SLOT NalReadHostInterfaceBlock;
  uint32_t (*NalGetModuleNumber)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetStoreBadPacket)(NAL_ADAPTER_HANDLE Handle, uint8_t Store);
  NAL_GENERIC_SLOT NalWritePciConfigRegister92;
  NAL_GENERIC_SLOT NalSetPhyLoopback;
  NAL_STATUS (*NalSetEtherTypeFilter)(NAL_ADAPTER_HANDLE Handle, uint8_t Argument1, uint8_t Argument2, uint16_t EtherType, uint8_t Argument3);
  NAL_STATUS (*NalSetTxOffloadParameters)(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters);
  uint32_t (*NalGetDescriptorCacheSize)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalGetDescriptorCacheRange)(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start, uint32_t *End);
  NAL_GENERIC_SLOT NalReadInternalMemoryByAddress;
  NAL_STATUS (*_NalGetTransmitDescriptorCountOnQueue)(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
  NAL_STATUS (*NalGetVmdqCapabilities)(NAL_ADAPTER_HANDLE Handle, uint32_t *PoolCount, uint32_t *QueuesPerPool, uint8_t *Flag);
  NAL_STATUS (*NalCheckTimesyncTimestamps)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetPromiscuousMode)(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);
  NAL_STATUS (*NalSetAdapterMacAddress)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
  NAL_STATUS (*_NalSetInterruptThrottling)(NAL_ADAPTER_HANDLE Handle, uint32_t Vector, uint32_t Value);
  uint32_t (*NalGetNumOfSupportedVfs)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*_NalGetRssHwSpecs)(NAL_ADAPTER_HANDLE Handle, uint32_t *First, uint32_t *Second);
  NAL_GENERIC_SLOT NalSetupRss;
  uint32_t (*_NalGetRssRedirectionTableEntry)(NAL_ADAPTER_HANDLE Handle, uint32_t Index);
  bool (*NalIsAddressInRarTable)(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Argument);
  uint32_t (*NalGetLinkMode)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalSetLinkMode;
  NAL_GENERIC_SLOT NalGetSupportedLinkMode;
  NAL_STATUS (*NalEnableRxFcoeFiltering)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_STATUS (*NalSetFcoeLegacyMode)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_STATUS (*NalReadMacAddressFromEeprom)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
  NAL_STATUS (*NalWriteMacAddressToEeprom)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress);
  NAL_STATUS (*NalReadMacAddressByIndex)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size);
  NAL_STATUS (*NalWriteMacAddressByIndex)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size);
  NAL_STATUS (*NalWriteIndirectRegister32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_STATUS (*NalReadIndirectRegister32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_GENERIC_SLOT NalGetNvmVersionString;
  NAL_GENERIC_SLOT NalGetFlashNvmVersionString;
  NAL_GENERIC_SLOT NalGetNetlistVersionString;
  NAL_GENERIC_SLOT NalGetOromVersionString;
  NAL_GENERIC_SLOT NalIsEepromWordProtected;
  NAL_STATUS (*NalGetSystemTime)(NAL_ADAPTER_HANDLE Handle, uint64_t *Time);
  NAL_STATUS (*NalGetTxTimestamp)(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
  NAL_STATUS (*NalGetRxTimestamp)(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
  NAL_STATUS (*NalClearTxTimestamp)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalClearRxTimestamp)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalGetRxSequenceId)(NAL_ADAPTER_HANDLE Handle, uint16_t *SequenceId);
  NAL_STATUS (*NalAdjustTimeIncrement)(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
  NAL_STATUS (*NalUpdateTargetTime)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalSetTimesyncClockPeriod;
  NAL_STATUS (*NalAdjustSystemTime)(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment);
  NAL_STATUS (*NalSetWakeUpFilter)(NAL_ADAPTER_HANDLE Handle, uint32_t Filter);
  NAL_STATUS (*NalClearWakeUpStatus)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalReadWakeUpStatus)(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
  NAL_STATUS (*NalReadSelectedRegisterPair)(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Output1, uint32_t *Output2, uint32_t *Output3, uint32_t *Output4, uint32_t *Output5);
  NAL_STATUS (*NalSetDoubleVlan)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_STATUS (*NalWriteSelectedRegisterPair)(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t Value);
  bool (*NalIsPciCsrAccessSupported)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetEeeParameter)(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t Value);
  NAL_STATUS (*NalGetEeeParameter)(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t *Value);
  NAL_GENERIC_SLOT NalIsEeeActive;
  NAL_STATUS (*NalSetDefaultEeeParameters)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalSetEee)(NAL_ADAPTER_HANDLE Handle, bool Enable);
  NAL_STATUS (*NalConfigureK1)(NAL_ADAPTER_HANDLE Handle, bool Enable);
  NAL_STATUS (*_NalSetPacketBufferEcc)(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
  NAL_GENERIC_SLOT NalSetJumboFrameWorkaround;
  NAL_STATUS (*NalCheckOverheating)(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
  NAL_STATUS (*NalRestartPhyLink)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalGetDmaCoalescingMode;
  NAL_GENERIC_SLOT NalReadIntelligentPhyData;
  NAL_STATUS (*NalGetFirmwareVersion)(NAL_ADAPTER_HANDLE Handle, char *VersionText);
  NAL_STATUS (*NalGetFirmwareStatus)(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
  NAL_STATUS (*NalGetFirmwareRecoveryMode)(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
  NAL_STATUS (*NalGetFwLockdownSupport)(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
  NAL_STATUS (*NalGetFwLockdownStatus)(NAL_ADAPTER_HANDLE Handle, uint8_t *Value);
  bool (*NalIsResetBlocked)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalDetectOtp)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalIsOtpAvailable)(NAL_ADAPTER_HANDLE Handle, uint8_t *Available);
  NAL_STATUS (*NalGetOtpSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_STATUS (*NalReadOtp)(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount);
  NAL_STATUS (*NalWriteOtp)(NAL_ADAPTER_HANDLE Handle, uint8_t *Data, uint32_t *Size, uint8_t *Locks, uint32_t *LockCount);
  NAL_GENERIC_SLOT NalWriteShadowRamImageBySrwr;
  NAL_STATUS (*NalReadOtp32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_STATUS (*NalWriteOtp32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_STATUS (*NalGetOtpLockBit)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Value);
  NAL_STATUS (*NalSetOtpLockBit)(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t Value);
  NAL_GENERIC_SLOT NalGetOtpProtectionStatus;
  NAL_STATUS (*NalGetAvailableOtpSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_GENERIC_SLOT NalReadThermalData;
  NAL_GENERIC_SLOT NalSetBypassMode;
  NAL_GENERIC_SLOT NalSetBypassEvent;
  NAL_GENERIC_SLOT NalSetBypassWatchdog;
  NAL_GENERIC_SLOT NalGetBypassMode;
  NAL_GENERIC_SLOT NalGetBypassWatchdog;
  NAL_GENERIC_SLOT NalClearBypassLog;
  NAL_STATUS (*NalReadAltRam32)(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);
  NAL_STATUS (*NalWriteAltRam32)(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Value);
  NAL_GENERIC_SLOT NalReadAltRam;
  NAL_GENERIC_SLOT NalWriteAltRam;
  NAL_STATUS (*NalGetAltRamSize)(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
  NAL_STATUS (*NalAcquirePhyFlashOwnership)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalReleasePhyFlashOwnership)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalWritePhyFlash8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
  NAL_STATUS (*NalWritePhyFlash16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
  NAL_STATUS (*NalWritePhyFlash32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
  NAL_GENERIC_SLOT NalWritePhyFlashImage;
  NAL_STATUS (*NalReadPhyFlash8)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
  NAL_STATUS (*NalReadPhyFlash16)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
  NAL_STATUS (*NalReadPhyFlash32)(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
  NAL_GENERIC_SLOT NalReadPhyFlashImage;
  NAL_GENERIC_SLOT NalErasePhyFlash;
  NAL_STATUS (*NalDetectPhyFlash)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalUploadPhyFirmwareModule;
  NAL_GENERIC_SLOT NalWritePhyEeprom8;
  NAL_GENERIC_SLOT NalWritePhyEepromImage;
  NAL_STATUS (*NalReadPhyEeprom8)(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint8_t *Value);
  NAL_GENERIC_SLOT NalReadPhyEepromImage;
  NAL_GENERIC_SLOT NalErasePhyEeprom;
  NAL_STATUS (*NalDetectPhyEeprom)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalIsUvlPhySupported;
  NAL_STATUS (*NalReadNvmConfigurationWithFlag)(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size, uint32_t *ElementCount);
  NAL_STATUS (*NalWriteNvmConfigurationWithFlag)(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);
  NAL_STATUS (*NalWriteNvmConfiguration)(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount);
  NAL_STATUS (*NalReadNvmConfiguration)(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size, uint32_t *ElementCount);
  NAL_GENERIC_SLOT NalSaveFactorySettings;
  bool (*NalDetectPhyIdEeprom)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalWritePhyIdNvm8;
  NAL_GENERIC_SLOT NalReadPhyIdNvm8;
  NAL_STATUS (*NalWritePhyIdNvmImage)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size, NAL_PROGRESS_CALLBACK Progress);
  NAL_STATUS (*NalReadPhyIdNvmImage)(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size, NAL_PROGRESS_CALLBACK Progress);
  NAL_STATUS (*NalGetFecCapabilities)(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities);
  NAL_STATUS (*NalGetFecMode)(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
  NAL_STATUS (*NalSetFecMode)(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
  NAL_STATUS (*NalAcquirePhyInterfaceOwnership)(NAL_ADAPTER_HANDLE Handle);
  NAL_STATUS (*NalReleasePhyInterfaceOwnership)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalReadDriverStatus;
  NAL_STATUS (*NalWriteDdpPackage)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size);
  NAL_STATUS (*NalReadDdpPackageSelected)(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size);
  NAL_STATUS (*NalGetDdpPackageInfo)(NAL_ADAPTER_HANDLE Handle, void *Info);
  NAL_STATUS (*NalGetDdpPackageInfoFromBuffer)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size, void *Info);
  NAL_STATUS (*NalTestDdpPackage)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size);
  NAL_GENERIC_SLOT NalActivateNewFirmware;
  NAL_GENERIC_SLOT NalIsPendingUpdate;
  NAL_STATUS (*NalCheckFwApiSupport)(NAL_ADAPTER_HANDLE Handle);
  NAL_GENERIC_SLOT NalIsEomDone;
  NAL_GENERIC_SLOT NalPrepareUpdate;
  NAL_GENERIC_SLOT NalCompleteUpdate;
  NAL_GENERIC_SLOT NalHostInterfaceCommand;
} NAL_ADAPTER_FUNCTIONS;
static_assert(sizeof(NAL_ADAPTER_FUNCTIONS) == 382 * sizeof(void *), "one pointer per slot");

// The record of one opened adapter. The OS layer names it by its tag.
typedef struct NAL_ADAPTER_STRUCTURE {
  NAL_MAC_TYPE MacType;
  uint8_t StateFlag;
  uint8_t StoppedFlag;        // set by a family stop, cleared by its start
  uint64_t HandleTag;         // own address | NAL_ADAPTER_HANDLE_TAG
  NAL_INIT_FLAGS InitFlags;   // as given, without the forced-base-driver bit
  int32_t OsReserved;         // kept by the OS layer; -1 on UEFI
  uint64_t RegisterSetAddress;
  uint64_t RegisterSetPhysicalAddress;
  uint64_t MsixBarAddress;
  uint64_t MsixBarPhysicalAddress;
  uint16_t IoPortBase;
  NAL_OTP_INFO OtpInfo;
  NAL_FLASH_INFO FlashInfo;
  void *AdapterInterface;     // the family's hardware block, owned by the family module
  NAL_DEVICE_LOCATION Location;
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
  uint8_t PciXFlag;
  NAL_LINK_SETTINGS LinkSettings;
  NAL_ADAPTER_OS_DATA *OsData;  // the OS layer's record of the adapter
  NAL_ADAPTER_FUNCTIONS Functions;
  NAL_EEPROM_INFO EepromInfo;
  uint32_t ResetDelay;        // milliseconds waited after every reset and link reset
  NAL_USER_CALLBACK ResetCallback;
  NAL_USER_CALLBACK StartCallback;
  NAL_USER_CALLBACK TransmitUnitCallback;
  NAL_USER_CALLBACK ReceiveUnitCallback;
  uint32_t MaxPacketSize;
  NAL_TRANSMIT_BUFFER_POOL TransmitBufferPool;
  uint32_t TransmitResourceMethod;
  uint32_t ReceiveResourceMethod;
  uint8_t TransmitOffloadParameters[36];
  uint32_t OffloadModesSupported;
  uint32_t OffloadModesEnabled;
  uint32_t TsoSetting;
  NAL_IPSEC_CONFIGURATION IpSecConfiguration;
  NAL_TUPLE_FILTER_CONFIGURATION TupleFilterConfiguration;
  uint32_t DiagnosticParameters[3];
  NAL_FLOW_DIRECTOR_CONFIGURATION FlowDirectorConfiguration;
  uint8_t TimesyncSettings[NAL_TIMESYNC_SETTINGS_SIZE];
  void *Context;              // the caller's record; never read by the NAL
  NAL_PCI_CSR_WINDOW PciCsrWindow;
  NAL_ADAPTER_PRIVATE_FUNCTIONS *PrivateFunctions;
  NAL_EXTERNAL_PHY_DATA ExternalPhy;
  uint8_t DriverMode;         // 1 when a driver holds the device's memory exclusively
  uint8_t SbIosfAccessFlag;   // side-band access, set by the 10-gigabit family
  uint8_t PhyInterfaceOwnershipHeld;
  uint32_t LoopbackMode;      // kept by the families' start paths
  uint32_t TupleFilterRowCount;    // rows allocated behind TupleFilterConfiguration.Rows
  uint32_t FlowDirectorRowCount;   // rows allocated behind FlowDirectorConfiguration.Rows
  uint32_t IpSecRowCount;          // rows allocated behind IpSecConfiguration.Rows
} NAL_ADAPTER_STRUCTURE;

// The process-wide table of open handles; 0 marks a free entry.
extern NAL_ADAPTER_HANDLE NalAdapterHandleTable[NAL_MAX_ADAPTERS];

// ---- Handle table and record (internal) ----------------------------------
NAL_STATUS _NalAllocateAdapterHandle(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_STRUCTURE **Adapter);
void _NalClearAdapterFunctions(NAL_ADAPTER_STRUCTURE *Adapter);
uint64_t _NalMakeAdapterHandleTag(NAL_ADAPTER_STRUCTURE *Adapter);
bool _NalIsAdapterHandleValid(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line);
bool _NalCheckAdapterHandleTag(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line);
NAL_ADAPTER_STRUCTURE *_NalHandleToStructurePointer(NAL_ADAPTER_HANDLE Handle);
// Clears the handle table; the OS layer calls it at start-up.

#define NAL_IS_HANDLE_VALID(handle) _NalIsAdapterHandleValid((handle), __FILE__, __LINE__)
#define NAL_CHECK_HANDLE_TAG(handle) _NalCheckAdapterHandleTag((handle), __FILE__, __LINE__)

// Calls a slot of a valid handle with the handle first, or answers
// NAL_NOT_IMPLEMENTED when the family left it empty.
#define NAL_CALL_SLOT(handle, slot, ...)                                                     \
  (_NalHandleToStructurePointer(handle)->Functions.slot != nullptr                           \
       ? _NalHandleToStructurePointer(handle)->Functions.slot((handle), ##__VA_ARGS__)       \
       : NAL_NOT_IMPLEMENTED)

// ---- The device API's one shape ---------------------------------------------
// An operation of the device API is one line: _NalCallSlot checks the handle
// (BadHandle when it is not an open adapter's), then the arguments the
// operation needs (BadArguments), then calls the family's slot with the handle
// first (NAL_NOT_IMPLEMENTED when the family left it empty).
// _NalCallSlotAndReport does the same and hands the status of a call that got
// past the checks to Report (the wrappers that log); _NalQuerySlot serves the
// operations that answer a value, with Default for a bad handle or an empty slot.
template <auto Slot, NAL_STATUS BadHandle = NAL_INVALID_ADAPTER_HANDLE, NAL_STATUS BadArguments = NAL_INVALID_PARAMETER,
          typename... Args>
NAL_STATUS _NalCallSlot(NAL_ADAPTER_HANDLE Handle, bool ArgumentsGiven, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  if (!ArgumentsGiven) return BadArguments;
  auto slot = _NalHandleToStructurePointer(Handle)->Functions.*Slot;
  return slot != nullptr ? slot(Handle, Arguments...) : NAL_NOT_IMPLEMENTED;
}

template <auto Slot, NAL_STATUS BadHandle = NAL_INVALID_ADAPTER_HANDLE, NAL_STATUS BadArguments = NAL_INVALID_PARAMETER,
          typename Report, typename... Args>
NAL_STATUS _NalCallSlotAndReport(NAL_ADAPTER_HANDLE Handle, bool ArgumentsGiven, Report Reporter, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  if (!ArgumentsGiven) return BadArguments;
  NAL_STATUS status = _NalCallSlot<Slot>(Handle, true, Arguments...);
  Reporter(status);
  return status;
}

// _NalQuerySlotOr serves the queries whose answer for an empty slot differs
// from the one for a bad handle.
template <auto Slot, typename Result, typename... Args>
Result _NalQuerySlotOr(Result BadHandle, Result EmptySlot, NAL_ADAPTER_HANDLE Handle, Args... Arguments) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return BadHandle;
  auto slot = _NalHandleToStructurePointer(Handle)->Functions.*Slot;
  return slot != nullptr ? slot(Handle, Arguments...) : EmptySlot;
}

template <auto Slot, typename Result, typename... Args>
Result _NalQuerySlot(Result Default, NAL_ADAPTER_HANDLE Handle, Args... Arguments) {
  return _NalQuerySlotOr<Slot>(Default, Default, Handle, Arguments...);
}

// Calls a user-registered callback, when there is one, with its context,
// logging Message under NAL_DEBUG_CALLBACK first.
void _NalCallUserCallback(const NAL_USER_CALLBACK &Callback, const char *Message);

// ---- Record accessors ------------------------------------------------------
NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle);
void *NalGetAdapterInterface(NAL_ADAPTER_HANDLE Handle);
void NalSetAdapterContext(NAL_ADAPTER_HANDLE Handle, void *Context);
NAL_STATUS NalGetAdapterDeviceIds(NAL_ADAPTER_HANDLE Handle, NAL_DEVICE_IDS *DeviceIds);
uint32_t NalGetResourceCalculationMethod(NAL_ADAPTER_HANDLE Handle, uint8_t Transmit);
NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters);
uint8_t _NalGetSbIosfAccessFlag(NAL_ADAPTER_HANDLE Handle);

// ---- Initialisation, release and lifecycle ----------------------------------
// Device may be NULL, a NAL_DEVICE or a PCI_DEVICE image. On every failure the
// handle written back is 0.
NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle,
                                NAL_INIT_FLAGS InitFlags);
NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
NAL_STATUS NalResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds);

// ---- NVM operations ------------------------------------------------------------
// Offsets and counts are in 16-bit words.
NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer);
NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed);
NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output);
NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                     uint8_t Flag1, uint8_t Flag2, uint16_t *Output);
NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle);
NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress);

// ---- Identity and registers ---------------------------------------------------
uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask);
NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On);
uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value);
NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value);
NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value);
NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value);
bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle);

// ---- PHY and I2C --------------------------------------------------------------------
uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value);
NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value);
NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag);
NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value);
NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value);
NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress);
NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress);

// ---- Admin and control queues ---------------------------------------------------------
NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength);
NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                            uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                               uint32_t DataSize, uint32_t *Pending);
NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength);
NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                              uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie);
NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);
NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                                 uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending);
bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType);

// ---- Link -----------------------------------------------------------------------------------
NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState);
NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings);
NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle);
// The link-mode registry: a code is stored once, with its text cut to fit;
// with every entry used nothing more is stored.
constexpr uint32_t NAL_LINK_MODE_ENTRIES = 128;
constexpr uint32_t NAL_LINK_MODE_TEXT_SIZE = 128;  // including the terminator
typedef struct {
  uint8_t Used;
  uint32_t Code;
  char Text[NAL_LINK_MODE_TEXT_SIZE];
} NAL_LINK_MODE_ENTRY;
extern NAL_LINK_MODE_ENTRY NalLinkModeTable[NAL_LINK_MODE_ENTRIES];
uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text);
uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Output1,
                                       uint32_t *Output2, uint32_t *Output3, uint32_t *Output4, uint32_t *Output5);
NAL_STATUS NalWriteSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t Value);

// ---- Queues and resources ------------------------------------------------------------------
// Operations on a queue of the caller's choice refuse a queue at or beyond the
// queue count with the answer they give for a bad handle.
uint32_t NalGetTxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetRxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalSetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
bool NalIsQueueEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit);
NAL_STATUS NalDisableRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalAllocateTransmitResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS NalAllocateReceiveResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument);
NAL_STATUS NalFreeTransmitResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalFreeReceiveResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalAllocateReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t DescriptorCount);
NAL_STATUS NalSetTransmitUnit(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetReceiveUnit(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalSetRxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
NAL_STATUS NalSetTxDescriptorType(NAL_ADAPTER_HANDLE Handle, uint32_t Type);
uint32_t NalGetRxDescriptorType(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetTxDescriptorType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetTransmitDescriptorCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
uint32_t NalGetTxMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetTxMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);

// ---- Transmit and receive ------------------------------------------------------------------
// The plain operations use the current queue. A confirm timeout of 0 means 500.
NAL_STATUS NalTransmitData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, void *DescriptorOptions);
NAL_STATUS NalTransmitDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                  void *DescriptorOptions);
NAL_STATUS NalTransmitDataAndConfirm(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t Timeout,
                                     uint64_t Argument);
NAL_STATUS NalTransmitDataOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                            uint32_t Timeout, uint64_t Argument);
NAL_STATUS NalTransmitDataAndDescriptorOnQueueAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer,
                                                         uint32_t Size, uint32_t Timeout, uint64_t Argument,
                                                         void *Descriptor);
NAL_STATUS NalTransmitDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                               uint64_t Argument, void *Descriptor);
NAL_STATUS NalTransmitDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor);
NAL_STATUS NalReceiveData(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument);
NAL_STATUS NalReceiveDataOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                 uint64_t Argument);
NAL_STATUS NalReceiveDataAndDescriptor(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t *Size, uint64_t Argument,
                                       void *Descriptor);
NAL_STATUS NalReceiveDataAndDescriptorOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                                              uint64_t Argument, void *Descriptor);
NAL_STATUS NalGetTransmitResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
NAL_STATUS NalGetTransmitResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
NAL_STATUS NalGetReceiveResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t *Count);
NAL_STATUS NalGetReceiveResourceCountOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count);
void NalFlushReceiveQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS NalLoadPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t TotalSize,
                          uint32_t PacketSize, uint64_t Argument);
NAL_STATUS NalLoadBlastPacket(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
NAL_STATUS NalTransmitPackets(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Argument1,
                              uint32_t Argument2, uint64_t Argument3);
NAL_STATUS NalTransmitBlastOnQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint64_t Argument);
NAL_STATUS NalGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
uint32_t NalGetFifoSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t NalGetDescriptorCacheSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetDescriptorCacheRange(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start, uint32_t *End);
uint32_t NalGetHwStatFailures(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
NAL_STATUS NalClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalUpdatePacketCounters(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received);

// ---- Receive filters, VMDq and virtual functions ------------------------------------------
constexpr uint32_t NAL_RX_FILTER_ETHERTYPE = 0;
constexpr uint32_t NAL_RX_FILTER_TUPLE = 1;
constexpr uint32_t NAL_RX_FILTER_FLOW_DIRECTOR = 2;
uint32_t NalGetReceiveAddressCount(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetReceiveAddress(NAL_ADAPTER_HANDLE Handle, const uint8_t *MacAddress, uint32_t Entry);
NAL_STATUS NalGetReceiveAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Entry, uint8_t *Buffer, uint64_t Argument1,
                                uint64_t Argument2);
bool NalIsAddressInRarTable(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Argument);
NAL_STATUS NalSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS NalSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags);
NAL_STATUS NalSetStoreBadPacket(NAL_ADAPTER_HANDLE Handle, uint8_t Store);
bool NalIsVlanEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t VlanId);
NAL_STATUS NalSetVlanFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetDoubleVlan(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetEtherTypeFilter(NAL_ADAPTER_HANDLE Handle, uint8_t Argument1, uint8_t Argument2, uint16_t EtherType,
                                 uint8_t Argument3);
uint32_t NalGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t FilterType);
NAL_STATUS NalSetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle, const NAL_TUPLE_FILTER_CONFIGURATION *Configuration,
                                          uint8_t CopyRows);
NAL_STATUS NalGetTupleFilterConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_TUPLE_FILTER_CONFIGURATION *Configuration);
NAL_STATUS NalSetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle,
                                           const NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration, uint8_t CopyRows);
NAL_STATUS NalGetFlowDirectorConfiguration(NAL_ADAPTER_HANDLE Handle, NAL_FLOW_DIRECTOR_CONFIGURATION *Configuration);
// Free the filter rows and the IPsec rows an adapter record holds; its
// release calls them.
void _NalFreeFilterConfigurations(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalFreeIpSecConfiguration(NAL_ADAPTER_STRUCTURE *Adapter);
NAL_STATUS NalEnableVmdq(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalGetVmdqCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *PoolCount, uint32_t *QueuesPerPool,
                                  uint8_t *Flag);
NAL_STATUS NalSetDceMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable, uint8_t *ClassCount);
NAL_STATUS NalEnableVirtualDevices(NAL_ADAPTER_HANDLE Handle, uint32_t Count, uint8_t Flag);
NAL_STATUS NalGetVirtualDeviceLocations(NAL_ADAPTER_HANDLE Handle, uint32_t *Count, NAL_DEVICE_LOCATION *Locations);
uint32_t NalGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalEnableRxFcoeFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalSetFcoeLegacyMode(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
NAL_STATUS NalGetPepNumber(NAL_ADAPTER_HANDLE Handle, uint32_t *PepNumber);
NAL_STATUS NalConfigureVxlanUdpPort(NAL_ADAPTER_HANDLE Handle, uint16_t Port);
NAL_STATUS NalAddUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint16_t Port, uint8_t Type, uint64_t Argument);
NAL_STATUS NalDelUdpTunnel(NAL_ADAPTER_HANDLE Handle, uint8_t Index);

// ---- Offloads, MSI and MSI-X ---------------------------------------------------------------
constexpr uint32_t NAL_OFFLOAD_DCB = 0x100000;  // what NalSetDceMode turns on
uint32_t NalGetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetOffloadMode(NAL_ADAPTER_HANDLE Handle);
bool NalIsOffloadCapable(NAL_ADAPTER_HANDLE Handle, uint32_t Mask);
NAL_STATUS NalSetOffloadMode(NAL_ADAPTER_HANDLE Handle, uint32_t Modes);
NAL_STATUS NalSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters);
uint32_t NalGetMaxIpSecSaCount(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetMsixVectorMask(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress,
                                uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present);
NAL_STATUS NalGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present);

// ---- Time synchronisation ------------------------------------------------------------------
// A time value: Value units of 1000^Exponent (a larger exponent, a larger unit).
typedef struct {
  uint64_t Value;
  int32_t Exponent;
} NAL_TIME_VALUE;
NAL_STATUS NalSetTimesyncConfiguration(NAL_ADAPTER_HANDLE Handle, const void *Settings);  // 56 bytes
NAL_STATUS NalGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time);
NAL_STATUS NalGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS NalGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Timestamp);
NAL_STATUS NalClearTxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalClearRxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetRxSequenceId(NAL_ADAPTER_HANDLE Handle, uint16_t *SequenceId);
NAL_STATUS NalAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t Adjustment);
NAL_STATUS NalAdjustTimeIncrement(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
NAL_STATUS NalUpdateTargetTime(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalCheckTimesyncTimestamps(NAL_ADAPTER_HANDLE Handle);
// Brings both values to the smaller unit. A value that would not fit in 64
// bits leaves both unchanged and answers 1.
NAL_STATUS NalNormalizeTimeValues(NAL_TIME_VALUE *A, NAL_TIME_VALUE *B);
// B expressed in A's unit, divided by A's value; 0 when A's value is 0 or B
// does not fit in A's unit.
uint64_t NalDivideTimeValues(const NAL_TIME_VALUE *A, const NAL_TIME_VALUE *B);

// ---- Wake-up, power and thermal ------------------------------------------------------------
NAL_STATUS NalSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Filter);
NAL_STATUS NalClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
NAL_STATUS NalSetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t Value);
NAL_STATUS NalGetEeeParameter(NAL_ADAPTER_HANDLE Handle, uint32_t Parameter, uint32_t *Value);
NAL_STATUS NalSetDefaultEeeParameters(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalSetEee(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalConfigureK1(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS NalCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
bool NalIsResetBlocked(NAL_ADAPTER_HANDLE Handle);

// ---- Firmware and AltRAM -------------------------------------------------------------------
NAL_STATUS NalGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText);
NAL_STATUS NalGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Corrupted);
NAL_STATUS NalGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *RecoveryMode);
NAL_STATUS NalGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Lockdown);
NAL_STATUS NalGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Supported);
NAL_STATUS NalGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);

// ---- External PHY storage ------------------------------------------------------------------
// What NalDetectPhyFlash gives back: the PHY flash fields of the record.
typedef struct {
  uint32_t Maker;
  uint32_t Id;
  uint32_t Size;
  uint8_t Present;
  uint8_t Reserved[3];
} NAL_PHY_FLASH_INFO;
static_assert(sizeof(NAL_PHY_FLASH_INFO) == 16, "NAL_PHY_FLASH_INFO layout");
NAL_STATUS NalDetectPhyFlash(NAL_ADAPTER_HANDLE Handle, NAL_PHY_FLASH_INFO *Info);
NAL_STATUS NalGetPhyFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadPhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalWritePhyFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalReadPhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalWritePhyFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
// Detection[0] the external PHY's address, [1] the PHY EEPROM size, [2] its
// present flag.
NAL_STATUS NalDetectPhyEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t *Detection);

// ---- Flash ownership and flash mode --------------------------------------------------------
NAL_STATUS NalAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
NAL_STATUS NalReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetFlashMode(NAL_ADAPTER_HANDLE Handle);

// ---- DMA memory for an adapter ---------------------------------------------------------------
void *NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                 uint64_t *PhysicalAddress, const char *File, uint32_t Line);
void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line);
