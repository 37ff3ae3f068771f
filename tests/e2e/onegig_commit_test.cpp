// The default bench's I210 (NIC 19) reached through the register window in
// configuration space, or through I/O ports, while its flash sequencer never
// gets ready: the flash update goes through, but nothing can read the flash
// back. The tool's answer is judged on what the board keeps: a failure that
// says the NVM could not be verified, a dump before the power cycle that shows
// what the flash holds after it (unless the tool said they differ), and the
// same action on the healthy bench completing. A flash whose first section
// fails its checksum holds no committed copy: the tool says the NVM could not
// be verified and takes none of its words for the board's.
#include <gtest/gtest.h>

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

const std::string kUnprovenI210 = "0000:08:00.0";
constexpr uint32_t kUnprovenArea = 0x5F8;

struct UnprovenCommitCase {
  const char *name;
  std::vector<std::string> action;
  std::vector<std::vector<std::string>> faults;  // `tessaline-sim fault` words after the location
  const char *done;                              // the success line's start on a healthy bench
  const char *part_number;                       // what the committed VPD holds then ("" cleared)
};

// The committed VPD area after a power cycle, as bytes.
std::string CommittedArea(const TestBench &bench) {
  bench.PowerCycleModels();
  return testsupport::WordBytes(bench.ModelWords(kUnprovenI210, kUnprovenArea, testsupport::kVpdImageWords, true), 0,
                                testsupport::kVpdImageWords);
}

std::string PartNumberOf(const std::string &area) {
  testsupport::DecodedVpd image = testsupport::DecodeVpd(area);
  if (!image.well_formed) return "";
  const std::string pn = image.fields["PN"];
  return pn.substr(0, pn.find(' '));
}

// What an import takes: the new values.
void WriteNewVpdInfo(const TestBench &bench) {
  bench.WriteWorkFile("VPDInfo.txt",
                      "ID                                 : Korvanthel Network Adapter\n"
                      "Part Number       - Tag: PN  String: NEW-PN\n"
                      "PCB Version       - Tag: V1  String: N01\n"
                      "Serial Number     - Tag: SN  String: NEW\n");
}

class OneGigUnprovenCommit : public testing::TestWithParam<UnprovenCommitCase> {};

