// NVM slots of the X710 that only tools call: the checksum calculation and
// check, the part-number string, the image copy into a caller's buffer and
// the whole-flash write, each judged on what the controller holds.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/common/aq_nvm.h"
#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

using WordValues = std::vector<std::pair<uint32_t, uint16_t>>;

class NvmSlotsTest : public X710Test {
 protected:
  // A board of its own NVM file whose committed words differ from the
  // factory's as listed, opened after power-on.
  NAL_ADAPTER_HANDLE OpenBoard(const std::string &nvm, const WordValues &words) {
    ControllerLayout layout = X710Layout();
    layout.nvm = nvm;
    Boot(layout);
    for (const auto &[word, value] : words) {
      Flash()[2 * word] = static_cast<uint8_t>(value);
      Flash()[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    }
    Ctl().PowerCycle();
    return Open();
  }
};

NAL_ADAPTER_FUNCTIONS &Table(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }

struct ChecksumCase {
  const char *name;
  uint32_t word;
  bool counted;  // the word is part of the sum
};

// The calculated checksum is the model's sum of the live shadow RAM, leaving
// out exactly the checksum word and the two 512-word areas; the check fails
// once the stored word no longer matches it.
TEST_F(NvmSlotsTest, TheChecksumCountsEveryWordButTheAreasLeftOut) {
  // clang-format off
  const ChecksumCase cases[] = {
      {"a word of the pattern", 0x1234, true},
      {"the last word", 0x7FFF, true},
      {"the word before the VPD area", factory::kVpdPointer - 1u, true},
      {"the VPD area's first word", factory::kVpdPointer, false},
      {"the VPD area's last word", factory::kVpdPointer + 511u, false},
      {"the word after the VPD area", factory::kVpdPointer + 512u, true},
      {"the PCIe ALT area's last word", factory::kAltPointer + 511u, false},
      {"the word after the PCIe ALT area", factory::kAltPointer + 512u, true},
      {"the checksum word", 0x3F, false},
  };
  // clang-format on
  for (const ChecksumCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = OpenBoard(std::string("checksum-") + c.name + ".bin", {});
    ASSERT_NE(h, 0u);
    uint16_t stored = LiveWord(0x3F), before = 0, after = 0;
    ASSERT_EQ(NalCalculateEepromChecksum(h, &before), 0u);
    EXPECT_EQ(before, stored);
    EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
    ASSERT_EQ(NalWriteEeprom16(h, c.word, static_cast<uint16_t>(LiveWord(c.word) ^ 0x0240)), 0u);
    ASSERT_EQ(NalCalculateEepromChecksum(h, &after), 0u);
    std::vector<uint16_t> live = ShadowRam(false);
    live[0x3F] = stored;
    EXPECT_EQ(after, sim::aq::ComputeSrChecksum(live.data(), static_cast<uint32_t>(live.size())));
    EXPECT_EQ(after != before, c.counted);
    const bool holds = !c.counted && c.word != 0x3F;
    EXPECT_EQ(NalVerifyEepromChecksum(h) == 0u, holds);
  }
}

using PartNumberFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *, uint32_t *);

struct PartNumberCase {
  const char *name;
  WordValues words;  // committed words changed before power-on
  uint32_t size;
  bool read;
  const char *text;
};

// The part number is the block word 0x16 points to, two characters a word,
// high byte first; it needs the flag word 0xFAFA and room for the text and
// its end.
TEST_F(NvmSlotsTest, ThePartNumberIsTheBlockTheNvmPointsTo) {
  // clang-format off
  const PartNumberCase cases[] = {
      {"the factory block", {}, 11, true, factory::kPbaText},
      {"one byte short", {}, 10, false, ""},
      {"no flag", {{0x15, 0xFAFB}}, 64, false, ""},
      {"another block", {{0x16, 0x0A40}, {0x0A40, 3}, {0x0A41, 0x4142}, {0x0A42, 0x4344}}, 5, true, "ABCD"},
  };
  // clang-format on
  for (const PartNumberCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = OpenBoard(std::string("pba-") + c.name + ".bin", c.words);
    ASSERT_NE(h, 0u);
    std::vector<char> text(c.size + 4, 'x');
    uint32_t size = c.size;
    EXPECT_EQ(((PartNumberFn)Table(h).NalReadPartNumberString)(h, text.data(), &size) == 0u, c.read);
    if (c.read) EXPECT_STREQ(text.data(), c.text);
    EXPECT_EQ(text[c.size], 'x');  // nothing past the caller's buffer
  }
}

using ToBufferFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint16_t *, uint32_t, uint8_t, uint16_t *, uint32_t);

struct ToBufferCase {
  const char *name;
  uint8_t skip_macs;
  uint32_t out_words;
  NAL_STATUS status;
};

// An image copied into the caller's buffer takes the device's addresses
// unless asked not to; it is cut to the buffer, whose rest stays, and the
// device is not written.
TEST_F(NvmSlotsTest, AnImageCopiedToABufferTakesTheDeviceAddresses) {
  // clang-format off
  const ToBufferCase cases[] = {
      {"addresses carried", 0, 32768, 0},
      {"addresses left", 1, 32768, 0},
      {"cut to a small buffer", 1, 0x100, 0},
      {"a buffer too small for the addresses", 0, 0x100, NAL_EEPROM_PRESERVATION_FAILED},
  };
  // clang-format on
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> device = ShadowRam(true);
  std::vector<uint16_t> image = device;
  const uint32_t lan = factory::MacWord(1);
  for (uint32_t i = 0; i < 3; ++i) image[lan + i] = static_cast<uint16_t>(0xA0A0 + i);
  image[0x20] = 0x1357;
  image[0x1234] = 0x2468;
  for (const ToBufferCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> out(c.out_words + 16, 0x5A5A);
    EXPECT_EQ(((ToBufferFn)Table(h).NalWriteEepromImageToBuffer)(h, image.data(), static_cast<uint32_t>(image.size()),
                                                                 c.skip_macs, out.data(), c.out_words),
              c.status);
    if (c.status) continue;
    std::vector<uint16_t> expected(image.begin(), image.begin() + c.out_words);
    if (!c.skip_macs)
      for (uint32_t i = 0; i < 3; ++i) expected[lan + i] = device[lan + i];
    expected.insert(expected.end(), 16, 0x5A5A);
    EXPECT_EQ(out, expected);
  }
  EXPECT_EQ(Commands("0x0703"), 0u);
  EXPECT_TRUE(ShadowRam(true) == device);
}

// The whole flash written from an image where no firmware guards it: the
// flash is erased first (an erased byte of the image stays erased), the
// device's addresses are kept in the image's shadow RAM, and the checksum is
// made right for them.
TEST_F(NvmSlotsTest, TheWholeFlashWriteKeepsTheDeviceAddressesAndErasesFirst) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x188"}}}});
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = FlashCopy();
  std::vector<uint8_t> image = before;
  const uint32_t lan = 2 * factory::MacWord(0);
  for (uint32_t i = 0; i < 6; ++i) image[lan + i] = static_cast<uint8_t>(0xC0 + i);
  for (uint32_t i = 0; i < 0x1000; ++i) image[0x300000 + i] = static_cast<uint8_t>(i * 7);
  image[2 * 0x1234] = image[2 * 0x1234 + 1] = 0xFF;  // programmed in the flash, erased in the image
  ASSERT_NE(before[2 * 0x1234] & before[2 * 0x1234 + 1], 0xFF);
  ASSERT_EQ(NalWriteFlashImage(h, image.data(), static_cast<uint32_t>(image.size()), nullptr), 0u);
  // The checksum update moves the shadow RAM into the other bank: one bank
  // is valid, and it holds the image's words with the device's addresses.
  const auto word = [this](uint32_t at) { return static_cast<uint16_t>(Flash()[at] | Flash()[at + 1] << 8); };
  ASSERT_NE(sim::aq::IsBankSignature(word(0)), sim::aq::IsBankSignature(word(0x10000)));
  const uint32_t bank = sim::aq::IsBankSignature(word(0)) ? 0 : 0x10000;
  std::vector<uint8_t> expected(image.begin(), image.begin() + 0x10000);
  std::copy(before.begin() + lan, before.begin() + lan + 6, expected.begin() + lan);
  std::vector<uint8_t> written(Flash().begin() + bank, Flash().begin() + bank + 0x10000);
  for (uint32_t b : {0u, 1u, 2u * 0x3F, 2u * 0x3F + 1}) written[b] = expected[b];  // control and checksum words
  EXPECT_TRUE(written == expected);
  EXPECT_TRUE(std::equal(Flash().begin() + 0x20000, Flash().end(), image.begin() + 0x20000));
  std::vector<uint16_t> words(sim::aq::kSrWords);
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = word(bank + 2 * i);
  EXPECT_EQ(sim::aq::VerifySrChecksum(words.data(), sim::aq::kSrWords), sim::aq::kChecksumTarget);
}

struct FlashRoadCase {
  const char *name;
  json extra;
};

