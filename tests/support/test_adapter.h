// Test seams of the NAL core, shared by the test folders:
//
// - TestFirmware: the firmware fixture (tests/support/firmware.h) on a
//   machine made for the test, with the NAL OS layer started on it and
//   released at the end. Optionally turns the debug log on with a mask,
//   writing "DEDAD.LOG" in the bench directory, which Log() reads back.
//
// - TestAdapter: an open adapter record (a listed handle) whose operation
//   slots reach an in-memory NVM (FakeNvm, shared with the tool's tests).
//
// Usage:
//   testsupport::TestFirmware firmware;              // or TestFirmware(0x40000) for a log
//   testsupport::TestAdapter adapter(0x800);         // 0x800 words of 0xFFFF
//   adapter.nvm()[0x2F] = 0x1234;
//   NalReadEeprom16(adapter.handle(), 0x2F, &value);
//   adapter.FailWrite(0x31, NAL_EEPROM_WRITE_FAILED);  // that word's write fails
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/adapter_i.h"
#include "src/efi2/nalos.h"
#include "sim/bench.h"
#include "sim/platform.h"
#include "tests/support/fake_nvm.h"
#include "tests/support/firmware.h"

namespace testsupport {

// The firmware fixture with the OS layer started on a machine of the test's
// own, in a bench that is the current directory while it lives.
class TestFirmware {
 public:
  // An empty machine, logging off.
  TestFirmware() : TestFirmware(EmptyMachine(), 0) {}
  // An empty machine with the debug log on under `log_mask`.
  explicit TestFirmware(uint32_t log_mask) : TestFirmware(EmptyMachine(), log_mask) {}
  // A machine of the test's own (machine.json contents).
  TestFirmware(const nlohmann::json &machine, uint32_t log_mask) : firmware_("tessaline-test") {
    testsupport::BootOptions options;
    options.args = {"tessaline"};
    options.log_mask = log_mask;
    firmware_.Boot(machine, options);
  }
  TestFirmware(const TestFirmware &) = delete;
  TestFirmware &operator=(const TestFirmware &) = delete;

  // Releases the OS layer (closing the log); the platform stays for checks,
  // and the firmware's own at the end.
  void Stop() { firmware_.StopOs(); }

  bool ok() const { return firmware_.booted() && firmware_.os_started(); }
  const std::string &error() const { return firmware_.error(); }
  sim::Platform &platform() { return firmware_.platform(); }
  std::string Log() const { return firmware_.Log(); }
  std::vector<std::string> LogMessages() const { return firmware_.LogMessages(); }

  static nlohmann::json EmptyMachine() {
    nlohmann::json machine;
    sim::bench::Preset("empty", &machine);
    return machine;
  }

 private:
  testsupport::Firmware firmware_;
};

// An open adapter whose slots are test operations over an in-memory NVM.
class TestAdapter : private FakeNvm {
 public:
  explicit TestAdapter(uint32_t nvm_words = 0x800, uint16_t fill = 0xFFFF) : FakeNvm(nvm_words, fill) {
    NAL_DEVICE_LOCATION location = {NalMakeLocationAddress(0, 1, 0, 0), 0, nullptr};
    NAL_ADAPTER_STRUCTURE *record = nullptr;
    if (_NalAllocateAdapterHandle(location, &record) != NAL_SUCCESS) return;
    record_ = record;
    record_->HandleTag = _NalMakeAdapterHandleTag(record_);
    record_->VendorId = 0x8086;
    Install(record_);
    record_->Functions.NalReleaseAdapter = Release;
  }
  ~TestAdapter() { Close(); }
  TestAdapter(const TestAdapter &) = delete;
  TestAdapter &operator=(const TestAdapter &) = delete;

  // Releases the handle as the tool does (NalReleaseAdapter); idempotent.
  void Close() {
    if (record_ != nullptr) {
      NalReleaseAdapter(handle());
      record_ = nullptr;
    }
  }

  bool ok() const { return record_ != nullptr; }
  NAL_ADAPTER_HANDLE handle() const { return static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(record_)); }
  NAL_ADAPTER_STRUCTURE *record() { return record_; }
  NAL_ADAPTER_FUNCTIONS &slots() { return record_->Functions; }
  std::vector<uint16_t> &nvm() { return fake().nvm; }
  FakeNvm &fake() { return *this; }
  const FakeNvm &fake() const { return *this; }

  // Identity the record reports (NalGetAdapterDeviceIds, NalGetMacType).
  void SetIds(uint16_t vendor, uint16_t device, uint16_t subsystem_vendor, uint16_t subsystem, uint8_t revision = 0) {
    record_->VendorId = vendor;
    record_->DeviceId = device;
    record_->SubsystemVendorId = subsystem_vendor;
    record_->SubsystemId = subsystem;
    record_->RevisionId = revision;
  }
  void SetMacType(NAL_MAC_TYPE mac_type) { record_->MacType = mac_type; }

  // Scripted failures: a read or write touching the word answers `status`.
  void FailRead(uint32_t word, NAL_STATUS status) { fake().read_failures[word] = status; }
  void FailWrite(uint32_t word, NAL_STATUS status) { fake().write_failures[word] = status; }
  void SetChecksumStatus(NAL_STATUS status) { fake().checksum_status = status; }

  // Binds the record to the PCI function at `address` (packed location) as
  // the OS layer binds an adapter it opens, so register access and DMA
  // memory reach the simulated device. Fills `device` when given; false when
  // the scan does not find the function or the binding fails.
  bool BindToFunction(uint32_t address, NAL_DEVICE *device = nullptr) {
    NAL_DEVICE_LOCATION location{};
    if (_NalFindScannedLocation(address, &location) != NAL_SUCCESS) {
      NAL_DEVICE_LOCATION locations[16];
      uint32_t count = 16;
      NalScanPciBus(locations, &count);
      for (uint32_t i = 0; i < count; i++) {
        if (locations[i].Address == address) location = locations[i];
      }
    }
    NAL_DEVICE information{};
    if (location.PciIo == nullptr || NalGetDeviceInformation(location, &information) != NAL_SUCCESS) return false;
    if (_NalInitializeAdapterOs(location, &information, handle(), 0) != NAL_SUCCESS) return false;
    if (device != nullptr) *device = information;
    return true;
  }

  // Calls per slot, by the slot's name ("NalReadEeprom16", ...).
  uint32_t calls(const std::string &slot) const {
    if (slot == "NalReleaseAdapter") return releases_;
    return fake().Calls(slot);
  }
  // Words written in order, through either write slot.
  const std::vector<std::pair<uint32_t, uint16_t>> &writes() const { return fake().writes; }

 private:
  static NAL_STATUS Release(NAL_ADAPTER_HANDLE handle) {
    TestAdapter *self = Owner(handle);
    self->releases_++;
    // The record goes away with this release; the wrapper no longer names it.
    self->record_ = nullptr;
    return NAL_SUCCESS;
  }
  static TestAdapter *Owner(NAL_ADAPTER_HANDLE handle) { return static_cast<TestAdapter *>(FakeNvm::Of(handle)); }

  NAL_ADAPTER_STRUCTURE *record_ = nullptr;
  uint32_t releases_ = 0;
};

}  // namespace testsupport
