// The X550 model driven by hand: host-interface read, write and flash update
// with their reply headers, flash information, and the firmware's faults.
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

// Each case builds its own Bench around a simulated controller and plays the software side: Rd
// looks at registers, HostCommand sends dword messages, and bits 23:16 of the first reply dword
// give the status, 1 for done and 0 for refused. A write reaches the live words only; command 0x36
// commits them, and PowerCycle returns the live words to what was committed, so the order of these
// steps decides what stays.
constexpr uint16_t kModelX550 = 0x1563;

// Callers count in words but the message counts in bytes, with address and length big-endian: word
// 0x2F becomes byte 0x5E, sent as 0x5E000000, and 512 words become 0x400 bytes, sent as 0x0004.
std::vector<uint32_t> ReadCommand(uint32_t word, uint32_t words) {
  const uint32_t address = 2 * word, length = 2 * words;
  return {0xFF060031u, __builtin_bswap32(address), ((length >> 8) & 0xFF) | (length & 0xFF) << 8, 0};
}

// Carries exactly one word: the length 0x0200 is 2 bytes in big-endian, while the value goes into
// the low half unswapped. Word 0x118 becomes byte 0x230, sent as 0x30020000.
std::vector<uint32_t> WriteCommand(uint32_t word, uint16_t value) {
  return {0xFF0A0033u, __builtin_bswap32(2 * word), 0x00000200u, value};
}

TEST(ModelX550, IdentityAndFactoryImage) {
  Bench b("x550", kModelX550);
  EXPECT_EQ(b.ctl().Function(0)->Bar(0).size, 0x100000u);
  EXPECT_EQ(b.Rd(0, kRegFlashConfigX550), (3u << 6) | 4u);
  EXPECT_EQ(b.Rd(0, b.ctl().map().fwsm) & kFwsmFirmwareValid, kFwsmFirmwareValid);
  EXPECT_EQ((b.Rd(0, b.ctl().map().eec) & kEecSizeMask) >> kEecSizeShift, 8u);
  EXPECT_EQ(b.Rd(0, kRegHicr) & kHicrEnable, kHicrEnable);
  const std::vector<uint16_t> w = b.Words(0, 16384, true);
  EXPECT_EQ(w[0x3F], ReferenceX550Checksum(w));
  EXPECT_EQ(w[0x2F], 0x055B);
  EXPECT_EQ(w[0x118] & 1, 0);
  EXPECT_EQ(w[0x01] & 0x8000, 0);
  // Words 0x09 and 0x0A are pointers, and each port's address starts one word past the target.
  // Each word holds its first byte low, so 0x1100, 0x3322, 0x5544 stand for the bytes 00 11 22 33
  // 44 55.
  const uint32_t lan0 = w[0x09] + 1u, lan1 = w[0x0A] + 1u;
  EXPECT_EQ((std::vector<uint16_t>{w[lan0], w[lan0 + 1], w[lan0 + 2]}),
            (std::vector<uint16_t>{0x1100, 0x3322, 0x5544}));
  EXPECT_EQ((std::vector<uint16_t>{w[lan1], w[lan1 + 1], w[lan1 + 2]}),
            (std::vector<uint16_t>{0x1100, 0x3322, 0x5644}));
  EXPECT_EQ(b.Rd(1, kRegRah0) & 0xFFFF, 0x5644u);
  // Changing word 0x40 changes this rule's checksum.
  std::vector<uint16_t> changed = w;
  changed[0x40] ^= 1;
  EXPECT_NE(ReferenceX550Checksum(changed), w[0x3F]);
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid"), std::string::npos) << b.ctl().NvmSummary();
}

TEST(ModelX550, ReadWriteAndFlashUpdateWithReplyHeaders) {
  Bench b("x550", kModelX550);
  Bench::HiResult r = b.HostCommand(0, ReadCommand(0x2F, 1));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[0] & 0x00FF00FF, 0x00010031u) << "reply: command 0x31, status 1";
  EXPECT_EQ(r.ram[3] & 0xFFFF, 0x055Bu);

  r = b.HostCommand(1, WriteCommand(0x118, 0x0001));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[0] & 0x00FFFFFF, 0x00010033u) << "reply: command 0x33, byte 1 0, status 1";
  EXPECT_EQ(b.LiveWord(0x118), 0x0001);
  EXPECT_EQ(b.CommittedWord(0x118), 0x0000);
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x118), 0x0000) << "lost without the flash update";

  b.HostCommand(1, WriteCommand(0x118, 0x0001));
  r = b.HostCommand(0, {0xFF000036u}, 1);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(b.CommittedWord(0x118), 0x0001);
  b.PowerCycle();
  EXPECT_EQ(b.LiveWord(0x118), 0x0001);
  // The counters run on across power cycles, so 0x33 includes the write that was lost, while only
  // the second write was ever committed.
  EXPECT_EQ(b.stats.admin_commands["0x31"], 1u);
  EXPECT_EQ(b.stats.admin_commands["0x33"], 2u);
  EXPECT_EQ(b.stats.admin_commands["0x36"], 1u);
  EXPECT_EQ(b.stats.nvm_words_committed, 1u);
}

