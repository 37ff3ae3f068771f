// The I350's NVM through the NAL slots, against the simulated controller:
// the size and its detection, EERD reads, SPI page writes that take effect at
// once, the four section checksums, the bounds, and the faults of the
// semaphores, the grant and the EEPROM.
#include <filesystem>

#include "adapters/module0/e1000_api.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kWords = 16384;
constexpr uint32_t kSections[] = {0x000, 0x080, 0x0C0, 0x100};

class I350Nvm : public OneGigTest {
 protected:
  void SectionsValid() {
    const std::vector<uint16_t> nvm = Words(0, 0x140, true);
    for (uint32_t start : kSections) EXPECT_EQ(Sum(nvm, start, 64), 0xBABA) << "section " << start;
  }
};

TEST_F(I350Nvm, OpensAsI350WithTheSizeOfItsEepromAndWritesNothingToFindIt) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetMacType(h), 65u);
  const std::vector<uint16_t> before = Words(0, kWords, true);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, kWords);
  EXPECT_EQ(Words(0, kWords, true), before);
  EXPECT_EQ(WordsWritten(), 0u);
}

TEST_F(I350Nvm, ABadSectionChecksumIsReportedNotProbedByTrialWrites) {
  Controller c;
  c.faults = json::array({{{"kind", "bad-checksum"}}});
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, kWords, true);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, kWords);
  EXPECT_EQ(NalVerifyEepromChecksum(h), NAL_EEPROM_READ_FAILED);
  EXPECT_EQ(Words(0, kWords, true), before);
  // The checksum update repairs it.
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  SectionsValid();
  EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
}

// Word 0x12 may name the EEPROM's size (bits 14-15 01, bits 0-3 set, bit 4
// set, the size 2^(bits 10-13 + 6) words); it is read only when the stored
// image does not confirm the settings, and a word that names nothing leaves
// the size the device reports.
TEST_F(I350Nvm, AnUnconfirmedImageTakesTheSizeItsSizeWordNames) {
  const struct {
    const char *name;
    uint16_t size_word;
    bool bad_checksum;
    uint32_t size;
    // clang-format off
  } rows[] = {
      {"named, unconfirmed", 0x5C11, true, 8192},
      {"not named, unconfirmed", 0x1C11, true, kWords},
      {"named, confirmed", 0x5C11, false, kWords},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a factory image.
    Stop();
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x12, row.size_word), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    Controller c;
    if (row.bad_checksum) c.faults = json::array({{{"kind", "bad-checksum"}}});
    Boot(c);
    h = Open();
    ASSERT_NE(h, 0u);
    uint32_t size = 0;
    ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
    EXPECT_EQ(size, row.size);
  }
}

TEST_F(I350Nvm, WordsReadAsTheEepromHoldsThemOnEveryPort) {
  Boot();
  const std::vector<uint16_t> nvm = Words(0, 0x140, true);
  for (uint32_t port = 0; port < 4; ++port) {
    NAL_ADAPTER_HANDLE h = Open(port);
    ASSERT_NE(h, 0u);
    for (uint32_t word : {0x00u, 0x05u, 0x42u, 0x43u, 0x80u, 0x13Fu}) {
      uint16_t value = 0;
      ASSERT_EQ(NalReadEeprom16(h, word, &value), 0u);
      EXPECT_EQ(value, nvm[word]) << "word " << word;
    }
    uint16_t mac[3] = {};
    ASSERT_EQ(NalReadEepromBuffer16(h, kSections[port], 3, mac), 0u);
    EXPECT_EQ(std::vector<uint16_t>(mac, mac + 3),
              std::vector<uint16_t>(nvm.begin() + kSections[port], nvm.begin() + kSections[port] + 3));
  }
}

TEST_F(I350Nvm, AWrittenWordIsInTheEepromAtOnceAndTheChecksumUpdateFixesEverySection) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(2);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x1700), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x1700, 0x1234), 0u);
  EXPECT_EQ(CommittedWord(0x2F), 0x1700);
  EXPECT_EQ(CommittedWord(0x1700), 0x1234);
  EXPECT_NE(Sum(Words(0, 64, true), 0, 64), 0xBABA);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  SectionsValid();
  // Every page write ends its command before the page-write delay, so the
  // EEPROM's write cycle runs out inside that delay and the next page finds
  // the part ready at its first status read.
  EXPECT_EQ(Extra("spi_write_cycles"), 6u);
  EXPECT_EQ(Extra("spi_rdsr_busy"), 0u);
  Model()->PowerCycle();
  EXPECT_EQ(CommittedWord(0x2F), 0x1700);
  SectionsValid();
}

