// The X710 family's shadow-RAM slots against the simulated controller: reads
// through GLNVM_SRCTL under the NVM lock, word and buffer writes that reach
// the live shadow RAM at once, the checksum word whose write commits them to
// flash, and the firmware faults each must survive or report.
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_register.h"
#include "src/device_adminq.h"
#include "src/efi2/nalos.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

using ShadowRamTest = X710Test;

TEST_F(ShadowRamTest, ReadsStayInsideTheShadowRam) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  EXPECT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 32768u);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
  EXPECT_EQ(word, 0x6001u);
  EXPECT_EQ(NalReadEeprom16(h, 0x7FFF, &word), 0u);
  EXPECT_EQ(word, LiveWord(0x7FFF));
  const uint64_t requests = Commands("0x0008");
  EXPECT_EQ(NalReadEeprom16(h, 0x8000, &word), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Commands("0x0008"), requests);  // refused before any command

  std::vector<uint16_t> buffer(97);
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x1000, 97, buffer.data()), 0u);
  EXPECT_EQ(buffer, Words(0x1000, 97, false));
  EXPECT_EQ(Commands("0x0008"), requests + 1);            // one lock for the whole buffer
  EXPECT_EQ(Commands("0x0009"), Commands("0x0008") + 1);  // bring-up releases once more
  // The last word counts; one beyond, or a count that wraps, does not.
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x7FFF, 1, buffer.data()), 0u);
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x7FFF, 2, buffer.data()), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalReadEepromBuffer16(h, 0xFFFFFFFFu, 2, buffer.data()), NAL_INVALID_PARAMETER);
  EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
}

TEST_F(ShadowRamTest, WritesReachFlashOnlyWithTheChecksum) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image(97);
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(0x4100 + i);
  EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x040A), 0u);
  const uint64_t updates = Commands("0x0703");
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x40A, 97, image.data()), 0u);
  EXPECT_EQ(Commands("0x0703"), updates + 1);  // one command for the 97 words
  EXPECT_EQ(Words(0x40A, 97, false), image);
  EXPECT_NE(Words(0x40A, 97, true), image);

  EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Words(0x40A, 97, true), image);
  EXPECT_EQ(CommittedWord(0x2F), 0x040Au);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(Commands("0x0703"), updates + 2);  // the checksum word, once
  EXPECT_EQ(Commands("0x0008") + 1, Commands("0x0009"));
  EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
}

TEST_F(ShadowRamTest, LargeBufferWritesGoBySector) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> data(3000);
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint16_t>(i * 7 + 3);
  const uint64_t updates = Commands("0x0703");
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x2000, 3000, data.data()), 0u);
  EXPECT_EQ(Commands("0x0703"), updates + 2);  // 2048 and 952 words
  EXPECT_EQ(Words(0x2000, 3000, false), data);
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x7F00, 0x101, data.data()), NAL_EEPROM_BAD_INDEX);
}

// A read-only word inside a buffer fails the write: the firmware refuses the
// chunk, the word-by-word retry stops at that word, and nothing is committed.
TEST_F(ShadowRamTest, AReadOnlyWordInABufferFailsTheWrite) {
  ControllerLayout layout = X710Layout();
  layout.faults = json::array({{{"kind", "readonly"}, {"word", "0x41B"}}});
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t before = LiveWord(0x41B);
  std::vector<uint16_t> image(97, 0x5A5A);
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x40A, 97, image.data()), NAL_WRITE_RO_WORD_FAILED);
  EXPECT_EQ(LiveWord(0x41B), before);
  EXPECT_NE(Words(0x40A, 97, true), image);
}

// The firmware's own change of a covered word at the commit (the checksum
// word too) is answered with one more commit of the right checksum, and the
// committed bank is read back through the NVM read command.
TEST_F(ShadowRamTest, ChecksumWrittenAgainWhenTheCommitChangesACoveredWord) {
  for (const char *word : {"0x1500", "0x3F"}) {
    SCOPED_TRACE(word);
    ControllerLayout layout = X710Layout();
    layout.faults = json::array({{{"kind", "commit-changes"}, {"word", word}}});
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x0123), 0u);
    const uint64_t updates = Commands("0x0703"), reads = Commands("0x0701");
    EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Commands("0x0703"), updates + 2);
    EXPECT_EQ(Commands("0x0701"), reads + 3);  // both banks' control words, then the first 4 KiB
    EXPECT_EQ(CommittedWord(0x2F), 0x0123u);
    EXPECT_TRUE(CommittedChecksumValid());
    Close(h);
  }
}

