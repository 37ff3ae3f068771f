// The VPD actions end to end: the host `tessaline` run as a process on a
// bench made for each case (write, power cycle, dump, clear, import, and the
// faults a write must survive), with stdout, the exit code, VPDInfo.txt,
// VPDbin.bin and the NVM (read through `tessaline-sim`) compared exactly.
//
// Every case runs once per family row. To add a family, add a file
// tests/e2e/family_<name>.cpp that registers its rows (see family_e810.cpp):
//   static const bool registered = e2e::AddFamily(row);
// where the row (tests/e2e/family.h) gives
//   - a bench maker: machine.json with N controllers of the family (a small
//     NVM: 2 MiB where the model has a flash size), faults on the first one;
//   - the family's expected words: where its NVM layout puts the VPD area
//     and the VPD pointer, the version and ETrack words, its checksum rule
//     (both by the model's own code under sim/), the words one write changes,
//     and the faults a write must survive with the committed image intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using testsupport::ProcessResult;
using testsupport::TestBench;

using testsupport::kVpdImageWords;
constexpr size_t kFileBytes = 195;

// VPDInfo.txt of a written image. A value that was given is padded to its
// field; an empty one stays empty.
std::string Info(const Family &f, const std::string &pn, const std::string &pcb, const std::string &sn,
                 const std::string &version) {
  auto value = [](const std::string &s, size_t width) { return s.empty() ? s : Pad(s, width); };
  std::string text = "ID                                 : " + testsupport::kVpdId +
                     "\n"
                     "Part Number       - Tag: PN  String: " +
                     value(pn, 32) +
                     "\n"
                     "PCB Version       - Tag: V1  String: " +
                     value(pcb, 6) +
                     "\n"
                     "Serial Number     - Tag: SN  String: " +
                     value(sn, 20) +
                     "\n"
                     "EEPROM Version    - Tag: V0  String: " +
                     version +
                     "\n"
                     "Total LAN         - Tag: VA  String: " +
                     std::to_string(f.ports) + "\n";
  for (uint32_t port = 0; port < 4; ++port)
    text += "LAN" + std::to_string(port + 1) + " MAC Address  - Tag: V" + std::to_string(port + 2) +
            "  String: " + (port < f.ports ? Mac(f, port) : std::string(12, ' ')) + "\n";
  return text + "NIC Slot Info     - Tag: VB  Type  : 0x00   Id  : 0x00\n\n";
}

// The message of a write to the controller whose first NIC is `first`.
std::string Updated(const Family &f, uint32_t first, const std::string &pn) {
  if (f.ports == 1) return "Updated new VPD structure updated for NIC" + std::to_string(first) + ".\n";
  return "Updated new VPD structure for NIC" + std::to_string(first) + " to NIC" + std::to_string(first + f.ports - 1) +
         " of " + pn + "\n";
}

std::string Cleared(const Family &f) {
  if (f.ports == 1) return "Cleared VPD structure for NIC1.\n";
  return "Cleared VPD structure for NIC1 to NIC" + std::to_string(f.ports) + ".\n";
}

// NVM words a run wrote to the controller at `location` (a controller the
// run never touched may be missing from the statistics).
uint64_t WordsWritten(const nlohmann::json &stats, const std::string &location) {
  for (const nlohmann::json &c : stats.value("controllers", nlohmann::json::array()))
    if (c.value("location", "") == location) return c.value("nvm_words_written", uint64_t{0});
  return 0;
}

class VpdActions : public testing::TestWithParam<Family> {
 protected:
  const Family &family() const { return GetParam(); }
  std::string First() const { return testsupport::Location(1); }
  std::vector<uint16_t> Nvm(const TestBench &bench, bool committed) const {
    return bench.ModelWords(First(), 0, family().nvm_words, committed);
  }
  // The committed image after a power cycle, which the volatile one equals.
  std::vector<uint16_t> CommittedAfterPowerCycle(const TestBench &bench) const {
    bench.PowerCycleModels();
    const std::vector<uint16_t> committed = Nvm(bench, true);
    EXPECT_EQ(Nvm(bench, false), committed);
    EXPECT_TRUE(family().checksum_valid(committed));
    return committed;
  }
};

