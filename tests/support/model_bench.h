// Drives one simulated controller directly, as a driver would, without the
// family code or the platform: a bench directory of the test's own, a
// virtual clock that only the test's own waits move, a test IOMMU (device
// addresses only, freed blocks refused), register reads and writes, the
// polled word ports (EERD and its write twins), and the NVM as the model
// keeps it. Every family's model tests build on this one bench.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/word_sum.h"

namespace testsupport {

class TestIommu : public sim::Iommu {
 public:
  // Blocks live at device addresses that are never host addresses.
  uint64_t Allocate(size_t bytes) {
    const uint64_t address = next_;
    next_ += ((bytes + 0xFFFF) & ~size_t{0xFFFF}) + 0x10000;
    blocks_[address] = std::vector<uint8_t>(bytes, 0);
    return address;
  }
  void Free(uint64_t address) { blocks_.erase(address); }
  bool DmaRead(uint64_t address, void *out, size_t length) override {
    std::vector<uint8_t> *block = Find(address, length);
    if (!block) return false;
    std::memcpy(out, block->data() + (address - base_), length);
    return true;
  }
  bool DmaWrite(uint64_t address, const void *in, size_t length) override {
    std::vector<uint8_t> *block = Find(address, length);
    if (!block) return false;
    std::memcpy(block->data() + (address - base_), in, length);
    return true;
  }
  uint64_t faults = 0;

 private:
  std::vector<uint8_t> *Find(uint64_t address, size_t length) {
    auto it = blocks_.upper_bound(address);
    if (it != blocks_.begin()) {
      --it;
      if (address >= it->first && address + length <= it->first + it->second.size()) {
        base_ = it->first;
        return &it->second;
      }
    }
    ++faults;
    return nullptr;
  }
  std::map<uint64_t, std::vector<uint8_t>> blocks_;
  uint64_t next_ = 0x0000D00000000000ull;
  uint64_t base_ = 0;
};

struct FunctionLayout {
  uint32_t function = 0;
  uint16_t device = 0;
  uint8_t revision = 0;
};

// Where the controller sits and what every function's entry carries beside
// its own number, device and revision.
struct BenchPlace {
  uint32_t bus = 1;
  uint16_t subsystem_vendor = 0;
  uint16_t subsystem = 0;
  std::string mac = "001122334455";
  nlohmann::json extra = nlohmann::json::object();  // model keys on every function
  nlohmann::json faults = nlohmann::json::array();  // set again on every run
};

inline BenchPlace Place(nlohmann::json extra, std::string mac) {
  BenchPlace place;
  place.mac = std::move(mac);
  place.extra = std::move(extra);
  return place;
}

// A bench directory with one controller of `model`; ControllerT is the
// model's own class when the test looks inside it.
template <class ControllerT = sim::ControllerModel>
class ModelBench {
 public:
  ModelBench(const ModelBench &) = delete;
  ModelBench &operator=(const ModelBench &) = delete;
  ModelBench(const std::string &model, const std::vector<FunctionLayout> &functions, const BenchPlace &place)
      : factory_(sim::FindControllerFactory(model)), dir_(model + "sim"), faults_(place.faults) {
    char bus[8];
    std::snprintf(bus, sizeof bus, "%02X", place.bus);
    for (const FunctionLayout &layout : functions) {
      sim::FunctionConfig f;
      f.function = layout.function;
      f.bus = place.bus;
      f.location = std::string("0000:") + bus + ":00." + std::to_string(layout.function);
      f.model = model;
      f.vendor = 0x8086;
      f.device_id = layout.device;
      f.subsystem_vendor = place.subsystem_vendor;
      f.subsystem = place.subsystem;
      f.revision = layout.revision;
      f.nvm = model + ".bin";
      f.mac = place.mac;
      f.raw = place.extra;
      configs_.push_back(f);
    }
    Reopen();
  }
  ~ModelBench() { controller_.reset(); }

  // A new model instance on the same bench directory (a later run); the
  // previous one saves first, as the platform does at the end of a run.
  void Reopen() {
    if (controller_) controller_->Save();
    controller_.reset();
    sim::ModelContext context;
    context.clock = &clock;
    context.iommu = &iommu;
    context.stats = &stats;
    context.bench_dir = dir_.path();
    std::string error;
    context.error = &error;
    ASSERT_NE(factory_, nullptr) << "no model " << configs_.at(0).model;
    std::unique_ptr<sim::ControllerModel> model = factory_(configs_, context);
    ASSERT_NE(model, nullptr) << error;
    controller_.reset(static_cast<ControllerT *>(model.release()));
    for (size_t i = 0; i < controller_->FunctionCount(); ++i) controller_->Function(i)->ConfigWrite(0x04, 2, 0x0006);
    for (const nlohmann::json &fault : faults_) AddFault(fault);
  }
  // The controller loses its power; the next run starts from what it kept.
  void PowerCycle() {
    controller_->PowerCycle();
    Reopen();
  }

  ControllerT &ctl() { return *controller_; }
  sim::FunctionModel &fn(size_t f) { return *controller_->Function(f); }
  uint32_t Rd(size_t f, uint32_t offset) { return static_cast<uint32_t>(fn(f).MemRead(0, offset, 4)); }
  void Wr(size_t f, uint32_t offset, uint32_t value) { fn(f).MemWrite(0, offset, 4, value); }
  // The firmware's Stall: the clock moves and the controller hears of it.
  void Wait(uint64_t us) {
    clock.Advance(us);
    controller_->Tick();
  }

  uint16_t LiveWord(uint32_t word) { return Words(word, 1, false).at(0); }
  uint16_t CommittedWord(uint32_t word) { return Words(word, 1, true).at(0); }
  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed = false) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(controller_->ReadWords(word, count, committed, &out));
    out.resize(count);
    return out;
  }
  const std::filesystem::path &dir() const { return dir_.path(); }
  void AddFault(const nlohmann::json &fault) {
    std::string error;
    ASSERT_TRUE(controller_->SetFault(fault, &error)) << error;
  }

  // A polled word port (EERD, EEWR, SRWR): the word address in bits 15-2,
  // start in bit 0, done in bit 1, data in bits 31-16; done is polled 5 us
  // apart, at most `polls` reads. False when done never showed.
  bool PortRead(size_t f, uint32_t port, uint32_t word, uint16_t *value, uint32_t polls) {
    Wr(f, port, (word << 2) | 1);
    for (uint32_t i = 0; i < polls; ++i) {
      const uint32_t v = Rd(f, port);
      if (v & 2) {
        *value = static_cast<uint16_t>(v >> 16);
        return true;
      }
      Wait(5);
    }
    return false;
  }
  bool PortWrite(size_t f, uint32_t port, uint32_t word, uint16_t value, uint32_t polls) {
    Wr(f, port, (static_cast<uint32_t>(value) << 16) | (word << 2) | 1);
    for (uint32_t i = 0; i < polls; ++i) {
      if (Rd(f, port) & 2) return true;
      Wait(5);
    }
    return false;
  }

  sim::Clock clock;
  TestIommu iommu;
  sim::ControllerStats stats;

 private:
  sim::ControllerFactory factory_;
  testsupport::TempDir dir_;
  std::vector<sim::FunctionConfig> configs_;
  nlohmann::json faults_;
  std::unique_ptr<ControllerT> controller_;
};

}  // namespace testsupport
