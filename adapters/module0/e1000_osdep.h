// How the 1-gigabit hardware code reaches the device: every register access
// goes through the adapter's register slots (so the access mode chosen at
// initialisation holds), every wait through the NAL delays.
#pragma once
#include <stdint.h>

#include "adapters/module0/e1000_hw.h"
#include "src/adapter_i.h"
#include "src/efi2/nalos.h"

constexpr NAL_DEBUG_MASK E1000_DEBUG_FUNC = 0x10000;
constexpr NAL_DEBUG_MASK E1000_DEBUG_ERROR = 0x40;

inline uint32_t E1000_READ_REG(e1000_hw *hw, uint32_t reg) {
  uint32_t value = 0;
  NalReadMacRegister32((NAL_ADAPTER_HANDLE)hw->back, reg, &value);
  return value;
}

inline void E1000_WRITE_REG(e1000_hw *hw, uint32_t reg, uint32_t value) {
  NalWriteMacRegister32((NAL_ADAPTER_HANDLE)hw->back, reg, value);
}

inline void E1000_WRITE_FLUSH(e1000_hw *hw) { (void)E1000_READ_REG(hw, 0x00008); }

inline void usec_delay(uint32_t us) { NalDelayMicroseconds(us); }
inline void msec_delay(uint32_t ms) { NalDelayMilliseconds(ms); }

#define DEBUGFUNC(name) NalDebugPrint(E1000_DEBUG_FUNC, "Entering %s\n", (name))
#define DEBUGOUT(format, ...) NalDebugPrint(E1000_DEBUG_ERROR, "%s: " format, __func__, ##__VA_ARGS__)
