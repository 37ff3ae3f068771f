// Registers of the simulated 1-gigabit controllers (I350, I210): byte
// offsets in the register BAR and their bits, as the device exposes them.
#pragma once

#include <cstdint>

namespace sim::onegig {

// Register BAR and the other BARs the family maps.
constexpr uint64_t kRegisterBarSize = 0x20000;
constexpr uint64_t kIoBarSize = 32;  // IOADDR at +0, IODATA at +4
constexpr uint64_t kMsixBarSize = 0x4000;
constexpr uint32_t kIoAddr = 0x0;
constexpr uint32_t kIoData = 0x4;

constexpr uint32_t kStatus = 0x0008;
constexpr uint32_t kEecd = 0x0010;
constexpr uint32_t kEerd = 0x0014;
constexpr uint32_t kCtrlExt = 0x0018;
constexpr uint32_t kEemngctl = 0x1010;
constexpr uint32_t kRal0 = 0x5400;
constexpr uint32_t kRah0 = 0x5404;
constexpr uint32_t kSwsm = 0x5B50;
constexpr uint32_t kFwsm = 0x5B54;
constexpr uint32_t kSwFwSync = 0x5B5C;
constexpr uint32_t kFlashPresence = 0x5BFC;  // bits 10:8 flash size code, bit 13 flash present
constexpr uint32_t kFlashId = 0x12068;       // bits 15:8 maker, 23:16 device, 31:24 capacity
constexpr uint32_t kSrwr = 0x12018;          // EERD's layout (word_access.h)
// The I210's flash sequencer (flash_sequencer.h): control/status, data, count.
constexpr uint32_t kFlswControl = 0x12048;
constexpr uint32_t kFlswData = 0x1204C;
constexpr uint32_t kFlswCount = 0x12050;
constexpr uint32_t kInvmData = 0x12120;  // 64 dwords
constexpr uint32_t kInvmDwords = 64;

// The flash window: the flash behind the NVM appears in the register BAR
// from this offset on (the BAR doubles to hold it).
constexpr uint64_t kFlashWindowOffset = 0x20000;
constexpr uint64_t kFlashWindowBytes = 0x20000;
constexpr uint32_t kFlashPresent = 1u << 13;
constexpr uint32_t kFlashSizeCode128K = 1u << 8;

// STATUS
constexpr uint32_t kStatusFullDuplex = 1u << 0;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kStatusLanShift = 2;  // bits 3:2 the LAN function
constexpr uint32_t kStatusSpeed1000 = 2u << 6;

// EECD
constexpr uint32_t kEecdSk = 1u << 0;
constexpr uint32_t kEecdCs = 1u << 1;  // set: chip select high (deselected)
constexpr uint32_t kEecdDi = 1u << 2;
constexpr uint32_t kEecdDo = 1u << 3;
constexpr uint32_t kEecdReq = 1u << 6;
constexpr uint32_t kEecdGnt = 1u << 7;
constexpr uint32_t kEecdPresent = 1u << 8;
constexpr uint32_t kEecdAutoReadDone = 1u << 9;
constexpr uint32_t kEecdAddr16 = 1u << 10;       // 16 address bits on the SPI part
constexpr uint32_t kEecdSizeShift = 11;          // bits 14:11, words = 2^min(field + 6, 15)
constexpr uint32_t kEecdErrorShift = 15;         // bits 17:15 bit-bang access errors
constexpr uint32_t kEecdClearErrors = 1u << 18;  // write 1: clear bits 15-17
constexpr uint32_t kEecdFlashPresent = 1u << 19;
constexpr uint32_t kEecdFlashUpdate = 1u << 23;
constexpr uint32_t kEecdFlashUpdateDone = 1u << 26;

// CTRL_EXT
constexpr uint32_t kCtrlExtReload = 1u << 13;  // reload the MAC address from the NVM

// RAH
constexpr uint32_t kRahValid = 1u << 31;

// EEMNGCTL
constexpr uint32_t kEemngctlConfigDone = 1u << 18;

}  // namespace sim::onegig
