// Register map of the simulated E810 controller (byte offsets into BAR 0).
//
// Every PCI function has its own copy of the per-function registers (PF
// number, the control-queue register sets, the CSR mailbox); the NVM status
// registers describe the one NVM that all functions share.
//
//   offset      name                  reset value / behaviour
//   0x09E880    PF number             bits 2:0 = the function's PF (read-only)
//   0x0B6100    flash status          bit 0 NVM present, bits 7:5 shadow-RAM size
//                                     code (6: 32768 words), bit 8 bank 1 valid
//                                     (follows the flash), bit 25 shadow RAM
//                                     ready: 0x020000C1 with bank 0 valid
//   0x0B6108    flash access          0x00000040: bit 6 set = flash not blank
//   0x075750    firmware debug        0 (bit 0 would mean debug firmware)
//   0x09DE74    flash exposure        0: the flash is not mapped into the BAR
//   0x083048    firmware state        0: bits 23:16 give the recovery state
//   0x0B6134    firmware mode         0
//   0x09E9AC    switch-mode revision  0
//   0x0B8180    reset delay field     0
//   0x0B8188    reset in progress     0
//   0x0B6008    reset done            0x33B: every reset stage done
//   0x091000    PF reset trigger      bit 0 self-clearing
//   0x0B8190    global reset trigger  bits 2:0 self-clearing
//   0x0B820C    port configuration    0
//   0x0B826C    scheduler clock       0
//   0x1D2400+4p PF port number        p
//   0x2300F0    sideband enable       0xFF (read-write)
//
//   Control-queue register sets (send: bal, bah, len, head, tail; receive
//   the same), each read-write with the firmware moving the heads:
//   admin        send 0x80000/0x80100/0x80200/0x80300/0x80400,
//                receive 0x80080/0x80180/0x80280/0x80380/0x80480
//   Tools        admin + 0x40 (send 0x80040..., receive 0x800C0...)
//   type 6 / 7   Tools + 4 / + 8
//   sideband     send 0x22FC00/0x22FC80/0x22FD00/0x22FD80/0x22FE00,
//                receive 0x22FE80/0x22FF00/0x22FF80/0x230000/0x230080
//   type 2       send 0x22E100/0x22E180/0x22E200/0x22E280/0x22E300,
//                receive 0x22E380/0x22E400/0x22E480/0x22E500/0x22E580
//   type 8       send 0x2300C0/0x2300C4/0x2300C8/0x2300CC/0x2300D0,
//                receive 0x2300D4/0x2300D8/0x2300DC/0x2300E0/0x2300E4
//   type 9       send 0x22E638/0x22E63C/0x22E640/0x22E644/0x22E648,
//                receive 0x22E64C/0x22E650/0x22E654/0x22E658/0x22E65C
//   len: bits 9:0 entries, bit 31 enable, bit 30 critical error (read-only,
//   set by the firmware); head: bits 9:0.
//
//   CSR mailbox (the Tools queue on PCI revision 1 or later):
//   0x81000-0x81FFC  data window (1024 dwords)
//   0x82000-0x8201C  command descriptor (also the claim word; 0xFFFFFFFF free)
//   0x82020-0x8203C  response descriptor
//   0x82040          control: bit 1 request (driver sets, firmware clears),
//                    bit 2 accepted / in-place answer, bit 3 answer at 0x82020
//   0x82044          enable: 0x00000001 when the mailbox exists (read-only)
//
// Any other register reads 0 and ignores writes; such accesses are counted.
#pragma once

#include <cstdint>

#include "sim/models/common/aq_desc.h"

