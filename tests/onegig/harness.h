// A simulated machine with 1-gigabit controllers for the family's device
// tests: the platform harness on a bench of one or more I350/I210
// controllers, each on its own bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module0/i8254x_i.h"
#include "tests/support/platform_test.h"
#include "tests/support/word_sum.h"

namespace onegigtest {

using nlohmann::json;
using testsupport::kNvmFlags;

constexpr uint16_t kI350 = 0x1521;
constexpr uint16_t kI210 = 0x1533;
constexpr uint16_t kI211 = 0x1539;

struct Controller {
  std::string model = "i350";
  uint16_t device = kI350;
  uint32_t ports = 4;
  uint8_t bus = 1;
  std::string mac = "A0369F100200";
  json extra = json::object();
  json faults = json::array();
};

class OneGigTest : public testsupport::PlatformTest {
 protected:
  // The bench's controller entries, not the base's layout helper.
  using Controller = onegigtest::Controller;

  OneGigTest() : PlatformTest("i350") {}

  // Builds the machine of these controllers (a later Boot on the same bench
  // is a later run: the NVM files stay) and starts the OS layer. The NVM,
  // fault and statistics helpers look at the first controller's model.
  void Boot(const std::vector<Controller> &controllers) {
    controllers_ = controllers;
    model_ = controllers.front().model;
    std::vector<json> functions;
    for (const Controller &c : controllers) {
      testsupport::ControllerLayout layout;
      layout.model = c.model;
      layout.device = c.device;
      layout.subsystem = 0x0001;
      layout.revision = 0x01;
      layout.bus = c.bus;
      layout.ports = c.ports;
      layout.mac = c.mac;
      layout.extra = c.extra;
      layout.faults = c.faults;
      functions.push_back(testsupport::ControllerFunctions(layout));
    }
    json machine = testsupport::Machine(functions);
    if (!firmware_.empty()) machine["firmware"] = firmware_;
    BootMachine(machine);
  }
  void Boot(const Controller &c = Controller()) { Boot(std::vector<Controller>{c}); }

  NAL_ADAPTER_HANDLE Open(uint32_t function = 0, uint8_t bus = 1, NAL_INIT_FLAGS flags = kNvmFlags,
                          NAL_STATUS *status = nullptr) {
    return OpenOnBus(bus, function, flags, status);
  }

  // Boots `c` alone and opens its port 0 for NVM access; a failed open fails
  // the test and gives 0.
  NAL_ADAPTER_HANDLE BootAndOpen(const Controller &c = Controller()) {
    Boot(c);
    NAL_ADAPTER_HANDLE handle = Open();
    EXPECT_NE(handle, 0u) << "port 0 did not open";
    return handle;
  }

  uint64_t WordsWritten() { return ControllerStats().value("nvm_words_written", uint64_t{0}); }

  json firmware_ = json::object();  // the machine's "firmware" entry, when set
  std::vector<Controller> controllers_;
};

using testsupport::Sum;

}  // namespace onegigtest
