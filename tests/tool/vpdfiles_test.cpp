// VPDInfo.txt, VPDbin.bin and the DAT files: exact formats, imports, and what
// operators' files may hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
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

// Builds the starting image for the tests. The identifier, version text and two real addresses are
// the same each time, so the expected dumps can be written out as constants. A caller varies the
// three texts and the port count. The record may hold NUL padding from Values, yet the dumps below
// show these fields filled with blanks.
std::vector<uint8_t> Image(const VPD_VALUE_RECORD &values, uint16_t ports = 2) {
  // Each address is three words, high digits first: 0x001B, 0x21AA, 0xBBCC dumps as 001B21AABBCC.
  // Slots 3 and 4 stay zero, and the port count decides how they appear: with 2 ports the dump
  // shows twelve blanks, with 4 ports it shows 000000000000.
  const MAC_SLOTS macs = {{0x001B, 0x21AA, 0xBBCC}, {0x001B, 0x21AA, 0xBBCD}, {0}, {0}};
  // Filled with 0xFF, as the cleared area in the tests below, so what the build leaves alone reads
  // as erased words.
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0xFF);
  BuildVpdImage(image.data(), "1.23 0x80001234", ports, values, macs);
  return image;
}

// The exact dump of Image(Values("AB", "1.0", "S1")). Blanks at the ends of values are part of the
// format: the part number fills 32 characters, the PCB version 6 and the serial number 20, and a
// LAN line without a port holds twelve blanks. The text also serves as import input, so changing
// it affects the dump tests and the import cases alike.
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
  // The console gets only the heading. The fields go to the file, so both have to be checked.
  EXPECT_EQ(out, "VPD.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt"), kExampleInfo);
}

TEST(VpdInfo, ClearedAreaShowsEmptyForm) {
  ScratchDirectory dir;
  // With no byte but 0xFF there is no identifier either, but an erased area counts as empty and
  // not as damaged: the expected output is the heading without a damage line.
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0xFF);
  const std::string out = CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  EXPECT_EQ(out, "VPD.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
}

// An area that holds data but not the identifier shows the same empty form,
// and the damage line says that it is not an erased one.
TEST(VpdInfo, OtherIdentifierShowsEmptyFormAndTheDamage) {
  ScratchDirectory dir;
  // Both dump functions must treat a wrong identifier alike, the heading aside. The image is built
  // anew in each round, so neither round sees what the other did to it.
  for (bool old : {false, true}) {
    std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
    // The identifier's text starts at offset 3, so this turns its capital K into a small one. One
    // letter in the wrong case is enough to make the identifier count as a different one.
    image[0x03] = 'k';
    const std::string out = CaptureOutput([&] {
      EXPECT_TRUE(old ? DumpOldVpdInfo(image.data(), "VPDInfo.txt") : DumpVpdInfo(image.data(), "VPDInfo.txt"));
    });
    // The dump still returns true here: damage is reported on the console, but the file was
    // written, and the return value speaks of the file.
    EXPECT_EQ(out, std::string(old ? "OldVPD.\n" : "VPD.\n") +
                       "VPD structure is damaged: the identifier string is not \"Korvanthel Network Adapter\".\n");
    EXPECT_EQ(dir.Read("VPDInfo.txt"), testsupport::kEmptyVpdInfo);
  }
}

