/*
 * Answers the register accesses of a queue and plays the firmware behind it in model time. Write
 * stores the value and then calls Advance, so a tail write can fetch a command at once. Advance
 * works out when that command is due, hands it to CompleteCommand once the time has come, and lets
 * PostEvents deliver what the answers left in events_. Nothing here reads a clock: the caller's
 * now_us drives it. A failed DMA stalls the send side, while on the receive side it leaves the
 * event queued.
 */
#include "sim/models/common/aq_ring.h"

#include <algorithm>
#include <vector>

namespace sim::aq {

ControlQueue::ControlQueue(const RingRegs &send, const RingRegs &receive, uint32_t function, CommandProcessor *firmware,
                           FaultSet *faults, const ModelContext &context, RingPolicy policy)
    : send_regs_(send),
      receive_regs_(receive),
      function_(function),
      firmware_(firmware),
      faults_(faults),
      context_(context),
      policy_(policy) {}

void ControlQueue::Reset() {
  // hung_ and request_ need no clearing, because the next fetch sets both before they are read.
  send_ = Ring{};
  receive_ = Ring{};
  busy_ = stalled_ = critical_ = foreign_ = false;
  deadline_us_ = ready_us_ = tail_written_us_ = 0;
  events_.clear();
}

void ControlQueue::SetForeign(uint64_t base, uint32_t len) {
  // The reset has to come first, since it clears foreign_.
  Reset();
  foreign_ = true;
  send_.bal = static_cast<uint32_t>(base);
  send_.bah = static_cast<uint32_t>(base >> 32);
  send_.len = len;
  receive_.len = len;
}

bool ControlQueue::Read(uint32_t offset, uint32_t *value) const {
  // The critical bit is mixed in at read time and Write masks it out of what it stores, so it
  // disappears once neither the fault nor the latch holds.
  const bool down = faults_->critical() || critical_;
  const uint32_t send_critical = down ? kLenCritical : 0;
  const uint32_t receive_critical = down && policy_.critical_on_receive ? kLenCritical : 0;
  const RingRegs &s = send_regs_, &r = receive_regs_;
  if (offset == s.bal)
    *value = send_.bal;
  else if (offset == s.bah)
    *value = send_.bah;
  else if (offset == s.len)
    *value = send_.len | send_critical;
  else if (offset == s.head)
    *value = send_.head;
  else if (offset == s.tail)
    *value = send_.tail;
  else if (offset == r.bal)
    *value = receive_.bal;
  else if (offset == r.bah)
    *value = receive_.bah;
  else if (offset == r.len)
    *value = receive_.len | receive_critical;
  else if (offset == r.head)
    *value = receive_.head;
  else if (offset == r.tail)
    *value = receive_.tail;
  else
    return false;
  return true;
}

void ControlQueue::TakeDownSend() {
  // The tail keeps its value: a ring enabled again with a tail of 3 has slots 0 to 2 fetched as
  // new commands unless the tail is set first.
  send_.head = 0;
  busy_ = stalled_ = false;
}

void ControlQueue::TakeDownReceive() {
  receive_.head = 0;
  if (!events_.empty()) Extra("events_dropped") += events_.size();
  events_.clear();
}

bool ControlQueue::Write(uint32_t offset, uint32_t value, uint64_t now_us) {
  const RingRegs &s = send_regs_, &r = receive_regs_;
  if (offset == s.bal)
    send_.bal = value;
  else if (offset == s.bah)
    send_.bah = value;
  else if (offset == s.len) {
    send_.len = value & ~kLenCritical;
    if (!send_.enabled()) TakeDownSend();
    stalled_ = critical_ = foreign_ = false;
  } else if (offset == s.head)
    send_.head = value & kHeadMask;
  else if (offset == s.tail) {
    send_.tail = value & kHeadMask;
    // While a command runs, ready_us_ decides when the next one starts, so the time of the write
    // matters just for an idle queue.
    if (!busy_) tail_written_us_ = now_us;
  } else if (offset == r.bal) {
    // The write still counts as accepted; reading the register back shows the old base.
    if (!faults_->Has(FaultKind::kReceiveBaseStuck)) receive_.bal = value;
  } else if (offset == r.bah)
    receive_.bah = value;
  else if (offset == r.len) {
    receive_.len = value & ~kLenCritical;
    if (!receive_.enabled()) TakeDownReceive();
  } else if (offset == r.head)
    receive_.head = value & kHeadMask;
  else if (offset == r.tail)
    receive_.tail = value & kHeadMask;
  else
    return false;
  Advance(now_us);
  return true;
}

void ControlQueue::Advance(uint64_t now_us) {
  // Nothing sent and nothing to post, as on nearly every tick: nothing to do
  // (what follows would find the same).
  if (!busy_ && events_.empty() && (!send_.enabled() || send_.head == send_.tail)) return;
  // A firmware in critical error (or not running, or without power) neither
  // answers nor posts events.
  if (faults_->stopped() || faults_->critical() || critical_ || foreign_ || !firmware_->Running()) return;
  // One call can catch up on several commands. With two of 10 us and the tail written at 0, a call
  // at 25 completes both: the first is due at 10, the second starts then and is due at 20.
  while (send_.enabled() && !stalled_ && !faults_->stopped()) {
    const uint32_t entries = send_.entries();
    if (!busy_) {
      // An index outside the ring stops fetching without an error, which keeps the descriptor
      // address below within the ring.
      if (send_.head == send_.tail || send_.head >= entries || send_.tail >= entries) break;
      if (!context_.iommu->DmaRead(send_.base() + send_.head * kDescBytes, request_.bytes, kDescBytes)) {
        ++Extra("dma_faults");
        stalled_ = true;
        break;
      }
      // A command starts when the firmware is free and the tail has been written, whichever is
      // later: free at 100, tail at 150 and a latency of 20 give a deadline of 170.
      const uint64_t start = std::max(ready_us_, tail_written_us_);
      deadline_us_ = start + firmware_->Accept(request_, Transport::kRing);
      busy_ = true;
      hung_ = faults_->TakeHang(request_.opcode());
      if (faults_->TakeCritical()) {
        critical_ = true;
        return;
      }
    }
    // Leaving the loop rather than the method lets pending events go out while a command is held.
    if (now_us < deadline_us_ || (hung_ && faults_->Hangs(request_.opcode()))) break;
    CompleteCommand();
  }
  if (!events_.empty()) PostEvents(now_us);
}

void ControlQueue::CompleteCommand() {
  Command command{function_, Transport::kRing, request_};
  const uint16_t flags = request_.flags();
  const bool has_buffer = (flags & kFlagBuffer) != 0;
  const uint16_t size = request_.datalen();
  const uint64_t buffer = request_.buffer_address();
  bool buffer_ok = true;
  if (has_buffer && (flags & kFlagReadBuffer) && size) {
    command.data.resize(size);
    buffer_ok = context_.iommu->DmaRead(buffer, command.data.data(), size);
  }
  Answer answer;
  if (buffer_ok) {
    // The command runs as of its deadline, not as of the possibly later call that found it due.
    answer = firmware_->Execute(command, deadline_us_);
    if (faults_->stopped()) return;  // the power went while it ran: no answer
  } else {
    answer.desc = request_;
    answer.desc.set_retval(kRcEfault);
  }
  if (buffer_ok && answer.has_out && has_buffer) {
    // An answer of 64 bytes for a 40-byte buffer is cut to 40, and datalen then reports 40.
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(answer.out.size(), size));
    if (n && !context_.iommu->DmaWrite(buffer, answer.out.data(), n)) {
      answer.desc.set_retval(kRcEfault);
      answer.has_event = false;
    }
    answer.desc.set_datalen(n);
  }
  // A length given by the firmware replaces the count of bytes written.
  if (buffer_ok && answer.has_datalen) answer.desc.set_datalen(answer.datalen);
  if (!buffer_ok) {
    ++Extra("dma_faults");
    answer.has_event = false;
  }
  MarkDone(&answer.desc, flags);
  // The descriptor is written back before the head moves past it.
  if (!context_.iommu->DmaWrite(send_.base() + send_.head * kDescBytes, answer.desc.bytes, kDescBytes)) {
    ++Extra("dma_faults");
    stalled_ = true;
    return;
  }
  send_.head = (send_.head + 1) % send_.entries();
  busy_ = false;
  ready_us_ = deadline_us_;
  // The queue is in order of completion and PostEvents looks at its front alone, so an event with
  // a long delay holds back later ones that are already due.
  if (answer.has_event) events_.push_back({deadline_us_ + answer.event_delay_us, answer.event});
}

