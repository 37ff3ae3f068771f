// Option syntax and conflict checks of the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpdtool/cmdline.h"
#include "tests/tool/value_record.h"

namespace {

using tooltest::Field;
using tooltest::Padded;

// Everything one parse leaves behind, gathered so that tests need not call the parser themselves.
// The reported argument is copied into a std::string because the argument strings live only inside
// Parse.
struct Parsed {
  COMMAND_LINE line;
  std::string printed;
  std::string bad;  // the reported argument, empty when none
};

// Runs the parser on args as if typed after the program name. args is taken by value because the
// parser wants writable char pointers; the copies stay alive and unresized through the call, so
// the pointers from data() remain valid. No null pointer follows the last argv entry, so the
// count, which includes the program name, is what marks the end.
Parsed Parse(std::vector<std::string> args) {
  std::vector<char *> argv;
  static char name[] = "tessaline";
  argv.push_back(name);
  for (auto &a : args) argv.push_back(a.data());
  // Nothing is cleared here. The FlagTest row without arguments expects every flag false and the
  // number 0, so those defaults have to come from COMMAND_LINE or from the parser.
  Parsed p;
  // The capture encloses just the parser call, so printed holds what parsing itself writes. It has
  // to be ended before another begins, since googletest allows one stdout capture at a time.
  testing::internal::CaptureStdout();
  ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &p.line);
  p.printed = testing::internal::GetCapturedStdout();
  // BadArgument is read only once BadParameter is set; otherwise bad stays empty, which the tables
  // use to mean that no argument was reported.
  if (p.line.BadParameter) p.bad = p.line.BadArgument;
  return p;
}

// Rows are filled by position, so the order of the six bools matters: swapping two of them still
// compiles and silently changes what a row expects.
struct FlagCase {
  std::vector<std::string> args;
  bool help, version, clear, dump, import, nic_given;
  int32_t nic;
  const char *bad;  // "" when none
};

class FlagTest : public testing::TestWithParam<FlagCase> {};

// Each row checks all the flags, so it also pins the ones an option must leave alone.
TEST_P(FlagTest, SetsFlags) {
  const FlagCase &c = GetParam();
  Parsed p = Parse(c.args);
  EXPECT_EQ(p.line.Help, c.help);
  EXPECT_EQ(p.line.Version, c.version);
  EXPECT_EQ(p.line.Clear, c.clear);
  EXPECT_EQ(p.line.Dump, c.dump);
  EXPECT_EQ(p.line.Import, c.import);
  EXPECT_EQ(p.line.NicGiven, c.nic_given);
  EXPECT_EQ(p.line.NicNumber, c.nic);
  EXPECT_EQ(p.bad, c.bad);
}

