// An X710 whose NVM no firmware serves: on an erased flash (no valid
// shadow-RAM bank) a VPD write fails with exit code 1 and never reports a
// change that a power cycle loses; on a flash with a bank (the blank road,
// two functions, a 2 MiB flash window) a write cut short anywhere in its
// commit, the bank switch included, ends as the committed NVM says, and the
// next write completes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

TEST(X710BlankNvm, AWriteNeverClaimsWhatAPowerCycleLoses) {
  testsupport::ControllerLayout layout;
  layout.model = "x710";
  layout.device = 0x1572;
  layout.subsystem = 0x0001;
  layout.revision = 0x02;
  layout.ports = 2;
  layout.mac = "001B21AB0010";
  layout.extra = {{"nvm_blank", true}};
  testsupport::TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(layout)}));
  const testsupport::ProcessResult w = bench.Run({"/NIC=1", "/PN=BLANK-PN", "/PCB=A01", "/SN=BLANK"});
  const nlohmann::json stats = bench.Stats();
  EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
  EXPECT_LT(stats["virtual_microseconds"].get<uint64_t>(), 600ull * 1000 * 1000);
  bench.PowerCycleModels();
  const testsupport::ProcessResult show = bench.Sim("show");
  // A blank NVM holds no MAC addresses, so the write stops before it touches
  // the flash, and the flash stays as blank as it was.
  EXPECT_EQ(w.exit_code, 1) << w.out;
  EXPECT_NE(w.out.find("Error: MAC address of LAN1 not found in NVM of NIC1.\n"), std::string::npos) << w.out;
  EXPECT_EQ(w.out.find("Updated"), std::string::npos) << w.out;
  EXPECT_EQ(show.out.find("committed checksum valid"), std::string::npos) << show.out;
  // A clear names what the flash lacks.
  const testsupport::ProcessResult c = bench.Run({"/NIC=1", "/C"});
  EXPECT_EQ(c.exit_code, 1) << c.out;
  EXPECT_NE(c.out.find("No Shadow RAM bank in the flash is marked valid"), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("Flash index is bad or out of range"), std::string::npos) << c.out;
}

// The blank-road bench with the old VPD written and the power cycled, as
// every case starts: the old VPD in bank 1, so that the next write programs
// bank 0 and then clears bank 1's mark.
class X710BlankCommit : public testing::Test {
 protected:
  X710BlankCommit() : family_(FamilyRow("X710Blank")), bench_(family_.machine(1, json::array())) {}

  void SetUp() override {
    ASSERT_EQ(bench_.Run(WriteArgs(kOldValues)).exit_code, 0);
    before_ = Committed();
    ASSERT_EQ(VpdMismatch(family_, before_, kOldValues), "");
    ASSERT_NE(bench_.Sim("show").out.find("valid bank 1"), std::string::npos);
    snapshot_ = (bench_.work() / "old-vpd.bin").string();
    std::filesystem::copy_file(NvmFile(), snapshot_);
  }

  std::filesystem::path NvmFile() const {
    return bench_.bench() / family_.machine(1, json::array()).at("functions").at(0).at("nvm").get<std::string>();
  }
  // Back to the old VPD just written, the controller powered.
  void Restore() {
    std::filesystem::copy_file(snapshot_, NvmFile(), std::filesystem::copy_options::overwrite_existing);
    bench_.SetMachine(family_.machine(1, json::array()));
    bench_.PowerCycleModels();
  }
  std::vector<uint16_t> Committed() {
    bench_.SetMachine(family_.machine(1, json::array()));
    return bench_.CommittedAfterPowerCycle(location_, family_.nvm_words);
  }
  // The NVM writes of the last run: shadow-RAM words, sector erases and
  // programmed bytes, and the shadow-RAM words alone.
  uint64_t Writes(uint64_t *words = nullptr) const {
    const json extra = bench_.ControllerStats(location_).value("extra", json::object());
    const uint64_t srctl = extra.value("srctl_writes", uint64_t{0});
    if (words) *words = srctl;
    return srctl + extra.value("flash_sectors_erased", uint64_t{0}) +
           extra.value("flash_bytes_programmed", uint64_t{0});
  }

  static std::vector<std::string> WriteArgs(const VpdValues &v) {
    return {"/NIC=1", "/PN=" + v.pn, "/PCB=" + v.pcb, "/SN=" + v.sn};
  }

