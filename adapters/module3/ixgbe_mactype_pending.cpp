// Stand-in for the 10-gigabit family's MAC-type decision until the family's
// hardware code lands (it owns ixgbe_hw and ixgbe_set_mac_type); delete this
// file then.
#include "src/module_i.h"
#include "src/efi2/nalos.h"

namespace {
// Maps a PCI device to its NAL MAC type by looking its device ID up in a fixed table, after
// checking the vendor. The result is 0 whenever there is no match, and the shared code's type
// number appears only in the debug output.
constexpr NAL_DEBUG_MASK kEntryMask = 0x10000;
constexpr NAL_DEBUG_MASK kErrorMask = 0x40;
// Only printed in the debug text; the caller sees 0 instead.
constexpr int32_t kErrDeviceNotSupported = -11;

struct MacTypeIds {
  uint32_t MacType;  // the shared code's ixgbe MAC type
  NAL_MAC_TYPE NalMacType;
  uint16_t Ids[19];
};

// Shorter rows are filled up with zeros. The second row uses all 19 places, so another ID there
// needs a larger Ids array. Several rows share 0x30064, so that value does not lead back to a
// single row.
constexpr MacTypeIds kDeviceIds[] = {
    {1, 0x30001, {0x10B6, 0x10C6, 0x10C7, 0x10C8, 0x10DB, 0x10DD, 0x10E1, 0x10EC, 0x10F1, 0x10F4, 0x1508, 0x150B}},
    {2, 0x30002, {0x10D8, 0x10F7, 0x10F8, 0x10F9, 0x10FA, 0x10FB, 0x10FC, 0x1507, 0x1514, 0x1517, 0x151C, 0x1529,
                  0x152A, 0x154A, 0x154D, 0x1557, 0x1558, 0x155D, 0xF0C4}},
    {3, 0x30064, {0x10ED, 0x152E}},
    {4, 0x30003, {0x1512, 0x1528, 0x155C, 0x1560, 0xF0C2}},
    {5, 0x30064, {0x1515, 0x1530}},
    {6, 0x30004, {0x1562, 0x1563, 0x15D1, 0xF0C6}},
    {7, 0x30005, {0x15A7, 0x15AA, 0x15AB, 0x15AC, 0x15AD, 0x15AE, 0x15B0, 0xF0C7}},
    {8, 0x30006, {0x1306, 0x1307, 0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7, 0x15C8, 0x15CA, 0x15CC, 0x15CE, 0x15E4,
                  0x15E5, 0xF0C9}},
    {9, 0x30064, {0x1564, 0x1565}},
    {10, 0x30064, {0x15A8, 0x15A9}},
    {11, 0x30064, {0x15B4, 0x15C5}},
};

const MacTypeIds *FindMacType(uint16_t deviceId) {
  for (const MacTypeIds &row : kDeviceIds) {
    for (uint16_t id : row.Ids) {
      // Skipping 0 keeps the padding from matching a device whose ID reads as 0.
      if (id != 0 && id == deviceId) return &row;
    }
  }
  return NULL;
}
}  // namespace

// A null device, a vendor other than 0x8086 and an unlisted ID all give 0, but only the last is
// logged as an error. Device 0x1528, for example, is found in the row of type 4 and returns
// 0x30003.
NAL_MAC_TYPE _NalIxgbeGetMacTypeFromPci(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return 0;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  if (ids.VendorId != 0x8086) return 0;
  NalDebugPrint(kEntryMask, "Entering %s\n", "ixgbe_set_mac_type");
  const MacTypeIds *row = FindMacType(ids.DeviceId);
  if (row == NULL) {
    NalDebugPrint(kErrorMask, "%s: Unsupported device id: %x\n", "ixgbe_set_mac_type", ids.DeviceId);
    NalDebugPrint(kErrorMask, "%s: ixgbe_set_mac_type found mac: %d, returns: %d\n", "ixgbe_set_mac_type", 0,
                  (int)kErrDeviceNotSupported);
    return 0;
  }
  NalDebugPrint(kErrorMask, "%s: ixgbe_set_mac_type found mac: %d, returns: %d\n", "ixgbe_set_mac_type",
                (int)row->MacType, 0);
  return row->NalMacType;
}
