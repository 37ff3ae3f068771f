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

#include "sim/models/e810/e810.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_desc.h"
#include "sim/models/e810/e810_nvm.h"
#include "sim/models/e810/e810_regs.h"
#include "tests/support/aq_ring.h"

namespace e810test {

using sim::e810::AqDesc;
using testsupport::TestIommu;

using testsupport::FunctionLayout;

// Functions 0..n-1 of one controller (0x1592).
inline std::vector<FunctionLayout> Functions(uint32_t n, uint8_t revision = 0) {
  std::vector<FunctionLayout> layouts;
  for (uint32_t i = 0; i < n; ++i) layouts.push_back({i, 0x1592, revision});
  return layouts;
}

// The flash a test bench gets unless the test asks for another size: the
// smallest the factory layout fits in, which keeps every load and save short.
inline const nlohmann::json kSmallFlash = {{"flash_size", "0x200000"}};

// A temporary bench directory with one E810 controller.
class Bench : public testsupport::ModelBench<sim::e810::Controller> {
 public:
  explicit Bench(std::vector<FunctionLayout> functions = Functions(1), nlohmann::json extra = kSmallFlash,
                 std::string mac = "001122334455")
      : ModelBench("e810", functions, testsupport::Place(std::move(extra), std::move(mac))) {}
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

using testsupport::WordBytes;

using testsupport::Reply;

// The Tools queue (or another kind) of function `fn`.
class Ring : public testsupport::Ring<Bench> {
 public:
  Ring(Bench *bench, size_t fn, sim::e810::QueueKind kind = sim::e810::QueueKind::kTools)
      : testsupport::Ring<Bench>(bench, fn, sim::e810::kQueueRegs[static_cast<int>(kind)].send,
                                 sim::e810::kQueueRegs[static_cast<int>(kind)].receive) {}
};

// The CSR mailbox driven by hand: claim, command, polls every 1 ms.
class Mailbox {
 public:
  Mailbox(Bench *bench, size_t fn) : b_(bench), fn_(fn) {}

  void Claim() { b_->Wr(fn_, sim::e810::kCsrCommand, 0xBABABABA); }
  void Free() { b_->Wr(fn_, sim::e810::kCsrCommand, sim::e810::kCsrFree); }
  // Claim and PF context, as the driver takes the mailbox.
  void Open() {
    Claim();
    ASSERT_EQ(Send(Direct(sim::e810::kOpSetPfContext)).desc.retval(), 0);
  }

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
          b_->Wr(
              fn_, sim::e810::kCsrWindow + i,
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

  Result Send(const AqDesc &desc, const std::vector<uint8_t> &data = {}, uint16_t size = 0, uint32_t polls = 100000) {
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

using testsupport::ChecksumHolds;

}  // namespace e810test