TEST(VpdInfo, OldLayoutDump) {
  ScratchDirectory dir;
  // An old image: the same fields with a 16-byte part number.
  std::vector<uint8_t> image(VPD_BUFFER_SIZE, 0);
  // Four ports, so that the dump prints the zero addresses of LAN3 and LAN4 as twelve zeros and
  // not as blanks.
  std::vector<uint8_t> current = Image(Values("AB", "1.0", "S1"), 4);
  // The first 0x23 bytes run from the identifier to the part number's length byte at 0x22; they
  // are the same in both layouts except for that length.
  std::memcpy(image.data(), current.data(), 0x23);
  // The length byte must agree with the shorter field. Left at 32, it would claim 16 bytes that
  // now belong to the next fields.
  image[0x22] = 0x10;
  std::memcpy(image.data() + 0x23, "OLDPART         ", 16);
  // In the current layout the part number fills 0x23-0x42, so what follows starts at 0x43. In the
  // old one it fills 0x23-0x32, so the same bytes move down by 16 to 0x33. The copy length stops
  // at the end of the current image.
  std::memcpy(image.data() + 0x33, current.data() + 0x43, VPD_IMAGE_SIZE - 0x43);
  // Confirms that the image made by hand is taken for an old one; without this the dump below
  // could fail for a reason that has nothing to do with its format.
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

// NVM bytes that are not printable characters are shown as \xNN: a line feed
// in a field cannot begin a line of the file, nor an escape sequence reach
// the console that shows it.
TEST(VpdInfo, BytesThatAreNotPrintableAreShownAsHexEscapes) {
  ScratchDirectory dir;
  // The four dashes only hold the place of the bytes written next. The backslash is part of the
  // value from the start, as it is printable but must be escaped all the same.
  std::vector<uint8_t> image = Image(Values("PN----\\", "1.0", "S1"));
  const uint8_t shown[] = {'\n', 0x1B, 0xFF, '\r'};
  // The part number starts at 0x23, so 0x25 is its third character: the bytes replace the four
  // dashes and leave "PN" before them and the backslash after them.
  std::memcpy(image.data() + 0x25, shown, sizeof(shown));
  image[0x20] = 0x07;  // the part number's keyword
  CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  const std::string file = dir.Read("VPDInfo.txt");
  // The value is 7 bytes long (two letters, four raw bytes, one backslash), so 25 blanks fill it
  // to 32. Padding counts bytes of the field and not characters shown, which is why the escaped
  // line comes out longer than a plain one. The keyword before it is escaped by the same rule.
  EXPECT_NE(
      file.find("Part Number       - Tag: \\x07N  String: PN\\x0A\\x1B\\xFF\\x0D\\x5C" + std::string(25, ' ') + "\n"),
      std::string::npos)
      << file;
  // Eleven lines of text and the empty one at the end, as in a dump without odd bytes: the line
  // feed in the part number added no line.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 12);
  EXPECT_EQ(file.find('\r'), std::string::npos);
  EXPECT_EQ(file.find('\x1B'), std::string::npos);
}

// A backslash is escaped too: NVM text that reads "\x0A" and a real line
// feed must not dump alike, and neither escape imports as text.
TEST(VpdInfo, BackslashIsEscapedSoTextAndByteDumpApart) {
  ScratchDirectory dir;
  // Dumps an image with this part number and returns the value as the file shows it, blanks
  // included. The identifier line has no "String: ", so the first match is the part number's; the
  // 8 skips that label itself. Each call writes VPDInfo.txt anew.
  auto DumpedPartNumber = [&](const std::string &partNumber) {
    CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(Image(Values(partNumber, "1.0", "S1")).data(), "VPDInfo.txt")); });
    const std::string file = dir.Read("VPDInfo.txt");
    const size_t at = file.find("String: ");
    return file.substr(at + 8, file.find('\n', at) - at - 8);
  };
  const std::string text = DumpedPartNumber("A\\x0AB");
  const std::string byte = DumpedPartNumber("A\nB");
  // The six characters A, \, x, 0, A, B leave 26 blanks. Only the backslash is replaced, and the
  // "x0AB" after it stays as text. In the next check the three bytes A, line feed, B leave 29.
  EXPECT_EQ(text, "A\\x5Cx0AB" + std::string(26, ' '));
  EXPECT_EQ(byte, "A\\x0AB" + std::string(29, ' '));
  VPD_VALUE_RECORD v = Values("old", "", "");
  // The file now holds the second dump, the one with the real line feed, since both dumps went to
  // the same name. That is why the message names \x0A and not \x5C.
  const std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v)); });
  EXPECT_EQ(out, "VPDInfo.txt line 2: the part number holds \\x0A, a dump's escape for a byte, not text.\n");
  // The record is as it was before the call: a refused file leaves the caller's values alone.
  EXPECT_EQ(Field(v.PartNumber, 32), Padded("old", 32));
}

TEST(VpdInfo, DirectoryInTheWayIsReported) {
  ScratchDirectory dir;
  // A directory under the output's own name makes the write fail for a reason that does not depend
  // on the user's rights, so the test gives the same result when run as root.
  std::filesystem::create_directory(dir.Path() + "/VPDInfo.txt");
  std::filesystem::create_directory(dir.Path() + "/VPDbin.bin");
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  std::string out = CaptureOutput([&] {
    EXPECT_FALSE(DumpVpdInfo(image.data(), "VPDInfo.txt"));
    EXPECT_FALSE(WriteVpdBinFile(image.data(), "VPDbin.bin"));
  });
  // The heading comes before the file error, so it is on the console even when no dump could be
  // written. WriteVpdBinFile prints no heading of its own.
  EXPECT_EQ(
      out, "VPD.\nError creating file VPDInfo.txt: Is a directory.\nError creating file VPDbin.bin: Is a directory.\n");
}

