// The firmware base of the firmware-queue controllers (E810, X710): counts
// and times the commands a transport hands over, runs the checks every
// command passes (a forced "aq-error", a large buffer not announced as such)
// and dispatches by opcode to the handlers a family registers. A group of
// commands (link, module update, ...) can live in its own file and register
// its handlers with Handle(); an opcode nobody handles answers 17. The
// generic commands (aq_desc.h) reach the family's own answers through the
// virtual functions below.
//
// It also holds what the families' NVM commands share: the NVM resource
// lock, read-only words, counted word writes (power loss) and the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "sim/device_model.h"
#include "sim/models/common/aq_desc.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_firmware.h"
#include "sim/models/common/aq_nvm.h"

namespace sim::aq {

class FirmwareBase : public CommandProcessor {
 public:
  // One command being executed and the answer being built.
  struct Ctx {
    const Command &cmd;
    Answer &ans;
    uint64_t now_us;
    // The faults that strike this command's completion event, decided once
    // when it runs.
    bool event_error = false;
    uint16_t event_rc = kRcOk;
    bool no_event = false;
    uint16_t buffer_size() const { return cmd.desc.datalen(); }
    bool has_buffer() const { return (cmd.desc.flags() & kFlagBuffer) != 0; }
    void Fail(uint16_t retval) { ans.desc.set_retval(retval); }
  };
  using Handler = std::function<void(Ctx &)>;

  FirmwareBase(NvmStore *nvm, FaultSet *faults, ControllerStats *stats);

  // Adds (or replaces) the handler of `opcode`.
  void Handle(uint16_t opcode, Handler handler);

  uint64_t Accept(const AqDesc &desc, Transport transport) final;
  Answer Execute(const Command &command, uint64_t now_us) final;

  // Volatile firmware state (resource holds) is lost with the power.
  virtual void PowerCycle() { lock_.Reset(); }
  int nvm_holder() const { return lock_.holder(); }

 protected:
  // How long the firmware works on a command before answering.
  virtual uint64_t Latency(const AqDesc &desc, Transport transport) const = 0;

  // The generic commands; queue shutdown needs nothing beyond the answer.
  virtual void GetVersion(Ctx &c) = 0;
  virtual void SetPfContext(Ctx &c) = 0;
  virtual void RequestResource(Ctx &c) = 0;
  virtual void ReleaseResource(Ctx &c) = 0;
  // The function's (0x000A) or the device's (0x000B) capabilities.
  virtual void ListCaps(Ctx &c) = 0;

  // A "busy" fault on resource `id` answers the request with its code and
  // time left (true: the command is answered).
  bool AnswerBusyFault(Ctx &c, uint16_t id);
  // The NVM resource asked for by a request (bytes 18-19 the access):
  // granted for `hold_ms`, or `held_rc` with the time its holder has left.
  void RequestNvm(Ctx &c, uint32_t hold_ms, uint16_t held_rc);
  // Gives the NVM back; another function's hold answers 1.
  void ReleaseNvm(Ctx &c);
  // Whether the command's function holds the NVM for writing.
  bool HoldsNvmWrite(const Ctx &c) { return lock_.Holds(c.cmd.function, generic::kAccessWrite, c.now_us); }

  // A command whose work ends after the answer reports its end by a
  // completion event on the receive ring (the CSR mailbox has none). An
  // "event-error" fault on the command: the work is not done and the event
  // carries the fault's code (true, `event_rc` set; else `event_rc` is 0).
  bool EventFails(const Ctx &c, uint16_t *event_rc) const;
  // Sends the completion event `delay_us` after the answer, unless the
  // command came through the mailbox or a "no-event" fault drops it.
  void PostEvent(Ctx &c, uint16_t event_rc, uint64_t delay_us) const;

  // True when one of `words` words from `first` is read-only.
  bool AnyReadOnly(uint32_t first, uint32_t words) const;
  // Stores little-endian words into the shadow RAM, counting each against a
  // "power-loss" or "lost-writes" fault (a lost word is not stored).
  void StoreWords(uint32_t first, const uint8_t *data, uint32_t words);
  // Writes the shadow RAM into the valid bank; false when writes are lost.
  bool CommitShadowRam();
  // An update of `words` shadow-RAM words from `first` with the command's
  // data, committed too when `last`. A read-only word refuses the whole
  // update (1, no event: false); else the completion event follows after
  // `work_us`.
  bool UpdateShadowRam(Ctx &c, uint32_t first, uint32_t words, bool last, uint64_t work_us);
  uint64_t &Extra(const char *name) { return stats_->extra[name]; }

  NvmStore *nvm_;
  FaultSet *faults_;
  ControllerStats *stats_;
  ResourceLock lock_;  // the NVM resource

 private:
  std::map<uint16_t, Handler> handlers_;
};

}  // namespace sim::aq
