/*
 * Builds the byte-level answers firmware code hands out and keeps the timed lock on the NVM
 * resource. The lock has no timer: Request, Release and Holds first call Expire with the caller's
 * clock, so a hold that ran out disappears when the lock is next used. Until then holder() still
 * names the old function.
 */
#include "sim/models/common/aq_firmware.h"

#include <algorithm>
#include <cstdio>

namespace sim::aq {

std::string OpcodeKey(uint16_t opcode) {
  char key[8];
  std::snprintf(key, sizeof key, "0x%04X", opcode);
  return key;
}

std::vector<uint8_t> CapabilityElements(const std::vector<Capability> &caps) {
  std::vector<uint8_t> out(caps.size() * kCapElementBytes, 0);
  for (size_t i = 0; i < caps.size(); ++i) {
    AqDesc e;  // same little-endian helpers, 32 bytes like an element
    e.SetU16(0, caps[i].id);
    e.SetU8(2, caps[i].major);
    e.SetU32(4, caps[i].number);
    e.SetU32(8, caps[i].logical);
    e.SetU32(12, caps[i].physical);
    std::copy(e.bytes, e.bytes + kCapElementBytes, out.begin() + static_cast<std::ptrdiff_t>(i * kCapElementBytes));
  }
  return out;
}

AqDesc CompletionEvent(const AqDesc &request, uint16_t retval) {
  AqDesc e;
  e.set_opcode(request.opcode());
  e.set_retval(retval);
  // MarkDone derives the error flag from the return code, so set_retval has to come first.
  MarkDone(&e, 0);
  for (int b = 16; b < 24; ++b) e.SetU8(b, request.U8(b));
  return e;
}

void ResourceLock::Expire(uint64_t now_us) {
  // A hold is over at its expiry time itself, not one microsecond later.
  if (holder_ >= 0 && now_us >= expiry_us_) holder_ = -1;
}

ResourceLock::Result ResourceLock::Request(uint32_t function, uint16_t access, uint32_t hold_ms, uint64_t now_us,
                                           uint32_t *left_ms) {
  Expire(now_us);
  if (holder_ >= 0 && holder_ != static_cast<int>(function)) {
    // Cannot wrap below zero, because Expire has just dropped any hold that is due. The result is
    // rounded up: 1500 us left are reported as 2 ms.
    const uint64_t left_us = expiry_us_ - now_us;
    *left_ms = static_cast<uint32_t>(std::max<uint64_t>(1, (left_us + 999) / 1000));
    return Result::kHeldByOther;
  }
  // The holder asking again renews its hold (and may change the access).
  holder_ = static_cast<int>(function);
  access_ = access;
  expiry_us_ = now_us + static_cast<uint64_t>(hold_ms) * 1000;
  *left_ms = hold_ms;
  return Result::kGranted;
}

bool ResourceLock::Release(uint32_t function, uint64_t now_us) {
  Expire(now_us);
  if (holder_ < 0) return true;
  if (holder_ != static_cast<int>(function)) return false;
  holder_ = -1;
  return true;
}

bool ResourceLock::Holds(uint32_t function, uint16_t access, uint64_t now_us) {
  Expire(now_us);
  // The access must match exactly: a write hold does not count as a read hold.
  return holder_ == static_cast<int>(function) && access_ == access;
}

}  // namespace sim::aq
