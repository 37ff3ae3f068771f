// Which virtual clock the host build's time-stamp counter reads (the running
// platform's; none gives 0).
#pragma once

#include "sim/device_model.h"

namespace sim {
void SetTimestampClock(const Clock *clock);
}  // namespace sim
