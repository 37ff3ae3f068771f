// tessaline-sim and the host tool's bench handling, run as processes.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/bench.h"
#include "sim/fault_table.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/bench.h"
#include "tests/support/process.h"

namespace simtest {
namespace {

using Result = testsupport::ProcessResult;

// A program of the build, run in `directory` (the scratch directory when
// empty) with only the given environment.
Result RunProgram(const ScratchDir &scratch, const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &environment = {}, const std::filesystem::path &directory = "") {
  // An empty `directory` means the scratch directory, so relative names given to a program, and
  // files it makes by default, land under `scratch` and not in the build tree. `environment` is a
  // list of NAME=value strings; a test that leaves it out passes no variables at all.
  return testsupport::RunProcess(testsupport::BuildProgram(program), args,
                                 directory.empty() ? scratch.path() : directory, environment);
}

// Runs the bench command line with no environment variables and the scratch directory as its
// working directory. Tests that need another working directory call RunProgram themselves.
Result Sim(const ScratchDir &scratch, const std::vector<std::string> &args) {
  return RunProgram(scratch, "tessaline-sim", args);
}

// The host tool asked for NIC 1 on the bench in `bench`.
Result ToolOnBench(const ScratchDir &scratch, const std::filesystem::path &bench) {
  // The bench reaches the host tool through TESSALINE_BENCH only; the command line carries just
  // the NIC request.
  return RunProgram(scratch, "tessaline", {"/NIC=1"}, {"TESSALINE_BENCH=" + bench.string()});
}

// The host tool run on a bench of `machine`, which it must refuse before any
// output, with a non-zero exit; what it says about it.
std::string ToolRefusesMachine(const ScratchDir &scratch, const std::filesystem::path &bench,
                               const nlohmann::json &machine) {
  // The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value,
  // which a function returning a string does not allow. WriteMachine has to accept the spoiled
  // machine: the refusal under test belongs to the program that reads the bench, not to the
  // writer.
  std::string error;
  EXPECT_TRUE(sim::bench::WriteMachine(bench, machine, &error)) << error;
  const Result run = ToolOnBench(scratch, bench);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  return run.err;
}

using testsupport::Lines;

// A bench without functions is a valid one: `show` must succeed and print nothing, not even a
// heading. Later tests rely on this to tell an emptied bench from a populated one.
TEST(CliTest, EmptyPresetShowsNothing) {
  ScratchDir scratch;
  const std::string bench = (scratch.path() / "bench").string();
  EXPECT_EQ(Sim(scratch, {"init", bench, "--preset", "empty"}).exit_code, 0);
  const Result shown = Sim(scratch, {"show", bench});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(shown.out, "");
}

TEST(CliTest, ShowListsEveryFunctionWithItsIdentity) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  // The bridge is given no image file, which `show` prints as "-". It also goes last into the
  // machine although its location is the lowest.
  nlohmann::json bridge = PciFunction("0000:00:00.0", 0x29C0, 0x0000, 0x00);
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(
      bench,
      Machine({PciFunction("0000:05:00.1", 0x1521, 0x0001, 0x01, "i350.bin", "020000000500"),
               PciFunction("0000:05:00.0", 0x1521, 0x0001, 0x01, "i350.bin", "020000000500"), bridge}),
      &error));
  const Result shown = Sim(scratch, {"show", bench.string()});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // The machine was written in the order 05:00.1, 05:00.0, 00:00.0, so this result holds only if
  // `show` sorts by location. Comparing the whole list also catches extra lines and changes in
  // column width.
  EXPECT_EQ(Lines(shown.out), (std::vector<std::string>{
                                  "0000:00:00.0 pci    8086:29C0 8086:0000 rev 00 -",
                                  "0000:05:00.0 pci    8086:1521 8086:0001 rev 01 i350.bin",
                                  "0000:05:00.1 pci    8086:1521 8086:0001 rev 01 i350.bin",
                              }));
}

