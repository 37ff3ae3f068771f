// Register map of the simulated X710/XL710/XXV710 controller (byte offsets
// into BAR 0; the driver maps the first 4 MiB).
//
// Every PCI function has its own copy of the per-function registers (PF
// number, port index, the PF and Tools admin-queue register sets); the NVM
// registers describe the one NVM that all functions share.
//
//   offset      name                  reset value / behaviour
//   0x09C000    PF number             bits 2:0 = the function's PF (read-only)
//   0x1C0480    port index            bits 1:0 = the function's port
//   0x0B6100    NVM size              bits 7:5 shadow-RAM size code (6: 32768
//                                     words; the "sr-size" fault changes it,
//                                     and the shadow RAM then holds that many
//                                     words: GLNVM_SRCTL reads 0xFFFF and
//                                     ignores writes past them, the NVM update
//                                     refuses them)
//   0x0B6104    flash identification  bytes 0-1 manufacturer and device type
//   0x0B6108    flash access          bit 6 not blank (clear on a blank NVM);
//                                     bit 4 software request, bit 5 grant,
//                                     bits 0-3 bit-bang lines (clock, select,
//                                     data out, data in), bit 30 busy,
//                                     bits 18-28 sector with bit 29 erase,
//                                     bit 31 erase all (x710_flash.h)
//   0x0B6110    GLNVM_SRCTL           bits 28:14 word address, bit 29 write,
//                                     bit 30 start, bit 31 done (set at reset)
//   0x0B6114    GLNVM_SRDATA          bits 31:16 word read, 15:0 word to write
//   0x0B6120    flash command         (offset AND 0xFFFFFF) | 0x5000000:
//                                     program one byte
//   0x0B6124    flash data/status     byte to program; bit 31 ready, bits 27
//                                     and 30 clear when idle
//   0x078E8C    firmware debug        bit 0 debug firmware (0); bit 1 writable
//   0x0881BC    timer                 free-running, microseconds of the clock
//   0x09C4F8    Tools PF              bits 3:0 written by the driver
//   0x0BE484    flash BAR control     0 (the flash is not mapped into BAR 0)
//                                     unless preset; bit 3 exposed, bits 6-8
//                                     window code (x710_flash.h)
//   0x1C0400    PF queue allocation   valid (bit 31), 64 queues per PF: first
//                                     64 x PF (bits 10:0), last (bits 26:16)
//   0x0BE494    interrupt counts      bits 12:2 = 129 PF vectors, 23:13 = 0 VF
//   0x083048    firmware state        bits 23:16; 0 unless preset ("registers":
//                                     11, 12, 48-51 are the recovery states)
//   MDIO, PHY addresses, link status, LED pins, per-port MAC registers:
//                                     x710_link.h
//   0x1E2140    maximum frame         0x26000000 (bits 31:16 = 9728)
//   0x0B8120+4i port present          bit 0 clear for ports that exist (i < ports)
//   0x0B8180, 0x0B8188, 0x0B6008, 0x0B8190, 0x092400   resets (x710_reset.h)
//   0x0BE4A8    PF number extension   0
//   0x1C0AB4    device status         0x00000001 (read through the CSR window)
//
//   Admin-queue register sets (send: bal, bah, len, head, tail; receive the
//   same), read-write with the firmware moving the heads:
//   PF      send 0x80000/0x80100/0x80200/0x80300/0x80400,
//           receive 0x80080/0x80180/0x80280/0x80380/0x80480
//   Tools   PF + 0x40 (send 0x80040..., receive 0x800C0...)
//   len: bits 9:0 entries, bit 31 enable, bit 30 critical error (send only).
//
// Any other register reads 0 and ignores writes; such accesses are counted.
#pragma once

#include <cstdint>

#include "sim/models/common/aq_desc.h"
#include "sim/models/common/aq_faults.h"

