// The flash behind the controller: the SPI part on the bit-bang lines of the
// flash access register (identification, reads, the access grant), the flash
// window after the registers in BAR 0, and what a blank NVM does with the
// shadow-RAM words software writes.
#include "sim/models/common/spi_flash.h"
#include "tests/support/spi_master.h"
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

const nlohmann::json kBlankFlash = {{"nvm_blank", true}};
const nlohmann::json kNoFirmware = {{"nvm_blank", "no-firmware"}};

testsupport::SpiMaster Master(Bench &b, size_t fn = 0) {
  return testsupport::SpiMaster([&b, fn] { return b.Rd(fn, kRegFlashAccess); },
                                [&b, fn](uint32_t v) { b.Wr(fn, kRegFlashAccess, v); }, testsupport::Pins(),
                                [&b] { b.Wait(1); });
}

void Request(Bench &b, size_t fn = 0) {
  b.Wr(fn, kRegFlashAccess, kFlashRequest | kFlashSelect);
  ASSERT_NE(b.Rd(fn, kRegFlashAccess) & kFlashGrant, 0u);
}

TEST(SpiPart, AnswersItsJedecIdentificationLikeTheFlashIdRegister) {
  Bench b(Functions(2), kBlankFlash);
  Request(b);
  testsupport::SpiMaster spi = Master(b);
  const std::vector<uint8_t> id = spi.ReadBytes(0x9F, 0, 0, 3);
  ASSERT_EQ(id.size(), 3u);
  // Manufacturer and device as 0xB6104 gives them (low byte first), and the
  // capacity byte of the part's size.
  const uint32_t flash_id = b.Rd(0, kRegFlashId);
  EXPECT_EQ(id[0], flash_id & 0xFF);
  EXPECT_EQ(id[1], (flash_id >> 8) & 0xFF);
  EXPECT_EQ(id, (std::vector<uint8_t>{0xC2, 0x28, 0x16}));
  EXPECT_EQ(1u << id[2], b.ctl().nvm().flash_size());
}

