// The 10-gigabit family's NVM road against the simulated controllers: open,
// MAC address, size, reads, writes, the checksum update and its commit, and
// the faults a write must report.
#include <gtest/gtest.h>

#include "src/flash/nalflash.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kImageWords = 0x61;
constexpr uint32_t kNvmSizeCode = 6;  // 4096 words
constexpr uint32_t kNvmWords = 1u << (kNvmSizeCode + 6);

ControllerLayout NvmLayout(const Kind &kind, json faults = json::array()) {
  ControllerLayout layout = TengigLayout(kind);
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
  EXPECT_EQ(NalReadEeprom16(h, kNvmWords, &word), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(NalWriteEeprom16(h, kNvmWords, 0x1234), NAL_EEPROM_BAD_INDEX);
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
  bool keeps_previous;                          // a controller with a commit keeps the committed image
  NAL_STATUS status = NAL_EEPROM_WRITE_FAILED;  // what the write or its checksum update answers
  uint32_t offset = 0;                          // where the words go (0: the VPD's place)
  uint32_t count = kImageWords;
  json board = json::object();  // the board's own keys (a flash mode)
  // What the shadow RAM holds after the failure, before the next power cycle.
  enum class Shadow {
    kUnchecked,
    kCommitted,   // the failed call set back its own words: the committed copy
    kCallerWords  // the words the caller's successful calls wrote stay
  } shadow = Shadow::kUnchecked;
};

void PrintTo(const NvmFaultCase &c, std::ostream *os) { *os << c.name; }

class Faults : public TengigTest, public ::testing::WithParamInterface<NvmFaultCase> {};

// Every failure of a write or of its checksum update is reported, the tool's
// virtual time stays bounded, and where the NVM has a commit the committed
// image is the one from before.
TEST_P(Faults, AWriteThatCannotCompleteIsReportedAndBounded) {
  const NvmFaultCase &c = GetParam();
  ControllerLayout layout = NvmLayout(c.kind);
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
  if (c.shadow == NvmFaultCase::Shadow::kCommitted)
    EXPECT_EQ(Words(0, kNvmWords, false), Words(0, kNvmWords, true)) << "a mixture in the shadow RAM";
  if (c.shadow == NvmFaultCase::Shadow::kCallerWords)
    EXPECT_EQ(Words(offset, c.count, false), std::vector<uint16_t>(image.begin(), image.begin() + c.count))
        << "words the caller wrote and read back were set back behind its back";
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
        NvmFaultCase{
            "K82599PowerLoss", k82599, {{"kind", "power-loss"}, {"writes", 40}}, false, NAL_REGISTERS_INACCESSIBLE},
        NvmFaultCase{"K82599IgnoredWord", k82599, {{"kind", "readonly"}, {"word", "0x260"}}, false},
        NvmFaultCase{"K82599FirmwareHoldsTheEeprom", k82599, {{"kind", "busy"}, {"resource", "0x20"}}, false},
        NvmFaultCase{"X540EewrNeverDone", kX540, {{"kind", "hang"}, {"register", "0x10018"}}, true},
        NvmFaultCase{"X540CommitNeverDone",
                     kX540,
                     {{"kind", "hang"}, {"register", "0x10010"}},
                     true,
                     NAL_EEPROM_WRITE_FAILED,
                     0,
                     kImageWords,
                     json::object(),
                     NvmFaultCase::Shadow::kCallerWords},
        NvmFaultCase{
            "X540PowerLoss", kX540, {{"kind", "power-loss"}, {"writes", 40}}, true, NAL_REGISTERS_INACCESSIBLE},
        // A word the firmware refuses is named read-only; a controller that
        // lost its power, one whose registers no longer answer.
        NvmFaultCase{"X550WriteRefused",
                     kX550,
                     {{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0}},
                     true,
                     NAL_WRITE_RO_WORD_FAILED},
        // Any other answer of the firmware is a failed command, whether or
        // not the word went in; the failed call's own words are set back.
        NvmFaultCase{"X550WriteAnsweredRetry",
                     kX550,
                     {{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0x80}},
                     true,
                     NAL_EEPROM_WRITE_FAILED,
                     0,
                     kImageWords,
                     json::object(),
                     NvmFaultCase::Shadow::kCommitted},
        NvmFaultCase{"X550WriteWithoutReplyHeader",
                     kX550,
                     {{"kind", "no-reply-header"}},
                     true,
                     NAL_EEPROM_WRITE_FAILED,
                     0,
                     kImageWords,
                     json::object(),
                     NvmFaultCase::Shadow::kCommitted},
        NvmFaultCase{"X550CommandNeverDone", kX550, {{"kind", "hang"}, {"register", "0x15F00"}}, true},
        NvmFaultCase{
            "X550PowerLoss", kX550, {{"kind", "power-loss"}, {"writes", 40}}, true, NAL_REGISTERS_INACCESSIBLE},
        NvmFaultCase{"X550IgnoredWord",
                     kX550,
                     {{"kind", "readonly"}, {"word", "0x570"}},
                     true,
                     NAL_WRITE_RO_WORD_FAILED,
                     0,
                     kImageWords,
                     json::object(),
                     NvmFaultCase::Shadow::kCommitted},
        // The checksum word ignored after words that change the checksum
        // (0x30-0x33 of the fixed area): never committed beside them.
        NvmFaultCase{"K82599ChecksumWordIgnored",
                     k82599,
                     {{"kind", "readonly"}, {"word", "0x3F"}},
                     false,
                     NAL_EEPROM_WRITE_FAILED,
                     0x30,
                     4},
        NvmFaultCase{"X540ChecksumWordIgnored",
                     kX540,
                     {{"kind", "readonly"}, {"word", "0x3F"}},
                     true,
                     NAL_EEPROM_WRITE_FAILED,
                     0x30,
                     4,
                     json::object(),
                     NvmFaultCase::Shadow::kCallerWords},
        NvmFaultCase{"X550ChecksumWordIgnored",
                     kX550,
                     {{"kind", "readonly"}, {"word", "0x3F"}},
                     true,
                     NAL_WRITE_RO_WORD_FAILED,
                     0x30,
                     4,
                     json::object(),
                     NvmFaultCase::Shadow::kCallerWords},
        // The power goes after the image words, at the checksum word (the
        // 98th write) or at the commit: the controller no longer answers, so
        // the update cannot be proven, and the failure says why.
        NvmFaultCase{
            "X540ChecksumWordLost", kX540, {{"kind", "power-loss"}, {"writes", 97}}, true, NAL_REGISTERS_INACCESSIBLE},
        NvmFaultCase{
            "X540CommitLost", kX540, {{"kind", "power-loss"}, {"writes", 98}}, true, NAL_REGISTERS_INACCESSIBLE},
        NvmFaultCase{
            "X550ChecksumWordLost", kX550, {{"kind", "power-loss"}, {"writes", 97}}, true, NAL_REGISTERS_INACCESSIBLE},
        NvmFaultCase{
            "X550CommitLost", kX550, {{"kind", "power-loss"}, {"writes", 98}}, true, NAL_REGISTERS_INACCESSIBLE},
        // The commit acknowledged and dropped: the flash read-back finds the
        // words missing.
        NvmFaultCase{
            "X540CommitDropped", kX540, {{"kind", "lost-writes"}, {"writes", 98}}, true, NAL_FLASH_WRITE_FAILED},
        NvmFaultCase{
            "X550CommitDropped", kX550, {{"kind", "lost-writes"}, {"writes", 98}}, true, NAL_FLASH_WRITE_FAILED},
        NvmFaultCase{
            "X550ChecksumWordDropped", kX550, {{"kind", "lost-writes"}, {"writes", 97}}, true, NAL_FLASH_WRITE_FAILED},
        // A flash cell that never programs, in the high byte of an image word
        // past the first 64: the commit completes, the flash keeps the old
        // byte, and the read-back names it.
        NvmFaultCase{"X540CommitMissesAStuckByte", kX540, StuckByte(kX540, 0x46), false, NAL_FLASH_WRITE_FAILED},
        NvmFaultCase{"X550CommitMissesAStuckByte", kX550, StuckByte(kX550, 0x46), false, NAL_FLASH_WRITE_FAILED},
        // A flash update the firmware refuses.
        NvmFaultCase{"X550CommitRefused",
                     kX550,
                     {{"kind", "fw-status"}, {"command", "0x36"}, {"status", 0}},
                     true,
                     NAL_EEPROM_WRITE_FAILED,
                     0,
                     kImageWords,
                     json::object(),
                     NvmFaultCase::Shadow::kCallerWords},
        // In flash mode 0 the flash slots are the firmware's: the commit is
        // proven through the flash window, never by their "Not Implemented".
        NvmFaultCase{"X550FlashModeZeroCommitDropped",
                     kX550,
                     {{"kind", "lost-writes"}, {"writes", 98}},
                     true,
                     NAL_FLASH_WRITE_FAILED,
                     0,
                     kImageWords,
                     kFlashModeZero},
        NvmFaultCase{"X550FlashModeZeroChecksumWordDropped",
                     kX550,
                     {{"kind", "lost-writes"}, {"writes", 97}},
                     true,
                     NAL_FLASH_WRITE_FAILED,
                     0,
                     kImageWords,
                     kFlashModeZero},
        NvmFaultCase{"X550FlashModeZeroCommitMissesAStuckByte", kX550, StuckByte(kX550, 0x46), false,
                     NAL_FLASH_WRITE_FAILED, 0, kImageWords, kFlashModeZero},
        // The flash never granted to the proof's reads: the commit may well
        // have landed, but nothing read proves it.
        NvmFaultCase{"X540FlashNeverGranted", kX540, {{"kind", "fla-grant-withheld"}}, false, NAL_FLASH_READ_FAILED},
        NvmFaultCase{"X550FlashNeverGranted", kX550, {{"kind", "fla-grant-withheld"}}, false, NAL_FLASH_READ_FAILED},
        // Every word written reaches the flash, but a stuck bit under a word
        // nobody wrote leaves the committed checksum invalid.
        NvmFaultCase{"X540CommittedChecksumBroken", kX540, kStuckBitUnderWord2F, false, NAL_FLASH_WRITE_FAILED},
        NvmFaultCase{"X550CommittedChecksumBroken", kX550, kStuckBitUnderWord2F, false, NAL_FLASH_WRITE_FAILED},
        NvmFaultCase{"X550FlashModeZeroCommittedChecksumBroken", kX550, kStuckBitUnderWord2F, false,
                     NAL_FLASH_WRITE_FAILED, 0, kImageWords, kFlashModeZero}),
    [](const ::testing::TestParamInfo<NvmFaultCase> &info) { return std::string(info.param.name); });

