// The simulated I350 (model name "i350"): up to four functions sharing one
// SPI EEPROM behind EECD, one grant and one set of semaphores. EERD reads the
// EEPROM; software writes it bit by bit while it holds the grant. The EEPROM
// is the only store: a write cycle is persistent at once. The same board
// serves the 82575, 82576 and 82580 (by device ID), whose EECD bits 15-17
// differ: address-width bits that software sets on the 82575/82576 (back to
// the part's width at a device reset), one bit-bang error flag (bit 15,
// cleared by writing it set) on the 82580, three (cleared by bit 18) on the
// I350.
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

std::unique_ptr<ControllerModel> CreateI350Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
