// A success line is a proof: every fault a family's model can inject is
// tried against a write of a new VPD over an old one (and against a clear),
// and the committed NVM after a power cycle judges what the tool said. For
// every row:
//   - "Updated ..." with exit code 0 if and only if the committed NVM holds
//     the new VPD (every field, LAN count and MAC address) with valid
//     checksums, and the notice that asks for a power cycle exactly when the
//     write set the capability bit;
//   - otherwise exit code 1, "Write VPD structure Failed. -Error : " with the
//     cause the fault makes (RightCauses), and the old VPD kept whole (a
//     family whose NVM commits a write as a whole), or repaired by the next
//     run without the fault (a family whose NVM keeps each word as it goes:
//     `interrupting_faults`, or a failure that says the NVM could not be
//     restored or verified);
//   - a controller that lost its power part-way, or a tool that could not
//     read the committed copy back, may leave a whole new VPD behind a
//     failure: the tool could not prove it.
//   - a dump taken before the power cycle shows the VPD area the committed
//     NVM holds after it, unless the tool said they may differ;
//   - a fault that leaves the NVM taking writes (a read-only word) fails the
//     write or the clear with the NVM as it was on every family: committed,
//     and before the power cycle in what the controller reads (its shadow RAM
//     equal to the committed copy, a dump showing the old VPD).
// Rows run on the families that opted in (`Family::proven`). Each test keeps
// one bench and runs its rows in turn, each over what the previous one left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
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

constexpr uint32_t kProofImageWords = testsupport::kVpdImageWords;

// One row: a fault on the controller during the write. `dark`: the
// controller stops answering part-way (power-loss), so the tool cannot read
// back what reached the NVM and may fail a write that happens to be whole.
struct FaultRow {
  std::string name;
  json fault;
  bool dark = false;
  // The NVM still takes writes after the fault struck: a failure puts back
  // what it changed, on every family.
  bool takes_writes = false;
  // A fault the tool rides out (a busy answer it asks again, a read it
  // makes again): the action succeeds.
  bool ridden_out = false;
};

// The status texts a failed action may name under `fault`, by what the fault
// does to the controller; none for a kind that has no rule here.
//   - power-loss: the controller stops answering and its registers read all
//     ones: that, or the failure of the step that met it (a word write, the
//     flash program, the update). Not "busy", not a bad image, not an
//     unavailable resource or a bad index, not a read-back that differs. The
//     E810 gives the status of the step it met as that step defines it: the
//     NVM resource that cannot be taken, a word write or read that failed,
//     an admin command that failed.
//   - readonly: a model whose firmware refuses the word (E810, X710, the
//     X550's host interface) tells the tool it is read-only, and the tool says
//     so; an NVM that ignores the write only shows the word unchanged when it
//     is read back. The E810's checksum word is the firmware's to write: its
//     recalculation fails as an admin command.
//   - lost-writes: the controller acknowledges and drops the words and the
//     commit: what was written does not read back, or the commit is not found
//     in the flash.
constexpr const char *kNotAnswering = "Cannot access to registers";
constexpr const char *kReadOnly = "Attempt to write RO word failed";
constexpr const char *kReadBack = "NVM read back differs from what was written";
constexpr const char *kWriteFailure = "EEPROM write failure";
constexpr const char *kFlashWriteFailed = "Flash write failed";
constexpr const char *kUpdateFailed = "NVM Image/Module update failed.";
constexpr const char *kResourceUnavailable = "Resource is unavailable";
constexpr const char *kReadFailed = "Failed to read EEPROM or EEPROM image.";
constexpr const char *kAqFailed = "Admin Queue command failed";

bool FirmwareRefusesReadOnly(const Family &f) {
  const std::string model = f.machine(1, json::array()).at("functions").at(0).value("model", "");
  return model == "e810" || model == "x710" || model == "x550";
}

std::vector<std::string> RightCauses(const Family &f, const json &fault) {
  const std::string kind = fault.value("kind", "");
  const bool e810 = f.machine(1, json::array()).at("functions").at(0).value("model", "") == "e810";
  if (kind == "power-loss" && e810) return {kResourceUnavailable, kReadFailed, kAqFailed, kWriteFailure};
  if (kind == "power-loss") return {kNotAnswering, kWriteFailure, kFlashWriteFailed, kUpdateFailed};
  if (kind == "readonly" && e810 && fault.contains("word") && fault["word"].is_number() &&
      fault["word"].get<uint32_t>() == f.checksum_word)
    return {kAqFailed};
  if (kind == "readonly" && FirmwareRefusesReadOnly(f)) return {kReadOnly};
  if (kind == "readonly") return {kReadOnly, kReadBack, kWriteFailure};
  if (kind == "lost-writes") return {kReadBack, kWriteFailure, kFlashWriteFailed, kUpdateFailed};
  return {};
}

