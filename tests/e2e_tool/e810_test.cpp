// The tool on a simulated two-port E810: write, power cycle and dump, clear,
// import, and a write cut short, through the host binary on a bench made for
// each case, on both Tools transports (PCI revision 2 and 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_tool/run_tool.h"
#include "sim/bench.h"

namespace {

using e2etool::TestBench;
using e2etool::ToolRun;

constexpr char kLocation[] = "0000:01:00.0";

// Both functions share a flash file and a base MAC address, making them two ports of one
// controller. Info expects the second port's address to be the base plus one.
nlohmann::json Machine(uint8_t revision) {
  using sim::bench::Function;
  nlohmann::json functions = nlohmann::json::array();
  functions.push_back(Function("0000:01:00.0", "e810", 0x8086, 0x1592, 0x8086, 0x0001, revision, 0x020000,
                               "e810-01.bin", "001B21A0B0C0"));
  functions.push_back(Function("0000:01:00.1", "e810", 0x8086, 0x1592, 0x8086, 0x0001, revision, 0x020000,
                               "e810-01.bin", "001B21A0B0C0"));
  return nlohmann::json{{"functions", functions}};
}

// Words of the controller's NVM as `tessaline-sim read` shows them.
std::vector<uint16_t> ReadWords(const TestBench &bench, uint32_t word, uint32_t count, bool committed) {
  // Word and count go out in decimal; the offsets and values that come back are parsed as
  // hexadecimal.
  std::vector<std::string> args = {kLocation, std::to_string(word), std::to_string(count)};
  if (committed) args.push_back("--committed");
  ToolRun r = bench.Sim("read", args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<uint16_t> words;
  std::stringstream lines(r.out);
  unsigned offset = 0, value = 0;
  // Lines that do not start with two hexadecimal numbers are skipped, so other text in the output
  // does no harm. The count check below notices when value lines are missing.
  for (std::string line; std::getline(lines, line);)
    if (std::sscanf(line.c_str(), "%x %x", &offset, &value) == 2) words.push_back(static_cast<uint16_t>(value));
  EXPECT_EQ(words.size(), count);
  return words;
}

// What the tool says after the NIC list.
std::string AfterList(const ToolRun &r) {
  // The list ends at the first blank line after this rule, and the text behind both newlines is
  // returned. Without a rule the output comes back marked "(no list)", so a comparison fails and
  // shows what was printed.
  const std::string header = "=== === === ==== ============= ======================================\n";
  size_t list = r.out.find(header);
  if (list == std::string::npos) return "(no list) " + r.out;
  size_t end = r.out.find("\n\n", list);
  return end == std::string::npos ? r.out : r.out.substr(end + 2);
}

// The committed NVM from word 0 on, far enough to hold the TLV area's start
// (one read: each run of tessaline-sim loads the whole flash).
std::vector<uint16_t> Committed(const TestBench &bench) { return ReadWords(bench, 0, 0x3000, true); }

// The top four bits of word 0x18 are the major number and its low byte the minor; the bits between
// are dropped. Word 0x2E is the upper half of the hexadecimal number. With 0x4123, 0x8000 and
// 0x1234 the text is "4.23 0x80001234".
std::string VersionText(const std::vector<uint16_t> &nvm) {
  char text[32];
  std::snprintf(text, sizeof(text), "%x.%02X 0x%04X%04X", nvm[0x18] >> 12, nvm[0x18] & 0xFF, nvm[0x2E], nvm[0x2D]);
  return text;
}

// Builds the exact text of VPDInfo.txt for this bench. Values must not be longer than 32, 6 and 20
// characters, because the padding width is an unsigned difference that would wrap. "A1" as PCB
// version gets four blanks.
std::string Info(const std::string &pn, const std::string &pcb, const std::string &sn, const std::string &version) {
  // A value that was given is padded to its field; an empty one stays empty.
  auto pad = [](const std::string &s, size_t width) { return s.empty() ? s : s + std::string(width - s.size(), ' '); };
  return "ID                                 : Korvanthel Network Adapter\n"
         "Part Number       - Tag: PN  String: " + pad(pn, 32) + "\n"
         "PCB Version       - Tag: V1  String: " + pad(pcb, 6) + "\n"
         "Serial Number     - Tag: SN  String: " + pad(sn, 20) + "\n"
         "EEPROM Version    - Tag: V0  String: " + version + "\n"
         "Total LAN         - Tag: VA  String: 2\n"
         "LAN1 MAC Address  - Tag: V2  String: 001B21A0B0C0\n"
         "LAN2 MAC Address  - Tag: V3  String: 001B21A0B0C1\n"
         "LAN3 MAC Address  - Tag: V4  String:             \n"
         "LAN4 MAC Address  - Tag: V5  String:             \n"
         "NIC Slot Info     - Tag: VB  Type  : 0x00   Id  : 0x00\n"
         "\n";
}

// After a clear the tags are missing as well as the values, so this is not the same as Info with
// empty strings. The tests compare the whole text, blanks included.
const std::string kEmptyInfo =
    "ID                                 : \n"
    "Part Number       - Tag:   String: \n"
    "PCB Version       - Tag:   String: \n"
    "Serial Number     - Tag:   String: \n"
    "EEPROM Version    - Tag:   String: \n"
    "Total LAN         - Tag:   String: \n"
    "LAN1 MAC Address  - Tag:   String: \n"
    "LAN2 MAC Address  - Tag:   String: \n"
    "LAN3 MAC Address  - Tag:   String: \n"
    "LAN4 MAC Address  - Tag:   String: \n"
    "NIC Slot Info - Tag:   Type  :    Id  : \n"
    "\n";

// The VPD TLV's data address, found in the committed NVM the way the
// firmware's layout defines it: word 0x40 names the TLV area.
uint16_t VpdTlvData(const std::vector<uint16_t> &nvm) {
  // The first word of the area is its length, so the entries start one word later.
  uint32_t pos = nvm.at(0x40) + 1u;
  // The walk stops after 64 entries or at the end of the image, so damaged lengths cannot keep it
  // going or take it outside the vector.
  for (int i = 0; i < 64 && pos + 1 < nvm.size(); i++) {
    if (nvm[pos] == 0x2F) return static_cast<uint16_t>(pos + 2);
    // The step covers the type word, the length word and the data. An entry of length zero still
    // moves on by two.
    pos += nvm[pos + 1] + 2u;
  }
  // This marks the test as failed but lets it run on with address 0.
  ADD_FAILURE() << "no VPD TLV";
  return 0;
}

// Gives the bytes VPDbin.bin should have: 0x61 words with the low byte first, so 0x4E50 becomes
// 0x50 0x4E, then one closing byte. That is 194 plus 1, or 195 in all.
std::string ImageBytes(const std::vector<uint16_t> &nvm, uint32_t offset) {
  std::string bytes;
  for (uint32_t k = 0; k < 0x61 && offset + k < nvm.size(); k++) {
    bytes.push_back(static_cast<char>(nvm[offset + k] & 0xFF));
    bytes.push_back(static_cast<char>(nvm[offset + k] >> 8));
  }
  bytes.push_back('\xFF');  // the dump's 195th byte: never in the NVM
  return bytes;
}

// The parameter is the PCI revision. The fixture holds nothing, as each test builds its own
// TestBench from it.
class E810Road : public testing::TestWithParam<int> {};

TEST_P(E810Road, WritePowerCycleDump) {
  TestBench bench(Machine(static_cast<uint8_t>(GetParam())));
  ToolRun w = bench.Run({"/NIC=1", "/PN=PN-E810", "/PCB=A1", "/SN=SN0001"});
  EXPECT_EQ(w.exit_code, 0) << w.err;
  EXPECT_EQ(AfterList(w), "Updated new VPD structure for NIC1 to NIC2 of PN-E810\n");
  // The run gave back everything it took and never reached memory it did not map.
  const nlohmann::json stats = nlohmann::json::parse(std::ifstream(bench.BenchDir() / "stats.json"));
  EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
  EXPECT_EQ(stats.at("dma_faults"), 0);

  ASSERT_EQ(bench.Sim("power-cycle").exit_code, 0);
  // The write went through NIC 1 and the dump goes through NIC 2, which shows that both ports see
  // one record.
  ToolRun d = bench.Run({"/NIC=2", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.err;
  const std::vector<uint16_t> nvm = Committed(bench);
  // The version is worked out from the same committed image, so the expected text does not depend
  // on a fixed firmware version.
  const std::string info = Info("PN-E810", "A1", "SN0001", VersionText(nvm));
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), info);
  // The screen must show the same text as the file, between the heading and the closing message.
  EXPECT_EQ(AfterList(d), "VPD.\n" + info + "VPD structure is saved in file VPDInfo.txt.\n");

  const uint16_t vpd = VpdTlvData(nvm);
  // The pointer in word 0x2F is checked against the address found by walking the TLVs, so the two
  // ways to the area must agree.
  EXPECT_EQ(nvm[0x2F], vpd);
  EXPECT_EQ(bench.ReadWorkFile("VPDbin.bin"), ImageBytes(nvm, vpd));
  EXPECT_NE(bench.Sim("show").out.find("committed checksum valid"), std::string::npos);
}

TEST_P(E810Road, ClearThenDumpShowsEmptyForm) {
  TestBench bench(Machine(static_cast<uint8_t>(GetParam())));
  // There must be a record first, or the clear would have nothing to prove.
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=AB"}).exit_code, 0);
  ToolRun c = bench.Run({"/NIC=2", "/C"});
  EXPECT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(AfterList(c), "Cleared VPD structure for NIC1 to NIC2.\n");
  ASSERT_EQ(bench.Sim("power-cycle").exit_code, 0);
  // A pointer of 0xFFFF marks that there is no VPD, and it has to survive the power cycle.
  EXPECT_EQ(ReadWords(bench, 0x2F, 1, true).at(0), 0xFFFF);
  ToolRun d = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.err;
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), kEmptyInfo);
  EXPECT_EQ(bench.ReadWorkFile("VPDbin.bin"), std::string(195, '\xFF'));
  EXPECT_NE(bench.Sim("show").out.find("committed checksum valid"), std::string::npos);
}

