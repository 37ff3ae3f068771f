// The simulated I210: the shadow RAM read through EERD and written through
// SRWR, the flash update that keeps it, and the flash-less part's iNVM.
#include "tests/onegigsim/harness.h"

namespace onegigtest {
namespace {

// Starts the flash update the way a driver does and waits for its done bit;
// the polls it took, or -1.
int FlashUpdate(Bench &b, int polls = 20000) {
  for (int i = 0; !(b.Rd(0, kEecd) & kFludone); ++i) {
    if (i == polls) return -1;
    b.Wait(5);
  }
  b.Wr(0, kEecd, b.Rd(0, kEecd) | kFlupd);
  for (int i = 0; i < polls; ++i) {
    if (b.Rd(0, kEecd) & kFludone) return i;
    b.Wait(5);
  }
  return -1;
}

TEST(I210Factory, OneSectionWithTheVpdCapabilityOff) {
  Bench b("i210", 1);
  const std::vector<uint16_t> image = b.Words(0, 2048, true);
  EXPECT_EQ(Sum(image, 0, 64), 0xBABA);
  EXPECT_EQ(image[0], 0x1B00);
  EXPECT_EQ(image[1], 0xA021);
  EXPECT_EQ(image[2], 0xC0B0);
  EXPECT_EQ(image[0x0A] & 0x1000, 0);
  EXPECT_NE(image[0x05], 0xFFFF);
  EXPECT_EQ(image[0x5F8], 0xFFFF);
  EXPECT_EQ(b.Rd(0, kRal0), 0xA0211B00u);
  EXPECT_EQ(b.Rd(0, kRah0), 0x8000C0B0u);
  EXPECT_EQ((b.Rd(0, kStatus) >> 2) & 3, 0u);
  const uint32_t eecd = b.Rd(0, kEecd);
  EXPECT_EQ(eecd & (kFlashPresent | kFludone | kPres), kFlashPresent | kFludone | kPres);
  EXPECT_EQ((eecd >> 11) & 0xF, 5u);  // 2048 words
  EXPECT_NE(b.Rd(0, kFwsm) & 0x8000, 0u);
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid, no volatile changes"), std::string::npos);
}

TEST(I210ShadowRam, EerdReadsWhatSrwrWrote) {
  Bench b("i210", 1);
  b.Wr(0, kSrwr, (0x05F8u << 16) | (0x2F << 2) | 1);
  EXPECT_EQ(b.Rd(0, kSrwr) & 2, 0u);  // not at once
  b.Wait(5);
  EXPECT_NE(b.Rd(0, kSrwr) & 2, 0u);
  uint16_t data = 0;
  ASSERT_TRUE(b.Eerd(0, 0x2F, &data));
  EXPECT_EQ(data, 0x05F8);
  EXPECT_EQ(b.Rd(0, kEerd), 0x05F800BEu);  // data, word 0x2F, done
  EXPECT_EQ(b.stats.nvm_words_written, 1u);
  EXPECT_EQ(b.stats.nvm_words_read, 1u);
  // Beyond the shadow RAM a write lands nowhere but still completes.
  ASSERT_TRUE(b.Srwr(0, 0x800, 0x1234));
  EXPECT_EQ(b.stats.nvm_words_written, 1u);
}

TEST(I210ShadowRam, AChangeIsLostOnPowerCycleWithoutTheFlashUpdate) {
  Bench b("i210", 1);
  ASSERT_TRUE(b.Srwr(0, 0x0A, 0x3C40));
  EXPECT_EQ(b.LiveWord(0x0A), 0x3C40);
  EXPECT_EQ(b.CommittedWord(0x0A), 0x2C40);
  EXPECT_NE(b.ctl().NvmSummary().find("volatile changes pending (1 words)"), std::string::npos);
  // The next run still sees the shadow RAM (no power cycle in between).
  b.Reopen();
  EXPECT_EQ(b.LiveWord(0x0A), 0x3C40);
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x0A), 0x2C40);
  uint16_t data = 0;
  ASSERT_TRUE(b.Eerd(0, 0x0A, &data));
  EXPECT_EQ(data, 0x2C40);
}

TEST(I210ShadowRam, TheFlashUpdateKeepsItThroughAPowerCycle) {
  Bench b("i210", 1);
  ASSERT_TRUE(b.Srwr(0, 0x0A, 0x3C40));
  ASSERT_TRUE(b.Srwr(0, 0x2F, 0x05F8));
  const int polls = FlashUpdate(b);
  EXPECT_GT(polls, 10);  // the update takes its time
  EXPECT_EQ(b.Rd(0, kEecd) & kFlupd, 0u);
  EXPECT_EQ(b.CommittedWord(0x2F), 0x05F8);
  EXPECT_EQ(b.stats.nvm_words_committed, 2u);
  EXPECT_EQ(b.stats.extra["commits"], 1u);
  b.PowerCycle();
  b.Reopen();
  EXPECT_EQ(b.LiveWord(0x0A), 0x3C40);
  EXPECT_EQ(b.LiveWord(0x2F), 0x05F8);
  // The checksum was not updated, and the summary says so.
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum invalid"), std::string::npos);
}

// The flash behind the shadow RAM: its ID, its window at BAR 0 + 0x20000,
// and the sequencer that erases 4 KiB sectors and programs dwords (bits only
// clear), refusing commands while it is busy.
constexpr uint32_t kFlashId = 0x12068, kFlswControl = 0x12048, kFlswData = 0x1204C, kFlswCount = 0x12050;
constexpr uint32_t kFlswWrite = 0x1000000, kFlswErase = 0x2000000, kFlswAccepted = 1u << 28;
constexpr uint32_t kFlswStateMask = 0x60000000, kFlswReady = 0x40000000;
constexpr uint64_t kWindow = 0x20000;