// A failed action names a cause, and the one `fault` makes.
void ExpectRightCause(const Family &f, const json &fault, const std::string &said) {
  const std::string cause = WriteFailureCause(said);
  EXPECT_NE(cause, "") << said;
  const std::vector<std::string> right = RightCauses(f, fault);
  if (right.empty()) return;
  std::string listed;
  for (const std::string &r : right) listed += "\n  \"" + r + "\"";
  EXPECT_NE(std::find(right.begin(), right.end(), cause), right.end())
      << "the cause named is \"" << cause << "\"; under " << fault.dump() << " it is one of:" << listed
      << "\nthe tool said:\n"
      << said;
}

// All the rows, or on a sampled family (`Family::proof_sampled`) the one at
// `pick`: each fault is still tried and judged, at one point.
template <typename T>
std::vector<T> Sampled(const Family &f, const std::vector<T> &all, size_t pick) {
  if (!f.proof_sampled || all.empty()) return all;
  return {all[std::min(pick, all.size() - 1)]};
}

// TESSALINE_PROOF_ALL=1 runs the rows on every family, opted in or not (to
// see where a family stands).
std::vector<Family> ProvenFamilies() {
  const char *all = std::getenv("TESSALINE_PROOF_ALL");
  std::vector<Family> proven;
  for (const Family &f : Families())
    if (f.proven || (all != nullptr && std::string(all) == "1")) proven.push_back(f);
  return proven;
}

// Values unique to row `k`: the part number's characters 1 and 2 (NVM word
// vpd+0x12 of the image) and the serial number differ from every other row.
VpdValues RowValues(uint32_t k) {
  char pn[32], sn[32];
  std::snprintf(pn, sizeof pn, "P%02u-PROOF", k % 100);
  std::snprintf(sn, sizeof sn, "SER%05u", k);
  return {pn, "R" + std::to_string(k % 100000), sn};
}

std::vector<std::string> WriteArgs(const VpdValues &v) {
  return {"/NIC=1", "/PN=" + v.pn, "/PCB=" + v.pcb, "/SN=" + v.sn};
}

class SuccessIsAProof : public testing::TestWithParam<Family> {
 protected:
  const Family &family() const { return GetParam(); }

  SuccessIsAProof() : bench_(std::make_unique<TestBench>(GetParam().machine(1, json::array()))) {}

  // A fresh bench: the factory NVM, nothing written yet.
  void Fresh() { bench_ = std::make_unique<TestBench>(family().machine(1, json::array())); }

  std::vector<uint16_t> Committed() const {
    bench_->SetMachine(family().machine(1, json::array()));
    return bench_->CommittedAfterPowerCycle(testsupport::Location(1), family().nvm_words);
  }

  // Writes the old VPD on a fresh bench; the NVM words the next write of a
  // VPD changes (the capability word, when the first write set it, is not
  // among them). A sampled row that does not need the count skips the
  // second write that counts them (0).
  uint64_t WriteOldVpd(bool count = true) {
    const ProcessResult w = bench_->Run(WriteArgs(RowValues(0)));
    EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
    before_ = Committed();
    EXPECT_EQ(VpdMismatch(family(), before_, RowValues(0)), "");
    if (!count && family().proof_sampled) return 0;
    const ProcessResult again = bench_->Run(WriteArgs(RowValues(0)));
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    return WordsWritten();
  }

