// The simulated E810 controller: every PCI function of one controller shares
// one model (registers per function, one firmware, one NVM).
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

// Factory for model name "e810" (see sim/models/registry.cpp).
std::unique_ptr<ControllerModel> CreateE810Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
