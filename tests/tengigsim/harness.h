// Drives the simulated 10-gigabit controllers directly, as a driver would,
// without the family code or the platform.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/models/tengig.h"
#include "sim/models/tengig_controller.h"
#include "sim/models/tengig_regs.h"
#include "tests/support/temp_dir.h"
#include "tests/tengigsim/spi_master.h"

namespace tengigtest {

using namespace sim::tengig;

inline sim::ControllerFactory Factory(const std::string &model) {
  if (model == "82599") return &sim::Create82599Controller;
  if (model == "x540") return &sim::CreateX540Controller;
  return &sim::CreateX550Controller;
}

// A temporary bench directory with one two-port controller.
class Bench {
 public:
  Bench(const Bench &) = delete;
  Bench &operator=(const Bench &) = delete;
  Bench(std::string model, uint16_t device, nlohmann::json extra = nlohmann::json::object(), uint8_t revision = 1,
        std::string mac = "001122334455")
      : model_(std::move(model)) {
    for (uint32_t fn = 0; fn < 2; ++fn) {
      sim::FunctionConfig f;
      f.function = fn;
      f.bus = 1;
      f.location = "0000:01:00." + std::to_string(fn);
      f.model = model_;
      f.vendor = 0x8086;
      f.device_id = device;
      f.revision = revision;
      f.nvm = model_ + ".bin";
      f.mac = mac;
      f.raw = extra;
      configs_.push_back(f);
    }
    Reopen();
  }
  ~Bench() { controller_.reset(); }

  // A new model instance on the same bench directory (a later run); the
  // previous one saves first, as the platform does at the end of a run.
  void Reopen() {
    if (controller_) controller_->Save();
    controller_.reset();
    sim::ModelContext context;
    context.clock = &clock;
    context.stats = &stats;
    context.bench_dir = dir_.path();
    std::string error;
    context.error = &error;
    std::unique_ptr<sim::ControllerModel> model = Factory(model_)(configs_, context);
    ASSERT_NE(model, nullptr) << error;
    controller_.reset(static_cast<Controller *>(model.release()));
  }
  void PowerCycle() {
    controller_->PowerCycle();
    controller_->Save();
    Reopen();
  }

  Controller &ctl() { return *controller_; }
  uint32_t Rd(size_t fn, uint32_t offset) {
    return static_cast<uint32_t>(controller_->Function(fn)->MemRead(0, offset, 4));
  }
  void Wr(size_t fn, uint32_t offset, uint32_t value) { controller_->Function(fn)->MemWrite(0, offset, 4, value); }
  void Wait(uint64_t us) {
    clock.Advance(us);
    controller_->Tick();
  }
  uint16_t Live(uint32_t word) { return Words(word, 1, false)[0]; }
  uint16_t Committed(uint32_t word) { return Words(word, 1, true)[0]; }
  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(controller_->ReadWords(word, count, committed, &out));
    return out;
  }
  void AddFault(const nlohmann::json &fault) {
    std::string error;
    ASSERT_TRUE(controller_->SetFault(fault, &error)) << error;
  }
  const std::filesystem::path &dir() const { return dir_.path(); }

  // EERD: start, poll done every 5 us (at most `polls` reads).
  bool EerdRead(size_t fn, uint32_t word, uint16_t *value, uint32_t polls = 100000) {
    Wr(fn, kRegEerd, (word << 2) | 1);
    for (uint32_t i = 0; i < polls; ++i) {
      const uint32_t v = Rd(fn, kRegEerd);
      if (v & 2) {
        *value = static_cast<uint16_t>(v >> 16);
        return true;
      }
      Wait(5);
    }
    return false;
  }
  bool EewrWrite(size_t fn, uint32_t word, uint16_t value, uint32_t polls = 100000) {
    Wr(fn, kRegEewr, (static_cast<uint32_t>(value) << 16) | (word << 2) | 1);
    for (uint32_t i = 0; i < polls; ++i) {
      if (Rd(fn, kRegEewr) & 2) return true;
      Wait(5);
    }
    return false;
  }

