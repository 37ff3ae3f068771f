// A simulated machine with 1-gigabit controllers for the family's device
// tests: a bench of the test's own, the platform on it, the OS layer started,
// and helpers to open functions through the NAL, read the controller's NVM
// as the model keeps it, inject faults and read the statistics. At the end
// every adapter is released and the firmware must hold nothing the code
// allocated.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/module0/i8254x_i.h"
#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "sim/bench.h"
#include "sim/platform.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"

namespace onegigtest {

using nlohmann::json;

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;
constexpr uint16_t kI350 = 0x1521;
constexpr uint16_t kI210 = 0x1533;
constexpr uint16_t kI211 = 0x1539;

struct Controller {
  std::string model = "i350";
  uint16_t device = kI350;
  uint32_t ports = 4;
  uint8_t bus = 1;
  std::string mac = "A0369F100200";
  json extra = json::object();
  json faults = json::array();
};

class OneGigTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("QV_DEBUG_LOG"); }
  void TearDown() override { Stop(); }

  void Boot(const std::vector<Controller> &controllers) {
    Stop();
    controllers_ = controllers;
    std::vector<json> functions;
    for (const Controller &c : controllers) {
      testsupport::ControllerSpec spec;
      spec.model = c.model;
      spec.device = c.device;
      spec.subsystem = 0x0001;
      spec.revision = 0x01;
      spec.bus = c.bus;
      spec.ports = c.ports;
      spec.mac = c.mac;
      spec.extra = c.extra;
      spec.faults = c.faults;
      functions.push_back(testsupport::ControllerFunctions(spec));
    }
    std::string error;
    json machine = testsupport::Machine(functions);
    if (!firmware_.empty()) machine["firmware"] = firmware_;
    ASSERT_TRUE(sim::bench::WriteMachine(dir_.path(), machine, &error)) << error;
    platform_ = sim::Platform::Create(dir_.path(), {"tessaline.efi"}, &error);
    ASSERT_NE(platform_, nullptr) << error;
    ASSERT_EQ(NalInitializeOsLayer(platform_->ImageHandle(), platform_->SystemTable()), 0u);
  }
  void Boot(const Controller &c = Controller()) { Boot(std::vector<Controller>{c}); }

  // Releases what is open, saves the NVM, stops the layer; the firmware must
  // have everything back.
  void Stop() {
    if (!platform_) return;
    for (NAL_ADAPTER_HANDLE h : open_) NalReleaseAdapter(h);
    open_.clear();
    EXPECT_EQ(NalReleaseOsLayer(), 0u);
    EXPECT_EQ(platform_->Leaks(), std::vector<std::string>{});
    EXPECT_EQ(platform_->BadFrees(), 0u);
    std::string error;
    EXPECT_TRUE(platform_->Save(&error)) << error;
    platform_.reset();
  }

  NAL_DEVICE_LOCATION Location(uint8_t bus, uint32_t function) {
    std::vector<NAL_DEVICE_LOCATION> locations(32);
    uint32_t count = static_cast<uint32_t>(locations.size());
    EXPECT_EQ(NalScanPciBus(locations.data(), &count), 0u);
    for (uint32_t i = 0; i < count; ++i)
      if (NalLocationBus(locations[i].Address) == bus && NalLocationFunction(locations[i].Address) == function)
        return locations[i];
    ADD_FAILURE() << "no function " << int(bus) << "." << function;
    return locations[0];
  }

  NAL_ADAPTER_HANDLE Open(uint32_t function = 0, uint8_t bus = 1, NAL_INIT_FLAGS flags = kNvmFlags,
                          NAL_STATUS *status = nullptr) {
    NAL_ADAPTER_HANDLE handle = 0;
    const NAL_STATUS s = NalInitializeAdapter(Location(bus, function), nullptr, &handle, flags);
    if (status) *status = s;
    if (s != 0) return 0;
    open_.push_back(handle);
    return handle;
  }

  sim::ControllerModel *Model(uint8_t bus = 1) {
    sim::Devices &devices = platform_->devices();
    size_t n = 0;
    for (size_t i = 0; i < devices.ControllerCount(); ++i) {
      const std::string &model = devices.controller(i).model;
      if (model != "i350" && model != "i210") continue;
      if (++n == bus) return devices.controller(i).instance.get();
    }
    return nullptr;
  }

  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed, uint8_t bus = 1) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(Model(bus)->ReadWords(word, count, committed, &out));
    return out;
  }
  uint16_t LiveWord(uint32_t word, uint8_t bus = 1) { return Words(word, 1, false, bus)[0]; }
  uint16_t CommittedWord(uint32_t word, uint8_t bus = 1) { return Words(word, 1, true, bus)[0]; }

  void AddFault(const json &fault, uint8_t bus = 1) {
    std::string error;
    ASSERT_TRUE(Model(bus)->SetFault(fault, &error)) << error;
  }

  json ControllerStats(uint8_t bus = 1) {
    const json stats = platform_->StatsJson();
    for (const json &c : stats["controllers"])
      if (c.value("location", "") == testsupport::Location(bus)) return c;
    return json::object();
  }
  uint64_t WordsWritten(uint8_t bus = 1) { return ControllerStats(bus).value("nvm_words_written", uint64_t{0}); }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  testsupport::TempWorkDir dir_{"tessaline-onegig"};
  json firmware_ = json::object();  // the machine's "firmware" entry, when set
  std::vector<Controller> controllers_;
  std::unique_ptr<sim::Platform> platform_;
  std::vector<NAL_ADAPTER_HANDLE> open_;
};

// 16-bit sum of `count` words from `start`.
inline uint16_t Sum(const std::vector<uint16_t> &words, uint32_t start, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words.at(start + i));
  return sum;
}

}  // namespace onegigtest
