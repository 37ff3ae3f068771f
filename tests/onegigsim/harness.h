// Drives the simulated I350 and I210 by hand, as a driver would, without the
// family code or the platform: a scratch bench directory, a virtual clock
// that only the test's own delays move, register reads and writes, and the
// EECD bit-bang sequences of an SPI EEPROM master.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/models/i210.h"
#include "sim/models/i350.h"
#include "tests/support/temp_dir.h"

namespace onegigtest {

// Register offsets and bits as the driver side names them (written out here,
// not taken from the model, so a wrong constant in the model shows).
constexpr uint32_t kStatus = 0x8, kEecd = 0x10, kEerd = 0x14, kCtrlExt = 0x18, kRal0 = 0x5400, kRah0 = 0x5404,
                   kSwsm = 0x5B50, kFwsm = 0x5B54, kSwFwSync = 0x5B5C, kSrwr = 0x12018, kInvm = 0x12120;
constexpr uint32_t kSk = 1u << 0, kCs = 1u << 1, kDi = 1u << 2, kDo = 1u << 3, kReq = 1u << 6, kGnt = 1u << 7,
                   kPres = 1u << 8, kAddr16 = 1u << 10, kFlashPresent = 1u << 19, kFlupd = 1u << 23,
                   kFludone = 1u << 26;

struct Port {
  uint32_t function = 0;
};

// A scratch bench with one controller of `model` ("i350" or "i210").
class Bench {
 public:
  Bench(const Bench &) = delete;
  Bench &operator=(const Bench &) = delete;
  Bench(const std::string &model, uint32_t functions, nlohmann::json extra = nlohmann::json::object(),
        nlohmann::json faults = nlohmann::json::array(), std::string mac = "001B21A0B0C0")
      : model_(model), dir_("onegigsim") {
    for (uint32_t f = 0; f < functions; ++f) {
      sim::FunctionConfig c;
      c.function = f;
      c.bus = 3;
      c.location = "0000:03:00." + std::to_string(f);
      c.model = model;
      c.vendor = 0x8086;
      c.device_id = model == "i350" ? 0x1521 : 0x1533;
      c.subsystem_vendor = 0x8086;
      c.subsystem = 0x0001;
      c.nvm = model + ".bin";
      c.mac = mac;
      c.raw = extra;
      configs_.push_back(c);
    }
    faults_ = faults;
    Reopen();
  }
  ~Bench() { controller_.reset(); }

  // A new model instance on the same bench directory (the next run), after
  // saving what this one holds.
  void Reopen() {
    if (controller_) controller_->Save();
    controller_.reset();
    sim::ModelContext context;
    context.clock = &clock;
    context.stats = &stats;
    context.bench_dir = dir_.path();
    std::string why;
    context.error = &why;
    controller_ = model_ == "i350" ? sim::CreateI350Controller(configs_, context)
                                   : sim::CreateI210Controller(configs_, context);
    ASSERT_NE(controller_, nullptr) << why;
    for (const nlohmann::json &fault : faults_) {
      std::string error;
      ASSERT_TRUE(controller_->SetFault(fault, &error)) << error;
    }
  }
  void PowerCycle() {
    controller_->PowerCycle();
    controller_->Save();
  }

  sim::ControllerModel &ctl() { return *controller_; }
  sim::FunctionModel &fn(uint32_t f) { return *controller_->Function(f); }
  uint32_t Rd(uint32_t f, uint32_t offset) { return static_cast<uint32_t>(fn(f).MemRead(0, offset, 4)); }
  void Wr(uint32_t f, uint32_t offset, uint32_t value) { fn(f).MemWrite(0, offset, 4, value); }
  // The firmware's Stall: the clock moves and the controller hears of it.
  void Stall(uint64_t us) {
    clock.Advance(us);
    controller_->Tick();
  }
  uint16_t Word(uint32_t word, bool committed = false) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(controller_->ReadWords(word, 1, committed, &out));
    return out.empty() ? 0 : out[0];
  }
  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed = false) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(controller_->ReadWords(word, count, committed, &out));
    return out;
  }
  const std::filesystem::path &dir() const { return dir_.path(); }

  // EERD as the driver polls it: start, then up to `polls` reads 5 us apart.
  // Returns false when done never showed.
  bool Eerd(uint32_t f, uint32_t word, uint16_t *data, int polls = 100) {
    Wr(f, kEerd, (word << 2) | 1);
    for (int i = 0; i < polls; ++i) {
      const uint32_t v = Rd(f, kEerd);
      if (v & 2) {
        *data = static_cast<uint16_t>(v >> 16);
        return true;
      }
      Stall(5);
    }
    return false;
  }
  bool Srwr(uint32_t f, uint32_t word, uint16_t data, int polls = 100) {
    Wr(f, kSrwr, (static_cast<uint32_t>(data) << 16) | (word << 2) | 1);
    for (int i = 0; i < polls; ++i) {
      if (Rd(f, kSrwr) & 2) return true;
      Stall(5);
    }
    return false;
  }

  sim::Clock clock;
  sim::ControllerStats stats;

 private:
  std::string model_;
  testsupport::TempDir dir_;
  std::vector<sim::FunctionConfig> configs_;
  nlohmann::json faults_;
  std::unique_ptr<sim::ControllerModel> controller_;
};