TEST(CliTest, DefaultPresetHoldsOneControllerPerNicTypeWithItsPorts) {
  ScratchDir scratch;
  const std::string bench = (scratch.path() / "bench").string();
  const Result made = Sim(scratch, {"init", bench});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const Result shown = Sim(scratch, {"show", bench});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // Counting by device ID makes the test independent of the locations the preset picks. A missing
  // key starts at zero, so the first line seen for a device makes its count 1.
  std::map<std::string, int> ports;  // device ID -> functions
  for (const std::string &line : Lines(shown.out)) {
    // `rfind` with position 0 is a starts-with test. Without this skip, an indented summary line
    // would be cut at the same columns and counted as a device of its own.
    if (line.rfind("  ", 0) == 0) continue;  // a controller's NVM summary
    // The device ID sits at a fixed column: 12 characters of location, a space, the model padded
    // to 6, a space, then 4 vendor digits and a colon fill columns 0 to 24, so the ID takes 25 to
    // 28. A wider model column in `show` would break this.
    ports[line.substr(25, 4)]++;
  }
  // clang-format off
  const std::map<std::string, int> expected = {
      {"29C0", 1},  // host bridge
      {"1592", 2},  // E810
      {"1572", 4},  // X710
      {"158B", 2},  // XXV710
      {"1563", 2},  // X550
      {"1528", 2},  // X540
      {"10FB", 2},  // 82599
      {"1521", 4},  // I350
      {"1533", 1},  // I210
      {"1048", 1},  // a module this system does not serve
  };
  // clang-format on
  EXPECT_EQ(ports, expected) << shown.out;
}

