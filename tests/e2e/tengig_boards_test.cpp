// The 10-gigabit controllers' MAC order bit and the dual-controller boards
// built on them, end to end: which NVM place each LAN address comes from,
// and on a board whose ports are spread over two controllers (or whose
// third and fourth addresses live in NIC3.DAT/NIC4.DAT), all four addresses
// in the VPD of the controller written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/models/tengig/tengig_nvm.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

using testsupport::kVpdImageWords;

struct Controller10G {
  const char *name;
  const char *model;
  uint16_t device;
  uint16_t subsystem;  // of a single-controller adapter branded for its NIC type
  uint32_t vpd;        // the VPD area of the factory image
};

constexpr Controller10G k82599{"K82599", "82599", 0x10FB, 0x0003, 0x248};
constexpr Controller10G kX540{"X540", "x540", 0x1528, 0x0001, 0x700};
constexpr Controller10G kX550{"X550", "x550", 0x1563, 0x0001, 0x55B};

// `controllers` two-port controllers on buses 1, 2, ... with the board's
// subsystem ID; controller c's first port has address 001B21CC00c0.
std::string BoardMac(uint32_t controller) { return "001B21CC00" + std::to_string(controller) + "0"; }

json Board(const Controller10G &kind, uint16_t subsystem, uint32_t controllers, bool mac_order_bit = false) {
  testsupport::ControllerLayout layout;
  layout.model = kind.model;
  layout.device = kind.device;
  layout.subsystem = subsystem;
  layout.revision = 1;
  layout.ports = 2;
  layout.extra = {{"nvm_size_code", 6}, {"mac_order_bit", mac_order_bit}};
  return testsupport::ControllersMachine(layout, controllers, BoardMac);
}

// The VPD image committed in the NVM of the controller on `bus`.
testsupport::DecodedVpd CommittedImage(const TestBench &bench, uint8_t bus, uint32_t vpd) {
  const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(bus), 0, vpd + kVpdImageWords, true);
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, kVpdImageWords));
  EXPECT_TRUE(image.well_formed) << image.error;
  EXPECT_TRUE(image.checksum_ok);
  return image;
}

// The image lists `lans` as its LAN addresses, LAN1 first, and counts them
// in "VA".
testing::AssertionResult ListsLans(testsupport::DecodedVpd image, const std::vector<std::string> &lans) {
  std::vector<std::string> listed;
  for (size_t i = 0; i < lans.size(); ++i) listed.push_back(image.fields["V" + std::to_string(2 + i)]);
  if (image.fields["VA"] == std::to_string(lans.size()) && listed == lans) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure() << "VA \"" << image.fields["VA"] << "\", LANs";
  for (const std::string &lan : listed) failure << " \"" << lan << "\"";
  return failure;
}

std::string Write(const TestBench &bench, uint32_t nic) {
  const ProcessResult w = bench.Run({"/NIC=" + std::to_string(nic), "/PN=BOARD-PN", "/PCB=B01", "/SN=BOARD"});
  EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
  EXPECT_EQ(w.err.find("not given back"), std::string::npos) << w.err;
  return w.out;
}

const std::string kCapabilityNotice = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";

// The order bit says which of the two NVM places holds LAN1's address; with
// the bit set the factory image keeps port 0's address at the other place,
// and the VPD still lists port 0 first.
class MacOrderBit : public testing::TestWithParam<Controller10G> {};

