// The NVM road through the device API on both Tools-queue transports: size,
// word and buffer reads, word writes confirmed by their completion events,
// checksum recalculation and commit, and what each firmware fault does.
#include <algorithm>

#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_regs.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

class ShadowRamTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    h = BootAndOpen(LayoutOn(GetParam()));
    ASSERT_NE(h, 0u);
  }
  NAL_ADAPTER_HANDLE h = 0;
};

TEST_P(ShadowRamTest, OpenSwitchesToTheToolsQueueAndHoldsNothingAfterwards) {
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)h;
  ice_hw *hw = Hw(h);
  EXPECT_EQ(adapter->InitFlags, 0x60000000u);
  EXPECT_EQ(adapter->MacType, 0x70002u);
  EXPECT_EQ(hw->tools_queue_mode, 1);
  EXPECT_EQ(hw->skip_reset, 1);
  EXPECT_EQ(hw->full_init, 0);
  EXPECT_EQ(hw->tools_queue_in_csrs, GetParam() == Transport::kCsr ? 1 : 0);
  EXPECT_EQ(hw->tools_queue_refs, 0);
  EXPECT_EQ(hw->nvm_owned, 0);
  uint32_t value = 0;
  if (GetParam() == Transport::kRing) {
    // The Tools ring went back to the firmware: its length register is clear.
    ASSERT_EQ(NalReadMacRegister32(h, 0x80240, &value), 0u);
    EXPECT_EQ(value, 0u);
  } else {
    ASSERT_EQ(NalReadMacRegister32(h, 0x82000, &value), 0u);
    EXPECT_EQ(value, 0xFFFFFFFFu);
  }
  // No reset was asked of the device on the way.
  for (size_t f = 0; f < Model()->FunctionCount(); ++f)
    EXPECT_EQ(static_cast<sim::e810::Function *>(Model()->Function(f))->WriteCount(sim::e810::kRegGlobalReset), 0u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

TEST_P(ShadowRamTest, SizeAndWordReads) {
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 0x8000u);
  struct Case {
    uint32_t word;
    NAL_STATUS status;
  } cases[] = {{0x18, 0}, {0x2D, 0}, {0x2E, 0}, {0x7FFF, 0}, {0x8000, 1}, {0xFFFFFFFF, 1}};
  for (const Case &c : cases) {
    uint16_t v = 0xAAAA;
    EXPECT_EQ(NalReadEeprom16(h, c.word, &v), c.status) << std::hex << c.word;
    if (c.status == 0) EXPECT_EQ(v, LiveWord(c.word)) << std::hex << c.word;
  }
}

TEST_P(ShadowRamTest, BufferReadOfTheToolsPfaWindowMatchesTheShadowRam) {
  uint16_t pfa = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x40, &pfa), 0u);
  std::vector<uint16_t> words(0x2F00);
  ASSERT_EQ(NalReadEepromBuffer16(h, pfa, 0x2F00, words.data()), 0u);
  EXPECT_EQ(words, Words(pfa, 0x2F00, false));

  struct Case {
    uint32_t offset, count;
    NAL_STATUS status;
  } cases[] = {{0, 0, 1}, {0x7FFF, 2, 1}, {0x7FFC, 4, 0}, {0, 0x8001, 1}, {0x8000, 1, 1}};
  std::vector<uint16_t> buf(0x8001);
  for (const Case &c : cases)
    EXPECT_EQ(NalReadEepromBuffer16(h, c.offset, c.count, buf.data()), c.status) << c.offset << "+" << c.count;
}

TEST_P(ShadowRamTest, WritesStayInTheShadowRamUntilTheChecksumUpdateCommitsThem) {
  const uint16_t before = CommittedWord(0x2F);
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x1234), 0u);
  EXPECT_EQ(LiveWord(0x2F), 0x1234);
  EXPECT_EQ(CommittedWord(0x2F), before);

  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  std::vector<uint16_t> committed = Words(0, 0x8000, true);
  EXPECT_EQ(committed[0x2F], 0x1234);
  EXPECT_EQ(committed[0x3F], ExpectedChecksum(committed));
  EXPECT_EQ(committed, Words(0, 0x8000, false));
  EXPECT_EQ(Commands("0x0703"), 1u);
  EXPECT_EQ(Commands("0x0706"), 1u);
  EXPECT_EQ(Commands("0x0707"), 1u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
}

