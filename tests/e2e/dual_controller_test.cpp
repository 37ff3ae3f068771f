// Dual-controller I350 boards end to end: the board with subsystem 0x0C1B
// keeps its third and fourth LAN addresses in NIC3.DAT and NIC4.DAT (or takes
// them from an imported VPDInfo.txt); on the board 0x0C11 they are the first
// two addresses of the second controller's MAC chain (an X710-style NVM).
// The write covers all four LANs and lands in the selected I350 alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kVpdArea = 0x1700;
constexpr uint32_t kImageWords = testsupport::kVpdImageWords;

// The selected two-port I350 of a board with this subsystem ID, on bus 1.
testsupport::ControllerLayout BoardI350(uint16_t subsystem) {
  testsupport::ControllerLayout layout;
  layout.model = "i350";
  layout.device = 0x1521;
  layout.subsystem = subsystem;
  layout.revision = 0x01;
  layout.ports = 2;
  layout.mac = "A0369F100200";
  return layout;
}

json DatBoard() { return testsupport::Machine({testsupport::ControllerFunctions(BoardI350(0x0C1B))}); }

json ChainBoard() {
  testsupport::ControllerLayout x710;
  x710.model = "x710";
  x710.device = 0x1572;
  x710.subsystem = 0x0C11;
  x710.revision = 0x02;
  x710.bus = 2;
  x710.ports = 2;
  x710.mac = "001B21AB0010";
  return testsupport::Machine(
      {testsupport::ControllerFunctions(BoardI350(0x0C11)), testsupport::ControllerFunctions(x710)});
}

testsupport::DecodedVpd Image(const TestBench &bench) {
  const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(1), 0, kVpdArea + kImageWords, true);
  EXPECT_EQ(nvm.at(0x2F), kVpdArea);
  return testsupport::DecodeVpd(testsupport::WordBytes(nvm, kVpdArea, kImageWords));
}

// Where a board keeps its third and fourth LAN addresses: what the write
// puts into V4 and V5.
struct FourLanBoard {
  const char *name;
  json (*machine)();
  bool dat_files;  // NIC3.DAT and NIC4.DAT are given
  bool second;     // the board's second controller (only read) is on the bench
  const char *lan3, *lan4;
  const char *board;  // the board's own NICs, as the success line names them
};

class DualControllerI350 : public testing::TestWithParam<FourLanBoard> {};

TEST_P(DualControllerI350, TheWriteCoversFourLansAndLandsInTheSelectedController) {
  const FourLanBoard &board = GetParam();
  TestBench bench(board.machine());
  if (board.dat_files) {
    bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
    bench.WriteWorkFile("NIC4.DAT", "A0369F1002F1\n");
  }
  const bool second = board.second;
  const std::vector<uint16_t> second_before =
      second ? bench.ModelWords(testsupport::Location(2), 0, 0x800, true) : std::vector<uint16_t>();
  const ProcessResult w = bench.Run({"/NIC=2", "/PN=DUAL-PN", "/PCB=D01", "/SN=DUAL"});
  EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
  EXPECT_NE(w.out.find("Updated new VPD structure for " + std::string(board.board) + " of DUAL-PN\n"),
            std::string::npos)
      << w.out;
  bench.PowerCycleModels();
  testsupport::DecodedVpd image = Image(bench);
  EXPECT_TRUE(image.well_formed) << image.error;
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.fields["VA"], "4");
  EXPECT_EQ(image.fields["V2"], "A0369F100200");
  EXPECT_EQ(image.fields["V3"], "A0369F100201");
  EXPECT_EQ(image.fields["V4"], board.lan3);
  EXPECT_EQ(image.fields["V5"], board.lan4);
  // A second controller on the board is only read.
  if (second) EXPECT_EQ(bench.ModelWords(testsupport::Location(2), 0, 0x800, true), second_before);

  // The dump reads the same addresses back.
  const ProcessResult d = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
  const std::string info = bench.ReadWorkFile("VPDInfo.txt");
  for (const char *mac : {"A0369F100200", "A0369F100201", board.lan3, board.lan4})
    EXPECT_NE(info.find(mac), std::string::npos) << mac << "\n" << info;
}