  // The EEPROM wire of the 82599 behind EEC, with the request/grant handshake.
  SpiMaster Eeprom(size_t fn) {
    return SpiMaster([this, fn] { return Rd(fn, ctl().map().eec); }, [this, fn](uint32_t v) { Wr(fn, ctl().map().eec, v); });
  }
  bool RequestEeprom(size_t fn) {
    Wr(fn, ctl().map().eec, Rd(fn, ctl().map().eec) | kEecRequest);
    return (Rd(fn, ctl().map().eec) & kEecGrant) != 0;
  }
  void ReleaseEeprom(size_t fn) {
    Wr(fn, ctl().map().eec, (Rd(fn, ctl().map().eec) | kEecCs) & ~(kEecSk | kEecRequest));
  }
  SpiMaster Flash(size_t fn) {
    return SpiMaster([this, fn] { return Rd(fn, ctl().map().fla); }, [this, fn](uint32_t v) { Wr(fn, ctl().map().fla, v); });
  }

  // One host-interface command: the request dwords into the RAM, HICR bit 1,
  // polls every 1 ms; the reply's first `reply_dwords` dwords.
  struct HiResult {
    bool done = false;
    uint32_t hicr = 0;
    std::vector<uint32_t> ram;
  };
  HiResult HostCommand(size_t fn, const std::vector<uint32_t> &request, size_t reply_dwords = 4, uint32_t polls = 500) {
    for (size_t i = 0; i < request.size(); ++i) Wr(fn, kRegHiRam + 4 * static_cast<uint32_t>(i), request[i]);
    Wr(fn, kRegHicr, Rd(fn, kRegHicr) | kHicrCommand);
    HiResult r;
    for (uint32_t i = 0; i < polls; ++i) {
      Wait(1000);
      r.hicr = Rd(fn, kRegHicr);
      if (!(r.hicr & kHicrCommand)) break;
    }
    r.done = !(r.hicr & kHicrCommand) && (r.hicr & kHicrStatus);
    for (size_t i = 0; i < reply_dwords; ++i) r.ram.push_back(Rd(fn, kRegHiRam + 4 * static_cast<uint32_t>(i)));
    return r;
  }

  sim::Clock clock;
  sim::ControllerStats stats;

 private:
  std::string model_;
  testsupport::TempDir dir_{"tengigsim"};
  std::vector<sim::FunctionConfig> configs_;
  std::unique_ptr<Controller> controller_;
};

// The checksum rules written out once more, independently of the model.
inline uint16_t ReferenceGenericChecksum(const std::vector<uint16_t> &w, bool x540) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 0x3F; ++i) sum += w[i];
  for (uint32_t i = 3; i <= 0x0E; ++i) {
    if (x540 && (i == 4 || i == 5)) continue;
    const uint32_t p = w[i];
    if (p == 0 || p == 0xFFFF || p >= w.size()) continue;
    const uint32_t n = w[p];
    if (n == 0 || n == 0xFFFF || p + n >= w.size()) continue;
    for (uint32_t k = p + 1; k <= p + n; ++k) sum += w[k];
  }
  return static_cast<uint16_t>(0xBABA - sum);
}

inline uint16_t ReferenceX550Checksum(const std::vector<uint16_t> &w) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 0x42; ++i)
    if (i != 0x3F) sum += w[i];
  for (uint32_t i = 2; i <= 0x0E; ++i) {
    if (i == 4 || i == 5) continue;
    const uint32_t p = w[i];
    if (p == 0 || p == 0xFFFF || p >= w.size()) continue;
    if (i == 6) {
      for (uint32_t k = 0; k < 36; ++k) sum += w[p + k];
    } else if (i == 7 || i == 8) {
      for (uint32_t k = 0; k < 8; ++k) sum += w[p + k];
    } else {
      const uint32_t n = w[p];
      if (n == 0 || n == 0xFFFF) continue;
      for (uint32_t k = p + 1; k <= p + n; ++k) sum += w[k];
    }
  }
  return static_cast<uint16_t>(0xBABA - sum);
}

}  // namespace tengigtest
