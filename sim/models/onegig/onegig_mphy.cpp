/*
 * Gives indirect access to an I354 port's mPHY: a write to the address register latches an address
 * and the window bits, and a data access then reaches the register named by the latched low 16
 * bits. Registers live in a sparse map, so one never written reads 0. Busy is worked out from a
 * deadline at each read and is not kept in the latched value.
 */
#include "sim/models/onegig/onegig_mphy.h"

namespace sim::onegig {

namespace {

constexpr uint32_t kAddressMask = 0xFFFF, kBusy = 1u << 16, kLineOverride = 1u << 29, kPassWindow = 1u << 30,
                   kHeldWindow = 1u << 31;

}  // namespace

bool IsI354Device(uint16_t device_id) { return device_id == 0x1F40 || device_id == 0x1F41 || device_id == 0x1F45; }

void Mphy::PowerOn() {
  ctrl_ = kHeldWindow;
  busy_until_ = 0;
  registers_.clear();
}

void Mphy::Count(const char *name) {
  if (stats_) ++stats_->extra[name];
}

bool Mphy::Busy() const { return now() < busy_until_ || (faults_ && faults_->Has(kFaultMphyBusy)); }

bool Mphy::WindowOpen() const { return !(ctrl_ & kHeldWindow) || (ctrl_ & kPassWindow); }

bool Mphy::DataAccess() {
  // Set before the window check, so a dropped access shows busy just like one that got through.
  busy_until_ = now() + kBusyUs;
  if (WindowOpen()) return true;
  Count("mphy_locked_accesses");
  return false;
}

uint32_t Mphy::Peek(uint16_t address) const {
  auto it = registers_.find(address);
  return it == registers_.end() ? 0 : it->second;
}

bool Mphy::Read(uint32_t offset, uint32_t *value) {
  if (offset == kAddrCtrl) {
    *value = ctrl_ | (Busy() ? kBusy : 0);
    return true;
  }
  if (offset != kData) return false;
  *value = DataAccess() ? Peek(static_cast<uint16_t>(ctrl_ & kAddressMask)) : 0;
  return true;
}

bool Mphy::Write(uint32_t offset, uint32_t value) {
  if (offset == kAddrCtrl) {
    ctrl_ = value & ~kBusy;
    busy_until_ = now() + kBusyUs;
    return true;
  }
  if (offset != kData) return false;
  if (!DataAccess()) return true;
  registers_[static_cast<uint16_t>(ctrl_ & kAddressMask)] = value;
  Count("mphy_writes");
  if (ctrl_ & kLineOverride) Count("mphy_override_writes");
  return true;
}

}  // namespace sim::onegig