TEST(SpiPart, ReadsTheFlashFromAnyAddressAndRunsOnAcrossTheEnd) {
  Bench b(Functions(1), kBlankFlash);
  const std::span<uint8_t> flash = b.ctl().nvm().mutable_flash();
  const std::vector<uint8_t> pattern = {0x12, 0x34, 0x56, 0x78, 0x9A};
  std::copy(pattern.begin(), pattern.end(), flash.end() - 5);
  flash[0] = 0x5A;
  Request(b);
  testsupport::SpiMaster spi = Master(b);
  const uint32_t last = static_cast<uint32_t>(flash.size() - 1);
  EXPECT_EQ(spi.ReadBytes(0x03, last - 4, 24, 5), pattern);
  EXPECT_EQ(spi.ReadBytes(0x03, 0x1000, 24, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(spi.ReadBytes(0x03, last, 24, 2), (std::vector<uint8_t>{0x9A, 0x5A}));
}

TEST(SpiPart, ReadsWhatTheFactoryBankHolds) {
  Bench b(Functions(2), kNoFirmware);
  Request(b);
  testsupport::SpiMaster spi = Master(b);
  const std::vector<uint8_t> bytes = spi.ReadBytes(0x03, 2 * factory::MacWord(0), 24, 6);
  // 00:1B:21:AA:BB:CC, first octet in the low byte of the first word.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC}));
}

TEST(SpiPart, TheLinesReachThePartOnlyWithTheGrant) {
  Bench b(Functions(2), kBlankFlash);
  testsupport::SpiMaster spi = Master(b);
  // Without the request the part stays deselected and its data line high.
  EXPECT_EQ(spi.ReadBytes(0x9F, 0, 0, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  Request(b, 1);  // the grant is the controller's: any function may take it
  EXPECT_EQ(Master(b, 1).ReadBytes(0x9F, 0, 0, 3)[0], 0xC2);
  // Giving the access back cuts the part off in the middle of a command:
  // the rest of the identification (0x24 0x15) never comes.
  spi.Select();
  spi.Out(0x9F, 8);
  EXPECT_EQ(spi.In(8), 0xC2u);
  b.Wr(0, kRegFlashAccess, b.Rd(0, kRegFlashAccess) & ~kFlashRequest);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashGrant, 0u);
  EXPECT_EQ(spi.In(8), 0xFFu);
  spi.Deselect();
}

TEST(SpiPart, ItsProtectionBitsStopTheFlashController) {
  Bench b(Functions(1), kBlankFlash);
  Request(b);
  testsupport::SpiMaster spi = Master(b);
  spi.Command(0x06);
  spi.WriteBytes(0x01, 0, 0, {0x1C});  // block-protect bits on
  EXPECT_EQ(spi.Status() & 0x3C, 0x1C);
  b.Wr(0, kRegFlashAccess, 0);
  b.Wr(0, kRegFlashData, 0x00);
  b.Wr(0, kRegFlashCommand, 0x1000 | kFlashCommandProgram);
  b.Wait(20);
  EXPECT_EQ(b.ctl().nvm().flash()[0x1000], 0xFF);
  EXPECT_EQ(b.stats.extra["flash_programs_refused"], 1u);
  // Unprotected again, the same command programs the byte.
  Request(b);
  spi.Command(0x06);
  spi.WriteBytes(0x01, 0, 0, {0x00});
  b.Wr(0, kRegFlashAccess, 0);
  b.Wr(0, kRegFlashCommand, 0x1000 | kFlashCommandProgram);
  b.Wait(20);
  EXPECT_EQ(b.ctl().nvm().flash()[0x1000], 0x00);
}

TEST(SpiPart, BytesProgrammedOverTheLinesAreKept) {
  Bench b(Functions(1), kBlankFlash);
  Request(b);
  testsupport::SpiMaster spi = Master(b);
  spi.Command(0x06);
  spi.WriteBytes(0x02, 0x3000, 24, {0x12, 0x34});
  b.Wait(1000);
  b.Reopen();  // the end of the run saves the flash
  EXPECT_EQ(b.ctl().nvm().flash()[0x3000], 0x12);
  EXPECT_EQ(b.ctl().nvm().flash()[0x3001], 0x34);
}

// The BAR-0 flash window: (BAR control value, BAR-0 offset of the window).
struct WindowCase {
  uint32_t control;
  uint64_t base;
  uint64_t size;
};

class FlashWindow : public testing::TestWithParam<WindowCase> {};

// A read of BAR 0 as the processor sees it (width bytes).
uint32_t At(Bench &b, uint64_t offset, int width = 4) {
  return static_cast<uint32_t>(b.fn(0).MemRead(0, offset, width));
}

TEST_P(FlashWindow, ReadsThePartWhereTheControlPutsIt) {
  const WindowCase c = GetParam();
  Bench b(Functions(1), {{"registers", {{"0xBE484", c.control}}}});
  EXPECT_EQ(b.Rd(0, kRegFlashExposure), c.control);
  // Word 0x18 (6.01) and the first MAC word of the bank at flash 0.
  EXPECT_EQ(At(b, c.base + 2 * 0x18, 2), factory::kNvmVersion);
  EXPECT_EQ(At(b, c.base + 2 * factory::MacWord(0)), 0xAA211B00u);
  EXPECT_EQ(At(b, c.base + 2 * factory::MacWord(0) + 1, 1), 0x1Bu);
  // A window larger than the part wraps to the part's start.
  if (c.size > b.ctl().nvm().flash_size())
    EXPECT_EQ(At(b, c.base + b.ctl().nvm().flash_size() + 2 * 0x18, 2), factory::kNvmVersion);
  // Below and past the window nothing answers.
  if (c.base > kRegisterSpace) EXPECT_EQ(At(b, c.base - 4), 0xFFFFFFFFu);
  if (c.base + c.size < kBar0Size) EXPECT_EQ(At(b, c.base + c.size), 0xFFFFFFFFu);
  // Writes into the window change nothing.
  b.fn(0).MemWrite(0, c.base + 2 * 0x18, 2, 0);
  EXPECT_EQ(At(b, c.base + 2 * 0x18, 2), factory::kNvmVersion);
}

INSTANTIATE_TEST_SUITE_P(Placements, FlashWindow,
                         testing::Values(WindowCase{0x148, 0x400000, 0x200000},    // code 5: 2 MiB
                                         WindowCase{0x188, 0x400000, 0x400000},    // code 6: 4 MiB
                                         WindowCase{0x1C8, 0x800000, 0x800000},    // code 7: 8 MiB, high
                                         WindowCase{0x168, 0x800000, 0x200000}));  // bits 4-5 = 2: high

TEST(FlashWindow, ClosedWithoutTheExposedStrapAndTheStrapIsReadOnly) {
  Bench b(Functions(1));
  EXPECT_EQ(b.Rd(0, kRegFlashExposure), 0u);
  EXPECT_EQ(At(b, 0x400000), 0xFFFFFFFFu);
  b.Wr(0, kRegFlashExposure, 0x1C8);
  EXPECT_EQ(b.Rd(0, kRegFlashExposure), 0x1C0u);  // the code moves, bit 3 does not
  EXPECT_EQ(At(b, 0x800000), 0xFFFFFFFFu);
}

TEST(FlashWindow, TheDriverShrinksTheWindowToThePartAndAPowerCycleRestoresTheStrap) {
  Bench b(Functions(1), {{"registers", {{"0xBE484", "0x188"}}}});
  b.Wr(0, kRegFlashExposure, (b.Rd(0, kRegFlashExposure) & ~0x1C0u) | 0x140);
  EXPECT_EQ(b.Rd(0, kRegFlashExposure), 0x148u);
  EXPECT_EQ(At(b, 0x400000 + 0x200000), 0xFFFFFFFFu);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kRegFlashExposure), 0x188u);
}

TEST(NoFirmware, TheControllerIsBlankWithTheFactoryShadowRam) {
  Bench b(Functions(2), kNoFirmware);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashNotBlank, 0u);
  ToolsQueue q(&b, 0);
  q.BringUp();
  EXPECT_FALSE(q.Send(Direct(kOpGetVersion), {}, 0, 10000).done);
  // The MAC chain and versions are there to read.
  EXPECT_EQ(SrctlWord(b, 0, 0x48), factory::kMacPointer);
  EXPECT_EQ(SrctlWord(b, 1, factory::MacWord(1) + 2), 0xCDBB);  // port 1: ...:BB:CD
  EXPECT_EQ(SrctlWord(b, 0, factory::kWordFirmwarePointer), 0xFFFF);
  EXPECT_TRUE(ChecksumHolds(b.ctl().nvm().Committed()));
}

