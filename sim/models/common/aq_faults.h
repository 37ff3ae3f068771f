// Injected faults of the firmware-queue controllers (E810, X710), as the
// one fault table (sim/fault_table.h) defines them: this set keeps the ones
// a controller was given and answers the questions its parts ask
// (deterministic: each fault acts on the commands it names, in the order they
// arrive). How a family answers a busy resource is its vocabulary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/fault_table.h"

namespace sim::aq {

enum class FaultKind {
  kAqError,
  kAqHang,
  kEventError,
  kNoEvent,
  kBusy,
  kCritical,
  kReadOnly,
  kForeignToolsQueue,
  kApiVersion,
  kSrSize,
  kCommitChanges,
  kBar0Unmapped,
  kEraseFails,
  kResetHang,
  kNoI2cAck,
  kSpiError,
  kReceiveBaseStuck,
};

// How a family speaks the shared vocabulary.
struct FaultVocabulary {
  const char *model;           // the model name (which kinds it takes: the fault table)
  uint32_t busy_retval;        // return code of a busy answer by default
  uint32_t busy_time_left_ms;  // its time left by default
  bool busy_runs_down;         // time left runs down on the clock
};

struct Fault {
  FaultKind kind;
  uint32_t opcode = 0;     // aq-error, aq-hang, event-error, no-event
  uint32_t retval = 0;     // aq-error, event-error, busy
  int64_t remaining = -1;  // aq-error, busy, critical, commit-changes: uses left, -1 = always
  uint32_t after = 0;      // aq-error, aq-hang, event-error, no-event: matching commands still let through
  uint32_t resource = 0;   // busy
  uint32_t time_left = 0;  // busy: "ms"
  bool started = false;    // busy that runs down: first answer given at `since_us`
  uint64_t since_us = 0;
  uint32_t writes = 0;            // spi-error: programs and erases that still succeed
  uint32_t word = 0;              // readonly, commit-changes
  uint32_t major = 0, minor = 0;  // api-version
  uint32_t code = 0;              // sr-size
  uint32_t delay_ms = 0;          // reset-hang: 0 never completes, else that much late
};

class FaultSet : public NvmFaults {
 public:
  explicit FaultSet(FaultVocabulary vocabulary) : vocabulary_(std::move(vocabulary)) {}

  // False with a message for a kind the model does not take, or a key or
  // argument the table refuses (a word outside `nvm_words`).
  bool Add(const nlohmann::json &fault, std::string *error);
  void Clear();
  bool empty() const { return faults_.empty(); }
  bool Has(FaultKind kind) const;
  const Fault *Find(FaultKind kind) const;

  // The per-command firmware faults, each asked once for every command with
  // that opcode (a fault's first AFTER such commands go through unharmed).
  // The return code an aq-error fault imposes on this command (consumes one
  // answer), or false.
  bool TakeAqError(uint16_t opcode, uint16_t *retval);
  // Asked when a transport takes the command: true when it is one an
  // aq-hang fault keeps from completing.
  bool TakeHang(uint16_t opcode);
  // A command TakeHang struck stays unanswered while the fault is in place.
  bool Hangs(uint16_t opcode) const;
  // The return code an event-error fault puts in this command's completion
  // event (its operation does not take effect), or false.
  bool TakeEventError(uint16_t opcode, uint16_t *retval);
  // True when a no-event fault drops this command's completion event.
  bool TakeNoEvent(uint16_t opcode);
  bool TakeBusy(uint16_t resource, uint64_t now_us, uint16_t *retval, uint32_t *time_left);
  // A critical fault without count: the firmware is down for good.
  bool critical() const;
  // A counted critical fault consumes one use for a command that arrives.
  bool TakeCritical();
  bool ReadOnly(uint32_t word) const;
  // commit-changes: the word the next commit changes (consumes the fault).
  bool TakeCommitChange(uint32_t *word);

 private:
  FaultVocabulary vocabulary_;
  std::vector<Fault> faults_;
};

}  // namespace sim::aq
