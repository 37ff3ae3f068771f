// Module 2: the i8259x family, which this system does not serve. The module
// still recognises its devices, so that such a function is listed (and then
// refused) rather than taken for another family's; it opens none of them.
#include "src/module_i.h"
#include "src/strings.h"

namespace {
constexpr uint32_t kSignature = 0x4E414C32;

// Without the family's own check, a device is the module's when its device
// table names it.
bool IsFamilyDevice(PCI_DEVICE *PciDevice) { return _NalIsDeviceInTable(PciDevice, &NalModule2DeviceTable); }
}  // namespace

bool _NalModule2IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, IsFamilyDevice, __FILE__, __LINE__);
}

bool _NalModule2IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, IsFamilyDevice, __FILE__, __LINE__);
}

NAL_STATUS _NalModule2InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                          NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) {
  return NAL_WRONG_MODULE_FOR_DEVICE;
}

NAL_STATUS _NalModule2GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule2IsDeviceSupported, &NalModule2DeviceTable);
}

uint32_t _NalModule2GetSignature(void) { return kSignature; }
