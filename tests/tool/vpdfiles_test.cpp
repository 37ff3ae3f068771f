// VPDInfo.txt, VPDbin.bin and the DAT files: exact formats, imports, and what
// operators' files may hold.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/vpd_decode.h"
#include "tests/tool/fake_nic.h"
#include "vpdtool/vpdfiles.h"
#include "tests/tool/value_record.h"

namespace {

using tooltest::Field;
using tooltest::Padded;
using tooltest::Values;

using tooltest::CaptureOutput;
using tooltest::ScratchDirectory;

std::vector<uint8_t> Image(const VPD_VALUE_RECORD &values, uint16_t ports = 2) {
  const MAC_SLOTS macs = {{0x001B, 0x21AA, 0xBBCC}, {0x001B, 0x21AA, 0xBBCD}, {0}, {0}};
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0xFF);
  BuildVpdImage(image.data(), "1.23 0x80001234", ports, values, macs);
  return image;
}

const char kExampleInfo[] =
    "ID                                 : Korvanthel Network Adapter\n"
    "Part Number       - Tag: PN  String: AB                              \n"
    "PCB Version       - Tag: V1  String: 1.0   \n"
    "Serial Number     - Tag: SN  String: S1                  \n"
    "EEPROM Version    - Tag: V0  String: 1.23 0x80001234\n"
    "Total LAN         - Tag: VA  String: 2\n"
    "LAN1 MAC Address  - Tag: V2  String: 001B21AABBCC\n"
    "LAN2 MAC Address  - Tag: V3  String: 001B21AABBCD\n"
    "LAN3 MAC Address  - Tag: V4  String:             \n"
    "LAN4 MAC Address  - Tag: V5  String:             \n"
    "NIC Slot Info     - Tag: VB  Type  : 0x00   Id  : 0x00\n"
    "\n";

TEST(VpdInfo, DumpOfBuiltImage) {
  ScratchDirectory dir;
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  std::string out = CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  EXPECT_EQ(out, "VPD.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt"), kExampleInfo);
}

TEST(VpdInfo, ClearedAreaShowsEmptyForm) {
  ScratchDirectory dir;
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0xFF);
  CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  EXPECT_EQ(dir.Read("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
}

TEST(VpdInfo, OtherIdentifierShowsEmptyForm) {
  ScratchDirectory dir;
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  image[0x03] = 'k';
  CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  EXPECT_EQ(dir.Read("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
}

TEST(VpdInfo, OldLayoutDump) {
  ScratchDirectory dir;
  // An old image: the same fields with a 16-byte part number.
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0);
  std::vector<uint8_t> current = Image(Values("AB", "1.0", "S1"), 4);
  std::memcpy(image.data(), current.data(), 0x23);
  image[0x22] = 0x10;
  std::memcpy(image.data() + 0x23, "OLDPART         ", 16);
  std::memcpy(image.data() + 0x33, current.data() + 0x43, VPD_IMAGE_SIZE - 0x43);
  ASSERT_TRUE(IsOldVpdImage(image.data()));
  std::string out = CaptureOutput([&] { EXPECT_TRUE(DumpOldVpdInfo(image.data(), "VPDInfo.txt")); });
  EXPECT_EQ(out, "OldVPD.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt"),
            "ID                                 : Korvanthel Network Adapter\n"
            "Part Number       - Tag: PN  String: OLDPART         \n"
            "PCB Version       - Tag: V1  String: 1.0   \n"
            "Serial Number     - Tag: SN  String: S1                  \n"
            "EEPROM Version    - Tag: V0  String: 1.23 0x80001234\n"
            "Total LAN         - Tag: VA  String: 4\n"
            "LAN1 MAC Address  - Tag: V2  String: 001B21AABBCC\n"
            "LAN2 MAC Address  - Tag: V3  String: 001B21AABBCD\n"
            "LAN3 MAC Address  - Tag: V4  String: 000000000000\n"
            "LAN4 MAC Address  - Tag: V5  String: 000000000000\n"
            "NIC Slot Info     - Tag: VB  Type  : 0x00   Id  : 0x00\n"
            "\n");
}

TEST(VpdInfo, DirectoryInTheWayIsReported) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.Path() + "/VPDInfo.txt");
  std::filesystem::create_directory(dir.Path() + "/VPDbin.bin");
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  std::string out = CaptureOutput([&] {
    EXPECT_FALSE(DumpVpdInfo(image.data(), "VPDInfo.txt"));
    EXPECT_FALSE(WriteVpdBinFile(image.data(), "VPDbin.bin"));
  });
  EXPECT_EQ(out, "VPD.\nError creating file VPDInfo.txt.\nError creating file VPDbin.bin.\n");
}