TEST_P(MacOrderBit, TheFirstLanIsThePortTheBitNames) {
  const Controller10G &kind = GetParam();
  for (bool bit : {false, true}) {
    SCOPED_TRACE(bit ? "bit set" : "bit clear");
    TestBench bench(Board(kind, kind.subsystem, 1, bit));
    Write(bench, 2);
    bench.PowerCycleModels();
    EXPECT_TRUE(ListsLans(CommittedImage(bench, 1, kind.vpd), {"001B21CC0000", "001B21CC0001"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Controllers, MacOrderBit, testing::Values(k82599, kX540, kX550),
                         [](const testing::TestParamInfo<Controller10G> &info) {
                           return std::string(info.param.name);
                         });

// An X540 board with two controllers: a write on the first takes the second
// controller's two addresses into LAN3 and LAN4 and covers all four NICs;
// the second controller's NVM is only read.
TEST(DualControllerTengig, X540BoardTakesTheSecondControllersAddresses) {
  TestBench bench(Board(kX540, 0x0C12, 2));
  const std::vector<uint16_t> second = bench.ModelWords(testsupport::Location(2), 0, 4096, true);
  const std::string out = Write(bench, 1);
  EXPECT_NE(out.find("\n\nUpdated new VPD structure for NIC1 to NIC4 of BOARD-PN\n"), std::string::npos) << out;
  bench.PowerCycleModels();
  EXPECT_TRUE(
      ListsLans(CommittedImage(bench, 1, kX540.vpd), {"001B21CC0000", "001B21CC0001", "001B21CC0010", "001B21CC0011"}));
  EXPECT_EQ(bench.ModelWords(testsupport::Location(2), 0, 4096, false), second);
}

// X550 boards with a second X550 controller: it is the one after the
// selected controller's ports, or on board 0x0C19 the one counted back from
// the selected NIC. Its addresses go to LAN3 and LAN4 and "Total nLAN" says
// the new port count.
struct X550BoardCase {
  const char *name;
  uint16_t subsystem;
  uint32_t nic;      // the NIC written
  uint8_t written;   // the bus of its controller
  std::string lan3;  // the addresses that go to LAN3 and LAN4
  std::string lan4;
};

class DualX550Board : public testing::TestWithParam<X550BoardCase> {};

TEST_P(DualX550Board, TheOtherControllersAddressesGoToLan3AndLan4) {
  const X550BoardCase &c = GetParam();
  TestBench bench(Board(kX550, c.subsystem, 2));
  const std::string out = Write(bench, c.nic);
  EXPECT_NE(out.find("\n\nTotal nLAN = 4 \n" + kCapabilityNotice +
                     "Updated new VPD structure for NIC1 to NIC4 of BOARD-PN\n"),
            std::string::npos)
      << out;
  bench.PowerCycleModels();
  const std::string own = c.written == 1 ? "001B21CC000" : "001B21CC001";
  EXPECT_TRUE(ListsLans(CommittedImage(bench, c.written, kX550.vpd), {own + "0", own + "1", c.lan3, c.lan4}));
}

INSTANTIATE_TEST_SUITE_P(Boards, DualX550Board,
                         testing::Values(X550BoardCase{"Board0C13", 0x0C13, 1, 1, "001B21CC0010", "001B21CC0011"},
                                         X550BoardCase{"Board0C19", 0x0C19, 3, 2, "001B21CC0000", "001B21CC0001"}),
                         [](const testing::TestParamInfo<X550BoardCase> &info) {
                           return std::string(info.param.name);
                         });

// Board 0x0C19 counts back from the selected NIC: from the first controller's
// first NIC there is nothing to count back to, and the VPD holds its own two
// ports.
TEST(DualControllerTengig, X550Board0C19FromItsFirstNicKeepsTwoPorts) {
  TestBench bench(Board(kX550, 0x0C19, 2));
  const std::string out = Write(bench, 1);
  EXPECT_EQ(out.find("Total nLAN"), std::string::npos) << out;
  EXPECT_NE(out.find(kCapabilityNotice + "Updated new VPD structure for NIC1 to NIC2 of BOARD-PN\n"), std::string::npos)
      << out;
  bench.PowerCycleModels();
  testsupport::DecodedVpd image = CommittedImage(bench, 1, kX550.vpd);
  EXPECT_EQ(image.fields["VA"], "2");
  EXPECT_EQ(image.fields["V4"], std::string(12, ' '));
}

// Board 0x0C1A keeps its third and fourth addresses in NIC3.DAT and NIC4.DAT.
TEST(DualControllerTengig, X550Board0C1ATakesLan3AndLan4FromTheDatFiles) {
  TestBench bench(Board(kX550, 0x0C1A, 1));
  bench.WriteWorkFile("NIC3.DAT", "001B21CC00F0\n");
  bench.WriteWorkFile("NIC4.DAT", "001B21CC00F1\n");
  const std::string out = Write(bench, 1);
  // Four LANs in the image; the line names the board's own NICs.
  EXPECT_NE(out.find(kCapabilityNotice + "Updated new VPD structure for NIC1 to NIC2 of BOARD-PN\n"), std::string::npos)
      << out;
  bench.PowerCycleModels();
  EXPECT_TRUE(
      ListsLans(CommittedImage(bench, 1, kX550.vpd), {"001B21CC0000", "001B21CC0001", "001B21CC00F0", "001B21CC00F1"}));
}

}  // namespace
}  // namespace e2e
