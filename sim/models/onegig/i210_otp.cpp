/*
 * Serves the register window of the one-time-programmable rows and keeps rows and locks in a file.
 * Configure must supply an enable value before Write can ever open programming. Load fills the
 * array from the file, or from the factory rows when there is none. A programming Write marks the
 * contents dirty and starts a busy period, and Save writes the file when something is dirty. Read
 * and Write return false for offsets outside the window, so the caller can look elsewhere.
 */
#include "sim/models/onegig/i210_otp.h"

#include <fstream>

#include "sim/machine.h"
#include "sim/models/onegig/onegig.h"

namespace sim::onegig {

namespace {

constexpr uint32_t kRowRegister = 0x12120;
constexpr uint32_t kLockRegister = 0x12220;
constexpr uint32_t kProtection = 0x12114;
constexpr uint32_t kOtpControl = 0x12324;
constexpr uint32_t kLockGroups = I210Otp::kRows / I210Otp::kRowsPerLock;
constexpr uint32_t kStatusReady = 1u << 0;
// One dword per row, then one per lock group: (64 + 32) * 4 = 384 bytes.
constexpr uint64_t kFileBytes = (I210Otp::kRows + kLockGroups) * 4;

std::string NotAnOtpImage(const std::filesystem::path &file) {
  return "i210: " + file.string() + " is not an OTP image";
}

}  // namespace

bool I210Otp::CheckFile(const std::filesystem::path &file, std::string *error) {
  std::error_code code;
  // A failing file_size returns the largest uintmax_t, which differs from 384, so an unreadable
  // size is refused too.
  if (!std::filesystem::exists(file, code) || std::filesystem::file_size(file, code) == kFileBytes) return true;
  if (error) *error = NotAnOtpImage(file);
  return false;
}

bool I210Otp::Configure(const nlohmann::json *enable, const nlohmann::json *protect, std::string *error) {
  if (enable) {
    uint64_t n = 0;
    if (!JsonToNumber(*enable, &n) || n > UINT32_MAX) {
      if (error) *error = "i210: \"otp_enable\" must be a 32-bit number";
      return false;
    }
    // Kept apart from the value: enable_ starts at 0, and without this flag a write of 0 would
    // open a part that has no key.
    has_enable_ = true;
    enable_ = static_cast<uint32_t>(n);
  }
  if (protect) {
    if (!protect->is_boolean()) {
      if (error) *error = "i210: \"otp_protected\" must be true or false";
      return false;
    }
    protected_ = protect->get<bool>();
  }
  return true;
}

bool I210Otp::Load(const std::filesystem::path &file, const std::vector<uint32_t> &factory, std::string *error) {
  file_ = file;
  std::vector<uint32_t> &rows = otp_.data();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // dirty_ stays false here, so factory rows reach the file only with the first programming.
    for (uint32_t i = 0; i < kRows; ++i) rows[i] = i < factory.size() ? factory[i] : 0;
    return true;
  }
  std::vector<uint32_t> kept(kRows + kLockGroups, 0);
  in.read(reinterpret_cast<char *>(kept.data()), static_cast<std::streamsize>(kept.size() * 4));
  if (in.gcount() != static_cast<std::streamsize>(kept.size() * 4)) {
    if (error) *error = NotAnOtpImage(file);
    return false;
  }
  for (uint32_t i = 0; i < kRows; ++i) rows[i] = kept[i];
  // The array is addressed in bytes: group 5 locks at 5 * 2 * 4 = 40, which is row 10.
  for (uint32_t g = 0; g < kLockGroups; ++g)
    if (kept[kRows + g] & 1) otp_.Lock(g * kRowsPerLock * 4);
  return true;
}

bool I210Otp::Save(std::string *error) {
  if (!dirty_) return true;
  std::vector<uint32_t> kept(otp_.data());
  for (uint32_t g = 0; g < kLockGroups; ++g) kept.push_back(otp_.LockBit(g * kRowsPerLock * 4));
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(kept.data()), static_cast<std::streamsize>(kept.size() * 4));
  if (!out) {
    if (error) *error = "i210: cannot write " + file_.string();
    return false;
  }
  // Cleared only after a good write, so a failed Save can be tried again.
  dirty_ = false;
  return true;
}

// Rows beyond the given vector become 0. dirty_ is left alone, so this causes no file write by
// itself.
void I210Otp::ReplaceRows(const std::vector<uint32_t> &rows) {
  for (uint32_t i = 0; i < kRows; ++i) otp_.data()[i] = i < rows.size() ? rows[i] : 0;
}

// The end of the busy time counts as ready: a program at 100 us reads ready from 120 us on.
bool I210Otp::Ready(uint64_t now_us) const { return now_us >= busy_until_us_ && !faults_->Has(kFaultOtpNeverReady); }

bool I210Otp::Read(uint32_t offset, uint64_t now_us, uint32_t *value) {
  if (offset >= kRowRegister && offset < kRowRegister + 4 * kRows && offset % 4 == 0) {
    otp_.Read(offset - kRowRegister, value);
    return true;
  }
  if (offset >= kLockRegister && offset < kLockRegister + 4 * kLockGroups && offset % 4 == 0) {
    *value = otp_.LockBit((offset - kLockRegister) / 4 * kRowsPerLock * 4);
    return true;
  }
  if (offset == kProtection) {
    *value = protected_ ? 1 : 0;
    return true;
  }
  if (offset == kOtpControl) {
    *value = Ready(now_us) ? kStatusReady : 0;
    return true;
  }
  return false;
}

bool I210Otp::Write(uint32_t offset, uint32_t value, uint64_t now_us) {
  if (offset == kOtpControl) {
    control_ = value;
    // Evaluated on each control write, even while busy or protected, so a wrong value closes
    // programming again.
    open_ = has_enable_ && value == enable_;
    return true;
  }
  const bool row = offset >= kRowRegister && offset < kRowRegister + 4 * kRows && offset % 4 == 0;
  const bool lock = offset >= kLockRegister && offset < kLockRegister + 4 * kLockGroups && offset % 4 == 0;
  // Writes within the window are claimed even when they change nothing; false means the offset
  // belongs to something else.
  if (!row && !lock && offset != kProtection) return false;
  // Programming takes effect only while open, ready and unprotected.
  if (offset == kProtection || !open_ || protected_ || !Ready(now_us)) return true;
  if (row) {
    // Busy time and the dirty mark follow only a program that the array accepted.
    if (otp_.Program(offset - kRowRegister, value)) {
      dirty_ = true;
      busy_until_us_ = now_us + kProgramUs;
    }
  } else if (value & 1) {
    // Offset 0x1222C is group 3, so the byte address is 3 * 2 * 4 = 24, rows 6 and 7.
    otp_.Lock((offset - kLockRegister) / 4 * kRowsPerLock * 4);
    dirty_ = true;
    busy_until_us_ = now_us + kProgramUs;
  }
  return true;
}

}  // namespace sim::onegig
