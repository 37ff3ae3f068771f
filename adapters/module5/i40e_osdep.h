// What the X710 hardware code needs from the NAL: register access through the
// adapter, waits, memory and DMA blocks, and the debug print.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/module5/i40e_type.h"
#include "src/naladminq.h"

uint32_t rd32(i40e_hw *hw, uint32_t reg);
void wr32(i40e_hw *hw, uint32_t reg, uint32_t value);

// Every wait of the hardware code goes through these, which also count the
// time in hw->waited_us so that loops bounded by elapsed time can tell.
void i40e_usec_delay(i40e_hw *hw, uint32_t us);
void i40e_msec_delay(i40e_hw *hw, uint32_t ms);

// DMA and memory glue of the queue code.
i40e_status i40e_dma_alloc(i40e_hw *hw, i40e_dma_mem *mem, uint32_t size, uint32_t alignment);
i40e_status i40e_dma_free(i40e_hw *hw, i40e_dma_mem *mem);
i40e_status i40e_mem_alloc(i40e_hw *hw, i40e_mem_block *mem, uint32_t size);
i40e_status i40e_mem_free(i40e_hw *hw, i40e_mem_block *mem);

// Category masks of the hardware code's debug messages.
constexpr uint32_t I40E_DEBUG_INIT = 0x1;
constexpr uint32_t I40E_DEBUG_LINK = 0x10;
constexpr uint32_t I40E_DEBUG_PHY = 0x20;
constexpr uint32_t I40E_DEBUG_NVM = 0x80;
constexpr uint32_t I40E_DEBUG_PACKAGE = 0x40;  // "category 64"
constexpr uint32_t I40E_DEBUG_AQ_MESSAGE = 0x1000000;
constexpr uint32_t I40E_DEBUG_AQ_DESCRIPTOR = 0x2000000;
constexpr uint32_t I40E_DEBUG_AQ_DESC_BUFFER = 0x4000000;
constexpr uint32_t I40E_DEBUG_AQ_COMMAND = 0x6000000;
// Debug text of the hardware code, through the masked debug print.
void i40e_debug_print(i40e_hw *hw, uint32_t category, const char *format, ...) __attribute__((format(printf, 3, 4)));
#define i40e_debug(hw, category, ...) i40e_debug_print((hw), (category), __VA_ARGS__)