// The dual preset is a bench the tool takes for the two DAT-file boards: a
// write of either board covers its four LANs, the third and fourth from
// NIC3.DAT and NIC4.DAT.
TEST(CliTest, DualPresetHoldsTheTwoBoardsThatTakeDatFiles) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  const Result made = Sim(scratch, {"init", bench.string(), "--preset", "dual"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const Result shown = Sim(scratch, {"show", bench.string()});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  std::vector<std::string> functions;
  for (const std::string &line : Lines(shown.out))
    if (line.rfind("  ", 0) != 0) functions.push_back(line);
  // Each board shows two functions, so in location order NIC 3 is the first function of the board
  // on bus 02. The runs below depend on that numbering.
  EXPECT_EQ(functions, (std::vector<std::string>{
                           "0000:01:00.0 x550   8086:1563 8086:0C1A rev 01 x550-01.bin",
                           "0000:01:00.1 x550   8086:1563 8086:0C1A rev 01 x550-01.bin",
                           "0000:02:00.0 i350   8086:1521 8086:0C1B rev 01 i350-02.bin",
                           "0000:02:00.1 i350   8086:1521 8086:0C1B rev 01 i350-02.bin",
                       }));
  // The DAT files go into the scratch directory, beside the bench and not in it, because that is
  // the working directory RunProgram gives the tool.
  std::ofstream(scratch.path() / "NIC3.DAT") << "001B21AABB03\n";
  std::ofstream(scratch.path() / "NIC4.DAT") << "001B21AABB04\n";
  // Each board's success line names its own two NICs.
  for (const auto &[nic, board] : {std::pair{"/NIC=1", "NIC1 to NIC2"}, {"/NIC=3", "NIC3 to NIC4"}}) {
    // Both runs use the same bench, so the second one works on what the first has already written.
    // It must still succeed and name NIC3 to NIC4, although NIC1 and NIC2 were written just
    // before.
    const Result run =
        RunProgram(scratch, "tessaline", {nic, "/PN=DUAL", "/PCB=D1", "/SN=S1"}, {"TESSALINE_BENCH=" + bench.string()});
    EXPECT_EQ(run.exit_code, 0) << nic << run.out << run.err;
    EXPECT_NE(run.out.find("Updated new VPD structure for " + std::string(board) + " of DUAL\n"), std::string::npos)
        << run.out;
  }
}

TEST(CliTest, HelpPrintsTheUsageOnStdout) {
  ScratchDir scratch;
  const Result help = Sim(scratch, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Position 0 anchors the match, so nothing may be printed ahead of the usage line. Asking for
  // help is a success on stdout; a command line without arguments gets exit code 2 and its text on
  // stderr instead.
  EXPECT_EQ(help.out.rfind("usage: tessaline-sim init BENCH [--preset default|dual|empty] [--force]\n", 0), 0u)
      << help.out;
  EXPECT_NE(help.out.find("  power-loss WRITES"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST(CliTest, ReadPrintsOffsetAndValueInUpperCaseHex) {
  ScratchDir scratch;
  const std::string bench = (scratch.path() / "bench").string();
  testsupport::ControllerLayout e810;
  e810.model = "e810";
  e810.device = 0x1592;
  e810.extra = {{"flash_size", "0x200000"}};
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(bench, testsupport::Machine({testsupport::ControllerFunctions(e810)}), &error))
      << error;
  // The images are made from the machine.json already in the bench, so this must follow
  // WriteMachine. Without an image `read` would have no words to print.
  ASSERT_TRUE(sim::bench::MakeNvmFiles(bench, &error)) << error;
  const std::string location = testsupport::Location(1);
  // Three words from 0x0E give the offsets 0E, 0F and 10, so the run crosses a digit boundary and
  // shows that the offsets are printed in hex: decimal counting would give 14, 15 and 16.
  const Result live = Sim(scratch, {"read", bench, location, "0x0E", "3"});
  ASSERT_EQ(live.exit_code, 0) << live.err;
  const std::vector<std::string> lines = Lines(live.out);
  ASSERT_EQ(lines.size(), 3u);
  const char *offsets[] = {"00000E ", "00000F ", "000010 "};
  for (size_t i = 0; i < lines.size(); ++i) {
    // A line is 6 offset digits, a space and 4 digits for a 16-bit word, 11 characters in all. The
    // length is asserted first so that the `substr` and the search from column 7 look at the value
    // alone.
    ASSERT_EQ(lines[i].size(), 11u) << lines[i];
    EXPECT_EQ(lines[i].substr(0, 7), offsets[i]);
    EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF", 7), std::string::npos) << lines[i];
  }
  // A fresh bench has nothing pending: the committed image reads the same,
  // and a power cycle changes nothing.
  EXPECT_EQ(Sim(scratch, {"read", bench, location, "14", "3", "--committed"}).out, live.out);
  // The reads around the power cycle give the same offset as 14 and as 0xE, where the first read
  // used 0x0E. Equal output therefore also shows that decimal and hex arguments, with or without a
  // leading zero, mean the same word.
  ASSERT_EQ(Sim(scratch, {"power-cycle", bench}).exit_code, 0);
  EXPECT_EQ(Sim(scratch, {"read", bench, location, "0xE", "3"}).out, live.out);
}

TEST(CliTest, ReadNeedsAModelWithNvm) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(bench, Machine({PciFunction("0000:01:00.0", 0x1533)}), &error));
  // Exit code 1 is for a command of the right shape that cannot be carried out: a model without
  // NVM, a location with no function, an offset that is not a number. Leaving the offset out
  // altogether is a usage error and gives 2.
  EXPECT_EQ(Sim(scratch, {"read", bench.string(), "0000:01:00.0", "0"}).exit_code, 1);
  EXPECT_EQ(Sim(scratch, {"read", bench.string(), "0000:02:00.0", "0"}).exit_code, 1);
  EXPECT_EQ(Sim(scratch, {"read", bench.string(), "0000:01:00.0", "zero"}).exit_code, 1);
  EXPECT_EQ(Sim(scratch, {"read", bench.string(), "0000:01:00.0"}).exit_code, 2);
}

TEST(CliTest, FaultsAreKeptInMachineJsonOnlyWhenAccepted) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(
      bench,
      Machine({PciFunction("0000:01:00.0", 0x1533, 1, 1, "a.bin"), PciFunction("0000:01:00.1", 0x1533, 1, 1, "a.bin")}),
      &error));
  // Reads machine.json afresh on each call, since the commands under test change the file from
  // another process. A function without a "faults" key yields an empty array, so the `empty()`
  // checks hold whether the key is absent or present with nothing in it.
  auto faults_of = [&](int function) {
    nlohmann::json machine;
    EXPECT_TRUE(sim::bench::ReadMachine(bench, &machine, &error));
    return machine["functions"][function].value("faults", nlohmann::json::array());
  };
  // The pci model takes no firmware faults.
  EXPECT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "aq-error", "0x0703", "1"}).exit_code, 1);
  // The exit code alone would not show that the refused fault was kept out of the file.
  EXPECT_TRUE(faults_of(0).empty());
  EXPECT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "aq-error", "0x0703"}).exit_code, 1);
  // Platform faults are.
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.1", "config-read-error", "0x2C"}).exit_code, 0);
  // The argument 0x2C is stored as the number 44 (2 * 16 + 12) under the name "offset", and only
  // on function 1, the one that was addressed.
  EXPECT_EQ(faults_of(1), nlohmann::json::parse(R"([{"kind": "config-read-error", "offset": 44}])"));
  // Function 0 gets a fault of its own here, so that the later `clear` has something to remove on
  // both functions.
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "map-error", "2"}).exit_code, 0);
  // PCI Express configuration space is 4096 bytes long, so 0xFFF is the last offset and 0x1000 is
  // the first one refused.
  EXPECT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "config-read-error", "0x1000"}).exit_code, 1);
  // The word `firmware` in place of a location puts the fault into the "faults" array at the top
  // of the machine, apart from those of the functions.
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "firmware", "locate-handle-error", "pci-io", "1"}).exit_code, 0);
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "firmware", "alloc-fail", "7"}).exit_code, 0);
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "firmware", "alloc-fail", "0x10", "dma"}).exit_code, 0);
  // The refused forms are a missing number, a number of zero (allocations count from 1), an
  // unknown memory kind and a surplus word. They give 1 and not 2 because the words after the
  // target are judged by the fault kind, not by the general command syntax.
  for (const std::vector<std::string> &refused : std::vector<std::vector<std::string>>{
           {"alloc-fail"}, {"alloc-fail", "0"}, {"alloc-fail", "3", "stack"}, {"alloc-fail", "3", "pool", "2"}}) {
    std::vector<std::string> args = {"fault", bench.string(), "firmware"};
    args.insert(args.end(), refused.begin(), refused.end());
    EXPECT_EQ(Sim(scratch, args).exit_code, 1) << refused.size();
  }
  nlohmann::json machine;
  ASSERT_TRUE(sim::bench::ReadMachine(bench, &machine, &error));
  // The whole array is compared after the refusals, so it also proves that none of them left an
  // entry. Entries keep the order of the commands, a missing memory word is stored as "any", and
  // 0x10 is stored as 16.
  EXPECT_EQ(machine["faults"],
            nlohmann::json::parse(R"([{"kind": "locate-handle-error", "protocol": "pci-io", "count": 1},
                                                          {"kind": "alloc-fail", "nth": 7, "memory": "any"},
                                                          {"kind": "alloc-fail", "nth": 16, "memory": "dma"}])"));
  // `clear` clears the whole controller.
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "clear"}).exit_code, 0);
  // The command named only 0000:01:00.0, yet the fault on 0000:01:00.1 has to go as well, since
  // both are functions of one device.
  EXPECT_TRUE(faults_of(0).empty());
  EXPECT_TRUE(faults_of(1).empty());
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "firmware", "clear"}).exit_code, 0);
  ASSERT_TRUE(sim::bench::ReadMachine(bench, &machine, &error));
  // Clearing removes the key itself rather than leaving an empty array behind.
  EXPECT_FALSE(machine.contains("faults"));
  EXPECT_EQ(Sim(scratch, {"fault", bench.string(), "0000:09:00.0", "short-map"}).exit_code, 1);
}

