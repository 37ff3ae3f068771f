// Whole NVM images, the MAC addresses the NVM holds, the firmware-section
// CRCs, the version text and the ETrack ID on the simulated 82599, X540 and
// X550; the committed NVM after a power cycle is the judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "src/device_i.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kSizeCode = 6;  // 4096 words
// Must follow kSizeCode: 1 << (6 + 6) gives 4096. The snapshots and the bounds passed to the
// model's helpers use it, so both have to describe the same part.
constexpr uint32_t kWords = 1u << (kSizeCode + 6);

ControllerLayout ImageLayout(const Kind &kind) {
  ControllerLayout layout = TengigLayout(kind);
  layout.extra = {{"nvm_size_code", kSizeCode}};
  return layout;
}

// A mac_type that matches neither constant ends up with the X550 rule, so a new Kind with another
// layout needs its own branch here.
sim::tengig::ChecksumRule Rule(const Kind &kind) {
  return kind.mac_type == 0x30002   ? sim::tengig::ChecksumRule::kGeneric
         : kind.mac_type == 0x30003 ? sim::tengig::ChecksumRule::kX540
                                    : sim::tengig::ChecksumRule::kX550;
}

// Packs a 48-bit address the way the NVM stores it, with the earlier octet of each pair in the low
// byte. For 0x001122334455 the words are 0x1100, 0x3322 and 0x5544.
std::vector<uint16_t> Address(uint64_t mac) {
  std::vector<uint16_t> words(3);
  for (uint32_t w = 0; w < 3; ++w)
    words[w] = static_cast<uint16_t>((mac >> (40 - 16 * w) & 0xFF) | (mac >> (32 - 16 * w) & 0xFF) << 8);
  return words;
}

std::vector<uint16_t> At(const std::vector<uint16_t> &nvm, uint32_t first, uint32_t count) {
  return std::vector<uint16_t>(nvm.begin() + first, nvm.begin() + first + count);
}

// The first word of the firmware section that word 0x0F's area names first,
// as the controller's layout places it.
uint32_t FirstSectionWord(const Kind &kind, const std::vector<uint16_t> &nvm) {
  const uint32_t base = sim::tengig::FirmwareBase(nvm.data(), static_cast<uint32_t>(nvm.size()));
  // The X550 rule takes the pointer in base + 1 as relative to its own position; the other rules
  // take the one in base as an absolute word address. The last + 1 steps one word past the place
  // named. With base 0x100 and 0x20 stored in word 0x101, the X550 result is 0x122.
  if (Rule(kind) == sim::tengig::ChecksumRule::kX550) return base + 1 + nvm[base + 1] + 1;
  return nvm[base] + 1;
}

// Each test starts with an open adapter, a snapshot of the committed NVM in before_ and a changed
// copy of it in image_. The changes let a test tell which words came from the image and which from
// the device.
class Image : public TengigTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    TengigTest::SetUp();
    Boot(ImageLayout(GetParam()));
    h_ = Open();
    ASSERT_NE(h_, 0u);
    before_ = Words(0, kWords, true);
    // A new image: another board's addresses, a new ETrack ID and a
    // firmware section whose stored CRC no longer matches.
    image_ = before_;
    for (uint32_t port = 0; port < 2; ++port) {
      // The ports get 0xA0B0C0D0E000 and 0xA0B0C0D0E001 in the image, unlike the device's
      // 0x001122334455 and 0x001122334456.
      const uint32_t at = sim::tengig::MacWordOffset(Rule(GetParam()), image_.data(), port, kWords);
      const std::vector<uint16_t> other = Address(0xA0B0C0D0E000ull + port);
      std::copy(other.begin(), other.end(), image_.begin() + at);
    }
    // Low half of the ETrack ID. The device starts with 0x1234 here, so 0x4321 after a write shows
    // that image data arrived.
    image_[0x2D] = 0x4321;
    section_word_ = FirstSectionWord(GetParam(), image_);
    image_[section_word_] ^= 0x5A5A;
    // Only as much image as reaches past the first section: the words after
    // it are the device's and must stay so.
    words_ = std::max<uint32_t>(0x2A0, section_word_ + 0x10);
    image_.resize(words_);
  }

  // The committed NVM after a power cycle.
  std::vector<uint16_t> Committed() {
    // The power cycle goes first so that changes which were not committed are lost before the
    // read. A test that needs the adapter afterwards opens a new handle.
    PowerCycle();
    return Words(0, kWords, true);
  }

  NAL_ADAPTER_HANDLE h_ = 0;
  std::vector<uint16_t> before_, image_;
  uint32_t section_word_ = 0;
  uint32_t words_ = 0;
};

