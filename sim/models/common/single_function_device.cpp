/*
 * Routes a one-function PCI device's accesses: configuration space is answered here, BAR 0 by the
 * owner.
 */
#include "sim/models/common/single_function_device.h"

#include <vector>

namespace sim {

namespace {

std::vector<BarRequest> OneMemoryBar(uint64_t size) { return {FixedBar(0, BarType::kMem32, size)}; }

}  // namespace

// The owner is only stored: SingleFunctionController passes itself while still being built, so its
// registers must not be called here.
SingleFunction::SingleFunction(const FunctionConfig &config, uint64_t bar_size, Bar0Registers *owner)
    : config_(config, OneMemoryBar(bar_size), 0, 0, 1, ""), owner_(owner) {}

uint64_t SingleFunction::MemRead(int bar, uint64_t offset, int width) {
  return bar == 0 ? owner_->BarRead(offset, width) : ~0ull;
}

void SingleFunction::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (bar == 0) owner_->BarWrite(offset, width, value);
}

}  // namespace sim
