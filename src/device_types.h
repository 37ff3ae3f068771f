// The constants and the plain records the adapter record is built from:
// flash modes and parts, link settings, callbacks, transmit
// buffers, filter and IPsec rows, the CSR window and the external PHY.
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "src/base/naltypes.h"
#include "src/efi2/nalosapi.h"
#include "src/base/nalstatus.h"

constexpr uint32_t NAL_MAX_ADAPTERS = 128;
constexpr uint64_t NAL_ADAPTER_HANDLE_TAG = 0xDEADBABAull;
constexpr uint32_t NAL_PRIVATE_FUNCTION_COUNT = 29;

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
constexpr uint16_t NAL_FLASH_ID_GENERIC = 0xFDFD;  // unknown part: the generic row
constexpr uint16_t NAL_FLASH_ID_PROTECTED = 0xFAFA;
constexpr uint16_t NAL_FLASH_ID_40G_PROTECTED = 0xFEFE;

// Debug categories of the device API's messages.
constexpr NAL_DEBUG_MASK NAL_DEBUG_GENERAL = 0x1;  // a message of no narrower category
constexpr NAL_DEBUG_MASK NAL_DEBUG_REGISTER_READ = 0x2;
constexpr NAL_DEBUG_MASK NAL_DEBUG_REGISTER_WRITE = 0x4;
constexpr NAL_DEBUG_MASK NAL_DEBUG_HARDWARE_CODE = 0x40;  // the family hardware code's own messages
constexpr NAL_DEBUG_MASK NAL_DEBUG_PHY_READ = 0x80;
constexpr NAL_DEBUG_MASK NAL_DEBUG_PHY_WRITE = 0x100;
constexpr NAL_DEBUG_MASK NAL_DEBUG_INIT = 0x200;
constexpr NAL_DEBUG_MASK NAL_DEBUG_RELEASE = 0x400;
constexpr NAL_DEBUG_MASK NAL_DEBUG_RESET = 0x800;
constexpr NAL_DEBUG_MASK NAL_DEBUG_LINK = 0x1000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_LINK_STATE = 0x2000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_ENTRY = 0x10000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_LOOPBACK = 0x100000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_ERROR = 0x800000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_CALLBACK = 0x10800;
constexpr NAL_DEBUG_MASK NAL_DEBUG_NVM = 0x40000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_FLASH = 0x80000;
constexpr NAL_DEBUG_MASK NAL_DEBUG_FLASH_ERROR = 0x880000;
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
  uint16_t FlashId;  // JEDEC manufacturer << 8 | first device byte
  uint16_t Reserved0;
  uint32_t Size;            // bytes; 0 = derive from the ID
  uint32_t SmallEraseSize;  // sector; 0 = none
  uint32_t LargeEraseSize;  // block; 0 = none
  const char *Name;
  uint32_t Kind;  // 0 plain SPI, 1 SST auto-increment, 2 not programmable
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
  uint64_t MappedAddress;    // 0 when the flash is not memory-mapped
  uint32_t ControlRegister;  // bit-banged SPI: clock and chip select live here
  uint32_t ClockMask;
  uint32_t ChipSelectMask;
  uint32_t DataRegister;  // bit-banged SPI: data out and data in live here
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
  uint32_t Size;  // NVM size in 16-bit words; 0 until the family's size operation ran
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
  uint32_t Speed;  // one link-speed flag
  uint32_t LoopbackMode;
  uint32_t AutoNegotiate;
  uint32_t MediaType;
  uint32_t FlowControl;  // 0 none, 1 receive, 2 transmit, 3 both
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
  uint32_t UseCount;  // 0 = free
  uint32_t Owner;     // transmit queue + 1; 0 = none
} NAL_TRANSMIT_BUFFER_ENTRY;

typedef struct {
  NAL_TRANSMIT_BUFFER_ENTRY *Entries;
  uint32_t EntryCount;
  uint32_t NextIndex;
  uint32_t BufferSize;
  uint64_t OsLock;    // the platform's per-adapter lock; nothing on UEFI
  void *ExtraBuffer;  // freed with the pool
} NAL_TRANSMIT_BUFFER_POOL;

typedef struct {
  void *Rows;  // 56-byte security-association rows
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
  uint32_t Fields[3];  // all ones, 1 and 0 in a new association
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