TEST(VpdBin, HoldsTheImageBytes) {
  ScratchDirectory dir;
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  EXPECT_TRUE(WriteVpdBinFile(image.data(), "VPDbin.bin"));
  EXPECT_EQ(dir.Read("VPDbin.bin"), std::string(image.begin(), image.begin() + VPD_IMAGE_SIZE));
}

// ---- Import of typed values ------------------------------------------------------

TEST(ImportValues, DumpThenImportReproducesFullWidthValues) {
  ScratchDirectory dir;
  const std::string pn(32, 'P'), pcb = "ABCDEF", sn(20, 'S');
  std::vector<uint8_t> image = Image(Values(pn, pcb, sn));
  CaptureOutput([&] { DumpVpdInfo(image.data(), "VPDInfo.txt"); });
  VPD_VALUE_RECORD v = Values("", "", "");
  EXPECT_TRUE(ImportVpdValues("VPDInfo.txt", &v));
  EXPECT_EQ(Field(v.PartNumber, 32), pn);
  EXPECT_EQ(Field(v.PcbVersion, 6), pcb);
  EXPECT_EQ(Field(v.SerialNumber, 20), sn);
}

struct ImportCase {
  const char *name;
  std::string contents;
  bool vpd_file;
  std::string pn, pcb, sn;  // whole fields
  std::string printed;
};

class ImportValues : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportValues, ParsesLines) {
  const ImportCase &c = GetParam();
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", c.contents);
  VPD_VALUE_RECORD v = Values("old", "old", "old");
  bool result = false;
  std::string out = CaptureOutput([&] { result = ImportVpdValues("VPDInfo.txt", &v); });
  EXPECT_EQ(result, c.vpd_file);
  EXPECT_EQ(out, c.printed);
  EXPECT_EQ(Field(v.PartNumber, 32), c.pn);
  EXPECT_EQ(Field(v.PcbVersion, 6), c.pcb);
  EXPECT_EQ(Field(v.SerialNumber, 20), c.sn);
}

const std::string kId = "ID                                 : Korvanthel Network Adapter\n";
const std::string kNotVpd = "VPDInfo.txt is not a correct VPD file.\n";

const std::string kPn = "Part Number       - Tag: PN  String: ";
const std::string kPcb = "PCB Version       - Tag: V1  String: ";
const std::string kSn = "Serial Number     - Tag: SN  String: ";
// A refused file: nothing of it is taken.
std::string Refused(int line, const std::string &why) {
  return "VPDInfo.txt line " + std::to_string(line) + ": " + why + ".\n";
}
const std::string kNoValue = "VPDInfo.txt: it gives no part number, PCB version or serial number.\n";
const std::string kNotPrintable = "the value holds a character that is not printable";