TEST(CliTest, CommandLinesItDoesNotTakeExitWith2) {
  ScratchDir scratch;
  // In turn: no command, a command without its bench, an unknown command, an option without its
  // value, and one argument too many. These are errors of form, found before any bench matters, so
  // "x" and "a" need not exist.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {}, {"init"}, {"frobnicate", "x"}, {"init", "x", "--preset"}, {"show", "a", "b"}}) {
    EXPECT_EQ(Sim(scratch, args).exit_code, 2);
  }
  // An unknown preset name is a well-formed command with a bad value, hence 1 and not 2.
  EXPECT_EQ(Sim(scratch, {"init", (scratch.path() / "b").string(), "--preset", "huge"}).exit_code, 1);
}

TEST(CliTest, InitRefusesADirectoryThatIsNotABench) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch.path() / "notes");
  std::ofstream(scratch.path() / "notes" / "keep.txt") << "mine";
  // The directory holds a file but no machine.json, so it may be somebody's data. The refusal must
  // leave keep.txt in place and add nothing of its own.
  EXPECT_EQ(Sim(scratch, {"init", (scratch.path() / "notes").string()}).exit_code, 1);
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "notes" / "keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "notes" / "machine.json"));
  // An empty name is no directory: the bench is not made in the current
  // directory, whether that holds files or none.
  const std::filesystem::path empty = scratch.path() / "empty";
  std::filesystem::create_directory(empty);
  // Both directories are needed: `notes` would be refused anyway for holding other files, but
  // `empty` would pass that check, so only a test of the name itself can stop the bench from being
  // made there.
  for (const std::filesystem::path &here : {scratch.path() / "notes", empty}) {
    const Result made = RunProgram(scratch, "tessaline-sim", {"init", ""}, {}, here);
    EXPECT_EQ(made.exit_code, 1) << here;
    EXPECT_NE(made.err.find("empty bench name"), std::string::npos) << made.err;
    EXPECT_FALSE(std::filesystem::exists(here / "machine.json")) << here;
  }
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

