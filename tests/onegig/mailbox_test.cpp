// The host-interface block slots of the 1-gigabit module against the models:
// a read waits for its mailbox's bit in 0xC80, up to 1000 polls 1 ms apart;
// a time-out, and a transfer that moves no words, answer NAL_TIMEOUT_ERROR
// and leave the caller's words as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

typedef NAL_STATUS (*MailboxSlot)(NAL_ADAPTER_HANDLE, NAL_I8254X_MAILBOX_RECORD *);

struct MailboxBlock {
  NAL_I8254X_MAILBOX_RECORD header;
  uint32_t words[4];
};

class OneGigMailbox : public OneGigPortTest {
 protected:
  MailboxSlot Slot(bool read) {
    NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)handle_)->Functions;
    return (MailboxSlot)(read ? f.NalReadHostInterfaceBlock : f.NalWriteHostInterfaceBlock);
  }
  static MailboxBlock Block(uint8_t mailbox) {
    MailboxBlock block;
    std::memset(&block, 0, sizeof block);
    block.header.MailboxNumber = mailbox;
    block.header.WordCount = 4;
    for (uint32_t i = 0; i < 4; i++) block.words[i] = 0xA5A50000u + i;
    return block;
  }
};

TEST_F(OneGigMailbox, AReadWaitsForItsMailboxBitAndFailsWithoutWords) {
  struct Case {
    const char *cause;        // 0xC80 as the model presents it
    uint64_t min_us, max_us;  // the time the read takes
    // clang-format off
  } cases[] = {
      {"0x0", 1000000, 1010000},       // no message: all 1000 polls
      {"0x3", 1000000, 1010000},       // other mailboxes' messages only
      {"0x4", 0, 2000},                // mailbox 2's message: seen at once
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cause);
    ASSERT_NE(OpenPort("i350", {{"registers", {{"0xC80", c.cause}}}}), nullptr);
    MailboxSlot read = Slot(true);
    ASSERT_NE(read, nullptr);
    MailboxBlock block = Block(2);
    const MailboxBlock before = block;
    const uint64_t start = Now();
    EXPECT_EQ(read(handle_, &block.header), NAL_TIMEOUT_ERROR);
    EXPECT_GE(Now() - start, c.min_us);
    EXPECT_LE(Now() - start, c.max_us);
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0) << "no words were claimed";
    Stop();
  }
}

TEST_F(OneGigMailbox, AWriteThatMovesNoWordsFailsAndBadRecordsAreRefused) {
  ASSERT_NE(OpenPort("i210"), nullptr);
  MailboxSlot write = Slot(false), read = Slot(true);
  ASSERT_NE(write, nullptr);
  MailboxBlock block = Block(0);
  EXPECT_EQ(write(handle_, &block.header), NAL_TIMEOUT_ERROR);
  EXPECT_EQ(Register(0xC80), 0u) << "nothing reached the mailbox";
  MailboxBlock beyond = Block(32);
  for (MailboxSlot slot : {write, read}) {
    const uint64_t start = Now();
    EXPECT_EQ(slot(handle_, &beyond.header), NAL_INVALID_PARAMETER) << "mailbox 32 has no bit";
    EXPECT_EQ(slot(handle_, nullptr), NAL_INVALID_PARAMETER);
    EXPECT_EQ(slot(0x1234, &block.header), NAL_INVALID_ADAPTER_HANDLE);
    EXPECT_LT(Now() - start, 1000u) << "refused without polling";
  }
}

}  // namespace
}  // namespace onegigtest