  // Runs one row: a write of new values with the row's fault in place, then
  // judges its answer by the committed NVM after a power cycle, and by a dump
  // taken before it.
  void RunRow(const FaultRow &row) {
    SCOPED_TRACE(row.name + " " + row.fault.dump());
    const Family &f = family();
    const VpdValues values = RowValues(++rows_);
    bench_->SetMachine(f.machine(1, json::array({row.fault})));
    const ProcessResult w = bench_->Run(WriteArgs(values));
    const std::string said = AfterList(w.out);
    ExpectNoShadowRamNotice(said);
    const bool updated = said.find("Updated new VPD structure") != std::string::npos;
    const Dump dump = DumpBeforePowerCycle();
    if (row.takes_writes && !updated) ExpectNvmAsItWasBeforePowerCycle(said, dump);
    const std::vector<uint16_t> after = Committed();
    ExpectDumpShowsTheCommittedNvm(said, dump, after);
    const std::string mismatch = VpdMismatch(f, after, values);
    if (row.ridden_out) EXPECT_TRUE(updated) << said;

    if ((row.dark || SaidNvmMayDiffer(said)) && !updated && mismatch.empty()) {
      // Everything the write changes had reached the NVM when the power went,
      // or when the tool could neither prove nor undo it; a failure is the
      // honest answer of a tool that could not read it back.
      EXPECT_EQ(w.exit_code, 1) << said << w.err;
      ExpectRightCause(f, row.fault, said);
      before_ = after;
      return;
    }
    EXPECT_EQ(updated, mismatch.empty()) << "the tool said:\n" << said << "the NVM: " << mismatch;
    if (updated) {
      EXPECT_EQ(w.exit_code, 0) << said;
      ExpectCapabilityNotice(said, after);
      before_ = after;
      return;
    }
    EXPECT_EQ(w.exit_code, 1) << said << w.err;
    ExpectRightCause(f, row.fault, said);
    EXPECT_EQ(WriteFailureCause(said).find("Unknown status"), std::string::npos) << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    if (row.takes_writes) {
      EXPECT_TRUE(after == before_) << "a failed write on an NVM that takes writes did not leave it as it was";
      return;
    }
    if (!f.interrupting_faults && !SaidNvmMayDiffer(said)) {
      EXPECT_TRUE(after == before_) << "the old VPD is not kept:\n" << said;
      return;
    }
    // What was cut short, or what the tool could not put back, the next run
    // without the fault repairs.
    const ProcessResult again = bench_->Run(WriteArgs(values));
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_NE(AfterList(again.out).find("Updated new VPD structure"), std::string::npos) << again.out;
    before_ = Committed();
    EXPECT_EQ(VpdMismatch(f, before_, values), "");
  }

  // The VPD area as a dump shows it (VPDbin.bin), taken after an action
  // without its fault and before any power cycle; `ok` false when the dump
  // failed (a controller that stopped answering shows nothing).
  struct Dump {
    bool ok = false;
    std::string bin;
  };

  Dump DumpBeforePowerCycle() {
    bench_->SetMachine(family().machine(1, json::array()));
    const ProcessResult d = bench_->Run({"/NIC=1", "/D"});
    if (d.exit_code != 0) return {};
    return {true, bench_->ReadWorkFile("VPDbin.bin")};
  }

  // Whether the tool said that what the controller reads now may not be what
  // the NVM keeps after a power cycle.
  static bool SaidNvmMayDiffer(const std::string &said) {
    for (const char *line : {"NVM could not be restored as it was.", "NVM could not be verified.",
                             "NVM contents may differ after the next power cycle."})
      if (said.find(line) != std::string::npos) return true;
    return false;
  }

  // A family whose NVM has no commit (an EEPROM written in place) has no
  // shadow RAM: what the controller reads is what it keeps, so the tool
  // never says the two may differ.
  void ExpectNoShadowRamNotice(const std::string &said) const {
    if (family().interrupting_faults == nullptr) return;
    EXPECT_EQ(said.find("NVM contents may differ after the next power cycle."), std::string::npos) << said;
  }

  // A dump taken before the power cycle and the committed NVM after it
  // agree, or the tool said they may not.
  void ExpectDumpShowsTheCommittedNvm(const std::string &said, const Dump &dump, const std::vector<uint16_t> &after) {
    if (!dump.ok || SaidNvmMayDiffer(said)) return;
    const uint32_t vpd = family().vpd_area(after);
    if (vpd == 0 || vpd + kProofImageWords > after.size()) return;
    EXPECT_EQ(dump.bin.substr(0, 2 * kProofImageWords - 1),
              testsupport::WordBytes(after, vpd, kProofImageWords).substr(0, 2 * kProofImageWords - 1))
        << "a dump before the power cycle shows what the NVM does not keep; the tool said:\n"
        << said;
  }

  // A write that succeeded asks for the power cycle exactly when it set the
  // capability bit.
  void ExpectCapabilityNotice(const std::string &said, const std::vector<uint16_t> &after) const {
    const Family &f = family();
    if (f.capability_set == nullptr) return;
    const bool set = !f.capability_set(before_) && f.capability_set(after);
    EXPECT_EQ(said.find(f.capability_notice) != std::string::npos, set) << said;
  }