TEST_P(ShadowRamTest, AWriteWithoutCommitIsLostAtPowerCycle) {
  const uint16_t before = LiveWord(0x1020);
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, static_cast<uint16_t>(~before)), 0u);
  PowerCycle();  // drops what was not committed
  EXPECT_EQ(LiveWord(0x1020), before);
}

TEST_P(ShadowRamTest, EachFrameTakesAndGivesBackTheNvmResourceOnce) {
  uint64_t requests = Commands("0x0008"), releases = Commands("0x0009");
  for (uint16_t i = 0; i < 5; ++i) ASSERT_EQ(NalWriteEeprom16(h, 0x1020 + i, i), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Commands("0x0008") - requests, 6u);
  EXPECT_EQ(Commands("0x0009") - releases, 6u);
  EXPECT_EQ(Commands("0x0703"), 5u);
  EXPECT_EQ(Hw(h)->nvm_owned, 0);
  EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
}

TEST_P(ShadowRamTest, WriteOutsideTheShadowRamIsRefusedBeforeAnyCommand) {
  EXPECT_EQ(NalWriteEeprom16(h, 0x8000, 1), 1u);
  EXPECT_EQ(Commands("0x0703"), 0u);
}

struct FaultCase {
  const char *name;
  json fault;
  NAL_STATUS status;
};

class WriteFaultTest : public E810Test, public ::testing::WithParamInterface<std::tuple<Transport, FaultCase>> {};

TEST_P(WriteFaultTest, RefusedWordWrite) {
  const auto &[transport, c] = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen(LayoutOn(transport));
  ASSERT_NE(h, 0u);
  AddFault(c.fault);
  const uint16_t before = LiveWord(0x1020);
  EXPECT_EQ(NalWriteEeprom16(h, 0x1020, static_cast<uint16_t>(~before)), c.status);
  EXPECT_EQ(CommittedWord(0x1020), before);
  EXPECT_EQ(Hw(h)->nvm_owned, 0);
}

// clang-format off
const FaultCase kWriteFaults[] = {
    {"ReadOnlyCode", json{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}, NAL_WRITE_RO_WORD_FAILED},
    {"OtherCode", json{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}}, NAL_EEPROM_WRITE_FAILED},
    {"ReadOnlyWord", json{{"kind", "readonly"}, {"word", "0x1020"}}, NAL_WRITE_RO_WORD_FAILED},
    {"ResourceAlwaysBusy", json{{"kind", "busy"}, {"resource", 1}}, NAL_RESOURCE_BUSY},
    // A word write that never completes is a refused write like any other.
    {"NeverCompletes", json{{"kind", "aq-hang"}, {"opcode", "0x0703"}}, NAL_EEPROM_WRITE_FAILED},
};
// clang-format on

// Completion events exist on the ring transport only.
// clang-format off
const FaultCase kEventFaults[] = {
    {"EventError", json{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}, NAL_AQ_COMMAND_FAILED},
    // A completion that never comes is an unconfirmed command, as one with an error is.
    {"NoEvent", json{{"kind", "no-event"}, {"opcode", "0x0703"}}, NAL_AQ_COMMAND_FAILED},
};
// clang-format on

std::string FaultName(const ::testing::TestParamInfo<WriteFaultTest::ParamType> &info) {
  return std::string(Name(std::get<0>(info.param))) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest,
                         ::testing::Combine(::testing::Values(Transport::kRing, Transport::kCsr),
                                            ::testing::ValuesIn(kWriteFaults)),
                         FaultName);
INSTANTIATE_TEST_SUITE_P(EventFaults, WriteFaultTest,
                         ::testing::Combine(::testing::Values(Transport::kRing), ::testing::ValuesIn(kEventFaults)),
                         FaultName);

TEST_P(ShadowRamTest, ABusyResourceIsWaitedForInTenMillisecondSteps) {
  AddFault(json{{"kind", "busy"}, {"resource", 1}, {"count", 3}, {"ms", 100}});
  uint64_t start = Now();
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, 0x5A5A), 0u);
  EXPECT_GE(Now() - start, 30000u);
  EXPECT_EQ(LiveWord(0x1020), 0x5A5A);
}