TEST_F(I350Nvm, OffsetsOutsideTheEepromAndTheMissingBufferWrite) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(h, kWords, &value), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(NalWriteEeprom16(h, kWords, 1), NAL_EEPROM_BAD_INDEX);
  const uint16_t data[2] = {1, 2};
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x1700, 2, data), NAL_NOT_IMPLEMENTED);
  // A run that passes the end stops there: four words read, the rest untouched.
  std::vector<uint16_t> buffer(10, 0x5A5A);
  ASSERT_EQ(NalReadEepromBuffer16(h, kWords - 4, 10, buffer.data()), 0u);
  const std::vector<uint16_t> tail = Words(kWords - 4, 4, true);
  EXPECT_EQ(std::vector<uint16_t>(buffer.begin(), buffer.begin() + 4), tail);
  EXPECT_EQ(std::vector<uint16_t>(buffer.begin() + 4, buffer.end()), std::vector<uint16_t>(6, 0x5A5A));
  EXPECT_EQ(NalReadEepromBuffer16(h, kWords, 1, buffer.data()), 1u);
  EXPECT_EQ(WordsWritten(), 0u);
}

TEST_F(I350Nvm, WithoutNvmAccessAtOpenEveryWordIsOutOfRange) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0, 1, 0);
  ASSERT_NE(h, 0u);
  uint32_t size = 1;
  EXPECT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 0u);
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0, &value), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(NalWriteEeprom16(h, 0, 0), NAL_EEPROM_BAD_INDEX);
}

// The part number (both NVM forms) and the version record, as the NVM words
// hold them.
TEST_F(I350Nvm, PartNumberAndVersionComeFromTheirWords) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  struct Case {
    std::vector<std::pair<uint32_t, uint16_t>> words;
    uint32_t size;
    NAL_STATUS status;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      {{{0x08, 0x1234}, {0x09, 0x5678}}, 32, 0, "123456-078"},
      {{{0x08, 0x1234}, {0x09, 0x5678}}, 10, NAL_NOT_ENOUGH_SPACE, ""},
      {{{0x08, 0xFAFA}, {0x09, 0x1800}, {0x1800, 6}, {0x1801, 0x4142}, {0x1802, 0x4344}, {0x1803, 0x2D30},
        {0x1804, 0x3132}, {0x1805, 0x3334}},
       11, 0, "ABCD-01234"},
      {{{0x08, 0xFAFA}, {0x09, 0x1800}, {0x1800, 6}}, 10, NAL_EEPROM_READ_FAILED, ""},
      {{{0x08, 0xFAFA}, {0x09, 0x1800}, {0x1800, 0xFFFF}}, 32, NAL_EEPROM_READ_FAILED, ""},
      {{{0x08, 0xFAFA}, {0x09, 0x3FFE}, {0x3FFE, 6}}, 32, NAL_EEPROM_READ_FAILED, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    for (const auto &[word, value] : c.words) ASSERT_EQ(NalWriteEeprom16(h, word, value), 0u);
    char text[32] = {};
    uint32_t size = c.size;
    EXPECT_EQ(_NalI8254xReadPartNumberString(h, text, &size), c.status) << c.text;
    if (c.status == 0) EXPECT_EQ(std::string(text), c.text);
    if (c.status == NAL_NOT_ENOUGH_SPACE) EXPECT_EQ(size, 11u);
  }
  struct Version {
    uint16_t w05, w42, w43;
    uint32_t etrack;
    uint16_t major, minor;
  };
  for (const Version &v :
       {Version{0x1234, 0x3456, 0x8012, 0x80123456u, 1, 23}, Version{0x1050, 0x3456, 0x0012, 0x34560012u, 1, 50},
        Version{0x1234, 0x3456, 0x9012, 0u, 1, 23}}) {
    ASSERT_EQ(NalWriteEeprom16(h, 0x05, v.w05), 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x42, v.w42), 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x43, v.w43), 0u);
    e1000_fw_version record;
    e1000_get_fw_version(hw, &record);
    EXPECT_EQ(record.etrack_id, v.etrack);
    EXPECT_EQ(record.eep_major, v.major);
    EXPECT_EQ(record.eep_minor, v.minor);
  }
}