// Each width of a flash read gives the flash's bytes, low byte first, at
// any offset, on each road to the flash: the firmware's NVM read, the
// serial lines of a blank NVM and the flash window.
TEST_F(NvmSlotsTest, FlashReadsOfEachWidthGiveTheFlashBytes) {
  // clang-format off
  const FlashRoadCase cases[] = {
      {"through the firmware", json::object()},
      {"over the serial lines", {{"nvm_blank", "no-firmware"}}},
      {"through the window", {{"registers", {{"0xBE484", "0x188"}}}}},
  };
  // clang-format on
  const uint32_t offsets[] = {2 * factory::MacWord(1) + 1, 2 * 0x1234 + 3, 0x20000 + 966};
  for (const FlashRoadCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen(c.extra);
    ASSERT_NE(h, 0u);
    const std::span<uint8_t> flash = Flash();
    for (uint32_t at : offsets) {
      SCOPED_TRACE(at);
      uint8_t byte = 0;
      uint16_t half = 0;
      uint32_t whole = 0;
      ASSERT_EQ(NalReadFlash8(h, at, &byte), 0u);
      ASSERT_EQ(NalReadFlash16(h, at, &half), 0u);
      ASSERT_EQ(NalReadFlash32(h, at, &whole), 0u);
      EXPECT_EQ(byte, flash[at]);
      EXPECT_EQ(half, flash[at] | flash[at + 1] << 8);
      EXPECT_EQ(whole,
                flash[at] | flash[at + 1] << 8 | flash[at + 2] << 16 | static_cast<uint32_t>(flash[at + 3]) << 24);
    }
  }
}

// A debug firmware leaves the flash to the flash controller: writes of each
// width program their bytes, low byte first, and nothing beside them.
TEST_F(NvmSlotsTest, FlashWritesOfEachWidthProgramTheirBytes) {
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"registers", {{"0x78E8C", "0x1"}}}});
  ASSERT_NE(h, 0u);
  ASSERT_EQ(_NalI40eGetFlashMode(h), NAL_FLASH_MODE_DEBUG);
  const uint32_t at = 0x3F0001;  // erased
  std::vector<uint8_t> expected = FlashCopy();
  ASSERT_EQ(NalWriteFlash8(h, at, 0x81), 0u);
  ASSERT_EQ(NalWriteFlash16(h, at + 1, 0x9382), 0u);
  ASSERT_EQ(NalWriteFlash32(h, at + 3, 0xB7A69584), 0u);
  const uint8_t bytes[] = {0x81, 0x82, 0x93, 0x84, 0x95, 0xA6, 0xB7};
  std::copy(std::begin(bytes), std::end(bytes), expected.begin() + at);
  EXPECT_TRUE(FlashCopy() == expected);
}

struct ETrackCase {
  const char *name;
  json faults;
  bool written;
};

// An ETrack written reaches the flash with the checksum; a lost commit is a
// failure, and the board keeps its old one.
TEST_F(NvmSlotsTest, AnETrackWrittenIsCommittedWithTheChecksum) {
  // clang-format off
  const ETrackCase cases[] = {
      {"committed", json::array(), true},
      {"the checksum and commit lost", {{{"kind", "lost-writes"}, {"writes", 2}}}, false},
  };
  // clang-format on
  for (const ETrackCase &c : cases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = X710Layout();
    layout.nvm = std::string("etrack-") + c.name + ".bin";
    layout.faults = c.faults;
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    const uint32_t old = static_cast<uint32_t>(factory::kETrackHigh) << 16 | factory::kETrackLow;
    EXPECT_EQ(Table(h).NalWriteETrackId(h, 0x8000C0DE) == 0u, c.written);
    Stop();
    layout.faults = json::array();
    Boot(layout);
    Ctl().PowerCycle();
    h = Open();
    ASSERT_NE(h, 0u);
    uint32_t id = 0;
    ASSERT_EQ(NalReadETrackId(h, &id), 0u);
    EXPECT_EQ(id, c.written ? 0x8000C0DEu : old);
    EXPECT_TRUE(CommittedChecksumValid());
  }
}

struct VersionCase {
  const char *name;
  WordValues words;
  const char *text;
};

