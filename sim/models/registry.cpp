// The models a bench can name in machine.json, by name.
#include "sim/device_model.h"
#include "sim/models/e810.h"
#include "sim/models/pci_model.h"
#include "sim/models/tengig.h"
#include "sim/models/x710.h"

namespace sim {

namespace {

struct ModelEntry {
  const char *name;
  ControllerFactory factory;
};

constexpr ModelEntry kModels[] = {
    {"pci", &CreatePciController},
    {"e810", &CreateE810Controller},
    {"x710", &CreateX710Controller},
    {"82599", &Create82599Controller},
    {"x540", &CreateX540Controller},
    {"x550", &CreateX550Controller},
};

}  // namespace

ControllerFactory FindControllerFactory(const std::string &model) {
  for (const ModelEntry &entry : kModels) {
    if (model == entry.name) return entry.factory;
  }
  return nullptr;
}

}  // namespace sim
