// Drives the simulated 10-gigabit controllers directly, as a driver would,
// without the family code or the platform: the model bench of every family,
// the EEPROM and flash wires behind EEC and FLA, and the host interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/tengig/tengig.h"
#include "sim/models/tengig/tengig_controller.h"
#include "sim/models/tengig/tengig_regs.h"
#include "tests/support/model_bench.h"
#include "tests/support/spi_master.h"

namespace tengigtest {

using namespace sim::tengig;
using testsupport::SpiMaster;

// A temporary bench directory with one two-port controller.
class Bench : public testsupport::ModelBench<Controller> {
 public:
  Bench(const std::string &model, uint16_t device, nlohmann::json extra = nlohmann::json::object(),
        uint8_t revision = 1, std::string mac = "001122334455")
      : ModelBench(model, {{0, device, revision}, {1, device, revision}},
                   testsupport::Place(std::move(extra), std::move(mac))) {}

  bool EerdRead(size_t fn, uint32_t word, uint16_t *value, uint32_t polls = 100000) {
    return PortRead(fn, kRegEerd, word, value, polls);
  }
  bool EewrWrite(size_t fn, uint32_t word, uint16_t value, uint32_t polls = 100000) {
    return PortWrite(fn, kRegEewr, word, value, polls);
  }

  // The EEPROM wire of the 82599 behind EEC, with the request/grant handshake.
  SpiMaster Eeprom(size_t fn) {
    return SpiMaster([this, fn] { return Rd(fn, ctl().map().eec); },
                     [this, fn](uint32_t v) { Wr(fn, ctl().map().eec, v); });
  }
  bool RequestEeprom(size_t fn) {
    Wr(fn, ctl().map().eec, Rd(fn, ctl().map().eec) | kEecRequest);
    return (Rd(fn, ctl().map().eec) & kEecGrant) != 0;
  }
  void ReleaseEeprom(size_t fn) {
    Wr(fn, ctl().map().eec, (Rd(fn, ctl().map().eec) | kEecCs) & ~(kEecSk | kEecRequest));
  }
  SpiMaster Flash(size_t fn) {
    return SpiMaster([this, fn] { return Rd(fn, ctl().map().fla); },
                     [this, fn](uint32_t v) { Wr(fn, ctl().map().fla, v); });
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

// A bit-banged I2C master on a port's I2C register (the 82599's pins by
// default; I2cMaster::X550() for the X550 family's).
class I2cMaster {
 public:
  struct Pins {
    uint32_t reg, clock_out, data_out, data_in;
  };
  static constexpr Pins k82599 = {kRegI2cCtl, 0x2, 0x8, 0x4};
  static constexpr Pins kX550 = {kRegI2cCtlX550, 0x200, 0x400, 0x1000};

  I2cMaster(Bench *b, size_t fn, Pins pins = k82599) : b_(b), fn_(fn), pins_(pins) {}
  void Start() {
    Set(true, true);
    Set(true, false);
    Set(false, false);
  }
  void Stop() {
    Set(false, false);
    Set(true, false);
    Set(true, true);
  }
  bool Byte(uint8_t v) {
    for (int i = 7; i >= 0; --i) {
      Set(false, (v >> i) & 1);
      Set(true, (v >> i) & 1);
      Set(false, (v >> i) & 1);
    }
    Set(false, true);
    Set(true, true);
    const bool ack = !(b_->Rd(fn_, pins_.reg) & pins_.data_in);
    Set(false, true);
    return ack;
  }
  uint8_t Read(bool ack) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      Set(false, true);
      Set(true, true);
      v = static_cast<uint8_t>((v << 1) | ((b_->Rd(fn_, pins_.reg) & pins_.data_in) ? 1 : 0));
      Set(false, true);
    }
    Set(false, !ack);
    Set(true, !ack);
    Set(false, !ack);
    return v;
  }
  // One byte of an 8-bit-register device (module EEPROM, port expander);
  // false when a byte was not acknowledged.
  bool ReadByteAt(uint8_t address, uint8_t offset, uint8_t *value) {
    Start();
    bool ok = Byte(address) && Byte(offset);
    if (ok) {
      Start();
      ok = Byte(static_cast<uint8_t>(address | 1));
    }
    if (ok) *value = Read(false);
    Stop();
    return ok;
  }
  bool WriteByteAt(uint8_t address, uint8_t offset, uint8_t value) {
    Start();
    const bool ok = Byte(address) && Byte(offset) && Byte(value);
    Stop();
    return ok;
  }

 private:
  void Set(bool scl, bool sda) { b_->Wr(fn_, pins_.reg, (scl ? pins_.clock_out : 0) | (sda ? pins_.data_out : 0)); }
  Bench *b_;
  size_t fn_;
  Pins pins_;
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