// Parsing goes on after a bad argument and the latest one is reported: "/X", "/Y" gives "/Y", and
// "/X", "/C" still sets Clear. Short forms are not uniform: "/i" and "-c" work, "/H" is refused.
// "/NICE=3" counts as NIC but "/N=3" does not. A word without a prefix turns on Help, while a lone
// "/" or "-" is ignored. The number follows the last "=", so "/NIC=1=7" gives 7; it stops at the
// first non-digit ("+12x" gives 12), is 0 without digits and is clamped to the int32_t limits.
INSTANTIATE_TEST_SUITE_P(
    Options, FlagTest,
    testing::Values(FlagCase{{}, false, false, false, false, false, false, 0, ""},
                    FlagCase{{"/NIC=1", "extra"}, true, false, false, false, false, true, 1, ""},
                    FlagCase{{"/?"}, true, false, false, false, false, false, 0, ""},
                    FlagCase{{"-?"}, true, false, false, false, false, false, 0, ""},
                    FlagCase{{"/HELP"}, true, false, false, false, false, false, 0, ""},
                    FlagCase{{"/help"}, true, false, false, false, false, false, 0, ""},
                    FlagCase{{"/H"}, false, false, false, false, false, false, 0, "/H"},
                    FlagCase{{"/Hel"}, false, false, false, false, false, false, 0, "/Hel"},
                    FlagCase{{"/V", "/NIC=1"}, false, true, false, false, false, true, 1, ""},
                    FlagCase{{"/Version"}, false, true, false, false, false, false, 0, ""},
                    FlagCase{{"/Clear"}, false, false, true, false, false, false, 0, ""},
                    FlagCase{{"-c"}, false, false, true, false, false, false, 0, ""},
                    FlagCase{{"/dump"}, false, false, false, true, false, false, 0, ""},
                    FlagCase{{"/i"}, false, false, false, false, true, false, 0, ""},
                    FlagCase{{"/", "-"}, false, false, false, false, false, false, 0, ""},
                    FlagCase{{"/NIC"}, false, false, false, false, false, false, 0, "/NIC"},
                    FlagCase{{"/NIC=3"}, false, false, false, false, false, true, 3, ""},
                    FlagCase{{"/nic=3"}, false, false, false, false, false, true, 3, ""},
                    FlagCase{{"/NICE=3"}, false, false, false, false, false, true, 3, ""},
                    FlagCase{{"/NIC=1=7"}, false, false, false, false, false, true, 7, ""},
                    FlagCase{{"/NIC= -2"}, false, false, false, false, false, true, -2, ""},
                    FlagCase{{"/NIC=+12x"}, false, false, false, false, false, true, 12, ""},
                    FlagCase{{"/NIC=abc"}, false, false, false, false, false, true, 0, ""},
                    FlagCase{{"/NIC="}, false, false, false, false, false, true, 0, ""},
                    FlagCase{{"/NIC=99999999999999"}, false, false, false, false, false, true, INT32_MAX, ""},
                    FlagCase{{"/NIC=-99999999999999"}, false, false, false, false, false, true, INT32_MIN, ""},
                    FlagCase{{"/N=3"}, false, false, false, false, false, false, 0, "/N=3"},
                    FlagCase{{"/P=1"}, false, false, false, false, false, false, 0, "/P=1"},
                    FlagCase{{"/X"}, false, false, false, false, false, false, 0, "/X"},
                    FlagCase{{"/S=1"}, false, false, false, false, false, false, 0, "/S=1"},
                    FlagCase{{"/X", "/Y"}, false, false, false, false, false, false, 0, "/Y"},
                    FlagCase{{"/X", "/C"}, false, false, true, false, false, false, 0, "/X"},
                    FlagCase{{"/PN=AB", "/C"}, false, false, true, false, false, false, 0, "/C"},
                    FlagCase{{"/D", "/C"}, false, false, true, true, false, false, 0, "/C"},
                    FlagCase{{"/C", "/PN=AB"}, false, false, true, false, false, false, 0, ""},
                    FlagCase{{"/D", "/I"}, false, false, false, true, true, false, 0, ""},
                    FlagCase{{"/I", "/D"}, false, false, false, true, true, false, 0, ""}));

// printed is the complete expected output, compared exactly, so an empty string demands silence
// and a doubled message fails.
struct ConflictCase {
  std::vector<std::string> args;
  std::string printed;
};

class ConflictTest : public testing::TestWithParam<ConflictCase> {};

// The text must appear during ParseCommandLine, because Parse stops capturing as soon as that call
// returns.
TEST_P(ConflictTest, PrintsAtOnce) { EXPECT_EQ(Parse(GetParam().args).printed, GetParam().printed); }

constexpr char kClearConflict[] = "Error: ClearVPD can not be used the same time with other arguments.\n\n";
constexpr char kImportConflict[] = "Error: ImportVPD can not be used the same time with other arguments.\n\n";
// The caller spells out the character, so one helper serves both forms: a decoded code point, as
// when the bytes E2 82 AC become U+20AC, and "the byte 0xFF" for input that is not valid UTF-8.
std::string NotPrintable(const std::string &option, const std::string &character) {
  return "Error: Value of " + option + " holds " + character + ", which is not a printable ASCII character.\n\n";
}

std::string HoldsEquals(const std::string &option) {
  return "Error: Value of " + option + " holds \"=\", which a value cannot hold.\n\n";
}

