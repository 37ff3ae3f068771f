// Injected faults of the firmware-queue controllers (machine.json "faults"
// entries or `tessaline-sim fault`), deterministic: each acts on the commands
// it names, in the order they arrive. Kinds both families know:
//
//   {"kind": "aq-error", "opcode": "0x0703", "retval": 1, "count": 2}
//       the command answers that firmware return code (count absent: always)
//   {"kind": "aq-hang", "opcode": "0x0701"}
//       the command never completes: the ring head stays on it (the CSR
//       request bit stays set)
//   {"kind": "event-error", "opcode": "0x0703", "retval": 5}
//       the completion event carries that return value and the operation
//       does not take effect
//   {"kind": "no-event", "opcode": "0x0707"}
//       the operation takes effect, its completion event never comes
//   {"kind": "busy", "resource": 1, "count": 3, "time_left": 100}
//       resource requests answer busy with time left in ms (defaults per
//       family); count absent: always. On a family whose lock runs down on
//       the clock, the time left counts down from the first busy answer and
//       the resource is granted once it has run out.
//   {"kind": "critical", "count": 1}
//       without count: the critical-error bit shows in the queue length
//       registers and no command completes. With count: that many commands
//       put their queue into critical error (no answer, the bit set) until
//       the driver programs the queue's send length again.
//   {"kind": "power-loss", "writes": 4}
//       after that many NVM word writes, every later write and commit is lost
//       (acknowledged but without effect)
//   {"kind": "readonly", "word": "0x2F"}
//       an NVM update covering that shadow-RAM word is refused with code 1
//
// Kinds of one family (accepted only where the family's vocabulary lists them):
//   {"kind": "foreign-tools-queue"}   another agent runs the Tools queue
//   {"kind": "api-version", "major": 2, "minor": 0}   what get-version answers
//   {"kind": "sr-size", "code": 0}    shadow-RAM size code the NVM reports
//   {"kind": "commit-changes", "word": "0x500"}   the next commit also changes
//                                     that word (the firmware's own update)
//   {"kind": "bar0-unmapped"}         BAR 0 cannot be mapped (size 0)
//   {"kind": "erase-fails"}           NVM module erases are answered but leave
//                                     the flash as it was
//   {"kind": "reset-hang"}            a core, global, EMP or PF reset starts
//                                     and never completes; with "ms": it
//                                     completes that many ms late
//   {"kind": "i2c-no-answer"}         no device answers on the I2C buses: the
//                                     firmware's I2C and module-EEPROM
//                                     commands answer an I/O error (5)
//   {"kind": "spi-error", "after": 3}  the flash's SPI side fails after that
//                                     many programs or erases (default 0):
//                                     the flash controller answers its error
//                                     bit, the chip keeps its bytes
//   {"kind": "receive-base-stuck"}    the receive queues' base-address low
//                                     registers ignore writes (a ring that
//                                     cannot be programmed)
// Model-only kinds may also come as {"kind": K, "args": ["2", "0"]}, the
// command line's positional form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::aq {

enum class FaultKind {
  kAqError,
  kAqHang,
  kEventError,
  kNoEvent,
  kBusy,
  kCritical,
  kPowerLoss,
  kReadOnly,
  kForeignToolsQueue,
  kApiVersion,
  kSrSize,
  kCommitChanges,
  kBar0Unmapped,
  kEraseFails,
  kResetHang,
  kI2cNoAnswer,
  kSpiError,
  kReceiveBaseStuck,
};

// How a family speaks the shared vocabulary.
struct FaultVocabulary {
  const char *model;                 // for messages
  std::vector<FaultKind> own_kinds;  // the family-only kinds it accepts
  uint32_t busy_retval;              // return code of a busy answer by default
  uint32_t busy_time_left_ms;        // its time left by default
  bool busy_runs_down;               // time left runs down on the clock
};

struct Fault {
  FaultKind kind;
  uint32_t opcode = 0;     // aq-error, aq-hang, event-error, no-event
  uint32_t retval = 0;     // aq-error, event-error, busy
  int64_t remaining = -1;  // aq-error, busy, critical, commit-changes: uses left, -1 = always
  uint32_t resource = 0;   // busy
  uint32_t time_left = 0;  // busy, milliseconds
  bool started = false;    // busy that runs down: first answer given at `since_us`
  uint64_t since_us = 0;
  uint32_t writes = 0;     // power-loss; spi-error: programs and erases that still succeed
  uint32_t word = 0;       // readonly, commit-changes
  uint32_t major = 0, minor = 0;  // api-version
  uint32_t code = 0;       // sr-size
  uint32_t delay_ms = 0;   // reset-hang: 0 never completes, else that much late
};

class FaultSet {
 public:
  explicit FaultSet(FaultVocabulary vocabulary) : vocabulary_(std::move(vocabulary)) {}

  // False with a message for an unknown kind or a missing/invalid argument.
  bool Add(const nlohmann::json &fault, std::string *error);
  void Clear();
  bool empty() const { return faults_.empty(); }
  bool Has(FaultKind kind) const;
  const Fault *Find(FaultKind kind) const;

  // The return code an aq-error fault imposes on this command (consumes one
  // answer), or false.
  bool TakeAqError(uint16_t opcode, uint16_t *retval);
  bool Hangs(uint16_t opcode) const;
  bool EventError(uint16_t opcode, uint16_t *retval) const;
  bool NoEvent(uint16_t opcode) const;
  bool TakeBusy(uint16_t resource, uint64_t now_us, uint16_t *retval, uint32_t *time_left);
  // A critical fault without count: the firmware is down for good.
  bool critical() const;
  // A counted critical fault consumes one use for a command that arrives.
  bool TakeCritical();
  bool ReadOnly(uint32_t word) const;
  // commit-changes: the word the next commit changes (consumes the fault).
  bool TakeCommitChange(uint32_t *word);

  // Power loss: every NVM word write is counted; once the budget is spent the
  // power is gone and nothing more reaches the NVM.
  bool power_lost() const;
  // Counts one word write; false when it is lost.
  bool CountWordWrite();

 private:
  bool Accepts(FaultKind kind) const;
  FaultVocabulary vocabulary_;
  std::vector<Fault> faults_;
  uint64_t words_written_ = 0;
};

}  // namespace sim::aq
