// Injected faults of the simulated E810 (machine.json "faults" entries or
// `tessaline-sim fault`), deterministic: each acts on the commands it names,
// in the order they arrive.
//
//   {"kind": "aq-error", "opcode": "0x0703", "retval": 1, "count": 2}
//       the command answers that firmware return code (count absent: always)
//   {"kind": "aq-hang", "opcode": "0x0701"}
//       the command never completes: the ring head stays on it, the CSR
//       request bit stays set
//   {"kind": "event-error", "opcode": "0x0703", "retval": 5}
//       the completion event carries that return value and the operation
//       does not take effect
//   {"kind": "no-event", "opcode": "0x0707"}
//       the operation takes effect, its completion event never comes
//   {"kind": "busy", "resource": 1, "count": 3}
//       resource requests answer busy (return code 1, "retval" to change it)
//       with 100 ms left ("time_left" to change it); count absent: always
//   {"kind": "critical", "count": 2}
//       the critical-error bit shows in every queue length register and no
//       command completes; with a count the firmware recovers once a queue
//       has been brought up (enabled) that many times while it lasted
//   {"kind": "power-loss", "writes": 4}
//       after that many NVM word writes, every later write and commit is lost
//       (acknowledged but without effect)
//   {"kind": "readonly", "word": "0x2F"}
//       an NVM update covering that shadow-RAM word is refused with code 1
// Events exist only on the ring transport; event faults do nothing in CSR mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::e810 {

enum class FaultKind { kAqError, kAqHang, kEventError, kNoEvent, kBusy, kCritical, kPowerLoss, kReadOnly };

struct Fault {
  FaultKind kind;
  uint32_t opcode = 0;     // aq-error, aq-hang, event-error, no-event
  uint32_t retval = 0;     // aq-error, event-error, busy
  int64_t remaining = -1;  // aq-error, busy: answers left; critical: bring-ups left; -1 = always
  uint32_t resource = 0;   // busy
  uint32_t time_left = 0;  // busy, milliseconds
  uint32_t writes = 0;     // power-loss
  uint32_t word = 0;       // readonly
};

class FaultSet {
 public:
  // False with a message for an unknown kind or a missing/invalid argument.
  bool Add(const nlohmann::json &fault, std::string *error);
  void Clear();
  bool empty() const { return faults_.empty(); }

  // The return code an aq-error fault imposes on this command (consumes one
  // answer), or false.
  bool TakeAqError(uint16_t opcode, uint16_t *retval);
  bool Hangs(uint16_t opcode) const;
  bool EventError(uint16_t opcode, uint16_t *retval) const;
  bool NoEvent(uint16_t opcode) const;
  bool TakeBusy(uint16_t resource, uint16_t *retval, uint32_t *time_left);
  bool critical() const;
  // A queue was enabled: a critical error with a count comes one closer to
  // its end.
  void NoteQueueBringUp();
  bool ReadOnly(uint32_t word) const;

  // Power loss: every NVM word write is counted; once the budget is spent the
  // power is gone and nothing more reaches the NVM.
  bool power_lost() const;
  // Counts one word write; false when it is lost.
  bool CountWordWrite();

 private:
  std::vector<Fault> faults_;
  uint64_t words_written_ = 0;
};

}  // namespace sim::e810
