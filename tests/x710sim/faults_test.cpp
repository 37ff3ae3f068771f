// Each injected fault and its effect, driven by hand on the Tools queue.
#include "sim/models/e810_firmware.h"
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { q_.BringUp(); }
  Reply Update(uint32_t word, std::initializer_list<uint16_t> words, uint8_t flags = 0) {
    return UpdateWords(q_, word, words, flags);
  }
  Bench b_{Functions(2)};
  ToolsQueue q_{&b_, 0};
};

TEST_F(FaultTest, AqErrorAnswersTheCodeForItsCount) {
  b_.AddFault({{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 10}, {"count", 1}});
  EXPECT_EQ(q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead)).desc.retval(), 10);
  EXPECT_EQ(q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead)).desc.retval(), 0);
}

TEST_F(FaultTest, AqHangLeavesTheHeadOnTheCommand) {
  b_.AddFault({{"kind", "aq-hang"}, {"opcode", "0x0001"}});
  const Reply r = q_.Send(Direct(kOpGetVersion), {}, 0, 10000);  // the driver's 500 ms
  EXPECT_FALSE(r.done);
  EXPECT_EQ(b_.Rd(0, kToolsSend.head), 0u);
  EXPECT_EQ(b_.Rd(0, kToolsSend.len) & sim::aq::kLenCritical, 0u);  // a time-out, not a critical error
}

TEST_F(FaultTest, EventErrorReportsFailureAndChangesNothing) {
  b_.AddFault({{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}});
  HoldNvm(q_);
  ASSERT_EQ(Update(0x2F, {0x1111}).desc.retval(), 0);
  AqDesc event;
  ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  EXPECT_EQ(event.retval(), 5);
  EXPECT_EQ(event.flags() & sim::aq::kFlagError, sim::aq::kFlagError);
  EXPECT_EQ(b_.LiveWord(0x2F), 0x040A);
}

TEST_F(FaultTest, NoEventTheUpdateStillTakesEffect) {
  b_.AddFault({{"kind", "no-event"}, {"opcode", "0x0703"}});
  HoldNvm(q_);
  ASSERT_EQ(Update(0x2F, {0x1111}).desc.retval(), 0);
  AqDesc event;
  EXPECT_FALSE(q_.WaitEvent(&event, 200000));
  EXPECT_EQ(b_.LiveWord(0x2F), 0x1111);
}

TEST(FaultsAfter, TheFirstAfterCommandsWithTheOpcodeGoThroughThenTheFaultStrikes) {
  for (const testsupport::AfterCase &c : testsupport::FirmwareFaultAfterCases()) {
    SCOPED_TRACE(c.fault.dump());
    Bench b{Functions(2)};
    ToolsQueue q{&b, 0};
    q.BringUp();
    HoldNvm(q);
    b.AddFault(c.fault);
    const bool update = c.fault.at("opcode") == "0x0703";
    for (size_t i = 0; i < c.seen.size(); ++i) {
      int seen = testsupport::kUnanswered;
      const uint32_t word = 0x100 + static_cast<uint32_t>(i);
      const uint16_t value = static_cast<uint16_t>(0xA500 + i);
      if (update) {
        ASSERT_EQ(UpdateWords(q, word, {value}).desc.retval(), 0);
        AqDesc event;
        if (q.WaitEvent(&event, 200000)) seen = event.retval();
        EXPECT_EQ(b.LiveWord(word) == value, seen <= 0) << "update " << i;
      } else {
        const Reply r = q.Send(Direct(kOpGetVersion), {}, 0, 10000);
        if (r.done) seen = r.desc.retval();
      }
      EXPECT_EQ(seen, c.seen[i]) << "command " << i;
    }
  }
}

TEST_F(FaultTest, BusyLockRunsDownThenIsGranted) {
  b_.AddFault({{"kind", "busy"}, {"resource", 1}, {"ms", 20000}});
  Reply r = q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  EXPECT_EQ(r.desc.retval(), 12);
  EXPECT_EQ(r.desc.U32(20), 20000u);
  b_.Wait(5000 * 1000);
  r = q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  EXPECT_EQ(r.desc.retval(), 12);
  EXPECT_NEAR(r.desc.U32(20), 15000, 1);
  b_.Wait(15000 * 1000);
  r = q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  EXPECT_EQ(r.desc.retval(), 0);
}

TEST_F(FaultTest, BusyWithACountEndsAfterThatManyAnswers) {
  b_.AddFault({{"kind", "busy"}, {"resource", 1}, {"count", 2}});
  const uint16_t expected[] = {12, 12, 0};
  for (uint16_t rc : expected)
    EXPECT_EQ(q_.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead)).desc.retval(), rc);
}

TEST_F(FaultTest, CriticalForGoodShowsInTheSendLengthOnly) {
  b_.AddFault({{"kind", "critical"}});
  EXPECT_FALSE(q_.Send(Direct(kOpGetVersion), {}, 0, 10000).done);
  EXPECT_EQ(b_.Rd(0, kToolsSend.len) & sim::aq::kLenCritical, sim::aq::kLenCritical);
  EXPECT_EQ(b_.Rd(0, kToolsReceive.len) & sim::aq::kLenCritical, 0u);
}

