// NICs for the tool's tests: controllers with an in-memory NVM behind adapter
// records whose operation slots the test fills, listed in an adapter list the
// test builds. The device API reaches them exactly as it reaches a family
// module: through the handle table and the record's slots.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fake_nvm.h"
#include "tests/support/temp_dir.h"
#include "src/cudl/cudlapi.h"
#include "src/adapter_i.h"
#include "vpdtool/adapteraccess.h"

namespace tooltest {

// One controller: its NVM and how it misbehaves, and how opening it answers
// (not success: no handle).
struct Controller : testsupport::FakeNvm {
  uint16_t subsystem_id = 0;
  NAL_STATUS open_result = NAL_SUCCESS;

  explicit Controller(size_t words = 0x8000, uint16_t fill = 0xFFFF) : FakeNvm(words, fill) {}
};

// A machine: PCI functions in list order, each belonging to a controller, and
// the adapter list built from them.
class Bench {
 public:
  Bench() = default;
  ~Bench();
  Bench(const Bench &) = delete;
  Bench &operator=(const Bench &) = delete;

  // Adds a controller with `functions` functions at bus/device, functions 0..n-1.
  Controller *AddController(uint32_t bus, uint32_t device, uint32_t functions, size_t words = 0x8000,
                            uint16_t subsystem_id = 0);
  // Adds one function of an existing controller at an explicit location.
  void AddFunction(Controller *controller, uint32_t segment, uint32_t bus, uint32_t device, uint32_t function);

  CUDL_ADAPTER_NODE *List() { return head_; }
  const VPD_ADAPTER_ACCESS *Access() const { return &access_; }

  int OpenCount(uint32_t nic) const;  // how often NIC n's record was opened
  int ReleaseCount(uint32_t nic) const;
  int StillOpen() const;  // records open now
  void ReleaseAll();      // what freeing the list does

 private:
  struct Function {
    Controller *controller;
    CUDL_ADAPTER *record;
    NAL_ADAPTER_STRUCTURE *adapter = nullptr;
    int opens = 0, releases = 0;
  };
  static NAL_ADAPTER_HANDLE Open(CUDL_ADAPTER *record, NAL_STATUS *status);
  static NAL_ADAPTER_HANDLE OpenListed(CUDL_ADAPTER *record) { return Open(record, nullptr); }
  static void Release(CUDL_ADAPTER *record);
  Function *Find(CUDL_ADAPTER *record);
  void Close(Function *function);

  std::vector<std::unique_ptr<Controller>> controllers_;
  std::vector<Function> functions_;
  CUDL_ADAPTER_NODE *head_ = nullptr;
  VPD_ADAPTER_ACCESS access_ = {Open, OpenListed, Release};
  static Bench *current_;
};

// Runs `body` with stdout captured; returns what was printed.
std::string CaptureOutput(const std::function<void()> &body);

// A fresh empty directory as the current directory for the lifetime of the object.
class ScratchDirectory {
 public:
  std::string Path() const { return dir_.path().string(); }
  std::string Read(const std::string &name) const { return testsupport::ReadFile(dir_.path() / name); }
  bool Exists(const std::string &name) const { return std::filesystem::exists(dir_.path() / name); }
  void Write(const std::string &name, const std::string &contents) const {
    testsupport::WriteFile(dir_.path() / name, contents);
  }

 private:
  testsupport::TempWorkDir dir_{"tessaline-tool"};
};

}  // namespace tooltest