// A conflict is judged when "/C" or "/I" is reached, against what came before it. Hence "/D", "/C"
// prints the clear message, while "/C", "/PN=AB", "/D" prints nothing, and "/I", "/C" is silent
// although "/C", "/I" is not. "/PN=" is rejected as empty, so a following "/C" meets no conflict.
// Where several characters are unprintable, only the first is named. Some literals are split
// because a hex escape takes every hex digit after it: "\x01B" would be the single byte 0x1B.
INSTANTIATE_TEST_SUITE_P(
    Checks, ConflictTest,
    testing::Values(ConflictCase{{"/PN=AB", "/C"}, kClearConflict}, ConflictCase{{"/PCB=1", "/C"}, kClearConflict},
                    ConflictCase{{"/SN=1", "/C"}, kClearConflict}, ConflictCase{{"/D", "/C"}, kClearConflict},
                    ConflictCase{{"/I", "/C"}, ""}, ConflictCase{{"/C", "/PN=AB", "/D"}, ""},
                    ConflictCase{{"/C", "/I"}, kImportConflict}, ConflictCase{{"/D", "/I"}, kImportConflict},
                    ConflictCase{{"/PN=A", "/I"}, kImportConflict}, ConflictCase{{"/PCB=A", "/I"}, kImportConflict},
                    ConflictCase{{"/SN=A", "/I"}, kImportConflict}, ConflictCase{{"/I", "/D", "/PN=A"}, ""},
                    ConflictCase{{"/PN=", "/C"}, ""},
                    // A value takes printable ASCII only; the refusal names the
                    // option and the character (arguments arrive in UTF-8).
                    ConflictCase{{"/PN=A\x01"
                                  "B"},
                                 NotPrintable("/PN", "U+0001")},
                    ConflictCase{{"/pcb=X\x1b"
                                  "Y"},
                                 NotPrintable("/PCB", "U+001B")},
                    ConflictCase{{"/SN=AB\x7f"}, NotPrintable("/SN", "U+007F")},
                    ConflictCase{{"/PN=\xC3\x9Cn\xC3\xAF"}, NotPrintable("/PN", "U+00DC")},
                    ConflictCase{{"/PCB=\xE2\x82\xAC"}, NotPrintable("/PCB", "U+20AC")},
                    ConflictCase{{"/SN=\xF0\x9F\x98\x80"}, NotPrintable("/SN", "U+1F600")},
                    ConflictCase{{"/SN=\xFF"}, NotPrintable("/SN", "the byte 0xFF")},
                    ConflictCase{{"/SN=\xC3"
                                  "A"},
                                 NotPrintable("/SN", "the byte 0xC3")},
                    ConflictCase{{"/PN= !~"}, ""},
                    // Only the text after the last "=" would be written, not
                    // what was typed.
                    ConflictCase{{"/PN=A=B"}, HoldsEquals("/PN")}, ConflictCase{{"/pcb=1=0"}, HoldsEquals("/PCB")},
                    ConflictCase{{"/SN=SN=12345"}, HoldsEquals("/SN")}));

// field selects the entry in both arrays of the test below, so its numbering must match their
// order.
struct ValueCase {
  std::string arg;
  bool accepted;
  int field;           // 0 part number, 1 PCB version, 2 serial number
  // A std::string can hold the zero bytes of the fill, which a C string comparison would stop at.
  std::string stored;  // the whole field, with its zero fill
};

class ValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, FillsFixedWidthField) {
  const ValueCase &c = GetParam();
  Parsed p = Parse({c.arg});
  // A refused argument must be reported whole and as typed, not just its value.
  EXPECT_EQ(p.bad, c.accepted ? "" : c.arg);
  // The given flag follows acceptance: a refused value with no earlier one leaves it false.
  const bool given[] = {p.line.PartNumberGiven, p.line.PcbVersionGiven, p.line.SerialNumberGiven};
  EXPECT_EQ(given[c.field], c.accepted);
  // The widths are passed explicitly because a full field has no terminating zero: 32 characters
  // of part number occupy all 32 bytes.
  const std::string fields[] = {Field(p.line.Values.PartNumber, 32), Field(p.line.Values.PcbVersion, 6),
                                Field(p.line.Values.SerialNumber, 20)};
  EXPECT_EQ(fields[c.field], c.stored);
}