// Every NVM read the firmware answers busy is asked again after 10 ms, ten
// attempts in all, and any other refusal ends it at once: the word read, the
// buffer read (the read-back before a commit), the committed copy (its bank
// mark is the first read) and the commit's proof of what it committed.
TEST_P(ShadowRamTest, ABusyReadIsAskedAgainUpToTenTimes) {
  constexpr uint16_t kBusy = 12;
  constexpr uint32_t kWord = 0x1020;
  enum class Read { kWord, kBuffer, kCommitted, kCommitProof };
  struct Case {
    const char *name;
    Read read;
    uint16_t retval;
    int count;  // answers refused; -1: every one
    NAL_STATUS status;
    uint64_t commands;  // NVM reads a failure took; a success takes at least ten
    // clang-format off
  } cases[] = {
      {"word busy nine times", Read::kWord, kBusy, 9, 0, 0},
      {"word busy every time", Read::kWord, kBusy, -1, NAL_EEPROM_READ_FAILED, 10},
      {"word refused once", Read::kWord, 5, 1, NAL_EEPROM_READ_FAILED, 1},
      {"buffer busy nine times", Read::kBuffer, kBusy, 9, 0, 0},
      {"buffer busy every time", Read::kBuffer, kBusy, -1, NAL_EEPROM_READ_FAILED, 10},
      {"buffer refused once", Read::kBuffer, 5, 1, NAL_EEPROM_READ_FAILED, 1},
      {"committed copy busy nine times", Read::kCommitted, kBusy, 9, 0, 0},
      {"committed copy busy every time", Read::kCommitted, kBusy, -1, NAL_FLASH_READ_FAILED, 10},
      {"committed copy refused once", Read::kCommitted, 5, 1, NAL_FLASH_READ_FAILED, 1},
      {"commit proof busy nine times", Read::kCommitProof, kBusy, 9, 0, 0},
      {"commit proof busy every time", Read::kCommitProof, kBusy, -1, NAL_FLASH_READ_FAILED, 10},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t written = static_cast<uint16_t>(~LiveWord(kWord));
    if (c.read == Read::kCommitProof) ASSERT_EQ(NalWriteEeprom16(h, kWord, written), 0u);
    json fault = {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", c.retval}};
    if (c.count >= 0) fault["count"] = c.count;
    AddFault(fault);
    const uint64_t reads = Commands("0x0701"), start = Now();
    uint16_t words[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    NAL_STATUS status = 1;
    switch (c.read) {
      case Read::kWord:
        status = NalReadEeprom16(h, 0x2D, words);
        break;
      case Read::kBuffer:
        status = NalReadEepromBuffer16(h, 0x2D, 4, words);
        break;
      case Read::kCommitted:
        status = NalReadCommittedEepromBuffer16(h, 0x2D, 4, words);
        break;
      case Read::kCommitProof:
        status = NalUpdateEepromChecksum(h);
        break;
    }
    EXPECT_EQ(status, c.status);
    const uint64_t commands = Commands("0x0701") - reads;
    if (c.status == 0) {
      EXPECT_GE(commands, 10u);
      EXPECT_GE(Now() - start, 9u * 10000);
    } else {
      EXPECT_EQ(commands, c.commands);
    }
    if (c.retval == kBusy && c.count < 0) EXPECT_GE(Now() - start, 10u * 10000);
    if (c.status == 0 && c.read == Read::kWord) EXPECT_EQ(words[0], LiveWord(0x2D));
    if (c.status == 0 && c.read == Read::kBuffer)
      EXPECT_EQ(std::vector<uint16_t>(words, words + 4), Words(0x2D, 4, false));
    if (c.status == 0 && c.read == Read::kCommitted)
      EXPECT_EQ(std::vector<uint16_t>(words, words + 4), Words(0x2D, 4, true));
    if (c.read == Read::kCommitProof && c.status == 0) EXPECT_EQ(CommittedWord(kWord), written);
    EXPECT_EQ(Hw(h)->nvm_owned, 0);
    EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
    Model()->ClearFaults();
    // A proof that failed leaves its words to the next update to prove.
    if (c.read == Read::kCommitProof && c.status != 0) ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  }
}

class RingShadowRamTest : public E810Test {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    h = BootAndOpen(LayoutOn(Transport::kRing));
    ASSERT_NE(h, 0u);
  }
  NAL_ADAPTER_HANDLE h = 0;
};

TEST_F(RingShadowRamTest, ACompletionThatNeverComesEndsWithinItsBudget) {
  AddFault(json{{"kind", "no-event"}, {"opcode", "0x0703"}});
  uint64_t start = Now();
  EXPECT_EQ(NalWriteEeprom16(h, 0x1020, 1), NAL_AQ_COMMAND_FAILED);
  uint64_t waited = Now() - start;
  EXPECT_GE(waited, 100u * 1000 * 1000);
  EXPECT_LE(waited, 130u * 1000 * 1000);
}

TEST_P(ShadowRamTest, RefusedActivateCommitsThroughTheShadowRamWordOfTheMacBlock) {
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 17}});
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, 0x0BAD), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  std::vector<uint16_t> committed = Words(0, 0x8000, true);
  EXPECT_EQ(committed, Words(0, 0x8000, false));
  EXPECT_EQ(committed[0x1020], 0x0BAD);
  EXPECT_EQ(committed[0x3F], ExpectedChecksum(committed));
}