bool SequencerReady(Bench &b, int polls = 1000) {
  for (int i = 0; i < polls; ++i) {
    if ((b.Rd(0, kFlswControl) & kFlswStateMask) == kFlswReady) return true;
    b.Wait(1);
  }
  return false;
}

uint32_t WindowDword(Bench &b, uint32_t offset) {
  return static_cast<uint32_t>(b.fn(0).MemRead(0, kWindow + offset, 4));
}

TEST(I210Flash, TheSequencerErasesAndProgramsWhatTheWindowShows) {
  Bench b("i210", 1);
  // Maker 0xEF, device 0x40, capacity 2^17 bytes: the window's size.
  EXPECT_EQ(b.Rd(0, kFlashId) & 0xFFFFFF00u, 0x1140EF00u);
  // The flash starts with the committed NVM, low byte first.
  EXPECT_EQ(WindowDword(b, 0), 0xA0211B00u);
  const uint32_t at = 0x10000;
  ASSERT_TRUE(SequencerReady(b));
  b.Wr(0, kFlswCount, 4);
  b.Wr(0, kFlswControl, kFlswWrite | at);
  ASSERT_TRUE(b.Rd(0, kFlswControl) & kFlswAccepted);
  b.Wr(0, kFlswData, 0x0F0F00FF);
  // Busy while it programs: a command now is refused.
  b.Wr(0, kFlswControl, kFlswErase | at);
  EXPECT_FALSE(b.Rd(0, kFlswControl) & kFlswAccepted);
  ASSERT_TRUE(SequencerReady(b));
  EXPECT_EQ(WindowDword(b, at), 0x0F0F00FFu);
  // A second program only clears bits.
  b.Wr(0, kFlswCount, 4);
  b.Wr(0, kFlswControl, kFlswWrite | at);
  b.Wr(0, kFlswData, 0xFFFF0F0F);
  ASSERT_TRUE(SequencerReady(b));
  EXPECT_EQ(WindowDword(b, at), 0x0F0F000Fu);
  // The erase sets the whole sector and nothing beyond it; the NVM file keeps it.
  b.Wr(0, kFlswCount, 4);
  b.Wr(0, kFlswControl, kFlswWrite | (at + 0x1000));
  b.Wr(0, kFlswData, 0x12345678);
  ASSERT_TRUE(SequencerReady(b));
  b.Wr(0, kFlswControl, kFlswErase | (at + 0x10));
  ASSERT_TRUE(b.Rd(0, kFlswControl) & kFlswAccepted);
  ASSERT_TRUE(SequencerReady(b));
  EXPECT_EQ(WindowDword(b, at), 0xFFFFFFFFu);
  b.Reopen();
  EXPECT_EQ(b.Words((at + 0x1000) / 2, 2, true), (std::vector<uint16_t>{0x5678, 0x1234}));
}

TEST(I210Flashless, TheInvmHoldsTheAddressAndNothingIsKept) {
  Bench b("i210", 1, {{"flashless", true}});
  const uint32_t eecd = b.Rd(0, kEecd);
  EXPECT_EQ(eecd & kFlashPresent, 0u);
  // Word records (type 1) of the three MAC words, then the end of the list.
  EXPECT_EQ(b.Rd(0, kInvm + 0), 0x1B000001u);
  EXPECT_EQ(b.Rd(0, kInvm + 4), 0xA0210201u);
  EXPECT_EQ(b.Rd(0, kInvm + 8), 0xC0B00401u);
  EXPECT_EQ(b.Rd(0, kInvm + 12), 0u);
  EXPECT_EQ(b.Rd(0, kRal0), 0xA0211B00u);
  EXPECT_EQ(b.Rd(0, kRah0), 0x8000C0B0u);
  // The iNVM window is not writable, the update does nothing, and shadow
  // writes do not outlive a power cycle.
  b.Wr(0, kInvm + 12, 0x12340A01);
  EXPECT_EQ(b.Rd(0, kInvm + 12), 0u);
  ASSERT_TRUE(b.Srwr(0, 0x2F, 0x05F8));
  b.Wr(0, kEecd, b.Rd(0, kEecd) | kFlupd);
  EXPECT_NE(b.Rd(0, kEecd) & kFludone, 0u);
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x2F), 0xFFFF);
  EXPECT_NE(b.ctl().NvmSummary().find("MAC address records present"), std::string::npos);
}

TEST(I210Flashless, RecordsComeFromTheBench) {
  // A two-dword record at 0, a word record for 0x0A at 2 (behind it), MAC
  // words 0-2 at 3-5.
  Bench b("i210", 1,
          {{"flashless", true},
           {"invm", {"0x00000002", "0xFFFFFFFF", "0x12341401", "0x11000001", "0x33220201", "0x55440401"}}});
  EXPECT_EQ(b.Rd(0, kInvm + 8), 0x12341401u);
  EXPECT_EQ(b.Rd(0, kRal0), 0x33221100u);
  EXPECT_EQ(b.Rd(0, kRah0), 0x80005544u);
  uint16_t data = 0;
  ASSERT_TRUE(b.Eerd(0, 0x0A, &data));  // the autoload took the 0x0A record
  EXPECT_EQ(data, 0x1234);
}

}  // namespace
}  // namespace onegigtest