TEST_P(Image, AWholeImageKeepsTheDeviceAddressesAndLeavesValidChecksums) {
  const Kind kind = GetParam();
  ASSERT_EQ(NalWriteEepromImage(h_, image_.data(), words_, 0, nullptr), 0u);
  const std::vector<uint16_t> nvm = Committed();
  EXPECT_EQ(nvm[0x2D], 0x4321);
  // The altered section word has to be in the NVM, otherwise the valid CRCs below could just be
  // the old section with its old CRC.
  EXPECT_EQ(nvm[section_word_], image_[section_word_]);
  for (uint32_t port = 0; port < 2; ++port) {
    const uint32_t at = sim::tengig::MacWordOffset(Rule(kind), nvm.data(), port, kWords);
    EXPECT_EQ(At(nvm, at, 3), Address(0x001122334455ull + port)) << "port " << port;
  }
  const uint32_t table = nvm[sim::tengig::kWordPortTablePointer];
  EXPECT_EQ(At(nvm, table, 6), std::vector<uint16_t>(6, 0xFFFF)) << "the image's port table is blanked";
  EXPECT_EQ(nvm[0x3F], ExpectedChecksum(kind, nvm));
  EXPECT_TRUE(sim::tengig::SectionCrcsValid(Rule(kind), nvm.data(), kWords)) << "section CRCs rewritten";
  NAL_ADAPTER_HANDLE again = Open();
  ASSERT_NE(again, 0u);
  EXPECT_EQ(NalVerifyFirmwareChecksums(again, nullptr, 0), 0u);
}

TEST_P(Image, KeepingConfigurationKeepsTheProtectedBlocks) {
  const Kind kind = GetParam();
  // The SAN block of the new image differs too; the LAN and SAN classes keep
  // the device's.
  const uint32_t san = image_[0x27];
  image_[san + 1] ^= 0x00FF;
  // The option-block class (0x80) brings an empty block (word 0x17 names
  // word 0, whose length field is 0).
  const uint32_t classes = 0x1 | 0x80 | 0x400 | 0x800;
  ASSERT_EQ(NalIxgbeWriteEepromImageKeepConfig(h_, image_.data(), words_, 1, nullptr, classes, nullptr, 0), 0u);
  const std::vector<uint16_t> nvm = Committed();
  EXPECT_EQ(nvm[0x2D], 0x4321);
  EXPECT_EQ(nvm[san + 1], before_[san + 1]);
  for (uint32_t port = 0; port < 2; ++port) {
    const uint32_t at = sim::tengig::MacWordOffset(Rule(kind), nvm.data(), port, kWords);
    EXPECT_EQ(At(nvm, at, 3), Address(0x001122334455ull + port)) << "port " << port;
  }
  EXPECT_EQ(nvm[0x3F], ExpectedChecksum(kind, nvm));
  EXPECT_TRUE(sim::tengig::SectionCrcsValid(Rule(kind), nvm.data(), kWords));
}

TEST_P(Image, ABlockWhoseLengthChangedIsNotMerged) {
  // The option block (word 0x17, its length in bytes in its second word) of
  // the new image is four words long; the device's is empty.
  image_[0x17] = static_cast<uint16_t>(words_ - 8);
  // Length in bytes, 8 for four words. With words_ at 0x2A0 the block starts at word 0x298, this
  // is word 0x299, and the block ends at 0x29B, still inside the image.
  image_[words_ - 7] = 8;
  EXPECT_EQ(NalIxgbeWriteEepromImageKeepConfig(h_, image_.data(), words_, 1, nullptr, 0x80, nullptr, 0),
            NAL_EEPROM_MERGE_FAILED);
  EXPECT_EQ(Committed(), before_) << "nothing written";
}

TEST_P(Image, ACutShortWriteIsReported) {
  const Kind kind = GetParam();
  AddFault({{"kind", "power-loss"}, {"writes", 200}});
  EXPECT_NE(NalWriteEepromImage(h_, image_.data(), words_, 0, nullptr), 0u);
  const std::vector<uint16_t> nvm = Committed();
  // On the 0x30002 kind nothing is claimed about the contents after the cut; the other two keep
  // the old NVM because new words count only once committed.
  if (kind.mac_type != 0x30002) EXPECT_EQ(nvm, before_) << "the commit never came";
}