TEST(CliTest, HostToolCreatesTheDefaultBenchAndSaysSoOnStderrOnly) {
  ScratchDir scratch;
  // An empty TESSALINE_BENCH counts as not set, so the tool makes its default bench in the working
  // directory. That bench holds 21 functions, far short of NIC 99; the exit code is left unchecked
  // because only the bench and the messages matter here.
  const Result run = RunProgram(scratch, "tessaline", {"/NIC=99"}, {"TESSALINE_BENCH="});
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "tessaline-bench" / "machine.json"));
  EXPECT_NE(run.err.find("tessaline-bench"), std::string::npos) << run.err;
  // Stdout belongs to the tool's own output, so the notice about the bench must not appear in it.
  EXPECT_EQ(run.out.find("tessaline-bench"), std::string::npos) << run.out;
  // The bench keeps the run's statistics for `tessaline-sim stats`.
  const Result stats = Sim(scratch, {"stats", (scratch.path() / "tessaline-bench").string()});
  ASSERT_EQ(stats.exit_code, 0) << stats.err;
  const nlohmann::json json = nlohmann::json::parse(stats.out);
  EXPECT_TRUE(json.contains("virtual_microseconds"));
  EXPECT_EQ(json["dma_faults"], 0);
}

TEST(CliTest, HostToolRunsOnTheNamedBenchAndWritesStatisticsWhereAsked) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "named";
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(bench, Machine({PciFunction("0000:01:00.0", 0x1533)}), &error));
  const std::filesystem::path stats = scratch.path() / "stats-out.json";
  // The second variable sends the statistics to a file of the caller's choice, here outside the
  // bench.
  const Result run = RunProgram(scratch, "tessaline", {"/NIC=1"},
                                {"TESSALINE_BENCH=" + bench.string(), "TESSALINE_SIM_STATS=" + stats.string()});
  EXPECT_NE(run.err.find(bench.string()), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "tessaline-bench"));
  // The last argument turns parse exceptions off. Malformed text then gives a discarded value,
  // which the next line reports as an ordinary test failure instead of an exception.
  const nlohmann::json json = nlohmann::json::parse(testsupport::ReadFile(stats), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  ASSERT_EQ(json["controllers"].size(), 1u);
  EXPECT_EQ(json["controllers"][0]["location"], "0000:01:00.0");
  EXPECT_EQ(json["leaks"], nlohmann::json::array()) << json["leaks"];
}

TEST(CliTest, HostToolStopsOnOldFirmwareWithANonZeroExit) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "old";
  // The machine has no functions at all, so the firmware revision is the only thing the tool can
  // object to. The message must name 2.30, not just repeat the 2.10 it found.
  nlohmann::json machine = Machine({});
  machine["firmware"] = {{"revision", "2.10"}};
  const std::string said = ToolRefusesMachine(scratch, bench, machine);
  EXPECT_NE(said.find("2.30"), std::string::npos) << said;
}

TEST(CliTest, HostToolRefusesABenchWithAnUnknownKeyNamingKeyAndFile) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "typo";
  nlohmann::json machine;
  // The functions stand under "devices" where "functions" belongs. If unknown keys were ignored,
  // this would pass as a bench without any functions, and the typing error would go unnoticed.
  machine["devices"] = nlohmann::json::array({PciFunction("0000:01:00.0", 0x1533)});
  const std::string said = ToolRefusesMachine(scratch, bench, machine);
  EXPECT_NE(said.find("\"devices\""), std::string::npos) << said;
  EXPECT_NE(said.find((bench / "machine.json").string()), std::string::npos) << said;
  // The bench's own command line says the same.
  const Result fault = Sim(scratch, {"fault", bench.string(), "0000:01:00.0", "clear"});
  EXPECT_NE(fault.exit_code, 0);
  EXPECT_NE(fault.err.find("\"devices\""), std::string::npos) << fault.err;
  EXPECT_NE(fault.err.find("machine.json"), std::string::npos) << fault.err;
}

// One 82599 and one X710 controller, each with one function.
nlohmann::json TwoControllers() {
  // The order matters to the callers: they address the 82599 as functions[0] and the X710 as
  // functions[1]. The image files are only named here; a test that opens the bench has to call
  // MakeNvmFiles after writing it.
  return Machine({sim::bench::Function("0000:06:00.0", "82599", 0x8086, 0x10FB, 0x8086, 0x0003, 0x01, 0x020000,
                                       "82599.bin", "020000000600"),
                  sim::bench::Function("0000:07:00.0", "x710", 0x8086, 0x1572, 0x8086, 0x0001, 0x02, 0x020000,
                                       "x710.bin", "020000000700")});
}

TEST(CliTest, WithoutArgumentsItListsEveryFaultKind) {
  ScratchDir scratch;
  const Result r = Sim(scratch, {});
  EXPECT_EQ(r.exit_code, 2);
  // The loop runs over the simulator's own table, so a newly added kind is checked without
  // touching this test. The two leading spaces tie the match to the indentation of the list.
  for (const sim::FaultKindInfo &info : sim::FaultKinds()) {
    EXPECT_NE(r.err.find("  " + std::string(info.kind)), std::string::npos) << info.kind;
  }
}