namespace sim::x710 {

// Registers, then the flash window: at most 8 MiB at 0x800000.
constexpr uint64_t kBar0Size = 0x1000000;
constexpr uint64_t kMsixBarSize = 0x8000;
constexpr int kMsixBar = 3;
constexpr uint32_t kRegisterSpace = 0x400000;

constexpr uint32_t kRegPfNumber = 0x9C000;
constexpr uint32_t kRegPortIndex = 0x1C0480;
constexpr uint32_t kRegNvmSize = 0xB6100;
constexpr uint32_t kRegFlashId = 0xB6104;
constexpr uint32_t kRegFlashAccess = 0xB6108;
constexpr uint32_t kRegSrCtl = 0xB6110;
constexpr uint32_t kRegSrData = 0xB6114;
constexpr uint32_t kRegFlashCommand = 0xB6120;
constexpr uint32_t kRegFlashData = 0xB6124;
constexpr uint32_t kRegFwDebug = 0x78E8C;
constexpr uint32_t kRegTimer = 0x881BC;
constexpr uint32_t kRegToolsPf = 0x9C4F8;
constexpr uint32_t kRegFlashExposure = 0xBE484;
constexpr uint32_t kRegQueueAllocation = 0x1C0400;
constexpr uint32_t kQueueAllocationValid = 1u << 31;
constexpr uint32_t kQueuesPerPf = 64;
constexpr uint32_t kRegInterruptCounts = 0xBE494;
constexpr uint32_t kInterruptCountsValue = 129u << 2;
constexpr uint32_t kRegMaxFrame = 0x1E2140;
constexpr uint32_t kRegPortPresentBase = 0xB8120;
constexpr uint32_t kPortPresentCount = 4;
constexpr uint32_t kRegResetDelay = 0xB8180;
constexpr uint32_t kRegResetInProgress = 0xB8188;
constexpr uint32_t kRegModulesReady = 0xB6008;
constexpr uint32_t kRegResetTrigger = 0xB8190;
constexpr uint32_t kRegPfNumberExtension = 0xBE4A8;
constexpr uint32_t kRegDeviceStatus = 0x1C0AB4;

// NVM size register.
constexpr uint32_t kNvmSizeShift = 5;
constexpr uint32_t kNvmSizeMask = 7;
constexpr uint32_t kDefaultSrSizeCode = 6;  // 512 << 6 = 32768 words

// The shadow-RAM size code the NVM reports (the "sr-size" fault changes it)
// and the words it serves: words from there on are not in the shadow RAM.
inline uint32_t SrSizeCode(const aq::FaultSet &faults) {
  const aq::Fault *f = faults.Find(aq::FaultKind::kSrSize);
  return f ? f->code : kDefaultSrSizeCode;
}
inline uint32_t SrWords(const aq::FaultSet &faults) { return 512u << SrSizeCode(faults); }

// Flash access register.
constexpr uint32_t kFlashClock = 1u << 0;
constexpr uint32_t kFlashSelect = 1u << 1;
constexpr uint32_t kFlashDataOut = 1u << 2;
constexpr uint32_t kFlashDataIn = 1u << 3;
constexpr uint32_t kFlashRequest = 1u << 4;
constexpr uint32_t kFlashGrant = 1u << 5;
constexpr uint32_t kFlashNotBlank = 1u << 6;
constexpr uint32_t kFlashSectorShift = 18;
constexpr uint32_t kFlashSectorMask = 0x7FF;
constexpr uint32_t kFlashSectorErase = 1u << 29;
constexpr uint32_t kFlashBusy = 1u << 30;
constexpr uint32_t kFlashEraseAll = 1u << 31;

// Flash BAR control.
constexpr uint32_t kBarExposed = 1u << 3;
constexpr uint32_t kBarPlacementShift = 4;
constexpr uint32_t kBarPlacementMask = 3;
constexpr uint32_t kBarPlacementHigh = 2;
constexpr uint32_t kBarCodeShift = 6;
constexpr uint32_t kBarCodeMask = 7;
constexpr uint32_t kBarCodeHigh = 7;
constexpr uint32_t kBarWritable = 0x1F0;  // bits 4-8
constexpr uint64_t kWindowLow = 0x400000;
constexpr uint64_t kWindowHigh = 0x800000;
constexpr uint64_t kWindowUnit = 0x10000;

// GLNVM_SRCTL.
constexpr uint32_t kSrCtlAddressShift = 14;
constexpr uint32_t kSrCtlAddressMask = 0x7FFF;
constexpr uint32_t kSrCtlWrite = 1u << 29;
constexpr uint32_t kSrCtlStart = 1u << 30;
constexpr uint32_t kSrCtlDone = 1u << 31;
constexpr uint32_t kSrDataReadShift = 16;

// Flash byte programming.
constexpr uint32_t kFlashCommandProgram = 0x5000000;
constexpr uint32_t kFlashCommandOffsetMask = 0xFFFFFF;
constexpr uint32_t kFlashDataReady = 1u << 31;

constexpr uint32_t kMaxFrameValue = 0x26000000;
constexpr uint32_t kResetDelayValue = 1;
constexpr uint32_t kModulesReadyValue = 0x18;
constexpr uint32_t kDeviceStatusValue = 0x00000001;

// Configuration-space window onto the registers (dwords 38 and 39).
constexpr uint32_t kCsrWindowAddress = 38 * 4;
constexpr uint32_t kCsrWindowData = 39 * 4;
constexpr uint32_t kCsrWindowEnable = 1u << 31;

// Admin-queue register sets.
constexpr aq::RingRegs kPfSend = {0x80000, 0x80100, 0x80200, 0x80300, 0x80400};
constexpr aq::RingRegs kPfReceive = {0x80080, 0x80180, 0x80280, 0x80380, 0x80480};
constexpr aq::RingRegs kToolsSend = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440};
constexpr aq::RingRegs kToolsReceive = {0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};

// What another agent's Tools queue shows (the "foreign-tools-queue" fault).
constexpr uint64_t kForeignRingBase = 0x00000001FEED0000ull;
constexpr uint32_t kForeignRingLen = aq::kLenEnable | 32;

}  // namespace sim::x710
