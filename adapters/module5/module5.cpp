// Module 5: the X710 (i40e) family, served by this system.
#include "src/module_i.h"
#include "src/strings.h"

namespace {
// Joins the i40e family's device check, adapter opening and device table to the shared module
// helpers. Both support queries use the same check, and opening an adapter and looking up its
// branding depend on that check too.
constexpr uint32_t kSignature = 0x4E414C35;
}  // namespace

bool _NalModule5IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, _NalI40eIsDeviceSupported, __FILE__, __LINE__);
}

bool _NalModule5IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, _NalI40eIsDeviceSupported, __FILE__, __LINE__);
}

NAL_STATUS _NalModule5InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                          NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) {
  // A location the family does not support is refused before Device or Handle is passed on, so
  // this function leaves both untouched then.
  if (!_NalModule5IsDeviceSupported(Location)) return NAL_WRONG_MODULE_FOR_DEVICE;
  // The family works on a copy of the location.
  NAL_DEVICE_LOCATION location = Location;
  return _NalI40eInitializeAdapter(&location, Device, Handle, InitFlags);
}

NAL_STATUS _NalModule5GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule5IsDeviceSupported, &NalModule5DeviceTable);
}

uint32_t _NalModule5GetSignature(void) { return kSignature; }
