// A simulated machine with one E810 controller for the family's device tests:
// a bench directory of the test's own, the platform built on it, the OS layer
// started, and helpers to open the controller's functions through the NAL, to
// look at the controller's NVM and statistics and to inject its faults. At
// the end every adapter is released and the firmware must hold nothing the
// tool allocated, with no DMA access outside a live mapping.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_type.h"
#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "sim/bench.h"
#include "sim/models/e810_nvm.h"
#include "sim/platform.h"
#include "tests/support/temp_dir.h"

namespace e810test {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;

struct BenchSpec {
  uint32_t ports = 2;
  uint16_t device = 0x1592;
  uint8_t revision = 0;  // 0: Tools ring; 1 or more: the CSR mailbox
  std::string mac = "001122334455";
  // Model keys for every function (flash_size, sr_bank, ...); the smallest
  // flash the factory layout fits in unless a test asks for another.
  json extra = {{"flash_size", "0x200000"}};
  json faults = json::array();
};

class E810Test : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QV_DEBUG_LOG");
    work_ = std::make_unique<testsupport::TempWorkDir>("tessaline-e810");
    dir_ = work_->path();
  }

  void TearDown() override {
    Stop();
    work_.reset();
  }

  static json Machine(const BenchSpec &spec) {
    json machine;
    machine["functions"] = json::array();
    for (uint32_t f = 0; f < spec.ports; ++f) {
      json function = sim::bench::Function("0000:01:00." + std::to_string(f), "e810", 0x8086, spec.device, 0x8086,
                                           0x0002, spec.revision, 0x020000, "e810.bin", spec.mac);
      for (auto it = spec.extra.begin(); it != spec.extra.end(); ++it) function[it.key()] = it.value();
      if (f == 0 && !spec.faults.empty()) function["faults"] = spec.faults;
      machine["functions"].push_back(function);
    }
    return machine;
  }

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer.
  void Boot(const BenchSpec &spec = BenchSpec()) {
    Stop();
    spec_ = spec;
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(dir_, Machine(spec), &error)) << error;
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

  NAL_DEVICE_LOCATION Location(uint32_t function) {
    std::vector<NAL_DEVICE_LOCATION> locations(16);
    uint32_t count = static_cast<uint32_t>(locations.size());
    EXPECT_EQ(NalScanPciBus(locations.data(), &count), 0u);
    for (uint32_t i = 0; i < count; ++i)
      if (NalLocationBus(locations[i].Address) == 1 && NalLocationFunction(locations[i].Address) == function)
        return locations[i];
    ADD_FAILURE() << "no function " << function;
    return locations[0];
  }

  // Opens a function through the NAL; 0 and the status in *status on failure.
  NAL_ADAPTER_HANDLE Open(uint32_t function = 0, NAL_INIT_FLAGS flags = kNvmFlags, NAL_STATUS *status = nullptr) {
    NAL_ADAPTER_HANDLE handle = 0;
    NAL_STATUS s = NalInitializeAdapter(Location(function), nullptr, &handle, flags);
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

  ice_hw *Hw(NAL_ADAPTER_HANDLE handle) { return _NalIceGetHw(handle); }

  sim::ControllerModel *Model() {
    sim::Devices &devices = platform_->devices();
    for (size_t i = 0; i < devices.ControllerCount(); ++i)
      if (devices.controller(i).model == "e810") return devices.controller(i).instance.get();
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

  // Admin commands with this opcode ("0x0703") the controller executed.
  uint64_t Commands(const std::string &opcode) {
    json stats = platform_->StatsJson();
    for (const json &c : stats["controllers"]) {
      if (c["model"] != "e810") continue;
      if (c["admin_commands"].contains(opcode)) return c["admin_commands"][opcode].get<uint64_t>();
    }
    return 0;
  }
  uint64_t Extra(const std::string &name) {
    json stats = platform_->StatsJson();
    for (const json &c : stats["controllers"])
      if (c["model"] == "e810" && c["extra"].contains(name)) return c["extra"][name].get<uint64_t>();
    return 0;
  }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  // The checksum word the firmware's rule gives for a shadow-RAM image.
  static uint16_t ExpectedChecksum(const std::vector<uint16_t> &sr) {
    return sim::e810::ComputeSrChecksum(sr.data(), static_cast<uint32_t>(sr.size()));
  }

  std::unique_ptr<testsupport::TempWorkDir> work_;
  fs::path dir_;
  BenchSpec spec_;
  std::unique_ptr<sim::Platform> platform_;
  std::vector<NAL_ADAPTER_HANDLE> open_;
};

// Both transports of the Tools queue.
enum class Transport { kRing, kCsr };
inline uint8_t RevisionOf(Transport t) { return t == Transport::kRing ? 0 : 2; }
inline const char *Name(Transport t) { return t == Transport::kRing ? "Ring" : "Csr"; }

}  // namespace e810test