TEST_P(VpdActions, WriteSurvivesAPowerCycleAndDumpsTheSameValues) {
  const Family &f = family();
  TestBench bench(f.machine(1, nlohmann::json::array()));
  if (f.capability_set) EXPECT_FALSE(f.capability_set(Nvm(bench, true)));
  const ProcessResult w = bench.Run({"/NIC=1", "/PN=PN-4711", "/PCB=K56789", "/SN=SER00001234"});
  EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
  EXPECT_EQ(AfterList(w.out), f.capability_notice + Updated(f, 1, "PN-4711"));
  // The run gave back everything it took and never reached memory it did not map.
  const nlohmann::json stats = bench.Stats();
  EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
  EXPECT_EQ(stats.at("dma_faults"), 0);
  EXPECT_EQ(WordsWritten(stats, First()), f.words_written);
  if (f.check_write_stats) f.check_write_stats(bench.ControllerStats(First()));

  const std::vector<uint16_t> nvm = CommittedAfterPowerCycle(bench);
  if (f.capability_set) {
    EXPECT_TRUE(f.capability_set(nvm));
    // Set once: a second write says nothing of it.
    const ProcessResult again = bench.Run({"/NIC=1", "/PN=PN-4711", "/PCB=K56789", "/SN=SER00001234"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(AfterList(again.out), Updated(f, 1, "PN-4711"));
    EXPECT_EQ(CommittedAfterPowerCycle(bench), nvm);
  }
  const uint32_t vpd = f.vpd_area(nvm);
  ASSERT_NE(vpd, 0u);
  if (f.vpd_pointer_word >= 0) EXPECT_EQ(nvm.at(f.vpd_pointer_word), vpd);
  // The image in the NVM, read as any VPD reader reads it.
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, kVpdImageWords));
  EXPECT_TRUE(image.well_formed) << image.error;
  EXPECT_TRUE(image.checksum_ok);
  EXPECT_EQ(image.id, testsupport::kVpdId);
  EXPECT_EQ(image.fields["PN"], Pad("PN-4711", 32));
  EXPECT_EQ(image.fields["V1"], "K56789");
  EXPECT_EQ(image.fields["SN"], Pad("SER00001234", 20));
  EXPECT_EQ(image.fields["V0"], VersionText(f, nvm));
  EXPECT_EQ(image.fields["VA"], std::to_string(f.ports));
  EXPECT_EQ(image.fields["V2"], Mac(f, 0));
  EXPECT_EQ(image.fields["V5"], f.ports >= 4 ? Mac(f, 3) : std::string(12, ' '));
  EXPECT_EQ(image.fields["VB"], std::string(2, '\0'));

  // Any port of the controller dumps the same image.
  const ProcessResult d = bench.Run({"/NIC=" + std::to_string(f.ports), "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.err;
  const std::string info = Info(f, "PN-4711", "K56789", "SER00001234", VersionText(f, nvm));
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), info);
  EXPECT_EQ(AfterList(d.out), "VPD.\n" + info + "VPD structure is saved in file VPDInfo.txt.\n");
  // The file's last byte is never in the NVM.
  EXPECT_EQ(bench.ReadWorkFile("VPDbin.bin"), testsupport::WordBytes(nvm, vpd, kVpdImageWords) + '\xFF');
  // The dump changed nothing.
  EXPECT_EQ(WordsWritten(bench.Stats(), First()), 0u);
  EXPECT_EQ(Nvm(bench, false), nvm);
}

