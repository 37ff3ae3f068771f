// The main flow of the host tool as a process: banner, usage, errors and exit
// codes, byte for byte on stdout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace {

using testsupport::TestBench;
using ToolRun = testsupport::ProcessResult;

// Expected stdout is built by joining these constants, so each one carries its own trailing blank
// line. The banner comes first in every case except the two conflict cases, where the error
// precedes it, and for /V it is the whole output.
const std::string kBanner =
    "Using: Razod (R) ZUZ Network Connections SDK v2.35.33\n"
    "Tessaline v2.03 - For E810, X710 series, and 10G LAN controllers\n"
    "Copyright (C) The Tessaline developers. All rights reserved.\n\n";

// Compared in full right after the banner, so any change to an option's help text has to be made
// here too. Cases that print it exit with 0 and report no error, even when another argument is
// bad.
const std::string kUsage =
    "Options:\n"
    "  /HELP or /?\n"
    "    Displays command line help.\n"
    "  /NIC=XX\n"
    "    Select NIC to write the VPD structure to.\n"
    "  /C\n"
    "    Clear VPD structure in the EEPROM. Can not use with other arguments\n"
    "  /D\n"
    "    Dumps VPD structure contents to file.\n"
    "  /I\n"
    "    Import VPD information (Part Number, PCB Version, and Serial Number only) from file VPDInfo.txt.\n"
    "  /V\n"
    "    Show version.\n"
    "  /PN=PartNumber\n"
    "    Write Part Number (32 digit max) to VPD structure.\n"
    "  /PCB=PCBVersion\n"
    "    Write PCB Version (6 digit max) to VPD structure.\n"
    "  /SN=SerialNumber\n"
    "    Write Serial Number (20 digit max) to VPD structure.\n"
    "\n";

// In this table the run exits with 3 when it ends in this message and with 2 when it ends in
// kNotFound. A bad parameter reported before either one does not change the code.
const std::string kNoNic = "Error: NIC is not defined.\n\n";
const std::string kNotFound = "Error: NIC either not found or LAN not supported.\n\n";
// The argument must come back unchanged. The case "/Z%s%n" expects the percent signs literally,
// which would fail if the tool used the argument as a printf format.
std::string Bad(const std::string &arg) { return "Error: Bad command line parameter \"" + arg + "\"\n\n"; }
// Printed ahead of the banner, and only when /C comes after the other argument: "/PN=AB /C" gives
// this error and then also reports /C as a bad parameter, while "/C /PN=AB" gives neither.
const std::string kClearConflict = "Error: ClearVPD can not be used the same time with other arguments.\n\n";
// Order matters here as it does for /C, but no bad-parameter line follows: "/D /I" gives this
// text, the banner and kNoNic, and "/I /D" only the last two.
const std::string kImportConflict = "Error: ImportVPD can not be used the same time with other arguments.\n\n";

// The name becomes the test's suffix, so it must be unique and made of letters and digits. The out
// field is the complete stdout, not a fragment to search for.
struct MainCase {
  const char *name;
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};

class MainFlow : public testing::TestWithParam<MainCase> {};

// With no adapters at all every /NIC= run ends in "not found".
TEST_P(MainFlow, PrintsAndExits) {
  // The static bench is built once, by the first case to run, and shared by the later cases in the
  // same process. A case must therefore leave nothing behind that another would notice.
  static TestBench bench(testsupport::Preset{"empty"});
  ToolRun r = bench.Run(GetParam().args);
  EXPECT_EQ(r.out, GetParam().out);
  // Stderr is not compared; it is only shown when the exit code differs.
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.err;
}

