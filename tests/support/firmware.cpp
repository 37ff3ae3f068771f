/*
 * Runs the simulated machine through one run at a time on a bench directory. Boot ends the run
 * before, builds the platform and by default starts the OS layer; Stop releases the layer, checks
 * what the firmware got back and saves the NVM. The stopped_, os_started_ and log_mask_set_ flags
 * make the teardown steps harmless to repeat.
 */
#include "tests/support/firmware.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include "sim/bench.h"

namespace testsupport {

Firmware::Firmware(const std::string &prefix)
    : own_bench_(std::make_unique<TempWorkDir>(prefix)), bench_(own_bench_->path()) {}

Firmware::Firmware(const ExistingBench &bench) : bench_(bench.dir) {}

Firmware::~Firmware() {
  Stop();
  platform_.reset();
}

bool Firmware::Boot(const nlohmann::json &machine, const BootOptions &options) {
  Stop();
  platform_.reset();
  if (!sim::bench::WriteMachine(bench_, machine, &error_)) return false;
  return Boot(options);
}

bool Firmware::Boot(const BootOptions &options) {
  Stop();
  // One platform lives at a time: the one of the run before goes first.
  platform_.reset();
  error_.clear();
  platform_ = sim::Platform::Create(bench_, options.args, &error_);
  if (platform_ == nullptr) return false;
  // Cleared only once a platform exists, so a Stop after a failed Boot returns before it touches
  // the null platform_.
  stopped_ = false;
  if (options.start_os) StartOs(options.log_mask);
  return true;
}

NAL_STATUS Firmware::StartOs(std::optional<uint32_t> log_mask) {
  SetLogMask(log_mask);
  os_status_ = NalInitializeOsLayer(platform_->ImageHandle(), platform_->SystemTable());
  // Set whatever the status, so StopOs calls NalReleaseOsLayer even after a start that failed.
  os_started_ = true;
  return os_status_;
}

void Firmware::StopOs() {
  if (os_started_) {
    EXPECT_EQ(NalReleaseOsLayer(), NAL_SUCCESS);
    os_started_ = false;
  }
  RestoreLogMask();
}

void Firmware::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // The layer goes before the checks, or what it still holds would count as leaks.
  StopOs();
  EXPECT_EQ(platform_->Leaks(), std::vector<std::string>{});
  EXPECT_EQ(platform_->BadFrees(), 0u);
  EXPECT_EQ(platform_->DmaFaults(), std::vector<std::string>{});
  std::string error;
  EXPECT_TRUE(platform_->Save(&error)) << error;
}

std::vector<void *> AllInterfaces(EFI_BOOT_SERVICES *services, const EFI_GUID &guid) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  std::vector<void *> out;
  if (services->LocateHandleBuffer(ByProtocol, &guid, nullptr, &count, &handles) != EFI_SUCCESS) return out;
  for (UINTN i = 0; i < count; ++i) {
    void *interface = nullptr;
    EXPECT_EQ(services->HandleProtocol(handles[i], &guid, &interface), EFI_SUCCESS);
    out.push_back(interface);
  }
  // The handle array was allocated for the caller; keeping it would leave a leak for Stop to find.
  services->FreePool(handles);
  return out;
}

void Firmware::SetLogMask(std::optional<uint32_t> log_mask) {
  if (!log_mask.has_value()) return;
  // Only the first call of a run saves the old value; a second StartOs would otherwise save the
  // mask set here as the test's own.
  if (!log_mask_set_) {
    const char *old = getenv("QV_DEBUG_LOG");
    saved_log_mask_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    log_mask_set_ = true;
  }
  if (*log_mask == 0) {
    unsetenv("QV_DEBUG_LOG");
    return;
  }
  char value[16];
  std::snprintf(value, sizeof(value), "0x%08X", *log_mask);
  setenv("QV_DEBUG_LOG", value, 1);
}

void Firmware::RestoreLogMask() {
  if (!log_mask_set_) return;
  if (saved_log_mask_.has_value()) {
    setenv("QV_DEBUG_LOG", saved_log_mask_->c_str(), 1);
  } else {
    unsetenv("QV_DEBUG_LOG");
  }
  log_mask_set_ = false;
}

std::string Firmware::Log() const { return ReadFile(bench_ / "DEDAD.LOG"); }

std::vector<std::string> Firmware::LogMessages() const {
  std::vector<std::string> messages;
  const std::string log = Log();
  size_t position = 0;
  while (position < log.size()) {
    const size_t end = log.find('\n', position);
    const std::string line = log.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? log.size() : end + 1;
    // "xxxxxxxx:nnnnn: message"
    if (line.size() > 16 && line[8] == ':' && line[14] == ':' && line[15] == ' ') messages.push_back(line.substr(16));
  }
  return messages;
}

}  // namespace testsupport