// The NVM version text: version word 0x18, and the map version of word 0x29
// or, where that word reads 0xFAFA, of words 0x22 and 0x21; the same from
// the device and from an image holding those words.
TEST_F(NvmSlotsTest, TheVersionTextComesFromTheVersionAndMapWords) {
  // clang-format off
  const VersionCase cases[] = {
      {"the factory words", {}, "6.01 MAP2.11"},
      {"other words", {{0x18, 0x7A12}, {0x29, 0x3045}}, "7.12 MAP3.45"},
      {"the map version in words 0x22 and 0x21", {{0x29, 0xFAFA}, {0x22, 0x0004}, {0x21, 0x0C27}}, "6.01 MAP4.27"},
  };
  // clang-format on
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = OpenBoard(std::string("version-") + c.name + ".bin", c.words);
    ASSERT_NE(h, 0u);
    char device[64] = {}, image[64] = {};
    ASSERT_EQ(_NalI40eGetNvmVersionString(h, device), 0u);
    EXPECT_STREQ(device, c.text);
    std::vector<uint16_t> words = ShadowRam(true);
    for (const auto &[word, value] : c.words) words[word] = value;
    Stop();
    ControllerLayout factoryBoard = X710Layout();  // the image's words, read by a board that holds the factory ones
    factoryBoard.nvm = "version-factory-board.bin";
    Boot(factoryBoard);
    h = Open();
    ASSERT_NE(h, 0u);
    ASSERT_EQ(_NalI40eGetImageNvmVersionString(h, words.data(), static_cast<uint32_t>(words.size()), image), 0u);
    EXPECT_STREQ(image, c.text);
  }
}

struct OwnAddressCase {
  const char *name;
  uint32_t type;
  uint32_t word;  // where function 1's address of the type lives
};

// A function's own address of a type goes where that function's index of
// the type lives: the PF's LAN and SAN addresses by its PF number, the
// manageability address at index 0; after the checksum update it outlasts a
// power cycle, and function 0's is untouched.
TEST_F(NvmSlotsTest, AFunctionWritesItsOwnAddressOfEachType) {
  // clang-format off
  const OwnAddressCase cases[] = {
      {"LAN", 0, factory::MacWord(1)},
      {"SAN", 1, factory::SanWord(1)},
      {"manageability", 2, factory::BmcWord(0)},
  };
  // clang-format on
  for (const OwnAddressCase &c : cases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = X710Layout();
    layout.nvm = std::string("own-") + c.name + ".bin";
    Boot(layout);
    NAL_ADAPTER_HANDLE h = Open(1);
    ASSERT_NE(h, 0u);
    std::vector<uint16_t> expected = ShadowRam(true);
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(NalWriteMacAddressToEeprom(h, c.type, mac), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    Stop();
    Boot(layout);
    Ctl().PowerCycle();
    std::vector<uint16_t> committed = ShadowRam(true);
    for (uint32_t i = 0; i < 3; ++i) expected[c.word + i] = static_cast<uint16_t>(mac[2 * i] | mac[2 * i + 1] << 8);
    expected[0x3F] = committed[0x3F];
    EXPECT_TRUE(committed == expected);
    EXPECT_TRUE(CommittedChecksumValid());
  }
}

// On a blank NVM the checksum is calculated from the flash bank itself
// (here through the flash window):
// every word but the checksum word and 1024 bytes from the start of the VPD
// and PCIe ALT areas.
TEST_F(NvmSlotsTest, TheBlankChecksumIsTheBanksSumWithoutTheAreasLeftOut) {
  // clang-format off
  const ChecksumCase cases[] = {
      {"the factory bank", 0, false},
      {"the VPD area's last word", factory::kVpdPointer + 511u, false},
      {"the word after the VPD area", factory::kVpdPointer + 512u, true},
      {"the word before the PCIe ALT area", factory::kAltPointer - 1u, true},
      {"the PCIe ALT area's first word", factory::kAltPointer, false},
      {"a word of the pattern", 0x4321, true},
  };
  // clang-format on
  NAL_ADAPTER_HANDLE h = BootAndOpen({{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x188"}}}});
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = FlashCopy();
  for (const ChecksumCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(before.begin(), before.end(), Flash().begin());
    if (c.word) Flash()[2 * c.word] ^= 0x24;
    std::vector<uint16_t> bank(sim::aq::kSrWords);
    for (uint32_t i = 0; i < bank.size(); ++i)
      bank[i] = static_cast<uint16_t>(Flash()[2 * i] | Flash()[2 * i + 1] << 8);
    uint16_t checksum = 0;
    ASSERT_EQ(_NalI40eBlankFlashCalculateChecksum(h, &checksum), 0u);
    EXPECT_EQ(checksum, sim::aq::ComputeSrChecksum(bank.data(), sim::aq::kSrWords));
    EXPECT_EQ(checksum != bank[0x3F], c.counted);
  }
}

}  // namespace
}  // namespace x710test
