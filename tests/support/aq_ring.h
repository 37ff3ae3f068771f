// Drives the firmware-queue controller models (E810, X710) directly, as a
// driver would, without the family code or the platform: the model bench of
// every family, rings programmed and polled by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <initializer_list>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/common/aq_desc.h"
#include "sim/models/common/aq_nvm.h"
#include "tests/support/model_bench.h"

namespace testsupport {

using sim::aq::AqDesc;

struct Reply {
  bool done = false;
  AqDesc desc;
  std::vector<uint8_t> data;
};

// One queue's rings (send and receive, 32 entries, 4 KiB buffers) driven by
// hand the way the family code programs them. BenchT offers Rd(fn, offset),
// Wr(fn, offset, value), Wait(us) and an `iommu` (TestIommu).
template <class BenchT>
class Ring {
 public:
  static constexpr uint32_t kEntries = 32;
  static constexpr uint32_t kBuffer = 4096;

  Ring(BenchT *bench, size_t fn, const sim::aq::RingRegs &send, const sim::aq::RingRegs &receive, uint64_t poll_us = 10)
      : b_(bench), fn_(fn), send_(send), receive_(receive), poll_us_(poll_us) {
    sq_ = b_->iommu.Allocate(kEntries * 32);
    rq_ = b_->iommu.Allocate(kEntries * 32);
    for (uint32_t i = 0; i < kEntries; ++i) {
      sbuf_[i] = b_->iommu.Allocate(kBuffer);
      rbuf_[i] = b_->iommu.Allocate(kBuffer);
    }
  }

  void BringUp() {
    const auto &s = send_, &r = receive_;
    b_->Wr(fn_, s.head, 0);
    b_->Wr(fn_, s.tail, 0);
    b_->Wr(fn_, s.len, sim::aq::kLenEnable | kEntries);
    b_->Wr(fn_, s.bal, static_cast<uint32_t>(sq_));
    b_->Wr(fn_, s.bah, static_cast<uint32_t>(sq_ >> 32));
    for (uint32_t i = 0; i < kEntries; ++i) Arm(i);
    b_->Wr(fn_, r.head, 0);
    b_->Wr(fn_, r.tail, 0);
    b_->Wr(fn_, r.len, sim::aq::kLenEnable | kEntries);
    b_->Wr(fn_, r.bal, static_cast<uint32_t>(rq_));
    b_->Wr(fn_, r.bah, static_cast<uint32_t>(rq_ >> 32));
    b_->Wr(fn_, r.tail, kEntries - 1);
    ntu_ = 0;
    rntc_ = 0;
  }

  void GiveBack() {
    const auto &s = send_, &r = receive_;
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
      desc.set_flags(static_cast<uint16_t>(desc.flags() | sim::aq::kFlagBuffer |
                                           (buffer_size > 512 && announce_large ? sim::aq::kFlagLargeBuffer : 0)));
      desc.set_datalen(buffer_size);
      desc.SetU32(24, static_cast<uint32_t>(sbuf_[slot] >> 32));
      desc.SetU32(28, static_cast<uint32_t>(sbuf_[slot]));
    }
    b_->iommu.DmaWrite(sq_ + slot * 32, desc.bytes, 32);
    ntu_ = (ntu_ + 1) % kEntries;
    b_->Wr(fn_, send_.tail, ntu_);
    return slot;
  }

  // Polls the head like the driver (every `poll_us`), at most `polls` times.
  bool WaitHead(uint32_t polls = 100000) {
    for (uint32_t i = 0; i < polls; ++i) {
      if (b_->Rd(fn_, send_.head) == ntu_) return true;
      b_->Wait(poll_us_);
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
    const uint32_t head = b_->Rd(fn_, receive_.head) & sim::aq::kHeadMask;
    if (head == rntc_) return false;
    b_->iommu.DmaRead(rq_ + rntc_ * 32, event->bytes, 32);
    Arm(rntc_);
    b_->Wr(fn_, receive_.tail, rntc_);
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
  uint32_t next_to_use() const { return ntu_; }

 private:
  void Arm(uint32_t slot) {
    AqDesc d;
    d.set_flags(sim::aq::kFlagBuffer | sim::aq::kFlagLargeBuffer);
    d.set_datalen(kBuffer);
    d.SetU32(24, static_cast<uint32_t>(rbuf_[slot] >> 32));
    d.SetU32(28, static_cast<uint32_t>(rbuf_[slot]));
    b_->iommu.DmaWrite(rq_ + slot * 32, d.bytes, 32);
  }

  BenchT *b_;
  size_t fn_;
  sim::aq::RingRegs send_, receive_;
  uint64_t poll_us_;
  uint64_t sq_, rq_;
  uint64_t sbuf_[kEntries], rbuf_[kEntries];
  uint32_t ntu_ = 0, rntc_ = 0;
};

inline std::vector<uint8_t> WordBytes(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// The firmware's per-command faults with an AFTER, as every firmware-queue
// model answers them: a run of commands with the fault's opcode and, per
// command, what the driver sees. aq-error and aq-hang strike get-version
// (0x0001): the answer's return code, or kUnanswered; event-error and
// no-event strike a one-word NVM update (0x0703): the completion event's
// return code, or kUnanswered. An update whose event carries an error left
// its word as it was; every other update took effect.
constexpr int kUnanswered = -1;
struct AfterCase {
  nlohmann::json fault;
  std::vector<int> seen;
};
inline const std::vector<AfterCase> &FirmwareFaultAfterCases() {
  // clang-format off
  static const std::vector<AfterCase> cases = {
      {{{"kind", "aq-error"}, {"opcode", 1}, {"retval", 12}, {"count", 2}, {"after", 3}}, {0, 0, 0, 12, 12, 0}},
      {{{"kind", "aq-error"}, {"opcode", 1}, {"retval", 12}, {"after", 2}}, {0, 0, 12, 12, 12}},
      {{{"kind", "aq-error"}, {"opcode", 1}, {"retval", 12}, {"count", 1}, {"after", 0}}, {12, 0, 0}},
      {{{"kind", "aq-hang"}, {"opcode", 1}, {"after", 2}}, {0, 0, kUnanswered}},
      {{{"kind", "aq-hang"}, {"opcode", 1}}, {kUnanswered}},
      {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}, {"after", 2}}, {0, 0, 5, 5}},
      {{{"kind", "no-event"}, {"opcode", "0x0703"}, {"after", 1}}, {0, kUnanswered, kUnanswered}},
  };
  // clang-format on
  return cases;
}

// The shadow RAM's checksum word holds by the models' rule (the rule itself
// is pinned by cases of known values in the model tests).
inline bool ChecksumHolds(const std::vector<uint16_t> &sr) {
  return sim::aq::VerifySrChecksum(sr.data(), static_cast<uint32_t>(sr.size())) == sim::aq::kChecksumTarget;
}

}  // namespace testsupport
