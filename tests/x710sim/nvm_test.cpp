// NVM updates through the Tools queue: visible in the shadow RAM at once,
// completion events, commit with the last-command flag, power cycles, and
// the checksum rule against known values.
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

class NvmUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q_.BringUp();
    HoldNvm(q_);
  }
  Reply Update(uint32_t word, std::initializer_list<uint16_t> words, uint8_t flags = 0) {
    return UpdateWords(q_, word, words, flags);
  }
  Bench b_{Functions(2)};
  ToolsQueue q_{&b_, 0};
};

TEST_F(NvmUpdateTest, WordsAreInTheShadowRamAtOnceAndTheEventEchoesTheCommand) {
  const Reply r = Update(0x2F, {0x1234});
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(SrctlWord(b_, 1, 0x2F), 0x1234);  // any function, before the event
  EXPECT_EQ(b_.CommittedWord(0x2F), 0x040A);
  AqDesc event;
  ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  EXPECT_EQ(event.opcode(), kOpNvmUpdate);
  EXPECT_EQ(event.retval(), 0);
  EXPECT_EQ(event.flags() & sim::aq::kFlagError, 0);
  EXPECT_EQ(event.U8(16), 0);       // command flags
  EXPECT_EQ(event.U8(17), 0);       // module pointer
  EXPECT_EQ(event.U16(18), 2);      // length in bytes
  EXPECT_EQ(event.U32(20), 0x5Eu);  // byte offset
}

TEST_F(NvmUpdateTest, ABufferOfWordsLandsLittleEndian) {
  std::vector<uint16_t> image(97);
  for (uint32_t i = 0; i < 97; ++i) image[i] = static_cast<uint16_t>(0x8200 + i);
  std::vector<uint8_t> bytes;
  for (uint16_t w : image) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  const Reply r = q_.Send(NvmUpdate(0x814, 0xC2), bytes, 0xC2);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(b_.Words(0x40A, 97, false), image);
}

TEST_F(NvmUpdateTest, WithoutCommitAPowerCycleLosesTheUpdate) {
  ASSERT_EQ(Update(0x2F, {0xFFFF}).desc.retval(), 0);
  b_.ctl().Save();  // the end of a run
  b_.Reopen();      // a later run still sees the volatile state
  EXPECT_EQ(b_.LiveWord(0x2F), 0xFFFF);
  b_.ctl().PowerCycle();
  EXPECT_EQ(b_.LiveWord(0x2F), 0x040A);
  EXPECT_EQ(SrctlWord(b_, 0, 0x2F), 0x040A);
}

TEST_F(NvmUpdateTest, TheLastCommandCommitsEverythingToFlash) {
  ASSERT_EQ(Update(0x40A, {0x0082, 0x0010}).desc.retval(), 0);
  ASSERT_EQ(Update(0x3F, {0x4321}, kNvmFlagLast).desc.retval(), 0);
  AqDesc event;
  ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  EXPECT_EQ(event.U8(16), kNvmFlagLast);
  b_.ctl().Save();
  b_.ctl().PowerCycle();
  b_.Reopen();
  EXPECT_EQ(b_.LiveWord(0x40A), 0x0082);
  EXPECT_EQ(b_.CommittedWord(0x40A), 0x0082);
  EXPECT_EQ(b_.CommittedWord(0x40B), 0x0010);
  EXPECT_EQ(b_.CommittedWord(0x3F), 0x4321);
  EXPECT_EQ(b_.stats.nvm_words_written, 3u);
  EXPECT_EQ(b_.stats.nvm_words_committed, 3u);
  EXPECT_EQ(b_.stats.admin_commands["0x0703"], 2u);
}

TEST_F(NvmUpdateTest, UpdatesTheFirmwareRefuses) {
  struct Case {
    const char *what;
    AqDesc desc;
    uint16_t size;
  };
  // clang-format off
  const Case cases[] = {
      {"odd offset", NvmUpdate(0x5F, 2), 2},
      {"odd length", NvmUpdate(0x5E, 3), 4},
      {"across a 4 KiB sector", NvmUpdate(0xFFE, 4), 4},
      {"past the shadow RAM", NvmUpdate(0x10000, 2), 2},
      {"more than 4 KiB", NvmUpdate(0, 4098), 4096},
  };
  // clang-format on
  for (const Case &c : cases) {
    const Reply r = q_.Send(c.desc, std::vector<uint8_t>(c.size, 0x11), c.size);
    ASSERT_TRUE(r.done) << c.what;
    EXPECT_EQ(r.desc.retval(), 14) << c.what;
  }
  EXPECT_EQ(b_.Words(0, 0x800, false), b_.Words(0, 0x800, true));
}

TEST(NvmUpdate, NeedsTheWriteHold) {
  Bench b;
  ToolsQueue q(&b, 0);
  q.BringUp();
  const std::vector<uint8_t> bytes = WordBytes({0x1111});
  Reply r = q.Send(NvmUpdate(0x5E, 2), bytes, 2);
  EXPECT_EQ(r.desc.retval(), 1);
  HoldNvm(q, kAccessRead);
  r = q.Send(NvmUpdate(0x5E, 2), bytes, 2);
  EXPECT_EQ(r.desc.retval(), 1);
  EXPECT_EQ(b.LiveWord(0x2F), 0x040A);
  AqDesc event;
  EXPECT_FALSE(q.WaitEvent(&event, 5000));  // a refused update starts nothing
}

// The checksum rule against values worked out by hand: an SR of zeros with
// the VPD pointer 0x040A and the ALT pointer 0x0800.
TEST(Checksum, KnownValues) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, uint16_t>> words;
    uint16_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {"pointers only", {}, 0xAEB0},
      {"a word in the VPD area", {{0x0500, 0x1234}}, 0xAEB0},
      {"a word in the ALT area", {{0x0900, 0x4321}}, 0xAEB0},
      {"a word after the ALT area", {{0x0A00, 1}}, 0xAEAF},
      {"the checksum word itself", {{0x3F, 0x7777}}, 0xAEB0},
  };
  // clang-format on
  for (const Case &c : cases) {
    std::vector<uint16_t> sr(sim::aq::kSrWords, 0);
    sr[0x2F] = 0x040A;
    sr[0x3E] = 0x0800;
    for (const auto &[word, value] : c.words) sr[word] = value;
    EXPECT_EQ(sim::aq::ComputeSrChecksum(sr.data(), sim::aq::kSrWords), c.expected) << c.what;
  }
  // After a clear: VPD pointer 0xFFFF excludes nothing, the 97 erased words count.
  std::vector<uint16_t> sr(sim::aq::kSrWords, 0);
  sr[0x2F] = 0xFFFF;
  sr[0x3E] = 0x0800;
  for (uint32_t i = 0x40A; i <= 0x46A; ++i) sr[i] = 0xFFFF;
  EXPECT_EQ(sim::aq::ComputeSrChecksum(sr.data(), sim::aq::kSrWords), 0xB31C);
}

}  // namespace
}  // namespace x710test