  // After a failed action on an NVM that still takes writes, before any
  // power cycle: nothing was committed, the controller reads what is
  // committed (a shadow RAM holds no leftover of the action), the tool did
  // not say it could not put the NVM back, and a dump shows the old VPD.
  void ExpectNvmAsItWasBeforePowerCycle(const std::string &said, const Dump &dump) {
    const std::string location = testsupport::Location(1);
    const std::vector<uint16_t> committed = bench_->ModelWords(location, 0, family().nvm_words, true);
    const std::vector<uint16_t> volatile_words = bench_->ModelWords(location, 0, family().nvm_words, false);
    EXPECT_TRUE(committed == before_) << "the failed action changed the committed NVM";
    EXPECT_EQ(FirstDifference(volatile_words, committed), "") << "the controller reads what is not committed";
    EXPECT_FALSE(SaidNvmMayDiffer(said)) << said;
    EXPECT_TRUE(dump.ok);
    const uint32_t vpd = family().vpd_area(before_);
    EXPECT_EQ(dump.bin.substr(0, 2 * kProofImageWords - 1),
              testsupport::WordBytes(before_, vpd, kProofImageWords).substr(0, 2 * kProofImageWords - 1))
        << "a dump before the power cycle does not show the old VPD";
  }

  // Whether the committed image `nvm` holds a cleared VPD area at `vpd`.
  bool IsCleared(const std::vector<uint16_t> &nvm, uint32_t vpd) const {
    const Family &f = family();
    for (uint32_t i = 0; i < kProofImageWords; ++i)
      if (nvm.at(vpd + i) != 0xFFFF) return false;
    if (f.vpd_pointer_word >= 0 && nvm.at(f.vpd_pointer_word) != (f.pointer_kept_on_clear ? vpd : 0xFFFF)) return false;
    return f.checksum_valid(nvm);
  }

