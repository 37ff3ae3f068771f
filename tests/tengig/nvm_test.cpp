// The 10-gigabit family's NVM road against the simulated controllers: open,
// MAC address, size, reads, writes, the checksum update and its commit, and
// the faults a write must report.
#include <gtest/gtest.h>

#include "src/nalflash.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kImageWords = 0x61;
constexpr uint32_t kNvmSizeCode = 6;  // 4096 words
constexpr uint32_t kNvmWords = 1u << (kNvmSizeCode + 6);

BenchLayout NvmLayout(const Kind &kind, json faults = json::array()) {
  BenchLayout layout;
  layout.kind = kind;
  layout.extra = {{"nvm_size_code", kNvmSizeCode}};
  layout.faults = std::move(faults);
  return layout;
}

std::vector<uint16_t> NvmPattern(uint16_t seed) {
  std::vector<uint16_t> words(kImageWords);
  for (uint32_t i = 0; i < kImageWords; ++i) words[i] = static_cast<uint16_t>(seed + 0x0101 * i);
  return words;
}

class Road : public TengigTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(Road, OpensBothPortsWithTheirAddressesAndFlags) {
  Boot(NvmLayout(GetParam()));
  for (uint32_t function = 0; function < 2; ++function) {
    NAL_ADAPTER_HANDLE h = Open(function);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(NalGetMacType(h), GetParam().mac_type);
    EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->InitFlags, GetParam().open_flags);
    uint8_t mac[6] = {};
    ASSERT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
    const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, static_cast<uint8_t>(0x55 + function)};
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(expected, expected + 6));
  }
}

TEST_P(Road, SizeComesFromTheSizeFieldAndBoundsEveryAccess) {
  Boot(NvmLayout(GetParam()));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, kNvmWords);
  uint16_t word = 0, buffer[2] = {};
  EXPECT_EQ(NalReadEeprom16(h, kNvmWords - 1, &word), 0u);
  EXPECT_EQ(word, Words(kNvmWords - 1, 1, false)[0]);
  EXPECT_EQ(NalReadEeprom16(h, kNvmWords, &word), 0xC86A200Au);
  EXPECT_EQ(NalWriteEeprom16(h, kNvmWords, 0x1234), 0xC86A200Au);
  struct Span {
    uint32_t offset, count;
  };
  for (Span s : {Span{kNvmWords - 1, 2}, Span{0, 0}, Span{0xFFFFFFFFu, 2}, Span{2, 0xFFFFFFFFu}}) {
    EXPECT_EQ(NalReadEepromBuffer16(h, s.offset, s.count, buffer), 1u) << s.offset << "+" << s.count;
    EXPECT_EQ(NalWriteEepromBuffer16(h, s.offset, s.count, buffer), 1u) << s.offset << "+" << s.count;
  }
}

TEST_P(Road, BufferReadsGiveWhatTheNvmHolds) {
  Boot(NvmLayout(GetParam()));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> words(0x300);
  ASSERT_EQ(NalReadEepromBuffer16(h, 0, 0x300, words.data()), 0u);
  EXPECT_EQ(words, Words(0, 0x300, false));
}