TEST_P(OneGigUnprovenCommit, TheToolSaysTheNvmCouldNotBeVerifiedAndItsDumpIsWhatTheBoardKeeps) {
  const UnprovenCommitCase &c = GetParam();
  TestBench bench(testsupport::Preset{"default"});
  const ProcessResult old_write = bench.Run({"/NIC=19", "/PN=OLD-PN", "/PCB=O01", "/SN=OLD"});
  ASSERT_EQ(old_write.exit_code, 0) << old_write.out << old_write.err;
  bench.PowerCycleModels();
  WriteNewVpdInfo(bench);
  for (const std::vector<std::string> &fault : c.faults) {
    std::vector<std::string> args = {kUnprovenI210};
    args.insert(args.end(), fault.begin(), fault.end());
    bench.SimOk("fault", args);
  }

  const ProcessResult r = bench.Run(c.action);
  const std::string said = AfterList(r.out);
  EXPECT_EQ(r.exit_code, 1) << said << r.err;
  EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
  EXPECT_EQ(said.find("Cleared"), std::string::npos) << said;
  EXPECT_EQ(WriteFailureCause(said), "Flash read failed") << said;
  EXPECT_NE(said.find("NVM could not be verified."), std::string::npos) << said;

  // A dump before the power cycle, the faults still in place, shows what the
  // flash holds after it, or the tool said the two may differ.
  const ProcessResult d = bench.Run({"/NIC=19", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
  const std::string dumped = bench.ReadWorkFile("VPDbin.bin");
  const std::string kept = CommittedArea(bench);
  if (said.find("differ") == std::string::npos)
    EXPECT_EQ(dumped.substr(0, kept.size() - 1), kept.substr(0, kept.size() - 1))
        << "the dump before the power cycle is not what the board keeps";
  const std::string pn = PartNumberOf(kept);
  EXPECT_TRUE(pn == "OLD-PN" || pn == c.part_number) << "the committed VPD is neither the old nor the new: " << pn;

  // The same action on a healthy bench completes (the dump above rewrote
  // VPDInfo.txt).
  bench.SimOk("fault", {kUnprovenI210, "clear"});
  WriteNewVpdInfo(bench);
  const ProcessResult again = bench.Run(c.action);
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(AfterList(again.out).find(c.done), std::string::npos) << again.out;
  const std::string repaired = CommittedArea(bench);
  if (*c.part_number == '\0')
    EXPECT_EQ(repaired, std::string(repaired.size(), '\xFF'));
  else
    EXPECT_EQ(PartNumberOf(repaired), c.part_number);
}

const std::vector<std::string> kWindowDead = {"register-bar-dead"};
const std::vector<std::string> kSequencerHang = {"hang", "0x12048"};
const std::vector<std::string> kWindowUnreadable = {"config-read-error", "0x9C"};

INSTANTIATE_TEST_SUITE_P(Cases, OneGigUnprovenCommit,
                         testing::Values(UnprovenCommitCase{"WriteThroughTheWindow",
                                                            {"/NIC=19", "/PN=NEW-PN", "/PCB=N01", "/SN=NEW"},
                                                            {kWindowDead, kSequencerHang},
                                                            "Updated new VPD structure",
                                                            "NEW-PN"},
                                         UnprovenCommitCase{"ClearThroughTheWindow",
                                                            {"/NIC=19", "/C"},
                                                            {kWindowDead, kSequencerHang},
                                                            "Cleared VPD structure",
                                                            ""},
                                         UnprovenCommitCase{"ImportThroughTheWindow",
                                                            {"/NIC=19", "/I"},
                                                            {kWindowDead, kSequencerHang},
                                                            "Updated new VPD structure",
                                                            "NEW-PN"},
                                         UnprovenCommitCase{"WriteThroughPorts",
                                                            {"/NIC=19", "/PN=NEW-PN", "/PCB=N01", "/SN=NEW"},
                                                            {kWindowDead, kWindowUnreadable, kSequencerHang},
                                                            "Updated new VPD structure",
                                                            "NEW-PN"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The I210's flash comes up with a first section that fails its checksum, and
// the flash update never completes: what the flash holds is no committed
// copy, so the outcome cannot be verified. Nothing is taken from it: the
// board keeps what it held, the shadow RAM holds what it held before the run,
// and the same action on a healthy bench repairs the board.
struct BrokenCopyCase {
  const char *name;
  std::vector<std::string> action;
  const char *done;
};

class OneGigBrokenCommittedCopy : public testing::TestWithParam<BrokenCopyCase> {};

TEST_P(OneGigBrokenCommittedCopy, IsNeverTakenForTheBoardsWords) {
  const BrokenCopyCase &c = GetParam();
  TestBench bench(testsupport::Preset{"default"});
  const ProcessResult old_write = bench.Run({"/NIC=19", "/PN=OLD-PN", "/PCB=O01", "/SN=OLD"});
  ASSERT_EQ(old_write.exit_code, 0) << old_write.out << old_write.err;
  bench.SimOk("fault", {kUnprovenI210, "bad-checksum"});
  bench.PowerCycleModels();
  bench.SimOk("fault", {kUnprovenI210, "hang", "0x10"});
  constexpr uint32_t kWords = 0x800;
  const std::vector<uint16_t> committed = bench.ModelWords(kUnprovenI210, 0, kWords, true);
  const std::vector<uint16_t> shadow = bench.ModelWords(kUnprovenI210, 0, kWords, false);

  const ProcessResult r = bench.Run(c.action);
  const std::string said = AfterList(r.out);
  EXPECT_EQ(r.exit_code, 1) << said << r.err;
  EXPECT_EQ(said.find(c.done), std::string::npos) << said;
  EXPECT_NE(said.find("NVM could not be verified. -Error : EEPROM checksum is invalid"), std::string::npos) << said;
  EXPECT_EQ(said.find("could not be restored"), std::string::npos) << said;
  EXPECT_EQ(bench.ModelWords(kUnprovenI210, 0, kWords, false), shadow) << "the shadow RAM took other words";
  bench.PowerCycleModels();
  EXPECT_EQ(bench.ModelWords(kUnprovenI210, 0, kWords, true), committed) << "the flash changed";

  bench.SimOk("fault", {kUnprovenI210, "clear"});
  const ProcessResult again = bench.Run(c.action);
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(AfterList(again.out).find(c.done), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneGigBrokenCommittedCopy,
                         testing::Values(BrokenCopyCase{"Write",
                                                        {"/NIC=19", "/PN=NEW-PN", "/PCB=N01", "/SN=NEW"},
                                                        "Updated new VPD structure"},
                                         BrokenCopyCase{"Clear", {"/NIC=19", "/C"}, "Cleared VPD structure"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
