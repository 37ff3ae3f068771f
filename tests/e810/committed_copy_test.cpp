// The committed copy of the shadow RAM (NalReadCommittedEepromBuffer16): the
// words the flash keeps across a power cycle, read from the valid bank the
// way the commit's own proof reads them, on both Tools-queue transports; and
// a commit whose read-back fails: the failure names what happened, and the
// words the caller wrote stay where the commit put them.
#include <string>
#include <vector>

#include "sim/models/e810/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace committed_copy {
namespace {

constexpr uint32_t kWord = 0x1020;  // a word in the third 4 KB page of the shadow RAM

class CommittedCopyTest : public E810TransportTest {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpenBank(uint32_t bank) {
    ControllerLayout layout = Layout();
    layout.extra["sr_bank"] = bank;
    return BootAndOpen(layout);
  }
  std::vector<uint16_t> Committed(NAL_ADAPTER_HANDLE h, uint32_t offset, uint32_t count, NAL_STATUS *status) {
    std::vector<uint16_t> words(count, 0xDEAD);
    *status = NalReadCommittedEepromBuffer16(h, offset, count, words.data());
    return words;
  }
  void ExpectNothingHeld(NAL_ADAPTER_HANDLE h) {
    EXPECT_EQ(Hw(h)->nvm_owned, 0);
    EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
  }
};

// A word written and not committed leaves the committed copy as it was; the
// commit makes it new. Either bank may be the valid one.
TEST_P(CommittedCopyTest, AnUncommittedWordStaysOldUntilTheCommit) {
  for (uint32_t bank : {0u, 1u}) {
    SCOPED_TRACE(bank);
    NAL_ADAPTER_HANDLE h = BootAndOpenBank(bank);
    ASSERT_NE(h, 0u);
    const uint16_t old_word = CommittedWord(kWord);
    const uint16_t new_word = static_cast<uint16_t>(~old_word);
    ASSERT_EQ(NalWriteEeprom16(h, kWord, new_word), 0u);
    ASSERT_EQ(LiveWord(kWord), new_word);

    NAL_STATUS status = 1;
    std::vector<uint16_t> words = Committed(h, kWord - 0x10, 0x20, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(words[0x10], old_word);
    EXPECT_EQ(words, Words(kWord - 0x10, 0x20, true));
    ExpectNothingHeld(h);

    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    words = Committed(h, 0, 0x8000, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(words[kWord], new_word);
    EXPECT_EQ(words, Words(0, 0x8000, true));
    ExpectNothingHeld(h);
    Stop();
  }
}

// Any window of the shadow RAM, also across a 4 KB page of the flash; one
// outside it is refused before anything is sent.
TEST_P(CommittedCopyTest, WindowsInsideTheShadowRamOnly) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
  ASSERT_NE(h, 0u);
  struct Case {
    uint32_t offset, count;
    NAL_STATUS status;
  } cases[] = {{0x7F8, 0x10, 0},
               {0x3F, 1, 0},
               {0x7FFF, 1, 0},
               {0x1, 0x7FFF, 0},
               {0x7FFF, 2, NAL_INVALID_PARAMETER},
               {0x8000, 1, NAL_INVALID_PARAMETER},
               {0, 0, NAL_INVALID_PARAMETER},
               {0xFFFFFFFF, 2, NAL_INVALID_PARAMETER}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
    const uint64_t reads = Commands("0x0701");
    NAL_STATUS status = 1;
    std::vector<uint16_t> words = Committed(h, c.offset, c.count, &status);
    EXPECT_EQ(status, c.status);
    if (c.status == 0)
      EXPECT_EQ(words, Words(c.offset, c.count, true));
    else
      EXPECT_EQ(Commands("0x0701"), reads);
  }
}

// A copy that cannot be read is a failure with its cause, never words.
TEST_P(CommittedCopyTest, ACopyThatCannotBeReadFailsWithItsCause) {
  struct Case {
    const char *name;
    json fault;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"refused", {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}}, NAL_FLASH_READ_FAILED},
      {"resource busy", {{"kind", "busy"}, {"resource", 1}}, NAL_RESOURCE_BUSY},
      // The power goes with the next NVM write: the read cannot take the NVM
      // resource, and each transport says so in its own way.
      {"no answer",
       {{"kind", "power-loss"}, {"writes", 0}},
       GetParam() == Transport::kRing ? NAL_RESOURCE_UNAVAILABLE : NAL_AQ_COMMAND_FAILED},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
    ASSERT_NE(h, 0u);
    AddFault(c.fault);
    if (c.fault["kind"] == "power-loss") NalWriteEeprom16(h, kWord, 0);
    NAL_STATUS status = 0;
    Committed(h, kWord, 4, &status);
    EXPECT_EQ(status, c.status);
    Stop();
  }
}