// A commit that the firmware acknowledges but never carries out fails the
// checksum update: the checksum word itself reaches the shadow RAM (the one
// write the budget lets through), so only the committed bank read back can
// tell that the commit was lost.
TEST_F(ShadowRamTest, ALostCommitFailsTheChecksumUpdate) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x0123), 0u);
  const uint16_t checksum = CommittedWord(0x3F);
  AddFault({{"kind", "lost-writes"}, {"writes", 1}});
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_FLASH_WRITE_FAILED);
  EXPECT_NE(LiveWord(0x3F), checksum);  // the new checksum went in
  EXPECT_EQ(CommittedWord(0x2F), 0x040Au);
  EXPECT_EQ(CommittedWord(0x3F), checksum);
  EXPECT_TRUE(CommittedChecksumValid());
}

// A buffer the firmware acknowledges and drops is a failed write: each chunk
// is read back from the shadow RAM, one that spans two sectors too.
TEST_F(ShadowRamTest, ABufferTheFirmwareDropsIsAFailedWrite) {
  for (uint32_t offset : {0x40Au, 0x7C0u}) {
    SCOPED_TRACE(offset);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    ASSERT_NE(h, 0u);
    const std::vector<uint16_t> before = Words(offset, 97, false);
    std::vector<uint16_t> image(97, 0x5A5A);
    AddFault({{"kind", "lost-writes"}, {"writes", 0}});
    EXPECT_EQ(NalWriteEepromBuffer16(h, offset, 97, image.data()), NAL_EEPROM_WRITE_FAILED);
    EXPECT_EQ(Words(offset, 97, false), before);
    Close(h);
  }
}

// An NVM update's completion event names the module, byte offset and length
// the firmware finished: a wait takes only its own update's completion, and
// one for another update (a late one of an earlier command) is a failure.
TEST_F(ShadowRamTest, AnUpdateIsCompletedOnlyByItsOwnEvent) {
  struct Case {
    const char *name;
    uint8_t module;
    uint32_t offset;
    uint16_t length;
    NAL_STATUS status;
  };
  // clang-format off
  const Case cases[] = {
      {"its own", 0, 0x800, 2, 0},
      {"another module", 1, 0x800, 2, NAL_AQ_COMMAND_FAILED},
      {"another offset", 0, 0x802, 2, NAL_AQ_COMMAND_FAILED},
      {"another length", 0, 0x800, 4, NAL_AQ_COMMAND_FAILED},
  };
  // clang-format on
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(NalAcquireFlashOwnership(h, NAL_FLASH_OWNERSHIP_WRITE), 0u);
    uint16_t word = 0x1234;
    ASSERT_EQ(i40e_aq_update_nvm(Hw(h), 0, 0x800, 2, &word, false, 0, nullptr), I40E_SUCCESS);
    EXPECT_EQ(_NalI40eWaitForNvmUpdateCompletion(h, 0, c.module, c.offset, c.length), c.status);
    NalReleaseFlashOwnership(h);
  }
}

