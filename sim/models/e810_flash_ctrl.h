// The flash controller's register interface of the simulated E810: what the
// driver uses when the firmware's NVM commands do not serve the flash (blank
// flash, debug firmware). Reads of up to 64 bytes from one 64-byte block of
// the committed flash; programming through the controller is not modelled and
// answers the error bit.
#pragma once

#include <cstdint>

#include "sim/models/e810_nvm.h"

namespace sim::e810 {

class FlashController {
 public:
  explicit FlashController(const NvmStore *nvm) : nvm_(nvm) {}
  // True when the offset is one of the controller's registers.
  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value);

 private:
  void Start(uint32_t control);

  const NvmStore *nvm_;
  uint32_t command_ = 0, address_ = 0, count_ = 0, result_ = 0;
  uint32_t read_window_[16] = {};
};

}  // namespace sim::e810
