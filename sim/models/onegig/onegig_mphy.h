// The mPHY of an I354 port (the serial PHY between the MAC and its SerDes
// lanes), reached through two MAC registers:
//
//  - MPHY_ADDR_CTRL (0x24): bits 15:0 the mPHY address of the next data
//    access, bit 16 busy (set for kBusyUs after an address write or a data
//    access), bit 29 the line override that goes with a data write, bit 31
//    the window held by the hardware, bit 30 software's request to pass it.
//    At power-on bit 31 is set.
//  - MPHY_DATA (0xE10): reads and writes the mPHY register at the address.
//    While bit 31 is set without bit 30, data accesses do not reach the
//    mPHY (reads answer 0, writes are dropped).
//
// Fault: "mphy-busy" (the busy bit stays set). Statistics: "mphy_writes",
// "mphy_override_writes" (written with bit 29), "mphy_locked_accesses"
// (data accesses the held window dropped).
#pragma once

#include <cstdint>
#include <map>

#include "sim/device_model.h"
#include "sim/models/common/register_faults.h"

namespace sim::onegig {

constexpr const char *kFaultMphyBusy = "mphy-busy";

class Mphy {
 public:
  static constexpr uint32_t kAddrCtrl = 0x24, kData = 0xE10;
  static constexpr uint64_t kBusyUs = 5;

  Mphy(const Clock *clock, RegisterFaultSet *faults, ControllerStats *stats)
      : clock_(clock), faults_(faults), stats_(stats) {}
  // True when the offset is one of the mPHY's registers.
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  void PowerOn();
  // An mPHY register as it stands.
  uint32_t Peek(uint16_t address) const;

 private:
  uint64_t now() const { return clock_ ? clock_->NowMicroseconds() : 0; }
  bool Busy() const;
  bool WindowOpen() const;
  // A data access starts: busy for a while; false when the held window
  // drops it.
  bool DataAccess();
  void Count(const char *name);

  const Clock *clock_;
  RegisterFaultSet *faults_;
  ControllerStats *stats_;
  uint32_t ctrl_ = 0;
  uint64_t busy_until_ = 0;
  std::map<uint16_t, uint32_t> registers_;
};

// I354 device IDs: the ports with an mPHY.
bool IsI354Device(uint16_t device_id);

}  // namespace sim::onegig
