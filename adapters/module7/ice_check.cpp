// The E810 family's device check, which module 7 asks for every function.
#include "adapters/module7/ice_i.h"
#include "src/module_i.h"

bool _NalIceIsDeviceSupported(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return false;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  return _NalIceGetNalMacType(&ids) != 0;
}
