// The one in-process start of the simulated machine for tests: the platform
// built on a bench directory from its machine.json and, unless a test asks
// for the bare platform, the NAL OS layer started on it as the tool's
// start-up does. At the end of a run the layer is released and the firmware
// must hold nothing the layer or the tool allocated, with no DMA access
// outside a live mapping and nothing freed twice; the NVM is saved, so a
// later run on the same bench starts from what this one left.
//
// Usage:
//   testsupport::Firmware firmware;                 // a bench of its own
//   ASSERT_TRUE(firmware.Boot(machine)) << firmware.error();
//   ASSERT_EQ(firmware.os_status(), NAL_SUCCESS);
//   ... NalScanPciBus, NalInitializeAdapter ...
//   firmware.Stop();                                // or at the end
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/platform.h"
#include "src/efi2/nalos.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

struct BootOptions {
  // The tool's arguments as the Shell gives them (the program name first).
  std::vector<std::string> args{"tessaline.efi"};
  // Start the NAL OS layer on the platform; without it the test drives the
  // firmware's own services (or starts the layer itself with StartOs).
  bool start_os = true;
  // The debug log's mask (QV_DEBUG_LOG) for the run, 0 turning the log off;
  // without one the environment stays as the test set it.
  std::optional<uint32_t> log_mask;
};

// Every instance of a protocol the boot services know, in handle order.
std::vector<void *> AllInterfaces(EFI_BOOT_SERVICES *services, const EFI_GUID &guid);
template <typename Protocol>
std::vector<Protocol *> AllInstances(EFI_BOOT_SERVICES *services, const EFI_GUID &guid) {
  std::vector<Protocol *> out;
  for (void *interface : AllInterfaces(services, guid)) out.push_back(static_cast<Protocol *>(interface));
  return out;
}

// A bench directory the test keeps itself.
struct ExistingBench {
  std::filesystem::path dir;
};

class Firmware {
 public:
  // A bench directory of its own, which is also the current directory while
  // the firmware lives: the OS layer writes its log there.
  explicit Firmware(const std::string &prefix = "tessaline");
  // The bench of a TestBench (or another directory the test keeps); the
  // current directory stays as it is.
  explicit Firmware(const ExistingBench &bench);
  ~Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  // Writes `machine` as the bench's machine.json and boots it (a run before
  // ends first). False with error() when the platform cannot be built.
  bool Boot(const nlohmann::json &machine, const BootOptions &options = {});
  // Boots the bench's machine.json as it is: a later run.
  bool Boot(const BootOptions &options = {});
  // Starts the OS layer on a platform booted without it; its status.
  NAL_STATUS StartOs(std::optional<uint32_t> log_mask = std::nullopt);
  // Releases the OS layer (closing its log) and gives the environment back;
  // the run goes on for what the test still closes.
  void StopOs();
  // The end of a run: StopOs, then the firmware checks what it got back and
  // the NVM is saved. The platform stays for checks until the next Boot; a
  // second Stop does nothing.
  void Stop();
  // Stop, and the platform goes: another may be built in this process.
  void Release() {
    Stop();
    platform_.reset();
  }

  bool booted() const { return platform_ != nullptr; }
  bool os_started() const { return os_started_; }
  const std::string &error() const { return error_; }
  // What NalInitializeOsLayer answered (NAL_SUCCESS before any start).
  NAL_STATUS os_status() const { return os_status_; }
  sim::Platform &platform() { return *platform_; }
  sim::Platform *platform_or_null() { return platform_.get(); }
  const std::filesystem::path &bench() const { return bench_; }

  // Every instance of a protocol the firmware publishes, in handle order.
  template <typename Protocol>
  std::vector<Protocol *> All(const EFI_GUID &guid) {
    return AllInstances<Protocol>(platform_->SystemTable()->BootServices, guid);
  }

  // The debug log as written so far, and its message lines without their
  // "mask:time: " prefixes, so a test compares what was said, not when.
  std::string Log() const;
  std::vector<std::string> LogMessages() const;

 private:
  void SetLogMask(std::optional<uint32_t> log_mask);
  void RestoreLogMask();

  std::unique_ptr<TempWorkDir> own_bench_;
  std::filesystem::path bench_;
  std::unique_ptr<sim::Platform> platform_;
  std::string error_;
  NAL_STATUS os_status_ = NAL_SUCCESS;
  bool os_started_ = false;
  bool stopped_ = true;
  std::optional<std::string> saved_log_mask_;
  bool log_mask_set_ = false;
};

}  // namespace testsupport
