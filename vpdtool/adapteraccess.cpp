#include "vpdtool/adapteraccess.h"

namespace {

// The result of opening is not looked at: a failed open leaves no handle, and
// the device-API calls that follow report it.
// The record's own location and configuration image are handed in as copies:
// opening copies them into the same record.
NAL_ADAPTER_HANDLE CudlOpen(CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) return 0;
  NAL_DEVICE_LOCATION location = *CudlGetDeviceLocation(Adapter);
  PCI_DEVICE configuration = *CudlGetPciDevice(Adapter);
  CudlInitializeAdapter(&location, &configuration, true, VPD_TOOL_INIT_FLAGS, Adapter);
  return CudlGetNalAdapterHandle(Adapter);
}

NAL_ADAPTER_HANDLE CudlOpenListed(CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) return 0;
  CudlInitializeListedAdapter(VPD_TOOL_INIT_FLAGS, Adapter);
  return CudlGetNalAdapterHandle(Adapter);
}

void CudlRelease(CUDL_ADAPTER *Adapter) { CudlReleaseAdapter(Adapter); }

}  // namespace

constinit const VPD_ADAPTER_ACCESS VpdCudlAdapterAccess = {CudlOpen, CudlOpenListed, CudlRelease};
