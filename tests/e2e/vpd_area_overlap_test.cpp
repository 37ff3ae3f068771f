// NVM images whose own pointers aim the VPD area at words that hold
// something else (the checksum, a port's address, the capability word, the
// E810's preserved words and factory-settings pointer), each with valid
// checksums as a programmer would leave them: a write, an import or a clear
// is refused naming the word, and not one NVM word changes; a dump shows the
// area and says what it overlaps. An E810 PFA whose first VPD TLV is too
// short for the image holds no VPD area: refused the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/models/common/aq_nvm.h"
#include "sim/models/e810/e810_factory_image.h"
#include "sim/models/e810/e810_nvm.h"
#include "sim/models/tengig/tengig_nvm.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

constexpr uint32_t kX550NvmWords = 4096;

// One controller at bus 1, its first port's address 001B21AB0010.
json OneController(const char *model, uint16_t device, uint8_t revision, uint32_t ports, const json &extra) {
  testsupport::ControllerLayout layout;
  layout.model = model;
  layout.device = device;
  layout.subsystem = 0x0001;
  layout.revision = revision;
  layout.ports = ports;
  layout.extra = extra;
  layout.mac = "001B21AB0010";
  return testsupport::Machine({testsupport::ControllerFunctions(layout)});
}

json OverlapX550Machine() { return OneController("x550", 0x1563, 1, 2, {{"nvm_size_code", 6}}); }
json OverlapE810Machine() { return OneController("e810", 0x1592, 2, 2, {{"flash_size", "0x200000"}}); }
json OverlapX710Machine() { return OneController("x710", 0x1572, 2, 4, json::object()); }

// The words of an NVM file, low byte first, and back.
std::vector<uint16_t> FileWords(const std::string &bytes, size_t count) {
  std::vector<uint16_t> words(count);
  std::memcpy(words.data(), bytes.data(), 2 * count);
  return words;
}
std::string WithWords(std::string bytes, const std::vector<uint16_t> &words) {
  std::memcpy(bytes.data(), words.data(), 2 * words.size());
  return bytes;
}

// The X550's NVM file is its committed image: word 0x2F set, the checksum
// made right again by the model's own rule.
void SetX550VpdPointer(const TestBench &bench, uint16_t pointer) {
  const auto file = bench.bench() / "x550-01.bin";
  const std::string bytes = testsupport::ReadFile(file);
  std::vector<uint16_t> words = FileWords(bytes, kX550NvmWords);
  words[sim::tengig::kWordVpdPointer] = pointer;
  words[sim::tengig::kWordChecksum] = static_cast<uint16_t>(
      sim::tengig::ComputeChecksum(sim::tengig::ChecksumRule::kX550, words.data(), kX550NvmWords));
  testsupport::WriteFile(file, WithWords(bytes, words));
}

// The shadow RAM of the firmware-queue controllers is flash bank 0: the
// words changed and the checksum made right by the model's own rule.
void EditBankZero(const TestBench &bench, const char *file_name, void (*edit)(std::vector<uint16_t> &sr)) {
  const auto file = bench.bench() / file_name;
  const std::string bytes = testsupport::ReadFile(file);
  std::vector<uint16_t> sr = FileWords(bytes, sim::aq::kSrWords);
  edit(sr);
  sr[sim::aq::kWordChecksum] = sim::aq::ComputeSrChecksum(sr.data(), sim::aq::kSrWords);
  testsupport::WriteFile(file, WithWords(bytes, sr));
}

// The factory PFA's TLVs other than the VPD TLV (MAC block, PBA, boot
// configuration, ...), as they are.
std::vector<uint16_t> TlvsOtherThanVpd(const std::vector<uint16_t> &sr) {
  const uint32_t from = sr[sim::e810::kWordPfaPointer];
  std::vector<uint16_t> others;
  for (uint32_t at = from + 1; at + 1 < from + sr[from];) {
    const uint32_t length = sr[at + 1];
    if (sr[at] != sim::e810::factory::kTlvVpd)
      others.insert(others.end(), sr.begin() + at, sr.begin() + at + 2 + length);
    at += 2 + length;
  }
  return others;
}

