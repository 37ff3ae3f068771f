// What the simulated E810 firmware refuses, as the firmware does: the limits
// the family code must keep are checked here, so that a family fault shows as
// a refusal instead of being served.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

class Strict : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_ = std::make_unique<Ring>(&b_, 0);
    ring_->BringUp();
  }
  uint16_t Hold(uint16_t access, uint32_t timeout_ms = 360000) {
    return ring_->Send(Resource(kOpRequestResource, kResourceNvm, access, timeout_ms)).desc.retval();
  }
  uint16_t Update(uint32_t word, const std::vector<uint16_t> &values) {
    std::vector<uint8_t> data;
    for (uint16_t v : values) {
      data.push_back(static_cast<uint8_t>(v));
      data.push_back(static_cast<uint8_t>(v >> 8));
    }
    const uint16_t bytes = static_cast<uint16_t>(data.size());
    return ring_->Send(NvmUpdate(2 * word, bytes), data, bytes).desc.retval();
  }
  Reply Activate(uint8_t flags) {
    AqDesc d = Direct(kOpWriteActivate);
    d.SetU8(18, 1);
    d.SetU8(19, flags);
    return ring_->Send(d);
  }

  Bench b_;
  std::unique_ptr<Ring> ring_;
};

TEST_F(Strict, AShadowRamReadEndsAtTheShadowRam) {
  ASSERT_EQ(Hold(kAccessRead), 0);
  EXPECT_EQ(ring_->Send(NvmRead(kSrBytes - 2, 2), {}, 2).desc.retval(), 0);
  EXPECT_EQ(ring_->Send(NvmRead(kSrBytes, 2), {}, 2).desc.retval(), kRcEinval);
  EXPECT_EQ(ring_->Send(NvmRead(kSrBytes + 0x1000, 2, kNvmFlagLast), {}, 2).desc.retval(), kRcEinval);
  // The same bytes as flash are there to read.
  const Reply flash = ring_->Send(NvmRead(kSrBytes, 2, kNvmFlagFlashOnly), {}, 2);
  EXPECT_EQ(flash.desc.retval(), 0);
  EXPECT_EQ(flash.data, std::vector<uint8_t>(b_.ctl().nvm().flash().begin() + kSrBytes,
                                             b_.ctl().nvm().flash().begin() + kSrBytes + 2));
}

TEST_F(Strict, AnUpdateStaysInsideOne2048WordSector) {
  ASSERT_EQ(Hold(kAccessWrite), 0);
  const uint16_t before = b_.LiveWord(0x7FF);
  // Words 0x7FF and 0x800 lie in two sectors.
  EXPECT_EQ(Update(0x7FF, {0x1111, 0x2222}), kRcEinval);
  EXPECT_EQ(b_.LiveWord(0x7FF), before);
  EXPECT_EQ(Update(0x7FE, {0x1111, 0x2222}), 0);
  EXPECT_EQ(b_.LiveWord(0x7FF), 0x2222);
  // A whole sector is one update.
  const std::vector<uint16_t> sector(2048, 0x5A5A);
  EXPECT_EQ(Update(0x1000, sector), 0);
  EXPECT_EQ(b_.LiveWord(0x17FF), 0x5A5A);
}

TEST_F(Strict, AResourceTheFirmwareDoesNotHaveIsRefused) {
  const Reply unknown = ring_->Send(Resource(kOpRequestResource, 7, kAccessRead));
  EXPECT_EQ(unknown.desc.retval(), kRcEinval);
  EXPECT_EQ(unknown.desc.U32(20), 0u);
  EXPECT_EQ(ring_->Send(Resource(kOpRequestResource, kResourceGlobalConfig, kAccessWrite)).desc.retval(), 0);
}

TEST_F(Strict, TheNvmHoldEndsWithItsTimeOut) {
  ASSERT_EQ(Hold(kAccessWrite, 10), 0);
  EXPECT_EQ(Update(0x1000, {0x1234}), 0);
  b_.Wait(20000);
  EXPECT_EQ(Update(0x1000, {0x5678}), kRcEacces);
  EXPECT_EQ(b_.LiveWord(0x1000), 0x1234);
}

TEST(StrictHold, AnotherFunctionWaitsOnlyForTheTimeLeft) {
  Bench b(Functions(2));
  Ring first(&b, 0), second(&b, 1);
  first.BringUp();
  second.BringUp();
  ASSERT_EQ(first.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite, 50)).desc.retval(), 0);
  const Reply busy = second.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite));
  EXPECT_EQ(busy.desc.retval(), kRcEperm);
  EXPECT_GT(busy.desc.U32(20), 0u);
  EXPECT_LE(busy.desc.U32(20), 50u);
  b.Wait(60000);
  EXPECT_EQ(second.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
}