// The rows pin precedence and limits as well as texts. Help and version win over a bad parameter
// wherever it stands, and of two bad ones only the last is reported: "/X /Y" names /Y. A part
// number of 33 characters is refused, while values of exactly 32, 6 and 20 characters pass and the
// run goes on to the NIC lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFlow,
    testing::Values(MainCase{"NoArguments", {}, kBanner + kNoNic, 3},
                    MainCase{"BareWordIsHelp", {"/NIC=1", "extra"}, kBanner + kUsage, 0},
                    MainCase{"Help", {"/?"}, kBanner + kUsage, 0},
                    MainCase{"HelpBeatsBadParameter", {"/X", "/HELP"}, kBanner + kUsage, 0},
                    MainCase{"VersionOnly", {"/V", "/NIC=1"}, kBanner, 0},
                    MainCase{"VersionBeatsBadParameter", {"/Q", "/v"}, kBanner, 0},
                    MainCase{"NicWithoutEquals", {"/NIC"}, kBanner + Bad("/NIC") + kNoNic, 3},
                    MainCase{"UnknownNicOnEmptyList", {"/NIC=1"}, kBanner + kNotFound, 2},
                    MainCase{"NicNineOnEmptyList", {"/NIC=9", "/D"}, kBanner + kNotFound, 2},
                    MainCase{"NicZero", {"/NIC=0"}, kBanner + kNotFound, 2},
                    MainCase{"BadParameterThenUnknownNic", {"/NIC=1", "/P=1"}, kBanner + Bad("/P=1") + kNotFound, 2},
                    MainCase{"EmptyPartNumber", {"/NIC=1", "/PN="}, kBanner + Bad("/PN=") + kNotFound, 2},
                    MainCase{"LongPartNumber",
                             {"/PN=" + std::string(33, 'A')},
                             kBanner + Bad("/PN=" + std::string(33, 'A')) + kNoNic,
                             3},
                    MainCase{"FullWidthValuesAccepted",
                             {"/NIC=1", "/PN=" + std::string(32, 'A'), "/PCB=123456", "/SN=" + std::string(20, 'S')},
                             kBanner + kNotFound,
                             2},
                    MainCase{
                        "ClearAfterPartNumber", {"/PN=AB", "/C"}, kClearConflict + kBanner + Bad("/C") + kNoNic, 3},
                    MainCase{"ClearBeforePartNumber", {"/C", "/PN=AB"}, kBanner + kNoNic, 3},
                    MainCase{"ImportAfterDump", {"/D", "/I"}, kImportConflict + kBanner + kNoNic, 3},
                    MainCase{"ImportBeforeDump", {"/I", "/D"}, kBanner + kNoNic, 3},
                    MainCase{"TwoBadArguments", {"/X", "/Y", "/NIC=2"}, kBanner + Bad("/Y") + kNotFound, 2},
                    MainCase{"PercentInBadArgument", {"/Z%s%n"}, kBanner + Bad("/Z%s%n") + kNoNic, 3}),
    [](const testing::TestParamInfo<MainCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Runs that open no controller (the version, the help, the NIC list) neither
// read nor change the NVM image the bench's maker made.
TEST(NoControllerOpened, TheNvmImageIsNeitherReadNorChanged) {
  // Naming the NVM file puts the image in the bench directory, where the test can read it back and
  // compare it byte for byte. The size asserted below must match flash_size.
  testsupport::ControllerLayout e810;
  e810.model = "e810";
  e810.device = 0x1592;
  e810.nvm = "e810.bin";
  e810.extra = {{"flash_size", "0x200000"}};
  TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(e810)}));
  const std::string image = testsupport::ReadFile(bench.bench() / "e810.bin");
  ASSERT_EQ(image.size(), 0x200000u);
  // The first list spells out its type because the element type is deduced from it alone; the bare
  // braces after it take no part in the deduction. The empty list is the run that prints the NIC
  // list.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"/V"}, {"/?"}, {}}) {
    const ToolRun r = bench.Run(args);
    EXPECT_NE(r.out.find("Tessaline"), std::string::npos) << r.out;
    // The default is 1, so a missing counter fails the check instead of passing as zero.
    EXPECT_EQ(bench.ControllerStats(testsupport::Location(1)).value("nvm_words_read", uint64_t{1}), 0u)
        << testing::PrintToString(args);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two 2 MiB binary images; the
    // message names only the arguments.
    EXPECT_TRUE(testsupport::ReadFile(bench.bench() / "e810.bin") == image) << testing::PrintToString(args);
  }
  // The list run did see the controller.
  EXPECT_NE(bench.Run({}).out.find(" 1   1 00 00  8086-1592  "), std::string::npos);
}

}  // namespace