TEST(ModelX550, ReadsUpTo512WordsTwoPerDword) {
  Bench b("x550", kModelX550);
  Bench::HiResult r = b.HostCommand(0, ReadCommand(0x180, 512), 3 + 256);
  ASSERT_TRUE(r.done);
  const std::vector<uint16_t> w = b.Words(0x180, 512, false);
  for (uint32_t i = 0; i < 256; ++i) {
    // The even word is the low half. The cast keeps the shift unsigned when the odd word has bit
    // 15 set.
    ASSERT_EQ(r.ram[3 + i], w[2 * i] | static_cast<uint32_t>(w[2 * i + 1]) << 16) << i;
  }
  r = b.HostCommand(0, ReadCommand(0x180, 513));
  EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0u) << "refused";
  // Word 16383 is the last of 16384, so a two-word read runs one word over.
  r = b.HostCommand(0, ReadCommand(16383, 2));
  EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0u) << "past the shadow RAM";
}

TEST(ModelX550, FlashModeBits) {
  Bench plain("x550", kModelX550);
  EXPECT_EQ(plain.Rd(0, plain.ctl().map().fla) & kFlaFlashMode, 0u);
  Bench b("x550", kModelX550,
          {{"flash_mode_zero", true}, {"fw_valid", false}, {"flash_present", false}, {"nvm_present", false}});
  EXPECT_EQ(b.Rd(0, b.ctl().map().fla) & kFlaFlashMode, kFlaFlashMode);
  EXPECT_EQ(b.Rd(0, b.ctl().map().fwsm) & kFwsmFirmwareValid, 0u);
  EXPECT_EQ(b.Rd(0, kRegFlashConfigX550), 0u);
  EXPECT_EQ(b.Rd(0, b.ctl().map().eec) & kEecPresent, 0u);
  std::string error;
  sim::ModelContext context;
  context.error = &error;
  sim::FunctionConfig f;
  f.model = "x550";
  // A string where a boolean belongs has to fail creation: the result is null and the reason
  // arrives through context.error.
  f.raw = {{"fw_valid", "yes"}};
  EXPECT_EQ(sim::CreateX550Controller({f}, context), nullptr);
  EXPECT_NE(error.find("\"fw_valid\" must be true or false"), std::string::npos) << error;
}

TEST(ModelX550, FlashInformation) {
  Bench b("x550", kModelX550);
  Bench::HiResult r = b.HostCommand(0, {0xFF000037u, 0, 0});
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.ram[1], 0x00000800u) << "size 0x80000, big-endian";
  // Byte 0 is the flag 0x80, then the ID follows high byte first, 0x1F and 0x44.
  EXPECT_EQ(r.ram[2] & 0xFFFFFF, 0x441F80u) << "ID 0x1F44 valid";
}

// Each block starts from a new Bench, so a fault armed in one cannot reach the next.
TEST(ModelX550, FirmwareFaults) {
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0}});
    Bench::HiResult r = b.HostCommand(0, WriteCommand(0x118, 1));
    EXPECT_TRUE(r.done);
    EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0u);
  }
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "readonly"}, {"word", "0x118"}});
    Bench::HiResult r = b.HostCommand(0, WriteCommand(0x118, 1));
    EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0u);
    EXPECT_EQ(b.LiveWord(0x118), 0);
  }
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "no-reply-header"}});
    Bench::HiResult r = b.HostCommand(0, WriteCommand(0x118, 1));
    // The status byte therefore still reads 0x0A from the request, which is neither 1 nor 0.
    EXPECT_EQ(r.ram[0], 0xFF0A0033u) << "the request header stays";
  }
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "hicr-disabled"}});
    EXPECT_EQ(b.Rd(0, kRegHicr) & kHicrEnable, 0u);
    Bench::HiResult r = b.HostCommand(0, WriteCommand(0x118, 1));
    EXPECT_FALSE(r.done);
    EXPECT_EQ(b.stats.admin_commands.size(), 0u);
  }
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "hang"}, {"register", "0x15F00"}});
    Bench::HiResult r = b.HostCommand(0, ReadCommand(0x2F, 1));
    EXPECT_EQ(r.hicr & kHicrCommand, kHicrCommand) << "bit 1 never clears";
  }
  {
    Bench b("x550", kModelX550);
    b.AddFault({{"kind", "hicr-no-status"}});
    Bench::HiResult r = b.HostCommand(0, ReadCommand(0x2F, 1));
    // The command bit clears as after a normal run but the status bit is not set, so a cleared
    // command bit alone does not prove a valid reply.
    EXPECT_EQ(r.hicr & (kHicrCommand | kHicrStatus), 0u);
  }
  {
    Bench b("x550", 0x15C8);
    EXPECT_EQ(b.ctl().map().sw_fw_sync, 0x15F78u) << "X550EM_a register table";
    EXPECT_EQ(b.Rd(0, kRegPortSelection), 0u);
    Bench sgmii("x550", 0x15C4);
    EXPECT_EQ(sgmii.Rd(1, kRegPortSelection), 0x20000001u);
    b.AddFault({{"kind", "token-retry"}});
    Bench::HiResult r = b.HostCommand(0, {0xFF00000Au, 0});
    EXPECT_EQ((r.ram[0] >> 16) & 0xFF, 0x80u);
  }
}

}  // namespace
}  // namespace tengigtest
