// The CUDL's own steps behind src/cudl/cudlapi.h: list generation, sorting, and
// the function-table set-up of an opened record. Only the CUDL and its tests
// include this; the tool sees the public API alone.
#pragma once

#include "src/cudl/cudlapi.h"

// Internal steps of list generation. Discovery answers
// NAL_MEMORY_ALLOCATION_FAILED when a function could not be kept for lack of
// memory (the list then holds only part of the functions).
NAL_STATUS _CudlDiscoverAdapters(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head);
CUDL_ADAPTER_NODE *_CudlAppendAdapterNode(const CUDL_ADAPTER *Adapter, CUDL_ADAPTER_NODE **Head);
typedef uint32_t (*CUDL_COMPARE_FUNCTION)(const CUDL_ADAPTER *First, const CUDL_ADAPTER *Second);
void _CudlSortAdapterList(CUDL_ADAPTER_NODE **Head, CUDL_COMPARE_FUNCTION Compare);
// 1 when the first lies before the second, 2 when after, 0 when equal.
uint32_t _CudlCompareAdapterLocations(const CUDL_ADAPTER *First, const CUDL_ADAPTER *Second);

NAL_STATUS _CudlInitializeFunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
// The module set-ups _CudlInitializeFunctionTable offers the device to:
// NAL_WRONG_MODULE_FOR_DEVICE unless the module supports the device, else the
// family's CUDL set-up's status (0 for a family with none to run).
typedef NAL_STATUS (*CUDL_SETUP_MODULE_FUNCTION_TABLE)(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule0FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule1FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule2FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule3FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule4FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule5FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule6FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule7FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule8FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlSetupModule9FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter);
NAL_STATUS _CudlClearTestCallback(CUDL_ADAPTER *Adapter);
void _CudlFreeDiagnosticRecords(CUDL_ADAPTER *Adapter);