INSTANTIATE_TEST_SUITE_P(
    Files, ImportValues,
    testing::Values(
        ImportCase{"Example", kExampleInfo, true, "AB" + std::string(30, ' '), "1.0   ", "S1" + std::string(18, ' '), ""},
        ImportCase{"CrLfLineEnds", kId + kPn + "AB\r\n" + kPcb + "1.0\r\n" + kSn + "S1\r\n", true, Padded("AB", 32),
                   Padded("1.0", 6), Padded("S1", 20), ""},
        ImportCase{"CrLineEnds", kId + kPn + "AB\r" + kPcb + "1.0\r" + kSn + "S1\r", true, Padded("AB", 32),
                   Padded("1.0", 6), Padded("S1", 20), ""},
        ImportCase{"PercentSigns", kId + kPn + "50%s%n%d\n", true, Padded("50%s%n%d", 32), Padded("old", 6),
                   Padded("old", 20), ""},
        ImportCase{"NoIdentifierStillChangesFields", kPn + "XY\n" + kSn + "Z9\n", false, Padded("XY", 32),
                   Padded("old", 6), Padded("Z9", 20), kNotVpd},
        ImportCase{"EmptyFile", "", false, Padded("old", 32), Padded("old", 6), Padded("old", 20), kNotVpd},
        ImportCase{"OnlyTheIdentifier", kId, false, Padded("old", 32), Padded("old", 6), Padded("old", 20), kNoValue},
        ImportCase{"TagWithoutString", kId + "Part Number - Tag: PN  Value: AB\nTag: SN String:X\n", false,
                   Padded("old", 32), Padded("old", 6), Padded("old", 20), kNoValue},
        ImportCase{"FullWidthValues", kId + kPn + std::string(32, 'A') + "\n" + kPcb + "123456\n" + kSn +
                                          std::string(20, 'B') + "\n",
                   true, std::string(32, 'A'), "123456", std::string(20, 'B'), ""},
        ImportCase{"PartNumberTooLong", kId + kSn + "FIRST\n" + kPn + std::string(200, 'A') + "\n", false,
                   Padded("old", 32), Padded("old", 6), Padded("old", 20),
                   Refused(3, "the part number is longer than 32 characters")},
        ImportCase{"PcbVersionTooLong", kId + kPcb + "1234567\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, "the PCB version is longer than 6 characters")},
        ImportCase{"SerialNumberTooLong", kId + kSn + std::string(21, 'S') + "\n", false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20), Refused(2, "the serial number is longer than 20 characters")},
        ImportCase{"LineLongerThanAnyField", kId + kSn + std::string(400, 'S') + "\n", false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20), Refused(2, "the serial number is longer than 20 characters")},
        // A field is a line that begins with its name: a key inside another
        // line (here at column 237) is not one.
        ImportCase{"KeyInsideAnotherLine", kId + std::string(236, 'x') + kPn + "JUNK\n" + kSn + "S1\n", true,
                   Padded("old", 32), Padded("old", 6), Padded("S1", 20), ""},
        ImportCase{"ZeroByte", kId + kSn + std::string("A\0B\n", 4), false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"ControlCharacter", kId + kPcb + "A\tB\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"ByteAbove0x7E", kId + kPn + "AB\xFF\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"IdentifierAnywhereInLine", "xx Korvanthel Network Adapter yy\n" + kSn + "S2\n", true,
                   Padded("old", 32), Padded("old", 6), Padded("S2", 20), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportValuesFile, MissingFile) {
  ScratchDirectory dir;
  VPD_VALUE_RECORD v = Values("old", "", "");
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v)); });
  EXPECT_EQ(out, "Error reading file VPDInfo.txt.\n");
}

TEST(ImportValuesFile, DirectoryOfThatName) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.Path() + "/VPDInfo.txt");
  VPD_VALUE_RECORD v = Values("old", "", "");
  MAC_SLOTS slots = {};
  std::string out = CaptureOutput([&] {
    EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v));
    EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots));
  });
  EXPECT_EQ(out, "Error reading file VPDInfo.txt.\nError reading file VPDInfo.txt.\n");
}

// ---- Import of LAN addresses -----------------------------------------------------------

TEST(ImportMacs, TakesAllFourFieldsAsTheyStand) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", kId +
                               "LAN1 MAC Address  - Tag: V2  String: 001B21AABBCC\n"
                               "LAN2 MAC Address  - Tag: V3  String: a0b1c2d3e4f5\r\n"
                               "LAN3 MAC Address  - Tag: V4  String:             \n"
                               "LAN4 MAC Address  - Tag: V5  String: 12\n");
  MAC_SLOTS slots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  EXPECT_TRUE(ImportLanMacs("VPDInfo.txt", slots));
  EXPECT_EQ(std::vector<uint16_t>(slots[0], slots[0] + 3), (std::vector<uint16_t>{0x001B, 0x21AA, 0xBBCC}));
  EXPECT_EQ(std::vector<uint16_t>(slots[1], slots[1] + 3), (std::vector<uint16_t>{0xA0B1, 0xC2D3, 0xE4F5}));
  EXPECT_EQ(std::vector<uint16_t>(slots[2], slots[2] + 3), (std::vector<uint16_t>{3, 3, 3}));
  EXPECT_EQ(std::vector<uint16_t>(slots[3], slots[3] + 3), (std::vector<uint16_t>{0x12, 4, 4}));
}

