// A bench with one helper device of the simulator (a one-function model such
// as `flash` or `extphy`) at 0000:01:00.0 and an open adapter record bound to
// it, its register set at BAR 0. A test folder's own bench derives from it and
// wires the record's slots as the family it stands in for would.
//
// Usage (in the derived bench's constructor):
//   nlohmann::json function = sim::bench::Function("0000:01:00.0", "extphy", ...);
//   if (!Open(function, faults, log_mask)) return;   // error() says why
//   slots().NalReadPhyRegister16Ex = ...;
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/devices.h"
#include "src/efi2/nalos.h"
#include "tests/support/test_adapter.h"

namespace testsupport {

// ControllerT: the model's controller class the test looks into.
template <class ControllerT>
class SingleFunctionBench {
 public:
  SingleFunctionBench(const SingleFunctionBench &) = delete;
  SingleFunctionBench &operator=(const SingleFunctionBench &) = delete;
  ~SingleFunctionBench() {
    adapter_.reset();
    firmware_.reset();
  }

  bool ok() const { return ok_; }
  const std::string &error() const { return error_; }
  NAL_ADAPTER_HANDLE handle() const { return adapter_->handle(); }
  NAL_ADAPTER_STRUCTURE *record() { return adapter_->record(); }
  NAL_ADAPTER_FUNCTIONS &slots() { return adapter_->slots(); }
  ControllerT &controller() { return *controller_; }
  TestFirmware &firmware() { return *firmware_; }
  uint64_t now_us() { return firmware_->platform().clock().NowMicroseconds(); }
  // Log messages (without prefixes) that contain `text`.
  size_t LogCount(const std::string &text) const {
    size_t n = 0;
    for (const std::string &line : firmware_->LogMessages()) n += line.find(text) != std::string::npos;
    return n;
  }

 protected:
  SingleFunctionBench() = default;

  // Builds the machine with `function` (a machine.json entry at 0000:01:00.0)
  // and its fault rows, and binds the record to it. False with error() set.
  bool Open(nlohmann::json function, const nlohmann::json &faults, uint32_t log_mask) {
    const std::string model = function.value("model", std::string());
    if (!faults.empty()) function["faults"] = faults;
    nlohmann::json machine = TestFirmware::EmptyMachine();
    machine["functions"].push_back(function);
    firmware_ = std::make_unique<TestFirmware>(machine, log_mask);
    if (!firmware_->ok()) {
      error_ = "firmware: " + firmware_->error();
      return false;
    }
    sim::Devices &devices = firmware_->platform().devices();
    for (size_t i = 0; i < devices.ControllerCount() && controller_ == nullptr; ++i) {
      controller_ = dynamic_cast<ControllerT *>(devices.controller(i).instance.get());
    }
    if (controller_ == nullptr) {
      error_ = "no " + model + " controller on the bench";
      return false;
    }
    NAL_DEVICE device{};
    adapter_ = std::make_unique<TestAdapter>(16);
    if (!adapter_->ok() || !adapter_->BindToFunction(NalMakeLocationAddress(0, 1, 0, 0), &device)) {
      error_ = "the " + model + " function could not be opened";
      return false;
    }
    bar_ = NalGetDeviceBarAddress(&device, 0, NAL_BAR_TYPE_MEMORY);
    adapter_->record()->RegisterSetAddress = bar_;
    ok_ = true;
    return true;
  }
  uint64_t bar() const { return bar_; }

 private:
  std::unique_ptr<TestFirmware> firmware_;
  std::unique_ptr<TestAdapter> adapter_;
  ControllerT *controller_ = nullptr;
  uint64_t bar_ = 0;
  bool ok_ = false;
  std::string error_;
};

}  // namespace testsupport