  const VpdValues kOldValues = {"BANK1-PN", "A00", "BANK1-SN"};
  const VpdValues kNewValues = {"BANK0-PN", "B01", "BANK0-SN"};
  const Family &family_;
  const std::string location_ = testsupport::Location(1);
  TestBench bench_;
  std::vector<uint16_t> before_;
  std::string snapshot_;
};

// The power lost after every write of a write's commit but the last two (the
// old bank's mark and the checksum word into the shadow RAM): both banks are
// marked valid, the controller loads bank 0 with the new VPD. The write
// cannot prove it and says so; after the power cycle the new VPD is there,
// and every later write or clear succeeds and completes the bank switch.
TEST_F(X710BlankCommit, APowerCutBetweenTheBankMarksIsCompletedByTheNextWrite) {
  ASSERT_EQ(bench_.Run(WriteArgs(kNewValues)).exit_code, 0);
  const uint64_t writes = Writes();
  Restore();
  bench_.SimOk("fault", {location_, "power-loss", std::to_string(writes - 2)});
  const ProcessResult w = bench_.Run(WriteArgs(kNewValues));
  const std::string said = AfterList(w.out);
  EXPECT_EQ(w.exit_code, 1) << said;
  EXPECT_EQ(WriteFailureCause(said), "Cannot access to registers") << said;
  EXPECT_NE(said.find("NVM could not be verified. -Error : Cannot access to registers\n"), std::string::npos) << said;
  bench_.SimOk("fault", {location_, "clear"});
  bench_.PowerCycleModels();
  EXPECT_NE(bench_.Sim("show").out.find("valid bank 0, committed checksum valid"), std::string::npos);
  EXPECT_EQ(VpdMismatch(family_, Committed(), kNewValues), "");

  const VpdValues later = {"LATER-PN", "C02", "LATER-SN"};
  const ProcessResult again = bench_.Run(WriteArgs(later));
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(VpdMismatch(family_, Committed(), later), "");
  EXPECT_NE(bench_.Sim("show").out.find("valid bank 1"), std::string::npos);
  const ProcessResult clear = bench_.Run({"/NIC=1", "/C"});
  EXPECT_EQ(clear.exit_code, 0) << clear.out;
  EXPECT_NE(AfterList(clear.out).find("Cleared VPD structure for NIC1 to NIC2.\n"), std::string::npos) << clear.out;
  const ProcessResult last = bench_.Run(WriteArgs(kNewValues));
  EXPECT_EQ(last.exit_code, 0) << last.out;
  EXPECT_EQ(VpdMismatch(family_, Committed(), kNewValues), "");
}

// Both banks marked valid, bank 0 made a copy of bank 1 (the old VPD just
// written) with the words of a row changed: one VPD write apart they are
// what the tool's own bank switch leaves when cut between its two marks, and
// the next plain write completes it; differing anywhere else the write is
// refused before it touches the NVM, its line naming the two valid banks.
TEST_F(X710BlankCommit, TwoValidBanksAreCompletedOnlyWhenOneWriteApart) {
  struct Row {
    const char *name;
    // Words of bank 0 changed by an amount; two opposite changes keep the
    // bank's checksum valid.
    std::vector<std::pair<uint32_t, int>> bank0;
    bool completed;
  };
  const uint32_t area = family_.vpd_area(before_);
  // clang-format off
  const Row rows[] = {
      {"the same words", {}, true},
      {"a word of the area", {{area + 3, 1}}, true},
      {"two words outside them", {{0x2000, 1}, {0x2001, -1}}, false},
      {"a word just past the area", {{area + 97, 1}}, false},
  };
  // clang-format on
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Restore();
    std::string flash = testsupport::ReadFile(NvmFile());
    flash.replace(0, 0x10000, flash.substr(0x10000, 0x10000));
    for (const auto &[word, change] : row.bank0) {
      const uint16_t value = static_cast<uint16_t>(static_cast<uint8_t>(flash[2 * word]) +
                                                   (static_cast<uint8_t>(flash[2 * word + 1]) << 8) + change);
      flash[2 * word] = static_cast<char>(value & 0xFF);
      flash[2 * word + 1] = static_cast<char>(value >> 8);
    }
    testsupport::WriteFile(NvmFile(), flash);
    bench_.SetMachine(family_.machine(1, json::array()));
    bench_.PowerCycleModels();
    const std::string cut = testsupport::ReadFile(NvmFile());
    const ProcessResult w = bench_.Run(WriteArgs(kNewValues));
    const std::string said = AfterList(w.out);
    bench_.PowerCycleModels();
    if (row.completed) {
      EXPECT_EQ(w.exit_code, 0) << said;
      EXPECT_EQ(VpdMismatch(family_, Committed(), kNewValues), "");
      EXPECT_NE(bench_.Sim("show").out.find("valid bank 1"), std::string::npos);
      continue;
    }
    EXPECT_EQ(w.exit_code, 1) << said;
    EXPECT_EQ(WriteFailureCause(said), "Both Shadow RAM banks in the flash are marked valid") << said;
    EXPECT_EQ(said.find("Updated"), std::string::npos) << said;
    EXPECT_TRUE(testsupport::ReadFile(NvmFile()) == cut) << "a refused write changed the flash";
  }
}

