// Module 7: the E810 (ice) family, served by this system.
#include "src/module_i.h"
#include "src/strings.h"

namespace {
// The bytes 4E 41 4C 37 are ASCII "NAL7". The registry compares this value with its own table, so
// the two must change together.
constexpr uint32_t kSignature = 0x4E414C37;
}  // namespace

bool _NalModule7IsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  return _NalModuleIsDeviceSupported(Location, _NalIceIsDeviceSupported, __FILE__, __LINE__);
}

// Uses the same predicate as the location check, so both ways of asking follow one device list.
bool _NalModule7IsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  return _NalModuleIsDeviceIdSupported(Ids, _NalIceIsDeviceSupported, __FILE__, __LINE__);
}

NAL_STATUS _NalModule7InitializeAdapter(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device,
                                          NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) {
  if (!_NalModule7IsDeviceSupported(Location)) return NAL_WRONG_MODULE_FOR_DEVICE;
  // The family works on a copy of the location.
  NAL_DEVICE_LOCATION location = Location;
  // The pointer is to a local, so it is valid only during this call, and changes made through it
  // don't reach the caller.
  return _NalIceInitializeAdapter(&location, Device, Handle, InitFlags);
}

// Support is decided by the ice predicate but the names come from the device table, so a new
// device has to be added to both.
NAL_STATUS _NalModule7GetBrandingString(NAL_DEVICE_LOCATION Location, char *Buffer, uint32_t *Size) {
  return _NalModuleGetBrandingString(Location, Buffer, Size, _NalModule7IsDeviceSupported, &NalModule7DeviceTable);
}

uint32_t _NalModule7GetSignature(void) { return kSignature; }
