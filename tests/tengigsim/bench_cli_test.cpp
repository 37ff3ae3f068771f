// The 10-gigabit models on benches through `tessaline-sim`: the default
// bench's controllers, show, read, faults from the command line, power cycle.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/bench.h"

namespace tengigtest {
namespace {

using testsupport::ControllerLayout;
using testsupport::Machine;
using testsupport::Preset;
using testsupport::TestBench;

// A line naming a controller sets the model, and the next line indented by two spaces must carry
// that controller's checksum verdict.
TEST(TengigBench, DefaultBenchShowsValidCommittedChecksums) {
  TestBench bench(Preset{"default"});
  const testsupport::ProcessResult show = bench.Sim("show");
  ASSERT_EQ(show.exit_code, 0) << show.err;
  int seen = 0;
  std::istringstream lines(show.out);
  std::string line, model;
  while (std::getline(lines, line)) {
    // The spaces on both sides match the name only as a separate word; it stays set across lines
    // until an indented line uses it.
    for (const char *name : {"82599", "x540", "x550"})
      if (line.find(std::string(" ") + name + " ") != std::string::npos) model = name;
    if (line.rfind("  ", 0) == 0 && !model.empty()) {
      EXPECT_NE(line.find("checksum valid"), std::string::npos) << model << ": " << line;
      ++seen;
      // Forgetting the model limits the check to the first indented line after each name, so
      // further detail lines neither fail nor raise the count.
      model.clear();
    }
  }
  // Without the count, output naming no controller would pass with nothing checked.
  EXPECT_EQ(seen, 3) << show.out;
}

TEST(TengigBench, ReadFaultAndPowerCycleFromTheCommandLine) {
  ControllerLayout x550{"x550", 0x1563, 0x0001, 1, 3, 2, "", "020000000300"};
  ControllerLayout x82599{"82599", 0x10FB, 0x0003, 1, 4, 2, "", "020000000400"};
  TestBench bench(Machine({testsupport::ControllerFunctions(x550), testsupport::ControllerFunctions(x82599)}));
  // Port 1's MAC words of the X550 (LAN1 block at 0x188) and the 82599's.
  EXPECT_EQ(bench.Words(testsupport::Location(3), 0x189, 3, true), (std::vector<uint16_t>{0x0002, 0x0000, 0x0103}));
  // Words hold the address low byte first: base 02 00 00 00 04 00 plus 1 for port 1 ends in bytes
  // 04 01, read as 0x0104.
  EXPECT_EQ(bench.Words(testsupport::Location(4), 0x1B8, 3, false), (std::vector<uint16_t>{0x0002, 0x0000, 0x0104}));
  bench.SimOk("fault", {testsupport::Location(3), "hang", "0x15F00"});
  bench.SimOk("fault", {testsupport::Location(4), "busy", "0x20"});
  bench.SimOk("fault", {testsupport::Location(4), "eeprom-busy", "3"});
  const testsupport::ProcessResult bad = bench.Sim("fault", {testsupport::Location(4), "no-such", "1"});
  EXPECT_NE(bad.exit_code, 0);
  EXPECT_NE(bad.err.find("unknown fault kind \"no-such\""), std::string::npos) << bad.err;
  // This clear names location 4 alone; the X550's hang gets no clear before the power cycle.
  bench.SimOk("fault", {testsupport::Location(4), "clear"});
  bench.PowerCycle();
  const testsupport::ProcessResult show = bench.Sim("show");
  // The 4096-word EEPROM is the 82599's; the 16384-word shadow RAM below is the X550's.
  EXPECT_NE(show.out.find("EEPROM 4096 words, checksum valid"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("shadow RAM 16384 words, committed checksum valid, no volatile changes"), std::string::npos)
      << show.out;
}

}  // namespace
}  // namespace tengigtest
