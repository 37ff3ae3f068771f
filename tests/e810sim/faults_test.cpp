// Each injectable fault kind and its effect on the rings, the mailbox and
// the NVM.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_ = std::make_unique<Ring>(&b_, 0);
    ring_->BringUp();
  }
  void HoldNvm() {
    ASSERT_EQ(ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
  }
  Reply UpdateWord(uint32_t word, uint16_t value) {
    return ring_->Send(NvmUpdate(2 * word, 2), WordBytes({value}), 2);
  }
  AqDesc Activate() {
    AqDesc d = Direct(kOpWriteActivate);
    d.SetU8(19, 6);
    return d;
  }

  Bench b_;
  std::unique_ptr<Ring> ring_;
};

TEST_F(Faults, AqErrorAnswersTheCodeForTheGivenNumberOfCommands) {
  b_.AddFault({{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 12}, {"count", 2}});
  b_.AddFault({{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", "17"}});  // always
  for (uint16_t expected : {kRcEbusy, kRcEbusy, kRcOk}) {
    const Reply r = ring_->Send(NvmRead(0x30, 2), {}, 2);
    EXPECT_EQ(r.desc.retval(), expected);
    EXPECT_EQ((r.desc.flags() & kFlagError) != 0, expected != 0);
  }
  HoldNvm();
  ASSERT_EQ(UpdateWord(0x10, 0x1234).desc.retval(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ring_->Send(Activate()).desc.retval(), kRcEnosys);
  EXPECT_NE(b_.CommittedWord(0x10), 0x1234);  // the refused activations committed nothing
  b_.ctl().ClearFaults();
  EXPECT_EQ(ring_->Send(Activate()).desc.retval(), 0);
}

TEST_F(Faults, AqHangKeepsTheRingHeadOnTheCommandUntilCleared) {
  b_.AddFault({{"kind", "aq-hang"}, {"opcode", "0x0701"}});
  EXPECT_TRUE(ring_->Send(Direct(kOpGetVersion)).done);
  const uint32_t slot = ring_->Post(NvmRead(0x30, 2), {}, 2);
  b_.Wait(2000000);
  EXPECT_EQ(b_.Rd(0, 0x80340), slot);
  EXPECT_EQ(ring_->Slot(slot).flags() & kFlagDone, 0);
  b_.ctl().ClearFaults();
  b_.Wait(10);
  EXPECT_EQ(b_.Rd(0, 0x80340), slot + 1);
  EXPECT_EQ(ring_->Slot(slot).retval(), 0);
}

TEST_F(Faults, AqHangKeepsTheCsrRequestBitSet) {
  Bench b(Functions(1, 1));
  b.AddFault({{"kind", "aq-hang"}, {"opcode", 1}});
  Mailbox mb(&b, 0);
  const Mailbox::Result r = mb.Send(Direct(kOpGetVersion), {}, 0, 300);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(b.Rd(0, kCsrControl) & (kCsrControlRequest | kCsrControlAccepted), kCsrControlRequest);
}

TEST_F(Faults, EventErrorReportsTheFailureAndTheUpdateDoesNotHappen) {
  b_.AddFault({{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}});
  HoldNvm();
  const Reply r = UpdateWord(0x2F, 0x1015);
  EXPECT_EQ(r.desc.retval(), 0);  // accepted
  AqDesc event;
  ASSERT_TRUE(ring_->WaitEvent(&event, 10000));
  EXPECT_EQ(event.opcode(), kOpNvmUpdate);
  EXPECT_EQ(event.retval(), 5);
  EXPECT_EQ(event.flags() & kFlagError, kFlagError);
  EXPECT_EQ(event.U16(16), 0x5E);
  EXPECT_EQ(b_.LiveWord(0x2F), 0xFFFF);
}

TEST_F(Faults, EventErrorOnActivateCommitsNothing) {
  b_.AddFault({{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 1}});
  HoldNvm();
  ASSERT_EQ(UpdateWord(0x2F, 0x1015).desc.retval(), 0);
  ASSERT_EQ(ring_->Send(Activate()).desc.retval(), 0);
  AqDesc event;
  do {
    ASSERT_TRUE(ring_->WaitEvent(&event, 200000));
  } while (event.opcode() != kOpWriteActivate);
  EXPECT_EQ(event.retval(), 1);
  EXPECT_EQ(b_.CommittedWord(0x2F), 0xFFFF);
}

TEST_F(Faults, NoEventLeavesTheOperationDoneButUnconfirmed) {
  b_.AddFault({{"kind", "no-event"}, {"opcode", "0x0703"}});
  b_.AddFault({{"kind", "no-event"}, {"opcode", "0x0707"}});
  HoldNvm();
  ASSERT_EQ(UpdateWord(0x2F, 0x1015).desc.retval(), 0);
  ASSERT_EQ(ring_->Send(Activate()).desc.retval(), 0);
  AqDesc event;
  EXPECT_FALSE(ring_->WaitEvent(&event, 500000));
  EXPECT_EQ(b_.CommittedWord(0x2F), 0x1015);
}

TEST(FaultsAfter, TheFirstAfterCommandsWithTheOpcodeGoThroughThenTheFaultStrikes) {
  for (const testsupport::AfterCase &c : testsupport::FirmwareFaultAfterCases()) {
    SCOPED_TRACE(c.fault.dump());
    Bench b;
    Ring ring(&b, 0);
    ring.BringUp();
    ASSERT_EQ(ring.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
    b.AddFault(c.fault);
    const bool update = c.fault.at("opcode") == "0x0703";
    for (size_t i = 0; i < c.seen.size(); ++i) {
      int seen = testsupport::kUnanswered;
      const uint32_t word = 0x100 + static_cast<uint32_t>(i);
      const uint16_t value = static_cast<uint16_t>(0xA500 + i);
      if (update) {
        ASSERT_EQ(ring.Send(NvmUpdate(2 * word, 2), WordBytes({value}), 2).desc.retval(), 0);
        AqDesc event;
        if (ring.WaitEvent(&event, 200000)) seen = event.retval();
        EXPECT_EQ(b.LiveWord(word) == value, seen <= 0) << "update " << i;
      } else {
        const Reply r = ring.Send(Direct(kOpGetVersion), {}, 0, 20000);
        if (r.done) seen = r.desc.retval();
      }
      EXPECT_EQ(seen, c.seen[i]) << "command " << i;
    }
  }
}

TEST(FaultsAfter, AqHangAfterLetsTheFirstMailboxRequestsBeAnswered) {
  Bench b(Functions(1, 1));
  b.AddFault({{"kind", "aq-hang"}, {"opcode", 1}, {"after", 2}});
  Mailbox mb(&b, 0);
  mb.Open();
  EXPECT_TRUE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_TRUE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_FALSE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_EQ(b.Rd(0, kCsrControl) & (kCsrControlRequest | kCsrControlAccepted), kCsrControlRequest);
}

TEST_F(Faults, BusyAnswersTheRequestsWithTimeLeftThenGrants) {
  b_.AddFault({{"kind", "busy"}, {"resource", 1}, {"count", 2}});
  for (int i = 0; i < 2; ++i) {
    const Reply r = ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
    EXPECT_EQ(r.desc.retval(), kRcEperm);
    EXPECT_EQ(r.desc.U32(20), 100u);
  }
  EXPECT_EQ(ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead)).desc.retval(), 0);

  b_.AddFault({{"kind", "busy"}, {"resource", "1"}, {"retval", 12}, {"ms", 30}});
  for (int i = 0; i < 5; ++i) {
    const Reply r = ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
    EXPECT_EQ(r.desc.retval(), kRcEbusy);
    EXPECT_EQ(r.desc.U32(20), 30u);
  }
}

TEST_F(Faults, CriticalShowsInTheLengthRegistersAndNothingCompletes) {
  b_.AddFault({{"kind", "critical"}});
  for (uint32_t len : {0x80240u, 0x802C0u}) EXPECT_EQ(b_.Rd(0, len), kLenEnable | kLenCritical | 32) << std::hex << len;
  EXPECT_EQ(b_.Rd(0, 0x80200) & kLenCritical, kLenCritical);
  const Reply r = ring_->Send(Direct(kOpGetVersion), {}, 0, 1000);
  EXPECT_FALSE(r.done);
  // The bit cannot be written away.
  b_.Wr(0, 0x80240, kLenEnable | 32);
  EXPECT_EQ(b_.Rd(0, 0x80240) & kLenCritical, kLenCritical);
}

TEST_F(Faults, LostWritesDropLaterWritesAndTheCommit) {
  b_.AddFault({{"kind", "lost-writes"}, {"writes", 2}});
  HoldNvm();
  const uint16_t before = b_.LiveWord(0x102);
  for (uint32_t word : {0x100u, 0x101u, 0x102u}) EXPECT_EQ(UpdateWord(word, 0xAAAA).desc.retval(), 0);
  EXPECT_EQ(b_.LiveWord(0x100), 0xAAAA);
  EXPECT_EQ(b_.LiveWord(0x101), 0xAAAA);
  EXPECT_EQ(b_.LiveWord(0x102), before);
  ASSERT_EQ(ring_->Send(Activate()).desc.retval(), 0);  // acknowledged
  b_.Wait(100000);
  EXPECT_NE(b_.CommittedWord(0x100), 0xAAAA);
  EXPECT_EQ(b_.stats.extra["nvm_words_lost"], 1u);
  EXPECT_EQ(b_.stats.extra["commits_lost"], 1u);
  b_.ctl().PowerCycle();
  EXPECT_NE(b_.LiveWord(0x100), 0xAAAA);
}

// The power goes at the third word: that update never completes, every
// register reads all ones until a power cycle, and the power cycle drops the
// words that were only in the shadow RAM.
TEST_F(Faults, PowerLossStopsTheControllerUntilAPowerCycle) {
  b_.AddFault({{"kind", "power-loss"}, {"writes", 2}});
  HoldNvm();
  for (uint32_t word : {0x100u, 0x101u}) EXPECT_EQ(UpdateWord(word, 0xAAAA).desc.retval(), 0);
  b_.Wait(100000);
  const uint64_t events = b_.stats.extra["events"];
  const uint16_t before = b_.CommittedWord(0x100);
  EXPECT_FALSE(UpdateWord(0x102, 0xAAAA).done);
  EXPECT_EQ(b_.Rd(0, kRegFwState), 0xFFFFFFFFu);
  EXPECT_EQ(b_.Rd(0, kCsrControl), 0xFFFFFFFFu);
  b_.Wait(100000);
  EXPECT_EQ(b_.stats.extra["events"], events) << "no completion event without power";
  b_.ctl().ClearFaults();
  EXPECT_EQ(b_.Rd(0, kRegFwState), 0xFFFFFFFFu) << "clearing the fault brings no power";
  b_.ctl().PowerCycle();
  EXPECT_NE(b_.Rd(0, kRegFwState), 0xFFFFFFFFu);
  EXPECT_EQ(b_.LiveWord(0x100), before);
  EXPECT_EQ(b_.CommittedWord(0x100), before);
}

TEST_F(Faults, ReadOnlyWordRefusesEveryUpdateThatCoversIt) {
  b_.AddFault({{"kind", "readonly"}, {"word", "0x2F"}});
  HoldNvm();
  EXPECT_EQ(UpdateWord(0x2F, 0x1015).desc.retval(), kRcEperm);
  EXPECT_EQ(ring_->Send(NvmUpdate(0x5C, 6), WordBytes({1, 2, 3}), 6).desc.retval(), kRcEperm);
  EXPECT_EQ(b_.LiveWord(0x2E), 0x8001);  // nothing of the refused update landed
  EXPECT_EQ(b_.LiveWord(0x2F), 0xFFFF);
  EXPECT_EQ(UpdateWord(0x30, 0x1234).desc.retval(), 0);
  AqDesc event;
  ASSERT_TRUE(ring_->WaitEvent(&event, 10000));  // only the accepted update has an event
  EXPECT_EQ(event.U16(16), 0x60);
  EXPECT_FALSE(ring_->WaitEvent(&event, 10000));
}

TEST(FaultParsing, BadFaultsAreRefusedWithAReason) {
  Bench b;
  struct Case {
    nlohmann::json fault;
    const char *reason;
  } cases[] = {
      {{{"kind", "melt"}}, "unknown fault kind"},
      {{{"opcode", 1}}, "kind"},
      {{{"kind", "aq-error"}, {"retval", 1}}, "opcode"},
      {{{"kind", "aq-error"}, {"opcode", "0x0701"}}, "retval"},
      {{{"kind", "aq-error"}, {"opcode", "0x10000"}, {"retval", 1}}, "\"opcode\" must be a number from 0 to 0xFFFF"},
      {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", "x5"}}, "\"retval\" must be a number"},
      {{{"kind", "busy"}, {"resource", 1}, {"count", -1}}, "count"},
      {{{"kind", "power-loss"}}, "writes"},
      {{{"kind", "lost-writes"}, {"writes", 1}, {"after", 2}}, "unknown key \"after\""},
      {{{"kind", "aq-hang"}, {"opcode", 1}, {"count", 1}}, "unknown key \"count\""},
      {{{"kind", "readonly"}, {"word", "0x10000"}}, "beyond the NVM"},
      {{{"kind", "readonly"}, {"word", "0x999999"}}, "beyond the NVM"},
      {{{"kind", "hang"}, {"register", 8}}, "e810 model does not take it"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(b.ctl().SetFault(c.fault, &error)) << c.fault.dump();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.fault.dump() << ": " << error;
  }
  EXPECT_TRUE(b.ctl().faults().empty());
}

}  // namespace
}  // namespace e810test
