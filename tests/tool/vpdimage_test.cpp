// The VPD image byte for byte, its checksum and the two layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vpdtool/vpdimage.h"
#include "tests/tool/value_record.h"

namespace {

using tooltest::Values;

// The buffer starts as 0xEE rather than zero, so a byte the builder fails to write shows up in a
// comparison instead of passing for a zero.
std::vector<uint8_t> Build(const VPD_VALUE_RECORD &values, uint16_t ports, const MAC_SLOTS macs,
                           const char *version = "1.23 0x80001234") {
  std::vector<uint8_t> image(VPD_IMAGE_SIZE, 0xEE);
  BuildVpdImage(image.data(), version, ports, values, macs);
  return image;
}

// Takes an explicit count, so zero bytes inside the range are kept. Nothing checks the range: from
// + count must stay within the image.
std::string Bytes(const std::vector<uint8_t> &image, size_t from, size_t count) {
  return std::string(reinterpret_cast<const char *>(image.data()) + from, count);
}

// Adds bytes 0x00 to 0xB8 modulo 256, including the checksum byte at 0xB8 itself, so a correct
// image gives 0. The bytes behind 0xB8 do not take part.
uint8_t SumThroughChecksum(const std::vector<uint8_t> &image) {
  uint8_t sum = 0;
  for (size_t i = 0; i <= 0xB8; i++) sum = static_cast<uint8_t>(sum + image[i]);
  return sum;
}

// The words are in octet order already: 0x001B, 0x21AA, 0xBBCC print as 001B21AABBCC without a
// swap.
constexpr MAC_SLOTS kOneMac = {{0x001B, 0x21AA, 0xBBCC}, {0}, {0}, {0}};

// The whole image of the worked example, written out independently of the
// builder's layout table.
std::vector<uint8_t> ExpectedExample() {
  std::string s;
  // The explicit length 3 keeps the zero byte, at which a plain C string would end. 0x1A is 26,
  // the length of the identifier string, stored low byte first.
  s += std::string("\x82\x1A\x00", 3) + "Korvanthel Network Adapter";
  // 0x99 is 153 bytes, counted from the PN keyword at 0x20 through the checksum byte at 0xB8: 0x20
  // + 0x99 = 0xB9, where the next resource starts.
  s += std::string("\x90\x99\x00", 3);
  s += "PN" + std::string(1, 32) + "AB" + std::string(30, ' ');
  s += "V0" + std::string(1, 15) + "1.23 0x80001234";
  s += "V1" + std::string(1, 6) + "1.0   ";
  s += "SN" + std::string(1, 20) + "S1" + std::string(18, ' ');
  s += "VA" + std::string(1, 1) + "1";
  s += "V2" + std::string(1, 12) + "001B21AABBCC";
  s += "V3" + std::string(1, 12) + std::string(12, ' ');
  s += "V4" + std::string(1, 12) + std::string(12, ' ');
  s += "V5" + std::string(1, 12) + std::string(12, ' ');
  s += "RV" + std::string(1, 1);
  // Everything before the checksum must be exactly 0xB8 bytes long, or the byte appended next
  // lands at the wrong offset. It is an EXPECT because gtest's fatal ASSERT macros do not compile
  // in a function that returns a value.
  EXPECT_EQ(s.size(), 0xB8u);
  uint8_t sum = 0;
  for (char c : s) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  // The checksum is the negated sum modulo 256: a sum of 0x30 gives 0xD0, and a sum of 0 gives
  // 0x100, which the cast cuts to 0.
  s += static_cast<char>(static_cast<uint8_t>(0x100 - sum));
  // Length 5 covers the keyword VB, its length byte and two zero bytes. The 0x78 end tag and the
  // last zero lie outside the resource, and none of this is summed.
  s += std::string("\x91\x05\x00", 3) + "VB" + std::string("\x02\x00\x00\x78\x00", 5);
  EXPECT_EQ(s.size(), VPD_IMAGE_SIZE);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(VpdImage, WorkedExampleByteForByte) {
  std::vector<uint8_t> image = Build(Values("AB", "1.0", "S1"), 1, kOneMac);
  EXPECT_EQ(image, ExpectedExample());
  // The comparison above covers these bytes too; the slices pin each field's offset, so that a
  // failure names the field that moved.
  EXPECT_EQ(Bytes(image, 0x23, 32), "AB" + std::string(30, ' '));
  EXPECT_EQ(Bytes(image, 0x46, 15), "1.23 0x80001234");
  EXPECT_EQ(Bytes(image, 0x58, 6), "1.0   ");
  EXPECT_EQ(image[0x78], '1');
  EXPECT_EQ(Bytes(image, 0x7C, 12), "001B21AABBCC");
  EXPECT_EQ(Bytes(image, 0x8B, 12) + Bytes(image, 0x9A, 12) + Bytes(image, 0xA9, 12), std::string(36, ' '));
  EXPECT_EQ(SumThroughChecksum(image), 0);
}

TEST(VpdImage, EmptyPartNumberStaysZeroWithKeyword) {
  std::vector<uint8_t> image = Build(Values("", "1.0", "S1"), 1, kOneMac);
  EXPECT_EQ(Bytes(image, 0x20, 3), std::string("PN\x20", 3));
  // An empty part number gives zeros, not the spaces that pad a shorter one. As the buffer began
  // as 0xEE, the builder must have written them.
  EXPECT_EQ(Bytes(image, 0x23, 32), std::string(32, '\0'));
  EXPECT_EQ(SumThroughChecksum(image), 0);
}

TEST(VpdImage, FullWidthValuesFillFieldsExactly) {
  // Each array is filled to its last byte, leaving no terminating zero in it, so the builder has
  // to stop at the field width by itself.
  VPD_VALUE_RECORD v;
  std::memset(v.PartNumber, 'P', sizeof(v.PartNumber));
  std::memset(v.PcbVersion, 'B', sizeof(v.PcbVersion));
  std::memset(v.SerialNumber, 'S', sizeof(v.SerialNumber));
  std::vector<uint8_t> image = Build(v, 1, kOneMac);
  EXPECT_EQ(Bytes(image, 0x23, 32), std::string(32, 'P'));
  // The part number ends at 0x23 + 32 = 0x43, so this checks that the keyword and length right
  // behind a full field are intact. The SN and VA checks below do the same for the next two
  // values.
  EXPECT_EQ(Bytes(image, 0x43, 3), std::string("V0\x0F", 3));
  EXPECT_EQ(Bytes(image, 0x58, 6), std::string(6, 'B'));
  EXPECT_EQ(Bytes(image, 0x5E, 3), std::string("SN\x14", 3));
  EXPECT_EQ(Bytes(image, 0x61, 20), std::string(20, 'S'));
  EXPECT_EQ(Bytes(image, 0x75, 3), std::string("VA\x01", 3));
  EXPECT_EQ(SumThroughChecksum(image), 0);
}

TEST(VpdImage, FourPortsFillEveryMacField) {
  // The last address holds a zero word and a small one, which shows that each word keeps its
  // leading zeros and takes four digits.
  const MAC_SLOTS macs = {
      {0x0011, 0x2233, 0x4455}, {0x0011, 0x2233, 0x4456}, {0xA0B1, 0xC2D3, 0xE4F5}, {0xFFFF, 0x0000, 0x0001}};
  std::vector<uint8_t> image = Build(Values("AB", "", ""), 4, macs);
  EXPECT_EQ(image[0x78], '4');
  EXPECT_EQ(Bytes(image, 0x7C, 12), "001122334455");
  EXPECT_EQ(Bytes(image, 0x8B, 12), "001122334456");
  EXPECT_EQ(Bytes(image, 0x9A, 12), "A0B1C2D3E4F5");
  EXPECT_EQ(Bytes(image, 0xA9, 12), "FFFF00000001");
  EXPECT_EQ(SumThroughChecksum(image), 0);
}

TEST(VpdImage, PortCountDecidesWhichMacFieldsAreFilled) {
  const MAC_SLOTS macs = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  // Starts at 0 on purpose: the count digit is then '0', yet the first MAC field is still filled.
  // Each further field needs its own port, and one without a port holds spaces even though its
  // slot has words.
  for (uint16_t ports = 0; ports <= 4; ports++) {
    std::vector<uint8_t> image = Build(Values("", "", ""), ports, macs);
    EXPECT_EQ(image[0x78], '0' + ports);
    EXPECT_EQ(Bytes(image, 0x7C, 12), "000100020003") << ports;  // LAN1 always
    EXPECT_EQ(Bytes(image, 0x8B, 12), ports >= 2 ? "000400050006" : std::string(12, ' ')) << ports;
    EXPECT_EQ(Bytes(image, 0x9A, 12), ports >= 3 ? "000700080009" : std::string(12, ' ')) << ports;
    EXPECT_EQ(Bytes(image, 0xA9, 12), ports >= 4 ? "000A000B000C" : std::string(12, ' ')) << ports;
  }
}

// A port's address is printed whatever its words are, so an all-zero slot gives digits, unlike the
// spaces of a field beyond the port count.
TEST(VpdImage, UnfilledFirstSlotGivesTwelveZeros) {
  const MAC_SLOTS none = {};
  std::vector<uint8_t> image = Build(Values("", "", ""), 1, none);
  EXPECT_EQ(Bytes(image, 0x7C, 12), "000000000000");
}

TEST(VpdImage, ValuesAreNotFormats) {
  // Were a value used as a printf format, "%%" would shrink to one character and "%s%n%x" would
  // look for arguments that do not exist. Each must arrive unchanged, with spaces behind the short
  // ones.
  std::vector<uint8_t> image = Build(Values("%s%n%x", "%d", "%%"), 1, kOneMac);
  EXPECT_EQ(Bytes(image, 0x23, 6), "%s%n%x");
  EXPECT_EQ(Bytes(image, 0x58, 6), "%d    ");
  EXPECT_EQ(Bytes(image, 0x61, 4), "%%  ");
}

TEST(VpdImage, ChecksumOfAnyContentsZeroesTheSum) {
  std::vector<uint8_t> image(VPD_IMAGE_SIZE);
  // The pattern leaves 0xA3 at 0xB8 (184 * 37 + 11 = 6819, modulo 256). The calculation must leave
  // that old byte out, or the final sum would not be 0.
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 37 + 11);
  image[0xB8] = CalculateVpdChecksum(image.data());
  EXPECT_EQ(SumThroughChecksum(image), 0);
}

TEST(VpdImage, CopyPaddedFillsWithSpaces) {
  uint8_t field[8];
  // The field is two bytes longer than the width passed below; those two must stay 0xAA, which
  // exposes a write past the width.
  std::memset(field, 0xAA, sizeof(field));
  CopyPadded("abc", field, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(field), 8), std::string("abc   \xAA\xAA", 8));
  CopyPadded("", field, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(field), 6), std::string(6, ' '));
  // Longer text is cut at the width and gets no terminator: byte 6 is still 0xAA, not zero.
  CopyPadded("abcdefghij", field, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(field), 8), std::string("abcdef\xAA\xAA", 8));
}

