// Resets of the X710 model: the protected trigger, what a controller reset
// and a PF reset take down, the status and ready bits on the clock, and a
// reset that never completes.
#include "sim/models/x710/x710_device_cmds.h"
#include "sim/models/x710/x710_reset.h"
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

AqDesc DebugWrite(uint32_t reg, uint32_t value) {
  AqDesc d = Direct(kOpDebugWriteRegister);
  d.SetU32(20, reg);
  d.SetU32(28, value);
  return d;
}

struct TriggerCase {
  uint32_t bit;
  uint32_t status;  // GLGEN_RSTAT while it runs
  const char *counter;
};

class ControllerReset : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(ControllerReset, RunsForTheDelayThenReloadsTheShadowRamAndTakesTheRingsDown) {
  const TriggerCase c = GetParam();
  Bench b;
  ToolsQueue q(&b, 0);
  q.BringUp();
  HoldNvm(q);
  ASSERT_EQ(UpdateWords(q, 0x500, {0x1234}).desc.retval(), 0);  // not committed
  ASSERT_EQ(b.LiveWord(0x500), 0x1234);
  b.Wr(0, kRegResetDelay, 2);  // 200 ms

  // A function cannot trigger it while the firmware runs.
  b.Wr(0, kRegResetTrigger, c.bit);
  EXPECT_EQ(b.Rd(0, kRegResetInProgress), 0u);
  EXPECT_EQ(b.stats.extra["reset_trigger_refused"], 1u);

  ASSERT_EQ(q.Send(DebugWrite(kRegResetTrigger, c.bit)).desc.retval(), 0);
  EXPECT_EQ(b.stats.extra[c.counter], 1u);
  EXPECT_EQ(b.Rd(1, kRegResetInProgress) & 3, c.status);
  EXPECT_EQ(b.Rd(1, kRegModulesReady), 0u);
  b.Wait(199000);
  EXPECT_EQ(b.Rd(0, kRegResetInProgress) & 3, c.status);
  b.Wait(1000);
  EXPECT_EQ(b.Rd(0, kRegResetInProgress) & 3, 0u);
  EXPECT_EQ(b.Rd(0, kRegModulesReady), 0u);  // the modules come back a little later
  b.Wait(kModulesReadyLagUs);
  EXPECT_EQ(b.Rd(0, kRegModulesReady), 0x18u);

  EXPECT_NE(b.LiveWord(0x500), 0x1234);  // reloaded from the flash
  for (size_t fn = 0; fn < 2; ++fn) {
    EXPECT_EQ(b.Rd(fn, kToolsSend.len), 0u);
    EXPECT_EQ(b.Rd(fn, kToolsReceive.len), 0u);
  }
  // A queue programmed again works, and the NVM resource is free again
  // after an EMP reset.
  q.BringUp();
  EXPECT_EQ(q.Send(Direct(kOpGetVersion)).desc.retval(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ControllerReset,
                         ::testing::Values(TriggerCase{kResetCore, 1, "core_resets"},
                                           TriggerCase{kResetGlobal, 2, "global_resets"},
                                           TriggerCase{kResetEmp, 3, "emp_resets"}));

TEST(PfReset, ClearsItselfAfterItsDelayAndTakesOnlyThatFunctionsRingsDown) {
  Bench b;
  ToolsQueue q0(&b, 0), q1(&b, 1);
  q0.BringUp();
  q1.BringUp();
  b.Wr(1, kRegPfReset, 1);
  EXPECT_EQ(b.Rd(1, kRegPfReset) & 1, 1u);
  EXPECT_EQ(b.Rd(0, kRegPfReset) & 1, 0u);
  b.Wait(kPfResetUs);
  EXPECT_EQ(b.Rd(1, kRegPfReset) & 1, 0u);
  EXPECT_EQ(b.Rd(1, kToolsSend.len), 0u);
  EXPECT_NE(b.Rd(0, kToolsSend.len), 0u);
  EXPECT_EQ(b.Rd(1, kRegModulesReady), 0x18u);
  EXPECT_EQ(q0.Send(Direct(kOpGetVersion)).desc.retval(), 0);
}

TEST(ResetHang, TheStatusStaysAndTheModulesNeverComeBack) {
  Bench b;
  b.AddFault({{"kind", "reset-hang"}});
  ToolsQueue q(&b, 0);
  q.BringUp();
  ASSERT_EQ(q.Send(DebugWrite(kRegResetTrigger, kResetCore)).desc.retval(), 0);
  b.Wr(0, kRegPfReset, 1);
  b.Wait(60000000);
  EXPECT_EQ(b.Rd(0, kRegResetInProgress) & 3, 1u);
  EXPECT_EQ(b.Rd(0, kRegModulesReady), 0u);
  EXPECT_EQ(b.Rd(0, kRegPfReset) & 1, 1u);
}

TEST(DebugWrite, RefusesRegistersOutsideTheWindow) {
  Bench b;
  ToolsQueue q(&b, 0);
  q.BringUp();
  EXPECT_EQ(q.Send(DebugWrite(0x400000, 1)).desc.retval(), sim::aq::kRcEinval);
  EXPECT_EQ(q.Send(DebugWrite(kRegResetDelay, 5)).desc.retval(), 0);
  EXPECT_EQ(b.Rd(0, kRegResetDelay), 5u);
}

// The "sr-size" fault: the NVM reports a smaller shadow RAM and serves only
// that many words.
TEST(SrSize, TheShadowRamEndsWhereTheSizeRegisterSays) {
  Bench b;
  b.AddFault({{"kind", "sr-size"}, {"code", 5}});  // 16384 words
  EXPECT_EQ((b.Rd(0, kRegNvmSize) >> 5) & 7, 5u);
  EXPECT_EQ(SrctlWord(b, 0, 16383), b.LiveWord(16383));
  ASSERT_NE(b.LiveWord(16384), 0xFFFF);
  EXPECT_EQ(SrctlWord(b, 0, 16384), 0xFFFF);
  ToolsQueue q(&b, 0);
  q.BringUp();
  HoldNvm(q);
  EXPECT_EQ(UpdateWords(q, 16383, {0x4242}).desc.retval(), 0);
  EXPECT_EQ(UpdateWords(q, 16384, {0x4242}).desc.retval(), sim::aq::kRcEinval);
  EXPECT_EQ(b.LiveWord(16383), 0x4242);
  EXPECT_NE(b.LiveWord(16384), 0x4242);
}

}  // namespace
}  // namespace x710test
