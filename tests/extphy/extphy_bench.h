// A bench with one `extphy` device (sim/models/extphy_device) and an open
// adapter record in front of it, wired as a family wires an external PHY:
// PHY register slots that run MDIO cycles at the record's PHY address, the
// PHY address slots, the PHY identifier, and I2C combined access. The NAL
// core's external-PHY helpers then run against the PHY models, and the test
// looks at the PHYs' registers and access logs directly.
//
// Usage:
//   ExtPhyBench bench(nlohmann::json::array({{{"kind", "aquantia"}, {"mdio", 0}}}));
//   ASSERT_TRUE(bench.ok()) << bench.error();
//   bench.slots().NalAcquirePhyFlashOwnership = _NalAquantiaPreparePhyFlash;
//   _NalAquantiaDetectPhyFlash(bench.handle());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/extphy_device.h"
#include "src/nalextphy.h"
#include "tests/common/nal_test_adapter.h"

namespace extphy_test {

// What the bench's PHY slots answer when no PHY answered the cycle.
constexpr NAL_STATUS kNoAnswer = NAL_INVALID_PHY_REGISTER;

class ExtPhyBench {
 public:
  ExtPhyBench(const nlohmann::json &phys, const nlohmann::json &faults = nlohmann::json::array(),
              uint32_t log_mask = 0);
  ~ExtPhyBench();

  bool ok() const { return ok_; }
  const std::string &error() const { return error_; }
  NAL_ADAPTER_HANDLE handle() const { return adapter_->handle(); }
  NAL_ADAPTER_STRUCTURE *record() { return adapter_->record(); }
  NAL_EXTERNAL_PHY_DATA &phy_data() { return adapter_->record()->ExternalPhy; }
  NAL_ADAPTER_FUNCTIONS &slots() { return adapter_->slots(); }
  sim::extphy::ExternalPhy &phy(size_t index = 0) { return controller_->bus().phy(index); }
  sim::ExtPhyDeviceController &controller() { return *controller_; }
  nal_test::TestFirmware &firmware() { return *firmware_; }
  uint64_t now_us() { return firmware_->platform().clock().NowMicroseconds(); }
  // Log messages (without prefixes) that contain `text`.
  size_t LogCount(const std::string &text) const;

  // The record's current MDIO address (NalSetPhyAddress/NalGetPhyAddress).
  void set_phy_address(uint32_t address);
  // Slots that count calls to the PHY flash ownership and succeed.
  void UseCountingOwnership();
  int acquires() const;
  int releases() const;

 private:
  std::unique_ptr<nal_test::TestFirmware> firmware_;
  std::unique_ptr<nal_test::TestAdapter> adapter_;
  sim::ExtPhyDeviceController *controller_ = nullptr;
  bool ok_ = false;
  std::string error_;
};

}  // namespace extphy_test