// A word write that fails after the caller wrote and read back other words
// (the VPD area, then its pointer word or the capability word refused) sets
// back nothing but its own word: the area stays as written, in the shadow
// RAM and, once the caller commits, in the flash.
struct OwnWordsCase {
  const char *name;
  Kind kind;
  uint32_t refused;  // the word whose write fails
  NAL_STATUS status;
  json board = json::object();
};

void PrintTo(const OwnWordsCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const OwnWordsCase kOwnWords[] = {
    {"X540PointerWordIgnored", kX540, 0x2F, NAL_EEPROM_WRITE_FAILED},
    {"X550PointerWordRefused", kX550, 0x2F, NAL_WRITE_RO_WORD_FAILED},
    {"X550CapabilityWordRefused", kX550, 0x118, NAL_WRITE_RO_WORD_FAILED},
    {"X550FlashModeZeroPointerWordRefused", kX550, 0x2F, NAL_WRITE_RO_WORD_FAILED, kFlashModeZero},
};
// clang-format on

class FailedWord : public TengigTest, public ::testing::WithParamInterface<OwnWordsCase> {};

TEST_P(FailedWord, SetsBackOnlyItsOwnWord) {
  const OwnWordsCase &c = GetParam();
  ControllerLayout layout = NvmLayout(c.kind);
  layout.extra.update(c.board);
  Boot(layout);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> image = NvmPattern(0x7531);
  ASSERT_EQ(NalWriteEepromBuffer16(h, c.kind.vpd_offset, kImageWords, image.data()), 0u);
  ASSERT_EQ(Words(c.kind.vpd_offset, kImageWords, false), image);
  const uint16_t kept = CommittedWord(c.refused);
  AddFault({{"kind", "readonly"}, {"word", c.refused}});
  EXPECT_EQ(NalWriteEeprom16(h, c.refused, static_cast<uint16_t>(kept ^ 0x0101)), c.status);
  EXPECT_EQ(Words(c.kind.vpd_offset, kImageWords, false), image) << "the area was set back behind the caller";
  EXPECT_EQ(LiveWord(c.refused), kept);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  PowerCycle();
  EXPECT_EQ(Words(c.kind.vpd_offset, kImageWords, true), image);
  EXPECT_EQ(CommittedWord(c.refused), kept);
}

INSTANTIATE_TEST_SUITE_P(Tengig, FailedWord, ::testing::ValuesIn(kOwnWords),
                         [](const ::testing::TestParamInfo<OwnWordsCase> &info) {
                           return std::string(info.param.name);
                         });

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
  ControllerLayout layout = NvmLayout(kX540);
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
  EXPECT_EQ(NalCalculateEepromChecksum(h, &checksum), NAL_EEPROM_BAD_IMAGE);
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
    EXPECT_EQ(NalGetFlashModuleSize(h, 7, &size), NAL_SHADOW_RAM_POINTERS_CORRUPTED) << bad;
  }
  EXPECT_EQ(NalGetFlashModuleSize(h, 21, &size), 0u) << "a fixed size needs no word";
}