TEST_P(ShadowRamTest, FallbackRewritesTheCurrentShadowRamWordNotAnOlderFlashWord) {
  uint16_t pfa = LiveWord(0x40);
  uint32_t mac_word = pfa + 3u;  // first data word of TLV 0x010F
  ASSERT_EQ(LiveWord(pfa + 1u), 0x010F);
  // The MAC word changes in the shadow RAM, then the activate is refused.
  ASSERT_EQ(NalWriteEeprom16(h, mac_word, 0x7777), 0u);
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 3}});
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(CommittedWord(mac_word), 0x7777);
  std::vector<uint16_t> committed = Words(0, 0x8000, true);
  EXPECT_EQ(committed[0x3F], ExpectedChecksum(committed));
}

// An activate whose completion carries an error failed as much as a refused
// one: the fallback commits; only when the fallback fails too is nothing
// committed and the update a failure.
TEST_F(RingShadowRamTest, AnActivateCompletedWithAnErrorCommitsThroughTheFallback) {
  AddFault(json{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 5}});
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, 0x0BAD), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(CommittedWord(0x1020), 0x0BAD);
  EXPECT_EQ(Commands("0x0703"), 2u);  // the word, then the fallback's rewrite
  std::vector<uint16_t> committed = Words(0, 0x8000, true);
  EXPECT_EQ(committed[0x3F], ExpectedChecksum(committed));
}

TEST_F(RingShadowRamTest, AFailedActivateAndAFailedFallbackCommitNothing) {
  const std::vector<uint16_t> before = Words(0, 0x8000, true);
  const uint16_t pfa = LiveWord(0x40);
  AddFault(json{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 5}});
  AddFault(json{{"kind", "readonly"}, {"word", pfa + 3u}});  // the MAC block's first data word
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, 0x0BAD), 0u);
  EXPECT_NE(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Words(0, 0x8000, true), before);
}

TEST_P(ShadowRamTest, FailedRecalculationSendsNoActivate) {
  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0706"}, {"retval", 5}});
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(Commands("0x0707"), 0u);
}

TEST_P(ShadowRamTest, WordsLostOnTheWayAreReportedAndNothingIsCommitted) {
  // The words go into an area the checksum leaves out, as the VPD does: the
  // shadow RAM's checksum cannot tell that some of them were lost.
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x1020), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  const std::vector<uint16_t> before = Words(0, 0x8000, true);
  AddFault(json{{"kind", "lost-writes"}, {"writes", 40}});
  for (uint16_t i = 0; i < 97; ++i) ASSERT_EQ(NalWriteEeprom16(h, 0x1020 + i, 0x4000 + i), 0u);
  EXPECT_NE(NalUpdateEepromChecksum(h), 0u);
  std::vector<uint16_t> committed = Words(0, 0x8000, true);
  EXPECT_EQ(committed, before);
  EXPECT_EQ(committed[0x3F], ExpectedChecksum(committed));
}

TEST_P(ShadowRamTest, SoftwareChecksumAgreesWithTheFirmwareRule) {
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x1015), 0u);  // a VPD area excluded from the sum
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, 0x9999), 0u);
  uint16_t sw = 0;
  ASSERT_EQ(NalCalculateEepromChecksum(h, &sw), 0u);
  EXPECT_EQ(sw, ExpectedChecksum(Words(0, 0x8000, false)));
  EXPECT_EQ(NalVerifyEepromChecksum(h), NAL_FW_CHECKSUM_INVALID);  // word 0x3F not yet recalculated
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, ShadowRamTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

}  // namespace
}  // namespace e810test
