// The simulated I350 (model name "i350"): up to four functions sharing one
// SPI EEPROM behind EECD, one grant and one set of semaphores. EERD reads the
// EEPROM; software writes it bit by bit while it holds the grant. The EEPROM
// is the only store: a write cycle is persistent at once.
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

std::unique_ptr<ControllerModel> CreateI350Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