TEST(ImportMacs, WithoutIdentifierIsRefusedAndChangesNothing) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", "LAN3 MAC Address  - Tag: V4  String: 001B21AABBCC\n");
  MAC_SLOTS slots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots)); });
  EXPECT_EQ(out, kNotVpd);
  EXPECT_EQ(std::vector<uint16_t>(slots[2], slots[2] + 3), (std::vector<uint16_t>{3, 3, 3}));
}

TEST(ImportMacs, EmptyFileIsNotAVpdFile) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", "");
  MAC_SLOTS slots = {};
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots)); });
  EXPECT_EQ(out, kNotVpd);
}

// ---- DAT files ------------------------------------------------------------------

struct DatCase {
  const char *name;
  std::string contents;
  std::vector<uint16_t> words;
};

class DatFile : public testing::TestWithParam<DatCase> {};

// A DAT file holds exactly one address of twelve hexadecimal digits (white
// space and line ends around it allowed); anything else is refused, naming
// the file, and the words stay as they were.
TEST_P(DatFile, ReadsOneAddressOrNothing) {
  const DatCase &c = GetParam();
  ScratchDirectory dir;
  dir.Write("NIC3.DAT", c.contents);
  uint16_t words[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  const bool refused = c.words.empty();
  bool read = refused;
  const std::string out = CaptureOutput([&] { read = ReadMacFromDatFile("NIC3.DAT", words); });
  EXPECT_EQ(read, !refused);
  EXPECT_EQ(out, refused ? "NIC3.DAT does not hold one MAC address of 12 hexadecimal digits.\n" : "");
  const std::vector<uint16_t> unchanged = {0xEEEE, 0xEEEE, 0xEEEE};
  EXPECT_EQ(std::vector<uint16_t>(words, words + 3), refused ? unchanged : c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DatFile,
    testing::Values(DatCase{"FullAddress", "001B21AABBCC\n", {0x001B, 0x21AA, 0xBBCC}},
                    DatCase{"NoLineEnd", "001B21AABBCC", {0x001B, 0x21AA, 0xBBCC}},
                    DatCase{"CrLf", "001b21aabbcc\r\n", {0x001B, 0x21AA, 0xBBCC}},
                    DatCase{"LeadingBlanks", "   001B21AABBCC", {0x001B, 0x21AA, 0xBBCC}},
                    DatCase{"Empty", "", {}},
                    DatCase{"ShortLine", "AB", {}},
                    DatCase{"NotHex", "ZZZZZZZZZZZZ\n", {}},
                    DatCase{"LongLine", "001B21AABBCCDDEEFF\n", {}},
                    DatCase{"TwoAddresses", "001B21AABBCC\n001B21AABBCD\n", {}},
                    DatCase{"HundredKilobytes", std::string(100 * 1024, 'F'), {}},
                    DatCase{"Binary", std::string("\0\xFF\x80\x01" "1234" "\xFF\xFF\xFF\xFF", 12), {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DatFileMissing, IsReportedAndChangesNothing) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.Path() + "/NIC4.DAT");
  for (const char *name : {"NIC3.DAT", "NIC4.DAT"}) {
    uint16_t words[3] = {1, 2, 3};
    const std::string out = CaptureOutput([&] { EXPECT_FALSE(ReadMacFromDatFile(name, words)); });
    EXPECT_EQ(out, std::string("Error reading file ") + name + ".\n");
    EXPECT_EQ(std::vector<uint16_t>(words, words + 3), (std::vector<uint16_t>{1, 2, 3}));
  }
}

}  // namespace
