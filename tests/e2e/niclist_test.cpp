// The NIC list and NIC types on benches made for the test: order by PCI
// location, the row format, and NICs that are not there or not supported.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bench.h"
#include "sim/bench.h"

namespace {

using testsupport::TestBench;
using ToolRun = testsupport::ProcessResult;

// Ends right before the first row, so the tests can find the rows by skipping its length.
const std::string kHeader =
    "NIC Bus Dev Func Vendor-Device Branding String\n"
    "=== === === ==== ============= ======================================\n";
const std::string kNicNotFound = "Error: NIC either not found or LAN not supported.\n\n";

// Sorted by segment, bus, device and function, these become NIC 1 to 5: 03:00.0, 03:00.1, 05:00.0,
// 07:00.0 and last 0001:00:00.0. The cases below select NICs by these numbers, so a new function
// at a lower location shifts them.
nlohmann::json Machine() {
  using sim::bench::Function;
  nlohmann::json functions = nlohmann::json::array();
  // Discovered out of order, across two segments.
  functions.push_back(Function("0001:00:00.0", "pci", 0x8086, 0x1533, 0x8086, 0x0001, 0x03));
  functions.push_back(Function("0000:05:00.0", "pci", 0x8086, 0x1533, 0x8086, 0x0001, 0x03));
  // Function 1 is added before function 0, so the sort has to order functions within a device too.
  functions.push_back(Function("0000:03:00.1", "pci", 0x8086, 0x1572, 0x8086, 0x0001, 0x02));
  // The last argument is the PCI class, here a host bridge. Its location is the lowest of all, so
  // if it were listed it would take number 1 and move every other row.
  functions.push_back(Function("0000:00:00.0", "pci", 0x8086, 0x29C0, 0x8086, 0x0000, 0x00, 0x060000));
  functions.push_back(Function("0000:03:00.0", "pci", 0x8086, 0x1572, 0x8086, 0x0001, 0x02));
  // This becomes NIC 4: it is listed, yet selecting it must end in "not found".
  functions.push_back(Function("0000:07:00.0", "pci", 0x8086, 0x1048, 0x8086, 0x0000, 0x01));
  return nlohmann::json{{"functions", functions}};
}

using testsupport::Lines;

TEST(NicList, SortedByLocationInTheRowFormat) {
  TestBench bench(Machine());
  ToolRun r = bench.Run({});
  ASSERT_EQ(r.exit_code, 3) << r.err;
  const std::string prefix = "Error: NIC is not defined.\n\n" + kHeader;
  ASSERT_NE(r.out.find(prefix), std::string::npos) << r.out;
  // This relies on the assertion above: had find returned npos, adding the prefix length would
  // wrap round and cut the text at a wrong place.
  std::vector<std::string> rows = Lines(r.out.substr(r.out.find(prefix) + prefix.size()));
  // The host bridge belongs to no module and is not listed.
  ASSERT_EQ(rows.size(), 6u) << r.out;
  // Each start is 25 characters, everything before the branding string. The row does not show the
  // segment, so the function in segment 1 prints bus 0 although it sorts last.
  const char *starts[] = {" 1   3 00 00  8086-1572  ", " 2   3 00 01  8086-1572  ", " 3   5 00 00  8086-1533  ",
                          " 4   7 00 00  8086-1048  ", " 5   0 00 00  8086-1533  "};
  for (int i = 0; i < 5; i++) EXPECT_EQ(rows[i].substr(0, 25), starts[i]) << rows[i];
  EXPECT_NE(rows[0].find("X710"), std::string::npos);
  EXPECT_NE(rows[2].find("I210"), std::string::npos);
  // The sixth entry is the blank line that closes the list, not a NIC.
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
}

struct NicCase {
  const char *name;
  std::vector<std::string> args;
  int exit_code;
  // All that stands between the banner and the list header, in order.
  std::string before_list;
};

class NotSupported : public testing::TestWithParam<NicCase> {};

TEST_P(NotSupported, ListFollowsTheError) {
  static TestBench bench(Machine());
  ToolRun r = bench.Run(GetParam().args);
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.err;
  // The banner ends at the first blank line, so the test finds its end without repeating its text.
  const size_t banner_end = r.out.find("\n\n") + 2;
  // Comparing one exact slice, not searching, proves that nothing comes between the errors and the
  // list. The rows themselves are not checked here.
  EXPECT_EQ(r.out.substr(banner_end, GetParam().before_list.size() + kHeader.size()), GetParam().before_list + kHeader);
}

// Five NICs are listed, so 9 lies past the end, and 0 and -1 lie below the first. With a bad
// parameter, an unknown NIC still decides the exit code, 2. On NIC 1, which exists, the
// seven-character PCB version alone gives 3 and no "not found".
INSTANTIATE_TEST_SUITE_P(Nics, NotSupported,
                         testing::Values(NicCase{"PastTheEnd", {"/NIC=9", "/D"}, 2, kNicNotFound},
                                         NicCase{"UnservedModule", {"/NIC=4", "/PN=AB"}, 2, kNicNotFound},
                                         NicCase{"NicZero", {"/NIC=0"}, 2, kNicNotFound},
                                         NicCase{"Negative", {"/NIC=-1"}, 2, kNicNotFound},
                                         NicCase{"BadParameterAndUnknown",
                                                 {"/NIC=9", "/Q"},
                                                 2,
                                                 "Error: Bad command line parameter \"/Q\"\n\n" + kNicNotFound},
                                         NicCase{"BadParameterOnKnownNic",
                                                 {"/NIC=1", "/PCB=1234567"},
                                                 3,
                                                 "Error: Bad command line parameter \"/PCB=1234567\"\n\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Boards whose branding names the neighbour controller: the NIC type is that
// of another family than the module that serves the function, so its NVM
// layout is not this NVM's. Such a NIC is refused before anything is opened;
// the X540/I350 board served by the 10G module is an X540 and is served.
struct CrossTypedCase {
  const char *name;
  // The device ID selects the module that serves the function; the subsystem ID, together with the
  // subvendor the test passes, selects the board's branding.
  uint16_t device, subsystem;
  bool refused;
};

class CrossTyped : public testing::TestWithParam<CrossTypedCase> {};

TEST_P(CrossTyped, RefusedUnlessTheModuleServesTheType) {
  const CrossTypedCase &c = GetParam();
  nlohmann::json functions = nlohmann::json::array();
  // The only function on the bench, so it is NIC 1 whatever its bus.
  functions.push_back(sim::bench::Function("0000:02:00.0", "pci", 0x8086, c.device, 0x1028, c.subsystem, 0x01));
  TestBench bench(nlohmann::json{{"functions", functions}});
  ToolRun r = bench.Run({"/NIC=1", "/PN=AB"});
  const size_t banner_end = r.out.find("\n\n") + 2;
  if (c.refused) {
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_EQ(r.out.substr(banner_end, kNicNotFound.size() + kHeader.size()), kNicNotFound + kHeader) << r.out;
  } else {
    // Served here means only that the NIC was not turned away; the test does not ask the write to
    // succeed.
    EXPECT_NE(r.exit_code, 2) << r.out;
    EXPECT_EQ(r.out.find(kNicNotFound), std::string::npos) << r.out;
  }
  // Holds for both outcomes: no row may report an update.
  EXPECT_EQ(r.out.find("Updated"), std::string::npos) << r.out;
}

// The two X540 boards show that the branding alone does not decide: with device 0x1521 the board
// is refused, with 0x1528 it is served.
INSTANTIATE_TEST_SUITE_P(Rows, CrossTyped,
                         testing::Values(CrossTypedCase{"I350BoardOf82599", 0x10FB, 0x1F72, true},
                                         CrossTypedCase{"I350BoardOfX550", 0x1563, 0x1FA8, true},
                                         CrossTypedCase{"X540BoardOfI350", 0x1521, 0x1F62, true},
                                         CrossTypedCase{"I350BoardOfX710", 0x1572, 0x1F99, true},
                                         CrossTypedCase{"X540BoardOfX540", 0x1528, 0x1F61, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