// A dump whose files cannot be written in full (here a file-size limit, as a
// full disk would) says why and leaves what the files held before: each is
// written beside its own and put in place only when whole.
TEST(VpdInfo, FilesThatCannotBeWrittenKeepWhatTheyHeld) {
  ScratchDirectory dir;
  // Both files exist beforehand with known contents, so a truncated or half-written target would
  // show up in the checks below.
  dir.Write("VPDInfo.txt", "the operator's old dump\n");
  dir.Write("VPDbin.bin", "old image");
  const std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct sigaction ignore {
  }, previous{};
  // A write beyond the limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with "File too large" instead, and the code under test gets to
  // handle it.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  // Below both files (195 and some 700 bytes), above what the console
  // capture (a file too) takes.
  struct rlimit small = before;
  // Only the soft limit goes down. The hard limit is copied from before, so the process may raise
  // the soft one again without special rights. The expected console text is 102 characters long
  // and fits below 160.
  small.rlim_cur = 160;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The results are kept in variables and checked once the limit is lifted: a check failing inside
  // the capture would have to write its report under the same small limit.
  bool info = true, bin = true;
  const std::string out = CaptureOutput([&] {
    info = DumpVpdInfo(image.data(), "VPDInfo.txt");
    bin = WriteVpdBinFile(image.data(), "VPDbin.bin");
  });
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(info);
  EXPECT_FALSE(bin);
  EXPECT_EQ(
      out, "VPD.\nError creating file VPDInfo.txt: File too large.\nError creating file VPDbin.bin: File too large.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt"), "the operator's old dump\n");
  EXPECT_EQ(dir.Read("VPDbin.bin"), "old image");
  // The new contents are first written under the name with ".new" added. After a failure that
  // partial file must be gone as well, or it would stay in the operator's directory.
  EXPECT_FALSE(dir.Exists("VPDInfo.txt.new"));
  EXPECT_FALSE(dir.Exists("VPDbin.bin.new"));
  // Without the limit the same dump replaces both.
  CaptureOutput([&] { EXPECT_TRUE(DumpVpdInfo(image.data(), "VPDInfo.txt")); });
  // The target holds the old 9 bytes at this point, so the size check below also shows that the
  // file was replaced and not kept.
  EXPECT_TRUE(WriteVpdBinFile(image.data(), "VPDbin.bin"));
  EXPECT_NE(dir.Read("VPDInfo.txt").find("String: AB"), std::string::npos);
  EXPECT_EQ(dir.Read("VPDbin.bin").size(), VPD_IMAGE_SIZE);
}

TEST(VpdBin, HoldsTheImageBytes) {
  ScratchDirectory dir;
  std::vector<uint8_t> image = Image(Values("AB", "1.0", "S1"));
  EXPECT_TRUE(WriteVpdBinFile(image.data(), "VPDbin.bin"));
  // The buffer is VPD_BUFFER_SIZE long, but the file ends after VPD_IMAGE_SIZE bytes; whatever
  // lies behind the image in the buffer does not belong in it.
  EXPECT_EQ(dir.Read("VPDbin.bin"), std::string(image.begin(), image.begin() + VPD_IMAGE_SIZE));
}

// ---- Import of typed values ------------------------------------------------------

TEST(ImportValues, DumpThenImportReproducesFullWidthValues) {
  ScratchDirectory dir;
  // Each text fills its field to the last character. A shorter one would not come back the same:
  // the dump pads it with blanks, and the import keeps them as part of the value, as the Example
  // case below shows.
  const std::string pn(32, 'P'), pcb = "ABCDEF", sn(20, 'S');
  std::vector<uint8_t> image = Image(Values(pn, pcb, sn));
  CaptureOutput([&] { DumpVpdInfo(image.data(), "VPDInfo.txt"); });
  VPD_VALUE_RECORD v = Values("", "", "");
  EXPECT_TRUE(ImportVpdValues("VPDInfo.txt", &v));
  EXPECT_EQ(Field(v.PartNumber, 32), pn);
  EXPECT_EQ(Field(v.PcbVersion, 6), pcb);
  EXPECT_EQ(Field(v.SerialNumber, 20), sn);
}

// One VPDInfo.txt and what importing it must give. The three texts are compared over the whole
// field, so padding counts: a typed short value ends in NULs, while one taken from a dump ends in
// the dump's blanks. The name becomes part of the test's name and may hold only letters, digits
// and underscores.
struct ImportCase {
  const char *name;
  std::string contents;
  // What ImportVpdValues must return. It is false for a file without the identifier and also for
  // one that has it but is refused or gives no value.
  bool vpd_file;
  std::string pn, pcb, sn;  // whole fields
  std::string printed;
};

class ImportValues : public testing::TestWithParam<ImportCase> {};