// Each width is tested at its limit and one past it: 32 and 33, 6 and 7, 20 and 21. A value that
// is too long is refused rather than cut, and the field stays all zero. Option names ignore case
// but values keep theirs, so "/pn=ab" stores "ab". "50%d%s" must be stored unchanged. Unknown
// names such as "/PCX=1" are checked against the PCB field, which must remain empty.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTest,
    testing::Values(ValueCase{"/PN=AB", true, 0, Padded("AB", 32)}, ValueCase{"/pn=ab", true, 0, Padded("ab", 32)},
                    ValueCase{"/PN=", false, 0, Padded("", 32)}, ValueCase{"/PN", false, 0, Padded("", 32)},
                    ValueCase{"/PN=" + std::string(32, 'P'), true, 0, std::string(32, 'P')},
                    ValueCase{"/PN=" + std::string(33, 'P'), false, 0, Padded("", 32)},
                    ValueCase{"/PN=A=B", false, 0, Padded("", 32)}, ValueCase{"/SN=SN=12345", false, 2, Padded("", 20)},
                    ValueCase{"/PCB==1", false, 1, Padded("", 6)},
                    ValueCase{"/PN=50%d%s", true, 0, Padded("50%d%s", 32)},
                    ValueCase{"/PN= ~", true, 0, Padded(" ~", 32)},
                    ValueCase{"/PN=A\x01"
                              "B",
                              false, 0, Padded("", 32)},
                    ValueCase{"/PN=\xC3\x9Cn\xC3\xAF", false, 0, Padded("", 32)},
                    ValueCase{"/PCB=\x1b", false, 1, Padded("", 6)}, ValueCase{"/SN=S\x7f", false, 2, Padded("", 20)},
                    ValueCase{"/SN=" + std::string(21, '\x01'), false, 2, Padded("", 20)},
                    ValueCase{"/PCB=1.0", true, 1, Padded("1.0", 6)}, ValueCase{"/PCB=123456", true, 1, "123456"},
                    ValueCase{"/PCB=1234567", false, 1, Padded("", 6)}, ValueCase{"/PCB=", false, 1, Padded("", 6)},
                    ValueCase{"/PCX=1", false, 1, Padded("", 6)}, ValueCase{"/PC=1", false, 1, Padded("", 6)},
                    ValueCase{"/SN=S1", true, 2, Padded("S1", 20)},
                    ValueCase{"/SN=" + std::string(20, 'S'), true, 2, std::string(20, 'S')},
                    ValueCase{"/SN=" + std::string(21, 'S'), false, 2, Padded("", 20)},
                    ValueCase{"/SN=", false, 2, Padded("", 20)}));

// The second value is shorter on purpose: copying just its two characters would leave 30 X bytes
// behind "AB".
TEST(CommandLine, LaterOccurrenceReplacesWholeField) {
  Parsed p = Parse({"/PN=" + std::string(32, 'X'), "/PN=AB"});
  EXPECT_EQ(Field(p.line.Values.PartNumber, 32), Padded("AB", 32));
}

// SerialNumberGiven stays true from the first value, so that flag alone does not show that a later
// one was refused; BadParameter has to be checked as well.
TEST(CommandLine, RejectedValueKeepsEarlierOne) {
  Parsed p = Parse({"/SN=KEEP", "/SN=" + std::string(21, 'S')});
  EXPECT_EQ(Field(p.line.Values.SerialNumber, 20), Padded("KEEP", 20));
  EXPECT_TRUE(p.line.SerialNumberGiven);
  EXPECT_TRUE(p.line.BadParameter);
}

// The rejected argument is shown as typed, but a byte a console would act on
// (an escape sequence, a control character) is shown as \xNN.
TEST(CommandLine, BadParameterShowsNoRawControlBytes) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"/X", "/X"},
      {"/Z%s%n", "/Z%s%n"},
      {"/PN=X\x1b[2JY", "/PN=X\\x1B[2JY"},
      {"/PN=\xC3\x9C", "/PN=\\xC3\\x9C"},
  };
  // clang-format on
  for (const auto &[argument, shown] : cases) {
    // Each case gets its own capture, so output from one cannot hide a mismatch in the next.
    testing::internal::CaptureStdout();
    ShowBadParameter(argument.c_str());
    // Escaping works byte by byte with uppercase hex digits: 0x1B becomes the four characters
    // \x1B, and the two bytes C3 9C are shown separately instead of as one code point. "%s%n" must
    // come out literally, so the argument can never serve as a format string.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Bad command line parameter \"" + shown + "\"\n\n");
  }
}

}  // namespace
