// What the tool reads before it writes, and refuses when it cannot be true:
// a MAC address no port can have in the NVM itself (all ones, all zeros, a
// multicast address), and a controller one of whose PCI functions the list
// could not read (its port set, and the VPD's LAN count, would lack a port).
// Each is refused before any word, naming the port or the function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/bench.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

json SourcesController(const std::string &model, uint16_t device, const std::string &mac) {
  testsupport::ControllerLayout layout;
  layout.model = model;
  layout.device = device;
  layout.subsystem = 0x0001;
  layout.revision = model == "e810" ? 2 : 1;
  layout.ports = 2;
  layout.mac = mac;
  if (model == "e810") layout.extra = {{"flash_size", "0x200000"}};
  if (model == "x550") layout.extra = {{"nvm_size_code", 6}};
  return testsupport::Machine({testsupport::ControllerFunctions(layout)});
}

struct NvmMacCase {
  const char *name;
  const char *model;
  uint16_t device;
  const char *mac;  // the factory image's first address
  std::string said;
};

void PrintTo(const NvmMacCase &c, std::ostream *os) { *os << c.name; }

class ImpossibleNvmMac : public testing::TestWithParam<NvmMacCase> {};

TEST_P(ImpossibleNvmMac, RefusesTheWriteNamingThePortAndTheAddress) {
  const NvmMacCase &c = GetParam();
  TestBench bench(SourcesController(c.model, c.device, c.mac));
  const ProcessResult r = bench.Run({"/NIC=2", "/PN=PN-MAC", "/PCB=M1", "/SN=S1"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(AfterList(r.out), c.said);
  EXPECT_EQ(bench.ControllerStats(testsupport::Location(1)).value("nvm_words_written", uint64_t{1}), 0u);
}

std::string NoPort(const std::string &mac, const std::string &what) {
  return "Error: the NVM gives LAN1 (NIC1) the MAC address " + mac + ", " + what + ", which no port can have.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImpossibleNvmMac,
    testing::Values(
        NvmMacCase{"X550AllOnes", "x550", 0x1563, "FFFFFFFFFFFF", NoPort("FFFFFFFFFFFF", "the broadcast address")},
        NvmMacCase{"X550AllZeros", "x550", 0x1563, "000000000000", NoPort("000000000000", "an address of all zeros")},
        NvmMacCase{"X550Multicast", "x550", 0x1563, "011B21AB0010", NoPort("011B21AB0010", "a multicast address")},
        NvmMacCase{"E810AllOnes", "e810", 0x1592, "FFFFFFFFFFFF", NoPort("FFFFFFFFFFFF", "the broadcast address")},
        NvmMacCase{"E810AllZeros", "e810", 0x1592, "000000000000", NoPort("000000000000", "an address of all zeros")}),
    [](const testing::TestParamInfo<NvmMacCase> &info) { return std::string(info.param.name); });

// The default bench with a configuration read that fails on one function:
// the list leaves the function out, and an action on its controller is
// refused naming it; the other controllers are served as before.
struct UnreadCase {
  const char *name;
  const char *function;  // where configuration reads fail
  std::vector<std::string> args;
  std::string said;  // after the NIC list
  int exit_code;
};

void PrintTo(const UnreadCase &c, std::ostream *os) { *os << c.name; }

class UnreadFunction : public testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadFunction, FailsTheActionOnItsController) {
  const UnreadCase &c = GetParam();
  json machine;
  ASSERT_TRUE(sim::bench::Preset("default", &machine));
  for (json &function : machine["functions"])
    if (function["location"] == c.function) function["faults"] = json::array({{{"kind", "config-read-error"}}});
  TestBench bench(machine);
  const ProcessResult r = bench.Run(c.args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  if (c.exit_code == 0) {
    EXPECT_NE(AfterList(r.out).find(c.said), std::string::npos) << r.out;
    return;
  }
  EXPECT_EQ(AfterList(r.out), c.said);
  for (const json &controller : bench.Stats().value("controllers", json::array()))
    EXPECT_EQ(controller.value("nvm_words_written", uint64_t{0}), 0u);
}

const std::vector<std::string> kUnreadWrite = {"/PN=PN-PCI", "/PCB=P1", "/SN=S1"};

std::vector<std::string> UnreadArgs(const std::string &nic, bool dump = false) {
  std::vector<std::string> args = {"/NIC=" + nic};
  if (dump) return {args[0], "/D"};
  args.insert(args.end(), kUnreadWrite.begin(), kUnreadWrite.end());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    DefaultBench, UnreadFunction,
    testing::Values(
        // NIC 15 is now the I350's second function.
        UnreadCase{
            "I350FirstFunction", "0000:07:00.0", UnreadArgs("15"),
            "Error: PCI function 0000:07:00.0 of NIC15's controller could not be read. -Error : PCI Config is not "
            "available\n",
            1},
        UnreadCase{
            "I350LastFunction", "0000:07:00.3", UnreadArgs("15"),
            "Error: PCI function 0000:07:00.3 of NIC15's controller could not be read. -Error : PCI Config is not "
            "available\n",
            1},
        UnreadCase{
            "X710FirstFunctionOnADump", "0000:02:00.0", UnreadArgs("3", true),
            "Error: PCI function 0000:02:00.0 of NIC3's controller could not be read. -Error : PCI Config is not "
            "available\n",
            1},
        // The X540 (NICs 10 and 11 with the X710's function gone) is whole.
        UnreadCase{"AnotherController", "0000:02:00.0", UnreadArgs("10"),
                   "Updated new VPD structure for NIC10 to NIC11 of PN-PCI\n", 0}),
    [](const testing::TestParamInfo<UnreadCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