// The E810's PFA moved to word `pfa` with the VPD TLV first (its data from
// pfa + 3 on, the words there left as they were) and the other TLVs after it.
void MovePfaTo(std::vector<uint16_t> &sr, uint32_t pfa) {
  namespace factory = sim::e810::factory;
  const std::vector<uint16_t> others = TlvsOtherThanVpd(sr);
  const uint32_t after_vpd = pfa + 3 + factory::kVpdWords;
  sr[sim::e810::kWordPfaPointer] = static_cast<uint16_t>(pfa);
  sr[pfa + 1] = factory::kTlvVpd;
  sr[pfa + 2] = factory::kVpdWords;
  std::copy(others.begin(), others.end(), sr.begin() + after_vpd);
  sr[pfa] = static_cast<uint16_t>(after_vpd + others.size() - pfa);
}

// At word 0x30 the VPD data covers words 0x33-0x93, among them the checksum
// and the PFA pointer itself.
void MovePfaTo0x30(std::vector<uint16_t> &sr) { MovePfaTo(sr, 0x30); }

// At word 0x48 it covers words 0x4B-0xAB: the preserved words 0x4D and 0x4E
// and the factory-settings pointer 0x61, past the header's last word 0x47.
void MovePfaTo0x48(std::vector<uint16_t> &sr) { MovePfaTo(sr, 0x48); }

// The PFA where it was, a VPD TLV too short for the image first (16 words,
// all 0xFFFF), then the other TLVs and the factory's full VPD TLV.
void ShortVpdTlvFirst(std::vector<uint16_t> &sr) {
  namespace factory = sim::e810::factory;
  constexpr uint16_t kShortWords = 16;
  const uint32_t pfa = sr[sim::e810::kWordPfaPointer];
  std::vector<uint16_t> tlvs = {factory::kTlvVpd, kShortWords};
  tlvs.insert(tlvs.end(), kShortWords, 0xFFFF);
  tlvs.insert(tlvs.end(), sr.begin() + pfa + 1, sr.begin() + pfa + sr[pfa]);
  std::copy(tlvs.begin(), tlvs.end(), sr.begin() + pfa + 1);
  sr[pfa] = static_cast<uint16_t>(1 + tlvs.size());
}

// The X710's capability pointer (word 0x08) aimed so that the capability
// word is the VPD area's first word (0x0323 + 0xE7 = 0x40A).
void CapabilityOnTheVpdArea(std::vector<uint16_t> &sr) { sr[0x08] = 0x0323; }

struct OverlapCase {
  const char *name;
  json (*machine)();
  void (*craft)(const TestBench &bench);
  std::vector<std::string> args;
  std::string said;  // after the NIC list
  int exit_code;
};

const std::vector<std::string> kOverlapWrite = {"/NIC=1", "/PN=PN-OVER", "/PCB=A1", "/SN=S1"};

std::string OverlapSaid(const std::string &overlap) { return overlap + "\n"; }

