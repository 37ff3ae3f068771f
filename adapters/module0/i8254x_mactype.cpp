// NAL module 0: the NAL MAC type of a PCI function, from the shared code's
// MAC type.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/i8254x_i.h"
#include "src/module_i.h"
#include "src/efi2/nalos.h"

namespace {

// NAL MAC type of each shared-code MAC type (index = e1000 MAC type).
constexpr uint8_t kNalMacType[e1000_num_macs] = {0,  1,  3,  6,  7,  8,  8,  8,  8,  11, 11, 13, 13,
                                                 20, 20, 30, 31, 31, 40, 50, 51, 52, 53, 54, 55, 57,
                                                 58, 59, 60, 61, 62, 64, 65, 67, 68, 69, 70, 63, 67};

}  // namespace

NAL_MAC_TYPE _NalI8254xGetMacIdFromPci(PCI_DEVICE *PciDevice, struct e1000_hw *Hw) {
  NalDebugPrint(0x10000, "Entering _NalI8254xGetMacIdFromPci\n");
  if (PciDevice == NULL) return 0;
  // Without a structure of its own the decision works on a blank one on the
  // stack: the registry asks before any adapter exists.
  e1000_hw scratch = {};
  e1000_hw *hw = Hw ? Hw : &scratch;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  hw->vendor_id = ids.VendorId;
  hw->device_id = ids.DeviceId;
  hw->subsystem_vendor_id = ids.SubsystemVendorId;
  hw->subsystem_device_id = ids.SubsystemId;
  hw->revision_id = ids.RevisionId;
  hw->device_id = e1000_shared_code_device_id(hw->device_id);
  if (e1000_set_mac_type(hw) != E1000_SUCCESS) return 0;
  const int32_t type = hw->mac.type;
  return (type > 0 && type < e1000_num_macs) ? kNalMacType[type] : 0;
}
