// A simulated machine for one OS-layer test: the firmware fixture on a bench
// directory of its own (also the current directory, where "DEDAD.LOG" goes),
// built from a machine description, with the OS layer started on it. At the
// end the firmware checks what it got back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/efi2/nalos.h"
#include "sim/bench.h"
#include "sim/platform.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"
#include "tests/support/temp_dir.h"

namespace ostest {

namespace fs = std::filesystem;
using nlohmann::json;

// A `pci` function at "SSSS:BB:DD.F" with the given device ID.
inline json PciFunction(const std::string &location, uint16_t device_id, json bars = nullptr) {
  json function = sim::bench::Function(location, "pci", 0x8086, device_id, 0x8086, 0x0001, 0x02);
  if (!bars.is_null()) function["bars"] = bars;
  return function;
}

using testsupport::Machine;

inline json Bridge(uint32_t segment, uint32_t bus_min, uint32_t bus_max) {
  return json{{"segment", segment}, {"bus_min", bus_min}, {"bus_max", bus_max}};
}

inline NAL_DEVICE_LOCATION BareLocation(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  NAL_DEVICE_LOCATION location = {};
  location.Address = NalMakeLocationAddress(segment, bus, device, function);
  return location;
}

using testsupport::ReadFile;

class OsLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QV_DEBUG_LOG");
    firmware_ = std::make_unique<testsupport::Firmware>("tessaline-os");
    dir_ = firmware_->bench();
  }

  void TearDown() override {
    Stop();
    unsetenv("QV_DEBUG_LOG");
    firmware_.reset();
  }

  // Builds the platform and starts the OS layer on it (its answer in
  // init_status_).
  bool Boot(const json &machine) {
    Stop();
    const bool booted = firmware_->Boot(machine);
    EXPECT_TRUE(booted) << firmware_->error();
    if (!booted) return false;
    platform_ = &firmware_->platform();
    init_status_ = firmware_->os_status();
    return true;
  }

  // Releases the layer and checks the firmware got everything back.
  void Stop() {
    if (platform_ == nullptr) return;
    firmware_->Release();
    platform_ = nullptr;
  }

  // The scanned (resolved) location of the index-th function in firmware order.
  NAL_DEVICE_LOCATION Scanned(uint32_t index) {
    std::vector<NAL_DEVICE_LOCATION> locations(16);
    uint32_t count = static_cast<uint32_t>(locations.size());
    EXPECT_EQ(NalScanPciBus(locations.data(), &count), 0u);
    EXPECT_LT(index, count);
    return locations[index];
  }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  std::unique_ptr<testsupport::Firmware> firmware_;
  fs::path dir_;                       // the bench
  sim::Platform *platform_ = nullptr;  // the run's, while it lasts (firmware_ holds it)
  NAL_STATUS init_status_ = 0xFFFFFFFFu;
};

}  // namespace ostest
