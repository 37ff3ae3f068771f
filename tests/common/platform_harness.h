// A simulated machine made for one device test of a family's NAL code: a bench
// directory of the test's own, the platform built on it, the OS layer
// started, and helpers to open the controller's functions through the NAL, to
// look at the controller's NVM and statistics and to inject its faults. At
// the end every adapter is released and the firmware must hold nothing the
// tool allocated, with no DMA access outside a live mapping.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bench.h"
#include "sim/platform.h"
#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"

namespace platformtest {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;

class PlatformTest : public ::testing::Test {
 protected:
  explicit PlatformTest(std::string model) : model_(std::move(model)) {}

  void SetUp() override {
    unsetenv("QV_DEBUG_LOG");
    work_ = std::make_unique<testsupport::TempWorkDir>("tessaline-" + model_);
    dir_ = work_->path();
  }

  void TearDown() override {
    Stop();
    work_.reset();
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
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(dir_, machine, &error)) << error;
    platform_ = sim::Platform::Create(dir_, {"tessaline.efi"}, &error);
    ASSERT_NE(platform_, nullptr) << error;
    ASSERT_EQ(NalInitializeOsLayer(platform_->ImageHandle(), platform_->SystemTable()), 0u);
  }

  // Releases what is still open, saves the NVM, stops the layer and checks
  // that the firmware got everything back.
  void Stop() {
    if (!platform_) return;
    for (NAL_ADAPTER_HANDLE h : open_) NalReleaseAdapter(h);
    open_.clear();
    EXPECT_EQ(NalReleaseOsLayer(), 0u);
    EXPECT_EQ(platform_->Leaks(), std::vector<std::string>{});
    EXPECT_EQ(platform_->BadFrees(), 0u);
    EXPECT_EQ(platform_->DmaFaults(), std::vector<std::string>{});
    std::string error;
    EXPECT_TRUE(platform_->Save(&error)) << error;
    platform_.reset();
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
  std::unique_ptr<testsupport::TempWorkDir> work_;
  fs::path dir_;
  std::unique_ptr<sim::Platform> platform_;
  std::vector<NAL_ADAPTER_HANDLE> open_;
};

}  // namespace platformtest
