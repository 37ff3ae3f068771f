// The 32-byte admin command descriptor of the firmware-queue controllers
// (E810, X710) as their firmware reads and writes it (little-endian), the
// descriptor flags and the ring register layout both families share.
#pragma once

#include <cstdint>
#include <cstring>

namespace sim::aq {

struct AqDesc {
  uint8_t bytes[32] = {};

  uint8_t U8(int at) const { return bytes[at]; }
  uint16_t U16(int at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
  uint32_t U32(int at) const {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
  }
  void SetU8(int at, uint8_t v) { bytes[at] = v; }
  void SetU16(int at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void SetU32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  uint16_t flags() const { return U16(0); }
  uint16_t opcode() const { return U16(2); }
  uint16_t datalen() const { return U16(4); }
  uint16_t retval() const { return U16(6); }
  // Bytes 24-27 hold bits 63-32 of the buffer's device address, 28-31 bits 31-0.
  uint64_t buffer_address() const { return (static_cast<uint64_t>(U32(24)) << 32) | U32(28); }
  void set_flags(uint16_t v) { SetU16(0, v); }
  void set_opcode(uint16_t v) { SetU16(2, v); }
  void set_datalen(uint16_t v) { SetU16(4, v); }
  void set_retval(uint16_t v) { SetU16(6, v); }
};
static_assert(sizeof(AqDesc) == 32);

// The generic commands: both families' firmware answers them at these
// opcodes (each in its own way), and the resource request names the NVM and
// the access alike.
namespace generic {
constexpr uint16_t kOpGetVersion = 0x0001;
constexpr uint16_t kOpQueueShutdown = 0x0003;
constexpr uint16_t kOpSetPfContext = 0x0004;
constexpr uint16_t kOpRequestResource = 0x0008;
constexpr uint16_t kOpReleaseResource = 0x0009;
constexpr uint16_t kOpListFunctionCaps = 0x000A;
constexpr uint16_t kOpListDeviceCaps = 0x000B;

constexpr uint16_t kResourceNvm = 1;
constexpr uint16_t kAccessRead = 1;
constexpr uint16_t kAccessWrite = 2;
}  // namespace generic

constexpr uint32_t kDescBytes = 32;

// Descriptor flags.
constexpr uint16_t kFlagDone = 0x0001;
constexpr uint16_t kFlagComplete = 0x0002;
constexpr uint16_t kFlagError = 0x0004;
constexpr uint16_t kFlagLargeBuffer = 0x0200;
constexpr uint16_t kFlagReadBuffer = 0x0400;  // the firmware reads the buffer
constexpr uint16_t kFlagBuffer = 0x1000;
constexpr uint16_t kFlagDefault = 0x2000;  // set in every command by the default fill

// A descriptor the firmware is done with: `flags` (the request's) with done
// and complete, and error when it carries a return code.
inline void MarkDone(AqDesc *desc, uint16_t flags) {
  desc->set_flags(static_cast<uint16_t>(flags | kFlagDone | kFlagComplete | (desc->retval() ? kFlagError : 0)));
}

// Firmware return codes (retval) both families use. All stay below 0x100:
// the drivers keep only the low 8 bits.
constexpr uint16_t kRcOk = 0;
constexpr uint16_t kRcEperm = 1;    // no permission: a read-only word, a resource held by another
constexpr uint16_t kRcEnoent = 2;   // no such element
constexpr uint16_t kRcEnomem = 9;   // buffer too small (the needed size returned)
constexpr uint16_t kRcEacces = 10;  // NVM change without the write hold
constexpr uint16_t kRcEbusy = 12;
constexpr uint16_t kRcEinval = 14;  // bad argument
constexpr uint16_t kRcEnosys = 17;  // opcode the firmware does not implement
constexpr uint16_t kRcEfault = 20;  // the buffer could not be reached

// One ring's registers (byte offsets into BAR 0): base low/high, length,
// head, tail. len: bits 9:0 entries, bit 31 enable, bit 30 critical error
// (set by the firmware); head and tail: bits 9:0.
struct RingRegs {
  uint32_t bal, bah, len, head, tail;
};

constexpr uint32_t kLenEntriesMask = 0x3FF;
constexpr uint32_t kLenEnable = 0x80000000;
constexpr uint32_t kLenCritical = 0x40000000;
constexpr uint32_t kHeadMask = 0x3FF;

}  // namespace sim::aq