TEST_P(Road, AWriteAndChecksumUpdateSurviveAPowerCycleWithAValidChecksum) {
  const Kind kind = GetParam();
  Boot(NvmLayout(kind));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> image = NvmPattern(0x1357);
  ASSERT_EQ(NalWriteEepromBuffer16(h, kind.vpd_offset, kImageWords, image.data()), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  PowerCycle();
  const std::vector<uint16_t> nvm = Words(0, kNvmWords, true);
  EXPECT_EQ(std::vector<uint16_t>(nvm.begin() + kind.vpd_offset, nvm.begin() + kind.vpd_offset + kImageWords), image);
  EXPECT_EQ(nvm.at(0x3F), ExpectedChecksum(kind, nvm));
  NAL_ADAPTER_HANDLE again = Open();
  ASSERT_NE(again, 0u);
  EXPECT_EQ(NalVerifyEepromChecksum(again), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tengig, Road, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

// ---- faults ----------------------------------------------------------------------------

struct NvmFaultCase {
  const char *name;
  Kind kind;
  json fault;
  bool keeps_previous;  // a controller with a commit keeps the committed image
  NAL_STATUS status = 0xC86A200Cu;  // what the write or its checksum update answers
  uint32_t offset = 0;              // where the words go (0: the VPD's place)
  uint32_t count = kImageWords;
  json board = json::object();      // the board's own keys (a flash mode)
  // The NVM still takes writes after the failure: the shadow RAM is set back
  // to the committed copy before the next power cycle.
  bool shadow_restored = false;
};

void PrintTo(const NvmFaultCase &c, std::ostream *os) { *os << c.name; }

class Faults : public TengigTest, public ::testing::WithParamInterface<NvmFaultCase> {};

// Every failure of a write or of its checksum update is reported, the tool's
// virtual time stays bounded, and where the NVM has a commit the committed
// image is the one from before.
TEST_P(Faults, AWriteThatCannotCompleteIsReportedAndBounded) {
  const NvmFaultCase &c = GetParam();
  BenchLayout layout = NvmLayout(c.kind);
  layout.extra.update(c.board);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  const std::vector<uint16_t> before = Words(0, kNvmWords, true);
  AddFault(c.fault);
  const uint64_t start = Now();
  const std::vector<uint16_t> image = NvmPattern(0x2468);
  const uint32_t offset = c.offset ? c.offset : c.kind.vpd_offset;
  NAL_STATUS status = NalWriteEepromBuffer16(h, offset, c.count, image.data());
  if (status == 0) status = NalUpdateEepromChecksum(h);
  EXPECT_EQ(status, c.status);
  EXPECT_LT(Now() - start, 200'000'000u) << "virtual microseconds";
  if (c.shadow_restored) EXPECT_EQ(Words(0, kNvmWords, false), Words(0, kNvmWords, true)) << "a mixture in the shadow RAM";
  if (c.keeps_previous) {
    PowerCycle();
    EXPECT_EQ(Words(0, kNvmWords, true), before);
  }
}

const json Fw = json::object();

// The high byte of image word `word` in the flash (NVM word w at flash byte 2w).
json StuckByte(const Kind &kind, uint32_t word) {
  return {{"kind", "stuck-byte"}, {"offset", 2 * (kind.vpd_offset + word) + 1}};
}

// Bit 0 of NVM word 0x2F (a checksummed word the writes leave alone) in the
// flash, held at 0: the committed image's checksum no longer holds.
const json kStuckBitUnderWord2F = {{"kind", "stuck-bit"}, {"offset", 2 * 0x2F}, {"bit", 0}, {"level", 0}};

// An X550 whose flash belongs to the firmware (flash mode 0).
const json kFlashModeZero = {{"flash_mode_zero", true}};

INSTANTIATE_TEST_SUITE_P(
    Tengig, Faults,
    ::testing::Values(
        NvmFaultCase{"K82599EepromBusyForEver", k82599, {{"kind", "eeprom-busy"}}, false},
        NvmFaultCase{"K82599PowerLoss", k82599, {{"kind", "power-loss"}, {"writes", 40}}, false, 0xC86A2054u},
        NvmFaultCase{"K82599IgnoredWord", k82599, {{"kind", "readonly"}, {"word", "0x260"}}, false},
        NvmFaultCase{"K82599FirmwareHoldsTheEeprom", k82599, {{"kind", "busy"}, {"resource", "0x20"}}, false},
        NvmFaultCase{"X540EewrNeverDone", kX540, {{"kind", "hang"}, {"register", "0x10018"}}, true},
        NvmFaultCase{"X540CommitNeverDone", kX540, {{"kind", "hang"}, {"register", "0x10010"}}, true, 0xC86A200Cu, 0,
                     kImageWords, json::object(), true},
        NvmFaultCase{"X540PowerLoss", kX540, {{"kind", "power-loss"}, {"writes", 40}}, true, 0xC86A2054u},
        // A word the firmware refuses is named read-only; a controller that
        // lost its power, one whose registers no longer answer.
        NvmFaultCase{"X550WriteRefused", kX550, {{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0}}, true,
                     0xC86A203Eu},
        NvmFaultCase{"X550CommandNeverDone", kX550, {{"kind", "hang"}, {"register", "0x15F00"}}, true},
        NvmFaultCase{"X550PowerLoss", kX550, {{"kind", "power-loss"}, {"writes", 40}}, true, 0xC86A2054u},
        NvmFaultCase{"X550IgnoredWord", kX550, {{"kind", "readonly"}, {"word", "0x570"}}, true, 0xC86A203Eu, 0,
                     kImageWords, json::object(), true},
        // The checksum word ignored after words that change the checksum
        // (0x30-0x33 of the fixed area): never committed beside them.
        NvmFaultCase{"K82599ChecksumWordIgnored", k82599, {{"kind", "readonly"}, {"word", "0x3F"}}, false, 0xC86A200Cu,
                  0x30, 4},
        NvmFaultCase{"X540ChecksumWordIgnored", kX540, {{"kind", "readonly"}, {"word", "0x3F"}}, true, 0xC86A200Cu,
                  0x30, 4, json::object(), true},
        NvmFaultCase{"X550ChecksumWordIgnored", kX550, {{"kind", "readonly"}, {"word", "0x3F"}}, true, 0xC86A203Eu,
                  0x30, 4, json::object(), true},
        // The power goes after the image words, at the checksum word (the
        // 98th write) or at the commit: the controller no longer answers, so
        // the update cannot be proven, and the failure says why.
        NvmFaultCase{"X540ChecksumWordLost", kX540, {{"kind", "power-loss"}, {"writes", 97}}, true, 0xC86A2054u},
        NvmFaultCase{"X540CommitLost", kX540, {{"kind", "power-loss"}, {"writes", 98}}, true, 0xC86A2054u},
        NvmFaultCase{"X550ChecksumWordLost", kX550, {{"kind", "power-loss"}, {"writes", 97}}, true, 0xC86A2054u},
        NvmFaultCase{"X550CommitLost", kX550, {{"kind", "power-loss"}, {"writes", 98}}, true, 0xC86A2054u},
        // The commit acknowledged and dropped: the flash read-back finds the
        // words missing.
        NvmFaultCase{"X540CommitDropped", kX540, {{"kind", "lost-writes"}, {"writes", 98}}, true, 0xC86A2051u},
        NvmFaultCase{"X550CommitDropped", kX550, {{"kind", "lost-writes"}, {"writes", 98}}, true, 0xC86A2051u},
        NvmFaultCase{"X550ChecksumWordDropped", kX550, {{"kind", "lost-writes"}, {"writes", 97}}, true, 0xC86A2051u},
        // A flash cell that never programs, in the high byte of an image word
        // past the first 64: the commit completes, the flash keeps the old
        // byte, and the read-back names it.
        NvmFaultCase{"X540CommitMissesAStuckByte", kX540, StuckByte(kX540, 0x46), false, 0xC86A2051u},
        NvmFaultCase{"X550CommitMissesAStuckByte", kX550, StuckByte(kX550, 0x46), false, 0xC86A2051u},
        // A flash update the firmware refuses.
        NvmFaultCase{"X550CommitRefused", kX550, {{"kind", "fw-status"}, {"command", "0x36"}, {"status", 0}}, true,
                     0xC86A200Cu, 0, kImageWords, json::object(), true},
        // In flash mode 0 the flash slots are the firmware's: the commit is
        // proven through the flash window, never by their "Not Implemented".
        NvmFaultCase{"X550FlashModeZeroCommitDropped", kX550, {{"kind", "lost-writes"}, {"writes", 98}}, true,
                     0xC86A2051u, 0, kImageWords, kFlashModeZero},
        NvmFaultCase{"X550FlashModeZeroChecksumWordDropped", kX550, {{"kind", "lost-writes"}, {"writes", 97}}, true,
                     0xC86A2051u, 0, kImageWords, kFlashModeZero},
        NvmFaultCase{"X550FlashModeZeroCommitMissesAStuckByte", kX550, StuckByte(kX550, 0x46), false, 0xC86A2051u, 0,
                     kImageWords, kFlashModeZero},
        // The flash never granted to the proof's reads: the commit may well
        // have landed, but nothing read proves it.
        NvmFaultCase{"X540FlashNeverGranted", kX540, {{"kind", "fla-grant-withheld"}}, false, 0xC86A2052u},
        NvmFaultCase{"X550FlashNeverGranted", kX550, {{"kind", "fla-grant-withheld"}}, false, 0xC86A2052u},
        // Every word written reaches the flash, but a stuck bit under a word
        // nobody wrote leaves the committed checksum invalid.
        NvmFaultCase{"X540CommittedChecksumBroken", kX540, kStuckBitUnderWord2F, false, 0xC86A2051u},
        NvmFaultCase{"X550CommittedChecksumBroken", kX550, kStuckBitUnderWord2F, false, 0xC86A2051u},
        NvmFaultCase{"X550FlashModeZeroCommittedChecksumBroken", kX550, kStuckBitUnderWord2F, false, 0xC86A2051u, 0,
                     kImageWords, kFlashModeZero}),
    [](const ::testing::TestParamInfo<NvmFaultCase> &info) { return std::string(info.param.name); });

// The X540's commit: once, and on revision 0 a second time when EEC shows the
// second flash sector valid (bit 25).
struct CommitCase {
  const char *name;
  uint8_t revision;
  bool second_sector_valid;
  uint64_t commits;
};

void PrintTo(const CommitCase &c, std::ostream *os) { *os << c.name; }

class X540Commits : public TengigTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(X540Commits, RevisionZeroCommitsAgainWhenTheSecondSectorIsValid) {
  const CommitCase &c = GetParam();
  BenchLayout layout = NvmLayout(kX540);
  layout.revision = c.revision;
  if (c.second_sector_valid) layout.faults = json::array({{{"kind", "second-commit"}}});
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> image = NvmPattern(0x0F0F);
  ASSERT_EQ(NalWriteEepromBuffer16(h, kX540.vpd_offset, kImageWords, image.data()), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Extra("commits"), c.commits);
  PowerCycle();
  const std::vector<uint16_t> nvm = Words(0, kNvmWords, true);
  EXPECT_EQ(std::vector<uint16_t>(nvm.begin() + kX540.vpd_offset, nvm.begin() + kX540.vpd_offset + kImageWords), image);
}

INSTANTIATE_TEST_SUITE_P(Tengig, X540Commits,
                         ::testing::Values(CommitCase{"Revision0SecondSectorValid", 0, true, 2},
                                           CommitCase{"Revision0", 0, false, 1},
                                           CommitCase{"Revision1SecondSectorValid", 1, true, 1}),
                         [](const ::testing::TestParamInfo<CommitCase> &info) { return std::string(info.param.name); });

// The checksum calculation slot hands out what the controller's rule gives,
// match or not, and says whether the word holds it.
TEST_P(Road, TheChecksumCalculationGivesTheRulesValueMatchOrNot) {
  const Kind kind = GetParam();
  Boot(NvmLayout(kind));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t rule = ExpectedChecksum(kind, Words(0, kNvmWords, false));
  uint16_t checksum = 0;
  ASSERT_EQ(NalCalculateEepromChecksum(h, &checksum), 0u);
  EXPECT_EQ(checksum, rule);
  ASSERT_EQ(NalWriteEeprom16(h, 0x3F, static_cast<uint16_t>(~rule)), 0u);
  checksum = 0;
  EXPECT_EQ(NalCalculateEepromChecksum(h, &checksum), 0xC86A200Bu);
  EXPECT_EQ(checksum, rule);
}

// The X550's flash modules: fixed sizes, the sizes word 0x41 gives in 4 KiB
// units (refused when blank or zero), and modules it does not have.
TEST_F(TengigTest, X550FlashModuleSizesComeFromTheTableAndWord41) {
  Boot(NvmLayout(kX550));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t word41 = Words(0x41, 1, false)[0];
  ASSERT_NE(word41, 0u);
  ASSERT_NE(word41, 0xFFFFu);
  struct Row {
    uint32_t module, size;
  };
  for (Row r : {Row{0, 16384}, Row{12, 2048}, Row{21, 8192}, Row{7, word41 * 4096u}, Row{9, word41 * 4096u},
                Row{20, word41 * 4096u}, Row{29, word41 * 4096u}}) {
    uint32_t size = 0;
    EXPECT_EQ(NalGetFlashModuleSize(h, r.module, &size), 0u) << r.module;
    EXPECT_EQ(size, r.size) << r.module;
  }
  uint32_t size = 0;
  EXPECT_EQ(NalGetFlashModuleSize(h, 3, &size), 1u);
  for (uint16_t bad : {uint16_t{0}, uint16_t{0xFFFF}}) {
    ASSERT_EQ(NalWriteEeprom16(h, 0x41, bad), 0u);
    EXPECT_EQ(NalGetFlashModuleSize(h, 7, &size), 0xC86A2038u) << bad;
  }
  EXPECT_EQ(NalGetFlashModuleSize(h, 21, &size), 0u) << "a fixed size needs no word";
}

// In flash mode 0 the firmware owns the flash wire: the commit's proof reads
// the flash window and leaves the wire alone.
TEST_F(TengigTest, AnX550InFlashModeZeroProvesItsCommitThroughTheFlashWindow) {
  BenchLayout layout = NvmLayout(kX550);
  layout.extra.update(kFlashModeZero);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalGetFlashMode(h), 0u);
  const uint64_t pulses = Extra("fla_clock_pulses");
  const std::vector<uint16_t> image = NvmPattern(0x4321);
  ASSERT_EQ(NalWriteEepromBuffer16(h, kX550.vpd_offset, kImageWords, image.data()), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Extra("fla_clock_pulses"), pulses);
  PowerCycle();
  const std::vector<uint16_t> nvm = Words(0, kNvmWords, true);
  EXPECT_EQ(std::vector<uint16_t>(nvm.begin() + kX550.vpd_offset, nvm.begin() + kX550.vpd_offset + kImageWords), image);
}

// A read the NVM port refuses is a failed read, never a word: the NVM version
// the tool writes into the VPD comes from such reads. The X550's firmware
// answers a shadow-RAM read with a status (a refused read has no words in
// the data area, whatever the area still holds); an 82599 EERD read whose
// done bit never comes times out, and the next one reads.
struct RefusedReadCase {
  const char *name;
  Kind kind;
  json fault;
  bool next_read_succeeds;  // the fault is spent by the one refused read
};

void PrintTo(const RefusedReadCase &c, std::ostream *os) { *os << c.name; }

const RefusedReadCase kRefusedReads[] = {
    {"X550FirmwareRefusesTheRead", kX550, {{"kind", "fw-status"}, {"command", "0x31"}, {"status", 0}}, false},
    {"K82599EerdTimesOut", k82599, {{"kind", "hang"}, {"register", "0x10014"}, {"count", 100000}}, true},
};

class RefusedRead : public TengigTest, public ::testing::WithParamInterface<RefusedReadCase> {};

TEST_P(RefusedRead, FailsTheWordAndTheBufferRead) {
  const RefusedReadCase &c = GetParam();
  Boot(NvmLayout(c.kind));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  uint16_t word = 0x5A5A;
  ASSERT_EQ(NalReadEeprom16(h, 0x2F, &word), 0u);
  AddFault(c.fault);
  EXPECT_EQ(NalReadEeprom16(h, 0x2E, &word), 0xC86A2029u);
  if (c.next_read_succeeds) {
    ASSERT_EQ(NalReadEeprom16(h, 0x2E, &word), 0u);
    EXPECT_EQ(word, Words(0x2E, 1, false)[0]);
    AddFault(c.fault);
  }
  uint16_t words[4] = {};
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x2C, 4, words), 0xC86A2029u);
}