TEST_F(FaultTest, CriticalOnceIsClearedByReArmingTheQueue) {
  b_.AddFault({{"kind", "critical"}, {"count", 1}});
  EXPECT_FALSE(q_.Send(Direct(kOpGetVersion), {}, 0, 10000).done);
  EXPECT_EQ(b_.Rd(0, kToolsSend.len) & sim::aq::kLenCritical, sim::aq::kLenCritical);
  q_.GiveBack();
  q_.BringUp();
  EXPECT_EQ(b_.Rd(0, kToolsSend.len) & sim::aq::kLenCritical, 0u);
  const Reply r = q_.Send(Direct(kOpGetVersion));
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
}

TEST_F(FaultTest, LostWritesDropWritesAfterTheBudgetAndTheCommit) {
  b_.AddFault({{"kind", "lost-writes"}, {"writes", 2}});
  HoldNvm(q_);
  ASSERT_EQ(Update(0x40A, {0x1111, 0x2222, 0x3333}).desc.retval(), 0);
  EXPECT_EQ(b_.Words(0x40A, 3, false), (std::vector<uint16_t>{0x1111, 0x2222, 0xFFFF}));
  ASSERT_EQ(Update(0x3F, {0x4444}, kNvmFlagLast).desc.retval(), 0);
  EXPECT_EQ(b_.Words(0x40A, 3, true), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(b_.stats.extra["commits_lost"], 1u);
}

TEST_F(FaultTest, ReadOnlyWordRefusesTheWholeUpdateWithoutAnEvent) {
  b_.AddFault({{"kind", "readonly"}, {"word", "0x40B"}});
  HoldNvm(q_);
  EXPECT_EQ(Update(0x40A, {0x1111, 0x2222}).desc.retval(), 1);
  EXPECT_EQ(b_.Words(0x40A, 2, false), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
  AqDesc event;
  EXPECT_FALSE(q_.WaitEvent(&event, 5000));
  EXPECT_EQ(Update(0x40A, {0x1111}).desc.retval(), 0);  // the word beside it is writable
}

TEST(Faults, ForeignToolsQueueShowsAnotherAgentsRing) {
  Bench b(Functions(2));
  b.AddFault({{"kind", "foreign-tools-queue"}});
  for (size_t fn = 0; fn < 2; ++fn) {
    EXPECT_EQ(b.Rd(fn, kToolsSend.len), kForeignRingLen);
    const uint64_t base = (static_cast<uint64_t>(b.Rd(fn, kToolsSend.bah)) << 32) | b.Rd(fn, kToolsSend.bal);
    EXPECT_EQ(base, kForeignRingBase);
    EXPECT_EQ(b.Rd(fn, kPfSend.len), 0u);
  }
  // Still so after a power cycle; a driver that programs the queue takes it.
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kToolsSend.len), kForeignRingLen);
  ToolsQueue q(&b, 0);
  q.BringUp();
  EXPECT_TRUE(q.Send(Direct(kOpGetVersion)).done);
}

TEST_F(FaultTest, CommitChangesACoveredWordOnce) {
  b_.AddFault({{"kind", "commit-changes"}, {"word", "0x1000"}});
  const uint16_t before = b_.LiveWord(0x1000);
  HoldNvm(q_);
  ASSERT_EQ(Update(0x3F, {0x1234}, kNvmFlagLast).desc.retval(), 0);
  EXPECT_EQ(b_.CommittedWord(0x1000), static_cast<uint16_t>(before + 1));
  ASSERT_EQ(Update(0x3F, {0x1235}, kNvmFlagLast).desc.retval(), 0);
  EXPECT_EQ(b_.CommittedWord(0x1000), static_cast<uint16_t>(before + 1));
  EXPECT_EQ(b_.CommittedWord(0x3F), 0x1235);
}

TEST(Faults, Bar0UnmappedLeavesTheConfigurationWindow) {
  Bench b(Functions(1));
  b.AddFault({{"kind", "bar0-unmapped"}});
  sim::FunctionModel *f = b.ctl().Function(0);
  EXPECT_FALSE(f->Bar(0).present);
  EXPECT_TRUE(f->Bar(3).present);
  f->ConfigWrite(kCsrWindowAddress, 4, kRegDeviceStatus | kCsrWindowEnable);
  EXPECT_EQ(f->ConfigRead(kCsrWindowData, 4), 1u);
  f->ConfigWrite(kCsrWindowAddress, 4, kRegDeviceStatus);
  EXPECT_EQ(f->ConfigRead(kCsrWindowData, 4), 0xFFFFFFFFu);
}

TEST(Faults, UnknownKindsAndArgumentsAreRefused) {
  Bench b(Functions(1));
  const nlohmann::json bad[] = {
      {{"kind", "hang"}},
      {{"kind", "sr-size"}, {"code", 8}},
      {{"kind", "api-version"}, {"major", 2}},
      {{"kind", "busy"}},
  };
  for (const nlohmann::json &fault : bad) {
    std::string error;
    EXPECT_FALSE(b.ctl().SetFault(fault, &error)) << fault.dump();
    EXPECT_FALSE(error.empty());
  }
}

TEST(Faults, KindsOfOneFamilyStayWithIt) {
  sim::aq::FaultSet e810(sim::e810::E810FaultVocabulary()), x710(X710FaultVocabulary());
  const nlohmann::json own = {{"kind", "sr-size"}, {"code", 0}};
  std::string error;
  EXPECT_FALSE(e810.Add(own, &error));
  EXPECT_NE(error.find("e810 model does not take it"), std::string::npos) << error;
  EXPECT_TRUE(x710.Add(own, &error)) << error;
  EXPECT_TRUE(e810.Add({{"kind", "readonly"}, {"word", 1}}, &error)) << error;
}

}  // namespace
}  // namespace x710test
