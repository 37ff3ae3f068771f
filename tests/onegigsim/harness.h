// Drives the simulated I350 and I210 by hand, as a driver would, without the
// family code or the platform: the model bench of every family on bus 3, and
// the EECD bit-bang sequences of an SPI EEPROM master.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/model_bench.h"
#include "tests/support/spi_master.h"

namespace onegigtest {

using testsupport::Sum;

// Register offsets and bits as the driver side names them (written out here,
// not taken from the model, so a wrong constant in the model shows).
constexpr uint32_t kStatus = 0x8, kEecd = 0x10, kEerd = 0x14, kCtrlExt = 0x18, kRal0 = 0x5400, kRah0 = 0x5404,
                   kSwsm = 0x5B50, kFwsm = 0x5B54, kSwFwSync = 0x5B5C, kSrwr = 0x12018, kInvm = 0x12120;
constexpr uint32_t kSk = 1u << 0, kCs = 1u << 1, kDi = 1u << 2, kDo = 1u << 3, kReq = 1u << 6, kGnt = 1u << 7,
                   kPres = 1u << 8, kAddr16 = 1u << 10, kFlashPresent = 1u << 19, kFlupd = 1u << 23,
                   kFludone = 1u << 26;

inline std::vector<testsupport::FunctionLayout> Functions(const std::string &model, uint32_t count) {
  std::vector<testsupport::FunctionLayout> layouts;
  for (uint32_t f = 0; f < count; ++f)
    layouts.push_back({f, static_cast<uint16_t>(model == "i350" ? 0x1521 : 0x1533), 0});
  return layouts;
}

inline testsupport::BenchPlace OnBus3(nlohmann::json extra, nlohmann::json faults, std::string mac) {
  testsupport::BenchPlace place = testsupport::Place(std::move(extra), std::move(mac));
  place.bus = 3;
  place.subsystem_vendor = 0x8086;
  place.subsystem = 0x0001;
  place.faults = std::move(faults);
  return place;
}

// A scratch bench with one controller of `model` ("i350" or "i210"); the
// faults are set again on every run.
class Bench : public testsupport::ModelBench<> {
 public:
  Bench(const std::string &model, uint32_t functions, nlohmann::json extra = nlohmann::json::object(),
        nlohmann::json faults = nlohmann::json::array(), std::string mac = "001B21A0B0C0")
      : ModelBench(model, Functions(model, functions), OnBus3(std::move(extra), std::move(faults), std::move(mac))) {}

  bool Eerd(uint32_t f, uint32_t word, uint16_t *data, int polls = 100) {
    return PortRead(f, kEerd, word, data, polls);
  }
  bool Srwr(uint32_t f, uint32_t word, uint16_t data, int polls = 100) {
    return PortWrite(f, kSrwr, word, data, polls);
  }
};

// An SPI master on EECD: every write is followed by a STATUS read and 1 us,
// as the driver flushes and waits.
class SpiMaster : public testsupport::SpiMaster {
 public:
  SpiMaster(Bench *bench, uint32_t function)
      : testsupport::SpiMaster([bench, function] { return bench->Rd(function, kEecd); },
                               [bench, function](uint32_t v) { bench->Wr(function, kEecd, v); }, testsupport::Pins(),
                               [bench, function] { Flush(bench, function); }),
        b_(bench),
        f_(function) {}

  // REQ, then GNT within `polls` reads; the lines start deselected.
  bool Acquire(int polls = 10) {
    Put((b_->Rd(f_, kEecd) | kReq | kCs) & ~(kSk | kDi));
    for (int i = 0; i < polls; ++i) {
      if (b_->Rd(f_, kEecd) & kGnt) return true;
      b_->Wait(5);
    }
    return false;
  }
  void Release() {
    const uint32_t eecd = (b_->Rd(f_, kEecd) | kCs) & ~kSk;
    Put(eecd);
    Put(eecd & ~kReq);
  }
  std::vector<uint16_t> Read(uint32_t word, uint32_t count, int address_bits = 16) {
    return ReadWords(word, count, address_bits);
  }
  void Write(uint32_t word, const std::vector<uint16_t> &words, int address_bits = 16) {
    WriteWords(word, words, address_bits);
  }
  void Wren() { Command(0x06); }
  // RDSR until not busy, 5 us apart; the polls it took, or -1.
  int WaitReady(int polls = 5000) {
    return testsupport::SpiMaster::WaitReady([this] { b_->Wait(5); }, polls);
  }

 private:
  static void Flush(Bench *bench, uint32_t function) {
    bench->Rd(function, kStatus);
    bench->Wait(1);
  }
  void Put(uint32_t eecd) {
    b_->Wr(f_, kEecd, eecd & ~kDo);
    Flush(b_, f_);
  }
  Bench *b_;
  uint32_t f_;
};

}  // namespace onegigtest
