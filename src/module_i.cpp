// Module registry. First cut: the interface only; every device is unknown
// until the modules and their tables are in place.
#include "module_i.h"

#include <string.h>

namespace {
constexpr NAL_STATUS kWrongModuleForDevice = 0xC86A201Fu;
constexpr char kUnknownDevice[] = "Unknown Device";
}  // namespace

const uint32_t NalModuleSignatureTable[NAL_MODULE_COUNT] = {0};

bool _NalIsDeviceSupportedByModule(NAL_DEVICE_LOCATION, NAL_MODULE_ID) { return false; }
bool _NalIsDeviceIdSupportedByModule(const NAL_DEVICE_IDS *, NAL_MODULE_ID) { return false; }
NAL_STATUS _NalGetModuleBrandingString(NAL_DEVICE_LOCATION, char *, uint32_t *, NAL_MODULE_ID) {
  return kWrongModuleForDevice;
}
uint32_t _NalGetModuleSignature(NAL_MODULE_ID) { return 0; }
bool _NalFindModuleForLocation(NAL_DEVICE_LOCATION, NAL_MODULE_ID *) { return false; }
bool _NalFindModuleForDeviceIds(const NAL_DEVICE_IDS *, NAL_MODULE_ID *) { return false; }

NAL_STATUS _NalInitializeAdapterByModule(NAL_DEVICE_LOCATION, NAL_DEVICE *, NAL_ADAPTER_HANDLE *,
                                         NAL_INIT_FLAGS, NAL_MODULE_ID) {
  return kWrongModuleForDevice;
}

NAL_STATUS NalGetDeviceBrandingString(const NAL_DEVICE_LOCATION *Location, char *Buffer, uint32_t *Size) {
  if (Location == NULL || Buffer == NULL || Size == NULL) return NAL_INVALID_PARAMETER;
  const uint32_t length = (uint32_t)strlen(kUnknownDevice);
  const uint32_t capacity = *Size;
  *Size = length;
  if (capacity == 0) return NAL_NOT_ENOUGH_SPACE;
  const uint32_t copy = length < capacity - 1 ? length : capacity - 1;
  memcpy(Buffer, kUnknownDevice, copy);
  Buffer[copy] = '\0';
  return capacity > length ? NAL_SUCCESS : NAL_NOT_ENOUGH_SPACE;
}

bool _NalIsMode10Device(NAL_DEVICE_LOCATION) { return false; }

NAL_STATUS NalGetDeviceIdsFromNalDevice(const NAL_DEVICE *Device, NAL_DEVICE_IDS *Ids) {
  if (Device == NULL || Ids == NULL) return NAL_INVALID_PARAMETER;
  Ids->VendorId = Device->VendorId;
  Ids->DeviceId = Device->DeviceId;
  Ids->SubsystemVendorId = Device->SubsystemVendorId;
  Ids->SubsystemId = Device->SubsystemId;
  Ids->RevisionId = Device->RevisionId;
  return NAL_SUCCESS;
}

bool NalIsDriverlessMode(void) { return false; }