TEST_P(ImportValues, ParsesLines) {
  const ImportCase &c = GetParam();
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", c.contents);
  // Each field starts as "old", so a field the import did not touch can be told from one it set or
  // cleared.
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
// Printed when the identifier is missing. ImportVpdValues still takes the values it finds in such
// a file, as NoIdentifierStillChangesFields expects, whereas ImportLanMacs takes nothing. A caller
// must therefore look at the return value and not at the record.
const std::string kNotVpd = "VPDInfo.txt is not a correct VPD file.\n";

// The value starts right after the one blank behind "String:", and from there each character
// counts up to the line end. "PN-4711-B" typed over the start of a dumped value, with 30 blanks
// left behind it, is 39 characters and too long for 32.
const std::string kPn = "Part Number       - Tag: PN  String: ";
const std::string kPcb = "PCB Version       - Tag: V1  String: ";
const std::string kSn = "Serial Number     - Tag: SN  String: ";
// A refused file: nothing of it is taken.
std::string Refused(int line, const std::string &why) {
  // Lines count from 1. The message ends in a full stop that the reasons themselves leave out, so
  // the same reason text can be used wherever it is needed.
  return "VPDInfo.txt line " + std::to_string(line) + ": " + why + ".\n";
}
const std::string kLan3 = "LAN3 MAC Address  - Tag: V4  String: ";
// This and the next message name no line, because the fault is the file's as a whole. UTF-16 is
// recognised with and without a byte-order mark; a UTF-8 mark before the identifier is accepted.
const std::string kUtf16 = "VPDInfo.txt: it is UTF-16 text; save it as ASCII text.\n";
const std::string kNoValue = "VPDInfo.txt: it gives no part number, PCB version or serial number.\n";
// Covers a NUL, a tab between letters and a byte above 0x7E. Blanks and tabs at the end of a value
// that is too long are instead counted as trailing blanks: "K5678", two blanks and a tab are 8
// characters, the last 3 of them blanks.
const std::string kNotPrintable = "the value holds a character that is not printable";

// The lengths are chosen around the limits. In TagPastTheKeptLine the name and 250 blanks put the
// tag at column 262, beyond the 255 characters kept; in StringPastTheKeptLine 27 characters and
// 240 blanks do the same to the value. A serial number of 400 characters starts within the kept
// part, so it is refused as too long for its field and not for its line. PartNumberTooLong has a
// good serial number first, to show that earlier lines are not taken either. In
// BackslashOfNoEscape, "\x4" has one hexadecimal digit only and stays text.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportValues,
    testing::Values(
        ImportCase{"Example", kExampleInfo, true, "AB" + std::string(30, ' '), "1.0   ", "S1" + std::string(18, ' '),
                   ""},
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
        ImportCase{"FullWidthValues",
                   kId + kPn + std::string(32, 'A') + "\n" + kPcb + "123456\n" + kSn + std::string(20, 'B') + "\n",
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
        // A field's line is read no further than 255 characters: one whose
        // tag or value lies past them is refused, never taken as empty.
        ImportCase{"TagPastTheKeptLine",
                   kId + kSn + "S1\nPart Number" + std::string(250, ' ') + "- Tag: PN  String: X\n", false,
                   Padded("old", 32), Padded("old", 6), Padded("old", 20),
                   Refused(3, "the line is longer than 255 characters")},
        ImportCase{"StringPastTheKeptLine",
                   kId + "PCB Version       - Tag: V1" + std::string(240, ' ') + "String: B1\n" + kSn + "S1\n", false,
                   Padded("old", 32), Padded("old", 6), Padded("old", 20),
                   Refused(2, "the line is longer than 255 characters")},
        ImportCase{"LanTagPastTheKeptLine",
                   kId + kSn + "S1\nLAN3 MAC Address" + std::string(250, ' ') + "- Tag: V4  String: 001B21AABB03\n",
                   false, Padded("old", 32), Padded("old", 6), Padded("old", 20),
                   Refused(3, "the line is longer than 255 characters")},
        ImportCase{"ZeroByte", kId + kSn + std::string("A\0B\n", 4), false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"ControlCharacter", kId + kPcb + "A\tB\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"ByteAbove0x7E", kId + kPn + "AB\xFF\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, kNotPrintable)},
        ImportCase{"IdentifierAnywhereInLine", "xx Korvanthel Network Adapter yy\n" + kSn + "S2\n", true,
                   Padded("old", 32), Padded("old", 6), Padded("S2", 20), ""},
        // An edited value that keeps the dump's padding: the blanks count, and
        // the message says so.
        ImportCase{"EditedValueKeepsPadding", kId + kPn + "PN-4711-B" + std::string(30, ' ') + "\n", false,
                   Padded("old", 32), Padded("old", 6), Padded("old", 20),
                   Refused(2,
                           "the part number is longer than 32 characters (39, the last 30 of them blanks: "
                           "trailing blanks count)")},
        ImportCase{"EditedPcbKeepsPadding", kId + kPcb + "K5678  \t\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20),
                   Refused(2,
                           "the PCB version is longer than 6 characters (8, the last 3 of them blanks: "
                           "trailing blanks count)")},
        ImportCase{"Utf16WithMark", testsupport::Utf16Text(kExampleInfo, true), false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20), kUtf16},
        ImportCase{"Utf16WithoutMark", testsupport::Utf16Text(kExampleInfo, false), false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20), kUtf16},
        ImportCase{"Utf8MarkBeforeTheIdentifier", "\xEF\xBB\xBF" + kId + kSn + "S3\n", true, Padded("old", 32),
                   Padded("old", 6), Padded("S3", 20), ""},
        // LAN lines are judged on every import, so that a file one import
        // takes the other takes too.
        ImportCase{"LanLineHalfAnAddress", kId + kSn + "S4\n" + kLan3 + "001B21\n", false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20),
                   Refused(3, "the LAN3 MAC address is not 12 hexadecimal digits")},
        ImportCase{"LanLineMulticast", kId + kSn + "S4\n" + kLan3 + "011B21AABB03\n", false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20),
                   Refused(3, "the LAN3 MAC address 011B21AABB03 is a multicast address, which no port can have")},
        // The dump's escapes are not text: refused, naming the escape; a
        // backslash that begins no escape is a character like any other.
        ImportCase{"DumpedEscape", kId + kPn + "PN\\x1B\n", false, Padded("old", 32), Padded("old", 6),
                   Padded("old", 20), Refused(2, "the part number holds \\x1B, a dump's escape for a byte, not text")},
        ImportCase{"DumpedBackslash", kId + kSn + "S1\n" + kPcb + "\\x5C1\n", false, Padded("old", 32),
                   Padded("old", 6), Padded("old", 20),
                   Refused(3, "the PCB version holds \\x5C, a dump's escape for a byte, not text")},
        ImportCase{"BackslashOfNoEscape", kId + kSn + "S\\1\\x4\\X\n", true, Padded("old", 32), Padded("old", 6),
                   Padded("S\\1\\x4\\X", 20), ""},
        ImportCase{"LanLinesOfADump", kExampleInfo, true, "AB" + std::string(30, ' '), "1.0   ",
                   "S1" + std::string(18, ' '), ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportValuesFile, MissingFile) {
  ScratchDirectory dir;
  VPD_VALUE_RECORD v = Values("old", "", "");
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v)); });
  // The reason is the system's own text for the error, so an operator can tell a missing file from
  // one that exists but cannot be read.
  EXPECT_EQ(out, "Error reading file VPDInfo.txt: No such file or directory.\n");
}

