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
//   0x0600 get PHY abilities  byte 16 bit 0 qualified modules, bit 1 report
//                        the power-on (initial) configuration; 536-byte
//                        buffer: bytes 0-3 PHY-type bits (the port's type),
//                        4 the speeds the port can run, 5 abilities (the
//                        configuration's, or the power-on ones when asked), 13 extended PHY types, 14
//                        FEC (bit 0 BASE-R and bit 1 RS able: the 25 Gb/s
//                        ports; bits 2 BASE-R, 3 RS and 4 automatic asked
//                        for, as configured), 15-17 module type; a buffer
//                        under 536 bytes: 14
//   0x0601 set PHY configuration  bytes 16-31 the configuration (16-19 PHY
//                        types, 20 speeds, 21 abilities: 0x01 transmit pause,
//                        0x02 receive pause, 0x08 link enabled, 0x10
//                        autonegotiation; 30 FEC); the link follows at once
//                        and a link-status event 0x0607 goes to a function
//                        that enabled them when the link changes
//   0x0603 set MAC configuration  16-17 maximum frame (0: 14), 18 flags
//   0x0607 get link information  byte 16 bit 0 enables link-status events
//                        (bit 1 asks for the answer to say so); answer 16 bit
//                        0 events enabled, 18 PHY type, 19 speed, 20 link
//                        information (0x01 up, 0x40 media present), 21
//                        autonegotiation (0x01 done, 0x20 transmit and 0x40
//                        receive pause as configured), 23 loopback, 24-25
//                        maximum frame, 26 the FEC the link runs with (1
//                        BASE-R, 2 RS: RS when asked for or automatic on a
//                        25 Gb/s port), 27-31 0
//   0x0613 set PHY event mask  24-25 the mask (kept)
//   0x0618 set loopback   16 the mode (1 MAC, 2 PHY, 0 none), 17-18 kept;
//                        the link information's loopback byte shows it
//   0x0622 set PHY debug  16 kept
//   0x0628 / 0x0629 set / get PHY register  16 PHY select (1 the external
//                        PHY of the function's port, or of the port in bits
//                        3-2 of byte 18 with bit 1 set; 0 the internal PHY's
//                        register store), 17 device, 20-23 register, 24-27
//                        value; PHY select above 1: 14
//   AltRAM (2048 dwords, shared by the functions, 0 at power-on; dword 27
//   the lock-down state, bits 31 and 0 set when locked down):
//   0x0900 write       16-19 address 0, 20-23 value 0, 24-27 address 1,
//                        28-31 value 1 (address 1 written when non-zero)
//   0x0901 write block  16-19 address, 20-23 dword count; buffer of count x 4
//   0x0902 read        16-19 address 0, 24-27 address 1; 20-23 and 28-31 the
//                        values
//   0x0903 read block  as 0x0901, the buffer filled
//   0x0904 configuration done  byte 16 in; the answer's byte 16 bit 1 asks
//                        for a reset when the AltRAM changed since the last one
//                        (addresses past the AltRAM: 14)
//   0x0110 clear PXE mode  byte 16 kept
//   0x0A05 stop LLDP     byte 16 kept
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/models/common/aq_firmware_base.h"
#include "sim/models/x710/x710_link.h"

namespace sim::x710 {

class Controller;

constexpr uint16_t kOpRxCtlRead = 0x0206;
constexpr uint16_t kOpRxCtlWrite = 0x0207;
constexpr uint16_t kOpDebugWriteRegister = 0xFF04;
constexpr uint16_t kOpGetPhyAbilities = 0x0600;
constexpr uint16_t kOpSetPhyConfig = 0x0601;
constexpr uint16_t kOpSetMacConfig = 0x0603;
constexpr uint16_t kOpGetLinkInfo = 0x0607;
constexpr uint16_t kOpSetEventMask = 0x0613;
constexpr uint16_t kOpSetLoopback = 0x0618;
constexpr uint16_t kOpSetPhyDebug = 0x0622;
constexpr uint16_t kOpSetPhyRegister = 0x0628;
constexpr uint16_t kOpGetPhyRegister = 0x0629;
constexpr uint16_t kOpAltRamWrite = 0x0900;
constexpr uint16_t kOpAltRamWriteBlock = 0x0901;
constexpr uint16_t kOpAltRamRead = 0x0902;
constexpr uint16_t kOpAltRamReadBlock = 0x0903;
constexpr uint16_t kOpAltRamDone = 0x0904;
constexpr uint16_t kOpClearPxe = 0x0110;
constexpr uint16_t kOpStopLldp = 0x0A05;

class DeviceCommands {
 public:
  // Registers its handlers with the controller's firmware.
  explicit DeviceCommands(Controller *controller);
  // The board's firmware options ("lockdown" bits 0 support, 1 locked;
  // "flex10" mode and status) as machine.json gives them.
  void SetOptions(uint32_t lockdown, bool flex10, uint32_t flex10_mode, uint32_t flex10_status);
  // Power-on: the AltRAM and the internal PHY registers are lost.
  void PowerCycle();
  const std::vector<uint32_t> &altram() const { return altram_; }

 private:
  using Ctx = aq::FirmwareBase::Ctx;
  bool RegisterArgument(Ctx &c, uint32_t *offset);
  void DebugWriteRegister(Ctx &c);
  void RxCtlRead(Ctx &c);
  void RxCtlWrite(Ctx &c);
  PortLink &LinkOf(Ctx &c);
  void GetPhyAbilities(Ctx &c);
  void SetPhyConfig(Ctx &c);
  void LinkChanged(Ctx &c, uint32_t port);
  static void FillLinkInfo(const PortLink &link, aq::AqDesc *d);
  void GetLinkInfo(Ctx &c);
  void SetMacConfig(Ctx &c);
  void SetEventMask(Ctx &c);
  void SetLoopback(Ctx &c);
  void PhyRegister(Ctx &c, bool write);
  bool AltRamAddress(Ctx &c, uint32_t address, uint32_t count);
  void AltRamWrite(Ctx &c);
  void AltRamRead(Ctx &c);
  void AltRamBlock(Ctx &c, bool write);
  void AltRamDone(Ctx &c);

  Controller *controller_;
  std::vector<uint32_t> altram_;
  bool altram_changed_ = false;
  uint32_t lockdown_ = 0, flex10_mode_ = 0, flex10_status_ = 0, flex10_status_at_power_on_ = 0;
  bool flex10_ = false;
  void AddCapabilities(bool device, std::vector<aq::Capability> *caps);
  std::map<uint32_t, uint32_t> internal_phy_;
};

}  // namespace sim::x710
