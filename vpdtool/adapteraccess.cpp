#include "vpdtool/adapteraccess.h"

namespace {

// A failed open leaves no handle; its status goes to the caller that asks,
// so that the failure is reported with its own cause.
// The record's own location and configuration image are handed in as copies:
// opening copies them into the same record.
NAL_ADAPTER_HANDLE CudlOpen(CUDL_ADAPTER *Adapter, NAL_STATUS *Status) {
  if (Adapter == nullptr) {
    if (Status != nullptr) *Status = NAL_INVALID_PARAMETER;
    return 0;
  }
  NAL_DEVICE_LOCATION location = *CudlGetDeviceLocation(Adapter);
  PCI_DEVICE configuration = *CudlGetPciDevice(Adapter);
  NAL_STATUS status = CudlInitializeAdapter(&location, &configuration, true, VPD_TOOL_INIT_FLAGS, Adapter);
  if (Status != nullptr) *Status = status;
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
