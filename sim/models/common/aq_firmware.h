// What the firmware of the firmware-queue controllers (E810, X710) has in
// common: the command a transport hands over and the answer it takes back,
// the interface a transport calls, the NVM resource lock shared by all
// functions of a controller, capability elements and completion events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_desc.h"

namespace sim::aq {

enum class Transport { kRing, kCsr };

struct Command {
  uint32_t function = 0;  // index of the function the command came from
  Transport transport = Transport::kRing;
  AqDesc desc;                // as the driver sent it
  std::vector<uint8_t> data;  // the buffer's bytes when the firmware reads it (0x0400)
};

struct Answer {
  AqDesc desc;               // the request with the answer's parameters and retval
  std::vector<uint8_t> out;  // data for the driver's buffer
  bool has_out = false;
  // The datalen the answer reports; absent: the bytes copied into the buffer
  // (when there is data) or the request's datalen.
  bool has_datalen = false;
  uint16_t datalen = 0;
  bool has_event = false;
  AqDesc event;  // completion event for the receive ring
  uint64_t event_delay_us = 0;
};

// The firmware as a transport sees it.
class CommandProcessor {
 public:
  virtual ~CommandProcessor() = default;
  // Called when a transport takes a command: counts it and returns how long
  // the firmware works on it before answering.
  virtual uint64_t Accept(const AqDesc &desc, Transport transport) = 0;
  virtual Answer Execute(const Command &command, uint64_t now_us) = 0;
  // A firmware that did not start (no valid NVM image) takes no command.
  virtual bool Running() const { return true; }
};

// "0x0703": the key of the per-opcode statistics.
std::string OpcodeKey(uint16_t opcode);

// One 32-byte capability element: ID u16, major u8, minor u8, number,
// logical ID, physical ID (u32 each), 16 reserved bytes.
struct Capability {
  uint16_t id;
  uint32_t number, logical, physical;
  uint8_t major = 1;  // the element's major version
};
constexpr uint32_t kCapElementBytes = 32;
std::vector<uint8_t> CapabilityElements(const std::vector<Capability> &caps);

// A completion event for the receive ring: the opcode, done/complete (and
// error when `retval` is non-zero) and parameter bytes 16-23 of `request`.
AqDesc CompletionEvent(const AqDesc &request, uint16_t retval);

// The NVM resource: one holder among the functions of a controller at a time,
// held until released or until its hold time runs out on the virtual clock.
class ResourceLock {
 public:
  enum class Result { kGranted, kHeldByOther };
  // Grants (or renews for the holder) for `hold_ms`; otherwise answers the
  // milliseconds the current holder has left (at least 1).
  Result Request(uint32_t function, uint16_t access, uint32_t hold_ms, uint64_t now_us, uint32_t *left_ms);
  // False when another function holds it; releasing a free lock is harmless.
  bool Release(uint32_t function, uint64_t now_us);
  bool Holds(uint32_t function, uint16_t access, uint64_t now_us);
  void Reset() {
    holder_ = -1;
    access_ = 0;
    expiry_us_ = 0;
  }
  int holder() const { return holder_; }

 private:
  void Expire(uint64_t now_us);
  int holder_ = -1;
  uint16_t access_ = 0;
  uint64_t expiry_us_ = 0;
};

}  // namespace sim::aq
