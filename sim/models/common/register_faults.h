// Injected faults of the register-driven models (the 10-gigabit and
// 1-gigabit controllers), as the one fault table (sim/fault_table.h) defines
// them: this set keeps the ones a controller was given and answers the
// questions its registers ask, deterministically, in the order the accesses
// arrive. Kinds the set does not act on itself (the family's own, such as
// "swsm-busy" or "blank-mac") are kept by name with their "mask" and "count"
// for the model to ask (Has, Take).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/fault_table.h"

namespace sim {

enum class RegisterFaultKind { kBusy, kHang, kEepromBusy, kReadOnly, kBadChecksum, kFwStatus, kFamily };

struct RegisterFault {
  RegisterFaultKind kind;
  std::string name;        // the kind as written (family kinds)
  uint32_t target = 0;     // busy: bits; hang: register; readonly: word; fw-status: command; family: mask
  uint32_t value = 0;      // fw-status: status
  int64_t remaining = -1;  // busy, hang, eeprom-busy: reads left, -1 = for ever
  uint64_t until_us = 0;   // busy with "ms": the hold ends at this virtual time
  bool timed = false;
};

class RegisterFaultSet : public NvmFaults {
 public:
  // The model whose kinds this set takes (its name in machine.json).
  void SetModel(const std::string &model) { model_ = model; }

  // False with a message for a kind the model does not take, or a key or
  // argument the table refuses. `now_us` starts the clock of timed holds.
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
  bool Has(std::string_view name, uint32_t *mask = nullptr) const;
  // The same, counting one use of a family kind given with a count.
  bool Take(std::string_view name, uint32_t *mask = nullptr);

 private:
  std::vector<RegisterFault> faults_;
  std::string model_;
};

}  // namespace sim
