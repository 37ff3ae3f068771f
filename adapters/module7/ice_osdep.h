// What the E810 hardware code needs from the NAL: register access through the
// adapter, memory, DMA blocks, waits and the debug print. The descriptor and
// its default fill are the core's (src/naladminq.h), shared with the X710.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "adapters/module7/ice_type.h"

// Registers: 32-bit, byte offsets inside the adapter's register window.
uint32_t rd32(ice_hw *hw, uint32_t reg);
void wr32(ice_hw *hw, uint32_t reg, uint32_t value);

// Waits. Every wait of the hardware code goes through these, which also count
// the time in hw->waited_us so that loops bounded by elapsed time can tell.
void ice_usec_delay(ice_hw *hw, uint32_t us);
void ice_msec_delay(ice_hw *hw, uint32_t ms);

// Ordinary memory (zero-filled) through the NAL allocator.
void *ice_malloc_at(ice_hw *hw, size_t size, const char *file, int line);
void ice_free_at(ice_hw *hw, void *p, const char *file, int line);
#define ice_malloc(hw, size) ice_malloc_at((hw), (size), __FILE__, __LINE__)
#define ice_calloc(hw, n, size) ice_malloc_at((hw), (size_t)(n) * (size_t)(size), __FILE__, __LINE__)
#define ice_free(hw, p) ice_free_at((hw), (p), __FILE__, __LINE__)

// DMA-able blocks, 4096-byte aligned and physically contiguous.
void *ice_dma_alloc(ice_hw *hw, ice_dma_mem *mem, uint32_t size);
void ice_dma_free(ice_hw *hw, ice_dma_mem *mem);

// A copy of size bytes in new memory: kinds 1 and 2 DMA-able, 0 and 3 ordinary.
void *ice_dup_mem(ice_hw *hw, const void *src, size_t size, int kind);
constexpr int ICE_NONDMA_MEM = 0;
constexpr int ICE_DMA_MEM = 1;
constexpr int ICE_NONDMA_TO_DMA = 1;
constexpr int ICE_DMA_TO_DMA = 2;
constexpr int ICE_DMA_TO_NONDMA = 3;

void *ice_memcpy(void *dst, const void *src, size_t n, int direction);
void *ice_memset(void *p, int value, size_t n, int kind);

// Debug output through NalDebugPrint under NAL_DEBUG_HARDWARE_CODE.
void ice_debug_print(ice_hw *hw, uint32_t category, const char *format, ...) __attribute__((format(printf, 3, 4)));
void ice_info_print(ice_hw *hw, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ice_debug_hexdump(ice_hw *hw, uint32_t category, uint32_t row_size, uint32_t group_size, const void *buf,
                       uint32_t len);
#define ice_debug ice_debug_print

// Circular doubly linked lists whose empty head points at itself.
void ice_list_init(ice_list_entry *head);
bool ice_list_empty(const ice_list_entry *head);
void ice_list_add_tail(ice_list_entry *entry, ice_list_entry *head);
void ice_list_del(ice_list_entry *entry);

uint32_t ice_count_bits8(uint32_t x);
uint32_t ice_count_bits32(uint32_t x);
