// Each injected fault and its effect, driven by hand on the Tools queue.
#include "sim/models/e810/e810_firmware.h"
#include "tests/support/aq_fault_cases.h"
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

// Arms faults described as JSON and checks what a driver would then see in the registers, the
// command replies and the NVM words. FaultTest serves the case written here against a ready queue,
// while X710Rig offers the same kind of queue to the fault cases in tests/support. The last tests
// look at the fault descriptions themselves: which kinds and arguments a model accepts, and that a
// refusal explains itself.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { q_.BringUp(); }
  Reply Update(uint32_t word, std::initializer_list<uint16_t> words, uint8_t flags = 0) {
    return UpdateWords(q_, word, words, flags);
  }
  Bench b_{Functions(2)};
  ToolsQueue q_{&b_, 0};
};

// The Tools queue as the shared firmware-queue fault cases drive it.
struct X710Rig {
  X710Rig() { q.BringUp(); }
  // Passes no flags, so these words are not yet committed; Commit sends the last-update flag that
  // does it.
  Reply Update(uint32_t word, std::initializer_list<uint16_t> words) { return UpdateWords(q, word, words); }
  // The commit rides on the last update of a session.
  Reply Commit(uint32_t word, uint16_t value) { return UpdateWords(q, word, {value}, kNvmFlagLast); }
  AqDesc RequestNvm(uint16_t access) { return Resource(kOpRequestResource, kResourceNvm, access); }

  Bench b{Functions(2)};
  ToolsQueue q{&b, 0};
  // The shared cases reach the queue's registers through these two names, without knowing which
  // model they run on.
  const sim::aq::RingRegs &send = kToolsSend;
  const sim::aq::RingRegs &receive = kToolsReceive;
};

// The template works on the rig's members by name, so renaming one or changing its signature
// breaks the shared cases.
TEST(AqFaults, EveryFirmwareQueueCaseOfTheX710) { testsupport::RunAqFaultRows<X710Rig>("x710"); }

TEST(Faults, ForeignToolsQueueShowsAnotherAgentsRing) {
  Bench b(Functions(2));
  b.AddFault({{"kind", "foreign-tools-queue"}});
  for (size_t fn = 0; fn < 2; ++fn) {
    EXPECT_EQ(b.Rd(fn, kToolsSend.len), kForeignRingLen);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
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
  // The sum is computed as int; the cast wraps it back to 16 bits, so a word of 0xFFFF would be
  // expected to become 0.
  EXPECT_EQ(b_.CommittedWord(0x1000), static_cast<uint16_t>(before + 1));
  // A different value from the first commit, so the last check shows that this one reached the NVM
  // while word 0x1000 was left alone.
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
  // The same address without the enable bit: the window closes and reads as all ones.
  f->ConfigWrite(kCsrWindowAddress, 4, kRegDeviceStatus);
  EXPECT_EQ(f->ConfigRead(kCsrWindowData, 4), 0xFFFFFFFFu);
}

TEST(Faults, UnknownKindsAndArgumentsAreRefused) {
  Bench b(Functions(1));
  // clang-format off
  const nlohmann::json bad[] = {
      {{"kind", "hang"}},
      {{"kind", "sr-size"}, {"code", 8}},
      {{"kind", "api-version"}, {"major", 2}},
      {{"kind", "busy"}},
  };
  // clang-format on
  for (const nlohmann::json &fault : bad) {
    // Fresh for each case, so a message left by an earlier refusal cannot satisfy the check.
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
  // Shows that the e810 set does accept kinds of its own, so the refusal above was about sr-size.
  EXPECT_TRUE(e810.Add({{"kind", "readonly"}, {"word", 1}}, &error)) << error;
}

}  // namespace
}  // namespace x710test
