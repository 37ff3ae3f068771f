// A simulated machine with one X710-family controller for the family's device
// tests: the platform harness on a bench of `ports` functions of the `x710`
// model, and the family's own views (its hardware block, its registers).
#pragma once

#include <string>
#include <vector>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_type.h"
#include "sim/models/common/aq_nvm.h"
#include "sim/models/x710/x710_factory_image.h"
#include "sim/models/x710/x710_controller.h"
#include "tests/support/platform_test.h"

namespace x710test {

using nlohmann::json;
using testsupport::ControllerLayout;
using testsupport::kNvmFlags;

// Two shadow-RAM words of the factory image a test writes: the VPD area's
// first word, which the checksum leaves out, and the capability word, which
// it covers.
constexpr uint32_t kArea = sim::x710::factory::kVpdPointer;
constexpr uint32_t kCovered = sim::x710::factory::kCapabilityPointer + 0xE7u;

// The family's bench: a two-port 0x1572 controller of revision 2 with its
// factory NVM in x710.bin; model keys (nvm_blank, api_version, ...) go in
// `extra`, on every function.
inline ControllerLayout X710Layout() {
  ControllerLayout layout;
  layout.model = "x710";
  layout.nvm = "x710.bin";
  layout.device = 0x1572;
  layout.subsystem = 0x0001;
  layout.revision = 0x02;
  layout.ports = 2;
  layout.mac = "001B21AABBC0";
  return layout;
}

// "" when two images of NVM words agree, else the first word that differs
// (a failure message that stays short for a whole shadow RAM).
inline std::string FirstDifference(const std::vector<uint16_t> &got, const std::vector<uint16_t> &want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i])
      return "word " + std::to_string(i) + " holds " + std::to_string(got[i]) + ", not " + std::to_string(want[i]);
  return got.size() == want.size() ? "" : "the sizes differ";
}

class X710Test : public testsupport::PlatformTest {
 protected:
  X710Test() : PlatformTest("x710") {}

  void Boot(const ControllerLayout &layout = X710Layout()) { BootController(layout); }

  // A bench whose function entries carry these model keys and faults, and
  // function 0 opened on it.
  NAL_ADAPTER_HANDLE BootAndOpen(json extra = json::object(), json faults = json::array()) {
    Boot(X710Layout().WithExtra(std::move(extra)).WithFaults(std::move(faults)));
    return Open();
  }
  // The flash as the controller keeps it across a power cycle (in place),
  // and a copy of it.
  std::span<uint8_t> Flash() { return Ctl().nvm().mutable_flash(); }
  std::vector<uint8_t> FlashCopy() {
    const std::span<uint8_t> flash = Flash();
    return std::vector<uint8_t>(flash.begin(), flash.end());
  }

  i40e_hw *Hw(NAL_ADAPTER_HANDLE handle) { return _NalI40eGetHw(handle); }
  sim::x710::Controller &Ctl() { return *static_cast<sim::x710::Controller *>(Model()); }

  uint32_t Reg(NAL_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(NalReadMacRegister32(handle, offset, &value), 0u);
    return value;
  }

  // The whole shadow RAM as the model holds it.
  std::vector<uint16_t> ShadowRam(bool committed) { return Words(0, 32768, committed); }
  bool CommittedChecksumValid() {
    std::vector<uint16_t> sr = ShadowRam(true);
    return sim::aq::VerifySrChecksum(sr.data(), static_cast<uint32_t>(sr.size())) == sim::aq::kChecksumTarget;
  }
};

// The default bench booted, and port 0 open for the whole test.
class X710OpenTest : public X710Test {
 protected:
  void SetUp() override {
    X710Test::SetUp();
    h_ = BootAndOpen();
    ASSERT_NE(h_, 0u);
    hw_ = Hw(h_);
  }
  void TearDown() override {
    Close(h_);
    X710Test::TearDown();
  }
  NAL_ADAPTER_HANDLE h_ = 0;
  i40e_hw *hw_ = nullptr;
};

}  // namespace x710test