TEST_P(VpdActions, ClearDumpAndImport) {
  const Family &f = family();
  TestBench bench(f.machine(1, nlohmann::json::array()));
  const std::string pn(32, 'P'), pcb = "ABC123", sn(20, 'S');
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=" + pn, "/PCB=" + pcb, "/SN=" + sn, "/D"}).exit_code, 0);
  const std::string dumped = bench.ReadWorkFile("VPDInfo.txt");
  const std::vector<uint16_t> written = Nvm(bench, false);
  const uint32_t vpd = f.vpd_area(written);

  const ProcessResult c = bench.Run({"/NIC=" + std::to_string(f.ports), "/C"});
  EXPECT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(AfterList(c.out), Cleared(f));
  const std::vector<uint16_t> cleared = CommittedAfterPowerCycle(bench);
  if (f.vpd_pointer_word >= 0) EXPECT_EQ(cleared.at(f.vpd_pointer_word), f.pointer_kept_on_clear ? vpd : 0xFFFF);
  EXPECT_EQ(testsupport::WordBytes(cleared, vpd, kVpdImageWords), std::string(2 * kVpdImageWords, '\xFF'));

  // A dump of the cleared area shows the empty form and writes nothing.
  ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
  EXPECT_EQ(bench.ReadWorkFile("VPDbin.bin"), std::string(kFileBytes, '\xFF'));
  EXPECT_EQ(WordsWritten(bench.Stats(), First()), 0u);

  // The earlier dump imports back to the same full-width values (the message
  // shows 31 characters of the part number).
  bench.WriteWorkFile("VPDInfo.txt", dumped);
  const ProcessResult i = bench.Run({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 0) << i.err;
  EXPECT_EQ(AfterList(i.out), Updated(f, 1, pn.substr(0, 31)));
  const std::vector<uint16_t> imported = CommittedAfterPowerCycle(bench);
  if (f.vpd_pointer_word >= 0) EXPECT_EQ(imported.at(f.vpd_pointer_word), vpd);
  EXPECT_EQ(testsupport::WordBytes(imported, vpd, kVpdImageWords),
            testsupport::WordBytes(written, vpd, kVpdImageWords));

  // Values typed into the dump are what an import writes.
  std::string edited = dumped;
  for (const auto &[from, to] : {std::pair{pn, std::string("IMPORTED-PN")}, {pcb, "B02"}, {sn, "IMPSER"}})
    edited.replace(edited.find(from), from.size(), to);
  bench.WriteWorkFile("VPDInfo.txt", edited);
  ASSERT_EQ(bench.Run({"/NIC=1", "/I"}).exit_code, 0);
  ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), Info(f, "IMPORTED-PN", "B02", "IMPSER", VersionText(f, imported)));
}

// Each fault gives the failure message and exit code 1 in bounded virtual
// time, and leaves the previous VPD committed with a valid checksum.
TEST_P(VpdActions, AFailedWriteKeepsThePreviousVpd) {
  const Family &f = family();
  TestBench bench(f.machine(1, nlohmann::json::array()));
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=OLD-PN", "/PCB=A01", "/SN=OLD"}).exit_code, 0);
  const std::vector<uint16_t> before = CommittedAfterPowerCycle(bench);

  for (const nlohmann::json &faults : f.write_faults(before)) {
    SCOPED_TRACE(faults.dump());
    bench.SetMachine(f.machine(1, faults));
    const ProcessResult w = bench.Run({"/NIC=1", "/PN=NEW-PN", "/PCB=B02", "/SN=NEW"});
    EXPECT_EQ(w.exit_code, 1) << w.out;
    // Wherever the fault hits (the VPD area look-up, a word write, the
    // read-back, the checksum and commit), the write says it failed and why.
    const std::string said = AfterList(w.out);
    EXPECT_NE(WriteFailureCause(said), "") << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    EXPECT_LT(bench.Stats()["virtual_microseconds"].get<uint64_t>(), 600ull * 1000 * 1000);
    bench.SetMachine(f.machine(1, nlohmann::json::array()));
    EXPECT_EQ(CommittedAfterPowerCycle(bench), before);
  }
  ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
  EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), Info(f, "OLD-PN", "A01", "OLD", VersionText(f, before)));
}