// Power loss and lost writes at sampled points of a write's commit: the first
// sector erase and the first programmed byte of the new bank, the middle of
// its programming, and always the last four writes (the new bank's control
// word, high byte then the byte that marks it valid, the old bank's mark
// cleared, the checksum word into the shadow RAM). Judged on the committed
// NVM after a power cycle and a dump taken before it: "Updated" exactly when
// the new VPD is committed; otherwise the old VPD kept, or the new one with
// the tool saying it could not prove it; the dump agrees with the committed
// NVM unless the tool said it may not; the same write run again completes.
TEST_F(X710BlankCommit, AWriteCutShortInItsCommitEndsAsTheCommittedNvmSays) {
  ASSERT_EQ(bench_.Run(WriteArgs(kNewValues)).exit_code, 0);
  uint64_t words = 0;
  const uint64_t writes = Writes(&words);
  const uint64_t commit = words - 1;  // the writes before the commit's first erase
  struct Row {
    const char *kind;
    std::set<uint64_t> points;
  };
  // clang-format off
  const Row rows[] = {
      {"power-loss", {commit, commit + 16, commit + 16 + (writes - commit) / 2, writes - 4, writes - 3, writes - 2,
                      writes - 1}},
      {"lost-writes", {commit + 16, writes - 3, writes - 2, writes - 1}},
  };
  // clang-format on
  for (const Row &row : rows) {
    for (uint64_t n : row.points) {
      SCOPED_TRACE(std::string(row.kind) + " after " + std::to_string(n) + " of " + std::to_string(writes));
      Restore();
      bench_.SetMachine(family_.machine(1, json::array({{{"kind", row.kind}, {"writes", n}}})));
      const ProcessResult w = bench_.Run(WriteArgs(kNewValues));
      const std::string said = AfterList(w.out);
      const bool updated = said.find("Updated new VPD structure") != std::string::npos;
      const bool mayDiffer = said.find("NVM could not be") != std::string::npos ||
                             said.find("NVM contents may differ") != std::string::npos;
      bench_.SetMachine(family_.machine(1, json::array()));
      const ProcessResult dump = bench_.Run({"/NIC=1", "/D"});
      const std::string dumped = dump.exit_code == 0 ? bench_.ReadWorkFile("VPDbin.bin") : "";
      const std::vector<uint16_t> after = Committed();
      const bool isNew = VpdMismatch(family_, after, kNewValues).empty();
      EXPECT_TRUE(isNew || after == before_) << "neither the old VPD nor the new one; the tool said:\n" << said;
      if (updated) {
        EXPECT_EQ(w.exit_code, 0) << said;
        EXPECT_TRUE(isNew) << said;
      } else {
        EXPECT_EQ(w.exit_code, 1) << said;
        EXPECT_NE(WriteFailureCause(said), "") << said;
        if (isNew) EXPECT_TRUE(mayDiffer) << "a write the NVM holds was reported failed:\n" << said;
      }
      const uint32_t vpd = family_.vpd_area(after);
      if (!mayDiffer)
        EXPECT_EQ(dumped.substr(0, 2 * testsupport::kVpdImageWords - 1),
                  testsupport::WordBytes(after, vpd, testsupport::kVpdImageWords)
                      .substr(0, 2 * testsupport::kVpdImageWords - 1))
            << "a dump before the power cycle shows what the board does not keep; the tool said:\n"
            << said;
      const ProcessResult again = bench_.Run(WriteArgs(kNewValues));
      EXPECT_EQ(again.exit_code, 0) << again.out;
      EXPECT_EQ(VpdMismatch(family_, Committed(), kNewValues), "");
    }
  }
}

}  // namespace
}  // namespace e2e