INSTANTIATE_TEST_SUITE_P(Boards, DualControllerI350,
                         testing::Values(FourLanBoard{"DatFiles", DatBoard, true, false, "A0369F1002F0", "A0369F1002F1",
                                                      "NIC1 to NIC2"},
                                         FourLanBoard{"SecondControllersMacChain", ChainBoard, false, true,
                                                      "001B21AB0010", "001B21AB0011", "NIC1 to NIC4"}),
                         [](const testing::TestParamInfo<FourLanBoard> &info) { return info.param.name; });

// What a run said: after the NIC list, or for a refused command line (exit
// code 3) what came before the list, the banner left out.
std::string Said(const ProcessResult &r) {
  if (r.exit_code != 3) return AfterList(r.out);
  const size_t banner = r.out.find("Using: ");
  const size_t after_banner = r.out.find("\n\n", banner);
  const size_t list = r.out.find("NIC Bus Dev");
  if (banner == std::string::npos || after_banner == std::string::npos || list == std::string::npos) return r.out;
  return r.out.substr(0, banner) + r.out.substr(after_banner + 2, list - after_banner - 2);
}

// Operators' input that gives no address or no valid value: each is refused
// with a message naming the option, the file (or its line), exit code 3 for
// an option and 1 for a file, and not one NVM word changes. One bench serves
// every case: none of them writes.
TEST(RefusedInputFiles, LeaveEveryNvmWordAsItWas) {
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string file, contents;  // the file the case writes (NIC3.DAT is always given, NIC4.DAT named here)
    std::string said;
    int exit_code = 1;
    const char *link_to = nullptr;  // the file is a symbolic link to this instead
  };
  const std::string not_one = " does not hold one MAC address of 12 hexadecimal digits";
  const std::string bad_dat = not_one + ".\n";
  const std::vector<std::string> write = {"/NIC=1", "/PN=DUAL-PN", "/PCB=D01", "/SN=DUAL"};
  const std::vector<std::string> import = {"/NIC=1", "/I"};
  const std::string id = "ID                                 : Korvanthel Network Adapter\n";
  const std::string pn = "Part Number       - Tag: PN  String: ";
  const std::string not_imported = "Not able to import VPD information.\n";
  const std::string lan4 = "A0369F1002F1\n";
  const std::string lan4_failed = "Failed to write LAN4 MAC address.\n";
  // A VPDInfo.txt with good values and addresses but for LAN3 (line 5).
  auto WithLan3 = [&](const std::string &lan3) {
    return id + pn + "DUAL-PN\n" + "LAN1 MAC Address  - Tag: V2  String: A0369F100200\n" +
           "LAN2 MAC Address  - Tag: V3  String: A0369F100201\n" + "LAN3 MAC Address  - Tag: V4  String: " + lan3 +
           "\n" + "LAN4 MAC Address  - Tag: V5  String: A0369F1002F1\n";
  };
  auto NotPrintable = [](const std::string &option, const std::string &character) {
    return "Error: Value of " + option + " holds " + character + ", which is not a printable ASCII character.\n\n";
  };
  auto HoldsEquals = [](const std::string &option) {
    return "Error: Value of " + option + " holds \"=\", which a value cannot hold.\n\n";
  };
  auto Bad = [](const std::string &shown) { return "Error: Bad command line parameter \"" + shown + "\"\n\n"; };
  // clang-format off
  const Case cases[] = {
      {"empty NIC4.DAT", write, "NIC4.DAT", "", "NIC4.DAT" + bad_dat + "Failed to write LAN4 MAC address.\n"},
      {"NIC4.DAT AB", write, "NIC4.DAT", "AB", "NIC4.DAT" + bad_dat + "Failed to write LAN4 MAC address.\n"},
      {"NIC4.DAT not hex", write, "NIC4.DAT", "ZZZZZZZZZZZZ", "NIC4.DAT" + bad_dat + "Failed to write LAN4 MAC address.\n"},
      {"NIC4.DAT of 100 KB", write, "NIC4.DAT", std::string(100 * 1024, 'F'),
       "NIC4.DAT" + not_one + ": it is longer than 64 bytes.\n" + lan4_failed},
      {"NIC4.DAT missing", write, "", "", "Error reading file NIC4.DAT: No such file or directory.\nFailed to write LAN4 MAC address.\n"},
      {"import of only the identifier", import, "VPDInfo.txt", id,
       "VPDInfo.txt: it gives no part number, PCB version or serial number.\n" + not_imported},
      {"import of a 200-character part number", import, "VPDInfo.txt", id + pn + std::string(200, 'P') + "\n",
       "VPDInfo.txt line 2: the part number is longer than 32 characters.\n" + not_imported},
      {"import of a zero byte", import, "VPDInfo.txt", id + pn + std::string("A\0B\n", 4),
       "VPDInfo.txt line 2: the value holds a character that is not printable.\n" + not_imported},
      {"import of a control character", import, "VPDInfo.txt", id + pn + "A\x07" "B\n",
       "VPDInfo.txt line 2: the value holds a character that is not printable.\n" + not_imported},
      {"import of a byte above 0x7E", import, "VPDInfo.txt", id + pn + "A\xE9\n",
       "VPDInfo.txt line 2: the value holds a character that is not printable.\n" + not_imported},
      {"NIC4.DAT with a byte-order mark", write, "NIC4.DAT", "\xEF\xBB\xBF" "A0369F1002F1\n",
       "NIC4.DAT" + not_one + ": it begins with a byte-order mark; save it as ASCII text.\n" + lan4_failed},
      {"NIC4.DAT in UTF-16", write, "NIC4.DAT", std::string("\xFF\xFE" "A\0" "0\0" "3\0" "6\0", 10),
       "NIC4.DAT" + not_one + ": it is UTF-16 text; save it as ASCII text.\n" + lan4_failed},
      {"NIC4.DAT of 65 bytes", write, "NIC4.DAT", "A0369F1002F1" + std::string(53, ' '),
       "NIC4.DAT" + not_one + ": it is longer than 64 bytes.\n" + lan4_failed},
      {"NIC4.DAT multicast", write, "NIC4.DAT", "011B21AABB03\n",
       "NIC4.DAT holds 011B21AABB03, a multicast address, which no port can have.\n" + lan4_failed},
      {"NIC4.DAT all zeros", write, "NIC4.DAT", "000000000000\n",
       "NIC4.DAT holds 000000000000, an address of all zeros, which no port can have.\n" + lan4_failed},
      {"NIC4.DAT all ones", write, "NIC4.DAT", "FFFFFFFFFFFF\n",
       "NIC4.DAT holds FFFFFFFFFFFF, the broadcast address, which no port can have.\n" + lan4_failed},
      // An import takes all four LAN lines on this board: each holds an
      // address a port can have.
      {"import of LAN3 001B21", import, "VPDInfo.txt", WithLan3("001B21"),
       "VPDInfo.txt line 5: the LAN3 MAC address is not 12 hexadecimal digits.\n" + not_imported},
      {"import of LAN3 GGGGGGGGGGGG", import, "VPDInfo.txt", WithLan3("GGGGGGGGGGGG"),
       "VPDInfo.txt line 5: the LAN3 MAC address is not 12 hexadecimal digits.\n" + not_imported},
      {"import of an empty LAN3", import, "VPDInfo.txt", WithLan3(""),
       "VPDInfo.txt line 5: the LAN3 MAC address is not 12 hexadecimal digits.\n" + not_imported},
      {"import of LAN3 zz1B21AABB03", import, "VPDInfo.txt", WithLan3("zz1B21AABB03"),
       "VPDInfo.txt line 5: the LAN3 MAC address is not 12 hexadecimal digits.\n" + not_imported},
      {"import of a multicast LAN3", import, "VPDInfo.txt", WithLan3("011B21AABB03"),
       "VPDInfo.txt line 5: the LAN3 MAC address 011B21AABB03 is a multicast address, which no port can have.\n" +
           not_imported},
      {"import of LAN3 all zeros", import, "VPDInfo.txt", WithLan3("000000000000"),
       "VPDInfo.txt line 5: the LAN3 MAC address 000000000000 is an address of all zeros, which no port can have.\n" +
           not_imported},
      {"import of LAN3 all ones", import, "VPDInfo.txt", WithLan3("FFFFFFFFFFFF"),
       "VPDInfo.txt line 5: the LAN3 MAC address FFFFFFFFFFFF is the broadcast address, which no port can have.\n" +
           not_imported},
      // Twelve blanks keep the address the NVM holds; LAN4 of this board has
      // none in the NVM, so the import stops rather than write zeros.
      {"import of a blank LAN4", import, "VPDInfo.txt",
       id + pn + "DUAL-PN\n" + "LAN1 MAC Address  - Tag: V2  String: A0369F100200\n" +
           "LAN2 MAC Address  - Tag: V3  String: A0369F100201\n" +
           "LAN3 MAC Address  - Tag: V4  String: A0369F1002F0\n" + "LAN4 MAC Address  - Tag: V5  String: " +
           std::string(12, ' ') + "\n",
       "VPDInfo.txt line 6: the LAN4 MAC address is blank, and LAN4 has no address to keep.\n"
       "Error importing VPD information.\n"},
      // A LAN line left out is refused as a blank one is: LAN3 and LAN4 have
      // no address to keep.
      {"import without the LAN lines", import, "VPDInfo.txt", id + pn + "DUAL-PN\n",
       "VPDInfo.txt: it gives no LAN3 MAC address, and LAN3 has no address to keep.\n"
       "Error importing VPD information.\n"},
      {"import without the LAN4 line", import, "VPDInfo.txt",
       id + pn + "DUAL-PN\n" + "LAN3 MAC Address  - Tag: V4  String: A0369F1002F0\n",
       "VPDInfo.txt: it gives no LAN4 MAC address, and LAN4 has no address to keep.\n"
       "Error importing VPD information.\n"},
      {"import of UTF-16", import, "VPDInfo.txt", testsupport::Utf16Text(WithLan3("A0369F1002F0")),
       "VPDInfo.txt: it is UTF-16 text; save it as ASCII text.\n" + not_imported},
      {"import of a value that keeps the padding", import, "VPDInfo.txt",
       id + pn + "DUAL-PN-2" + std::string(30, ' ') + "\n",
       "VPDInfo.txt line 2: the part number is longer than 32 characters (39, the last 30 of them blanks: trailing "
       "blanks count).\n" + not_imported},
      // A device that never ends is not a file: refused unread.
      {"import of a device that never ends", import, "VPDInfo.txt", "",
       "Error reading file VPDInfo.txt: Is a device.\n" + not_imported, 1, "/dev/zero"},
      // The command line takes what the import takes: printable ASCII. Both DAT
      // files are good: only the option stands in the write's way.
      {"/PN with a control character", {"/NIC=1", "/PN=A\x01" "B", "/PCB=D01"}, "NIC4.DAT", lan4,
       NotPrintable("/PN", "U+0001") + Bad("/PN=A\\x01B"), 3},
      {"/SN with an escape sequence", {"/NIC=1", "/PN=DUAL-PN", "/SN=X\x1b[2JY"}, "NIC4.DAT", lan4,
       NotPrintable("/SN", "U+001B") + Bad("/SN=X\\x1B[2JY"), 3},
      {"/PN with letters beyond ASCII", {"/NIC=1", "/PN=\xC3\x9Cn\xC3\xAF"}, "NIC4.DAT", lan4,
       NotPrintable("/PN", "U+00DC") + Bad("/PN=\\xC3\\x9Cn\\xC3\\xAF"), 3},
      {"/PCB with a character beyond 8 bits", {"/NIC=1", "/PCB=\xE2\x82\xAC"}, "NIC4.DAT", lan4,
       NotPrintable("/PCB", "U+20AC") + Bad("/PCB=\\xE2\\x82\\xAC"), 3},
      // Only the text after the last "=" would be written, not what was typed.
      {"/PN holding =", {"/NIC=1", "/PN=A=B"}, "NIC4.DAT", lan4, HoldsEquals("/PN") + Bad("/PN=A=B"), 3},
      {"/SN holding =", {"/NIC=1", "/PN=DUAL-PN", "/SN=SN=12345"}, "NIC4.DAT", lan4,
       HoldsEquals("/SN") + Bad("/SN=SN=12345"), 3},
      // A dump writes a byte it cannot show, and a backslash, as \xNN: that
      // text is the dump's, never a value.
      {"import of a dumped escape", import, "VPDInfo.txt", id + pn + "A\\x0AB\n",
       "VPDInfo.txt line 2: the part number holds \\x0A, a dump's escape for a byte, not text.\n" + not_imported},
      {"import of a dumped backslash", import, "VPDInfo.txt", id + "Serial Number     - Tag: SN  String: S\\x5c1\n",
       "VPDInfo.txt line 2: the serial number holds \\x5c, a dump's escape for a byte, not text.\n" + not_imported},
  };
  // clang-format on
  TestBench bench(DatBoard());
  const std::vector<uint16_t> before = bench.ModelWords(testsupport::Location(1), 0, kVpdArea + kImageWords, false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bench.work() / "NIC4.DAT");
    std::filesystem::remove(bench.work() / "VPDInfo.txt");
    bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
    if (c.link_to != nullptr)
      std::filesystem::create_symlink(c.link_to, bench.work() / c.file);
    else if (!c.file.empty())
      bench.WriteWorkFile(c.file, c.contents);
    const ProcessResult r = bench.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(Said(r), c.said);
    for (const nlohmann::json &controller : bench.Stats().value("controllers", nlohmann::json::array()))
      EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u);
  }
  EXPECT_EQ(bench.ModelWords(testsupport::Location(1), 0, kVpdArea + kImageWords, false), before);
}

