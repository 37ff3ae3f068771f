// Stub bodies: replaced by the real operations as they land.
#include "cudlapi.h"

// Gives the CUDL calls fixed answers without reading their arguments: the status calls here return
// NAL_NOT_IMPLEMENTED, the lookups null, and the count, the handle and the comparison 0. Nothing
// is written through the Head or Adapter pointers, so a list head keeps the value it had before
// the call. A caller should therefore set its head to null first and test the status before it
// walks the list.
NAL_STATUS CudlGenerateAdapterList(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head) { return NAL_NOT_IMPLEMENTED; }
uint32_t CudlGetAdapterCount(CUDL_ADAPTER_NODE *Head) { return 0; }
CUDL_ADAPTER * CudlGetAdapterFromList(CUDL_ADAPTER_NODE *Head, uint32_t Index) { return nullptr; }
void CudlFreeAdapterList(CUDL_ADAPTER_NODE **Head) {}
NAL_ADAPTER_HANDLE CudlGetNalAdapterHandle(CUDL_ADAPTER *Adapter) { return 0; }
NAL_DEVICE_LOCATION * CudlGetDeviceLocation(CUDL_ADAPTER *Adapter) { return nullptr; }
PCI_DEVICE * CudlGetPciDevice(CUDL_ADAPTER *Adapter) { return nullptr; }
void _CudlDiscoverAdapters(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head) {}
CUDL_ADAPTER_NODE * _CudlAppendAdapterNode(const CUDL_ADAPTER *Adapter, CUDL_ADAPTER_NODE **Head) { return nullptr; }
void _CudlSortAdapterList(CUDL_ADAPTER_NODE **Head, CUDL_COMPARE_FUNCTION Compare) {}
// 0 is the answer for equal locations, so with this body no record sorts before or after another.
uint32_t _CudlCompareAdapterLocations(const CUDL_ADAPTER *First, const CUDL_ADAPTER *Second) { return 0; }
NAL_STATUS CudlInitializeAdapter(const NAL_DEVICE_LOCATION *Location, const void *Device, bool Open, NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS CudlInitializeListedAdapter(NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS CudlReleaseAdapter(CUDL_ADAPTER *Adapter) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _CudlInitializeFunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _CudlClearTestCallback(CUDL_ADAPTER *Adapter) { return NAL_NOT_IMPLEMENTED; }
void _CudlFreeDiagnosticRecords(CUDL_ADAPTER *Adapter) {}
