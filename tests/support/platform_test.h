// A simulated machine made for one device test of a family's NAL code: the
// firmware fixture on a bench directory of the test's own, and helpers to
// open the controller's functions through the NAL, to look at the
// controller's NVM and statistics and to inject its faults. At the end every
// adapter is released and the firmware checks what it got back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/platform.h"
#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"

namespace platformtest {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;

class PlatformTest : public ::testing::Test {
 protected:
  explicit PlatformTest(std::string model) : model_(std::move(model)) {}

  void SetUp() override {
    unsetenv("QV_DEBUG_LOG");
    firmware_ = std::make_unique<testsupport::Firmware>("tessaline-" + model_);
    dir_ = firmware_->bench();
  }

  void TearDown() override {
    Stop();
    platform_ = nullptr;
    firmware_.reset();
  }

  // One controller of this test's model: functions 0..layout.ports-1 on bus
  // layout.bus, the faults on function 0.
  testsupport::ControllerLayout Controller() const {
    testsupport::ControllerLayout layout;
    layout.model = model_;
    layout.nvm = model_ + ".bin";
    return layout;
  }
  static json Machine(const testsupport::ControllerLayout &layout) {
    return testsupport::Machine({testsupport::ControllerFunctions(layout)});
  }

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer.
  void BootMachine(const json &machine) {
    Stop();
    ASSERT_TRUE(firmware_->Boot(machine)) << firmware_->error();
    platform_ = &firmware_->platform();
    ASSERT_EQ(firmware_->os_status(), NAL_SUCCESS);
  }
  // A later run of the bench's machine as it is; `before_start` runs on the
  // platform before the OS layer starts (a power cycle of a model, say).
  template <typename BeforeStart>
  void Reboot(BeforeStart before_start) {
    Stop();
    testsupport::BootOptions options;
    options.start_os = false;
    ASSERT_TRUE(firmware_->Boot(options)) << firmware_->error();
    platform_ = &firmware_->platform();
    before_start();
    ASSERT_EQ(firmware_->StartOs(), NAL_SUCCESS);
  }

  // Releases what is still open, then ends the run (the firmware's checks,
  // the NVM saved).
  void Stop() {
    if (!platform_) return;
    for (NAL_ADAPTER_HANDLE h : open_) NalReleaseAdapter(h);
    open_.clear();
    firmware_->Release();
    platform_ = nullptr;
  }

  NAL_DEVICE_LOCATION Location(uint32_t function, uint32_t bus = 1) {
    std::vector<NAL_DEVICE_LOCATION> locations(32);
    uint32_t count = static_cast<uint32_t>(locations.size());
    EXPECT_EQ(NalScanPciBus(locations.data(), &count), 0u);
    for (uint32_t i = 0; i < count; ++i)
      if (NalLocationBus(locations[i].Address) == bus && NalLocationFunction(locations[i].Address) == function)
        return locations[i];
    ADD_FAILURE() << "no function " << function;
    return locations[0];
  }

  // Opens a function through the NAL; 0 and the status in *status on failure.
  NAL_ADAPTER_HANDLE Open(uint32_t function = 0, NAL_INIT_FLAGS flags = kNvmFlags, NAL_STATUS *status = nullptr) {
    return OpenOnBus(1, function, flags, status);
  }
  NAL_ADAPTER_HANDLE OpenOnBus(uint32_t bus, uint32_t function, NAL_INIT_FLAGS flags = kNvmFlags,
                               NAL_STATUS *status = nullptr) {
    NAL_ADAPTER_HANDLE handle = 0;
    NAL_STATUS s = NalInitializeAdapter(Location(function, bus), nullptr, &handle, flags);
    if (status) *status = s;
    if (s != 0) return 0;
    open_.push_back(handle);
    return handle;
  }

  void Close(NAL_ADAPTER_HANDLE handle) {
    for (size_t i = 0; i < open_.size(); ++i)
      if (open_[i] == handle) open_.erase(open_.begin() + static_cast<long>(i));
    EXPECT_EQ(NalReleaseAdapter(handle), 0u);
  }

  sim::ControllerModel *Model() {
    sim::Devices &devices = platform_->devices();
    for (size_t i = 0; i < devices.ControllerCount(); ++i)
      if (devices.controller(i).model == model_) return devices.controller(i).instance.get();
    return nullptr;
  }

  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(Model()->ReadWords(word, count, committed, &out));
    return out;
  }
  uint16_t LiveWord(uint32_t word) { return Words(word, 1, false)[0]; }
  uint16_t CommittedWord(uint32_t word) { return Words(word, 1, true)[0]; }

  void AddFault(const json &fault) {
    std::string error;
    ASSERT_TRUE(Model()->SetFault(fault, &error)) << error;
  }

  json ControllerStats() {
    json stats = platform_->StatsJson();
    for (const json &c : stats["controllers"])
      if (c["model"] == model_) return c;
    return json::object();
  }
  // Admin commands with this opcode ("0x0703") the controller executed.
  uint64_t Commands(const std::string &opcode) {
    json c = ControllerStats();
    if (c.contains("admin_commands") && c["admin_commands"].contains(opcode))
      return c["admin_commands"][opcode].get<uint64_t>();
    return 0;
  }
  uint64_t Extra(const std::string &name) {
    json c = ControllerStats();
    if (c.contains("extra") && c["extra"].contains(name)) return c["extra"][name].get<uint64_t>();
    return 0;
  }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  std::string model_;
  std::unique_ptr<testsupport::Firmware> firmware_;
  fs::path dir_;                         // the bench
  sim::Platform *platform_ = nullptr;    // the run's, while it lasts (firmware_ holds it)
  std::vector<NAL_ADAPTER_HANDLE> open_;
};

}  // namespace platformtest