// A write that cannot take place fails, changes no word, ends in bounded
// virtual time, and leaves reads working.
struct WriteFault {
  const char *name;
  json fault;
  uint64_t max_seconds;
  NAL_STATUS status = 0;  // what a failing write answers
};

class I350WriteFaults : public I350Nvm, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(I350WriteFaults, TheWriteFailsAndNothingChanges) {
  Controller c;
  c.faults = json::array({GetParam().fault});
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  const std::vector<uint16_t> before = Words(0, 0x2000, true);
  const uint64_t start = Now();
  EXPECT_EQ(NalWriteEeprom16(h, 0x1710, 0xA55A), GetParam().status);
  EXPECT_LT(Now() - start, GetParam().max_seconds * 1000000ull);
  EXPECT_EQ(Words(0, 0x2000, true), before);
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x05, &value), 0u);
  EXPECT_EQ(value, before[0x05]);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, I350WriteFaults,
    ::testing::Values(
        WriteFault{"FirmwareHoldsTheNvm", {{"kind", "busy"}, {"resource", "0x10000"}}, 5, NAL_RESOURCE_BUSY},
        WriteFault{"SmbiStuck", {{"kind", "swsm-busy"}, {"mask", 1}}, 5, NAL_RESOURCE_BUSY},
        WriteFault{"NoGrant", {{"kind", "eec-grant-withheld"}}, 5, NAL_EEPROM_WRITE_FAILED},
        WriteFault{"EepromBusyForEver", {{"kind", "eeprom-busy"}}, 5, NAL_EEPROM_WRITE_FAILED},
        WriteFault{"ReadOnlyWord", {{"kind", "readonly"}, {"word", "0x1710"}}, 5, NAL_EEPROM_WRITE_FAILED},
        WriteFault{"WritesLost", {{"kind", "lost-writes"}, {"writes", 0}}, 5, NAL_EEPROM_WRITE_FAILED}),
    [](const ::testing::TestParamInfo<WriteFault> &info) { return std::string(info.param.name); });

// A controller that loses its power after the first word reads all ones in
// every register, its semaphores among them: every later NVM step names the
// controller, never a firmware that holds the NVM or a word that differs.
class OneGigDeadController : public OneGigTest, public ::testing::WithParamInterface<Controller> {};

TEST_P(OneGigDeadController, EveryNvmStepAfterThePowerWentNamesTheController) {
  Controller c = GetParam();
  c.faults = json::array({{{"kind", "power-loss"}, {"writes", 1}}});
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  constexpr NAL_STATUS kRegistersInaccessible = NAL_REGISTERS_INACCESSIBLE;
  // The first word goes in, and the power with it.
  EXPECT_EQ(NalWriteEeprom16(h, 0x30, 0x1234), 0u);
  EXPECT_EQ(NalWriteEeprom16(h, 0x31, 0x1234), kRegistersInaccessible);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x05, &word), kRegistersInaccessible);
  EXPECT_EQ(NalUpdateEepromChecksum(h), kRegistersInaccessible);
}

Controller DeadCase(const char *model, uint16_t device, uint32_t ports) {
  Controller c;
  c.model = model;
  c.device = device;
  c.ports = ports;
  return c;
}

INSTANTIATE_TEST_SUITE_P(OneGig, OneGigDeadController,
                         ::testing::Values(DeadCase("i350", kI350, 4), DeadCase("i210", kI210, 1)),
                         [](const ::testing::TestParamInfo<Controller> &info) { return info.param.model; });

// Faults the write outlasts: a firmware hold that ends, an EEPROM busy for a
// few polls, bit-bang error flags left by an earlier access.
class I350PassingFaults : public I350Nvm, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(I350PassingFaults, TheWriteSucceeds) {
  Controller c;
  c.faults = json::array({GetParam().fault});
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalWriteEeprom16(h, 0x1710, 0xA55A), 0u);
  EXPECT_EQ(CommittedWord(0x1710), 0xA55A);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, I350PassingFaults,
    ::testing::Values(
        WriteFault{"FirmwareHoldsTheNvmBriefly", {{"kind", "busy"}, {"resource", "0x10000"}, {"count", 3}}, 1},
        WriteFault{"EepromBusyAFewPolls", {{"kind", "eeprom-busy"}, {"count", 4}}, 1},
        WriteFault{"BitBangErrorFlags", {{"kind", "eecd-error"}, {"mask", 7}}, 1},
        WriteFault{"SmbiBusyAFewReads", {{"kind", "swsm-busy"}, {"mask", 1}, {"count", 3}}, 1}),
    [](const ::testing::TestParamInfo<WriteFault> &info) { return std::string(info.param.name); });

