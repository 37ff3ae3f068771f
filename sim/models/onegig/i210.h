// The simulated I210 (model name "i210"): one function. With a flash, EERD
// reads and SRWR writes the shadow RAM, and the flash update (EECD bit 23,
// done in bit 26) copies it to the flash; a power cycle reloads the shadow RAM
// from the flash. Flash-less ("flashless": true), the NVM is the iNVM: its
// records are readable at 0x12120 + 4i and nothing is writable; at power-on
// the autoload fills the shadow RAM from its word records (words 0x0B-0x0E
// without one take the function's PCI IDs, 0x0F, 0x13, 0x1C and 0x1F the
// part's defaults, every other word all ones).
//
// The flash (128 KiB, the NVM file; the shadow RAM's words at its start)
// answers its JEDEC ID in 0x12068 (maker in bits 15:8, device 23:16,
// capacity 31:24), shows its presence in 0x5BFC, is read through the window
// at BAR 0 + 0x20000 and read, programmed and erased by 4 KiB sectors through
// the flash sequencer at 0x12048 (control/status), 0x1204C (data) and
// 0x12050 (count), as sim/models/common/flash_sequencer.h describes; programming
// only clears bits. A `hang` of 0x12048 keeps the sequencer busy.
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

std::unique_ptr<ControllerModel> CreateI210Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