// The hold time of `busy` reaches the 82599 under the name every model reads;
// what a model does not read, or a word beyond its NVM, is refused by name.
TEST(CliTest, FaultArgumentsAreKeptByNameOrRefused) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(bench, TwoControllers(), &error));
  ASSERT_TRUE(sim::bench::MakeNvmFiles(bench, &error)) << error;
  ASSERT_EQ(Sim(scratch, {"fault", bench.string(), "0000:06:00.0", "busy", "0x20", "1000000", "30"}).exit_code, 0);
  nlohmann::json machine;
  ASSERT_TRUE(sim::bench::ReadMachine(bench, &machine, &error));
  // The three words after `busy` become named numbers: 0x20 is stored as resource 32, followed by
  // the count and the hold time in "ms".
  EXPECT_EQ(machine["functions"][0]["faults"],
            nlohmann::json::parse(R"([{"kind": "busy", "resource": 32, "count": 1000000, "ms": 30}])"));
  // `words` follow "fault BENCH" on the command line: the location, the kind, then the arguments
  // of the kind. `says` is a part of the message that must name the reason, so a refusal on other
  // grounds does not pass.
  struct Refused {
    std::vector<std::string> words;
    const char *says;
    // clang-format off
  } refused[] = {
      {{"0000:06:00.0", "busy", "0x20", "1", "30", "12"}, "does not read \"retval\""},
      {{"0000:06:00.0", "readonly", "0x999999"}, "beyond the NVM"},
      {{"0000:07:00.0", "readonly", "0x999999"}, "beyond the NVM"},
      {{"0000:06:00.0", "aq-hang", "0x0701"}, "82599 model does not take it"},
      {{"0000:07:00.0", "power-loss"}, "missing WRITES"},
      {{"0000:07:00.0", "lost-writes", "-1"}, "is not a number"},
  };
  // clang-format on
  for (const Refused &r : refused) {
    std::vector<std::string> args = {"fault", bench.string()};
    args.insert(args.end(), r.words.begin(), r.words.end());
    const Result result = Sim(scratch, args);
    EXPECT_EQ(result.exit_code, 1) << r.words[1];
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
  }
  ASSERT_TRUE(sim::bench::ReadMachine(bench, &machine, &error));
  // The one fault accepted at the start is still alone on the 82599, and the X710 has not even
  // gained an empty array, so none of the refused commands changed the file.
  EXPECT_EQ(machine["functions"][0]["faults"].size(), 1u);
  EXPECT_FALSE(machine["functions"][1].contains("faults"));
}