TEST(ImportValuesFile, DirectoryOfThatName) {
  ScratchDirectory dir;
  // On Linux a directory can be opened for reading and only the read fails, so a successful open
  // does not yet prove that there is a file. Both imports must report it, and in the same words.
  std::filesystem::create_directory(dir.Path() + "/VPDInfo.txt");
  VPD_VALUE_RECORD v = Values("old", "", "");
  MAC_SLOTS slots = {};
  const std::string out = CaptureOutput([&] {
    EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v));
    EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots));
  });
  EXPECT_EQ(out, "Error reading file VPDInfo.txt: Is a directory.\nError reading file VPDInfo.txt: Is a directory.\n");
}

// A name that stands for a device (here the endless zero device) is not a
// file: it is refused unread, saying what it is. A stream that never ends
// is read no further than a VPD file could be long, and refused for it.
TEST(ImportValuesFile, EndlessFileIsBounded) {
  ScratchDirectory dir;
  // The link has the expected file name but leads to a device, so what counts is the thing the
  // name leads to and not the entry in the directory.
  std::filesystem::create_symlink("/dev/zero", dir.Path() + "/VPDInfo.txt");
  VPD_VALUE_RECORD v = Values("old", "", "");
  MAC_SLOTS slots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  const std::string out = CaptureOutput([&] {
    EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v));
    EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots));
  });
  EXPECT_EQ(out, "Error reading file VPDInfo.txt: Is a device.\nError reading file VPDInfo.txt: Is a device.\n");
  // Opened here directly, the stream goes past the check on the name that both imports make, and
  // the parsers' own bound on the length is what has to stop the reading.
  FILE *endless = fopen("/dev/zero", "r");
  ASSERT_NE(endless, nullptr);
  VPD_FILE_PROBLEM problem;
  EXPECT_FALSE(ParseVpdValues(endless, &v, &problem));
  EXPECT_EQ(problem.Line, 0u);
  EXPECT_STREQ(problem.Reason, "it does not end within 65536 bytes");
  // The stream is not rewound after the first parse; it has no end, so the second one meets the
  // bound in the same way.
  EXPECT_FALSE(ParseLanMacs(endless, slots, &problem));
  EXPECT_STREQ(problem.Reason, "it does not end within 65536 bytes");
  fclose(endless);
  EXPECT_EQ(Field(v.PartNumber, 32), Padded("old", 32));
  EXPECT_EQ(slots[3][0], 4);
}

