// One firmware queue of the firmware-queue controllers (E810, X710) as the
// firmware sees it: a send ring whose descriptors the firmware executes from
// its head up to the driver's tail, and a receive ring into which it posts
// events.
//
// Send: the driver programs bal/bah/len (bit 31 enable, bits 9:0 entries) and
// moves the tail; the firmware fetches the descriptor at its head through the
// IOMMU, works for the command's latency, reads the buffer (flag 0x0400),
// executes, writes the answer data and then the descriptor back (flags 0x0001
// done | 0x0002 complete, | 0x0004 on error) and only then advances the head.
// One command at a time; the next starts when the previous one is answered.
// Receive: an event goes into the slot at the firmware's receive head while
// that head differs from the driver's receive tail; the slot's buffer address
// is kept and datalen is 0. Writing len without the enable bit takes a ring
// down: its head returns to 0 and what was in flight or pending is dropped.
//
// Critical error: with a "critical" fault without count the bit shows in the
// length registers (the receive one too where the family shows it there) and
// nothing completes; a counted one latches the queue in that state when a
// command arrives, until the driver programs the send length again.
// A queue another agent runs (SetForeign) shows that agent's registers and is
// not served until the driver programs it.
#pragma once

#include <cstdint>
#include <deque>

#include "sim/device_model.h"
#include "sim/models/common/aq_desc.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_firmware.h"

namespace sim::aq {

struct RingPolicy {
  bool critical_on_receive = true;  // the critical bit also shows in the receive len
};

class ControlQueue {
 public:
  ControlQueue(const RingRegs &send, const RingRegs &receive, uint32_t function, CommandProcessor *firmware,
               FaultSet *faults, const ModelContext &context, RingPolicy policy = {});

  // True when `offset` is one of this queue's registers.
  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value, uint64_t now_us);
  // Completes what is due at `now_us` and posts due events.
  void Advance(uint64_t now_us);
  void Reset();
  // Another agent runs this queue: its send ring at `base` with `len`.
  void SetForeign(uint64_t base, uint32_t len);

 private:
  struct Ring {
    uint32_t bal = 0, bah = 0, len = 0, head = 0, tail = 0;
    bool enabled() const { return (len & kLenEnable) && (len & kLenEntriesMask) != 0; }
    uint32_t entries() const { return len & kLenEntriesMask; }
    uint64_t base() const { return (static_cast<uint64_t>(bah) << 32) | bal; }
  };
  struct PendingEvent {
    uint64_t due_us;
    AqDesc desc;
  };

  void CompleteCommand();
  void PostEvents(uint64_t now_us);
  void TakeDownSend();
  void TakeDownReceive();
  uint64_t &Extra(const char *name) { return context_.stats->extra[name]; }

  RingRegs send_regs_, receive_regs_;
  uint32_t function_;
  CommandProcessor *firmware_;
  FaultSet *faults_;
  ModelContext context_;
  RingPolicy policy_;
  Ring send_, receive_;
  bool busy_ = false;      // a command is being worked on
  bool stalled_ = false;   // the ring could not be reached; stays until reprogrammed
  bool critical_ = false;  // latched by a counted critical fault
  bool foreign_ = false;   // another agent's queue
  bool hung_ = false;      // the command being worked on is one an aq-hang fault keeps
  uint64_t deadline_us_ = 0;
  uint64_t ready_us_ = 0;  // when the firmware is free for the next command
  uint64_t tail_written_us_ = 0;
  AqDesc request_;
  std::deque<PendingEvent> events_;
};

}  // namespace sim::aq
