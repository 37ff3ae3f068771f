// The 10-gigabit family's device check, which module 3 asks for every function.
#include "adapters/module3/ixgbe_i.h"
#include "src/module_i.h"

bool _NalIxgbeIsDeviceSupported(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return false;
  return _NalIxgbeGetMacTypeFromPci(PciDevice) != 0;
}
