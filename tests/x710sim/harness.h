// Drives the simulated X710 directly, as a driver would, without the family
// code or the platform: the Tools queue's rings and GLNVM_SRCTL by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/models/x710/x710.h"
#include "sim/models/x710/x710_controller.h"
#include "sim/models/x710/x710_firmware.h"
#include "sim/models/x710/x710_regs.h"
#include "tests/support/aq_ring.h"

namespace x710test {

using testsupport::AqDesc;
using testsupport::ChecksumHolds;
using testsupport::FunctionLayout;
using testsupport::Reply;
using testsupport::WordBytes;
using namespace sim::x710;

// Functions 0..n-1 of one controller.
inline std::vector<FunctionLayout> Functions(uint32_t n, uint16_t device = 0x1572) {
  std::vector<FunctionLayout> layouts;
  for (uint32_t i = 0; i < n; ++i) layouts.push_back({i, device, 2});
  return layouts;
}

// A temporary bench directory with one X710 controller.
class Bench : public testsupport::ModelBench<sim::x710::Controller> {
 public:
  explicit Bench(std::vector<FunctionLayout> functions = Functions(2), nlohmann::json extra = nlohmann::json::object(),
                 std::string mac = "001B21AABBCC")
      : ModelBench("x710", functions, testsupport::Place(std::move(extra), std::move(mac))) {}
};

// The Tools queue of function `fn`, polled every 50 us like the driver.
class ToolsQueue : public testsupport::Ring<Bench> {
 public:
  ToolsQueue(Bench *bench, size_t fn) : testsupport::Ring<Bench>(bench, fn, kToolsSend, kToolsReceive, 50) {}
};

inline AqDesc Direct(uint16_t opcode) {
  AqDesc d;
  d.set_opcode(opcode);
  d.set_flags(sim::aq::kFlagDefault);
  return d;
}

inline AqDesc Resource(uint16_t opcode, uint16_t id, uint16_t access = 0) {
  AqDesc d = Direct(opcode);
  d.SetU16(16, id);
  d.SetU16(18, access);
  return d;
}

// 0x0703 as the family sends it: byte 16 flags, 17 module, 18-19 length,
// 20-23 byte offset.
inline AqDesc NvmUpdate(uint32_t byte_offset, uint16_t length, uint8_t flags = 0) {
  AqDesc d = Direct(kOpNvmUpdate);
  d.set_flags(sim::aq::kFlagDefault | sim::aq::kFlagReadBuffer);
  d.SetU8(16, flags);
  d.SetU16(18, length);
  d.SetU32(20, byte_offset);
  return d;
}

// One word through GLNVM_SRCTL/SRDATA the way the driver reads it: wait for
// done (5 us steps), start, wait for done, take bits 31-16.
inline bool SrctlRead(Bench &b, size_t fn, uint32_t word, uint16_t *value, uint32_t polls = 100000) {
  auto wait_done = [&] {
    for (uint32_t i = 0; i < polls; ++i) {
      if (b.Rd(fn, kRegSrCtl) & kSrCtlDone) return true;
      b.Wait(5);
    }
    return false;
  };
  if (!wait_done()) return false;
  b.Wr(fn, kRegSrCtl, (word | 0x10000) << 14);
  if (!wait_done()) return false;
  *value = static_cast<uint16_t>(b.Rd(fn, kRegSrData) >> 16);
  return true;
}

inline uint16_t SrctlWord(Bench &b, size_t fn, uint32_t word) {
  uint16_t value = 0;
  EXPECT_TRUE(SrctlRead(b, fn, word, &value)) << "word " << word;
  return value;
}

// One word through GLNVM_SRCTL/SRDATA the way the driver writes it in blank
// mode: the word into SRDATA, then address, write and start into SRCTL.
inline void SrctlWrite(Bench &b, uint32_t word, uint16_t value) {
  b.Wr(0, kRegSrData, value);
  const uint32_t ctl = b.Rd(0, kRegSrCtl);
  b.Wr(0, kRegSrCtl, (ctl & 0xE0003FFF) | (word << 14) | kSrCtlWrite | kSrCtlStart);
  b.Wait(10);
  ASSERT_EQ(b.Rd(0, kRegSrCtl) & kSrCtlDone, kSrCtlDone);
}

// Words from `word` on through the Tools queue's NVM update command.
inline Reply UpdateWords(ToolsQueue &q, uint32_t word, std::initializer_list<uint16_t> words, uint8_t flags = 0) {
  const std::vector<uint8_t> bytes = WordBytes(words);
  return q.Send(NvmUpdate(word * 2, static_cast<uint16_t>(bytes.size()), flags), bytes,
                static_cast<uint16_t>(bytes.size()));
}

// Takes the NVM resource on `q` for writing.
inline void HoldNvm(ToolsQueue &q, uint16_t access = kAccessWrite) {
  const Reply r = q.Send(Resource(kOpRequestResource, kResourceNvm, access));
  ASSERT_TRUE(r.done);
  ASSERT_EQ(r.desc.retval(), 0);
}

}  // namespace x710test
