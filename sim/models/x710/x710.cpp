// The simulated X710 controller: glue between the platform and the parts of
// the model (functions and registers, admin queues, firmware, NVM, faults).
#include "sim/models/x710/x710.h"

#include <cstdio>
#include <system_error>

#include "sim/machine.h"
#include "sim/models/common/aq_config.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/x710/x710_controller.h"

namespace sim {

namespace x710 {

namespace {

constexpr aq::FlashLimits kFlashLimits = {"X710", kFlashSize, kFlashSize};
constexpr char kNoFirmware[] = "no-firmware";
constexpr char kFlatLayout[] = "flat";
constexpr char kStructuredLayout[] = "structured";

}  // namespace

Controller::Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context)
    : ControllerBase(functions, context, "x710", X710FaultVocabulary()) {}

// The order of construction matters: factory_ is filled before the NVM is prepared, the firmware
// exists before DeviceCommands registers handlers with it, and the functions are added last. A
// false return leaves a partly built controller.
bool Controller::Open(std::string *error) {
  if (configs_.empty()) {
    if (error) *error = "x710: a controller needs at least one function";
    return false;
  }
  const FunctionConfig &first = configs_.front();
  if (!aq::ControllerMac(first, "x710", factory_.mac, error)) return false;
  factory_.ports = static_cast<uint32_t>(configs_.size());
  factory_.device_id = first.device_id;
  if (const nlohmann::json *v = ModelKey(configs_, "nvm_blank")) {
    // The key sets one of two separate flags: a boolean goes to blank, while the string sets
    // no_firmware and leaves blank at its default.
    if (v->is_boolean()) {
      factory_.blank = v->get<bool>();
    } else if (v->is_string() && v->get<std::string>() == kNoFirmware) {
      factory_.no_firmware = true;
    } else {
      if (error) *error = std::string("x710: \"nvm_blank\" must be true, false or \"") + kNoFirmware + "\"";
      return false;
    }
  }
  if (const nlohmann::json *v = ModelKey(configs_, "nvm_layout")) {
    if (!v->is_string() || (*v != kFlatLayout && *v != kStructuredLayout)) {
      if (error)
        *error = std::string("x710: \"nvm_layout\" must be \"") + kStructuredLayout + "\" or \"" + kFlatLayout + "\"";
      return false;
    }
    factory_.flat = *v == kFlatLayout;
  }
  // The firmware answers the version its image carries.
  FirmwareVersion version;
  // Seeded with the defaults, the firmware version from the factory parameters and the API version
  // from FirmwareVersion, for the case that a key is absent.
  uint8_t fw_major = static_cast<uint8_t>(factory_.fw_major), fw_minor = static_cast<uint8_t>(factory_.fw_minor);
  uint8_t api_major = static_cast<uint8_t>(version.api_major), api_minor = static_cast<uint8_t>(version.api_minor);
  uint8_t patch = 0;  // the family's versions have none
  if (!aq::VersionKey(configs_, "x710", "fw_version", "MAJOR.MINOR", &fw_major, &fw_minor, &patch, error) ||
      !aq::VersionKey(configs_, "x710", "api_version", "MAJOR.MINOR", &api_major, &api_minor, &patch, error))
    return false;
  // Stored in both places so that the version the firmware answers and the one in the image stay
  // equal.
  version.fw_major = factory_.fw_major = fw_major;
  version.fw_minor = factory_.fw_minor = fw_minor;
  version.api_major = api_major;
  version.api_minor = api_minor;
  // The image itself is loaded (or made) when the controller is first
  // touched, so a run that opens no controller reads and writes no NVM.
  const std::filesystem::path nvm_file = aq::NvmFile(first, context_, "x710");
  config_file_ = nvm_file.string() + ".config";
  // The callback reads factory_ when it runs, which is at the first touch and not here, so
  // factory_ must keep its values after Open.
  if (!PrepareNvm(
          nvm_file, kFlashLimits, [this] { return BuildFactoryImage(factory_); }, error))
    return false;

  std::vector<FunctionIdentity> identities;
  for (const FunctionConfig &f : configs_)
    identities.push_back({static_cast<uint8_t>(f.function & 7), f.function % kPortPresentCount});
  // No function has been added yet; the count is checked at each call, and a register read for an
  // index beyond it gives 0.
  firmware_ = std::make_unique<Firmware>(
      nvm_store(), &faults(), context_.stats, identities, version, [this](uint32_t function, uint32_t offset) {
        return function < FunctionCount() ? base_function(function).ReadRegister(offset) : 0u;
      });
  firmware_->SetFirmwareImageBytes(factory::FirmwareImageBytes(first.device_id));
  flash_ = std::make_unique<FlashController>(nvm_store(), &faults(), context_.clock, context_.stats);
  resets_ = std::make_unique<Resets>(configs_.size(), &faults(), context_.stats);
  // An EMP reset the firmware asks for goes through the reset trigger register and stays pending
  // in resets_ until CompleteResets applies it. The hook uses resets_, so it is set once that
  // exists.
  firmware_->SetEmpResetHook(
      [this](uint64_t now_us) { resets_->Write(0, kRegResetTrigger, kResetEmp, now_us, false); });
  ports_ = std::make_unique<Ports>(configs_.size(), first.device_id, context_.clock);
  device_commands_ = std::make_unique<DeviceCommands>(this);
  switch_ = std::make_unique<Switch>(this, configs_.size());
  nvm_config_ = std::make_unique<NvmConfig>(firmware_.get());
  // Elements an earlier run wrote belong to the NVM file they were written
  // with: a new NVM file starts from the factory configuration.
  std::error_code ec;
  // Has to come before Load, which would otherwise pick up the stale elements. The error_code
  // overloads do not throw, and a configuration file that is already absent is no failure.
  if (!std::filesystem::exists(nvm_file, ec)) std::filesystem::remove(config_file_, ec);
  if (!nvm_config_->Load(config_file_, error)) return false;
  uint64_t lockdown = 0;
  if (const nlohmann::json *v = ModelKey(configs_, "lockdown")) {
    if (!JsonToNumber(*v, &lockdown) || lockdown > 3) {
      if (error) *error = "x710: \"lockdown\" must be 0-3 (bit 0 supported, bit 1 locked down)";
      return false;
    }
  }
  bool flex10 = false;
  uint64_t flex10_mode = 0, flex10_status = 0;
  if (const nlohmann::json *v = ModelKey(configs_, "flex10")) {
    // The numbers are parsed as 64 bits and limited here because they are narrowed below:
    // 0x100000000 would otherwise turn into 0.
    if (!v->is_object() || !v->contains("mode") || !v->contains("status") ||
        !JsonToNumber((*v)["mode"], &flex10_mode) || !JsonToNumber((*v)["status"], &flex10_status) ||
        flex10_mode > 0xFFFFFFFFull || flex10_status > 0xFFFFFFFFull) {
      if (error) *error = "x710: \"flex10\" must be {\"mode\": N, \"status\": N}";
      return false;
    }
    flex10 = true;
  }
  // DeviceCommands was built without these options; SetOptions power-cycles it, so its AltRAM and
  // Flex10 status start from them.
  device_commands_->SetOptions(static_cast<uint32_t>(lockdown), flex10, static_cast<uint32_t>(flex10_mode),
                               static_cast<uint32_t>(flex10_status));
  for (size_t i = 0; i < configs_.size(); ++i) {
    std::vector<BarRequest> bars;
    if (!FunctionBars(configs_[i], x710::Function::FamilyBars(), &bars, error)) return false;
    if (!AddFunction(
            std::make_unique<x710::Function>(this, configs_[i], bars, static_cast<uint32_t>(i), configs_.size()),
            configs_[i], error))
      return false;
  }
  return true;
}

// If the NVM was never loaded, the configuration elements are not written either and the save
// still succeeds. This keeps an untouched run from creating files.
bool Controller::Save(std::string *error) {
  if (!ControllerBase::Save(error)) return false;
  return !nvm_loaded() || nvm_config_->Save(config_file_, error);
}

uint32_t Controller::SrSizeCode() const { return x710::SrSizeCode(faults()); }

// Open built the parts before there was an image, so loading it counts as a power-on and starts
// them again.
void Controller::OnNvmLoaded() { OnPowerCycle(); }

// The firmware goes first because the flash reset takes its running state as an argument.
void Controller::OnPowerCycle() {
  firmware_->PowerCycle();
  flash_->Reset(firmware_->Running());
  resets_->PowerCycle();
  ports_->PowerCycle();
  device_commands_->PowerCycle();
  switch_->PowerCycle();
}

// An index without a function maps to port 0, so a caller gets a usable port number in every case.
uint32_t Controller::PortOf(uint32_t function) const {
  return function < configs_.size() ? configs_[function].function % kPortPresentCount : 0;
}

// Applies resets by scope. A function reset only takes down that function's queues; a controller
// reset also reloads the NVM and resets the switch and every function; an EMP reset adds the
// device commands, the firmware and the flash. Unlike OnPowerCycle, it leaves ports_ alone.
void Controller::CompleteResets(uint64_t now_us) {
  if (!resets_->Pending()) return;
  const Resets::Completed done = resets_->TakeCompleted(now_us);
  for (uint32_t f : done.functions) function(f).ResetQueues();
  if (!done.controller) return;
  nvm().PowerCycle();  // the shadow RAM reloads from the flash
  switch_->PowerCycle();
  // The NVM has been reloaded by now, so the firmware restarts on the reloaded contents, and the
  // flash reset then sees whether it runs.
  if (done.emp) {
    device_commands_->PowerCycle();
    firmware_->PowerCycle();
    flash_->Reset(firmware_->Running());
  }
  for (size_t i = 0; i < FunctionCount(); ++i) base_function(i).Reset();
}

// This kind needs an action when it is added, since it changes the queue state of all functions;
// other kinds need nothing here.
void Controller::OnFault(const nlohmann::json &fault) {
  if (fault.value("kind", std::string()) == "foreign-tools-queue")
    for (size_t i = 0; i < FunctionCount(); ++i) function(i).TakeToolsQueueForeign();
}

}  // namespace x710

std::unique_ptr<ControllerModel> CreateX710Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return aq::CreateController<x710::Controller>(functions, context);
}

}  // namespace sim