// A bench whose machine.json carries what no model reads fails to open with
// the key and the file named, in the bench's command line and the tool alike.
TEST(CliTest, KeysAndValuesNothingReadsAreRefusedNamingKeyAndFile) {
  ScratchDir scratch;
  // `name` labels the case and is also the directory of its bench, so names must differ. `spoil`
  // can be a plain function pointer because the lambdas capture nothing. The values lie just
  // outside what is allowed: 3000 falls between the powers 2048 and 4096, and BAR index 6 is one
  // past the last.
  struct Case {
    const char *name;
    void (*spoil)(nlohmann::json *machine);
    const char *says;
    // clang-format off
  } cases[] = {
      {"fault-key", [](nlohmann::json *m) { (*m)["functions"][0]["faults"] = {{{"kind", "readonly"}, {"word", 1}, {"wrod", 2}}}; },
       "unknown key \"wrod\""},
      {"x710-flash-size", [](nlohmann::json *m) { (*m)["functions"][1]["flash_size"] = -1; }, "\"flash_size\""},
      {"x710-sr-bank", [](nlohmann::json *m) { (*m)["functions"][1]["sr_bank"] = "abc"; }, "\"sr_bank\""},
      {"i350-key-on-82599", [](nlohmann::json *m) { (*m)["functions"][0]["eeprom_words"] = 512; }, "\"eeprom_words\""},
      {"82599-bars", [](nlohmann::json *m) { (*m)["functions"][0]["bars"] = {{{"index", 0}, {"size", 3000}}}; },
       "0000:06:00.0: BAR 0: \"size\" must be a power of two"},
      {"x710-bars", [](nlohmann::json *m) { (*m)["functions"][1]["bars"] = {{{"index", 6}, {"size", 4096}}}; },
       "0000:07:00.0: each BAR needs an \"index\" from 0 to 5"},
      {"fault-word-beyond-nvm",
       [](nlohmann::json *m) { (*m)["functions"][0]["faults"] = {{{"kind", "readonly"}, {"word", 0xFFFFFF}}}; },
       "lies beyond the NVM"},
  };
  // clang-format on
  for (const Case &c : cases) {
    const std::filesystem::path bench = scratch.path() / c.name;
    nlohmann::json machine = TwoControllers();
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(bench, machine, &error));
    // The images are made while the machine is still good, and only then is it spoiled and written
    // again. In the other order the images could not be made, and `show` might fail for a missing
    // file instead of the key under test.
    ASSERT_TRUE(sim::bench::MakeNvmFiles(bench, &error)) << error;
    c.spoil(&machine);
    ASSERT_TRUE(sim::bench::WriteMachine(bench, machine, &error));
    const Result shown = Sim(scratch, {"show", bench.string()});
    EXPECT_EQ(shown.exit_code, 1) << c.name;
    EXPECT_NE(shown.err.find(c.says), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find((bench / "machine.json").string()), std::string::npos) << shown.err;
    // Images are made only for a bench every later command takes.
    const Result made = Sim(scratch, {"make-images", bench.string()});
    EXPECT_EQ(made.exit_code, 1) << c.name;
    EXPECT_NE(made.err.find(c.says), std::string::npos) << made.err;
    EXPECT_NE(made.err.find((bench / "machine.json").string()), std::string::npos) << made.err;
  }
  // This reuses the bench that the first case of the loop left behind, still spoiled, to show that
  // the host tool refuses it with the same words.
  const std::filesystem::path bench = scratch.path() / "fault-key";
  const Result run = ToolOnBench(scratch, bench);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("unknown key \"wrod\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find((bench / "machine.json").string()), std::string::npos) << run.err;
}

// The JSON library would keep one of the two values; which one the bench's
// author meant cannot be told, so every reader refuses the file by the key.
TEST(CliTest, AKeyGivenTwiceIsRefusedByName) {
  ScratchDir scratch;
  // The machines are given as text because a JSON object in memory holds one value per key, so
  // WriteMachine could not produce a repeat. The cases put it at three depths, and the "hii" pair
  // has another key between its two halves, so comparing neighbours alone would miss it.
  struct Case {
    const char *name;
    const char *text;
    const char *key;
    // clang-format off
  } cases[] = {
      {"top-level", R"({"functions": [], "functions": []})", "\"functions\""},
      {"firmware", R"({"firmware": {"hii": true, "revision": "2.70", "hii": false}, "functions": []})", "\"hii\""},
      {"function-entry",
       R"({"functions": [{"location": "0000:01:00.0", "model": "pci", "vendor": "0x8086", "device": "0x1048",
                          "device": "0x1049"}]})",
       "\"device\""},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path bench = scratch.path() / c.name;
    std::filesystem::create_directories(bench);
    std::ofstream(bench / "machine.json") << c.text;
    const std::string file = (bench / "machine.json").string();
    // `make-images` is tried as well as `show`, since both read machine.json and neither may
    // settle on one of the two values.
    for (const char *command : {"show", "make-images"}) {
      const Result sim = Sim(scratch, {command, bench.string()});
      EXPECT_EQ(sim.exit_code, 1) << command;
      EXPECT_NE(sim.err.find(std::string("the key ") + c.key + " is given twice"), std::string::npos) << sim.err;
      EXPECT_NE(sim.err.find(file), std::string::npos) << sim.err;
    }
    const Result run = ToolOnBench(scratch, bench);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(std::string("the key ") + c.key + " is given twice"), std::string::npos) << run.err;
  }
  // The same keys in different objects are no repeat.
  const std::filesystem::path bench = scratch.path() / "apart";
  // Here "location", "model", "vendor" and "device" each occur twice in the file but once per
  // object. A check that kept a single set of keys for the whole file would wrongly refuse it.
  std::filesystem::create_directories(bench);
  std::ofstream(bench / "machine.json") << R"({"functions": [
      {"location": "0000:01:00.0", "model": "pci", "vendor": "0x8086", "device": "0x1048"},
      {"location": "0000:02:00.0", "model": "pci", "vendor": "0x8086", "device": "0x1048"}]})";
  const Result shown = Sim(scratch, {"show", bench.string()});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(Lines(shown.out).size(), 2u) << shown.out;
}