// A file of exactly the bound is read whole.
TEST(ImportValuesFile, FileOfTheBoundIsReadWhole) {
  ScratchDirectory dir;
  const std::string lines = kId + kSn + "S5\n";
  // The filler and its line feed bring the file to exactly 65536 bytes. The long line of x begins
  // with no field name, so the limit of 255 characters for a field's line does not apply to it.
  dir.Write("VPDInfo.txt", lines + std::string(65536 - lines.size() - 1, 'x') + "\n");
  VPD_VALUE_RECORD v = Values("old", "", "");
  std::string out = CaptureOutput([&] { EXPECT_TRUE(ImportVpdValues("VPDInfo.txt", &v)); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Field(v.SerialNumber, 20), Padded("S5", 20));
  // One x more gives 65537 bytes, the smallest size that is refused, although the identifier and
  // the value stand within the bound.
  dir.Write("VPDInfo.txt", lines + std::string(65536 - lines.size(), 'x') + "\n");
  out = CaptureOutput([&] { EXPECT_FALSE(ImportVpdValues("VPDInfo.txt", &v)); });
  EXPECT_EQ(out, "VPDInfo.txt: it does not end within 65536 bytes.\n");
}

// ---- Import of LAN addresses -----------------------------------------------------------

struct MacImportCase {
  const char *name;
  std::string lines;  // after the identifier line
  // LAN1-LAN4 after the import, from slots holding 1, 2, 3 and 0 (LAN4 has
  // no address to keep), or empty with the refusal
  std::vector<std::vector<uint16_t>> slots;
  // Empty also means that the import must succeed: the test takes the expected return value and
  // the choice between the new and the old slots from it.
  std::string printed;
};

class ImportMacs : public testing::TestWithParam<MacImportCase> {};

// On the boards whose LAN3 and LAN4 come from files a LAN line holds the 12
// hexadecimal digits of an address a port can have, or twelve blanks (the
// slot keeps its address); anything else refuses the file naming the line,
// and no slot changes.
TEST_P(ImportMacs, TakesAddressesOrRefusesTheFile) {
  const MacImportCase &c = GetParam();
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", kId + c.lines);
  MAC_SLOTS slots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}};
  // A second copy of the starting values, since the import writes into the array itself. The two
  // must be kept the same, or the refused cases compare with the wrong slots.
  const std::vector<std::vector<uint16_t>> before = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}};
  bool taken = false;
  const std::string out = CaptureOutput([&] { taken = ImportLanMacs("VPDInfo.txt", slots); });
  EXPECT_EQ(taken, c.printed.empty());
  EXPECT_EQ(out, c.printed);
  std::vector<std::vector<uint16_t>> after;
  for (const auto &slot : slots) after.emplace_back(slot, slot + 3);
  // All four slots are compared, so a refusal on a later line also shows that addresses from
  // earlier, good lines were not stored.
  EXPECT_EQ(after, c.printed.empty() ? c.slots : before);
}

// The tags run from V2 for LAN1 to V5 for LAN4, so a tag's digit is one higher than its port's.
const std::string kLan1 = "LAN1 MAC Address  - Tag: V2  String: ";
const std::string kLan2 = "LAN2 MAC Address  - Tag: V3  String: ";
const std::string kLan4 = "LAN4 MAC Address  - Tag: V5  String: ";
const std::string kTwelveBlanks(12, ' ');

