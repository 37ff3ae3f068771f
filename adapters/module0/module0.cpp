// Module 0: the 1-gigabit (i8254x) family, served by this system.
#include "src/module_i.h"
#include "src/strings.h"

namespace {
constexpr uint32_t kSignature = 0x4E414C30;
}  // namespace

bool _NalModule0IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  // Virtual-function locations belong to the family's virtual-function code,
  // which this system does not carry.
  if (_NalIsVirtualFunctionLocation(Location)) return false;
  return _NalModuleIsDeviceSupported(Location, _NalI8254xIsDeviceSupported, __FILE__, __LINE__);
}

bool _NalModule0IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, _NalI8254xIsDeviceSupported, __FILE__, __LINE__);
}

NAL_STATUS _NalModule0InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                          NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) {
  if (!_NalModule0IsDeviceSupported(Location)) return NAL_WRONG_MODULE_FOR_DEVICE;
  // The family works on a copy of the location.
  NAL_DEVICE_LOCATION location = Location;
  return _NalI8254xInitializeAdapter(&location, Device, Handle, InitFlags);
}

NAL_STATUS _NalModule0GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule0IsDeviceSupported, &NalModule0DeviceTable);
}

uint32_t _NalModule0GetSignature(void) { return kSignature; }

NAL_STATUS _NalModule0GetVirtualDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device) {
  return NAL_NOT_IMPLEMENTED;
}
