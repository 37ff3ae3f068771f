// The blank-NVM variant: no firmware, shadow RAM written through SRCTL, the
// flash controller's access grant, erases and byte programming.
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

const nlohmann::json kBlank = {{"nvm_blank", true}};

TEST(Blank, NoValidBankNoFirmwareAndTheNotBlankBitClear) {
  Bench b(Functions(2), kBlank);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashNotBlank, 0u);
  EXPECT_EQ(SrctlWord(b, 0, 0x18), 0xFFFF);
  ToolsQueue q(&b, 0);
  q.BringUp();
  EXPECT_FALSE(q.Send(Direct(kOpGetVersion), {}, 0, 10000).done);
  EXPECT_NE(b.ctl().NvmSummary().find("blank"), std::string::npos) << b.ctl().NvmSummary();
}

// Nothing maintains the shadow RAM without a firmware: a word written through
// SRCTL never reaches the flash, valid bank or not, and is gone at power-on.
TEST(Blank, SrctlWritesReachTheVolatileShadowRamOnly) {
  for (const char *blank : {"erased", "no-firmware"}) {
    SCOPED_TRACE(blank);
    Bench b(Functions(1), std::string(blank) == "erased" ? kBlank : nlohmann::json{{"nvm_blank", "no-firmware"}});
    const uint16_t before = b.CommittedWord(0x2F);
    const std::vector<uint8_t> flash(b.ctl().nvm().flash().begin(), b.ctl().nvm().flash().end());
    SrctlWrite(b, 0x2F, 0x0123);
    EXPECT_EQ(SrctlWord(b, 0, 0x2F), 0x0123);
    EXPECT_TRUE(std::ranges::equal(b.ctl().nvm().flash(), flash));
    b.ctl().PowerCycle();
    EXPECT_EQ(b.LiveWord(0x2F), before);
  }
}

TEST(Blank, SrctlWritesAreRefusedWhileTheFirmwareOwnsTheNvm) {
  Bench b(Functions(1));
  SrctlWrite(b, 0x2F, 0x1234);
  EXPECT_EQ(b.LiveWord(0x2F), 0x040A);
  EXPECT_EQ(b.stats.extra["srctl_writes_refused"], 1u);
}

TEST(FlashController, AccessRequestIsGranted) {
  Bench b(Functions(1), kBlank);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & (kFlashRequest | kFlashGrant), 0u);
  b.Wr(0, kRegFlashAccess, b.Rd(0, kRegFlashAccess) | kFlashRequest);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & (kFlashRequest | kFlashGrant), kFlashRequest | kFlashGrant);
  b.Wr(0, kRegFlashAccess, b.Rd(0, kRegFlashAccess) & ~kFlashRequest);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashGrant, 0u);
}

void ProgramByte(Bench &b, uint32_t offset, uint8_t value) {
  ASSERT_EQ(b.Rd(0, kRegFlashCommand) & (kFlashDataReady | (1u << 30) | (1u << 27)), kFlashDataReady);
  b.Wr(0, kRegFlashData, value);
  b.Wr(0, kRegFlashCommand, (offset & 0xFFFFFF) | kFlashCommandProgram);
  EXPECT_EQ(b.Rd(0, kRegFlashCommand) & kFlashDataReady, 0u);  // busy at first
  b.Wait(20);
  ASSERT_EQ(b.Rd(0, kRegFlashCommand) & kFlashDataReady, kFlashDataReady);
}

TEST(FlashController, ProgrammedBytesOnlyClearBits) {
  Bench b(Functions(1), kBlank);
  ProgramByte(b, 0x1001, 0x5A);
  ProgramByte(b, 0x1001, 0x0F);  // without an erase, 1 bits cannot come back
  EXPECT_EQ(b.ctl().nvm().flash()[0x1001], 0x0A);
  EXPECT_EQ(b.stats.extra["flash_bytes_programmed"], 2u);
}

TEST(FlashController, SectorEraseIsBusyThenErased) {
  Bench b(Functions(1), kBlank);
  ProgramByte(b, 0x1000, 0x00);
  ProgramByte(b, 0x2000, 0x00);
  b.Wr(0, kRegFlashAccess, (1u | 0x800) << 18);  // sector 1
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashBusy, kFlashBusy);
  uint32_t polls = 0;
  while ((b.Rd(0, kRegFlashAccess) & kFlashBusy) && polls < 200) {
    b.Wait(10000);
    ++polls;
  }
  EXPECT_LT(polls, 200u);
  EXPECT_EQ(b.ctl().nvm().flash()[0x1000], 0xFF);
  EXPECT_EQ(b.ctl().nvm().flash()[0x2000], 0x00);  // the next sector is untouched
}

TEST(FlashController, ABankAndAFirmwareImageProgrammedIntoFlashStartTheFirmwareAtPowerOn) {
  Bench b(Functions(1), kBlank);
  ProgramByte(b, 0, 0x40);  // word 0 of bank 0: the bank signature
  ProgramByte(b, 1, 0x00);
  // A bank alone is no firmware: the controller comes up blank again.
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashNotBlank, 0u);
  EXPECT_EQ(b.LiveWord(0), 0x0040);
  ProgramByte(b, 2 * factory::kWordFirmwarePointer, 0x20);  // the image at sector 0x20
  ProgramByte(b, 2 * factory::kWordFirmwarePointer + 1, 0x80);
  ProgramByte(b, factory::kFirmwareOffset, 0x00);
  // The not-blank bit is what the controller found at power-on.
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashNotBlank, 0u);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashNotBlank, kFlashNotBlank);
  ToolsQueue q(&b, 0);
  q.BringUp();
  EXPECT_TRUE(q.Send(Direct(kOpGetVersion)).done);
}

}  // namespace
}  // namespace x710test
