// A simulated machine made for one test: the firmware fixture on a bench
// directory of the test's own (also the current directory while the test
// runs). A device test of a family's NAL code boots a machine with the OS
// layer started (BootMachine, BootController) and gets helpers to open the
// controller's functions through the NAL, to look at the controller's NVM and
// statistics and to inject its faults; at the end every adapter is released
// and the firmware checks what it got back. A test of the firmware itself
// boots the bare platform (BootBare), whose run ends without those checks.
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

namespace testsupport {

constexpr NAL_INIT_FLAGS kNvmFlags = 0x20000000u;

class PlatformTest : public ::testing::Test {
 protected:
  // `model`: the controller model the NVM, fault and statistics helpers look
  // at (none for a test of the bare platform).
  explicit PlatformTest(std::string model = "") : model_(std::move(model)) {
    unsetenv("QV_DEBUG_LOG");
    firmware_ = std::make_unique<Firmware>("tessaline-" + (model_.empty() ? std::string("platform") : model_));
    dir_ = firmware_->bench();
  }

  void TearDown() override {
    if (bare_) {
      Discard();
    } else {
      Stop();
    }
    platform_ = nullptr;
    firmware_.reset();
  }

  // One controller of this test's model: functions 0..layout.ports-1 on bus
  // layout.bus, the faults on function 0.
  ControllerLayout Controller() const {
    ControllerLayout layout;
    layout.model = model_;
    layout.nvm = model_ + ".bin";
    return layout;
  }

  // Builds the machine (a later Boot on the same bench is a later run: the
  // NVM files stay) and starts the OS layer.
  void BootMachine(const nlohmann::json &machine) {
    Stop();
    bare_ = false;
    ASSERT_TRUE(firmware_->Boot(machine)) << firmware_->error();
    platform_ = &firmware_->platform();
    ASSERT_EQ(firmware_->os_status(), NAL_SUCCESS);
  }
  // BootMachine with one controller laid out as `layout`.
  void BootController(const ControllerLayout &layout) { BootMachine(Machine({ControllerFunctions(layout)})); }

  // The bare platform (no OS layer) built from `machine`, the Shell giving
  // the tool `args`. Its run ends without the end-of-run checks: the
  // firmware's own tests leave leaks, bad frees and DMA faults on purpose to
  // see the firmware count them.
  void BootBare(const nlohmann::json &machine, const std::vector<std::string> &args = {"tessaline"}) {
    Discard();
    bare_ = true;
    BootOptions options;
    options.args = args;
    options.start_os = false;
    ASSERT_TRUE(firmware_->Boot(machine, options)) << firmware_->error();
    platform_ = &firmware_->platform();
    st_ = platform_->SystemTable();
    bs_ = st_->BootServices;
  }
  // The bare platform goes (the next BootBare builds another).
  void Discard() {
    firmware_->Discard();
    platform_ = nullptr;
  }
  // Every instance of a protocol the firmware publishes, in handle order.
  template <typename Protocol>
  std::vector<Protocol *> All(const EFI_GUID &guid) {
    return firmware_->All<Protocol>(guid);
  }
  // A later run of the bench's machine as it is; `before_start` runs on the
  // platform before the OS layer starts (a power cycle of a model, say).
  template <typename BeforeStart>
  void Reboot(BeforeStart before_start) {
    Stop();
    BootOptions options;
    options.start_os = false;
    ASSERT_TRUE(firmware_->Boot(options)) << firmware_->error();
    platform_ = &firmware_->platform();
    bare_ = false;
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

  void AddFault(const nlohmann::json &fault) {
    std::string error;
    ASSERT_TRUE(Model()->SetFault(fault, &error)) << error;
  }

  nlohmann::json ControllerStats() {
    nlohmann::json stats = platform_->StatsJson();
    for (const nlohmann::json &c : stats["controllers"])
      if (c["model"] == model_) return c;
    return nlohmann::json::object();
  }
  // Admin commands with this opcode ("0x0703") the controller executed.
  uint64_t Commands(const std::string &opcode) {
    nlohmann::json c = ControllerStats();
    if (c.contains("admin_commands") && c["admin_commands"].contains(opcode))
      return c["admin_commands"][opcode].get<uint64_t>();
    return 0;
  }
  uint64_t Extra(const std::string &name) {
    nlohmann::json c = ControllerStats();
    if (c.contains("extra") && c["extra"].contains(name)) return c["extra"][name].get<uint64_t>();
    return 0;
  }

  uint64_t Now() { return platform_->clock().NowMicroseconds(); }

  std::string model_;
  std::unique_ptr<Firmware> firmware_;
  std::filesystem::path dir_;          // the bench
  sim::Platform *platform_ = nullptr;  // the run's, while it lasts (firmware_ holds it)
  std::vector<NAL_ADAPTER_HANDLE> open_;
  bool bare_ = false;               // the run is BootBare's
  EFI_SYSTEM_TABLE *st_ = nullptr;  // BootBare's platform's
  EFI_BOOT_SERVICES *bs_ = nullptr;
};

}  // namespace testsupport
