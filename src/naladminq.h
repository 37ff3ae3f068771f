// The admin-queue command descriptor that the firmware of the E810 and of the
// X710 family both speak, with the byte accessors and the default fill their
// hardware code shares, and the ring and event records both run it on. Each
// family keeps its own queue code, opcodes and return codes.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "src/base/naltypes.h"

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

// Descriptor bytes are numbered from the descriptor's first byte (16-31 are
// the parameters), as every command's field offsets here are; these keep the
// byte arithmetic in one place.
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

// ---------------------------------------------------------------------------
// Rings and events.

// A DMA block of the queue code: its address for the code, its bus address
// for the controller, and its size.
struct NAL_AQ_DMA_MEM {
  void *va;
  uint64_t pa;
  uint32_t size;
};

// One ring of an admin queue, send or receive. `CommandDetails` is the
// family's record of a sent command, one per send descriptor; the length
// register masks are the E810's and stay zero on the X710.
template <typename CommandDetails>
struct NAL_AQ_RING {
  NAL_AQ_DMA_MEM *dma_head;  // buffer records, one per descriptor
  NAL_AQ_DMA_MEM desc_buf;   // the descriptors
  CommandDetails *cmd_buf;   // send ring only
  NAL_AQ_DMA_MEM *r_bi;      // buffer records as the algorithms use them
  uint16_t count;            // descriptors while up, 0 while down
  uint16_t next_to_use;
  uint16_t next_to_clean;
  uint32_t head, tail, len, bah, bal;
  uint32_t len_mask, len_ena_mask, len_crit_mask, head_mask;
};

// One event taken off a receive ring: its descriptor, and its message copied
// to `msg_buf` (room for `buf_len` bytes; the firmware sent `msg_len`).
struct NAL_AQ_EVENT_INFO {
  ice_aq_desc desc;
  uint16_t msg_len;
  uint16_t buf_len;
  uint8_t *msg_buf;
};

// A zero-filled DMA block of `size` bytes for the adapter's controller, or
// nullptr (and `mem` untouched) when there is none.
void *_NalAqDmaAlloc(NAL_ADAPTER_HANDLE Handle, NAL_AQ_DMA_MEM *mem, uint32_t size, uint32_t alignment);
// Gives the block back (if any) and clears `mem`.
void _NalAqDmaFree(NAL_ADAPTER_HANDLE Handle, NAL_AQ_DMA_MEM *mem);

// An empty event record whose message goes to `buffer` (none: nullptr, 0).
NAL_AQ_EVENT_INFO _NalAqEventInto(uint8_t *buffer, uint16_t size);

// Hands a received event to the caller of a receive slot: as much of its
// message as `Data` takes (the descriptor's length then says how much), its
// descriptor, and how many events the ring still holds.
void _NalAqDeliverEvent(NAL_AQ_EVENT_INFO *event, uint16_t pending, void *Descriptor, void *Data, uint32_t DataSize,
                        uint32_t *Pending);

// The debug print of the families' hardware code: the formatted text goes
// out through NalDebugPrint under the hardware-code mask 0x40.
void _NalAdminQueueDebugPrintV(const char *format, va_list args);
