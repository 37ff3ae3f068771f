/*
 * Simulates a PCI device whose BAR 0 drives MDIO and I2C cycles on a bus of external PHYs.
 * ExtPhyFunction holds the configuration space and forwards BAR accesses to Controller, which owns
 * the bus and a command and data register for each of the two interfaces. For a write cycle,
 * software loads the data register first and then writes the command with the start bit. The cycle
 * runs inside that command write, so the result can be read straight afterwards.
 */
#include "sim/models/extphy_device.h"

#include <string>

#include "sim/models/pci_model.h"

namespace sim {

namespace {

constexpr uint64_t kBarSize = 0x1000;

class Controller;

class ExtPhyFunction : public FunctionModel {
 public:
  ExtPhyFunction(const FunctionConfig &config, const std::vector<BarRequest> &bars, Controller *owner)
      : config_(config, bars, 0, 0, 1, ""), owner_(owner) {}
  uint32_t ConfigRead(uint32_t offset, int width) override { return config_.Read(offset, width); }
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override { config_.Write(offset, width, value); }
  BarInfo Bar(int index) const override { return config_.Bar(index); }
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;

 private:
  PciConfigSpace config_;
  // Not owned. The controller owns this function and passes itself in, so the pointer stays valid
  // for the function's lifetime.
  Controller *owner_;
};

class Controller : public ExtPhyDeviceController {
 public:
  Controller(const FunctionConfig &config, const std::vector<BarRequest> &bars, const ModelContext &context)
      : context_(context) {
    function_ = std::make_unique<ExtPhyFunction>(config, bars, this);
  }
  bool Configure(const nlohmann::json &phys, std::string *error) { return bus_.Configure(phys, context_.clock, error); }
  size_t FunctionCount() const override { return 1; }
  FunctionModel *Function(size_t) override { return function_.get(); }
  extphy::PhyBus &bus() override { return bus_; }
  bool SetFault(const nlohmann::json &fault, std::string *error) override { return bus_.SetFault(fault, error); }
  void ClearFaults() override { bus_.ClearFaults(); }

  uint32_t Read(uint64_t offset) const {
    switch (offset) {
      case kExtPhyMdioCommand: return mdio_command_;
      case kExtPhyMdioData: return mdio_data_;
      case kExtPhyI2cCommand: return i2c_command_;
      case kExtPhyI2cData: return i2c_data_;
      default: return 0;
    }
  }
  void Write(uint64_t offset, uint32_t value);

 private:
  void Count(const char *what) {
    // The statistics are optional in the context, so a null pointer just skips the count.
    if (context_.stats) ++context_.stats->extra[what];
  }

  ModelContext context_;
  std::unique_ptr<ExtPhyFunction> function_;
  extphy::PhyBus bus_;
  uint32_t mdio_command_ = 0, mdio_data_ = 0, i2c_command_ = 0, i2c_data_ = 0;
};

// Only BAR 0 is backed by registers; a read of another BAR returns all ones.
uint64_t ExtPhyFunction::MemRead(int bar, uint64_t offset, int width) {
  return bar == 0 ? owner_->Read(offset) : ~0ull;
}
void ExtPhyFunction::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (bar == 0) owner_->Write(offset, static_cast<uint32_t>(value));
}

void Controller::Write(uint64_t offset, uint32_t value) {
  switch (offset) {
    case kExtPhyMdioData: mdio_data_ = value & 0xFFFF; return;
    case kExtPhyI2cData: i2c_data_ = value & 0xFFFF; return;
    case kExtPhyMdioCommand: {
      // The start bit is never stored, so software that polls it sees the cycle finished at once.
      // The no-answer bit is stripped too, which clears the previous cycle's result and stops a
      // caller from setting it.
      mdio_command_ = value & ~(kExtPhyStart | kExtPhyNoAnswer);
      if (!(value & kExtPhyStart)) return;
      Count("mdio_cycles");
      // Bits 15:0 are the register, 20:16 the device and 25:21 the PHY address. The field value
      // 0x0061A001 selects PHY 3, device 1, register 0xA001.
      const uint32_t reg = value & 0xFFFF, device = (value >> 16) & 0x1F, address = (value >> 21) & 0x1F;
      uint16_t data = 0;
      bool answered = (value & kExtPhyWrite) ? bus_.MdioWrite(address, device, reg, static_cast<uint16_t>(mdio_data_))
                                             : bus_.MdioRead(address, device, reg, &data);
      // An unanswered read puts 0xFFFF in the data register, so old data can't pass for a result.
      // A write cycle leaves the register as software set it.
      if (!(value & kExtPhyWrite)) mdio_data_ = answered ? data : 0xFFFF;
      if (!answered) mdio_command_ |= kExtPhyNoAnswer;
      return;
    }
    case kExtPhyI2cCommand: {
      i2c_command_ = value & ~(kExtPhyStart | kExtPhyNoAnswer);
      if (!(value & kExtPhyStart)) return;
      Count("i2c_cycles");
      // The I2C layout differs from MDIO: one 8-bit address above the 16-bit register. 0x00500014
      // means address 0x50, register 0x14.
      const uint32_t reg = value & 0xFFFF, address = (value >> 16) & 0xFF;
      uint16_t data = 0;
      bool answered = (value & kExtPhyI2cWrite) ? bus_.I2cWrite(address, reg, static_cast<uint16_t>(i2c_data_))
                                                : bus_.I2cRead(address, reg, &data);
      if (!(value & kExtPhyI2cWrite)) i2c_data_ = answered ? data : 0xFFFF;
      if (!answered) i2c_command_ |= kExtPhyNoAnswer;
      return;
    }
    default: return;
  }
}

}  // namespace

std::unique_ptr<ControllerModel> CreateExtPhyDeviceController(const std::vector<FunctionConfig> &functions,
                                                              const ModelContext &context) {
  // Uses the first function's configuration alone, so the list must not be empty.
  const FunctionConfig &config = functions.front();
  std::vector<BarRequest> bars(1);
  bars[0].index = 0;
  bars[0].info.present = true;
  bars[0].info.size = kBarSize;
  auto controller = std::make_unique<Controller>(config, bars, context);
  std::string error;
  // A missing "phys" key means an empty list. The raw entry must be a JSON object, since value()
  // throws on other types. On failure the controller is destroyed and null is returned, with the
  // reason prefixed by the function's location.
  if (!controller->Configure(config.raw.value("phys", nlohmann::json::array()), &error)) {
    if (context.error) *context.error = "function " + config.location + ": " + error;
    return nullptr;
  }
  return controller;
}

}  // namespace sim
