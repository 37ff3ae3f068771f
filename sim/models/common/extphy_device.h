// The `extphy` model: a PCI function whose only purpose is the MDIO and I2C
// masters of a board with external PHYs behind them (sim/models/ext_phy), so
// the NAL core's external-PHY helpers run against PHY behaviour. BAR 0
// (memory, 4 KiB):
//
//   0x00  MDIO command: bits 15:0 register, 20:16 MMD device, 25:21 PHY
//         address, bit 26 write, bit 30 start (the cycle runs at once and the
//         bit reads clear), bit 31 set when no PHY answered the last cycle
//   0x04  MDIO data: the value to write, or the value read
//   0x08  I2C combined command: bits 15:0 register, 23:16 device address,
//         bit 24 write, bit 30 start, bit 31 no answer
//   0x0C  I2C data (16 bits)
//
// machine.json keys besides the common ones: "phys", the list of PHYs (keys
// in sim/models/common/ext_phy.h). Faults: those of the PHY bus (ext_phy.h).
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/ext_phy.h"

namespace sim {

constexpr uint32_t kExtPhyMdioCommand = 0x00;
constexpr uint32_t kExtPhyMdioData = 0x04;
constexpr uint32_t kExtPhyI2cCommand = 0x08;
constexpr uint32_t kExtPhyI2cData = 0x0C;
constexpr uint32_t kExtPhyWrite = 1u << 26;
constexpr uint32_t kExtPhyI2cWrite = 1u << 24;
constexpr uint32_t kExtPhyStart = 1u << 30;
constexpr uint32_t kExtPhyNoAnswer = 1u << 31;

// The controller, for tests that look at the PHYs: platform.devices()
// .controller(i).instance, cast to this.
class ExtPhyDeviceController : public ControllerModel {
 public:
  virtual extphy::PhyBus &bus() = 0;
};

std::unique_ptr<ControllerModel> CreateExtPhyDeviceController(const std::vector<FunctionConfig> &functions,
                                                              const ModelContext &context);

}  // namespace sim