  // A clear of a freshly written VPD (at `vpd`) with the row's fault in
  // place, judged as a write is: "Cleared ..." only when the committed NVM
  // is cleared; a failure keeps the old VPD, or says the NVM may differ and
  // is repaired by the next clear; a dump before the power cycle agrees with
  // the committed NVM unless the tool said it may not.
  void RunClearRow(const FaultRow &row, uint32_t vpd) {
    SCOPED_TRACE("clear, " + row.name + " " + row.fault.dump());
    const Family &f = family();
    bench_->SetMachine(f.machine(1, json::array()));
    const ProcessResult w = bench_->Run(WriteArgs(RowValues(++rows_)));
    ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
    before_ = Committed();
    bench_->SetMachine(f.machine(1, json::array({row.fault})));
    const ProcessResult c = bench_->Run({"/NIC=1", "/C"});
    const std::string said = AfterList(c.out);
    ExpectNoShadowRamNotice(said);
    const bool success = said.find("Cleared VPD structure") != std::string::npos;
    const Dump dump = DumpBeforePowerCycle();
    const std::vector<uint16_t> after = Committed();
    ExpectDumpShowsTheCommittedNvm(said, dump, after);
    const bool is_cleared = IsCleared(after, vpd);
    if (row.ridden_out) EXPECT_TRUE(success) << said;
    if (success) {
      EXPECT_TRUE(is_cleared) << "the tool said:\n" << said;
      EXPECT_EQ(c.exit_code, 0) << said;
      return;
    }
    EXPECT_EQ(c.exit_code, 1) << said << c.err;
    ExpectRightCause(f, row.fault, said);
    // A controller without power cannot prove a clear that landed whole, nor
    // can a tool that could not read the committed copy.
    if (is_cleared) {
      EXPECT_TRUE(row.dark || SaidNvmMayDiffer(said)) << "a clear that landed whole was reported failed:\n" << said;
      return;
    }
    if (!f.interrupting_faults && !SaidNvmMayDiffer(said)) {
      EXPECT_TRUE(after == before_) << "the old VPD is not kept:\n" << said;
      return;
    }
    const ProcessResult again = bench_->Run({"/NIC=1", "/C"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_TRUE(IsCleared(Committed(), vpd)) << "the rerun did not repair the clear";
  }

  static std::string FirstDifference(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        char text[80];
        std::snprintf(text, sizeof text, "word 0x%zX reads 0x%04X, committed 0x%04X", i, a[i], b[i]);
        return text;
      }
    return "";
  }

  // The NVM word that holds the last digit of the serial number in the
  // committed image (found by its text, "SER" and five digits).
  uint32_t SerialNumberEnd(uint32_t vpd) const { return SerialNumberEndByte(vpd) / 2; }
  // The byte of that digit, counted from NVM byte 0 (word w's low byte is byte 2w).
  uint32_t SerialNumberEndByte(uint32_t vpd) const {
    const size_t at = testsupport::WordBytes(before_, vpd, kProofImageWords).find("SER");
    EXPECT_NE(at, std::string::npos);
    return 2 * vpd + static_cast<uint32_t>(at == std::string::npos ? 0 : at + 7);
  }

  // NVM words the last run wrote to the controller under test.
  uint64_t WordsWritten() const {
    return bench_->ControllerStats(testsupport::Location(1)).value("nvm_words_written", uint64_t{0});
  }

  // Whether the family's model takes this fault kind; a kind the simulator
  // does not have yet leaves its rows out, said once.
  bool ModelTakes(const json &fault) {
    std::string error;
    if (bench_->Accepts(family().machine(1, json::array({fault})), &error)) return true;
    std::printf("[ SKIPPED  ] %s rows: the model refuses them (%s)\n", fault.value("kind", "").c_str(), error.c_str());
    return false;
  }

  std::unique_ptr<TestBench> bench_;
  std::vector<uint16_t> before_;
  uint32_t rows_ = 0;
};

// A word the model refuses to change: inside the image (the part number's
// characters 1 and 2, which every row changes; the serial number's last
// digit, after words the write has already changed), and the checksum word.
TEST_P(SuccessIsAProof, ReadOnlyWords) {
  WriteOldVpd(false);
  const uint32_t vpd = family().vpd_area(before_);
  ASSERT_NE(vpd, 0u);
  // clang-format off
  const std::vector<FaultRow> rows = {
      FaultRow{"read-only image word", {{"kind", "readonly"}, {"word", vpd + 0x12}}, false, true},
      FaultRow{"read-only serial-number word", {{"kind", "readonly"}, {"word", SerialNumberEnd(vpd)}}, false, true},
      FaultRow{"read-only checksum word", {{"kind", "readonly"}, {"word", family().checksum_word}}, false, true}};
  // Sampled: the serial number's last digit, after words the write changed.
  for (const FaultRow &row : Sampled(family(), rows, 1)) RunRow(row);
}

// The same on a clear, and on a first write (a fresh NVM, whose pointer word
// names no area yet): a read-only word at the first word of the area, inside
// it, at the pointer word and at the checksum word. A clear or write that
// fails puts back what it changed; a clear that the fault does not stop (it
// did not need to change that word) proves itself as usual.
TEST_P(SuccessIsAProof, ReadOnlyWordsOnAClearAndAFirstWrite) {
  const Family &f = family();
  before_ = Committed();
  const uint32_t vpd = f.vpd_area(before_);
  ASSERT_NE(vpd, 0u);
  RunRow({"first write, read-only word inside the area", {{"kind", "readonly"}, {"word", vpd + 0x10}}, false, true});
  WriteOldVpd(false);
  std::vector<json> faults = {{{"kind", "readonly"}, {"word", vpd}},
                              {{"kind", "readonly"}, {"word", vpd + 0x10}},
                              {{"kind", "readonly"}, {"word", f.checksum_word}}};
  if (f.vpd_pointer_word >= 0 && !f.pointer_kept_on_clear)
    faults.push_back({{"kind", "readonly"}, {"word", f.vpd_pointer_word}});
  for (const json &fault : Sampled(f, faults, 1)) {
    SCOPED_TRACE("clear with " + fault.dump());
    bench_->SetMachine(f.machine(1, json::array({fault})));
    const ProcessResult c = bench_->Run({"/NIC=1", "/C"});
    const std::string said = AfterList(c.out);
    if (said.find("Cleared VPD structure") != std::string::npos) {
      // The fault struck a word the clear did not need to change.
      const std::vector<uint16_t> after = Committed();
      EXPECT_TRUE(f.checksum_valid(after)) << said;
      for (uint32_t i = 0; i < kProofImageWords; ++i) ASSERT_EQ(after.at(vpd + i), 0xFFFF) << said;
      bench_->SetMachine(f.machine(1, json::array()));
      const ProcessResult w = bench_->Run(WriteArgs(RowValues(++rows_)));
      ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
      before_ = Committed();
      continue;
    }
    EXPECT_EQ(c.exit_code, 1) << said << c.err;
    ExpectRightCause(f, fault, said);
    ExpectNvmAsItWasBeforePowerCycle(said, DumpBeforePowerCycle());
    EXPECT_TRUE(Committed() == before_) << "the failed clear did not leave the NVM as it was";
  }
}

// A first write (a fresh NVM) with a word the model refuses: the pointer
// word, and the capability word, whose refusal is a warning (the image is
// still written and proven, without the notice that asks for a power
// cycle). A family that sets back the words already written when one is
// refused must not turn either into a success over the old image.
TEST_P(SuccessIsAProof, ReadOnlyPointerOrCapabilityWordOnAFirstWrite) {
  const Family &f = family();
  std::vector<FaultRow> rows;
  if (f.vpd_pointer_word >= 0)
    rows.push_back({"first write, read-only pointer word", {{"kind", "readonly"}, {"word", f.vpd_pointer_word}}, false, true});
  if (f.capability_word >= 0)
    rows.push_back(
        {"first write, read-only capability word", {{"kind", "readonly"}, {"word", f.capability_word}}, false, true});
  for (const FaultRow &row : rows) {
    Fresh();
    before_ = Committed();
    RunRow(row);
  }
}

// A flash cell under a word the action changes that does not program: a
// byte of the area (the part number) that keeps its value, a bit of the
// serial number's last digit and of the checksum word that keeps its level,
// the checksum word's low byte; on a clear, the area's first byte and (where
// a clear changes it) the pointer word's low byte.
TEST_P(SuccessIsAProof, StuckFlashCells) {
  const Family &f = family();
  if (!f.flash_cells) GTEST_SKIP() << "the NVM words are not kept in a flash part";
  WriteOldVpd(false);
  const uint32_t vpd = f.vpd_area(before_);
  ASSERT_NE(vpd, 0u);
  // A bit stuck at the level it holds now: it bites when the new word
  // differs there. Made from the committed image each row starts from.
  auto stuck_bit = [&](uint32_t byte, int bit) {
    const uint16_t word = before_.at(byte / 2);
    const int level = ((byte % 2 ? word >> 8 : word) >> bit) & 1;
    return json{{"kind", "stuck-bit"}, {"offset", byte}, {"bit", bit}, {"level", level}};
  };
  // clang-format on
  auto rows = [&] {
    return std::vector<FaultRow>{
        {"stuck byte in the area", {{"kind", "stuck-byte"}, {"offset", 2 * (vpd + 0x12)}}},
        {"stuck bit of the serial number", stuck_bit(SerialNumberEndByte(vpd), 0)},
        {"stuck checksum byte", {{"kind", "stuck-byte"}, {"offset", 2 * f.checksum_word}}},
        {"stuck checksum bit", stuck_bit(2 * f.checksum_word + 1, 0)},
    };
  };
  if (!ModelTakes(rows().front().fault)) return;
  const size_t count = rows().size();
  for (size_t i = 0; i < count; ++i)
    if (!f.proof_sampled || i == 2) RunRow(rows()[i]);
  std::vector<FaultRow> clears = {{"stuck byte at the area's start", {{"kind", "stuck-byte"}, {"offset", 2 * vpd}}}};
  if (f.vpd_pointer_word >= 0 && !f.pointer_kept_on_clear)
    clears.push_back({"stuck pointer byte", {{"kind", "stuck-byte"}, {"offset", 2 * f.vpd_pointer_word}}});
  for (const FaultRow &row : Sampled(f, clears, 1)) RunClearRow(row, vpd);
}

std::string ModelOf(const Family &f) { return f.machine(1, json::array()).at("functions").at(0).value("model", ""); }

// The faults that can strike the proof of a commit, by model: a read of the
// flash through the admin queue (0x0701) that fails once (or, on the E810,
// is answered busy once) or from then on, or never completes, let through for the reads before it (`after`: sampled
// over the last reads of a clean write, where the proofs are, and its
// middle); the X710 firmware changing a word during the commit; the flash
// access register busy or never granting; the I210's flash sequencer never
// done. Each row that the bench's models do not take is left out.
std::vector<FaultRow> CommitProofRows(const Family &f, const json &clean, uint32_t vpd) {
  const std::string model = ModelOf(f);
  std::vector<FaultRow> rows;
  if (model == "x710" || model == "e810") {
    const uint64_t reads = clean.value("admin_commands", json::object()).value("0x0701", uint64_t{0});
    std::set<uint64_t> points;
    for (uint64_t back : {1, 3, 6})
      if (reads >= back) points.insert(reads - back);
    if (reads > 0) points.insert(reads / 2);
    for (uint64_t after : points) {
      const std::string at = " after " + std::to_string(after) + " of " + std::to_string(reads);
      rows.push_back({"flash read fails once" + at,
                      {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}, {"count", 1}, {"after", after}}});
      // The E810 asks a read around its commit again when it is answered
      // busy: the read-back before it, its proof, the committed copy after.
      if (model == "e810" && after + 6 >= reads)
        rows.push_back({"flash read busy once" + at,
                        {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 12}, {"count", 1}, {"after", after}},
                        false,
                        false,
                        true});
    }
    // Two failed reads on the E810: the committed copy's read after the
    // commit and the first read of the restore, which then writes nothing
    // (the copy, read again, holds the new image in full), or later pairs:
    // the committed copy holds the new image, and the action says so.
    if (model == "e810")
      for (uint64_t back : {8, 6, 3})
        if (reads >= back) {
          const uint64_t after = reads - back;
          const std::string at = " after " + std::to_string(after) + " of " + std::to_string(reads);
          rows.push_back({"flash read fails twice" + at,
                          {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}, {"count", 2}, {"after", after}},
                          false,
                          false,
                          true});
        }
    if (reads >= 6) {
      const uint64_t after = reads - 6;
      const std::string at = " after " + std::to_string(after) + " of " + std::to_string(reads);
      rows.push_back(
          {"flash reads fail" + at,
           {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}, {"count", 100000}, {"after", after}}});
      rows.push_back({"flash read hangs" + at, {{"kind", "aq-hang"}, {"opcode", "0x0701"}, {"after", after}}});
    }
  }
  if (model == "x710") {
    for (uint32_t word : {vpd, static_cast<uint32_t>(f.vpd_pointer_word), f.checksum_word})
      rows.push_back({"the commit changes a word", {{"kind", "commit-changes"}, {"word", word}}});
  }
  if (model == "x540" || model == "x550") {
    rows.push_back({"flash access busy", {{"kind", "fla-busy"}}});
    rows.push_back({"flash access busy for a while", {{"kind", "fla-busy"}, {"count", 20}}});
    rows.push_back({"flash access never granted", {{"kind", "fla-grant-withheld"}}});
    rows.push_back({"flash access granted late", {{"kind", "fla-grant-withheld"}, {"count", 20}}});
  }
  if (model == "i210") {
    rows.push_back({"flash sequencer never done", {{"kind", "hang"}, {"register", "0x12048"}}});
    rows.push_back({"flash sequencer done late", {{"kind", "hang"}, {"register", "0x12048"}, {"count", 20}}});
  }
  return rows;
}

