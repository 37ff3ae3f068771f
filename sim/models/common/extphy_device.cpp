/*
 * Turns register accesses in one BAR into MDIO and I2C cycles on a simulated PHY bus. Software
 * fills a data register, then writes a command with the start bit; the whole cycle runs inside
 * that write and leaves its outcome in the data and command registers. Reading the BAR returns
 * these stored values and does not touch a PHY. The create function builds the controller first
 * and configures its bus second, because configuring can fail with a message.
 */
#include "sim/models/common/extphy_device.h"

#include <string>

#include "sim/models/common/single_function_device.h"

namespace sim {

namespace {

constexpr uint64_t kBarSize = 0x1000;

class Controller : public SingleFunctionController<ExtPhyDeviceController> {
 public:
  Controller(const FunctionConfig &config, const ModelContext &context)
      : SingleFunctionController(config, kBarSize), context_(context) {}
  // The PHYs keep this clock pointer, so the clock must outlive the controller.
  bool Configure(const nlohmann::json &phys, std::string *error) { return bus_.Configure(phys, context_.clock, error); }
  extphy::PhyBus &bus() override { return bus_; }
  bool SetFault(const nlohmann::json &fault, std::string *error) override { return bus_.SetFault(fault, error); }
  void ClearFaults() override { bus_.ClearFaults(); }

 protected:
  uint64_t BarRead(uint64_t offset, int) override {
    switch (offset) {
      case kExtPhyMdioCommand:
        return mdio_command_;
      case kExtPhyMdioData:
        return mdio_data_;
      case kExtPhyI2cCommand:
        return i2c_command_;
      case kExtPhyI2cData:
        return i2c_data_;
      default:
        return 0;
    }
  }
  void BarWrite(uint64_t offset, int, uint64_t value) override { Write(offset, static_cast<uint32_t>(value)); }

 private:
  void Write(uint64_t offset, uint32_t value);
  void Count(const char *what) {
    if (context_.stats) ++context_.stats->extra[what];
  }

  ModelContext context_;
  extphy::PhyBus bus_;
  uint32_t mdio_command_ = 0, mdio_data_ = 0, i2c_command_ = 0, i2c_data_ = 0;
};

void Controller::Write(uint64_t offset, uint32_t value) {
  switch (offset) {
    case kExtPhyMdioData:
      mdio_data_ = value & 0xFFFF;
      return;
    case kExtPhyI2cData:
      i2c_data_ = value & 0xFFFF;
      return;
    case kExtPhyMdioCommand: {
      // The start bit is not stored, so a poll for completion sees it clear at once. An old
      // no-answer flag is dropped too, even by a write that starts nothing.
      mdio_command_ = value & ~(kExtPhyStart | kExtPhyNoAnswer);
      if (!(value & kExtPhyStart)) return;
      Count("mdio_cycles");
      // For example, 0x403E0100 starts a read of register 0x0100 in device 0x1E of the PHY at
      // address 1.
      const uint32_t reg = value & 0xFFFF, device = (value >> 16) & 0x1F, address = (value >> 21) & 0x1F;
      uint16_t data = 0;
      bool answered = (value & kExtPhyWrite) ? bus_.MdioWrite(address, device, reg, static_cast<uint16_t>(mdio_data_))
                                             : bus_.MdioRead(address, device, reg, &data);
      // A read nobody answers leaves all ones. A write keeps the data register, so the same value
      // can be sent again without reloading it.
      if (!(value & kExtPhyWrite)) mdio_data_ = answered ? data : 0xFFFF;
      if (!answered) mdio_command_ |= kExtPhyNoAnswer;
      return;
    }
    case kExtPhyI2cCommand: {
      i2c_command_ = value & ~(kExtPhyStart | kExtPhyNoAnswer);
      if (!(value & kExtPhyStart)) return;
      Count("i2c_cycles");
      const uint32_t reg = value & 0xFFFF, address = (value >> 16) & 0xFF;
      uint16_t data = 0;
      bool answered = (value & kExtPhyI2cWrite) ? bus_.I2cWrite(address, reg, static_cast<uint16_t>(i2c_data_))
                                                : bus_.I2cRead(address, reg, &data);
      if (!(value & kExtPhyI2cWrite)) i2c_data_ = answered ? data : 0xFFFF;
      if (!answered) i2c_command_ |= kExtPhyNoAnswer;
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::unique_ptr<ControllerModel> CreateExtPhyDeviceController(const std::vector<FunctionConfig> &functions,
                                                              const ModelContext &context) {
  const FunctionConfig &config = functions.front();
  auto controller = std::make_unique<Controller>(config, context);
  std::string error;
  // Without a "phys" key the bus is configured from an empty list.
  if (!controller->Configure(config.raw.value("phys", nlohmann::json::array()), &error)) {
    if (context.error) *context.error = "function " + config.location + ": " + error;
    return nullptr;
  }
  return controller;
}

}  // namespace sim
