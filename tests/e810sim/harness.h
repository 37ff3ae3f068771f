// Drives the simulated E810 directly, as a driver would, without the family
// code or the platform: a test IOMMU (device addresses only, freed blocks
// refused), a virtual clock, the control-queue rings and the CSR mailbox by
// hand.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/models/e810.h"
#include "sim/models/e810_controller.h"
#include "sim/models/e810_desc.h"
#include "sim/models/e810_nvm.h"
#include "sim/models/e810_regs.h"
#include "tests/support/temp_dir.h"

namespace e810test {

using sim::e810::AqDesc;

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

struct FunctionSpec {
  uint32_t function = 0;
  uint16_t device = 0x1592;
  uint8_t revision = 0;
};

// Functions 0..n-1 of one controller (0x1592).
inline std::vector<FunctionSpec> Functions(uint32_t n, uint8_t revision = 0) {
  std::vector<FunctionSpec> specs;
  for (uint32_t i = 0; i < n; ++i) specs.push_back({i, 0x1592, revision});
  return specs;
}

// The flash a test bench gets unless the test asks for another size: the
// smallest the factory layout fits in, which keeps every load and save short.
inline const nlohmann::json kSmallFlash = {{"flash_size", "0x200000"}};

// A temporary bench directory with one E810 controller.
class Bench {
 public:
  Bench(const Bench &) = delete;
  Bench &operator=(const Bench &) = delete;
  explicit Bench(std::vector<FunctionSpec> functions = Functions(1), nlohmann::json extra = kSmallFlash,
                 std::string mac = "001122334455") {
    dir_ = scratch_.path();
    for (const FunctionSpec &spec : functions) {
      sim::FunctionConfig f;
      f.function = spec.function;
      f.bus = 1;
      f.location = "0000:01:00." + std::to_string(spec.function);
      f.model = "e810";
      f.vendor = 0x8086;
      f.device_id = spec.device;
      f.revision = spec.revision;
      f.nvm = "e810.bin";
      f.mac = mac;
      f.raw = extra;
      configs_.push_back(f);
    }
    Reopen();
  }
  ~Bench() {
    controller_.reset();
  }

  // A new model instance on the same bench directory (a later run).
  void Reopen() {
    controller_.reset();
    sim::ModelContext context;
    context.clock = &clock;
    context.iommu = &iommu;
    context.stats = &stats;
    context.bench_dir = dir_;
    std::string error;
    context.error = &error;
    std::unique_ptr<sim::ControllerModel> model = sim::CreateE810Controller(configs_, context);
    ASSERT_NE(model, nullptr) << error;
    controller_.reset(static_cast<sim::e810::Controller *>(model.release()));
    for (size_t i = 0; i < controller_->FunctionCount(); ++i) controller_->Function(i)->ConfigWrite(0x04, 2, 0x0006);
  }

  sim::e810::Controller &ctl() { return *controller_; }
  uint32_t Rd(size_t fn, uint32_t offset) {
    return static_cast<uint32_t>(controller_->Function(fn)->MemRead(0, offset, 4));
  }
  void Wr(size_t fn, uint32_t offset, uint32_t value) { controller_->Function(fn)->MemWrite(0, offset, 4, value); }
  void Wait(uint64_t us) {
    clock.Advance(us);
    controller_->Tick();
  }
  uint16_t LiveWord(uint32_t word) { return Words(word, 1, false)[0]; }
  uint16_t CommittedWord(uint32_t word) { return Words(word, 1, true)[0]; }
  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed) {
    std::vector<uint16_t> out;
    EXPECT_TRUE(controller_->ReadWords(word, count, committed, &out));
    return out;
  }
  const std::filesystem::path &dir() const { return dir_; }
  void AddFault(const nlohmann::json &fault) {
    std::string error;
    ASSERT_TRUE(controller_->SetFault(fault, &error)) << error;
  }

  sim::Clock clock;
  TestIommu iommu;
  sim::ControllerStats stats;

