#include "sim/models/e810.h"

namespace sim {

std::unique_ptr<ControllerModel> CreateE810Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return nullptr;
}

}  // namespace sim
