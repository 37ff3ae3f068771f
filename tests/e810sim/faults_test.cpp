// Each injectable fault kind and its effect on the rings, the mailbox and
// the NVM.
#include "tests/e810sim/harness.h"
#include "tests/support/aq_fault_cases.h"

namespace e810test {
namespace {

using namespace sim::e810;

// Injects faults into the simulated controller and checks what a driver then sees on the queues,
// in the mailbox, in the registers and in the NVM. The fixture keeps one bench with its Tools ring
// brought up, and its tests take the NVM resource before they update words. Mailbox tests build
// their own bench at revision 1, since the fixture's function has no CSR mechanism. E810Rig offers
// the same Tools queue to the fault cases shared with other models.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_ = std::make_unique<Ring>(&b_, 0);
    ring_->BringUp();
  }
  void HoldNvm() { ASSERT_EQ(ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0); }
  // Word numbers become byte offsets, so word 0x100 is sent as offset 0x200 with a length of 2.
  Reply UpdateWord(uint32_t word, uint16_t value) { return ring_->Send(NvmUpdate(2 * word, 2), WordBytes({value}), 2); }

  Bench b_;
  std::unique_ptr<Ring> ring_;
};

// The Tools queue as the shared firmware-queue fault cases drive it.
struct E810Rig {
  // The queue is built on the bench's address, so b has to stay declared before q.
  E810Rig() { q.BringUp(); }
  Reply Update(uint32_t word, std::initializer_list<uint16_t> words) {
    const std::vector<uint8_t> bytes = WordBytes(words);
    const auto size = static_cast<uint16_t>(bytes.size());
    return q.Send(NvmUpdate(2 * word, size), bytes, size);
  }
  // Write-activate of the shadow RAM: flags byte 19.
  Reply Commit(uint32_t, uint16_t) {
    // The word and value arguments are ignored, because the activate names no single word.
    AqDesc d = Direct(kOpWriteActivate);
    d.SetU8(19, 6);
    return q.Send(d);
  }
  AqDesc RequestNvm(uint16_t access) { return Resource(kOpRequestResource, kResourceNvm, access); }

  Bench b;
  Ring q{&b, 0};
  // These refer to the same register sets that q was built with, so a shared case that reads them
  // looks at the queue it drives.
  const sim::aq::RingRegs &send = kQueueRegs[static_cast<int>(QueueKind::kTools)].send;
  const sim::aq::RingRegs &receive = kQueueRegs[static_cast<int>(QueueKind::kTools)].receive;
};

TEST(AqFaults, EveryFirmwareQueueCaseOfTheE810) { testsupport::RunAqFaultRows<E810Rig>("e810"); }

TEST_F(Faults, AqHangKeepsTheCsrRequestBitSet) {
  Bench b(Functions(1, 1));
  b.AddFault({{"kind", "aq-hang"}, {"opcode", 1}});
  Mailbox mb(&b, 0);
  const Mailbox::Result r = mb.Send(Direct(kOpGetVersion), {}, 0, 300);
  EXPECT_FALSE(r.done);
  // Accepted must be clear as well: the hung command is never taken up, rather than taken up and
  // left unanswered.
  EXPECT_EQ(b.Rd(0, kCsrControl) & (kCsrControlRequest | kCsrControlAccepted), kCsrControlRequest);
}

TEST(FaultsAfter, AqHangAfterLetsTheFirstMailboxRequestsBeAnswered) {
  Bench b(Functions(1, 1));
  // Only commands with the matching opcode count towards the two. Open sends kOpSetPfContext,
  // which is another opcode, so two version requests are answered and the third hangs.
  b.AddFault({{"kind", "aq-hang"}, {"opcode", 1}, {"after", 2}});
  Mailbox mb(&b, 0);
  mb.Open();
  EXPECT_TRUE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_TRUE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_FALSE(mb.Send(Direct(kOpGetVersion), {}, 0, 300).done);
  EXPECT_EQ(b.Rd(0, kCsrControl) & (kCsrControlRequest | kCsrControlAccepted), kCsrControlRequest);
}

// Beside what every firmware-queue model shows (tests/support/aq_fault_cases.h),
// the E810's other queues show the error in their length registers too.
TEST_F(Faults, CriticalShowsInEveryQueuesLengthRegister) {
  b_.AddFault({{"kind", "critical"}});
  // The whole register is compared, so the enable bit and the length of 32 must survive beside the
  // critical bit.
  for (uint32_t len : {0x80240u, 0x802C0u}) EXPECT_EQ(b_.Rd(0, len), kLenEnable | kLenCritical | 32) << std::hex << len;
  EXPECT_EQ(b_.Rd(0, 0x80200) & kLenCritical, kLenCritical);
}

// The power goes at the third word: that update never completes, every
// register reads all ones until a power cycle, and the power cycle drops the
// words that were only in the shadow RAM.
TEST_F(Faults, PowerLossStopsTheControllerUntilAPowerCycle) {
  b_.AddFault({{"kind", "power-loss"}, {"writes", 2}});
  HoldNvm();
  for (uint32_t word : {0x100u, 0x101u}) EXPECT_EQ(UpdateWord(word, 0xAAAA).desc.retval(), 0);
  // Gives the completion events of the first two updates time to arrive; a late one would
  // otherwise break the event count compared below.
  b_.Wait(100000);
  const uint64_t events = b_.stats.extra["events"];
  // Still the value from before the updates, since they changed only the live copy; the power
  // cycle must bring the live word back to it.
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

TEST(FaultParsing, BadFaultsAreRefusedWithAReason) {
  Bench b;
  // The reason is a fragment that the error text must contain, so the wording around it may
  // change. Keys are checked per kind: aq-hang takes "after" but not "count", and lost-writes does
  // not take "after". The opcode 0x10000 is one above the largest allowed.
  struct Case {
    nlohmann::json fault;
    const char *reason;
    // clang-format off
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
  // clang-format on
  for (const Case &c : cases) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(b.ctl().SetFault(c.fault, &error)) << c.fault.dump();
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.fault.dump() << ": " << error;
  }
  // A refused fault must leave no entry behind.
  EXPECT_TRUE(b.ctl().faults().empty());
}

}  // namespace
}  // namespace e810test
