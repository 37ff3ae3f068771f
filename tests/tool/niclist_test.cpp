// NIC types from branding texts, port sets and the dual-controller boards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/fake_nic.h"
#include "vpdtool/niclist.h"

namespace {

using tooltest::Bench;

struct BrandingCase {
  const char *branding;
  NIC_TYPE type;
};

// Matching is case-sensitive, since "e810" gives no type, and needs the whole key: "X520-2" counts
// as 82599 while "X520-1" and "8259x" match nothing. The text naming both X540 and X520-2 gives
// X540, so a change to the order of the checks can change results. XXV710 must not be taken for
// X710.
TEST(NicType, FirstSubstringDecides) {
  // clang-format off
  const BrandingCase cases[] = {
      {"Razod(R) Ethernet Controller X540-AT2", NIC_TYPE_X540},
      {"Razod(R) Ethernet Server Adapter I350-T4", NIC_TYPE_I350},
      {"Razod(R) Ethernet Converged Network Adapter XL710-QDA2", NIC_TYPE_X710},
      {"Razod(R) Ethernet Controller X710 and XL710 family", NIC_TYPE_X710},
      {"Razod(R) Ethernet Network Adapter XXV710-DA2", NIC_TYPE_XXV710},
      {"Razod(R) Ethernet Network Adapter X710-DA4", NIC_TYPE_X710},
      {"Razod(R) Ethernet Controller X550-AT2", NIC_TYPE_X550},
      {"Razod(R) 82599 10 Gigabit Network Connection", NIC_TYPE_82599},
      {"Razod(R) Ethernet Controller I210-T1", NIC_TYPE_I210},
      {"Razod(R) Ethernet Server Adapter X520-2", NIC_TYPE_82599},
      {"Razod(R) Ethernet Server Adapter X520-1", NIC_TYPE_NONE},
      {"Razod(R) Ethernet X540 and X520-2", NIC_TYPE_X540},
      {"Razod(R) Ethernet Network Adapter E810-C-Q2", NIC_TYPE_E810},
      {"Razod(R) Ethernet Controller e810", NIC_TYPE_NONE},
      {"Razod(R) 8259x 10 Gigabit Network Connection", NIC_TYPE_NONE},
      {"Unknown Device", NIC_TYPE_NONE},
      {"", NIC_TYPE_NONE},
  };
  // clang-format on
  for (const BrandingCase &c : cases) EXPECT_EQ(GetNicTypeFromBranding(c.branding), c.type) << c.branding;
}

// NIC numbers run through the list from 1: bus 2 holds NIC 1, bus 3 holds 2 to 7 and bus 4 holds 8
// and 9. NIC 3 therefore yields 2 to 5, the first four of its six functions, and NIC 9 yields its
// whole controller, starting at 8 rather than at itself.
TEST(PortSet, SixFunctionsGiveFourPorts) {
  Bench bench;
  bench.AddController(2, 0, 1);
  bench.AddController(3, 0, 6);
  bench.AddController(4, 0, 2);
  NIC_PORT_SET ports;
  GetSelectedNicPorts(3, &ports, bench.List());
  EXPECT_EQ(ports.Count, 4);
  EXPECT_EQ(std::vector<uint16_t>(ports.Nics, ports.Nics + 4), (std::vector<uint16_t>{2, 3, 4, 5}));
  GetSelectedNicPorts(9, &ports, bench.List());
  EXPECT_EQ(ports.Count, 2);
  EXPECT_EQ(ports.Nics[0], 8);
  EXPECT_EQ(ports.Nics[1], 9);
}

// The third function shares bus, device and even the Controller object with the first two; its
// segment 1 alone sets it apart.
TEST(PortSet, SameBusAndDeviceOnAnotherSegmentIsAnotherController) {
  Bench bench;
  tooltest::Controller *first = bench.AddController(3, 0, 2);
  bench.AddFunction(first, 1, 3, 0, 0);
  NIC_PORT_SET ports;
  GetSelectedNicPorts(1, &ports, bench.List());
  EXPECT_EQ(ports.Count, 2);
  GetSelectedNicPorts(3, &ports, bench.List());
  EXPECT_EQ(ports.Count, 1);
  EXPECT_EQ(ports.Nics[0], 3);
}

// With two functions listed, 0 and 3 are the nearest numbers outside the valid range. A null list
// is accepted and gives no ports.
TEST(PortSet, NoSuchNic) {
  Bench bench;
  bench.AddController(3, 0, 2);
  NIC_PORT_SET ports;
  for (uint32_t nic : {0u, 3u, 1000u}) {
    GetSelectedNicPorts(nic, &ports, bench.List());
    EXPECT_EQ(ports.Count, 0) << nic;
  }
  GetSelectedNicPorts(1, &ports, nullptr);
  EXPECT_EQ(ports.Count, 0);
  EXPECT_EQ(GetNicType(0, bench.List()), NIC_TYPE_NONE);
  EXPECT_EQ(GetNicType(3, bench.List()), NIC_TYPE_NONE);
  EXPECT_EQ(GetNicType(1, nullptr), NIC_TYPE_NONE);
}

TEST(AllNics, AtMostFour) {
  // The counts lie on both sides of the limit of four; with 0 nothing is added and the list stays
  // null.
  for (uint32_t count : {0u, 1u, 3u, 4u, 7u}) {
    Bench bench;
    if (count > 0) bench.AddController(3, 0, count);
    NIC_PORT_SET ports;
    GetAllNics(&ports, bench.List());
    EXPECT_EQ(ports.Count, std::min(count, 4u));
    for (uint16_t i = 0; i < ports.Count; i++) EXPECT_EQ(ports.Nics[i], i + 1);
  }
}

// The board IDs are 0x0C11 to 0x0C1B without a gap, so the second loop tries the neighbours 0x0C10
// and 0x0C1C.
TEST(DualBoard, MembershipBySubsystemId) {
  const uint16_t boards[] = {0x0C11, 0x0C12, 0x0C13, 0x0C14, 0x0C15, 0x0C16, 0x0C17, 0x0C18, 0x0C19, 0x0C1A, 0x0C1B};
  for (uint16_t id : boards) {
    Bench bench;
    bench.AddController(3, 0, 1, 0x100, id);
    uint16_t found = 0;
    EXPECT_TRUE(IsDualControllerBoard(1, bench.List(), &found, bench.Access()));
    EXPECT_EQ(found, id);
  }
  for (uint16_t id : {0x0000, 0x0C10, 0x0C1C, 0x0001}) {
    Bench bench;
    bench.AddController(3, 0, 1, 0x100, id);
    // The preset differs from the IDs tried, which shows that the ID is handed back even when the
    // answer is no.
    uint16_t found = 0xEEEE;
    EXPECT_FALSE(IsDualControllerBoard(1, bench.List(), &found, bench.Access()));
    EXPECT_EQ(found, id);
  }
}

// An unknown NIC resets the ID to 0 and makes the look-up return 2; a found one returns 0.
TEST(DualBoard, UnknownNicHasNoBoard) {
  Bench bench;
  bench.AddController(3, 0, 1, 0x100, 0x0C11);
  uint16_t found = 0xEEEE;
  EXPECT_FALSE(IsDualControllerBoard(2, bench.List(), &found, bench.Access()));
  EXPECT_EQ(found, 0);
  EXPECT_EQ(GetNicSubsystemId(2, &found, bench.List(), bench.Access()), 2u);
  EXPECT_EQ(GetNicSubsystemId(1, &found, bench.List(), bench.Access()), 0u);
  EXPECT_EQ(found, 0x0C11);
  EXPECT_EQ(bench.StillOpen(), 1);  // the look-up leaves the adapter open
}

}  // namespace
