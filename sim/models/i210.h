// The simulated I210 (model name "i210"): one function. With a flash, EERD
// reads and SRWR writes the shadow RAM, and the flash update (EECD bit 23,
// done in bit 26) copies it to the flash; a power cycle reloads the shadow RAM
// from the flash. Flash-less ("flashless": true), the NVM is the iNVM: its
// records are readable at 0x12120 + 4i and nothing is writable.
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

std::unique_ptr<ControllerModel> CreateI210Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