 private:
  testsupport::TempDir scratch_{"e810sim"};
  std::filesystem::path dir_;
  std::vector<sim::FunctionConfig> configs_;
  std::unique_ptr<sim::e810::Controller> controller_;
};

inline AqDesc Direct(uint16_t opcode) {
  AqDesc d;
  d.set_opcode(opcode);
  d.set_flags(sim::e810::kFlagDefault);
  return d;
}

inline AqDesc NvmRead(uint32_t byte_offset, uint16_t length, uint8_t flags = 0, uint16_t module = 0) {
  AqDesc d = Direct(sim::e810::kOpNvmRead);
  d.SetU16(16, static_cast<uint16_t>(byte_offset));
  d.SetU8(18, static_cast<uint8_t>(byte_offset >> 16));
  d.SetU8(19, flags);
  d.SetU16(20, module);
  d.SetU16(22, length);
  return d;
}

inline AqDesc NvmUpdate(uint32_t byte_offset, uint16_t length, uint8_t flags = 0, uint16_t module = 0) {
  AqDesc d = NvmRead(byte_offset, length, flags, module);
  d.set_opcode(sim::e810::kOpNvmUpdate);
  d.set_flags(sim::e810::kFlagDefault | sim::e810::kFlagReadBuffer);
  return d;
}

inline AqDesc Resource(uint16_t opcode, uint16_t id, uint16_t access = 0, uint32_t timeout = 360000) {
  AqDesc d = Direct(opcode);
  d.SetU16(16, id);
  d.SetU16(18, access);
  d.SetU32(20, timeout);
  return d;
}

