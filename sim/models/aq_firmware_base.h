// The firmware base of the firmware-queue controllers (E810, X710): counts
// and times the commands a transport hands over, runs the checks every
// command passes (a forced "aq-error", a large buffer not announced as such)
// and dispatches by opcode to the handlers a family registers. A group of
// commands (link, module update, ...) can live in its own file and register
// its handlers with Handle(); an opcode nobody handles answers 17.
//
// It also holds what the families' NVM commands share: the NVM resource
// lock, read-only words, counted word writes (power loss) and the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "sim/device_model.h"
#include "sim/models/aq_desc.h"
#include "sim/models/aq_faults.h"
#include "sim/models/aq_firmware.h"
#include "sim/models/aq_nvm.h"

namespace sim::aq {

class FirmwareBase : public CommandProcessor {
 public:
  // One command being executed and the answer being built.
  struct Ctx {
    const Command &cmd;
    Answer &ans;
    uint64_t now_us;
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

  // True when one of `words` words from `first` is read-only.
  bool AnyReadOnly(uint32_t first, uint32_t words) const;
  // Stores little-endian words into the shadow RAM, counting each against a
  // "power-loss" or "lost-writes" fault (a lost word is not stored).
  void StoreWords(uint32_t first, const uint8_t *data, uint32_t words);
  // Writes the shadow RAM into the valid bank; false when writes are lost.
  bool CommitShadowRam();
  uint64_t &Extra(const char *name) { return stats_->extra[name]; }

  NvmStore *nvm_;
  FaultSet *faults_;
  ControllerStats *stats_;
  ResourceLock lock_;  // the NVM resource

 private:
  std::map<uint16_t, Handler> handlers_;
};

}  // namespace sim::aq
