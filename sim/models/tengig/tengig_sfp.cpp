/*
 * Keeps an SFP+ module's soft rate-select bits and combines them with the board's rate-select pin
 * to choose one speed for a dual-rate module.
 */
#include "sim/models/tengig/tengig_sfp.h"

#include "sim/models/tengig/tengig_82599_link.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kEsdpRateSelectPin = 0x20, kEsdpRateSelectOutput = 0x2000;

}  // namespace

void SfpDiagnostics::Store(uint8_t at, uint8_t byte) {
  if (at == kRs0 || at == kRs1)
    bytes_[at] = static_cast<uint8_t>((bytes_[at] & ~kSoftRateSelect) | (byte & kSoftRateSelect));
}

uint32_t SfpDiagnostics::Speeds(uint32_t module_speeds, uint32_t esdp) const {
  if ((module_speeds & (kSpeed10G | kSpeed1G)) != (kSpeed10G | kSpeed1G)) return module_speeds;
  // Both bits must be set, 0x2020 together: a pin set high but left as an input selects nothing.
  const bool pin_high =
      (esdp & (kEsdpRateSelectPin | kEsdpRateSelectOutput)) == (kEsdpRateSelectPin | kEsdpRateSelectOutput);
  const bool fast = (bytes_[kRs0] & kSoftRateSelect) || pin_high;
  return (module_speeds & ~(kSpeed10G | kSpeed1G)) | (fast ? kSpeed10G : kSpeed1G);
}

}  // namespace sim::tengig
