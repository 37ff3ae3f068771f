// The E810 hardware code's view of the NAL: registers through the module's
// register slots, memory and DMA blocks through the NAL allocators, waits
// through the NAL delays, debug text through the masked debug print.
#include "adapters/module7/ice_osdep.h"

#include <stdio.h>
#include <string.h>

#include "adapters/module7/ice_i.h"
#include "src/adapter_i.h"
#include "src/efi2/nalos.h"

namespace {
constexpr NAL_DEBUG_MASK kIceDebugMask = NAL_DEBUG_HARDWARE_CODE;
constexpr uint32_t kDmaAlignment = 4096;
}  // namespace

uint32_t rd32(ice_hw *hw, uint32_t reg) {
  // Starting at zero gives a defined result even when the read stores nothing. The status of the
  // access is not passed on to the caller.
  uint32_t value = 0;
  _NalIceReadMacRegister32(hw->back, reg, &value);
  return value;
}

void wr32(ice_hw *hw, uint32_t reg, uint32_t value) { _NalIceWriteMacRegister32(hw->back, reg, value); }

void ice_usec_delay(ice_hw *hw, uint32_t us) {
  NalDelayMicroseconds(us);
  // A null hw is allowed: the wait still happens but is not counted.
  if (hw) hw->waited_us += us;
}

void ice_msec_delay(ice_hw *hw, uint32_t ms) {
  NalDelayMilliseconds(ms);
  // The cast comes before the multiplication because the product can exceed 32 bits: 5,000,000 ms
  // are 5,000,000,000 us.
  if (hw) hw->waited_us += (uint64_t)ms * 1000;
}

void *ice_malloc_at(ice_hw *, size_t size, const char *file, int line) {
  return NalAllocateMemory(size, file, (uint32_t)line);
}

void ice_free_at(ice_hw *, void *p, const char *file, int line) { NalFreeMemory(p, file, (uint32_t)line); }

void *ice_dma_alloc(ice_hw *hw, ice_dma_mem *mem, uint32_t size) {
  void *va = _NalAqDmaAlloc(hw->back, mem, size, kDmaAlignment);
  // A failed allocation leaves a cleared descriptor, so no stale address survives in mem.
  if (!va) memset(mem, 0, sizeof(*mem));
  return va;
}

void ice_dma_free(ice_hw *hw, ice_dma_mem *mem) { _NalAqDmaFree(hw->back, mem); }

// The two groups of kinds come from different allocators and the returned block does not record
// which. The caller has to remember the kind in order to release it properly. An unknown kind
// yields null.
void *ice_dup_mem(ice_hw *hw, const void *src, size_t size, int kind) {
  void *p = nullptr;
  switch (kind) {
    case ICE_NONDMA_TO_DMA:
    case ICE_DMA_TO_DMA: {
      uint64_t pa = 0;
      p = NalAllocateDeviceDmaMemory(hw->back, (uint32_t)size, kDmaAlignment, &pa, __FILE__, __LINE__);
      break;
    }
    case ICE_NONDMA_MEM:
    case ICE_DMA_TO_NONDMA:
      p = ice_malloc(hw, size);
      break;
    default:
      return nullptr;
  }
  // With a null src the new block is returned without a copy.
  if (p && src) memcpy(p, src, size);
  return p;
}

void *ice_memcpy(void *dst, const void *src, size_t n, int direction) {
  // The direction is checked for the range 0-3 but does not change how the bytes are copied.
  if (!dst || !src || direction < 0 || direction > 3) return nullptr;
  memcpy(dst, src, n);
  return dst;
}

void *ice_memset(void *p, int value, size_t n, int kind) {
  if (!p || kind < 0 || kind > 1) return nullptr;
  memset(p, value, n);
  return p;
}

void ice_debug_print(ice_hw *, uint32_t, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _NalAdminQueueDebugPrintV(format, args);
  va_end(args);
}

void ice_info_print(ice_hw *, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _NalAdminQueueDebugPrintV(format, args);
  va_end(args);
}

void ice_debug_hexdump(ice_hw *, uint32_t, uint32_t row_size, uint32_t group_size, const void *buf, uint32_t len) {
  // A zero row_size would keep the row loop from advancing. group_size is checked too, although it
  // does not affect the layout.
  if (!row_size || !group_size || !buf || !len) return;
  const uint8_t *bytes = (const uint8_t *)buf;
  char line[1024];
  for (uint32_t row = 0; row < len; row += row_size) {
    int used = snprintf(line, sizeof(line), "0x%04X : ", row);
    // Each byte takes five characters, and the margin of 8 leaves room for the last one. With a
    // four-digit offset a line holds at most 202 bytes; further bytes of a longer row are left
    // out.
    for (uint32_t i = row; i < len && i < row + row_size && used < (int)sizeof(line) - 8; i++)
      used += snprintf(line + used, sizeof(line) - (size_t)used, "0x%02X ", bytes[i]);
    NalDebugPrint(kIceDebugMask, "%s\n", line);
  }
}

void ice_list_init(ice_list_entry *head) {
  head->next = head;
  head->prev = head;
}

// A null next also counts as empty, which covers a zero-filled head that ice_list_init has not yet
// seen.
bool ice_list_empty(const ice_list_entry *head) { return head->next == head || head->next == nullptr; }

// The head must have been initialised, since its prev pointer is followed here.
void ice_list_add_tail(ice_list_entry *entry, ice_list_entry *head) {
  entry->prev = head->prev;
  entry->next = head;
  head->prev->next = entry;
  head->prev = entry;
}

void ice_list_del(ice_list_entry *entry) {
  // The null checks make a second removal of the same entry do nothing, because the first one
  // clears both links.
  if (entry->prev) entry->prev->next = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  entry->next = nullptr;
  entry->prev = nullptr;
}

uint32_t ice_count_bits8(uint32_t x) {
  uint32_t n = 0;
  // Each x &= x - 1 clears the lowest set bit, so the loop runs once per one bit: 0xB0, 0xA0,
  // 0x80, 0 gives 3. Bits above the low eight are masked off first.
  for (x &= 0xFF; x; x &= x - 1) n++;
  return n;
}

uint32_t ice_count_bits32(uint32_t x) {
  uint32_t n = 0;
  for (; x; x &= x - 1) n++;
  return n;
}