// Without a commit a write cut short cannot keep the previous VPD: it must
// say so (exit code 1, no success message), and the next run must leave a
// complete image with valid checksums.
TEST_P(VpdActions, AWriteCutShortFailsAndTheNextRunRepairsIt) {
  const Family &f = family();
  if (!f.interrupting_faults) GTEST_SKIP() << "the family's NVM commits a write as a whole";
  TestBench bench(f.machine(1, nlohmann::json::array()));
  ASSERT_EQ(bench.Run({"/NIC=1", "/PN=OLD-PN", "/PCB=A01", "/SN=OLD"}).exit_code, 0);
  const std::vector<uint16_t> before = CommittedAfterPowerCycle(bench);
  for (const nlohmann::json &faults : f.interrupting_faults(before)) {
    SCOPED_TRACE(faults.dump());
    bench.SetMachine(f.machine(1, faults));
    const ProcessResult w = bench.Run({"/NIC=1", "/PN=NEW-PN", "/PCB=B02", "/SN=NEW"});
    EXPECT_EQ(w.exit_code, 1) << w.out;
    const std::string said = AfterList(w.out);
    EXPECT_NE(said.find("Write VPD structure Failed. -Error : "), std::string::npos) << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;

    bench.SetMachine(f.machine(1, nlohmann::json::array()));
    bench.PowerCycleModels();  // a controller that lost its power answers again
    const ProcessResult again = bench.Run({"/NIC=1", "/PN=NEW-PN", "/PCB=B02", "/SN=NEW"});
    EXPECT_EQ(again.exit_code, 0) << again.out;
    const std::vector<uint16_t> repaired = CommittedAfterPowerCycle(bench);
    ASSERT_EQ(bench.Run({"/NIC=1", "/D"}).exit_code, 0);
    EXPECT_EQ(bench.ReadWorkFile("VPDInfo.txt"), Info(f, "NEW-PN", "B02", "NEW", VersionText(f, repaired)));
    bench.SetMachine(f.machine(1, nlohmann::json::array()));
    ASSERT_EQ(bench.Run({"/NIC=1", "/PN=OLD-PN", "/PCB=A01", "/SN=OLD"}).exit_code, 0);
  }
}

TEST_P(VpdActions, ImportOfAMissingFileChangesNothing) {
  const Family &f = family();
  TestBench bench(f.machine(1, nlohmann::json::array()));
  const ProcessResult i = bench.Run({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 1);
  EXPECT_EQ(AfterList(i.out),
            "Error reading file VPDInfo.txt: No such file or directory.\nNot able to import VPD information.\n");
  EXPECT_EQ(WordsWritten(bench.Stats(), First()), 0u);
}

TEST_P(VpdActions, AWriteToTheSecondControllerLeavesTheFirstAlone) {
  const Family &f = family();
  TestBench bench(f.machine(2, nlohmann::json::array()));
  const uint32_t nic = f.ports + 1;
  const ProcessResult w = bench.Run({"/NIC=" + std::to_string(nic), "/PN=PN3", "/PCB=C03", "/SN=S3"});
  EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
  EXPECT_EQ(AfterList(w.out), f.capability_notice + Updated(f, nic, "PN3"));
  const nlohmann::json stats = bench.Stats();
  EXPECT_EQ(stats["leaks"], nlohmann::json::array());
  EXPECT_EQ(stats["dma_faults"], 0);
  EXPECT_EQ(WordsWritten(stats, testsupport::Location(2)), f.words_written);
  if (f.check_write_stats) f.check_write_stats(bench.ControllerStats(testsupport::Location(2)));
  EXPECT_EQ(WordsWritten(stats, First()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, VpdActions, testing::ValuesIn(Families()),
                         [](const testing::TestParamInfo<Family> &info) { return info.param.name; });

}  // namespace
}  // namespace e2e