struct ImageVersionCase {
  uint16_t version, high, low;
  const char *text;
};

// The top digit of the version is printed in lowercase, then the low byte as two uppercase digits;
// bits 8 to 11 are dropped, so 0xAB0C gives a.0C. That makes 4 + 1 + 10 = 15 characters, the width
// of the V0 field.
TEST(VpdImage, NvmVersionTextIsAlwaysFifteenCharacters) {
  const ImageVersionCase cases[] = {{0x1023, 0x8000, 0x1234, "1.23 0x80001234"},
                                    {0xF0FF, 0xFFFF, 0xFFFF, "f.FF 0xFFFFFFFF"},
                                    {0x0000, 0x0000, 0x0000, "0.00 0x00000000"},
                                    {0xAB0C, 0x00A1, 0xB2C3, "a.0C 0x00A1B2C3"}};
  for (const ImageVersionCase &c : cases) {
    char text[NVM_VERSION_TEXT_SIZE];
    FormatNvmVersionText(c.version, c.high, c.low, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(VpdImage, MacWordsSwapIntoOctetOrder) {
  uint16_t words[3] = {0x1B00, 0xAA21, 0xCCBB};
  // Swaps the two bytes of each word in place: 0x1B00 becomes 0x001B. Without this step the text
  // would read 1B00AA21CCBB.
  SwapMacWords(words);
  char text[13];
  FormatMacText(words, text);
  EXPECT_STREQ(text, "001B21AABBCC");
}

TEST(VpdImage, LengthByteSelectsLayout) {
  std::vector<uint8_t> image = Build(Values("AB", "", ""), 1, kOneMac);
  EXPECT_FALSE(IsOldVpdImage(image.data()));
  // Offset 0x22 is the length byte of PN. 0x10, the old 16-byte part number, selects the old
  // layout; the built 0x20 and an erased 0xFF do not.
  image[0x22] = 0x10;
  EXPECT_TRUE(IsOldVpdImage(image.data()));
  image[0x22] = 0xFF;
  EXPECT_FALSE(IsOldVpdImage(image.data()));
}

TEST(VpdImage, OldLayoutLiesSixteenBytesEarlier) {
  const VPD_FIELD *current = &VpdCurrentLayout.NvmVersion;
  const VPD_FIELD *old = &VpdOldLayout.NvmVersion;
  // The loop walks both layouts as arrays of VPD_FIELD from NvmVersion on, leaving out one field,
  // the part number. This holds as long as VPD_LAYOUT consists of such fields alone and PartNumber
  // comes first; a member of another type would break it.
  const size_t fields = (sizeof(VPD_LAYOUT) - sizeof(VPD_FIELD)) / sizeof(VPD_FIELD);
  for (size_t i = 0; i < fields; i++) {
    EXPECT_EQ(old[i].Keyword + 16, current[i].Keyword) << i;
    EXPECT_EQ(old[i].Value + 16, current[i].Value) << i;
    EXPECT_EQ(old[i].Width, current[i].Width) << i;
  }
  EXPECT_EQ(VpdOldLayout.PartNumber.Width, 16);
  // The shift comes from the part number being 16 bytes shorter: 0xBC - 0x10 = 0xAC here, and 0x61
  // - 0x10 = 0x51 for the serial number.
  EXPECT_EQ(VpdOldLayout.SlotInfo.Keyword, 0xAC);
  EXPECT_EQ(VpdOldLayout.SerialNumber.Value, 0x51);
}

// Every current-layout field matches where the builder put its keyword.
TEST(VpdImage, LayoutTableMatchesBuiltImage) {
  std::vector<uint8_t> image = Build(Values("AB", "1", "2"), 4, kOneMac);
  struct {
    const VPD_FIELD *field;
    const char *keyword;
  } rows[] = {{&VpdCurrentLayout.PartNumber, "PN"}, {&VpdCurrentLayout.NvmVersion, "V0"},
              {&VpdCurrentLayout.PcbVersion, "V1"}, {&VpdCurrentLayout.SerialNumber, "SN"},
              {&VpdCurrentLayout.LanCount, "VA"},   {&VpdCurrentLayout.Mac[0], "V2"},
              {&VpdCurrentLayout.Mac[1], "V3"},     {&VpdCurrentLayout.Mac[2], "V4"},
              {&VpdCurrentLayout.Mac[3], "V5"},     {&VpdCurrentLayout.SlotInfo, "VB"}};
  for (auto &row : rows) {
    EXPECT_EQ(Bytes(image, row.field->Keyword, 2), row.keyword);
    // An entry is a two-byte keyword, a length byte and then the value: PN at 0x20 has its length
    // at 0x22 and its value at 0x23.
    EXPECT_EQ(image[row.field->Keyword + 2], row.field->Width) << row.keyword;
    EXPECT_EQ(row.field->Value, row.field->Keyword + 3) << row.keyword;
  }
}

// What a damaged image is, as any VPD reader sees it; the tool's own image
// is whole.
TEST(VpdDamage, NamesWhatIsWrong) {
  // Each case overwrites one byte of a freshly built image. The "whole" case writes the 0x82 that
  // is there already, so it changes nothing.
  struct Case {
    const char *name;
    size_t at;
    uint8_t value;
    std::string damage;  // "" for none
  };
  // clang-format off
  const Case cases[] = {
      {"whole", 0, 0x82, ""},
      {"RV checksum", 0x24, 'X', "the RV checksum is wrong"},  // a part-number byte
      {"unknown tag", 0x00, 0x84, "unknown resource tag 0x84"},
      {"length past the area", 0x01, 0xF0, "the length of resource 0x82 runs past the area"},
      {"keyword past its resource", 0x22, 0xF0, "the length of a keyword runs past resource 0x90"},
      // One byte of the identifier string: the dump shows the empty form,
      // as of an erased area, and this says it is not one.
      {"identifier string", 0x03, 'k', "the identifier string is not \"Korvanthel Network Adapter\""},
      {"identifier string's last byte", 0x1C, 0xFF, "the identifier string is not \"Korvanthel Network Adapter\""},
  };
  // clang-format on
  for (const Case &c : cases) {
    std::vector<uint8_t> image = Build(Values("PN-1", "A01", "S1"), 1, kOneMac);
    image[c.at] = c.value;
    char why[80] = "";
    // The size is given in bytes, twice the count of 16-bit words.
    const char *damage = FindVpdDamage(image.data(), 2 * VPD_IMAGE_WORDS, why, sizeof why);
    EXPECT_EQ(damage == nullptr ? std::string() : std::string(damage), c.damage) << c.name;
  }
}

// An area that holds nothing is not damaged; one that holds anything else
// without the identifier is.
TEST(VpdDamage, ErasedAreaHoldsNoDamage) {
  // clang-format off
  const std::pair<uint8_t, const char *> cases[] = {
      {0xFF, nullptr},
      {0x00, "the identifier string is not \"Korvanthel Network Adapter\""},
  };
  // clang-format on
  for (const auto &[fill, damage] : cases) {
    // The area is larger than what is examined: the search gets its first 2 * VPD_IMAGE_WORDS
    // bytes.
    std::vector<uint8_t> area(VPD_BUFFER_SIZE, fill);
    char why[80] = "";
    const char *found = FindVpdDamage(area.data(), 2 * VPD_IMAGE_WORDS, why, sizeof why);
    // A null result means no damage. It is replaced by a marker text, since a std::string must not
    // be built from a null pointer.
    EXPECT_EQ(found == nullptr ? std::string("(none)") : std::string(found),
              damage == nullptr ? std::string("(none)") : std::string(damage));
  }
}

}  // namespace