void ControlQueue::PostEvents(uint64_t now_us) {
  while (!events_.empty() && events_.front().due_us <= now_us) {
    if (!receive_.enabled()) {
      ++Extra("events_dropped");
      events_.pop_front();
      continue;
    }
    const uint32_t entries = receive_.entries();
    // Equal head and tail mean that the driver has armed no slot. The event stays queued, and a
    // write of the receive tail tries again through Advance.
    if (receive_.head >= entries || receive_.tail >= entries || receive_.head == receive_.tail) break;
    const uint64_t slot = receive_.base() + receive_.head * kDescBytes;
    AqDesc armed;
    // On a fault the event stays at the front, so the next Advance repeats the attempt and counts
    // another fault if it fails again.
    if (!context_.iommu->DmaRead(slot, armed.bytes, kDescBytes)) {
      ++Extra("dma_faults");
      break;
    }
    AqDesc event = events_.front().desc;
    event.set_datalen(0);
    std::copy(armed.bytes + 24, armed.bytes + 32, event.bytes + 24);  // the slot keeps its buffer
    if (!context_.iommu->DmaWrite(slot, event.bytes, kDescBytes)) {
      ++Extra("dma_faults");
      break;
    }
    receive_.head = (receive_.head + 1) % entries;
    ++Extra("events");
    events_.pop_front();
  }
}

}  // namespace sim::aq