TEST_P(Image, ToABufferCarriesTheDeviceAddresses) {
  const Kind kind = GetParam();
  // Eight spare words behind the stated size hold a marker, so a write just past the end lands in
  // memory the test owns and can be seen.
  std::vector<uint16_t> out(words_ + 8, 0x1111);
  ASSERT_EQ(_NalIxgbeWriteEepromImageToBuffer(h_, image_.data(), words_, 0, out.data(), words_), 0u);
  const uint32_t at = sim::tengig::MacWordOffset(Rule(kind), out.data(), 0, words_);
  EXPECT_EQ(At(out, at, 3), Address(0x001122334455ull));
  EXPECT_EQ(out[words_], 0x1111) << "nothing past the output's size";
  EXPECT_EQ(Words(0, kWords, true), before_) << "the device is untouched";
}

INSTANTIATE_TEST_SUITE_P(Tengig, Image, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

// ---- firmware sections ----------------------------------------------------------------

class Sections : public TengigTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(Sections, ABrokenSectionFailsTheVerifyAndTheUpdateMendsIt) {
  const Kind kind = GetParam();
  Boot(ImageLayout(kind));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
  std::vector<uint16_t> nvm = Words(0, kWords, false);
  const uint32_t word = FirstSectionWord(kind, nvm);
  ASSERT_EQ(NalWriteEeprom16(h, word, static_cast<uint16_t>(nvm[word] ^ 0x0101)), 0u);
  // The failure code depends on the checksum rule: the X550 reports one status, the 82599 and X540
  // share another.
  const NAL_STATUS mismatch = Rule(kind) == sim::tengig::ChecksumRule::kX550 ? NAL_FW_CHECKSUM_CALCULATION_FAILED
                                                                             : NAL_MNG_CHECKSUM_CALCULATION_FAILED2;
  EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), mismatch);
  // The same check on an image in memory, which the device does not hold.
  nvm = Words(0, kWords, false);
  std::vector<uint16_t> image = nvm;
  if (Rule(kind) != sim::tengig::ChecksumRule::kX540) {
    EXPECT_EQ(NalVerifyFirmwareChecksums(h, image.data(), kWords), mismatch);
    ASSERT_EQ(NalUpdateFirmwareChecksums(h, image.data(), kWords), 0u);
    EXPECT_TRUE(sim::tengig::SectionCrcsValid(Rule(kind), image.data(), kWords));
    EXPECT_EQ(Words(0, kWords, false), nvm) << "an image update leaves the device alone";
  } else {
    EXPECT_EQ(NalVerifyFirmwareChecksums(h, image.data(), kWords), NAL_EEPROM_BAD_IMAGE)
        << "a shadow-RAM image has no bank";
  }
  // The device still holds the broken section here, since at most the copy in memory was mended,
  // so this call has real work to do.
  ASSERT_EQ(NalUpdateAllEepromChecksums(h), 0u);
  // The comma operator runs PowerCycle before Words, so after holds what was committed, not what
  // was merely live.
  const std::vector<uint16_t> after = (PowerCycle(), Words(0, kWords, true));
  EXPECT_TRUE(sim::tengig::SectionCrcsValid(Rule(kind), after.data(), kWords));
  EXPECT_EQ(after[0x3F], ExpectedChecksum(kind, after));
}

INSTANTIATE_TEST_SUITE_P(Tengig, Sections, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

// ---- MAC addresses in the NVM -------------------------------------------------------------

TEST_F(TengigTest, AddressesReadFromTheNvmByType) {
  // In these cases types 5 and 6 give 0x001122334455 plus the function number, as type 0 does,
  // while type 1 on function 1 gives an address of its own, 0x100 above that port's type 0.
  const struct {
    Kind kind;
    uint32_t function;
    uint32_t type;
    uint64_t mac;
    // clang-format off
  } cases[] = {
      {k82599, 0, 0, 0x001122334455ull}, {k82599, 1, 0, 0x001122334456ull}, {k82599, 1, 1, 0x001122334556ull},
      {k82599, 0, 5, 0x001122334455ull}, {k82599, 1, 6, 0x001122334456ull}, {kX540, 0, 5, 0x001122334455ull},
      {kX550, 0, 5, 0x001122334455ull},  {kX550, 1, 0, 0x001122334456ull},  {kX550, 0, 6, 0x001122334455ull},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.kind.name) + " function " + std::to_string(c.function) + " type " +
                 std::to_string(c.type));
    Boot(ImageLayout(c.kind));
    NAL_ADAPTER_HANDLE h = Open(c.function);
    ASSERT_NE(h, 0u);
    uint8_t mac[6] = {};
    ASSERT_EQ(NalReadMacAddressFromEeprom(h, c.type, mac), 0u);
    uint64_t got = 0;
    for (uint8_t b : mac) got = got << 8 | b;
    EXPECT_EQ(got, c.mac);
  }
}

