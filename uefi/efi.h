// Our own definitions of the UEFI ABI: only the types, tables and protocols the
// tool uses. Slots the tool never calls are plain pointers. Both builds (the
// firmware image and the host build on the simulated platform) use this header,
// so the calling convention is pinned to the Microsoft x64 ABI in both.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Pins down the binary interface shared with the firmware: fixed-width types, status codes, GUIDs,
// the common table header and the enums that service calls take. The protocol and system table
// headers build their function pointer types from EFIAPI and these typedefs, so a changed width
// here would move slots and arguments throughout them. Static assertions stop the build if the
// target or compiler lays the basic types out differently. Calls report through EFI_STATUS, which
// callers test with EFI_ERROR.
#define EFIAPI __attribute__((ms_abi))

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef uint64_t UINTN;
typedef int64_t INTN;
typedef char CHAR8;
// char16_t rather than wchar_t, so that u"..." literals fit directly and the width does not depend
// on the compiler's wchar_t setting.
typedef char16_t CHAR16;
typedef void VOID;

// Unsigned, which is why EFI_ERROR casts to a signed type before it looks at the sign.
typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;
typedef UINTN EFI_TPL;

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST const

static_assert(sizeof(CHAR16) == 2, "CHAR16 is two bytes");
static_assert(sizeof(UINTN) == sizeof(void *), "UINTN is pointer sized");
static_assert(sizeof(void *) == 8, "x86-64 only");
static_assert(sizeof(size_t) == 8, "size_t is 64 bits");
// The tables rely on natural alignment for their implicit padding, such as the four bytes between
// a lone UINT32 and a following pointer.
static_assert(alignof(UINT64) == 8, "natural alignment of UINT64");

// Status codes: errors have the top bit set.
#define EFI_ERROR_BIT (1ULL << 63)
// EFIERR(14), for instance, is 0x800000000000000E; a comparison with a bare 14 would not match it.
#define EFIERR(a) (EFI_ERROR_BIT | (UINT64)(a))
// The signed cast makes the top bit the sign, so a non-zero code without that bit, a warning, does
// not count as an error.
#define EFI_ERROR(s) (((INT64)(s)) < 0)

#define EFI_SUCCESS 0ULL
#define EFI_LOAD_ERROR EFIERR(1)
#define EFI_INVALID_PARAMETER EFIERR(2)
#define EFI_UNSUPPORTED EFIERR(3)
#define EFI_BAD_BUFFER_SIZE EFIERR(4)
#define EFI_BUFFER_TOO_SMALL EFIERR(5)
#define EFI_NOT_READY EFIERR(6)
#define EFI_DEVICE_ERROR EFIERR(7)
#define EFI_WRITE_PROTECTED EFIERR(8)
#define EFI_OUT_OF_RESOURCES EFIERR(9)
#define EFI_VOLUME_CORRUPTED EFIERR(10)
#define EFI_VOLUME_FULL EFIERR(11)
#define EFI_NO_MEDIA EFIERR(12)
#define EFI_MEDIA_CHANGED EFIERR(13)
#define EFI_NOT_FOUND EFIERR(14)
#define EFI_ACCESS_DENIED EFIERR(15)
#define EFI_NO_RESPONSE EFIERR(16)
#define EFI_NO_MAPPING EFIERR(17)
#define EFI_TIMEOUT EFIERR(18)
#define EFI_NOT_STARTED EFIERR(19)
#define EFI_ALREADY_STARTED EFIERR(20)
#define EFI_ABORTED EFIERR(21)
#define EFI_INCOMPATIBLE_VERSION EFIERR(25)
#define EFI_END_OF_FILE EFIERR(31)

// The first three fields are little-endian integers in memory while Data4 is a plain byte
// sequence, so a GUID's bytes do not follow its printed order throughout.
typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID layout");

// Compares the 16 bytes in turn and stops at the first difference. The structure has no padding (4
// + 2 + 2 + 8 = 16), so a byte comparison is exact. Both pointers must be valid, since neither is
// tested for null.
static inline bool EfiGuidEqual(const EFI_GUID *a, const EFI_GUID *b) {
  const UINT8 *x = (const UINT8 *)a;
  const UINT8 *y = (const UINT8 *)b;
  for (int i = 0; i < 16; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER layout");

// Read as a little-endian integer: the lowest byte, 0x49, is the "I" that comes first in memory.
#define EFI_SYSTEM_TABLE_SIGNATURE 0x5453595320494249ULL   // "IBI SYST"
#define EFI_BOOT_SERVICES_SIGNATURE 0x56524553544f4f42ULL  // "BOOTSERV"
// The major number sits in the upper 16 bits, so revisions compare as plain integers: 1.10 gives
// 0x0001000A, 2.30 gives 0x0002001E and 2.70 gives 0x00020046.
#define EFI_SPECIFICATION_REVISION_MAJORMINOR(major, minor) (((UINT32)(major) << 16) | (UINT32)(minor))
#define EFI_1_10_SYSTEM_TABLE_REVISION EFI_SPECIFICATION_REVISION_MAJORMINOR(1, 10)
#define EFI_2_30_SYSTEM_TABLE_REVISION EFI_SPECIFICATION_REVISION_MAJORMINOR(2, 30)
#define EFI_2_70_SYSTEM_TABLE_REVISION EFI_SPECIFICATION_REVISION_MAJORMINOR(2, 70)

typedef enum { AllHandles, ByRegisterNotify, ByProtocol } EFI_LOCATE_SEARCH_TYPE;

// The values are implied by position, with EfiLoaderData being 2, and go to the firmware as
// numbers; inserting or reordering an entry would change what is requested.
typedef enum {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiMaxMemoryType
} EFI_MEMORY_TYPE;

typedef enum { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType } EFI_ALLOCATE_TYPE;

#define EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL 0x00000001
#define EFI_OPEN_PROTOCOL_GET_PROTOCOL 0x00000002
#define EFI_OPEN_PROTOCOL_TEST_PROTOCOL 0x00000004
#define EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER 0x00000008
#define EFI_OPEN_PROTOCOL_BY_DRIVER 0x00000010
#define EFI_OPEN_PROTOCOL_EXCLUSIVE 0x00000020

// Length is two bytes instead of a UINT16 so that a node may start at an odd address. Its value is
// Length[0] | Length[1] << 8 and covers this header too: bytes 0x0C, 0x00 mean that the next node
// starts 12 bytes after this one.
typedef struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;