TEST_P(SuccessIsAProof, FaultsOnTheCommitProof) {
  const Family &f = family();
  WriteOldVpd();
  const uint32_t vpd = f.vpd_area(before_);
  const std::vector<FaultRow> rows = CommitProofRows(f, bench_->ControllerStats(testsupport::Location(1)), vpd);
  if (rows.empty()) GTEST_SKIP() << "no fault of the model strikes the proof of a commit";
  std::vector<FaultRow> taken;
  for (const FaultRow &row : rows)
    if (ModelTakes(row.fault)) taken.push_back(row);
  for (const FaultRow &row : Sampled(f, taken, 0)) RunRow(row);
  // The same faults strike a clear's proof: the first and the last row, and
  // the last busy answer the tool rides out.
  std::vector<FaultRow> clears;
  if (!taken.empty()) clears = {taken.front(), taken.back()};
  for (auto row = taken.rbegin(); row != taken.rend(); ++row)
    if (row->ridden_out && row->name.rfind("flash read busy", 0) == 0) {
      clears.push_back(*row);
      break;
    }
  for (const FaultRow &row : Sampled(f, clears, 0)) RunClearRow(row, vpd);
}

// The fault after `writes` NVM word writes: before the first image word (the
// pointer word went in), in the middle of the image, at its last word, at the
// checksum and at the commit (every word written).
std::vector<uint64_t> SweepPoints(uint64_t words) {
  std::set<uint64_t> points = {1, 1 + kProofImageWords / 2, kProofImageWords, kProofImageWords + 1, words};
  std::vector<uint64_t> sweep;
  for (uint64_t n : points)
    if (n <= words) sweep.push_back(n);
  return sweep;
}