INSTANTIATE_TEST_SUITE_P(Ports, RefusedRead, ::testing::ValuesIn(kRefusedReads),
                         [](const ::testing::TestParamInfo<RefusedReadCase> &info) { return std::string(info.param.name); });

// ---- detection -------------------------------------------------------------------------

// Manual detection on an 82599 whose checksum fails with both address
// widths: the 16-bit trial write at word 32767 lands, wrapped, on the part's
// last word and reads back; the size probe then finds the 4096 words the part
// has. The last word keeps its value, the bad checksum stays as it was.
TEST_F(TengigTest, An82599WithABadChecksumIsDetectedByTrialWritesAndSizedByTheProbe) {
  Boot(NvmLayout(k82599));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t checksum = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x3F, &checksum), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x3F, static_cast<uint16_t>(~checksum)), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, kNvmWords - 1, 0x1357), 0u);
  const uint64_t cycles = Extra("spi_write_cycles");
  ASSERT_EQ(_NalIxgbeManuallyDetectEeprom(h), 0u);
  EXPECT_GE(Extra("spi_write_cycles"), cycles + 2) << "a trial write and its restore";
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, kNvmWords) << "sized by the probe, not the 32768 words of the width";
  EXPECT_EQ(_NalIxgbeGetHw(h)->eeprom.word_size, kNvmWords);
  EXPECT_EQ(_NalIxgbeGetHw(h)->eeprom.address_bits, 16);
  EXPECT_EQ(CommittedWord(kNvmWords - 1), 0x1357);
  EXPECT_EQ(CommittedWord(0x3F), static_cast<uint16_t>(~checksum));
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, kNvmWords, &word), 0xC86A200Au);
}

// ---- semaphores ----------------------------------------------------------------------

TEST_F(TengigTest, FirmwareHoldingTheX540EepromForAWhileDelaysTheReadOnly) {
  Boot(NvmLayout(kX540));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  AddFault({{"kind", "busy"}, {"resource", "0x20"}, {"ms", 30}});
  const uint64_t start = Now();
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
  EXPECT_EQ(word, Words(0x18, 1, false)[0]);
  EXPECT_GE(Now() - start, 30'000u);
  EXPECT_LT(Now() - start, 60'000u);
}

TEST_F(TengigTest, An82599ResourceTheFirmwareNeverFreesFailsOnceAndIsTakenBack) {
  Boot(NvmLayout(k82599));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  AddFault({{"kind", "busy"}, {"resource", "0x20"}});
  EXPECT_EQ(NalWriteEeprom16(h, 0x250, 0xBEEF), 0xC86A200Cu);
  EXPECT_EQ(NalWriteEeprom16(h, 0x250, 0xBEEF), 0u);
  EXPECT_EQ(Words(0x250, 1, true)[0], 0xBEEF);
}

}  // namespace
}  // namespace tengigtest