TEST(DualControllerImport, AnImportTakesTheAddressesFromTheVpdFile) {
  TestBench bench(DatBoard());
  bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
  bench.WriteWorkFile("NIC4.DAT", "A0369F1002F1\n");
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=DUAL-PN", "/PCB=D01", "/SN=DUAL", "/D"}).exit_code, 0);
  std::string info = bench.ReadWorkFile("VPDInfo.txt");
  for (const auto &[from, to] : {std::pair{std::string("A0369F1002F0"), std::string("A0369F1002E0")},
                                 {std::string("A0369F1002F1"), std::string("A0369F1002E1")}})
    info.replace(info.find(from), from.size(), to);
  bench.WriteWorkFile("VPDInfo.txt", info);
  const ProcessResult i = bench.Run({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 0) << i.out << i.err;
  bench.PowerCycleModels();
  testsupport::DecodedVpd image = Image(bench);
  EXPECT_EQ(image.fields["V4"], "A0369F1002E0");
  EXPECT_EQ(image.fields["V5"], "A0369F1002E1");
  EXPECT_EQ(image.fields["PN"].substr(0, 7), "DUAL-PN");
}

// The board test opens the adapter before the action does. When that first
// open is short of memory and the action's own open is not, the write still
// covers the board's four LANs, or fails and changes nothing: never a
// two-LAN VPD on a four-LAN board.
TEST(DualControllerMemory, AFailedBoardTestOpenNeverHalvesTheBoard) {
  TestBench bench(DatBoard());
  bench.WriteWorkFile("NIC3.DAT", "A0369F1002F0\n");
  bench.WriteWorkFile("NIC4.DAT", "A0369F1002F1\n");
  // The list alone (a NIC the bench does not have opens nothing), then the
  // list with the two opens of a run that asks for nothing: the board test's
  // open takes the first half of the rest.
  bench.Run({"/NIC=9"});
  const uint64_t list = AllocationCount(bench.Stats());
  ASSERT_EQ(bench.Run({"/NIC=1"}).exit_code, 0);
  const uint64_t opens = AllocationCount(bench.Stats()) - list;
  ASSERT_GT(opens, 0u);
  ASSERT_EQ(opens % 2, 0u);
  const json clean = DatBoard();
  const std::vector<uint16_t> before = bench.ModelWords(testsupport::Location(1), 0, kVpdArea + kImageWords, true);
  for (uint64_t nth = list + 1; nth <= list + opens / 2; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    json machine = clean;
    machine["faults"] = json::array({{{"kind", "alloc-fail"}, {"nth", nth}, {"memory", "any"}}});
    bench.SetMachine(machine);
    const ProcessResult w = bench.Run({"/NIC=1", "/PN=DUAL-PN", "/PCB=D01", "/SN=S" + std::to_string(nth)});
    bench.SetMachine(clean);
    bench.PowerCycleModels();
    if (w.exit_code != 0) {
      EXPECT_EQ(w.exit_code, 1) << w.out << w.err;
      EXPECT_EQ(bench.ModelWords(testsupport::Location(1), 0, kVpdArea + kImageWords, true), before);
      continue;
    }
    EXPECT_NE(w.out.find("Updated new VPD structure for NIC1 to NIC2 of DUAL-PN\n"), std::string::npos) << w.out;
    testsupport::DecodedVpd image = Image(bench);
    EXPECT_EQ(image.fields["VA"], "4");
    EXPECT_EQ(image.fields["V5"], "A0369F1002F1");
  }
}

}  // namespace
}  // namespace e2e