namespace sim::e810 {

constexpr uint64_t kBar0Size = 0x2000000;     // 32 MiB: the driver maps the first 8 MiB
constexpr uint64_t kFlashWindow = 0x1000000;  // registers below, the exposed flash from here
constexpr uint32_t kFlashExposed = 1u << 3;

constexpr uint32_t kRegPfNumber = 0x9E880;
constexpr uint32_t kRegFlashStatus = 0xB6100;
constexpr uint32_t kRegFlashAccess = 0xB6108;
constexpr uint32_t kRegFwDebug = 0x75750;

// Flash controller.
constexpr uint32_t kRegFlashCtl = 0xB7020;
constexpr uint32_t kRegFlashResult = 0xB7024;
constexpr uint32_t kRegFlashCommand = 0xB70F4;
constexpr uint32_t kRegFlashAddress = 0xB70F8;
constexpr uint32_t kRegFlashCount = 0xB70FC;
constexpr uint32_t kRegFlashWriteWindow = 0xB7100;
constexpr uint32_t kRegFlashReadWindow = 0xB7300;
constexpr uint32_t kFlashCtlBusy = 0x80000000u;
constexpr uint32_t kFlashCmdRead = 0x11000;
constexpr uint32_t kFlashCmdWrite = 0x21000;
constexpr uint32_t kFlashCmdErase = 0x41000;
constexpr uint32_t kFlashEraseCount = 16;
constexpr uint32_t kFlashSector = 4096;
constexpr uint32_t kFlashResultError = 0x80000000u;
constexpr uint32_t kFlashResultSizeMismatch = 0x40000000u;
constexpr uint32_t kRegFlashExposure = 0x9DE74;
constexpr uint32_t kRegFwState = 0x83048;
constexpr uint32_t kRegFwMode = 0xB6134;
constexpr uint32_t kRegSwitchRevision = 0x9E9AC;
constexpr uint32_t kRegResetDelay = 0xB8180;
constexpr uint32_t kRegResetInProgress = 0xB8188;
constexpr uint32_t kRegResetDone = 0xB6008;
constexpr uint32_t kRegPfReset = 0x91000;
constexpr uint32_t kRegGlobalReset = 0xB8190;
constexpr uint32_t kRegPortConfig = 0xB820C;
constexpr uint32_t kRegSchedClock = 0xB826C;
constexpr uint32_t kRegPortNumberBase = 0x1D2400;
constexpr uint32_t kRegSidebandEnable = 0x2300F0;
constexpr uint32_t kRegLinkStatus = 0x1E47A0;  // bit 30 link up, bits 29:26 speed

// Flash status bits.
constexpr uint32_t kFlashStatusPresent = 1u << 0;
constexpr uint32_t kFlashStatusSizeShift = 5;
constexpr uint32_t kFlashStatusBank1Valid = 1u << 8;
constexpr uint32_t kFlashStatusSrReady = 1u << 25;
constexpr uint32_t kFlashSizeCode32K = 6;  // 512 << 6 = 32768 words
constexpr uint32_t kFlashAccessNotBlank = 1u << 6;
constexpr uint32_t kResetDoneAll = 0x33B;

// Control-queue register sets.
enum class QueueKind : uint8_t { kAdmin, kTools, kType6, kType7, kSideband, kType2, kType8, kType9 };
constexpr int kQueueKinds = 8;

using aq::RingRegs;
struct QueueRegs {
  QueueKind kind;
  RingRegs send, receive;
};

// clang-format off
constexpr QueueRegs kQueueRegs[kQueueKinds] = {
    {QueueKind::kAdmin, {0x80000, 0x80100, 0x80200, 0x80300, 0x80400}, {0x80080, 0x80180, 0x80280, 0x80380, 0x80480}},
    {QueueKind::kTools, {0x80040, 0x80140, 0x80240, 0x80340, 0x80440}, {0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0}},
    {QueueKind::kType6, {0x80044, 0x80144, 0x80244, 0x80344, 0x80444}, {0x800C4, 0x801C4, 0x802C4, 0x803C4, 0x804C4}},
    {QueueKind::kType7, {0x80048, 0x80148, 0x80248, 0x80348, 0x80448}, {0x800C8, 0x801C8, 0x802C8, 0x803C8, 0x804C8}},
    {QueueKind::kSideband,
     {0x22FC00, 0x22FC80, 0x22FD00, 0x22FD80, 0x22FE00},
     {0x22FE80, 0x22FF00, 0x22FF80, 0x230000, 0x230080}},
    {QueueKind::kType2,
     {0x22E100, 0x22E180, 0x22E200, 0x22E280, 0x22E300},
     {0x22E380, 0x22E400, 0x22E480, 0x22E500, 0x22E580}},
    {QueueKind::kType8,
     {0x2300C0, 0x2300C4, 0x2300C8, 0x2300CC, 0x2300D0},
     {0x2300D4, 0x2300D8, 0x2300DC, 0x2300E0, 0x2300E4}},
    {QueueKind::kType9,
     {0x22E638, 0x22E63C, 0x22E640, 0x22E644, 0x22E648},
     {0x22E64C, 0x22E650, 0x22E654, 0x22E658, 0x22E65C}},
};
// clang-format on

using aq::kHeadMask;
using aq::kLenCritical;
using aq::kLenEnable;
using aq::kLenEntriesMask;

// CSR mailbox.
constexpr uint32_t kCsrWindow = 0x81000;
constexpr uint32_t kCsrWindowBytes = 4096;
constexpr uint32_t kCsrCommand = 0x82000;
constexpr uint32_t kCsrResponse = 0x82020;
constexpr uint32_t kCsrControl = 0x82040;
constexpr uint32_t kCsrEnable = 0x82044;
constexpr uint32_t kCsrControlRequest = 1u << 1;
constexpr uint32_t kCsrControlAccepted = 1u << 2;
constexpr uint32_t kCsrControlAnswered = 1u << 3;
constexpr uint32_t kCsrFree = 0xFFFFFFFF;
constexpr uint32_t kCsrClaim = 0xBABABABA;

}  // namespace sim::e810
