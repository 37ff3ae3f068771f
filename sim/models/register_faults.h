// Injected faults of the register-driven models (the 10-gigabit and
// 1-gigabit controllers), deterministic: each acts on the accesses it names,
// in the order they arrive. The same kinds mean the same on every model.
//
//   {"kind": "busy", "resource": "0x20", "count": 5, "ms": 30}
//       firmware holds those SW_FW_SYNC bits for `count` reads of the
//       register, or `ms` milliseconds, or (both absent) for ever; a software
//       write that clears a held bit takes it back (the firmware lets go)
//   {"kind": "hang", "register": "0x10014", "count": 3}
//       the done bit of that register (EERD, EEWR, the EEC commit, HICR)
//       sets only after `count` reads of it, or (absent) never
//   {"kind": "eeprom-busy", "count": 4}
//       the serial EEPROM's status register shows a write in progress for
//       `count` reads of it, or (absent) for ever
//   {"kind": "power-loss", "writes": 4}
//       after that many NVM word writes every later write and commit is lost
//       (acknowledged but without effect)
//   {"kind": "readonly", "word": "0x2F"}
//       a write of that NVM word is ignored by the EEPROM or refused by the
//       firmware
//   {"kind": "bad-checksum"}
//       the NVM's checksum word is wrong at power-on
//   {"kind": "fw-status", "command": "0x33", "status": 0}
//       the firmware answers that host-interface command with that status
//
// A model adds the kinds only its family has (flags, or with one mask),
// each with an optional "count" of uses (Take) after which it ends; see the
// model's header. From `tessaline-sim fault` the
// arguments of a kind the command line does not know arrive as "args": the
// same names in the order above.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

enum class RegisterFaultKind { kBusy, kHang, kEepromBusy, kPowerLoss, kReadOnly, kBadChecksum, kFwStatus, kFamily };

struct RegisterFault {
  RegisterFaultKind kind;
  std::string name;        // the kind as written (family kinds)
  uint32_t target = 0;     // busy: bits; hang: register; readonly: word; fw-status: command; family: mask
  uint32_t value = 0;      // fw-status: status
  int64_t remaining = -1;  // busy, hang, eeprom-busy: reads left, -1 = for ever
  uint64_t until_us = 0;   // busy with "ms": the hold ends at this virtual time
  bool timed = false;
  uint32_t writes = 0;     // power-loss
};

class RegisterFaultSet {
 public:
  // The family kinds this model accepts: name -> whether it takes a mask
  // argument ("mask", or the first of "args").
  struct FamilyKind {
    const char *name;
    bool takes_mask;
  };
  void SetFamilyKinds(std::vector<FamilyKind> kinds) { family_ = std::move(kinds); }

  // False with a message for an unknown kind or a missing/invalid argument.
  // `now_us` starts the clock of timed holds.
  bool Add(const nlohmann::json &fault, uint64_t now_us, std::string *error);
  void Clear();

  // SW_FW_SYNC bits the firmware holds now; each holding fault counts one read.
  uint32_t HeldBits(uint64_t now_us, bool count_read = true);
  // Software cleared these bits: holds on them end.
  void LetGo(uint32_t bits);
  // A read of `register_offset` whose done bit is due: true while the fault
  // keeps it from setting (counts one read).
  bool Hangs(uint32_t register_offset);
  // A hang of that register is still armed (nothing counted).
  bool HangArmed(uint32_t register_offset) const;
  // One read of the EEPROM status register: true while it must show busy.
  bool TakeEepromBusy();
  bool ReadOnly(uint32_t word) const;
  bool bad_checksum() const;
  bool FwStatus(uint32_t command, uint8_t *status) const;
  // A family kind is present (and its mask, 0 without one).
  bool Has(const std::string &name, uint32_t *mask = nullptr) const;
  // The same, counting one use of a family kind given with a count.
  bool Take(const std::string &name, uint32_t *mask = nullptr);

  // Power loss: every NVM word write is counted; once the budget is spent the
  // power is gone and nothing more reaches the NVM.
  bool power_lost() const;
  // Counts one word write; false when it is lost.
  bool CountWordWrite();

 private:
  std::vector<RegisterFault> faults_;
  std::vector<FamilyKind> family_;
  uint64_t words_written_ = 0;
};

}  // namespace sim
