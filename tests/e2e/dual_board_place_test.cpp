// Dual-controller boards found by their place in the list: the default bench
// with its X540 made one half of a board, the other half right after it,
// elsewhere on the bus, or missing. The second controller is the NIC right
// after the selected controller's ports, and only when it is that board's
// (the same device and subsystem); anything else is refused naming the NIC,
// and not one NVM word changes. A success line names the board's own NICs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/bench.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kX540Vpd = 0x700;
constexpr uint16_t kBoard = 0x0C12;

std::string HexId(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", id);
  return text;
}

// The default preset's machine.json.
json DefaultMachine() {
  json machine;
  EXPECT_TRUE(sim::bench::Preset("default", &machine));
  return machine;
}

// A two-port X540 at bus `bus` (an NVM file of its own, made as a factory
// image with that MAC address).
std::vector<json> X540Functions(uint8_t bus, uint16_t subsystem, const std::string &mac) {
  testsupport::ControllerLayout layout;
  layout.model = "x540";
  layout.device = 0x1528;
  layout.subsystem = subsystem;
  layout.revision = 1;
  layout.bus = bus;
  layout.ports = 2;
  layout.nvm = "board-x540-" + std::to_string(bus) + ".bin";
  layout.mac = mac;
  return testsupport::ControllerFunctions(layout);
}

bool OnBus(const json &function, uint8_t bus) {
  return function["location"].get<std::string>().substr(5, 2) == testsupport::Location(bus).substr(5, 2);
}

// The default bench with its X540 (bus 5, NICs 11 and 12) on board 0x0C12,
// and the board's other X540 with the address `partner_mac` on bus
// `partner_bus`: 6 (in place of the 82599) or 0x0A (after every other
// controller); 0 leaves it out.
json BoardBench(uint8_t partner_bus, const std::string &partner_mac = "020000000600") {
  json machine = DefaultMachine();
  json functions = json::array();
  for (json function : machine["functions"]) {
    if (OnBus(function, 5)) function["subsystem"] = HexId(kBoard);
    if (partner_bus == 6 && OnBus(function, 6)) continue;
    functions.push_back(function);
  }
  if (partner_bus != 0)
    for (const json &function : X540Functions(partner_bus, kBoard, partner_mac)) functions.push_back(function);
  machine["functions"] = functions;
  return machine;
}

struct PlaceCase {
  const char *name;
  json (*machine)();
  std::vector<std::string> args;
  std::string said;  // after the NIC list
  int exit_code;
  std::vector<std::string> lans;  // the VPD written on bus 5 (empty: nothing written)
};

const std::vector<std::string> kPlaceWrite = {"/PN=BOARD-PN", "/PCB=B01", "/SN=BOARD"};

std::vector<std::string> WriteOn(const std::string &nic) {
  std::vector<std::string> args = {"/NIC=" + nic};
  args.insert(args.end(), kPlaceWrite.begin(), kPlaceWrite.end());
  return args;
}

