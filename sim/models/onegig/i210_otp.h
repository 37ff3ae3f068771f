// The I210's one-time-programmable rows (the iNVM a flash-less part loads
// its shadow RAM from) as software programs them:
//   0x12120 + 4n  row n (0-63): reads give the row; a write programs it,
//                 row := old | value, when programming is open, the part is
//                 ready, the row's lock group is unlocked and the OTP is not
//                 protected
//   0x12220 + 4g  lock group g (0-31, two rows each) in bit 0: a write of 1
//                 locks the group for good
//   0x12114       bit 0: the OTP is protected (no programming at all)
//   0x12324       programming control: the controller's enable value opens
//                 programming, any other value closes it; reads give the
//                 status, ready when bits 0 and 2 read 1 and 0
// A program takes kProgramUs of virtual time, in which the part is not
// ready. Rows and locks persist in the bench (file "<nvm file>.otp") and the
// next autoload reads them.
//
// Keys of the I210 entry: "otp_enable" (the enable value the part accepts;
// absent: programming never opens), "otp_protected" (true or false).
// Fault: {"kind": "otp-never-ready"} the status never reads ready.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/common/otp_array.h"
#include "sim/models/common/register_faults.h"

namespace sim::onegig {

class I210Otp {
 public:
  static constexpr uint32_t kRows = 64;
  static constexpr uint32_t kRowsPerLock = 2;
  static constexpr uint64_t kProgramUs = 20;

  explicit I210Otp(RegisterFaultSet *faults) : faults_(faults), otp_(kRows, kRowsPerLock) {}
  // Reads the keys (null when absent); false with a message.
  bool Configure(const nlohmann::json *enable, const nlohmann::json *protect, std::string *error);
  // Whether an existing `file` can hold the rows and locks (by its size); a
  // missing file is fine.
  static bool CheckFile(const std::filesystem::path &file, std::string *error);
  // Loads the rows and locks kept in `file`, or starts from `factory` rows.
  bool Load(const std::filesystem::path &file, const std::vector<uint32_t> &factory, std::string *error);
  bool Save(std::string *error);
  // The rows as the autoload reads them (64 dwords).
  const std::vector<uint32_t> &rows() const { return otp_.data(); }
  // Replaces the rows (a part made without some records), not kept.
  void ReplaceRows(const std::vector<uint32_t> &rows);
  // True when the offset is the OTP's.
  bool Read(uint32_t offset, uint64_t now_us, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value, uint64_t now_us);
  void PowerCycle() { open_ = false; }
  uint32_t programs() const { return otp_.programs(); }

 private:
  bool Ready(uint64_t now_us) const;

  RegisterFaultSet *faults_;
  OtpArray otp_;
  std::filesystem::path file_;
  bool has_enable_ = false, protected_ = false, open_ = false, dirty_ = false;
  uint32_t enable_ = 0, control_ = 0;
  uint64_t busy_until_us_ = 0;
};

}  // namespace sim::onegig
