// The device commands of the simulated X710's firmware: what it does for a
// function beyond the NVM (x710_firmware.h). Bytes are descriptor bytes.
//
//   0xFF04 debug write register  20-23 register, 24-27 value bits 63-32
//                        (ignored), 28-31 bits 31-0: written into the
//                        function's register as the firmware writes it, so
//                        protected registers (the reset trigger) take it;
//                        a register at or above 0x400000: 14
//   0x0206 receive-control register read   20-23 register; 28-31 the value
//   0x0207 receive-control register write  20-23 register, 28-31 the value
//                        (both: a register at or above 0x400000: 14)
#pragma once

#include <cstdint>

#include "sim/models/aq_firmware_base.h"

namespace sim::x710 {

class Controller;

constexpr uint16_t kOpRxCtlRead = 0x0206;
constexpr uint16_t kOpRxCtlWrite = 0x0207;
constexpr uint16_t kOpDebugWriteRegister = 0xFF04;

class DeviceCommands {
 public:
  // Registers its handlers with the controller's firmware.
  explicit DeviceCommands(Controller *controller);

 private:
  using Ctx = aq::FirmwareBase::Ctx;
  bool RegisterArgument(Ctx &c, uint32_t *offset);
  void DebugWriteRegister(Ctx &c);
  void RxCtlRead(Ctx &c);
  void RxCtlWrite(Ctx &c);

  Controller *controller_;
};

}  // namespace sim::x710
