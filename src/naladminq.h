// The admin-queue command descriptor that the firmware of the E810 and of the
// X710 family both speak, with the byte accessors and the default fill their
// hardware code shares. Only the descriptor is common: each family keeps its
// own queues, opcodes and return codes.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Admin-queue descriptor (hardware format, little-endian, 32 bytes).
#pragma pack(push, 1)
struct ice_aq_desc {
  uint16_t flags;
  uint16_t opcode;
  uint16_t datalen;
  uint16_t retval;
  uint32_t cookie_high;
  uint32_t cookie_low;
  uint8_t params[16];  // descriptor bytes 16-31, laid out per command
};
#pragma pack(pop)
static_assert(sizeof(ice_aq_desc) == 32, "ice_aq_desc is a hardware format");

constexpr uint16_t ICE_AQ_FLAG_DD = 0x0001;
constexpr uint16_t ICE_AQ_FLAG_CMP = 0x0002;
constexpr uint16_t ICE_AQ_FLAG_ERR = 0x0004;
constexpr uint16_t ICE_AQ_FLAG_LB = 0x0200;
constexpr uint16_t ICE_AQ_FLAG_RD = 0x0400;
constexpr uint16_t ICE_AQ_FLAG_BUF = 0x1000;
constexpr uint16_t ICE_AQ_FLAG_SI = 0x2000;
constexpr uint16_t ICE_AQ_LG_BUF = 512;  // buffers above this carry ICE_AQ_FLAG_LB

// Descriptor bytes are numbered as the command tables number them (16-31 are
// the parameters); these keep the byte arithmetic in one place.
inline uint8_t ice_desc_u8(const ice_aq_desc *d, unsigned byte) { return d->params[byte - 16]; }
inline void ice_desc_set_u8(ice_aq_desc *d, unsigned byte, uint8_t v) { d->params[byte - 16] = v; }
inline uint16_t ice_desc_u16(const ice_aq_desc *d, unsigned byte) {
  return (uint16_t)(d->params[byte - 16] | (d->params[byte - 15] << 8));
}
inline void ice_desc_set_u16(ice_aq_desc *d, unsigned byte, uint16_t v) {
  d->params[byte - 16] = (uint8_t)v;
  d->params[byte - 15] = (uint8_t)(v >> 8);
}
inline uint32_t ice_desc_u32(const ice_aq_desc *d, unsigned byte) {
  return (uint32_t)ice_desc_u16(d, byte) | ((uint32_t)ice_desc_u16(d, byte + 2) << 16);
}
inline void ice_desc_set_u32(ice_aq_desc *d, unsigned byte, uint32_t v) {
  ice_desc_set_u16(d, byte, (uint16_t)v);
  ice_desc_set_u16(d, byte + 2, (uint16_t)(v >> 16));
}

// A direct command: zeroed, the opcode set, and the "solicited interrupt" flag
// the firmware expects on every command the driver side sends.
void ice_fill_default_direct_desc(ice_aq_desc *desc, uint16_t opcode);

// The debug print of the families' hardware code: the formatted text goes
// out through NalDebugPrint under the hardware-code mask 0x40.
void _NalAdminQueueDebugPrintV(const char *format, va_list args);