TEST(CliTest, AMachineNestedTooDeepIsRefusedNotACrash) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "deep";
  std::filesystem::create_directories(bench);
  // Ten thousand arrays inside one another are well-formed JSON, so a syntax error cannot be the
  // cause of the refusal. Code that recurses once per level could run out of stack at such a
  // depth; an exit code of 1 with a message shows an orderly stop.
  std::ofstream(bench / "machine.json") << std::string(10000, '[') << std::string(10000, ']');
  const Result shown = Sim(scratch, {"show", bench.string()});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_NE(shown.err.find("nested deeper than"), std::string::npos) << shown.err;
  const Result run = ToolOnBench(scratch, bench);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("nested deeper than"), std::string::npos) << run.err;
}

TEST(CliTest, InitKeepsAnExistingBenchUnlessForced) {
  ScratchDir scratch;
  const std::string bench = (scratch.path() / "bench").string();
  ASSERT_EQ(Sim(scratch, {"init", bench}).exit_code, 0);
  // This changes the bench after its creation, so a second `init` would destroy something a new
  // preset does not bring back.
  ASSERT_EQ(Sim(scratch, {"fault", bench, "0000:06:00.0", "readonly", "0x2F"}).exit_code, 0);
  const Result again = Sim(scratch, {"init", bench, "--preset", "empty"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  // The refused command asked for the empty preset, so any output here proves that the old
  // functions survived. Once forced, the same command makes `show` print nothing.
  EXPECT_NE(Sim(scratch, {"show", bench}).out, "");
  ASSERT_EQ(Sim(scratch, {"init", bench, "--preset", "empty", "--force"}).exit_code, 0);
  EXPECT_EQ(Sim(scratch, {"show", bench}).out, "");
}

TEST(CliTest, HostToolRefusesABenchDirectoryThatDoesNotExist) {
  ScratchDir scratch;
  // A misspelt name must not be taken as a wish for a new bench. Only an empty variable leads to
  // one being made, so neither the named directory nor the default one may appear.
  const std::filesystem::path missing = scratch.path() / "tessaline-bnech";
  const Result run = ToolOnBench(scratch, missing);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find(missing.string()), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "tessaline-bench"));
}

TEST(CliTest, StatsBeforeAnyRunFail) {
  ScratchDir scratch;
  const std::string bench = (scratch.path() / "bench").string();
  // `init` makes a bench without statistics; they come from a run of the host tool. Until then
  // `stats` has to fail rather than print zeros.
  ASSERT_EQ(Sim(scratch, {"init", bench, "--preset", "empty"}).exit_code, 0);
  EXPECT_EQ(Sim(scratch, {"stats", bench}).exit_code, 1);
}

}  // namespace
// A machine.json written by hand gets factory images for the controllers
// whose NVM file is missing; a file that is there is kept byte for byte, so
// the command never undoes what a bench holds.
TEST(CliTest, MakeImagesMakesTheMissingNvmFilesAndKeepsTheOthers) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  testsupport::ControllerLayout i350{"i350", 0x1521, 0, 1, 2, 2, "i350.bin", "001B21000200"};
  testsupport::ControllerLayout i210{"i210", 0x1533, 0, 3, 3, 1, "i210.bin", "001B21000300"};
  std::string error;
  ASSERT_TRUE(sim::bench::WriteMachine(
      bench, testsupport::Machine({testsupport::ControllerFunctions(i350), testsupport::ControllerFunctions(i210)}),
      &error))
      << error;
  // The fill is 32768 bytes of one value, nothing like a factory image, so even a partial rewrite
  // by `make-images` would show in the comparison below.
  const std::string kept(32768, '\x5A');
  testsupport::WriteFile(bench / "i350.bin", kept);
  // With one image present and the other missing, the bench cannot be opened yet, and the message
  // has to name the file that is absent.
  const Result refused = Sim(scratch, {"show", bench.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("i210.bin"), std::string::npos) << refused.err;

  const Result made = Sim(scratch, {"make-images", bench.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(testsupport::ReadFile(bench / "i350.bin"), kept);
  ASSERT_TRUE(std::filesystem::exists(bench / "i210.bin"));
  // The factory image carries the function's address in its first words.
  const Result mac = Sim(scratch, {"read", bench.string(), testsupport::Location(3), "0", "3", "--committed"});
  ASSERT_EQ(mac.exit_code, 0) << mac.err;
  // The address 00:1B:21:00:03:00 is stored two bytes to a word, the first in the low half: 00 1B
  // reads as 1B00, 21 00 as 0021 and 03 00 as 0003.
  EXPECT_EQ(Lines(mac.out), (std::vector<std::string>{"000000 1B00", "000001 0021", "000002 0003"}));
}

}  // namespace simtest