TEST_F(TengigTest, ALanAddressWriteOnThe82599sFirstPortAlsoWritesTheAlternateAndThePortTable) {
  Boot(ImageLayout(k82599));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const uint8_t mac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  ASSERT_EQ(NalWriteMacAddressToEeprom(h, 0, mac), 0u);
  const std::vector<uint16_t> nvm = Words(0, kWords, false);
  const std::vector<uint16_t> expected = Address(0x02AABBCCDDEEull);
  // Word 0x09 holds a pointer, and the address begins one word behind the place it names. The
  // three words are 0xAA02, 0xCCBB and 0xEEDD.
  EXPECT_EQ(At(nvm, nvm[0x09] + 1, 3), expected);
  EXPECT_EQ(At(nvm, nvm[0x06] + 0x11, 3), expected) << "alternate address";
  EXPECT_EQ(At(nvm, nvm[0x37], 3), expected) << "port table, entry 0";
  EXPECT_EQ(At(nvm, nvm[0x37] + 3, 3), Address(0x001122334456ull)) << "entry 1 untouched";
  EXPECT_EQ(NalReadMacAddressFromEeprom(h, 2, const_cast<uint8_t *>(mac)), NAL_FEATURE_NOT_SUPPORTED) << "no such type";
}

TEST_F(TengigTest, TheX550sAlternateAddressKeepsItsWordOrder) {
  Boot(ImageLayout(kX550));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  const uint8_t mac[6] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
  ASSERT_EQ(NalWriteMacAddressToEeprom(h, 5, mac), 0u);
  const uint32_t block = LiveWord(0x06);
  // The octet pairs 02 01, 04 03 and 06 05 become 0x0102, 0x0304 and 0x0506, low byte first. The
  // first pair goes last, in block + 7, the other two in block + 4 and block + 5, and block + 6 is
  // 0.
  EXPECT_EQ(Words(block + 4, 4, false), (std::vector<uint16_t>{0x0304, 0x0506, 0x0000, 0x0102}));
}

// ---- version, ETrack, protected words -----------------------------------------------------

TEST_F(TengigTest, VersionTextEtrackAndProtectedWords) {
  const struct {
    Kind kind;
    const char *version;
  } cases[] = {{k82599, "0450.0000"}, {kX540, "4.13.0"}, {kX550, "1.05"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind.name);
    Boot(ImageLayout(c.kind));
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    char text[64] = {};
    ASSERT_EQ(_NalIxgbeGetNvmVersionString(h, text), 0u);
    EXPECT_STREQ(text, c.version);
    uint32_t etrack = 0;
    ASSERT_EQ(NalReadETrackId(h, &etrack), 0u);
    EXPECT_EQ(etrack, 0x80001234u);
    ASSERT_EQ(_NalIxgbeWriteETrackId(h, 0x8000ABCDu), 0u);
    // Low half first: 0x8000ABCD is stored as 0xABCD in word 0x2D and 0x8000 in word 0x2E.
    EXPECT_EQ(Words(0x2D, 2, false), (std::vector<uint16_t>{0xABCD, 0x8000}));
    // Word 0x2E is the high half. The next ID would change it from 0x8000 to 0x7FFF, so the
    // refused write cannot pass as a value that already matched.
    AddFault({{"kind", "readonly"}, {"word", "0x2E"}});
    EXPECT_NE(_NalIxgbeWriteETrackId(h, 0x7FFF5678u), 0u) << "a half that did not go in is reported";
  }
  Boot(ImageLayout(kX540));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  // Chosen around the edges: 0x02 and 0x10 lie just outside the range 0x03 to 0x0F, and 0x2A and
  // 0x2C on both sides of the single word 0x2B.
  for (uint32_t word : {0x02u, 0x03u, 0x0Fu, 0x10u, 0x2Au, 0x2Bu, 0x2Cu})
    EXPECT_EQ(_NalIxgbeIsEepromWordProtected(h, word), (word >= 0x03 && word <= 0x0F) || word == 0x2B) << word;
}

}  // namespace
}  // namespace tengigtest
