// What survives a run and a power cycle: the committed flash image and, until
// a power cycle, the volatile shadow RAM beside it.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

// One tool-like change of word 0x2F, committed or not.
void WriteWord2F(Bench &b, uint16_t value, bool commit) {
  Ring ring(&b, 0);
  ring.BringUp();
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
  // its own checks.
  ASSERT_EQ(ring.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
  // NVM offsets count bytes: 0x5E is twice 0x2F.
  ASSERT_EQ(ring.Send(NvmUpdate(0x5E, 2), WordBytes({value}), 2).desc.retval(), 0);
  AqDesc recalc = Direct(kOpNvmChecksum);
  // Recalculating changes the checksum word as well, so one call leaves two words different from
  // the committed image.
  recalc.SetU8(16, 2);
  ASSERT_EQ(ring.Send(recalc).desc.retval(), 0);
  if (commit) {
    AqDesc activate = Direct(kOpWriteActivate);
    activate.SetU8(19, 6);
    ASSERT_EQ(ring.Send(activate).desc.retval(), 0);
    AqDesc event;
    // The earlier update has its own completion event, so other events are skipped until the
    // activation reports. The image counts as committed from then on.
    do {
      ASSERT_TRUE(ring.WaitEvent(&event, 200000));
    } while (event.opcode() != kOpWriteActivate);
  }
  // Releasing is itself a command, so it has to come before the ring is given back.
  ASSERT_EQ(ring.Send(Resource(kOpReleaseResource, kResourceNvm)).desc.retval(), 0);
  ring.GiveBack();
}

TEST(Persistence, CommitThenPowerCycleKeepsTheChange) {
  Bench b;
  WriteWord2F(b, 0x1015, true);
  b.ctl().Save();
  b.Reopen();
  // Checked before and after the power cycle, as the first could still be served from volatile
  // state.
  EXPECT_EQ(b.LiveWord(0x2F), 0x1015);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.LiveWord(0x2F), 0x1015);
  EXPECT_EQ(b.CommittedWord(0x2F), 0x1015);
  const std::vector<uint16_t> sr = b.Words(0, kSrWords, true);
  EXPECT_TRUE(ChecksumHolds(sr));
  EXPECT_FALSE(std::filesystem::exists(b.dir() / "e810.bin.volatile"));
}

TEST(Persistence, WithoutCommitTheChangeLivesUntilThePowerCycle) {
  Bench b;
  WriteWord2F(b, 0x1015, false);
  b.ctl().Save();
  EXPECT_TRUE(std::filesystem::exists(b.dir() / "e810.bin.volatile"));
  b.Reopen();  // a later run still sees the shadow RAM
  EXPECT_EQ(b.LiveWord(0x2F), 0x1015);
  EXPECT_EQ(b.CommittedWord(0x2F), 0xFFFF);
  // The two words are 0x2F and the checksum.
  EXPECT_NE(b.ctl().NvmSummary().find("volatile changes pending (2 words)"), std::string::npos);

  b.ctl().PowerCycle();
  EXPECT_EQ(b.LiveWord(0x2F), 0xFFFF);
  EXPECT_FALSE(std::filesystem::exists(b.dir() / "e810.bin.volatile"));
  // Saving and reopening once more shows that the dropped change does not return from disk.
  b.ctl().Save();
  b.Reopen();
  EXPECT_EQ(b.LiveWord(0x2F), 0xFFFF);
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid, no volatile changes"), std::string::npos);
}

TEST(Persistence, PowerCycleDropsTheNvmHoldAndTheRings) {
  Bench b(Functions(2));
  Ring pf0(&b, 0);
  pf0.BringUp();
  ASSERT_EQ(pf0.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, 0x80240), 0u);
  // While function 0 held the resource this request would be refused, so its success proves that
  // the hold is gone without a release.
  Ring pf1(&b, 1);
  pf1.BringUp();
  EXPECT_EQ(pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
}

// A run that only scans PCI (the NIC list, /V) never reads or makes the
// image: the first register access does.
TEST(Persistence, TheImageIsMadeWhenTheControllerIsFirstTouched) {
  Bench b;
  EXPECT_EQ(b.ctl().Function(0)->ConfigRead(0x00, 4), 0x15928086u);
  b.ctl().Save();
  EXPECT_FALSE(std::filesystem::exists(b.dir() / "e810.bin"));
  // Read for its side effect; the value does not matter.
  b.Rd(0, sim::e810::kRegFlashStatus);
  EXPECT_TRUE(std::filesystem::exists(b.dir() / "e810.bin"));
}

TEST(Persistence, ReadWordsStaysInsideTheShadowRam) {
  Bench b;
  std::vector<uint16_t> out;
  EXPECT_TRUE(b.ctl().ReadWords(kSrWords - 1, 1, true, &out));
  // Starts on the last word but ends one past it: the whole range is checked, not just its start.
  EXPECT_FALSE(b.ctl().ReadWords(kSrWords - 1, 2, false, &out));
  EXPECT_FALSE(b.ctl().ReadWords(kSrWords, 1, true, &out));
}

TEST(Persistence, AnImageThatIsNotAnE810FlashIsRefused) {
  testsupport::TempDir scratch("e810sim");
  const std::filesystem::path dir = scratch.path();
  { std::ofstream(dir / "e810.bin") << "short"; }
  sim::FunctionConfig f;
  f.location = "0000:01:00.0";
  f.device_id = 0x1592;
  f.nvm = "e810.bin";
  sim::Clock clock;
  TestIommu iommu;
  sim::ControllerStats stats;
  std::string error;
  // The context points at the locals above, so they must outlive both creation attempts. The
  // reason for a refusal arrives in error.
  sim::ModelContext context{&clock, &iommu, &stats, dir, &error};
  EXPECT_EQ(sim::CreateE810Controller({f}, context), nullptr);
  EXPECT_NE(error.find("not an E810 flash image"), std::string::npos) << error;
  f.nvm = "fresh.bin";
  // No file of this name exists, so the configured size is what gets refused, not the content of
  // an image.
  f.raw = {{"flash_size", "0x100000"}};
  EXPECT_EQ(sim::CreateE810Controller({f}, context), nullptr);
  EXPECT_NE(error.find("flash_size"), std::string::npos) << error;
}

}  // namespace
}  // namespace e810test