// The checksum words are written without an answer from the EEPROM: one it
// ignores fails the update (the sums are read back), and once the word takes
// writes again the next update repairs the section.
TEST_F(I350Nvm, AnIgnoredChecksumWordFailsTheUpdateAndARerunRepairsIt) {
  for (uint32_t start : kSections) {
    SCOPED_TRACE(start);
    Controller c;
    c.faults = json::array({{{"kind", "readonly"}, {"word", start + 0x3F}}});
    NAL_ADAPTER_HANDLE h = BootAndOpen(c);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteEeprom16(h, start + 0x10, static_cast<uint16_t>(CommittedWord(start + 0x10) ^ 0x0101)), 0u);
    EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_EEPROM_WRITE_FAILED);
    EXPECT_NE(Sum(Words(0, 0x140, true), start, 64), 0xBABA);
    Model()->ClearFaults();
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    SectionsValid();
  }
}

// An EEPROM whose address bits cannot reach all of its words (8 bits and the
// ninth in the opcode reach 256 words) would take a write beyond the reach on
// a word inside it: every write and checksum update is refused by that cause
// before anything goes out, and reads that send the address bits too. A part
// the address reaches is written where it is asked.
struct EepromGeometry {
  const char *name;
  uint32_t address_bits;
  uint32_t words;
  uint32_t word;             // the word written
  NAL_STATUS read, written;  // what a read of that word and its write answer
};

class I350Geometry : public I350Nvm, public ::testing::WithParamInterface<EepromGeometry> {};

TEST_P(I350Geometry, AnAddressThatCannotReachTheSizeIsRefusedBeforeAnythingIsWritten) {
  const EepromGeometry &g = GetParam();
  Controller c;
  c.ports = 2;
  c.extra = {{"eeprom_address_bits", g.address_bits}, {"eeprom_words", g.words}};
  NAL_ADAPTER_HANDLE h = BootAndOpen(c);
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, g.words, true);
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(h, g.word, &value), g.read);
  if (g.read == 0u) EXPECT_EQ(value, before[g.word]);
  const uint16_t wanted = static_cast<uint16_t>(before[g.word] ^ 0x5AA5);
  EXPECT_EQ(NalWriteEeprom16(h, g.word, wanted), g.written);
  EXPECT_EQ(NalUpdateEepromChecksum(h), g.written);
  std::vector<uint16_t> expected = before;
  if (g.written == 0u) {
    expected[g.word] = wanted;
    SectionsValid();
    for (uint32_t start : kSections) expected[start + 0x3F] = CommittedWord(start + 0x3F);
  } else {
    EXPECT_EQ(WordsWritten(), 0u);
  }
  EXPECT_EQ(Words(0, g.words, true), expected);
}

INSTANTIATE_TEST_SUITE_P(
    OneGig, I350Geometry,
    ::testing::Values(EepromGeometry{"EightBits16kWords", 8, 16384, 0x1700, 0, NAL_EEPROM_REACH_8BIT_ADDRESSES},
                      EepromGeometry{"EightBits512Words", 8, 512, 0x1F0, 0, NAL_EEPROM_REACH_8BIT_ADDRESSES},
                      // Read by bit-banging, sending the address bits.
                      EepromGeometry{"EightBits32kWords", 8, 32768, 0x1700, NAL_EEPROM_REACH_8BIT_ADDRESSES,
                                     NAL_EEPROM_REACH_8BIT_ADDRESSES},
                      EepromGeometry{"SixteenBits16kWords", 16, 16384, 0x1700, 0, 0},
                      EepromGeometry{"SixteenBits32kWords", 16, 32768, 0x7F00, 0, 0}),
    [](const ::testing::TestParamInfo<EepromGeometry> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace onegigtest