INSTANTIATE_TEST_SUITE_P(
    Lines, ImportMacs,
    testing::Values(
        MacImportCase{"AllFourAsTheyStand",
                      kLan1 + "001B21AABBCC\n" + kLan2 + "a0b1c2d3e4f5\r\n" + kLan3 + kTwelveBlanks + "\n" + kLan4 +
                          "001B21AABB04  \n",
                      {{0x001B, 0x21AA, 0xBBCC}, {0xA0B1, 0xC2D3, 0xE4F5}, {3, 3, 3}, {0x001B, 0x21AA, 0xBB04}},
                      ""},
        MacImportCase{"LocallyAdministeredUnicast",
                      kLan4 + "020000000104\n",
                      {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0x0200, 0x0000, 0x0104}},
                      ""},
        MacImportCase{
            "HalfAnAddress", kLan3 + "001B21\n", {}, Refused(2, "the LAN3 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"NotHexadecimal",
                      kLan3 + "GGGGGGGGGGGG\n",
                      {},
                      Refused(2, "the LAN3 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"TwoBadDigits",
                      kLan3 + "zz1B21AABB03\n",
                      {},
                      Refused(2, "the LAN3 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"EmptyValue", kLan1 + "\n", {}, Refused(2, "the LAN1 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"ThirteenDigits",
                      kLan2 + "001B21AABBCC0\n",
                      {},
                      Refused(2, "the LAN2 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"BlanksInside",
                      kLan2 + "001B21 AABBCC\n",
                      {},
                      Refused(2, "the LAN2 MAC address is not 12 hexadecimal digits")},
        MacImportCase{"Multicast",
                      kLan3 + "011B21AABB03\n",
                      {},
                      Refused(2, "the LAN3 MAC address 011B21AABB03 is a multicast address, which no port can have")},
        MacImportCase{"AllZeros",
                      kLan3 + "000000000000\n",
                      {},
                      Refused(2,
                              "the LAN3 MAC address 000000000000 is an address of all zeros, which no port "
                              "can have")},
        MacImportCase{"AllOnes",
                      kLan4 + "ffffffffffff\n",
                      {},
                      Refused(2, "the LAN4 MAC address ffffffffffff is the broadcast address, which no port can have")},
        MacImportCase{"BlankWithNothingToKeep",
                      kLan4 + kTwelveBlanks + "\n",
                      {},
                      Refused(2, "the LAN4 MAC address is blank, and LAN4 has no address to keep")},
        MacImportCase{"FirstRefusedLineIsNamed",
                      kLan1 + "001B21AABBCC\n" + kLan2 + "01\n" + kLan3 + "01\n",
                      {},
                      Refused(3, "the LAN2 MAC address is not 12 hexadecimal digits")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportMacsFile, WithoutIdentifierIsRefusedAndChangesNothing) {
  ScratchDirectory dir;
  // The line itself is good and would be taken below an identifier, so the missing identifier is
  // the only cause for refusing the file.
  dir.Write("VPDInfo.txt", "LAN3 MAC Address  - Tag: V4  String: 001B21AABBCC\n");
  MAC_SLOTS slots = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots)); });
  EXPECT_EQ(out, kNotVpd);
  EXPECT_EQ(std::vector<uint16_t>(slots[2], slots[2] + 3), (std::vector<uint16_t>{3, 3, 3}));
}

TEST(ImportMacsFile, EmptyFileIsNotAVpdFile) {
  ScratchDirectory dir;
  // An empty file exists and can be read, so the message is about its contents and not an error
  // reading it.
  dir.Write("VPDInfo.txt", "");
  MAC_SLOTS slots = {};
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ImportLanMacs("VPDInfo.txt", slots)); });
  EXPECT_EQ(out, kNotVpd);
}

// ---- DAT files ------------------------------------------------------------------

struct DatCase {
  const char *name;
  std::string contents;
  // The address as three words of four digits each, the first digits in the first word:
  // 001B21AABBCC is 0x001B, 0x21AA, 0xBBCC.
  std::vector<uint16_t> words;  // empty: refused
  std::string printed;          // after the file name
};

class DatFile : public testing::TestWithParam<DatCase> {};

