// A simulated machine with one E810 controller for the family's device tests:
// the platform harness on a bench of `ports` functions of the `e810` model,
// and the family's own views (its hardware block, its checksum rule).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_type.h"
#include "sim/device_model.h"
#include "sim/models/e810/e810_factory_image.h"
#include "sim/models/e810/e810_nvm.h"
#include "tests/support/platform_test.h"

namespace e810test {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ControllerLayout;
using testsupport::kNvmFlags;

// The family's bench: a two-port 0x1592 controller whose Tools queue is the
// ring (revision 0; 1 or more: the CSR mailbox), with the smallest flash the
// factory layout fits in unless a test asks for another (model keys such as
// flash_size and sr_bank go in `extra`, on every function).
inline ControllerLayout E810Layout() {
  ControllerLayout layout;
  layout.model = "e810";
  layout.nvm = "e810.bin";
  layout.device = 0x1592;
  layout.subsystem = 0x0002;
  layout.revision = 0;
  layout.ports = 2;
  layout.mac = "001122334455";
  layout.extra = {{"flash_size", "0x200000"}};
  return layout;
}

// Both transports of the Tools queue.
enum class Transport { kRing, kCsr };
inline uint8_t RevisionOf(Transport t) { return t == Transport::kRing ? 0 : 2; }
inline const char *Name(Transport t) { return t == Transport::kRing ? "Ring" : "Csr"; }

class E810Test : public testsupport::PlatformTest {
 protected:
  E810Test() : PlatformTest("e810") {}

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer.
  void Boot(const ControllerLayout &layout = E810Layout()) {
    layout_ = layout;
    BootController(layout);
  }

  // The default bench with its Tools queue on `transport`.
  static ControllerLayout LayoutOn(Transport transport) {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(transport);
    return layout;
  }
  // Boots `layout` and opens port 0 for NVM access; a failed open fails the
  // test and gives 0.
  NAL_ADAPTER_HANDLE BootAndOpen(const ControllerLayout &layout) {
    Boot(layout);
    NAL_ADAPTER_HANDLE handle = Open();
    EXPECT_NE(handle, 0u) << "port 0 did not open";
    return handle;
  }

  ice_hw *Hw(NAL_ADAPTER_HANDLE handle) { return _NalIceGetHw(handle); }
  NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }

  // The active copy of a flash module as the adapter reads it.
  std::vector<uint8_t> ReadModule(NAL_ADAPTER_HANDLE h, uint32_t module, uint32_t size) {
    std::vector<uint8_t> out(size);
    EXPECT_EQ(Slots(h).NalReadFlashModule(h, module, 0, out.data(), size), 0u);
    return out;
  }

  // Drops the controllers' volatile state, as switching the machine off and
  // on does, and boots the bench again without its faults.
  void PowerCycle() {
    ControllerLayout layout = layout_;
    layout.faults = json::array();
    Stop();
    std::string error;
    auto devices = sim::Devices::Open(dir_, &error);
    ASSERT_NE(devices, nullptr) << error;
    devices->PowerCycle();
    ASSERT_TRUE(devices->Save(&error)) << error;
    devices.reset();
    Boot(layout);
  }

  void ExpectValidChecksum(bool committed) {
    std::vector<uint16_t> sr = Words(0, 0x8000, committed);
    EXPECT_EQ(sr[0x3F], ExpectedChecksum(sr)) << (committed ? "committed" : "live");
  }

  // The checksum word the firmware's rule gives for a shadow-RAM image.
  static uint16_t ExpectedChecksum(const std::vector<uint16_t> &sr) {
    return sim::e810::ComputeSrChecksum(sr.data(), static_cast<uint32_t>(sr.size()));
  }

  ControllerLayout layout_ = E810Layout();
};

// A test run once on each transport of the Tools queue (its parameter).
class E810TransportTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  // The default bench on this run's transport, with `faults`.
  ControllerLayout Layout(const json &faults = json::array()) const {
    ControllerLayout layout = LayoutOn(GetParam());
    layout.faults = faults;
    return layout;
  }
};

// The factory flash image of a two-port 0x1592 board whose first port has
// the address 00:11:22:33:44:<last_mac_byte>; without the pattern the
// configuration words nothing reads stay erased.
inline std::vector<uint8_t> FactoryFlashImage(uint32_t flash_size, uint8_t last_mac_byte = 0x55, bool pattern = true) {
  sim::e810::FactoryParams p;
  p.pattern = pattern;
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last_mac_byte};
  std::copy(mac, mac + 6, p.mac);
  p.ports = 2;
  p.device_id = 0x1592;
  p.flash_size = flash_size;
  return sim::e810::BuildFactoryImage(p);
}

}  // namespace e810test
