// The CUDL: the list of adapters the tool may work on, sorted by PCI location,
// and the opening and closing of one listed adapter with its family's CUDL
// operations. The CUDL's own steps are in src/cudlapi_i.h.
#pragma once

#include <stdint.h>

#include "src/base/naltypes.h"
#include "src/base/nalstatus.h"

constexpr uint32_t CUDL_FUNCTION_TABLE_SIZE = 108;
constexpr uint32_t CUDL_TEST_STATE_SIZE = 32 * 1024;

// Discovery modes of CudlGenerateAdapterList.
constexpr uint32_t CUDL_DISCOVER_ALL = 1;
constexpr uint32_t CUDL_DISCOVER_NETWORK_CLASS = 2;
constexpr uint32_t CUDL_DISCOVER_SUPPORTED = 3;  // what a NAL module supports; the tool's mode
constexpr uint32_t CUDL_DISCOVER_MODE10 = 10;

typedef uint32_t CUDL_DISCOVERY_MODE;

typedef struct _CUDL_ADAPTER CUDL_ADAPTER;

typedef NAL_STATUS (*CUDL_ALLOCATE_FAMILY_DATA)(CUDL_ADAPTER *Adapter);
typedef NAL_STATUS (*CUDL_SET_DEFAULT_LOOPBACK_MODE)(CUDL_ADAPTER *Adapter, NAL_INIT_FLAGS InitFlags);
// The diagnostic operations, which nothing in this tree calls.
typedef void (*CUDL_GENERIC_FUNCTION)(void);

// The family's CUDL operations: 108 entries, of which opening uses two.
typedef struct {
  CUDL_GENERIC_FUNCTION Entry0[6];
  CUDL_ALLOCATE_FAMILY_DATA AllocateFamilyData;  // seventh
  CUDL_GENERIC_FUNCTION Entry7[4];
  CUDL_SET_DEFAULT_LOOPBACK_MODE SetDefaultLoopbackMode;  // twelfth
  CUDL_GENERIC_FUNCTION Entry12[CUDL_FUNCTION_TABLE_SIZE - 12];
} CUDL_FUNCTION_TABLE;
static_assert(sizeof(CUDL_FUNCTION_TABLE) == CUDL_FUNCTION_TABLE_SIZE * sizeof(void *), "CUDL_FUNCTION_TABLE layout");

// The family's diagnostic state, owned by the record while it is open.
typedef struct {
  uint32_t ModuleNumber;
  uint32_t Size;
} CUDL_FAMILY_DATA;

typedef struct {
  uint64_t PacketsTransmitted;
  uint64_t PacketsReceived;
  uint64_t Errors;
  uint64_t Reserved[5];
} CUDL_STATISTICS;

typedef struct _CUDL_DIAGNOSTIC_RECORD {
  struct _CUDL_DIAGNOSTIC_RECORD *Next;
} CUDL_DIAGNOSTIC_RECORD;

struct _CUDL_ADAPTER {
  NAL_ADAPTER_HANDLE NalAdapterHandle;  // 0 while the record is closed
  uint8_t MacAddress[6];
  CUDL_FUNCTION_TABLE Functions;
  CUDL_STATISTICS Statistics;
  NAL_DEVICE_LOCATION DeviceLocation;
  PCI_DEVICE PciDevice;
  NAL_DEVICE NalDevice;
  CUDL_FAMILY_DATA *FamilyData;
  CUDL_DIAGNOSTIC_RECORD *DiagnosticRecords;
  NAL_INIT_FLAGS InitFlags;
  uint8_t TestCallback[32];
  uint8_t TestState[CUDL_TEST_STATE_SIZE];
  void *DiagnosticBuffer;
  void *QueueBuffer;
  uint32_t DefaultLoopbackMode;
  // How the record was filled: true when NalDevice holds the function's
  // information, false when only PciDevice does.
  bool HasNalDevice;
};

typedef struct _CUDL_ADAPTER_NODE {
  CUDL_ADAPTER Adapter;
  struct _CUDL_ADAPTER_NODE *Next;
} CUDL_ADAPTER_NODE;

// ---- Adapter list -----------------------------------------------------------
NAL_STATUS CudlGenerateAdapterList(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head);
uint32_t CudlGetAdapterCount(CUDL_ADAPTER_NODE *Head);
CUDL_ADAPTER *CudlGetAdapterFromList(CUDL_ADAPTER_NODE *Head, uint32_t Index);
void CudlFreeAdapterList(CUDL_ADAPTER_NODE **Head);
NAL_ADAPTER_HANDLE CudlGetNalAdapterHandle(CUDL_ADAPTER *Adapter);
NAL_DEVICE_LOCATION *CudlGetDeviceLocation(CUDL_ADAPTER *Adapter);
PCI_DEVICE *CudlGetPciDevice(CUDL_ADAPTER *Adapter);

// Functions the last discovery found on the bus but could not read (their
// configuration read failed, which an absent function never does): they are
// not in the list, and no one can tell what they are. The count is of all of
// them; the first CUDL_UNREAD_FUNCTIONS_KEPT are kept, each with the status
// of its failed read.
constexpr uint32_t CUDL_UNREAD_FUNCTIONS_KEPT = 16;
uint32_t CudlGetUnreadFunctionCount(void);
bool CudlGetUnreadFunction(uint32_t Index, NAL_DEVICE_LOCATION *Location, NAL_STATUS *Status);

// ---- Opening and closing one record -----------------------------------------------
// Device may be NULL, a NAL_DEVICE or a PCI_DEVICE image.
NAL_STATUS CudlInitializeAdapter(const NAL_DEVICE_LOCATION *Location, const void *Device, bool Open,
                                 NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter);
NAL_STATUS CudlInitializeListedAdapter(NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter);
NAL_STATUS CudlReleaseAdapter(CUDL_ADAPTER *Adapter);