inline std::vector<uint8_t> WordBytes(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

struct Reply {
  bool done = false;
  AqDesc desc;
  std::vector<uint8_t> data;
};

// One queue's rings (send and receive, 32 entries, 4 KiB buffers) driven by
// hand the way the family code programs them.
class Ring {
 public:
  static constexpr uint32_t kEntries = 32;
  static constexpr uint32_t kBuffer = 4096;

  Ring(Bench *bench, size_t fn, sim::e810::QueueKind kind = sim::e810::QueueKind::kTools)
      : b_(bench), fn_(fn), regs_(sim::e810::kQueueRegs[static_cast<int>(kind)]) {
    sq_ = b_->iommu.Allocate(kEntries * 32);
    rq_ = b_->iommu.Allocate(kEntries * 32);
    for (uint32_t i = 0; i < kEntries; ++i) {
      sbuf_[i] = b_->iommu.Allocate(kBuffer);
      rbuf_[i] = b_->iommu.Allocate(kBuffer);
    }
  }

  void BringUp() {
    const auto &s = regs_.send, &r = regs_.receive;
    b_->Wr(fn_, s.head, 0);
    b_->Wr(fn_, s.tail, 0);
    b_->Wr(fn_, s.len, sim::e810::kLenEnable | kEntries);
    b_->Wr(fn_, s.bal, static_cast<uint32_t>(sq_));
    b_->Wr(fn_, s.bah, static_cast<uint32_t>(sq_ >> 32));
    for (uint32_t i = 0; i < kEntries; ++i) Arm(i);
    b_->Wr(fn_, r.head, 0);
    b_->Wr(fn_, r.tail, 0);
    b_->Wr(fn_, r.len, sim::e810::kLenEnable | kEntries);
    b_->Wr(fn_, r.bal, static_cast<uint32_t>(rq_));
    b_->Wr(fn_, r.bah, static_cast<uint32_t>(rq_ >> 32));
    b_->Wr(fn_, r.tail, kEntries - 1);
    ntu_ = 0;
    rntc_ = 0;
  }

  void GiveBack() {
    const auto &s = regs_.send, &r = regs_.receive;
    for (uint32_t reg : {r.len, r.tail, r.head, s.len, s.tail, s.head}) b_->Wr(fn_, reg, 0);
  }

  // Places the command in the next slot and moves the tail; returns the slot.
  uint32_t Post(AqDesc desc, const std::vector<uint8_t> &data = {}, uint16_t buffer_size = 0,
                bool announce_large = true) {
    const uint32_t slot = ntu_;
    if (buffer_size) {
      std::vector<uint8_t> bytes(buffer_size, 0);
      std::copy(data.begin(), data.end(), bytes.begin());
      b_->iommu.DmaWrite(sbuf_[slot], bytes.data(), bytes.size());
      desc.set_flags(static_cast<uint16_t>(desc.flags() | sim::e810::kFlagBuffer |
                                           (buffer_size > 512 && announce_large ? sim::e810::kFlagLargeBuffer : 0)));
      desc.set_datalen(buffer_size);
      desc.SetU32(24, static_cast<uint32_t>(sbuf_[slot] >> 32));
      desc.SetU32(28, static_cast<uint32_t>(sbuf_[slot]));
    }
    b_->iommu.DmaWrite(sq_ + slot * 32, desc.bytes, 32);
    ntu_ = (ntu_ + 1) % kEntries;
    b_->Wr(fn_, regs_.send.tail, ntu_);
    return slot;
  }

  // Polls the head every 10 us like the driver, at most `polls` times.
  bool WaitHead(uint32_t polls = 100000) {
    for (uint32_t i = 0; i < polls; ++i) {
      if (b_->Rd(fn_, regs_.send.head) == ntu_) return true;
      b_->Wait(10);
    }
    return false;
  }

  AqDesc Slot(uint32_t slot) {
    AqDesc d;
    b_->iommu.DmaRead(sq_ + slot * 32, d.bytes, 32);
    return d;
  }

  Reply Send(const AqDesc &desc, const std::vector<uint8_t> &data = {}, uint16_t buffer_size = 0,
             uint32_t polls = 100000, bool announce_large = true) {
    const uint32_t slot = Post(desc, data, buffer_size, announce_large);
    Reply reply;
    reply.done = WaitHead(polls);
    reply.desc = Slot(slot);
    if (buffer_size) {
      reply.data.resize(buffer_size);
      b_->iommu.DmaRead(sbuf_[slot], reply.data.data(), buffer_size);
      reply.data.resize(std::min<size_t>(buffer_size, reply.desc.datalen()));
    }
    return reply;
  }

  // Takes the next event if one is there (re-arms its slot like the driver).
  bool Receive(AqDesc *event) {
    const uint32_t head = b_->Rd(fn_, regs_.receive.head) & sim::e810::kHeadMask;
    if (head == rntc_) return false;
    b_->iommu.DmaRead(rq_ + rntc_ * 32, event->bytes, 32);
    Arm(rntc_);
    b_->Wr(fn_, regs_.receive.tail, rntc_);
    rntc_ = (rntc_ + 1) % kEntries;
    return true;
  }

  // Polls for an event for up to `us` microseconds in 50 us steps.
  bool WaitEvent(AqDesc *event, uint64_t us) {
    for (uint64_t t = 0; t <= us; t += 50) {
      if (Receive(event)) return true;
      b_->Wait(50);
    }
    return false;
  }

  uint64_t send_ring() const { return sq_; }

 private:
  void Arm(uint32_t slot) {
    AqDesc d;
    d.set_flags(sim::e810::kFlagBuffer | sim::e810::kFlagLargeBuffer);
    d.set_datalen(kBuffer);
    d.SetU32(24, static_cast<uint32_t>(rbuf_[slot] >> 32));
    d.SetU32(28, static_cast<uint32_t>(rbuf_[slot]));
    b_->iommu.DmaWrite(rq_ + slot * 32, d.bytes, 32);
  }

  Bench *b_;
  size_t fn_;
  const sim::e810::QueueRegs &regs_;
  uint64_t sq_, rq_;
  uint64_t sbuf_[kEntries], rbuf_[kEntries];
  uint32_t ntu_ = 0, rntc_ = 0;
};

// The CSR mailbox driven by hand: claim, command, polls every 1 ms.
class Mailbox {
 public:
  Mailbox(Bench *bench, size_t fn) : b_(bench), fn_(fn) {}

  void Claim() { b_->Wr(fn_, sim::e810::kCsrCommand, 0xBABABABA); }
  void Free() { b_->Wr(fn_, sim::e810::kCsrCommand, sim::e810::kCsrFree); }

  // Starts the command; the data goes to the window padded with 0xFF.
  void Start(AqDesc desc, const std::vector<uint8_t> &data = {}, uint16_t size = 0) {
    if (size) {
      const uint32_t rounded = (size + 3u) & ~3u;
      std::vector<uint8_t> bounce(rounded, 0xFF);
      std::copy(data.begin(), data.end(), bounce.begin());
      desc.set_flags(static_cast<uint16_t>(desc.flags() | sim::e810::kFlagBuffer |
                                           (rounded > 512 ? sim::e810::kFlagLargeBuffer : 0)));
      desc.set_datalen(size);
      if (desc.flags() & sim::e810::kFlagReadBuffer)
        for (uint32_t i = 0; i < rounded; i += 4)
          b_->Wr(fn_, sim::e810::kCsrWindow + i,
                 bounce[i] | (bounce[i + 1] << 8) | (bounce[i + 2] << 16) | (static_cast<uint32_t>(bounce[i + 3]) << 24));
    }
    for (int i = 0; i < 8; ++i) b_->Wr(fn_, sim::e810::kCsrCommand + 4 * i, desc.U32(4 * i));
    const uint32_t control = b_->Rd(fn_, sim::e810::kCsrControl);
    b_->Wr(fn_, sim::e810::kCsrControl, (control & ~0xCu) | sim::e810::kCsrControlRequest);
  }

  struct Result {
    bool done = false;
    bool from_response = false;  // answered at 0x82020 (else in place)
    bool saw_accepted_while_busy = false;
    AqDesc desc;
    std::vector<uint8_t> data;
  };

  Result Send(const AqDesc &desc, const std::vector<uint8_t> &data = {}, uint16_t size = 0,
              uint32_t polls = 100000) {
    Start(desc, data, size);
    Result r;
    uint32_t control = 0;
    for (uint32_t i = 0; i < polls; ++i) {
      b_->Wait(1000);
      control = b_->Rd(fn_, sim::e810::kCsrControl);
      if (control & sim::e810::kCsrControlAccepted && control & sim::e810::kCsrControlRequest)
        r.saw_accepted_while_busy = true;
      if (!(control & sim::e810::kCsrControlRequest)) break;
    }
    if (control & sim::e810::kCsrControlRequest) return r;
    r.done = true;
    r.from_response = (control & sim::e810::kCsrControlAnswered) != 0;
    const uint32_t at = r.from_response ? sim::e810::kCsrResponse : sim::e810::kCsrCommand;
    for (int i = 0; i < 8; ++i) r.desc.SetU32(4 * i, b_->Rd(fn_, at + 4 * i));
    if (size) {
      r.data.resize((size + 3u) & ~3u);
      for (uint32_t i = 0; i < r.data.size(); i += 4) {
        const uint32_t v = b_->Rd(fn_, sim::e810::kCsrWindow + i);
        for (int k = 0; k < 4; ++k) r.data[i + k] = static_cast<uint8_t>(v >> (8 * k));
      }
      r.data.resize(size);
    }
    return r;
  }

 private:
  Bench *b_;
  size_t fn_;
};

// The shadow RAM's checksum word holds by the model's rule (the rule itself
// is pinned by the cases of factory_image_test.cpp).
inline bool ChecksumHolds(const std::vector<uint16_t> &sr) {
  return sim::e810::VerifySrChecksum(sr.data(), static_cast<uint32_t>(sr.size())) == sim::e810::kChecksumTarget;
}

}  // namespace e810test