// An SPI master on EECD: the bit-bang sequences a driver sends, one register
// write per pin change, every write followed by a STATUS read and 1 us.
class SpiMaster {
 public:
  SpiMaster(Bench *bench, uint32_t function) : b_(bench), f_(function) {}

  // REQ, then GNT within `polls` reads; the lines start deselected.
  bool Acquire(int polls = 10) {
    eecd_ = (b_->Rd(f_, kEecd) | kReq | kCs) & ~(kSk | kDi);
    Write();
    for (int i = 0; i < polls; ++i) {
      if (b_->Rd(f_, kEecd) & kGnt) return true;
      b_->Stall(5);
    }
    return false;
  }
  void Release() {
    eecd_ = (eecd_ | kCs) & ~kSk;
    Write();
    eecd_ &= ~kReq;
    Write();
  }
  void Select() {
    eecd_ &= ~(kCs | kSk);
    Write();
  }
  void Deselect() {
    eecd_ |= kCs;
    Write();
  }
  void Standby() {
    Deselect();
    Select();
  }
  void ShiftOut(uint32_t data, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      eecd_ = (data >> i) & 1 ? eecd_ | kDi : eecd_ & ~kDi;
      Write();
      eecd_ |= kSk;
      Write();
      eecd_ &= ~kSk;
      Write();
    }
    eecd_ &= ~kDi;
    Write();
  }
  uint32_t ShiftIn(int bits) {
    uint32_t data = 0;
    for (int i = 0; i < bits; ++i) {
      eecd_ |= kSk;
      Write();
      data = (data << 1) | ((b_->Rd(f_, kEecd) & kDo) ? 1 : 0);
      eecd_ &= ~kSk;
      Write();
    }
    return data;
  }
  uint8_t Status() {
    Select();
    ShiftOut(0x05, 8);
    const uint8_t status = static_cast<uint8_t>(ShiftIn(8));
    Deselect();
    return status;
  }
  // Words as the EEPROM sends them: low byte first.
  uint16_t ShiftInWord() {
    const uint32_t v = ShiftIn(16);
    return static_cast<uint16_t>((v >> 8) | ((v & 0xFF) << 8));
  }
  void ShiftOutWord(uint16_t word) { ShiftOut(static_cast<uint16_t>((word >> 8) | (word << 8)), 16); }
  std::vector<uint16_t> Read(uint32_t word, uint32_t count, int address_bits = 16) {
    Select();
    uint32_t opcode = 0x03;
    if (address_bits == 8 && word >= 128) opcode |= 0x08;
    ShiftOut(opcode, 8);
    ShiftOut((word * 2) & ((1u << address_bits) - 1), address_bits);
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(ShiftInWord());
    Deselect();
    return out;
  }
  void Wren() {
    Select();
    ShiftOut(0x06, 8);
    Deselect();
  }
  // One WRITE command with the words as given (no WREN, no page logic).
  void Write(uint32_t word, const std::vector<uint16_t> &words, int address_bits = 16) {
    Select();
    uint32_t opcode = 0x02;
    if (address_bits == 8 && word >= 128) opcode |= 0x08;
    ShiftOut(opcode, 8);
    ShiftOut((word * 2) & ((1u << address_bits) - 1), address_bits);
    for (uint16_t w : words) ShiftOutWord(w);
    Deselect();
  }
  // RDSR until not busy, 5 us apart; the polls it took, or -1.
  int WaitReady(int polls = 5000) {
    for (int i = 0; i < polls; ++i) {
      if (!(Status() & 1)) return i;
      b_->Stall(5);
    }
    return -1;
  }

 private:
  void Write() {
    b_->Wr(f_, kEecd, eecd_);
    b_->Rd(f_, kStatus);
    b_->Stall(1);
  }
  Bench *b_;
  uint32_t f_;
  uint32_t eecd_ = 0;
};

// The 16-bit sum of `count` words from `start` (the checksum rule).
inline uint16_t Sum(const std::vector<uint16_t> &words, uint32_t start, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words[start + i]);
  return sum;
}

}  // namespace onegigtest