// The commit's proof reads the flash back after the commit went out. A read
// there that fails (refused, or never answered) fails the update with that
// cause, and nothing more happens behind the caller's back: no word is set
// back, the shadow RAM and the flash keep the new word, and the committed
// copy shows it to whoever reads it next. The words stay unproven, so the
// next update proves them. The strike lands on the proof's first or last
// page read (both pages the write touched), counted from a clean commit.
TEST_P(CommittedCopyTest, AProofReadThatFailsAfterTheCommitNamesItsCauseAndSetsNothingBack) {
  struct Case {
    const char *name;
    const char *kind;
    bool last_page;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"first page refused", "aq-error", false, NAL_FLASH_READ_FAILED},
      {"last page refused", "aq-error", true, NAL_FLASH_READ_FAILED},
      {"first page never answered", "aq-hang", false, NAL_AQ_COMMAND_TIMEOUT},
      {"last page never answered", "aq-hang", true, NAL_AQ_COMMAND_TIMEOUT},
  };
  // clang-format on
  constexpr uint64_t kPages = 2;  // the checksum's page and kWord's
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(Layout());
    ASSERT_NE(h, 0u);
    // A clean commit of a word on the same page counts the reads a commit makes.
    ASSERT_EQ(NalWriteEeprom16(h, kWord + 1, 0x1111), 0u);
    uint64_t reads = Commands("0x0701");
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    const uint64_t commit_reads = Commands("0x0701") - reads;
    ASSERT_GT(commit_reads, kPages);

    const uint16_t new_word = static_cast<uint16_t>(~CommittedWord(kWord));
    ASSERT_EQ(NalWriteEeprom16(h, kWord, new_word), 0u);
    const uint64_t after = commit_reads - kPages + (c.last_page ? kPages - 1 : 0);
    json fault = {{"kind", c.kind}, {"opcode", "0x0701"}, {"after", after}};
    if (std::string(c.kind) == "aq-error") {
      fault["retval"] = 5;
      fault["count"] = 1;
    }
    AddFault(fault);
    const uint64_t writes = Commands("0x0703");
    reads = Commands("0x0701");
    EXPECT_EQ(NalUpdateEepromChecksum(h), c.status);
    EXPECT_EQ(Commands("0x0701") - reads, after + 1);
    EXPECT_EQ(Commands("0x0703"), writes);
    EXPECT_EQ(CommittedWord(kWord), new_word);
    EXPECT_EQ(LiveWord(kWord), new_word);
    ExpectValidChecksum(true);
    EXPECT_EQ(Hw(h)->nvm_owned, 0);
    // A mailbox request that never ended keeps the CSR mailbox claimed.
    if (GetParam() == Transport::kRing || std::string(c.kind) == "aq-error") ExpectNothingHeld(h);
    Model()->ClearFaults();

    NAL_STATUS status = 1;
    EXPECT_EQ(Committed(h, kWord, 1, &status)[0], new_word);
    EXPECT_EQ(status, 0u);
    // The next update proves the word: it reads the pages back again.
    reads = Commands("0x0701");
    EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(Commands("0x0701") - reads, commit_reads);
    Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, CommittedCopyTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

}  // namespace
}  // namespace committed_copy
}  // namespace e810test
