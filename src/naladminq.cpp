// What the E810 and X710 hardware code share of the admin queue: the
// descriptor, the rings' DMA blocks and the hand-over of a received event.
#include "src/naladminq.h"

#include <stdio.h>
#include <string.h>

#include "src/device_dma.h"
#include "src/efi2/nalos.h"

namespace {
// Prepares default commands, provides and releases DMA blocks, and passes received events on. The
// record made by _NalAqEventInto borrows the caller's buffer, and _NalAqDeliverEvent later copies
// the message out of it, so that buffer must outlive the record. Nothing is kept here between
// calls.
constexpr NAL_DEBUG_MASK kHardwareCodeDebugMask = 0x40;
}  // namespace

void ice_fill_default_direct_desc(ice_aq_desc *desc, uint16_t opcode) {
  memset(desc, 0, sizeof(*desc));
  desc->opcode = opcode;
  desc->flags = ICE_AQ_FLAG_SI;
}

void _NalAdminQueueDebugPrintV(const char *format, va_list args) {
  // Text beyond 511 characters is cut off; vsnprintf still terminates it.
  char text[512];
  vsnprintf(text, sizeof(text), format, args);
  NalDebugPrint(kHardwareCodeDebugMask, "%s", text);
}

void *_NalAqDmaAlloc(NAL_ADAPTER_HANDLE Handle, NAL_AQ_DMA_MEM *mem, uint32_t size, uint32_t alignment) {
  uint64_t pa = 0;
  void *va = NalAllocateDeviceDmaMemory(Handle, size, alignment, &pa, __FILE__, __LINE__);
  if (!va) return nullptr;
  memset(va, 0, size);
  mem->va = va;
  mem->pa = pa;
  mem->size = size;
  return va;
}

void _NalAqDmaFree(NAL_ADAPTER_HANDLE Handle, NAL_AQ_DMA_MEM *mem) {
  if (mem->va) NalFreeDeviceDmaMemory(Handle, mem->va, __FILE__, __LINE__);
  // Clearing va makes a second free of the same record harmless.
  memset(mem, 0, sizeof(*mem));
}

NAL_AQ_EVENT_INFO _NalAqEventInto(uint8_t *buffer, uint16_t size) {
  NAL_AQ_EVENT_INFO event;
  memset(&event, 0, sizeof(event));
  event.buf_len = size;
  event.msg_buf = buffer;
  return event;
}

void _NalAqDeliverEvent(NAL_AQ_EVENT_INFO *event, uint16_t pending, void *Descriptor, void *Data, uint32_t DataSize,
                        uint32_t *Pending) {
  if (Data && DataSize) {
    uint32_t n = event->msg_len < DataSize ? event->msg_len : DataSize;
    memcpy(Data, event->msg_buf, n);
    // Set before the descriptor is copied out, so the caller sees the delivered length: a 300-byte
    // message into 128 bytes gives 128. Without Data the received length stays.
    event->desc.datalen = (uint16_t)n;
  }
  memcpy(Descriptor, &event->desc, sizeof(event->desc));
  if (Pending) *Pending = pending;
}
