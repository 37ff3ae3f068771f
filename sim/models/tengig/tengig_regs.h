// Register offsets and bits of the simulated 10-gigabit controllers (82599,
// X540, X550 family), named once. The X550EM_a moves the NVM and semaphore
// registers; RegisterMap holds where each controller has them.
#pragma once

#include <cstdint>

namespace sim::tengig {

constexpr uint32_t kRegCtrl = 0x0;
constexpr uint32_t kRegStatus = 0x8;
constexpr uint32_t kRegCtrlExt = 0x18;
constexpr uint32_t kRegEsdp = 0x20;
constexpr uint32_t kRegI2cCtl = 0x28;
constexpr uint32_t kRegMsca = 0x425C;
constexpr uint32_t kRegMsrwd = 0x4260;
constexpr uint32_t kRegAutoc = 0x42A0;
constexpr uint32_t kRegAutoc2 = 0x42A8;
constexpr uint32_t kRegLinks = 0x42A4;
constexpr uint32_t kRegMmngc = 0x42D0;  // bit 0: the management firmware vetoes PHY resets
constexpr uint32_t kRegProbe = 0x5010;  // the X540's probe register
constexpr uint32_t kRegRal0 = 0x5400;
constexpr uint32_t kRegRah0 = 0x5404;
constexpr uint32_t kRegEerd = 0x10014;
constexpr uint32_t kRegEewr = 0x10018;
constexpr uint32_t kRegFlop = 0x1013C;
constexpr uint32_t kRegFlashConfig = 0x110F4;      // 82599, X540
constexpr uint32_t kRegFlashConfigX550 = 0x11048;  // X550 family
constexpr uint32_t kRegHicr = 0x15F00;
constexpr uint32_t kRegHiRam = 0x15800;
constexpr uint32_t kHiRamBytes = 1792;
constexpr uint32_t kRegHiExtra = 0x15F0C;
constexpr uint32_t kRegI2cCtlX550 = 0x15F5C;
constexpr uint32_t kRegRxctrl = 0x3000;          // bit 0: the receive unit runs
constexpr uint32_t kRegPortSelection = 0x11178;  // X550EM: how the port is wired
constexpr uint32_t kRegIoAddr = 0x0;             // I/O BAR: address at +0, data at +4
constexpr uint32_t kRegIoData = 0x4;

// CTRL: bit 3 resets the link and the MAC, bit 26 the device (both clear
// themselves when done).
constexpr uint32_t kCtrlLinkReset = 0x8, kCtrlDeviceReset = 0x4000000;
constexpr uint64_t kCtrlResetUs = 2;

// STATUS
constexpr uint32_t kStatusLanIdShift = 2;
constexpr uint32_t kStatusLinkUp = 0x80;
// The X540 and X550 thermal sensor's over-temperature indication; firmware
// that watches the sensor says so in FWSM bit 0.
constexpr uint32_t kStatusOverTemp = 1u << 20;

// LINKS: bit 31 autonegotiation complete, 30 link up, 29:28 speed (2 1 Gb/s,
// 3 10 Gb/s), 27 set for the standard speeds (clear: 2.5/5 Gb/s).
constexpr uint32_t kLinksAnComplete = 1u << 31, kLinksUp = 1u << 30;
constexpr uint32_t kLinksSpeed1G = 2u << 28, kLinksSpeed10G = 3u << 28, kLinksStandardSpeed = 1u << 27;

// ESDP: pin data bits 0-7, direction (set: output) bits 8-15.
constexpr uint32_t kEsdpPin0 = 0x1, kEsdpPin1 = 0x2, kEsdpPin1Output = 0x200;

// EEC
constexpr uint32_t kEecSk = 0x1, kEecCs = 0x2, kEecDi = 0x4, kEecDo = 0x8;
constexpr uint32_t kEecFlashWriteControl = 0x30;  // 10b: flash writes enabled, 01b: disabled
constexpr uint32_t kEecFlashWriteEnable = 0x20;
constexpr uint32_t kEecRequest = 0x40, kEecGrant = 0x80;
constexpr uint32_t kEecPresent = 0x100;
constexpr uint32_t kEecAutoReadDone = 0x200;
constexpr uint32_t kEecAddress16 = 0x400;
constexpr uint32_t kEecSizeShift = 11;
constexpr uint32_t kEecSizeMask = 0xF << kEecSizeShift;
constexpr uint32_t kEecFlashUpdate = 1u << 23;
constexpr uint32_t kEecSecondCommit = 1u << 25;
constexpr uint32_t kEecUpdateDone = 1u << 26;

// FLA
constexpr uint32_t kFlaSk = 0x1, kFlaCs = 0x2, kFlaDi = 0x4, kFlaDo = 0x8;
constexpr uint32_t kFlaRequest = 0x10, kFlaGrant = 0x20;
constexpr uint32_t kFlaFlashMode = 0x40;
constexpr uint32_t kFlaBusy = 1u << 30;

// FWSM
constexpr uint32_t kFwsmFirmwareValid = 0x8000;

// MSCA
constexpr uint32_t kMscaBusy = 1u << 30;
constexpr uint32_t kMscaClause22 = 1u << 28;
constexpr uint32_t kMscaOpShift = 26;
constexpr uint32_t kMscaPhyShift = 21;
constexpr uint32_t kMscaDeviceShift = 16;

// HICR
constexpr uint32_t kHicrEnable = 0x1, kHicrCommand = 0x2, kHicrStatus = 0x4;

// Where a controller keeps its NVM and semaphore registers.
struct RegisterMap {
  uint32_t eec, fla, swsm, fwsm, function_state, sw_fw_sync, i2c;
};
constexpr RegisterMap kRegisterMap = {0x10010, 0x1001C, 0x10140, 0x10148, 0x10150, 0x10160, kRegI2cCtl};
constexpr RegisterMap kRegisterMapX550 = {0x10010, 0x1001C, 0x10140, 0x10148, 0x10150, 0x10160, kRegI2cCtlX550};
constexpr RegisterMap kRegisterMapX550EmA = {0x15FF8, 0x15F68, 0x15F70, 0x15F74, 0x15FEC, 0x15F78, kRegI2cCtlX550};

}  // namespace sim::tengig
