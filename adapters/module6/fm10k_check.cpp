// The fm10k family's MAC-type mapping: the one piece of that family this
// system carries, because module 6 uses it as its device check.
#include "adapters/module6/fm10k_type.h"
#include "src/module_i.h"
#include "src/efi2/nalos.h"

namespace {
constexpr NAL_DEBUG_MASK kEntryMask = 0x10000;
constexpr NAL_DEBUG_MASK kErrorMask = 0x40;
constexpr uint16_t kVendor = 0x8086;
}  // namespace

int32_t fm10k_set_mac_type(fm10k_hw *hw) {
  NalDebugPrint(kEntryMask, "Entering %s\n", "fm10k_set_mac_type");
  if (hw->vendor_id != kVendor) {
    NalDebugPrint(kErrorMask, "%s: Unsupported vendor id: %x\n\n", "fm10k_set_mac_type", hw->vendor_id);
    return FM10K_ERR_DEVICE_NOT_SUPPORTED;
  }
  switch (hw->device_id) {
    case 0x15A4:
    case 0x15D0:
    case 0x15D5:
      hw->mac_type = fm10k_mac_pf;
      break;
    case 0x15A5:
      hw->mac_type = fm10k_mac_vf;
      break;
    default:
      NalDebugPrint(kErrorMask, "%s: Unsupported device id: %x\n\n", "fm10k_set_mac_type", hw->device_id);
      return FM10K_ERR_DEVICE_NOT_SUPPORTED;
  }
  NalDebugPrint(kErrorMask, "%s: fm10k_set_mac_type found mac: %d, returns: %d\n", "fm10k_set_mac_type",
                (int)hw->mac_type, (int)FM10K_SUCCESS);
  return FM10K_SUCCESS;
}

// Module 6's device check: the family's MAC-type mapping decides; the
// temporary hardware block only carries the IDs.
bool _NalFm10kIsDeviceSupported(PCI_DEVICE *PciDevice) {
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  fm10k_hw hw = {};
  hw.vendor_id = ids.VendorId;
  hw.device_id = ids.DeviceId;
  hw.subsystem_vendor_id = ids.SubsystemVendorId;
  hw.subsystem_device_id = ids.SubsystemId;
  hw.revision_id = ids.RevisionId;
  return fm10k_set_mac_type(&hw) == FM10K_SUCCESS;
}
