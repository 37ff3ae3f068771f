// The switch and transmit-scheduler answers of the simulated E810 firmware
// that an adapter opened for transmit and receive reads: one physical port
// and one VSI per PF, and a three-layer scheduler tree per port (root port,
// traffic class, entry point).
//
//   0x0200 switch configuration  4096-byte buffer of 6-byte elements (u16
//                        type << 14 | number, u16 switch ID, u16 PF); 18-19
//                        the element count
//   0x0400 default topology      16 port; 17 the branch count; buffer: per
//                        branch an 8-byte header (6-7 element count) and
//                        24-byte elements (0-3 parent TEID, 4-7 TEID, 8 type)
//   0x0404 scheduler elements    16 count; buffer of 24-byte elements whose
//                        TEID (4-7) is looked up; 18-19 the count found
//   0x0412 scheduler resources   320-byte buffer: 0 physical layers, 2
//                        layers, layer rows of 32 bytes from byte 32 (10-11
//                        the maximum children, at 74 + 32 x layer)
#pragma once

#include <cstdint>

#include "sim/models/aq_firmware_base.h"

namespace sim::e810 {

class SchedulerFirmware {
 public:
  explicit SchedulerFirmware(size_t ports) : ports_(ports) {}
  void Attach(aq::FirmwareBase *firmware);

 private:
  void SwitchConfig(aq::FirmwareBase::Ctx &c);
  void DefaultTopology(aq::FirmwareBase::Ctx &c);
  void QueryElements(aq::FirmwareBase::Ctx &c);
  void Resources(aq::FirmwareBase::Ctx &c);
  size_t ports_;
};

}  // namespace sim::e810