TEST_P(SuccessIsAProof, PowerLossSweep) {
  const uint64_t words = WriteOldVpd();
  ASSERT_GT(words, kProofImageWords);
  if (!ModelTakes({{"kind", "power-loss"}, {"writes", 1}})) return;
  // Sampled: in the middle of the image.
  for (uint64_t n : Sampled(family(), SweepPoints(words), 1))
    RunRow({"power-loss after " + std::to_string(n) + " of " + std::to_string(words),
            {{"kind", "power-loss"}, {"writes", n}},
            true});
}

TEST_P(SuccessIsAProof, LostWritesSweep) {
  const uint64_t words = WriteOldVpd();
  ASSERT_GT(words, kProofImageWords);
  if (!ModelTakes({{"kind", "lost-writes"}, {"writes", 1}})) return;
  // Sampled: at the checksum, after the whole image.
  for (uint64_t n : Sampled(family(), SweepPoints(words), 3))
    RunRow({"lost-writes after " + std::to_string(n) + " of " + std::to_string(words),
            {{"kind", "lost-writes"}, {"writes", n}}});
}

// "Cleared ..." is a proof as well: after a power cycle the VPD area holds
// 0xFF in every byte, the pointer word says cleared (or keeps the area, where
// the family keeps it), and the checksums hold. A clear cut short by either
// power fault is a failure, with the old VPD kept or repaired by a rerun.
TEST_P(SuccessIsAProof, ClearSweep) {
  const Family &f = family();
  WriteOldVpd(false);
  const uint32_t vpd = f.vpd_area(before_);
  ASSERT_NE(vpd, 0u);
  // What a clear writes, counted on a clear without a fault.
  bench_->SetMachine(f.machine(1, json::array()));
  const ProcessResult first = bench_->Run({"/NIC=1", "/C"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  ASSERT_TRUE(IsCleared(Committed(), vpd));
  const uint64_t words = WordsWritten();
  ASSERT_GT(words, 0u);

  for (const char *kind : {"power-loss", "lost-writes"}) {
    if (!ModelTakes({{"kind", kind}, {"writes", 1}})) continue;
    // The first word (the pointer) and the commit; sampled: the pointer for
    // the power loss, the commit for the lost writes.
    const bool power = std::string(kind) == "power-loss";
    for (uint64_t n : Sampled(f, std::vector<uint64_t>{1, words}, power ? 0 : 1))
      RunClearRow({std::string(kind) + " after " + std::to_string(n) + " of " + std::to_string(words),
                   {{"kind", kind}, {"writes", n}},
                   power},
                  vpd);
  }
}

// A value the write needs and cannot read fails it with the read's cause:
// an NVM version word whose read times out (the 82599's EERD done bit that
// comes too late for one read) or whose NVM lock the firmware refuses (the
// X710 answering three requests with an error), on a write and on an
// import. Nothing is written: the image would carry a version the NVM does
// not hold.
TEST(UnreadableVersionWord, FailsTheWriteAndTheImportWithTheReadsCause) {
  struct Case {
    const char *row;
    json fault;
    std::string cause;
  };
  // clang-format off
  const Case cases[] = {
      {"K82599", {{"kind", "hang"}, {"register", "0x10014"}, {"count", 100000}},
       "Failed to read EEPROM or EEPROM image."},
      {"X710", {{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 12}, {"count", 3}}, "Admin Queue command failed"},
  };
  // clang-format on
  for (const Case &k : cases) {
    for (bool import : {false, true}) {
      SCOPED_TRACE(std::string(k.row) + (import ? " import " : " write ") + k.fault.dump());
      const Family &f = FamilyRow(k.row);
      TestBench bench(f.machine(1, json::array()));
      ASSERT_EQ(bench.Run({"/NIC=1", "/PN=OLD-PN", "/PCB=A1", "/SN=OLD-SN", "/D"}).exit_code, 0);
      const std::vector<uint16_t> before = bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words);
      bench.SetMachine(f.machine(1, json::array({k.fault})));
      const ProcessResult w = import ? bench.Run({"/NIC=1", "/I"}) : bench.Run(WriteArgs(RowValues(1)));
      const std::string said = AfterList(w.out);
      EXPECT_EQ(w.exit_code, 1) << said << w.err;
      EXPECT_EQ(WriteFailureCause(said), k.cause) << said;
      EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
      EXPECT_EQ(bench.ControllerStats(testsupport::Location(1)).value("nvm_words_written", uint64_t{0}), 0u);
      bench.SetMachine(f.machine(1, json::array()));
      EXPECT_TRUE(bench.CommittedAfterPowerCycle(testsupport::Location(1), f.nvm_words) == before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, SuccessIsAProof, testing::ValuesIn(ProvenFamilies()),
                         [](const testing::TestParamInfo<Family> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SuccessIsAProof);

}  // namespace
}  // namespace e2e
