// The X710 family's device check, which module 5 asks for every function.
#include "adapters/module5/i40e_i.h"
#include "src/module_i.h"

bool _NalI40eIsDeviceSupported(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return false;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  return _NalI40eGetMacTypeFromIds(&ids) != 0;
}
