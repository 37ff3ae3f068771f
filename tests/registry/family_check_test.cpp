// The family checks the modules ask, on configuration images: which devices
// each family recognises and the MAC type behind the answer.
#include <gtest/gtest.h>

#include <string>

#include "adapters/module0/i8254x_i.h"
#include "adapters/module3/ixgbe_i.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module6/fm10k_type.h"
#include "adapters/module7/ice_i.h"
#include "src/module_i.h"

namespace {

// Builds configuration images that differ only in vendor and device ID, and asks each family
// whether it recognises them. For i8254x, ixgbe, i40e and ice the MAC type is compared first, and
// the support answer must then agree with it: a non-zero type means supported. The fm10k mapping
// is tested on its own structure, which takes the IDs directly and receives the MAC type. A last
// test fixes where the IDs sit in an image, which the image-based checks depend on.
PCI_DEVICE Image(uint16_t vendor, uint16_t device) {
  PCI_DEVICE image = {};
  const NAL_DEVICE_IDS ids = {vendor, device, 0x8086, 0x0001, 0x01};
  NalSetPciDeviceIds(&image, &ids);
  return image;
}

struct FamilyCase {
  const char *name;
  uint16_t vendor;
  uint16_t device;
  NAL_MAC_TYPE i8254x;  // the NAL MAC type each family answers (0: refused)
  NAL_MAC_TYPE ixgbe;
  NAL_MAC_TYPE i40e;
  NAL_MAC_TYPE ice;
};

// A case lists the answer of all four families, so it checks the refusals as well as the one that
// accepts.
class FamilyChecks : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyChecks, EachFamilyRecognisesItsOwnDevices) {
  const FamilyCase &c = GetParam();
  PCI_DEVICE image = Image(c.vendor, c.device);
  // The i40e and ice look-ups take plain IDs while the other two take the image. Reading the IDs
  // back from the image gives all four the same input.
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(&image, &ids);
  // For other vendors the i8254x MAC look-up is not compared, only its support check below. That
  // check must refuse 1234:1521 although 1521 under 8086 is an I350.
  if (c.vendor == 0x8086) EXPECT_EQ(_NalI8254xGetMacIdFromPci(&image, nullptr), c.i8254x);
  EXPECT_EQ(_NalIxgbeGetMacTypeFromPci(&image), c.ixgbe);
  EXPECT_EQ(_NalI40eGetMacTypeFromIds(&ids), c.i40e);
  EXPECT_EQ(_NalIceGetNalMacType(&ids), c.ice);
  // Support is derived from the expected type, so a family that names a type but refuses the
  // device, or the reverse, fails here.
  EXPECT_EQ(_NalI8254xIsDeviceSupported(&image), c.i8254x != 0);
  EXPECT_EQ(_NalIxgbeIsDeviceSupported(&image), c.ixgbe != 0);
  EXPECT_EQ(_NalI40eIsDeviceSupported(&image), c.i40e != 0);
  EXPECT_EQ(_NalIceIsDeviceSupported(&image), c.ice != 0);
}

