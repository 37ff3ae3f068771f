#include "sim/device_model.h"

namespace sim {
ControllerFactory FindControllerFactory(const std::string &model) { return nullptr; }
}  // namespace sim