// The firmware's events are taken from the receive queue one at a time, with
// the number still waiting, while the Tools queue is held; an empty queue
// says so. Commands sent without waiting are reclaimed from the send ring by
// a clean. Either gives the Tools queue back as it found it.
TEST_F(ShadowRamTest, EventsAreReceivedAndSentCommandsCleaned) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalAcquireFlashOwnership(h, NAL_FLASH_OWNERSHIP_WRITE), 0u);
  uint16_t words[2] = {0x1111, 0x2222};
  ASSERT_EQ(i40e_aq_update_nvm(Hw(h), 0, 0x800, 2, &words[0], false, 0, nullptr), I40E_SUCCESS);
  ASSERT_EQ(i40e_aq_update_nvm(Hw(h), 0, 0x802, 2, &words[1], false, 0, nullptr), I40E_SUCCESS);
  NalDelayMilliseconds(10);
  ice_aq_desc event;
  uint8_t data[16];
  uint32_t pending = 99;
  ASSERT_EQ(NalReceiveAdminQCmd(h, &event, sizeof event, data, sizeof data, &pending), 0u);
  EXPECT_EQ(event.opcode, 0x0703);
  EXPECT_EQ(ice_desc_u32(&event, 20), 0x800u);
  EXPECT_EQ(pending, 1u);
  ASSERT_EQ(NalReceiveAdminQCmd(h, &event, sizeof event, nullptr, 0, &pending), 0u);
  EXPECT_EQ(ice_desc_u32(&event, 20), 0x802u);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(NalReceiveAdminQCmd(h, &event, sizeof event, nullptr, 0, &pending), NAL_NO_RECEIVE_PENDING);
  EXPECT_EQ(NalReceiveAdminQCmd(h, &event, 16, nullptr, 0, &pending), NAL_INVALID_PARAMETER);
  NalReleaseFlashOwnership(h);
  EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);

  ice_aq_desc version;
  ice_fill_default_direct_desc(&version, 0x0001);
  ASSERT_EQ(NalSendAdminQCmd(h, &version, sizeof version, nullptr, 0, 1), 0u);
  NalDelayMilliseconds(10);
  const i40e_adminq_ring &sq = Hw(h)->aq.asq;
  EXPECT_NE(sq.next_to_clean, sq.next_to_use);
  EXPECT_EQ(NalCleanAdminQ(h), 0u);
  EXPECT_EQ(sq.next_to_clean, sq.next_to_use);
  EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
}

TEST_F(ShadowRamTest, SmallShadowRamFailsTheChecksum) {
  ControllerLayout layout = X710Layout();
  layout.faults = json::array({{{"kind", "sr-size"}, {"code", 0}}});
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  EXPECT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 512u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_EEPROM_WRITE_FAILED);
}

// A word write under a firmware fault: its status, whether the live word
// changed, and a bound on the virtual time it may take.
struct WriteFaultCase {
  const char *name;
  json faults;
  NAL_STATUS status;
  bool written;
  uint64_t min_ms, max_ms;
};

class WriteFaultTest : public X710Test, public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(WriteFaultTest, WordWrite) {
  const WriteFaultCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  for (const json &f : c.faults) AddFault(f);
  const uint16_t before = LiveWord(0x2F);
  const uint64_t start = Now();
  EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x1234), c.status);
  const uint64_t took_ms = (Now() - start) / 1000;
  EXPECT_GE(took_ms, c.min_ms);
  EXPECT_LE(took_ms, c.max_ms);
  EXPECT_EQ(LiveWord(0x2F), c.written ? 0x1234 : before);
  // Whatever happened, the queue is given back and the lock is free: a
  // later read works.
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
  EXPECT_EQ(word, 0x6001u);
}

// clang-format off
const WriteFaultCase kWriteFaults[] = {
    {"Refused", json::array({{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}}}), NAL_EEPROM_WRITE_FAILED,
     false, 0, 100},
    {"ReadOnly", json::array({{{"kind", "readonly"}, {"word", "0x2F"}}}), NAL_WRITE_RO_WORD_FAILED, false, 0, 100},
    {"EventError", json::array({{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}}),
     NAL_AQ_COMMAND_FAILED, false, 0, 300},
    {"NoEvent", json::array({{{"kind", "no-event"}, {"opcode", "0x0703"}}}), NAL_AQ_COMMAND_TIMEOUT, true, 80000,
     81000},
    {"BusyLockRunsOut", json::array({{{"kind", "busy"}, {"resource", 1}, {"ms", 5000}}}), 0, true, 4900,
     5200},
    {"BusyLockPastTheLimit", json::array({{{"kind", "busy"}, {"resource", 1}, {"ms", 20000}}}),
     NAL_AQ_COMMAND_FAILED, false, 17900, 18200},
    {"WritesLost", json::array({{{"kind", "lost-writes"}, {"writes", 0}}}), NAL_EEPROM_WRITE_FAILED, false, 0, 300},
    {"CriticalOnce", json::array({{{"kind", "critical"}, {"count", 1}}}), 0, true, 500, 5000},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(X710, WriteFaultTest, ::testing::ValuesIn(kWriteFaults),
                         [](const ::testing::TestParamInfo<WriteFaultCase> &info) { return info.param.name; });

