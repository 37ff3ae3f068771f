// A simulated machine with one two-port 10-gigabit controller (82599, X540
// or X550) for the family's device tests: the platform built on a bench of
// the test's own, the OS layer started, the controller's functions opened
// through the NAL, its NVM, statistics and faults at hand. At the end every
// adapter is released and the firmware must hold nothing the tool allocated.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/module3/ixgbe_i.h"
#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "sim/bench.h"
#include "sim/platform.h"
#include "tests/support/temp_dir.h"

namespace tengigtest {

using nlohmann::json;

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;

// One controller kind as the tests meet it.
struct Kind {
  const char *name;
  const char *model;
  uint16_t device;
  NAL_MAC_TYPE mac_type;
  NAL_INIT_FLAGS open_flags;  // what the adapter holds after an open with kNvmFlags
  uint32_t vpd_offset;        // where the tool puts the VPD on this controller
};

inline void PrintTo(const Kind &kind, std::ostream *os) { *os << kind.name; }

constexpr Kind k82599 = {"K82599", "82599", 0x10FB, 0x30002, 0x20000000u, 0x248};
constexpr Kind kX540 = {"X540", "x540", 0x1528, 0x30003, 0x60000000u, 0x700};
constexpr Kind kX550 = {"X550", "x550", 0x1563, 0x30004, 0x60000000u, 0x55B};

struct BenchSpec {
  Kind kind = k82599;
  std::string mac = "001122334455";
  json extra = json::object();
  json faults = json::array();
  uint8_t revision = 1;
};

class TengigTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("QV_DEBUG_LOG"); }
  void TearDown() override { Stop(); }

  static json Machine(const BenchSpec &spec) {
    json machine;
    machine["functions"] = json::array();
    for (uint32_t f = 0; f < 2; ++f) {
      json function = sim::bench::Function("0000:01:00." + std::to_string(f), spec.kind.model, 0x8086,
                                           spec.kind.device, 0x8086, 0x0001, spec.revision, 0x020000,
                                           std::string(spec.kind.model) + ".bin", spec.mac);
      for (auto it = spec.extra.begin(); it != spec.extra.end(); ++it) function[it.key()] = it.value();
      if (f == 0 && !spec.faults.empty()) function["faults"] = spec.faults;
      machine["functions"].push_back(function);
    }
    return machine;
  }

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer.
  void Boot(const BenchSpec &spec) {
    Stop();
    spec_ = spec;
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(dir_.path(), Machine(spec), &error)) << error;
    platform_ = sim::Platform::Create(dir_.path(), {"tessaline.efi"}, &error);
    ASSERT_NE(platform_, nullptr) << error;
    ASSERT_EQ(NalInitializeOsLayer(platform_->ImageHandle(), platform_->SystemTable()), 0u);
  }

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

  // A new run on the same bench after the controller lost its power.
  void PowerCycle() {
    Stop();
    std::string error;
    platform_ = sim::Platform::Create(dir_.path(), {"tessaline.efi"}, &error);
    ASSERT_NE(platform_, nullptr) << error;
    Model()->PowerCycle();
    ASSERT_EQ(NalInitializeOsLayer(platform_->ImageHandle(), platform_->SystemTable()), 0u);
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

  NAL_ADAPTER_HANDLE Open(uint32_t function = 0, NAL_INIT_FLAGS flags = kNvmFlags, NAL_STATUS *status = nullptr) {
    NAL_ADAPTER_HANDLE handle = 0;
    NAL_STATUS s = NalInitializeAdapter(Location(function), nullptr, &handle, flags);
    if (status) *status = s;
    if (s != 0) return 0;
    open_.push_back(handle);
    return handle;
  }

  sim::ControllerModel *Model() {
    sim::Devices &devices = platform_->devices();
    for (size_t i = 0; i < devices.ControllerCount(); ++i)
      if (devices.controller(i).model == spec_.kind.model) return devices.controller(i).instance.get();
    return nullptr;
  }

  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(Model()->ReadWords(word, count, committed, &out));
    return out;
  }

  void AddFault(const json &fault) {
    std::string error;
    ASSERT_TRUE(Model()->SetFault(fault, &error)) << error;
  }

  json ControllerStats() {
    json stats = platform_->StatsJson();
    for (const json &c : stats["controllers"])
      if (c["model"] == spec_.kind.model) return c;
    return json::object();
  }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  testsupport::TempDir dir_;
  BenchSpec spec_;
  std::unique_ptr<sim::Platform> platform_;
  std::vector<NAL_ADAPTER_HANDLE> open_;
};

// The checksum rules of the three controllers, written from the NVM layout
// (not the family code): 0xBABA minus the sum of the fixed area and the
// blocks its pointer words name.
inline uint16_t BlockSum(const std::vector<uint16_t> &nvm, uint32_t from, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + nvm.at(from + i));
  return sum;
}

inline uint16_t GenericChecksum(const std::vector<uint16_t> &nvm) {
  uint16_t sum = BlockSum(nvm, 0, 0x3F);
  for (uint32_t p = 3; p <= 0xE; ++p) {
    uint32_t ptr = nvm.at(p);
    if (ptr == 0 || ptr == 0xFFFF) continue;
    uint32_t n = nvm.at(ptr);
    if (n == 0 || n == 0xFFFF) continue;
    sum = static_cast<uint16_t>(sum + BlockSum(nvm, ptr + 1, n));
  }
  return static_cast<uint16_t>(0xBABA - sum);
}

inline uint16_t X540Checksum(const std::vector<uint16_t> &nvm) {
  const uint32_t size = static_cast<uint32_t>(nvm.size());
  uint16_t sum = BlockSum(nvm, 0, 0x3F);
  for (uint32_t p = 3; p <= 0xE; ++p) {
    if (p == 4 || p == 5) continue;
    uint32_t ptr = nvm.at(p);
    if (ptr == 0 || ptr == 0xFFFF || ptr >= size) continue;
    uint32_t n = nvm.at(ptr);
    if (n == 0 || n == 0xFFFF || ptr + n >= size) continue;
    sum = static_cast<uint16_t>(sum + BlockSum(nvm, ptr + 1, n));
  }
  return static_cast<uint16_t>(0xBABA - sum);
}

inline uint16_t X550Checksum(const std::vector<uint16_t> &nvm) {
  const uint32_t size = static_cast<uint32_t>(nvm.size());
  uint16_t sum = static_cast<uint16_t>(BlockSum(nvm, 0, 0x42) - nvm.at(0x3F));
  for (uint32_t p = 2; p <= 0xE; ++p) {
    if (p == 4 || p == 5) continue;
    uint32_t ptr = nvm.at(p);
    if (ptr == 0 || ptr == 0xFFFF || ptr >= size) continue;
    if (p == 6 || p == 7 || p == 8) {
      sum = static_cast<uint16_t>(sum + BlockSum(nvm, ptr, p == 6 ? 36 : 8));
      continue;
    }
    uint32_t n = nvm.at(ptr);
    if (n == 0 || n == 0xFFFF || ptr + n >= size) continue;
    sum = static_cast<uint16_t>(sum + BlockSum(nvm, ptr + 1, n));
  }
  return static_cast<uint16_t>(0xBABA - sum);
}

inline uint16_t ExpectedChecksum(const Kind &kind, const std::vector<uint16_t> &nvm) {
  if (kind.mac_type == 0x30002) return GenericChecksum(nvm);
  if (kind.mac_type == 0x30003) return X540Checksum(nvm);
  return X550Checksum(nvm);
}

}  // namespace tengigtest