// clang-format off
const PlaceCase kPlaceCases[] = {
    {"PartnerRightAfterTheBoard", [] { return BoardBench(6); }, WriteOn("11"),
     "Updated new VPD structure for NIC11 to NIC14 of BOARD-PN\n", 0,
     {"020000000500", "020000000501", "020000000600", "020000000601"}},
    {"ClearNamesTheBoardsNics", [] { return BoardBench(6); }, {"/NIC=12", "/C"},
     "Cleared VPD structure for NIC11 to NIC14.\n", 0, {}},
    {"PartnerElsewhereOnTheBus", [] { return BoardBench(0x0A); }, WriteOn("11"),
     "Error: NIC13 (device 0x10FB, subsystem 0x0003) is not the second controller of NIC11's board (subsystem "
     "0x0C12).\n",
     1, {}},
    {"SecondControllerItself", [] { return BoardBench(6); }, WriteOn("13"),
     "Error: NIC15 (device 0x1521, subsystem 0x0001) is not the second controller of NIC13's board (subsystem "
     "0x0C12).\n",
     1, {}},
    {"PartnerWithAnAddressOfZeros", [] { return BoardBench(6, "000000000000"); }, WriteOn("11"),
     "Error: the NVM gives LAN3 (NIC13) the MAC address 000000000000, an address of all zeros, which no port can "
     "have.\n",
     1, {}},
    {"PartnerWithAMulticastAddress", [] { return BoardBench(6, "010000000600"); }, WriteOn("11"),
     "Error: the NVM gives LAN3 (NIC13) the MAC address 010000000600, a multicast address, which no port can "
     "have.\n",
     1, {}},
    {"NoNicAfterTheBoard",
     [] { return testsupport::Machine({X540Functions(1, kBoard, "020000000100")}); }, WriteOn("1"),
     "Error: the second controller of NIC1's board (subsystem 0x0C12) is not in the list: no NIC follows NIC2.\n", 1,
     {}},
};
// clang-format on

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class DualBoardPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(DualBoardPlace, TheSecondControllerIsTheBoardsOrNothingIsWritten) {
  const PlaceCase &c = GetParam();
  const json machine = c.machine();
  TestBench bench(machine);
  const ProcessResult r = bench.Run(c.args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  EXPECT_EQ(AfterList(r.out), c.said);
  // Only the selected controller is ever written.
  for (const json &controller : bench.Stats().value("controllers", json::array())) {
    const bool written = c.exit_code == 0 && controller.value("location", std::string()) == testsupport::Location(5);
    if (!written) EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u) << controller.dump();
  }
  if (c.lans.empty()) return;
  bench.PowerCycleModels();
  const std::vector<uint16_t> nvm =
      bench.ModelWords(testsupport::Location(5), 0, kX540Vpd + testsupport::kVpdImageWords, true);
  testsupport::DecodedVpd image =
      testsupport::DecodeVpd(testsupport::WordBytes(nvm, kX540Vpd, testsupport::kVpdImageWords));
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.fields["VA"], std::to_string(c.lans.size()));
  for (size_t lan = 0; lan < c.lans.size(); lan++) EXPECT_EQ(image.fields["V" + std::to_string(2 + lan)], c.lans[lan]);
}

INSTANTIATE_TEST_SUITE_P(Benches, DualBoardPlace, testing::ValuesIn(kPlaceCases),
                         [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

// On the dual preset the I350 board (NICs 3 and 4) takes its third and
// fourth addresses from the DAT files; the success line names its own NICs,
// not the X550 board's before it.
TEST(DualBoardPlaceLine, NamesTheBoardsOwnNics) {
  TestBench bench(testsupport::Preset{"dual"});
  bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
  bench.WriteWorkFile("NIC4.DAT", "A0369F1002F1\n");
  const ProcessResult r = bench.Run({"/NIC=3", "/PN=DUAL-PN", "/PCB=D01", "/SN=DUAL"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(AfterList(r.out), "Updated new VPD structure for NIC3 to NIC4 of DUAL-PN\n");
}

// An import on the boards whose third and fourth addresses come from files
// takes them from the file's LAN lines, not from the DAT files beside it: a
// file without them is refused on both boards, and nothing is written.
TEST(DualBoardPlaceImport, AFileWithoutLanLinesIsRefused) {
  TestBench bench(testsupport::Preset{"dual"});
  bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
  bench.WriteWorkFile("NIC4.DAT", "A0369F1002F1\n");
  const std::string id = "ID                                 : Korvanthel Network Adapter\n";
  const std::string pn = "Part Number       - Tag: PN  String: DUAL-PN\n";
  const std::string lan3 = "LAN3 MAC Address  - Tag: V4  String: A0369F1002F0\n";
  for (const std::string nic : {"1", "3"}) {
    for (const auto &[lines, lan] : {std::pair{pn, "LAN3"}, {pn + lan3, "LAN4"}}) {
      SCOPED_TRACE("NIC" + nic + " without " + lan);
      bench.WriteWorkFile("VPDInfo.txt", id + lines);
      const ProcessResult r = bench.Run({"/NIC=" + nic, "/I"});
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_EQ(AfterList(r.out), "VPDInfo.txt: it gives no " + std::string(lan) + " MAC address, and " + lan +
                                      " has no address to keep.\nError importing VPD information.\n");
      for (const json &controller : bench.Stats().value("controllers", json::array()))
        EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u);
    }
  }
}

}  // namespace
}  // namespace e2e
