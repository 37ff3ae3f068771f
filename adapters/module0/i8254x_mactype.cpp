// NAL module 0: the NAL MAC type of a PCI function, from the shared code's
// MAC type.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/i8254x_i.h"
#include "src/module_i.h"
#include "src/efi2/nalos.h"

namespace {

// NAL MAC type of each shared-code MAC type (index = e1000 MAC type).
// clang-format off
constexpr uint8_t kNalMacType[e1000_num_macs] = {
    0,                         // e1000_undefined
    NAL_MAC_TYPE_82542,        // e1000_82542
    NAL_MAC_TYPE_82543,        // e1000_82543
    NAL_MAC_TYPE_82543_2,      // e1000_82543_2
    NAL_MAC_TYPE_82540,        // e1000_82540
    NAL_MAC_TYPE_82540_2,      // e1000_82540_2
    NAL_MAC_TYPE_82540_2,      // e1000_82540_3
    NAL_MAC_TYPE_82540_2,      // e1000_82540_4
    NAL_MAC_TYPE_82540_2,      // e1000_82540_5
    NAL_MAC_TYPE_82541,        // e1000_82541
    NAL_MAC_TYPE_82541,        // e1000_82541_2
    NAL_MAC_TYPE_82541_2,      // e1000_82541_3
    NAL_MAC_TYPE_82541_2,      // e1000_82541_4
    NAL_MAC_TYPE_82571,        // e1000_82571
    NAL_MAC_TYPE_82571,        // e1000_82571_2
    NAL_MAC_TYPE_82571_2,      // e1000_82571_3
    NAL_MAC_TYPE_82574,        // e1000_82574
    NAL_MAC_TYPE_82574,        // e1000_82583
    NAL_MAC_TYPE_80003ES2LAN,  // e1000_80003es2lan
    NAL_MAC_TYPE_ICH_PCH_1,    // e1000_ich_pch_1
    NAL_MAC_TYPE_ICH_PCH_2,    // e1000_ich_pch_2
    NAL_MAC_TYPE_ICH_PCH_3,    // e1000_ich_pch_3
    NAL_MAC_TYPE_ICH_PCH_4,    // e1000_ich_pch_4
    NAL_MAC_TYPE_ICH_PCH_5,    // e1000_ich_pch_5
    NAL_MAC_TYPE_ICH_PCH_6,    // e1000_ich_pch_6
    NAL_MAC_TYPE_ICH_PCH_7,    // e1000_ich_pch_7
    NAL_MAC_TYPE_ICH_PCH_8,    // e1000_ich_pch_8
    NAL_MAC_TYPE_ICH_PCH_9,    // e1000_ich_pch_9
    NAL_MAC_TYPE_ICH_PCH_10,   // e1000_ich_pch_10
    NAL_MAC_TYPE_82575,        // e1000_82575
    NAL_MAC_TYPE_82576,        // e1000_82576
    NAL_MAC_TYPE_82580,        // e1000_82580
    NAL_MAC_TYPE_I350,         // e1000_i350
    NAL_MAC_TYPE_I354,         // e1000_i354
    NAL_MAC_TYPE_I210,         // e1000_i210
    NAL_MAC_TYPE_I211,         // e1000_i211
    NAL_MAC_TYPE_I225,         // e1000_i225
    NAL_MAC_TYPE_82576_VF,     // e1000_vfadapt
    NAL_MAC_TYPE_I354,         // e1000_vfadapt_i350: the I350 virtual function shares the I354's type
};
// clang-format on
// The rows stand at their shared-code types.
static_assert(e1000_ich_pch_10 == 28 && e1000_82575 == 29 && e1000_vfadapt_i350 == e1000_num_macs - 1);
static_assert(kNalMacType[e1000_82574] == NAL_MAC_TYPE_82574 &&
              kNalMacType[e1000_ich_pch_10] == NAL_MAC_TYPE_ICH_PCH_10 &&
              kNalMacType[e1000_82575] == NAL_MAC_TYPE_82575 && kNalMacType[e1000_vfadapt] == NAL_MAC_TYPE_82576_VF);

}  // namespace

NAL_MAC_TYPE _NalI8254xGetMacIdFromPci(PCI_DEVICE *PciDevice, struct e1000_hw *Hw) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering _NalI8254xGetMacIdFromPci\n");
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
