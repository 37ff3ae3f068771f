// Adapter resets on the X710 model: each kind leaves the adapter usable (an
// NVM read and a VPD-style write with its checksum update afterwards), the
// controller-wide triggers reach the controller through the firmware, and a
// reset that never completes fails in bounded time.
#include "adapters/module5/i40e_reset.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

// Pairs a reset type with the name of the model counter that it must raise.
struct X710ResetCase {
  uint32_t type;        // NAL reset type
  const char *counter;  // what the model counts
};

class ResetKinds : public X710Test, public ::testing::WithParamInterface<X710ResetCase> {};

TEST_P(ResetKinds, LeaveTheAdapterUsable) {
  const X710ResetCase c = GetParam();
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  uint16_t before = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x18, &before), 0u);

  // The handle is kept and not opened again, so the reset itself has to bring the firmware queue
  // and NVM access back for the calls that follow.
  ASSERT_EQ(NalResetAdapterEx(h, c.type), 0u);
  EXPECT_EQ(Extra(c.counter), 1u);

  uint16_t after = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x18, &after), 0u);
  EXPECT_EQ(after, before);
  // The VPD road: words written, checksum updated and committed.
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x0A00), 0u);
  // The checksum update is what moves the word to flash. Without it the write would show in the
  // live shadow RAM but not in the committed bank read next.
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(CommittedWord(0x2F), 0x0A00);
  EXPECT_TRUE(CommittedChecksumValid());
}

INSTANTIATE_TEST_SUITE_P(Types, ResetKinds,
                         ::testing::Values(X710ResetCase{7, "pf_resets"}, X710ResetCase{6, "core_resets"},
                                           X710ResetCase{5, "global_resets"}, X710ResetCase{4, "emp_resets"}));

// The call without a type must act like type 7. The core counter staying at 0 rules out a wider
// reset, and the last MAC byte, 0xC0 + 1, shows that the handle still speaks for function 1.
TEST_F(X710Test, ResetAdapterIsAPfReset) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalResetAdapter(h), 0u);
  EXPECT_EQ(Extra("pf_resets"), 1u);
  EXPECT_EQ(Extra("core_resets"), 0u);
  uint8_t mac[6] = {};
  EXPECT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
  EXPECT_EQ(mac[5], 0xC1);
}

TEST_F(X710Test, UncommittedWordsAreLostToACoreResetNotToAPfReset) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const uint16_t original = LiveWord(0x600);
  ASSERT_EQ(NalWriteEeprom16(h, 0x600, 0x5A5A), 0u);
  // Type 7 leaves the live shadow RAM alone, so the uncommitted word stays. Type 6 below has it
  // loaded again from flash, which never received the word.
  ASSERT_EQ(NalResetAdapterEx(h, 7), 0u);
  EXPECT_EQ(LiveWord(0x600), 0x5A5A);
  ASSERT_EQ(NalResetAdapterEx(h, 6), 0u);
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x600, &word), 0u);
  EXPECT_EQ(word, original);
}

struct HangCase {
  uint32_t type;
  NAL_STATUS status;
  uint64_t max_seconds;  // virtual time the failure may take
};

class ResetHangs : public X710Test, public ::testing::WithParamInterface<HangCase> {};

TEST_P(ResetHangs, FailInBoundedTime) {
  const HangCase c = GetParam();
  // The fault is in place from boot, so the open has to succeed without depending on a reset that
  // completes.
  Boot(X710Layout().WithFaults(json::array({{{"kind", "reset-hang"}}})));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const uint64_t start = Now();
  EXPECT_EQ(NalResetAdapterEx(h, c.type), c.status);
  // Now() counts virtual microseconds, hence the factor of 1000000. The bound is on simulated
  // waiting, not on how long the test runs.
  EXPECT_LE(Now() - start, c.max_seconds * 1000000);
}

INSTANTIATE_TEST_SUITE_P(Types, ResetHangs,
                         ::testing::Values(HangCase{7, NAL_ADAPTER_RESET_FAILED, 3},
                                           HangCase{6, NAL_ADAPTER_RESET_FAILED, 62},
                                           HangCase{4, NAL_TIMEOUT_ERROR, 62}));

TEST_F(X710Test, ResetTypesOutsideTheFamilyAreRefused) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  // Types 4 to 7 are the ones used above. 8 and 3 lie just outside on either side, and their
  // refusals carry different status values.
  EXPECT_EQ(NalResetAdapterEx(h, 8), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalResetAdapterEx(h, 3), 1u);
}

TEST_F(X710Test, TheCleanUpQuiescesThisPfsInterruptsAndQueues) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  // 129 PF vectors; PF 1 owns queues 64-127.
  struct Reg {
    // An entry whose before and after values are equal marks a register just past this PF's range,
    // which the clean-up must not touch. Registers are 4 bytes apart: 128 of the vector registers
    // are set, indices 0 to 127, and 128 keeps its 5. In the same way queue index 63 is the last
    // of 64, and 64 keeps its 1.
    uint32_t offset, before, after;
  };
  // clang-format off
  const Reg regs[] = {
      {0x38800, 0xFFFF, 0},           {0x34800, 0, 24},           {0x34800 + 4 * 127, 0, 24},
      {0x34800 + 4 * 128, 5, 5},      {0x38500, 0, 0x7FF},        {0x35000 + 4 * 127, 0, 0x7FF},
      {0xE6500, 0x0000F000, 0x4000F07F}, {0x3C000, 1, 0},         {0x100000 + 4 * 63, 1, 0},
      {0x3A000 + 4 * 63, 1, 0},       {0x120000, 1, 0},           {0x120000 + 4 * 64, 1, 1},
  };
  // clang-format on
  for (const Reg &r : regs) ASSERT_EQ(NalWriteMacRegister32(h, r.offset, r.before), 0u);
  // The value 0x4000F07F shows a read-modify-write: 0xF000 is kept, bit 30 is set and the low bits
  // hold 0x7F = 127. All 64 queues go through that one register in turn, so the last queue is what
  // remains.
  i40e_clear_hw_regs(Hw(h));
  // The local struct Reg hides the fixture's register reader of the same name, so the call needs
  // this->.
  for (const Reg &r : regs) EXPECT_EQ(this->Reg(h, r.offset), r.after) << std::hex << r.offset;
}

TEST_F(X710Test, TheGlobalResetWaitEndsWithTheResetOrAtItsLimit) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  // With no reset under way the wait succeeds at once, which is also why it succeeds after the
  // ignored trigger below, although the hang is already armed.
  EXPECT_EQ(i40e_poll_globr(Hw(h), 5), 0);
  AddFault({{"kind", "reset-hang"}});
  ASSERT_EQ(NalWriteMacRegister32(h, 0xB8190, 1), 0u);  // no firmware write: the trigger is ignored
  EXPECT_EQ(i40e_poll_globr(Hw(h), 5), 0);
  ASSERT_EQ(_NalI40eAqWriteMacRegister32(h, 0xB8190, 1), 0u);
  const uint64_t start = Now();
  EXPECT_EQ(i40e_poll_globr(Hw(h), 5), I40E_ERR_RESET_FAILED);
  // Five tries take exactly 500,000 microseconds, so each try waits 100 ms. Changing the count or
  // the delay in the wait breaks this equality.
  EXPECT_EQ(Now() - start, 500000u);
}

}  // namespace
}  // namespace x710test