// clang-format off
const OverlapCase kOverlapCases[] = {
    {"X550PointerOnTheMacAddresses", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x017F); },
     kOverlapWrite, OverlapSaid("VPD area 0x017F-0x01DF overlaps the LAN1 MAC address words 0x181-0x183."), 1},
    {"X550ClearOnTheMacAddresses", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x017F); },
     {"/NIC=2", "/C"}, OverlapSaid("VPD area 0x017F-0x01DF overlaps the LAN1 MAC address words 0x181-0x183."), 1},
    {"X550PointerInTheHeader", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x0010); },
     kOverlapWrite, OverlapSaid("VPD area 0x0010-0x0070 overlaps the NVM's checksum word 0x3F."), 1},
    {"X550PointerOnTheControlWord", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x0001); },
     kOverlapWrite, OverlapSaid("VPD area 0x0001-0x0061 overlaps the NVM's checksum word 0x3F."), 1},
    {"X550ClearInTheHeader", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x0010); },
     {"/NIC=1", "/C"}, OverlapSaid("VPD area 0x0010-0x0070 overlaps the NVM's checksum word 0x3F."), 1},
    {"X550PointerOverTheCapabilityWord", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x0100); },
     kOverlapWrite, OverlapSaid("VPD area 0x0100-0x0160 overlaps the VPD capability word 0x118."), 1},
    {"X550ImportOverTheCapabilityWord", OverlapX550Machine, [](const TestBench &b) { SetX550VpdPointer(b, 0x0100); },
     {"/NIC=1", "/I"}, OverlapSaid("VPD area 0x0100-0x0160 overlaps the VPD capability word 0x118."), 1},
    {"E810PfaAt0x30", OverlapE810Machine, [](const TestBench &b) { EditBankZero(b, "e810-01.bin", MovePfaTo0x30); },
     kOverlapWrite, OverlapSaid("VPD area 0x0033-0x0093 overlaps the NVM's checksum word 0x3F."), 1},
    {"E810ClearWithThePfaAt0x30", OverlapE810Machine,
     [](const TestBench &b) { EditBankZero(b, "e810-01.bin", MovePfaTo0x30); }, {"/NIC=2", "/C"},
     OverlapSaid("VPD area 0x0033-0x0093 overlaps the NVM's checksum word 0x3F."), 1},
    {"E810PfaAt0x48", OverlapE810Machine, [](const TestBench &b) { EditBankZero(b, "e810-01.bin", MovePfaTo0x48); },
     kOverlapWrite, OverlapSaid("VPD area 0x004B-0x00AB overlaps the factory-settings pointer word 0x61."), 1},
    {"E810ImportWithThePfaAt0x48", OverlapE810Machine,
     [](const TestBench &b) { EditBankZero(b, "e810-01.bin", MovePfaTo0x48); }, {"/NIC=1", "/I"},
     OverlapSaid("VPD area 0x004B-0x00AB overlaps the factory-settings pointer word 0x61."), 1},
    // The first VPD TLV is the area: too short for the image, there is none.
    {"E810ShortFirstVpdTlv", OverlapE810Machine,
     [](const TestBench &b) { EditBankZero(b, "e810-01.bin", ShortVpdTlvFirst); }, kOverlapWrite,
     "Error: VPD area not found in NVM of NIC1.\n", 1},
    {"E810ClearWithAShortFirstVpdTlv", OverlapE810Machine,
     [](const TestBench &b) { EditBankZero(b, "e810-01.bin", ShortVpdTlvFirst); }, {"/NIC=2", "/C"},
     "Error: VPD area not found in NVM of NIC2.\n", 1},
    {"X710CapabilityWordFirstInTheArea", OverlapX710Machine,
     [](const TestBench &b) { EditBankZero(b, "x710-01.bin", CapabilityOnTheVpdArea); }, kOverlapWrite,
     OverlapSaid("VPD area 0x040A-0x046A overlaps the VPD capability word 0x40A."), 1},
};
// clang-format on

void PrintTo(const OverlapCase &c, std::ostream *os) { *os << c.name; }

class VpdAreaOverlap : public testing::TestWithParam<OverlapCase> {};

TEST_P(VpdAreaOverlap, IsRefusedBeforeAnyWord) {
  const OverlapCase &c = GetParam();
  TestBench bench(c.machine());
  c.craft(bench);
  // An import file the refusal must not even read.
  bench.WriteWorkFile("VPDInfo.txt",
                      "ID                                 : Korvanthel Network Adapter\n"
                      "Part Number       - Tag: PN  String: PN-IMPORT\n");
  const std::vector<uint16_t> before = bench.ModelWords(testsupport::Location(1), 0, 0x800, true);
  const ProcessResult r = bench.Run(c.args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  EXPECT_EQ(AfterList(r.out), c.said);
  for (const json &controller : bench.Stats().value("controllers", json::array()))
    EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u);
  bench.PowerCycleModels();
  EXPECT_EQ(bench.ModelWords(testsupport::Location(1), 0, 0x800, true), before);
}

INSTANTIATE_TEST_SUITE_P(CraftedImages, VpdAreaOverlap, testing::ValuesIn(kOverlapCases),
                         [](const testing::TestParamInfo<OverlapCase> &info) { return std::string(info.param.name); });

// A dump of such an area shows what the NVM holds there, says what it
// overlaps, and writes nothing.
TEST(VpdAreaOverlapDump, ShowsTheAreaAndSaysWhatItOverlaps) {
  TestBench bench(OverlapX550Machine());
  SetX550VpdPointer(bench, 0x0010);
  const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(1), 0, 0x80, true);
  const ProcessResult r = bench.Run({"/NIC=1", "/D"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string said = AfterList(r.out);
  const std::string overlap = "VPD area 0x0010-0x0070 overlaps the NVM's checksum word 0x3F.\n";
  ASSERT_GE(said.size(), overlap.size()) << said;
  EXPECT_EQ(said.substr(said.size() - overlap.size()), overlap) << said;
  const std::string bin = bench.ReadWorkFile("VPDbin.bin");
  EXPECT_EQ(bin.substr(0, 2 * testsupport::kVpdImageWords),
            testsupport::WordBytes(nvm, 0x10, testsupport::kVpdImageWords));
  for (const json &controller : bench.Stats().value("controllers", json::array()))
    EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u);
}

}  // namespace
}  // namespace e2e