TEST_F(Strict, WriteActivateCommitsOnlyWithAPreservationLevel) {
  ASSERT_EQ(Hold(kAccessWrite), 0);
  ASSERT_EQ(Update(0x1000, {0x4321}), 0);
  AqDesc event;
  while (ring_->Receive(&event)) {}
  struct Case {
    uint8_t flags;
    uint16_t retval;
    bool commits;
    // clang-format off
  } cases[] = {
      {0x00, 0, false},          // nothing to write
      {0x08, kRcEinval, false},  // a module bank without a module update
      {0x40, 0, false},          // a rollback with nothing pending changes nothing
      {0x80, kRcEinval, false},  // reserved
      {0x01, kRcEinval, false},  // reserved
      {0x06, 0, true},           // what the commit of the shadow RAM sends
  };
  // clang-format on
  for (const Case &c : cases) {
    const Reply r = Activate(c.flags);
    EXPECT_EQ(r.desc.retval(), c.retval) << int(c.flags);
    if (c.retval == 0) {
      do {
        ASSERT_TRUE(ring_->WaitEvent(&event, 200000)) << int(c.flags);
      } while (event.opcode() != kOpWriteActivate);
    }
    EXPECT_EQ(b_.CommittedWord(0x1000) == 0x4321, c.commits) << int(c.flags);
  }
}

TEST_F(Strict, ModuleReadsFindEachModuleByItsOwnPointer) {
  ASSERT_EQ(Hold(kAccessRead), 0);
  const std::span<const uint8_t> flash = b_.ctl().nvm().flash();
  const std::vector<uint16_t> sr = b_.Words(0, 0x48, false);
  struct Case {
    uint16_t pointer_word;
    uint16_t bank_bit;
  } cases[] = {{0x42, 1u << 5}, {0x44, 1u << 3}, {0x46, 1u << 4}};
  for (const Case &c : cases) {
    const uint16_t pointer = sr[c.pointer_word];
    const uint32_t size = sr[c.pointer_word + 1] * 4096u;
    uint32_t base = pointer < 0x8000 ? pointer * 2u : (pointer & 0x7FFFu) * 4096u;
    if (sr[0] & c.bank_bit) base += size;
    const Reply r = ring_->Send(NvmRead(0x100, 64, 0, c.pointer_word), {}, 64);
    ASSERT_EQ(r.desc.retval(), 0) << c.pointer_word;
    EXPECT_EQ(r.data, std::vector<uint8_t>(flash.begin() + base + 0x100, flash.begin() + base + 0x100 + 64))
        << c.pointer_word;
  }
  // The module number of the flash API is not a module type of the firmware.
  for (uint16_t module_number : {7, 13, 14})
    EXPECT_EQ(ring_->Send(NvmRead(0, 2, 0, module_number), {}, 2).desc.retval(), kRcEnoent) << module_number;
}

// The mailbox serves the agent that claimed it, and after each claim only
// once its PF context is set.
TEST(StrictCsr, TheMailboxServesItsClaimantAfterThePfContext) {
  Bench b(Functions(1, 1));
  Mailbox mb(&b, 0);
  const AqDesc request = Resource(kOpRequestResource, kResourceNvm, kAccessRead);
  EXPECT_EQ(mb.Send(request).desc.retval(), kRcEacces);  // no claim
  mb.Claim();
  EXPECT_EQ(mb.Send(request).desc.retval(), kRcEacces);  // no PF context
  AqDesc bad_pf = Direct(kOpSetPfContext);
  bad_pf.SetU8(16, 9);
  EXPECT_EQ(mb.Send(bad_pf).desc.retval(), kRcEinval);
  EXPECT_EQ(mb.Send(request).desc.retval(), kRcEacces);  // the failed context counts for nothing
  ASSERT_EQ(mb.Send(Direct(kOpSetPfContext)).desc.retval(), 0);
  EXPECT_EQ(mb.Send(request).desc.retval(), 0);
  EXPECT_EQ(mb.Send(Resource(kOpReleaseResource, kResourceNvm)).desc.retval(), 0);
  mb.Free();
  EXPECT_EQ(mb.Send(request).desc.retval(), kRcEacces);
  // A new claim needs its own PF context.
  mb.Claim();
  EXPECT_EQ(mb.Send(request).desc.retval(), kRcEacces);
}

}  // namespace
}  // namespace e810test