// The power goes at a write: the controller stops answering, and every NVM
// slot fails in bounded time naming that (not a write or read of its own that
// failed, not the firmware's queue taken by someone else), no read gives a
// word, and the NVM keeps its words. At the first write, in the middle of an
// image, and at the commit.
TEST_F(ShadowRamTest, APowerLossFailsTheWriteAndKeepsTheWord) {
  const std::vector<uint16_t> image(97, 0x5A5A);
  for (uint32_t writes : {0u, 40u, 98u}) {
    SCOPED_TRACE(writes);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    ASSERT_NE(h, 0u);
    const std::vector<uint16_t> before = ShadowRam(true);
    AddFault({{"kind", "power-loss"}, {"writes", writes}});
    const uint64_t start = Now();
    NAL_STATUS word = NalWriteEeprom16(h, 0x2F, static_cast<uint16_t>(before[0x2F] ^ 0xFFFF));
    NAL_STATUS buffer = NalWriteEepromBuffer16(h, 0x40A, 97, image.data());
    EXPECT_EQ(writes == 0 ? word : buffer, NAL_REGISTERS_INACCESSIBLE);
    EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_REGISTERS_INACCESSIBLE);
    uint16_t value = 0x1234;
    EXPECT_EQ(NalReadEeprom16(h, 0x18, &value), NAL_REGISTERS_INACCESSIBLE);
    std::vector<uint16_t> read(4);
    EXPECT_EQ(NalReadEepromBuffer16(h, 0x18, 4, read.data()), NAL_REGISTERS_INACCESSIBLE);
    EXPECT_LT(Now() - start, 200ull * 1000000);
    EXPECT_TRUE(ShadowRam(true) == before);
    Close(h);
  }
}

// A word write that fails, after which the caller goes on (a capability bit
// it could not set is a warning, not the end of the update): the commit that
// follows carries what the shadow RAM holds and proves it, so it succeeds,
// and the failed word is committed only where the firmware took it.
struct FailedWordCase {
  const char *name;
  json fault;
  bool landed;  // the word reached the shadow RAM although the write failed
};

class FailedWordTest : public X710Test, public ::testing::WithParamInterface<FailedWordCase> {};

TEST_P(FailedWordTest, TheCommitAfterItIsProven) {
  const FailedWordCase &c = GetParam();
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  constexpr uint32_t kWord = 0x3E7;
  const uint16_t before = CommittedWord(kWord);
  const uint16_t wanted = static_cast<uint16_t>(before ^ 0x0101);
  AddFault(c.fault);
  EXPECT_NE(NalWriteEeprom16(h, kWord, wanted), 0u);
  Model()->ClearFaults();
  std::vector<uint16_t> image(97);
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(0x6100 + i);
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x40A, 97, image.data()), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Words(0x40A, 97, true), image);
  EXPECT_EQ(CommittedWord(kWord), c.landed ? wanted : before);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_TRUE(ShadowRam(true) == ShadowRam(false));
}

// clang-format off
const FailedWordCase kFailedWords[] = {
    {"ReadOnly", {{"kind", "readonly"}, {"word", "0x3E7"}}, false},
    {"RefusedOnce", {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 2}, {"count", 1}}, false},
    {"EventError", {{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}, false},
    {"NoEvent", {{"kind", "no-event"}, {"opcode", "0x0703"}}, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(X710, FailedWordTest, ::testing::ValuesIn(kFailedWords),
                         [](const ::testing::TestParamInfo<FailedWordCase> &info) { return info.param.name; });

TEST_F(ShadowRamTest, HungAndDeadFirmwareEndInBoundedTime) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  AddFault({{"kind", "aq-hang"}, {"opcode", "0x0703"}});
  uint64_t start = Now();
  EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x1234), NAL_EEPROM_WRITE_FAILED);
  EXPECT_LT((Now() - start) / 1000, 5000u);
  AddFault({{"kind", "critical"}});
  start = Now();
  uint16_t word = 0;
  EXPECT_NE(NalReadEeprom16(h, 0x18, &word), 0u);
  // Four recoveries of a 500 ms wait and a re-send each, not a hang.
  EXPECT_LT((Now() - start) / 1000, 15000u);
}

}  // namespace
}  // namespace x710test
