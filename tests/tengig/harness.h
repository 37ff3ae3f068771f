// A simulated machine with one two-port 10-gigabit controller (82599, X540
// or X550) for the family's device tests: the platform harness on a bench of
// the controller kind the test names, and the family's own views (its
// controller kinds, its checksum rules, a run after a power cycle).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/module3/ixgbe_i.h"
#include "sim/models/tengig/tengig_nvm.h"
#include "tests/support/platform_test.h"

namespace tengigtest {

using nlohmann::json;
using testsupport::ControllerLayout;
using testsupport::kNvmFlags;

// One controller kind as the tests meet it.
struct Kind {
  const char *name;
  const char *model;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  NAL_INIT_FLAGS open_flags;  // what the adapter holds after an open with kNvmFlags
  uint32_t vpd_offset;        // where the tool puts the VPD on this controller
};

inline void PrintTo(const Kind &kind, std::ostream *os) { *os << kind.name; }

constexpr Kind k82599 = {"K82599", "82599", 0x10FB, 0x30002, 0x20000000u, 0x248};
constexpr Kind kX540 = {"X540", "x540", 0x1528, 0x30003, 0x60000000u, 0x700};
constexpr Kind kX550 = {"X550", "x550", 0x1563, 0x30004, 0x60000000u, 0x55B};

// The family's bench: one two-port controller of `kind` (its model and
// device ID), revision 1, with its factory NVM in <model>.bin.
inline ControllerLayout TengigLayout(const Kind &kind) {
  ControllerLayout layout;
  layout.model = kind.model;
  layout.nvm = std::string(kind.model) + ".bin";
  layout.device = kind.device;
  layout.subsystem = 0x0001;
  layout.revision = 1;
  layout.ports = 2;
  layout.mac = "001122334455";
  return layout;
}

class TengigTest : public testsupport::PlatformTest {
 protected:
  TengigTest() : PlatformTest(k82599.model) {}

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer; the NVM, fault and statistics
  // helpers then look at the layout's model.
  void Boot(const ControllerLayout &layout) {
    Stop();
    model_ = layout.model;
    BootController(layout);
  }

  // One controller of `kind` with its factory NVM, booted, and its port 0
  // opened for NVM access (0 and a test failure when the open fails).
  NAL_ADAPTER_HANDLE BootAndOpen(const Kind &kind) {
    Boot(TengigLayout(kind));
    NAL_ADAPTER_HANDLE handle = Open();
    EXPECT_NE(handle, 0u) << "port 0 did not open";
    return handle;
  }

  // One controller of `kind` with its 64 Kword NVM (size code 6), booted, and
  // its port 0 opened for NVM access.
  NAL_ADAPTER_HANDLE BootLargeNvmAndOpen(const Kind &kind) {
    Boot(TengigLayout(kind).WithExtra({{"nvm_size_code", 6}}));
    return Open();
  }

  // A new run on the same bench after the controller lost its power.
  void PowerCycle() {
    Reboot([this] { Model()->PowerCycle(); });
  }
};

// The checksum word the controller's rule gives for an NVM image.
inline uint16_t ExpectedChecksum(const Kind &kind, const std::vector<uint16_t> &nvm) {
  sim::tengig::ChecksumRule rule = kind.mac_type == 0x30002   ? sim::tengig::ChecksumRule::kGeneric
                                   : kind.mac_type == 0x30003 ? sim::tengig::ChecksumRule::kX540
                                                              : sim::tengig::ChecksumRule::kX550;
  return static_cast<uint16_t>(sim::tengig::ComputeChecksum(rule, nvm.data(), static_cast<uint32_t>(nvm.size())));
}

}  // namespace tengigtest
