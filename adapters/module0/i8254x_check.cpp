// The 1-gigabit family's device check, which module 0 asks for every function.
#include "adapters/module0/i8254x_i.h"
#include "src/module_i.h"

bool _NalI8254xIsDeviceSupported(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return false;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  return ids.VendorId == 0x8086 && _NalI8254xGetMacIdFromPci(PciDevice, NULL) != 0;
}
