// The Tools queue driven by hand: write-back, the commands of the road and
// their answers, the NVM resource shared by the functions.
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

// Sends admin commands through the Tools send and receive rings and checks the descriptors and
// data buffers the simulated firmware writes back. The fixture supplies a two-function bench with
// function 0's queue already up; the plain tests build their own bench for other versions, more
// functions or a second queue. Each queue needs BringUp before its first Send, and most tests
// assert done before they read a reply's fields. Queues on one bench share its NVM lock, its
// virtual clock and its counters, so the lock tests move time with Wait instead of sleeping.
class ToolsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { q_.BringUp(); }
  Bench b_{Functions(2)};
  // Takes the address of b_, so it must stay declared after it: members are built in declaration
  // order and destroyed in reverse.
  ToolsQueue q_{&b_, 0};
};

TEST_F(ToolsQueueTest, CommandIsWrittenBackDoneAndCompleteAndTheHeadMoves) {
  const Reply r = q_.Send(Direct(kOpGetVersion));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.flags(), sim::aq::kFlagDefault | sim::aq::kFlagDone | sim::aq::kFlagComplete);
  EXPECT_EQ(r.desc.opcode(), kOpGetVersion);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(b_.Rd(0, kToolsSend.head), 1u);
  EXPECT_EQ(b_.Rd(0, kPfSend.head), 0u);  // the PF queue is another register set
}

TEST_F(ToolsQueueTest, GetVersionAnswersSixteenBitFields) {
  const Reply r = q_.Send(Direct(kOpGetVersion));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.U16(24), 8);   // firmware major
  EXPECT_EQ(r.desc.U16(26), 3);   // firmware minor
  EXPECT_EQ(r.desc.U16(28), 1);   // API major
  EXPECT_EQ(r.desc.U16(30), 9);   // API minor
  EXPECT_NE(r.desc.U32(20), 0u);  // build
}

// Each string splits at the dot into two integers, so "1.11" must answer major 1 and minor 11, not
// a decimal fraction.
TEST(ToolsQueue, VersionsComeFromTheBench) {
  Bench b(Functions(1), {{"fw_version", "4.2"}, {"api_version", "1.11"}});
  ToolsQueue q(&b, 0);
  q.BringUp();
  const Reply r = q.Send(Direct(kOpGetVersion));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.U16(24), 4);
  EXPECT_EQ(r.desc.U16(26), 2);
  EXPECT_EQ(r.desc.U16(28), 1);
  EXPECT_EQ(r.desc.U16(30), 11);
}

TEST_F(ToolsQueueTest, CommandsOfTheRoadAndTheirReturnCodes) {
  struct Case {
    const char *what;
    AqDesc desc;
    uint16_t retval;
  };
  AqDesc pf_context = Direct(kOpSetPfContext);
  pf_context.SetU8(16, 0);
  AqDesc bad_pf = Direct(kOpSetPfContext);
  // Byte 16 carries the PF number. 0 is accepted, while 16 is answered with 14, the same code a
  // bad access type gets below.
  bad_pf.SetU8(16, 16);
  // clang-format off
  const Case cases[] = {
      {"set PF context", pf_context, 0},
      {"set PF context, no such PF", bad_pf, 14},
      {"queue shutdown", Direct(0x0003), 0},
      {"release of a free NVM lock", Resource(kOpReleaseResource, kResourceNvm), 0},
      {"request with a bad access type", Resource(kOpRequestResource, kResourceNvm, 3), 14},
      {"an opcode the firmware does not know", Direct(0x0111), 17},
  };
  // clang-format on
  for (const Case &c : cases) {
    const Reply r = q_.Send(c.desc);
    ASSERT_TRUE(r.done) << c.what;
    EXPECT_EQ(r.desc.retval(), c.retval) << c.what;
    // The error flag and the return code must agree: the flag is set exactly when the code is not
    // 0. The cases share one queue, so those after the shutdown command also show that it still
    // answers.
    EXPECT_EQ((r.desc.flags() & sim::aq::kFlagError) != 0, c.retval != 0) << c.what;
  }
}

TEST(NvmLock, HeldByOneFunctionTheOtherIsBusyWithTimeLeft) {
  Bench b(Functions(2));
  ToolsQueue pf0(&b, 0), pf1(&b, 1);
  pf0.BringUp();
  pf1.BringUp();
  Reply r = pf0.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.U32(20), kNvmHoldMs);  // the hold the firmware grants
  // Wait counts microseconds and the hold is in milliseconds, so this uses up 3000 ms of it. The
  // busy answer then carries the time left at offset 20, where the grant carried the full hold.
  b.Wait(3000 * 1000);
  r = pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 12);
  EXPECT_NEAR(r.desc.U32(20), kNvmHoldMs - 3000, 1);
  // Not its lock to release; the holder keeps it.
  r = pf1.Send(Resource(kOpReleaseResource, kResourceNvm));
  EXPECT_EQ(r.desc.retval(), 1);
  r = pf0.Send(Resource(kOpReleaseResource, kResourceNvm));
  EXPECT_EQ(r.desc.retval(), 0);
  r = pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite));
  EXPECT_EQ(r.desc.retval(), 0);
}