// In flash mode 0 the firmware owns the flash wire: the commit's proof reads
// the flash window and leaves the wire alone.
TEST_F(TengigTest, AnX550InFlashModeZeroProvesItsCommitThroughTheFlashWindow) {
  ControllerLayout layout = NvmLayout(kX550);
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

// clang-format off
const RefusedReadCase kRefusedReads[] = {
    {"X550FirmwareRefusesTheRead", kX550, {{"kind", "fw-status"}, {"command", "0x31"}, {"status", 0}}, false},
    {"K82599EerdTimesOut", k82599, {{"kind", "hang"}, {"register", "0x10014"}, {"count", 100000}}, true},
};
// clang-format on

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
  EXPECT_EQ(NalReadEeprom16(h, 0x2E, &word), NAL_EEPROM_READ_FAILED);
  if (c.next_read_succeeds) {
    ASSERT_EQ(NalReadEeprom16(h, 0x2E, &word), 0u);
    EXPECT_EQ(word, Words(0x2E, 1, false)[0]);
    AddFault(c.fault);
  }
  uint16_t words[4] = {};
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x2C, 4, words), NAL_EEPROM_READ_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Ports, RefusedRead, ::testing::ValuesIn(kRefusedReads),
                         [](const ::testing::TestParamInfo<RefusedReadCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- detection -------------------------------------------------------------------------

// An 82599's EEPROM geometry is the one EEC reports, found without a single
// write (a trial word would land on a word of the image whenever a guess is
// wrong): a checksum that fails with both address widths keeps EEC's size
// and width; no EEPROM, or an 8-bit part that cannot reach the size EEC
// gives, is an NVM that does not exist: size 0, and every access says so.
// The detection slot, asked again, finds the same.
struct GeometryCase {
  const char *name;
  json board;
  json faults;
  uint32_t size;  // words; 0 for an unknown NVM
  uint16_t address_bits;
  NAL_STATUS detection;  // the manual detection slot's answer
};

void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const GeometryCase kGeometries[] = {
    {"BadChecksum", {{"nvm_size_code", kNvmSizeCode}}, json::array({{{"kind", "bad-checksum"}}}), kNvmWords, 16, 0},
    {"NoEeprom", {{"nvm_size_code", kNvmSizeCode}, {"nvm_present", false}}, json::array(), 0, 16,
     NAL_EEPROM_BAD_IMAGE},
    {"NoEepromEightBitPart",
     {{"nvm_size_code", 4}, {"eeprom_address_bits", 8}, {"nvm_present", false}},
     json::array(),
     0,
     8,
     NAL_EEPROM_BAD_IMAGE},
    {"EightBitsCannotReachTheSize",
     {{"nvm_size_code", 4}, {"eeprom_address_bits", 8}},
     json::array(),
     0,
     8,
     NAL_EEPROM_BAD_IMAGE},
};
// clang-format on

class EepromGeometry : public TengigTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(EepromGeometry, ComesFromEecWithoutAWrite) {
  const GeometryCase &c = GetParam();
  ControllerLayout layout = TengigLayout(k82599);
  layout.extra = c.board;
  layout.faults = c.faults;
  Boot(layout);
  const std::vector<uint16_t> before = Words(0, 1024, true);
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint32_t size = 0xFFFF;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, c.size);
  EXPECT_EQ(_NalIxgbeGetHw(h)->eeprom.address_bits, c.address_bits);
  EXPECT_EQ(_NalIxgbeManuallyDetectEeprom(h), c.detection);
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, c.size);
  uint16_t word = 0;
  if (c.size == 0) {
    uint16_t words[2] = {};
    EXPECT_EQ(NalReadEeprom16(h, 0, &word), NAL_EEPROM_DOES_NOT_EXIST);
    EXPECT_EQ(NalReadEepromBuffer16(h, 0, 2, words), NAL_EEPROM_DOES_NOT_EXIST);
    EXPECT_EQ(NalReadCommittedEepromBuffer16(h, 0, 2, words), NAL_EEPROM_DOES_NOT_EXIST);
    EXPECT_EQ(NalWriteEeprom16(h, 0x3F, 0x1234), NAL_EEPROM_DOES_NOT_EXIST);
    EXPECT_EQ(NalWriteEepromBuffer16(h, 0x3F, 1, words), NAL_EEPROM_DOES_NOT_EXIST);
  } else {
    EXPECT_EQ(NalReadEeprom16(h, c.size, &word), NAL_EEPROM_BAD_INDEX);
    EXPECT_EQ(NalVerifyEepromChecksum(h), NAL_EEPROM_READ_FAILED) << "the bad checksum is reported, not repaired";
  }
  EXPECT_EQ(ControllerStats()["nvm_words_written"], 0u);
  EXPECT_EQ(Extra("spi_write_cycles"), 0u);
  EXPECT_EQ(Words(0, 1024, true), before);
}

INSTANTIATE_TEST_SUITE_P(K82599, EepromGeometry, ::testing::ValuesIn(kGeometries),
                         [](const ::testing::TestParamInfo<GeometryCase> &info) {
                           return std::string(info.param.name);
                         });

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
  EXPECT_EQ(NalWriteEeprom16(h, 0x250, 0xBEEF), NAL_EEPROM_WRITE_FAILED);
  EXPECT_EQ(NalWriteEeprom16(h, 0x250, 0xBEEF), 0u);
  EXPECT_EQ(Words(0x250, 1, true)[0], 0xBEEF);
}

}  // namespace
}  // namespace tengigtest
