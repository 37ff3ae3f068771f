/*
 * Models a module's serial diagnostic bytes: the first byte of a write transaction sets the
 * offset, later ones are data, and the soft rate-select bits stored that way decide, with a
 * controller pin, the speed of a dual-rate module.
 */
#include "sim/models/tengig_sfp.h"

#include "sim/models/tengig_82599_link.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kEsdpRateSelectPin = 0x20, kEsdpRateSelectOutput = 0x2000;

}  // namespace

bool SfpDiagnostics::Select(bool read) {
  if (!module_ || !module_->present()) return false;
  first_ = !read;
  return true;
}

bool SfpDiagnostics::Write(uint8_t byte) {
  if (first_) {
    offset_ = byte;
    first_ = false;
    return true;
  }
  if (offset_ == kRs0 || offset_ == kRs1)
    bytes_[offset_] = static_cast<uint8_t>((bytes_[offset_] & ~kSoftRateSelect) | (byte & kSoftRateSelect));
  ++offset_;
  return true;
}

uint32_t SfpDiagnostics::Speeds(uint32_t module_speeds, uint32_t esdp) const {
  // Without both speeds there is nothing to select.
  if ((module_speeds & (kSpeed10G | kSpeed1G)) != (kSpeed10G | kSpeed1G)) return module_speeds;
  // The pin counts only while driven as an output: 0x2020 selects, 0x20 alone does not.
  const bool pin_high = (esdp & (kEsdpRateSelectPin | kEsdpRateSelectOutput)) ==
                        (kEsdpRateSelectPin | kEsdpRateSelectOutput);
  const bool fast = (bytes_[kRs0] & kSoftRateSelect) || pin_high;
  return (module_speeds & ~(kSpeed10G | kSpeed1G)) | (fast ? kSpeed10G : kSpeed1G);
}

}  // namespace sim::tengig