// A DAT file holds exactly one address of twelve hexadecimal digits (white
// space and line ends around it allowed) that a port can have; anything else
// is refused, naming the file and the cause, and the words stay as they were.
TEST_P(DatFile, ReadsOneAddressOrNothing) {
  const DatCase &c = GetParam();
  ScratchDirectory dir;
  dir.Write("NIC3.DAT", c.contents);
  // A value that no case expects, so a word written by mistake or left unwritten shows up in the
  // comparison.
  uint16_t words[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  const bool refused = c.words.empty();
  // Starts as the opposite of the expected result, so the check below passes only if the call
  // really set it.
  bool read = refused;
  const std::string out = CaptureOutput([&] { read = ReadMacFromDatFile("NIC3.DAT", words); });
  EXPECT_EQ(read, !refused);
  EXPECT_EQ(out, refused ? "NIC3.DAT " + c.printed + ".\n" : "");
  const std::vector<uint16_t> unchanged = {0xEEEE, 0xEEEE, 0xEEEE};
  EXPECT_EQ(std::vector<uint16_t>(words, words + 3), refused ? unchanged : c.words);
}

// Begins each refusal about the form of the file. Where a more exact cause is known, it follows
// after a colon; an address that is well formed but that no port can have gets a message of its
// own, which quotes it.
const std::string kNotOneAddress = "does not hold one MAC address of 12 hexadecimal digits";

// The limit counts all bytes: 12 digits and 52 blanks make 64 and are read, one blank more is
// refused, though blanks mean nothing here. Unlike in VPDInfo.txt, a UTF-8 mark is refused. Some
// literals are split because an escape would otherwise take in the digits after it: "\xBF"
// followed by "001B" in one literal would read as a single long escape. Those with NULs give their
// length, since the string would otherwise end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, DatFile,
    testing::Values(
        DatCase{"FullAddress", "001B21AABBCC\n", {0x001B, 0x21AA, 0xBBCC}, ""},
        DatCase{"NoLineEnd", "001B21AABBCC", {0x001B, 0x21AA, 0xBBCC}, ""},
        DatCase{"CrLf", "001b21aabbcc\r\n", {0x001B, 0x21AA, 0xBBCC}, ""},
        DatCase{"LeadingBlanks", "   001B21AABBCC", {0x001B, 0x21AA, 0xBBCC}, ""},
        DatCase{"Empty", "", {}, kNotOneAddress}, DatCase{"ShortLine", "AB", {}, kNotOneAddress},
        DatCase{"NotHex", "ZZZZZZZZZZZZ\n", {}, kNotOneAddress},
        DatCase{"LongLine", "001B21AABBCCDDEEFF\n", {}, kNotOneAddress},
        DatCase{"TwoAddresses", "001B21AABBCC\n001B21AABBCD\n", {}, kNotOneAddress},
        DatCase{"SixtyFourBytes", "001B21AABBCC" + std::string(52, ' '), {0x001B, 0x21AA, 0xBBCC}, ""},
        DatCase{"SixtyFiveBytes",
                "001B21AABBCC" + std::string(53, ' '),
                {},
                kNotOneAddress + ": it is longer than 64 bytes"},
        DatCase{"HundredKilobytes", std::string(100 * 1024, 'F'), {}, kNotOneAddress + ": it is longer than 64 bytes"},
        DatCase{"ByteOrderMark",
                "\xEF\xBB\xBF"
                "001B21AABBCC\n",
                {},
                kNotOneAddress + ": it begins with a byte-order mark; save it as ASCII text"},
        DatCase{"Utf16WithMark",
                testsupport::Utf16Text("001B21AABBCC\r\n", true),
                {},
                kNotOneAddress + ": it is UTF-16 text; save it as ASCII text"},
        DatCase{"Utf16WithoutMark",
                testsupport::Utf16Text("001B21AABBCC\r\n", false),
                {},
                kNotOneAddress + ": it is UTF-16 text; save it as ASCII text"},
        DatCase{"Utf16BigEndian",
                "\xFE\xFF" + std::string("\0"
                                         "0\0"
                                         "0",
                                         4),
                {},
                kNotOneAddress + ": it is UTF-16 text; save it as ASCII text"},
        DatCase{"Binary",
                std::string("\x7F\xFF\x80\x01"
                            "1234"
                            "\xFF\xFF\xFF\xFF",
                            12),
                {},
                kNotOneAddress},
        DatCase{"Multicast", "011B21AABB03\n", {}, "holds 011B21AABB03, a multicast address, which no port can have"},
        DatCase{
            "AllZeros", "000000000000\n", {}, "holds 000000000000, an address of all zeros, which no port can have"},
        DatCase{"AllOnes", "FFFFFFFFFFFF\n", {}, "holds FFFFFFFFFFFF, the broadcast address, which no port can have"},
        DatCase{"LocallyAdministered", "020000000103", {0x0200, 0x0000, 0x0103}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DatFileMissing, IsReportedAndChangesNothing) {
  ScratchDirectory dir;
  // Only NIC4.DAT is created, as a directory; NIC3.DAT is left out on purpose, so the loop meets
  // one cause with each name.
  std::filesystem::create_directory(dir.Path() + "/NIC4.DAT");
  // The cause is named: a file that is not there, or not a file.
  for (const auto &[name, cause] :
       {std::pair{"NIC3.DAT", "No such file or directory"}, {"NIC4.DAT", "Is a directory"}}) {
    uint16_t words[3] = {1, 2, 3};
    const std::string out = CaptureOutput([&] { EXPECT_FALSE(ReadMacFromDatFile(name, words)); });
    // A file that cannot be read has another form of message than one with wrong contents: here
    // the name stands inside the sentence, there it begins it.
    EXPECT_EQ(out, std::string("Error reading file ") + name + ": " + cause + ".\n");
    EXPECT_EQ(std::vector<uint16_t>(words, words + 3), (std::vector<uint16_t>{1, 2, 3}));
  }
}

}  // namespace
