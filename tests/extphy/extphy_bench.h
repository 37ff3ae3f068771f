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

#include <nlohmann/json.hpp>

#include "sim/models/common/extphy_device.h"
#include "src/extphy/nalextphy.h"
#include "tests/support/single_function_bench.h"

namespace extphy_test {

// What the bench's PHY slots answer when no PHY answered the cycle.
constexpr NAL_STATUS kNoAnswer = NAL_INVALID_PHY_REGISTER;

class ExtPhyBench : public testsupport::SingleFunctionBench<sim::ExtPhyDeviceController> {
 public:
  ExtPhyBench(const nlohmann::json &phys, const nlohmann::json &faults = nlohmann::json::array(),
              uint32_t log_mask = 0);

  NAL_EXTERNAL_PHY_DATA &phy_data() { return record()->ExternalPhy; }
  sim::extphy::ExternalPhy &phy(size_t index = 0) { return controller().bus().phy(index); }

  // The record's current MDIO address (NalSetPhyAddress/NalGetPhyAddress).
  void set_phy_address(uint32_t address);
  // Slots that count calls to the PHY flash ownership and succeed.
  void UseCountingOwnership();
  int acquires() const;
  int releases() const;
};

}  // namespace extphy_test
