// The X710 hardware code's view of the NAL: registers through the module's
// register slots, memory and DMA blocks through the NAL allocators, waits
// through the NAL delays.
#include "adapters/module5/i40e_osdep.h"

#include <stdarg.h>
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "src/adapter_i.h"
#include "src/efi2/nalos.h"

uint32_t rd32(i40e_hw *hw, uint32_t reg) {
  // Starts at 0 so that the result is defined even if the register read stores nothing; the read's
  // own status is not passed on.
  uint32_t value = 0;
  _NalI40eReadMacRegister32(hw->back, reg, &value);
  return value;
}

void wr32(i40e_hw *hw, uint32_t reg, uint32_t value) { _NalI40eWriteMacRegister32(hw->back, reg, value); }

void i40e_usec_delay(i40e_hw *hw, uint32_t us) {
  NalDelayMicroseconds(us);
  // A null hw still gets its delay, only the count is left out.
  if (hw) hw->waited_us += us;
}

void i40e_msec_delay(i40e_hw *hw, uint32_t ms) {
  NalDelayMilliseconds(ms);
  // Widened before the multiplication: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
  if (hw) hw->waited_us += (uint64_t)ms * 1000;
}

i40e_status i40e_dma_alloc(i40e_hw *hw, i40e_dma_mem *mem, uint32_t size, uint32_t alignment) {
  if (!mem || !hw || !hw->back || size == 0) return I40E_ERR_PARAM;
  return _NalAqDmaAlloc(hw->back, mem, size, alignment) ? I40E_SUCCESS : I40E_ERR_NO_MEMORY;
}

i40e_status i40e_dma_free(i40e_hw *hw, i40e_dma_mem *mem) {
  if (!mem || !hw || !hw->back) return I40E_ERR_PARAM;
  _NalAqDmaFree(hw->back, mem);
  return I40E_SUCCESS;
}

i40e_status i40e_mem_alloc(i40e_hw *hw, i40e_mem_block *mem, uint32_t size) {
  if (!mem || !hw || size == 0) return I40E_ERR_PARAM;
  mem->va = NalAllocateMemory(size, __FILE__, __LINE__);
  if (!mem->va) return I40E_ERR_NO_MEMORY;
  // Callers get zeroed memory, and size is set only once the allocation has succeeded.
  memset(mem->va, 0, size);
  mem->size = size;
  return I40E_SUCCESS;
}

i40e_status i40e_mem_free(i40e_hw *hw, i40e_mem_block *mem) {
  if (!mem || !hw) return I40E_ERR_PARAM;
  if (mem->va) NalFreeMemory(mem->va, __FILE__, __LINE__);
  // Clearing the pointer makes a second free of the same block harmless.
  mem->va = nullptr;
  mem->size = 0;
  return I40E_SUCCESS;
}

// Neither hw nor the category is used here, so the category does not filter messages at this
// level.
void i40e_debug_print(i40e_hw *, uint32_t, const char *format, ...) {
  va_list args;
  va_start(args, format);
  _NalAdminQueueDebugPrintV(format, args);
  va_end(args);
}
