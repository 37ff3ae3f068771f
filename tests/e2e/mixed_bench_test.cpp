// One bench with an E810, a four-port X710 and a two-port XXV710: a write to
// each controller in turn gives back everything it took, touches only its
// own controller, and costs that controller one NVM lock per access frame,
// one update command per buffer chunk and one checksum commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace e2e {
namespace {

using testsupport::ProcessResult;
using testsupport::TestBench;

struct Controller {
  const char *model;
  uint16_t device;
  uint32_t ports;
  uint8_t bus;
  uint32_t first_nic;
};

// clang-format off
const Controller kControllers[] = {
    {"e810", 0x1592, 2, 1, 1},
    {"x710", 0x1572, 4, 2, 3},
    {"x710", 0x158B, 2, 3, 7},
};
// clang-format on

nlohmann::json MixedMachine() {
  std::vector<nlohmann::json> functions;
  for (const Controller &c : kControllers) {
    testsupport::ControllerLayout layout;
    layout.model = c.model;
    layout.device = c.device;
    layout.subsystem = c.device == 0x1592 ? 0x0002 : 0x0001;
    layout.revision = 0x02;
    layout.bus = c.bus;
    layout.ports = c.ports;
    layout.mac = "001B21AB00" + std::to_string(c.bus) + "0";
    if (std::string(c.model) == "e810") layout.extra = {{"flash_size", "0x200000"}};
    functions.push_back(testsupport::ControllerFunctions(layout));
  }
  return testsupport::Machine(functions);
}

uint64_t Count(const nlohmann::json &c, const char *what, const char *key) {
  if (!c.contains(what) || !c[what].contains(key)) return 0;
  return c[what][key].get<uint64_t>();
}

TEST(MixedBench, EachWriteTouchesOnlyItsControllerAndGivesEverythingBack) {
  TestBench bench(MixedMachine());
  for (const Controller &target : kControllers) {
    SCOPED_TRACE(std::string(target.model) + " on bus " + std::to_string(target.bus));
    const ProcessResult w = bench.Run({"/NIC=" + std::to_string(target.first_nic), "/PN=MIXED", "/PCB=M01", "/SN=MIX"});
    EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
    const nlohmann::json stats = bench.Stats();
    EXPECT_EQ(stats.at("leaks"), nlohmann::json::array());
    EXPECT_EQ(stats.at("dma_faults"), 0);
    for (const Controller &other : kControllers) {
      const nlohmann::json c = bench.ControllerStats(testsupport::Location(other.bus));
      if (other.bus != target.bus) {
        EXPECT_EQ(c.value("nvm_words_written", uint64_t{0}), 0u) << other.bus;
        continue;
      }
      if (std::string(target.model) == "x710") {
        // Every frame takes the lock once and gives it back (each open's
        // bring-up gives it back once more); the pointer, the capability
        // word and the image are one update each, and the checksum commits.
        EXPECT_EQ(Count(c, "admin_commands", "0x0008") + 2, Count(c, "admin_commands", "0x0009"));
        EXPECT_EQ(Count(c, "admin_commands", "0x0703"), 4u);
        EXPECT_EQ(Count(c, "extra", "commits"), 1u);
      } else {
        EXPECT_EQ(Count(c, "admin_commands", "0x0706"), 1u);
        EXPECT_EQ(Count(c, "admin_commands", "0x0707"), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace e2e