// No row has more than one non-zero type, so no device listed here is claimed by two of these
// families. Neighbouring IDs can belong apart: 1888 and 1890 are answered by ice, but 1889 between
// them by i40e, with the same type as 154C. 37D4 is refused by all four although 37D0 is an i40e
// device, so a check by ID range would give wrong answers.
INSTANTIATE_TEST_SUITE_P(
    Devices, FamilyChecks,
    ::testing::Values(
        FamilyCase{"I350", 0x8086, 0x1521, 65, 0, 0, 0}, FamilyCase{"I350VirtualFunction", 0x8086, 0x1520, 67, 0, 0, 0},
        FamilyCase{"I210", 0x8086, 0x1533, 68, 0, 0, 0}, FamilyCase{"I211", 0x8086, 0x1539, 69, 0, 0, 0},
        FamilyCase{"Emulated82540", 0x8086, 0x100E, 7, 0, 0, 0},
        FamilyCase{"Emulated82574", 0x8086, 0x10D3, 31, 0, 0, 0},
        FamilyCase{"IdKnownUnderAnotherId", 0x8086, 0x10BE, 51, 0, 0, 0},
        FamilyCase{"SecondIdKnownUnderAnotherId", 0x8086, 0xFF20, 61, 0, 0, 0},
        FamilyCase{"TwoFamilies", 0x8086, 0x10E6, 62, 0, 0, 0},
        FamilyCase{"Gigabit82576VirtualFunction", 0x8086, 0x10CA, 63, 0, 0, 0},
        FamilyCase{"X520", 0x8086, 0x10FB, 0, 0x30002, 0, 0}, FamilyCase{"X540", 0x8086, 0x1528, 0, 0x30003, 0, 0},
        FamilyCase{"X550", 0x8086, 0x1563, 0, 0x30004, 0, 0}, FamilyCase{"X550EMx", 0x8086, 0x15A7, 0, 0x30005, 0, 0},
        FamilyCase{"X550EMa", 0x8086, 0x15C2, 0, 0x30006, 0, 0},
        FamilyCase{"TenGigabitVirtualFunction", 0x8086, 0x10ED, 0, 0x30064, 0, 0},
        FamilyCase{"X710", 0x8086, 0x1572, 0, 0, 0x50001, 0}, FamilyCase{"XXV710", 0x8086, 0x158B, 0, 0, 0x50001, 0},
        FamilyCase{"X722", 0x8086, 0x37D0, 0, 0, 0x50003, 0},
        FamilyCase{"X710VirtualFunction", 0x8086, 0x154C, 0, 0, 0x50064, 0},
        FamilyCase{"X722Unknown", 0x8086, 0x37D4, 0, 0, 0, 0}, FamilyCase{"E810", 0x8086, 0x1592, 0, 0, 0, 0x70002},
        FamilyCase{"E810Sfp", 0x8086, 0x159B, 0, 0, 0, 0x70002},
        FamilyCase{"E810SlowMode", 0x8086, 0x1888, 0, 0, 0, 0x70001},
        FamilyCase{"E822", 0x8086, 0x1890, 0, 0, 0, 0x70001}, FamilyCase{"Idaville", 0x8086, 0x124C, 0, 0, 0, 0x70001},
        FamilyCase{"IdBetweenE822Ids", 0x8086, 0x1889, 0, 0, 0x50064, 0},
        FamilyCase{"E810FamilyIdUnknownToTheFamily", 0x8086, 0x10A6, 0, 0, 0, 0},
        FamilyCase{"OtherVendor", 0x8087, 0x1592, 0, 0, 0, 0},
        FamilyCase{"OtherVendorWithGigabitId", 0x1234, 0x1521, 0, 0, 0, 0},
        FamilyCase{"OtherVendorWithTenGigabitId", 0x1234, 0x10FB, 0, 0, 0, 0},
        FamilyCase{"UnservedFamily", 0x8086, 0x1229, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// A missing image counts as an unsupported device, so the checks answer false and do not
// dereference it.
TEST(FamilyChecks, NullImageIsRefused) {
  EXPECT_FALSE(_NalI8254xIsDeviceSupported(nullptr));
  EXPECT_FALSE(_NalIxgbeIsDeviceSupported(nullptr));
  EXPECT_FALSE(_NalI40eIsDeviceSupported(nullptr));
  EXPECT_FALSE(_NalIceIsDeviceSupported(nullptr));
}

struct Fm10kCase {
  uint16_t vendor;
  uint16_t device;
  int32_t result;
  uint32_t mac_type;
};

class Fm10kMacType : public ::testing::TestWithParam<Fm10kCase> {};

TEST_P(Fm10kMacType, MapsTheFamilyDevices) {
  const Fm10kCase &c = GetParam();
  // Only the two IDs are filled in; the mapping has to work from them before anything else in the
  // structure is set up.
  fm10k_hw hw = {};
  hw.vendor_id = c.vendor;
  hw.device_id = c.device;
  EXPECT_EQ(fm10k_set_mac_type(&hw), c.result);
  // Also compared after an error: a refused device must leave the type as unknown, not just return
  // the error code.
  EXPECT_EQ(hw.mac_type, c.mac_type);
}

// Three device IDs share the pf type and 15A5 alone gives vf. The vendor counts too, since
// 1234:15A4 is refused although 15A4 is a family device.
INSTANTIATE_TEST_SUITE_P(Devices, Fm10kMacType,
                         ::testing::Values(Fm10kCase{0x8086, 0x15A4, FM10K_SUCCESS, fm10k_mac_pf},
                                           Fm10kCase{0x8086, 0x15D0, FM10K_SUCCESS, fm10k_mac_pf},
                                           Fm10kCase{0x8086, 0x15D5, FM10K_SUCCESS, fm10k_mac_pf},
                                           Fm10kCase{0x8086, 0x15A5, FM10K_SUCCESS, fm10k_mac_vf},
                                           Fm10kCase{0x1234, 0x15A4, FM10K_ERR_DEVICE_NOT_SUPPORTED, fm10k_mac_unknown},
                                           Fm10kCase{0x8086, 0x1592, FM10K_ERR_DEVICE_NOT_SUPPORTED,
                                                     fm10k_mac_unknown}));

TEST(PciImage, IdsRoundTripThroughTheirPlaces) {
  PCI_DEVICE image = {};
  image.Dword[2] = 0x02000000;  // class code above the revision byte stays
  const NAL_DEVICE_IDS ids = {0x8086, 0x1592, 0x1137, 0x02BF, 0x02};
  NalSetPciDeviceIds(&image, &ids);
  // The device ID takes the upper half and the vendor ID the lower: 0x1592 and 0x8086 give
  // 0x15928086.
  EXPECT_EQ(image.Dword[0], 0x15928086u);
  // Only the low byte may change, from 00 to 02. Writing the whole dword would wipe the class
  // code.
  EXPECT_EQ(image.Dword[2], 0x02000002u);
  // Dword 11 is byte offset 0x2C of the configuration space, with the subsystem ID in the upper
  // half and its vendor in the lower.
  EXPECT_EQ(image.Dword[11], 0x02BF1137u);
  NAL_DEVICE_IDS back;
  // Reading back alone would not reveal two places swapped in both directions, which is why the
  // raw dwords are compared first.
  NalGetDeviceIdsFromPciDevice(&image, &back);
  EXPECT_EQ(back.VendorId, 0x8086);
  EXPECT_EQ(back.DeviceId, 0x1592);
  EXPECT_EQ(back.SubsystemVendorId, 0x1137);
  EXPECT_EQ(back.SubsystemId, 0x02BF);
  EXPECT_EQ(back.RevisionId, 0x02);
}

}  // namespace