TEST(NvmLock, AHoldRunsOutOnTheClock) {
  Bench b(Functions(2));
  ToolsQueue pf0(&b, 0), pf1(&b, 1);
  pf0.BringUp();
  pf1.BringUp();
  HoldNvm(pf0);
  // Nobody releases the lock here; waiting out the full hold is enough for the other function to
  // get it. The product is computed in 64 bits.
  b.Wait(uint64_t{kNvmHoldMs} * 1000);
  const Reply r = pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite));
  EXPECT_EQ(r.desc.retval(), 0);
}

struct CapCase {
  uint16_t opcode;
  uint32_t count;
};

TEST_F(ToolsQueueTest, CapabilitiesTooSmallAnswerTheNeededSizeThenFit) {
  // Device: 9 elements, the MDIO interface, two LED pins per port and the
  // lock-down element; function: 7 and the MDIO interface.
  for (const CapCase c : {CapCase{kOpListDeviceCaps, 15}, CapCase{kOpListFunctionCaps, 8}}) {
    SCOPED_TRACE(c.opcode);
    AqDesc d = Direct(c.opcode);
    // 64 bytes hold two 32-byte elements, too few for either list. The refusal still reports the
    // full need, 15 * 32 = 480 bytes for the device and 8 * 32 = 256 for the function, so a caller
    // can size its second try.
    Reply small = q_.Send(d, {}, 64);
    ASSERT_TRUE(small.done);
    EXPECT_EQ(small.desc.retval(), 9);
    EXPECT_EQ(small.desc.U32(20), c.count);
    EXPECT_EQ(small.desc.datalen(), c.count * 32);
    const Reply fit = q_.Send(d, {}, 1536);
    ASSERT_TRUE(fit.done);
    EXPECT_EQ(fit.desc.retval(), 0);
    EXPECT_EQ(fit.desc.U32(20), c.count);
    EXPECT_EQ(fit.desc.datalen(), c.count * 32);
    ASSERT_EQ(fit.data.size(), c.count * 32);
    // Element 0: valid functions (ID 5), a bit per function.
    EXPECT_EQ(fit.data[0] | (fit.data[1] << 8), 5);
    // The fixture has two functions, so bits 0 and 1 are set. The device count of 15 depends on
    // that too, with two LED elements for each port: 9 + 1 + 4 + 1.
    EXPECT_EQ(fit.data[4], 0x03);
  }
}

TEST_F(ToolsQueueTest, DebugRegisterReadAnswersTheFunctionsRegister) {
  for (uint32_t i = 0; i < 4; ++i) {
    AqDesc d = Direct(kOpDebugReadRegister);
    d.SetU32(20, kRegPortPresentBase + 4 * i);
    const Reply r = q_.Send(d);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(r.desc.U32(24), 0u);
    // The register address goes in at offset 20 and the value comes back at 28. A present port
    // reads 0 and an absent one 1, so with two functions indexes 0 and 1 give 0, and 2 and 3 give
    // 1.
    EXPECT_EQ(r.desc.U32(28), i < 2 ? 0u : 1u) << i;
  }
}

TEST(ToolsQueue, ReadMacAddressAnswersEachPortsLanAddress) {
  Bench b(Functions(4));
  for (size_t fn = 0; fn < 4; ++fn) {
    ToolsQueue q(&b, fn);
    q.BringUp();
    AqDesc d = Direct(kOpReadMacAddress);
    const Reply r = q.Send(d, {}, 24);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(r.desc.U16(16) & 0x10, 0x10);
    ASSERT_GE(r.data.size(), 6u);
    // The last octet grows with the function, from 0xCC on function 0 to 0xCF on function 3. Only
    // the first six bytes of the returned data are compared.
    const std::vector<uint8_t> expected = {0x00, 0x1B, 0x21, 0xAA, 0xBB, static_cast<uint8_t>(0xCC + fn)};
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 6), expected) << fn;
  }
}

TEST_F(ToolsQueueTest, TakingTheQueueDownStopsItAndAReArmStartsOver) {
  // Moves the send head off 0 first; otherwise the zero head checked after GiveBack would prove
  // nothing.
  q_.Send(Direct(kOpGetVersion));
  q_.GiveBack();
  for (uint32_t reg : {kToolsSend.len, kToolsSend.head, kToolsReceive.len, kToolsReceive.head})
    EXPECT_EQ(b_.Rd(0, reg), 0u) << std::hex << reg;
  q_.BringUp();
  EXPECT_EQ(b_.Rd(0, kToolsSend.len), sim::aq::kLenEnable | 32);
  EXPECT_TRUE(q_.Send(Direct(kOpGetVersion)).done);
}

TEST(Statistics, AdminCommandsAreCountedByOpcode) {
  Bench b;
  ToolsQueue q(&b, 0);
  q.BringUp();
  q.Send(Direct(kOpGetVersion));
  q.Send(Direct(kOpGetVersion));
  q.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  // Keys are the opcode as four hex digits. The counts are exact, so BringUp must not send either
  // command itself.
  EXPECT_EQ(b.stats.admin_commands["0x0001"], 2u);
  EXPECT_EQ(b.stats.admin_commands["0x0008"], 1u);
}

}  // namespace
}  // namespace x710test
