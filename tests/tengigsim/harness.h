// Drives the simulated 10-gigabit controllers directly, as a driver would,
// without the family code or the platform: the model bench of every family,
// the EEPROM and flash wires behind EEC and FLA, and the host interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/tengig.h"
#include "sim/models/tengig_controller.h"
#include "sim/models/tengig_regs.h"
#include "tests/common/model_bench.h"
#include "tests/common/spi_master.h"

namespace tengigtest {

using namespace sim::tengig;
using modeltest::SpiMaster;

// A temporary bench directory with one two-port controller.
class Bench : public modeltest::ModelBench<Controller> {
 public:
  Bench(const std::string &model, uint16_t device, nlohmann::json extra = nlohmann::json::object(),
        uint8_t revision = 1, std::string mac = "001122334455")
      : ModelBench(model, {{0, device, revision}, {1, device, revision}}, modeltest::Place(std::move(extra), std::move(mac))) {}

  bool EerdRead(size_t fn, uint32_t word, uint16_t *value, uint32_t polls = 100000) {
    return PortRead(fn, kRegEerd, word, value, polls);
  }
  bool EewrWrite(size_t fn, uint32_t word, uint16_t value, uint32_t polls = 100000) {
    return PortWrite(fn, kRegEewr, word, value, polls);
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
