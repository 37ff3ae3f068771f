// A controller with one PCI function whose BAR 0 (memory) is the whole
// device: the bench's helper devices (`flash`, `extphy`) that put one piece of
// hardware in front of the NAL core. The function shows the configuration
// space every bench function has (no MSI-X table, no serial number) and
// hands BAR 0 accesses to its controller; other BARs read all ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/device_model.h"
#include "sim/models/common/pci_model.h"

namespace sim {

// What answers BAR 0 of the one function.
class Bar0Registers {
 public:
  virtual uint64_t BarRead(uint64_t offset, int width) = 0;
  virtual void BarWrite(uint64_t offset, int width, uint64_t value) = 0;

 protected:
  ~Bar0Registers() = default;
};

class SingleFunction : public FunctionModel {
 public:
  SingleFunction(const FunctionConfig &config, uint64_t bar_size, Bar0Registers *owner);
  uint32_t ConfigRead(uint32_t offset, int width) override { return config_.Read(offset, width); }
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override { config_.Write(offset, width, value); }
  BarInfo Bar(int index) const override { return config_.Bar(index); }
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;

 private:
  PciConfigSpace config_;
  Bar0Registers *owner_;
};

// `Interface`: the ControllerModel subclass tests cast the controller to.
template <class Interface>
class SingleFunctionController : public Interface, protected Bar0Registers {
 public:
  size_t FunctionCount() const override { return 1; }
  FunctionModel *Function(size_t) override { return &function_; }

 protected:
  SingleFunctionController(const FunctionConfig &config, uint64_t bar_size) : function_(config, bar_size, this) {}

 private:
  SingleFunction function_;
};

}  // namespace sim
