// Module 6: the fm10k family, which this system does not serve. The module
// still recognises its devices, so that such a function is listed (and then
// refused) rather than taken for another family's; it opens none of them.
#include "src/module_i.h"
#include "src/strings.h"

namespace {
constexpr uint32_t kSignature = 0x4E414C36;

// The family's MAC-type mapping decides; the temporary hardware block only
// carries the IDs.
bool IsFamilyDevice(PCI_DEVICE *PciDevice) {
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  fm10k_hw hw = {};
  hw.vendor_id = ids.VendorId;
  hw.device_id = ids.DeviceId;
  hw.subsystem_vendor_id = ids.SubsystemVendorId;
  hw.subsystem_device_id = ids.SubsystemId;
  hw.revision_id = ids.RevisionId;
  return fm10k_set_mac_type(&hw) == FM10K_SUCCESS;
}
}  // namespace

bool _NalModule6IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsFamilyDevice, __FILE__, __LINE__);
}

bool _NalModule6IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsFamilyDevice, __FILE__, __LINE__);
}

NAL_STATUS _NalModule6InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                          NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) {
  return NAL_WRONG_MODULE_FOR_DEVICE;
}

NAL_STATUS _NalModule6GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule6IsDeviceSupported, &NalModule6DeviceTable);
}

uint32_t _NalModule6GetSignature(void) { return kSignature; }