TEST(NoFirmware, LostWritesDropTheWordsPastTheBudget) {
  Bench b(Functions(1), kNoFirmware);
  ASSERT_TRUE(b.ctl().SetFault({{"kind", "lost-writes"}, {"writes", 1}}, nullptr));
  SrctlWrite(b, 0x40A, 0x1111);
  SrctlWrite(b, 0x40B, 0x2222);  // acknowledged, not kept
  EXPECT_EQ(SrctlWord(b, 0, 0x40A), 0x1111);
  EXPECT_EQ(SrctlWord(b, 0, 0x40B), 0xFFFF);
}

TEST(NoFirmware, AFailingEraseStaysBusyAndErasesNothing) {
  Bench b(Functions(1), kNoFirmware);
  ASSERT_TRUE(b.ctl().SetFault({{"kind", "erase-fails"}}, nullptr));
  b.Wr(0, kRegFlashAccess, (0u | 0x800) << 18);  // sector 0: the bank's head
  b.Wait(2000000);
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashBusy, kFlashBusy);
  EXPECT_EQ(b.CommittedWord(0), factory::kControlWord);
  b.ctl().PowerCycle();
  EXPECT_EQ(b.Rd(0, kRegFlashAccess) & kFlashBusy, 0u);
}

}  // namespace
}  // namespace x710test