TEST_P(E810Road, DumpThenImportReproducesFullWidthValues) {
  TestBench bench(Machine(static_cast<uint8_t>(GetParam())));
  // Each value fills its field exactly, so no padding can hide a lost last character.
  const std::string pn(32, 'P'), pcb = "ABC123", sn(20, 'S');
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=" + pn, "/PCB=" + pcb, "/SN=" + sn, "/D"}).exit_code, 0);
  const std::string dumped = bench.ReadWorkFile("VPDInfo.txt");
  // The clear removes the old record, so the final dump can only match if the import really wrote
  // it. VPDInfo.txt stays behind as the import's input.
  ASSERT_EQ(bench.Run({"/NIC=1", "/C"}).exit_code, 0);

  ToolRun i = bench.Run({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 0) << i.err;
  // The message shows only 31 of the 32 characters. The comparison of the two dumps below proves
  // that the full value was stored.
  EXPECT_EQ(AfterList(i), "Updated new VPD structure for NIC1 to NIC2 of " + pn.substr(0, 31) + "\n");
  ASSERT_EQ(bench.Sim("power-cycle").exit_code, 0);
  ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), dumped);
}

TEST_P(E810Road, WriteCutShortKeepsThePreviousVpd) {
  TestBench bench(Machine(static_cast<uint8_t>(GetParam())));
  // No PCB version is given, so the final check expects that field to be empty, not padded.
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=FIRST", "/SN=1"}).exit_code, 0);
  // Power is lost in the middle of the 97 word writes.
  ASSERT_EQ(bench.Sim("fault", {kLocation, "power-loss", "40"}).exit_code, 0);
  ToolRun w = bench.Run({"/NIC=1", "/PN=SECOND", "/SN=2"});
  EXPECT_EQ(w.exit_code, 1) << w.err;
  // Only the fixed start of the message is compared; the error text after it is left open.
  const std::string failed = "Write VPD structure Failed. -Error : ";
  EXPECT_NE(AfterList(w).find(failed), std::string::npos) << AfterList(w);
  EXPECT_EQ(AfterList(w).find("Updated"), std::string::npos);

  // The fault has to go before the power cycle and the dump, or it would still be in force while
  // the result is examined.
  ASSERT_EQ(bench.Sim("fault", {kLocation, "clear"}).exit_code, 0);
  ASSERT_EQ(bench.Sim("power-cycle").exit_code, 0);
  ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), Info("FIRST", "", "1", VersionText(Committed(bench))));
  EXPECT_NE(bench.Sim("show").out.find("committed checksum valid"), std::string::npos);
}

TEST_P(E810Road, ImportOfAMissingFileChangesNothing) {
  TestBench bench(Machine(static_cast<uint8_t>(GetParam())));
  // No dump has run on this new bench, so there is no VPDInfo.txt to import.
  ToolRun i = bench.Run({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 1);
  EXPECT_EQ(AfterList(i), "Error reading file VPDInfo.txt.\nNot able to import VPD information.\n");
  // The exit code alone would not show a partial write, so the simulator is asked whether anything
  // uncommitted is left.
  EXPECT_NE(bench.Sim("show").out.find("no volatile changes"), std::string::npos) << bench.Sim("show").out;
}

// The cases are named "Revision2" and "Revision0" after the parameter.
INSTANTIATE_TEST_SUITE_P(Transports, E810Road, testing::Values(2, 0),
                         [](const auto &info) { return "Revision" + std::to_string(info.param); });

}  // namespace
