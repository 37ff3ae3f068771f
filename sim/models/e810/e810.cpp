// The simulated E810 controller: glue between the platform and the parts of
// the model (functions and registers, control queues, CSR mailbox, firmware,
// NVM, faults).
#include "sim/models/e810/e810.h"

#include <cstdio>
#include <cstring>

#include "sim/machine.h"
#include "sim/models/common/aq_config.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/e810/e810_controller.h"
#include "sim/saved_file.h"

namespace sim {

namespace e810 {

// The base class is constructed before the members, so nvm_store() and faults() can already be
// called for their initializers.
Controller::Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context)
    : ControllerBase(functions, context, "e810", E810FaultVocabulary()),
      flash_controller_(nvm_store(), &faults()),
      spi_lines_(nvm_store(), &faults(), context.clock) {}

// The order of steps matters: keys that shape factory_ come before PrepareNvm, firmware_ before
// the units that attach to it, and those units before the functions. After a false return the
// controller is only partly built.
bool Controller::Open(std::string *error) {
  if (configs_.empty()) {
    if (error) *error = "e810: a controller needs at least one function";
    return false;
  }
  const FunctionConfig &first = configs_.front();
  if (!aq::ControllerMac(first, "e810", factory_.mac, error)) return false;
  factory_.ports = static_cast<uint32_t>(configs_.size());
  factory_.device_id = first.device_id;
  uint64_t number = 0;
  // Read before flash_size, whose lower limit depends on it.
  if (const nlohmann::json *v = ModelKey(configs_, "nvm_blank")) {
    if (!v->is_boolean()) {
      if (error) *error = "e810: \"nvm_blank\" must be true or false";
      return false;
    }
    factory_.blank = v->get<bool>();
  }
  if (const nlohmann::json *v = ModelKey(configs_, "flash_size")) {
    // An erased flash needs no room for the factory layout.
    const uint32_t smallest = factory_.blank ? kFlashLimits.min_size : kMinFlashSize;
    // A size of 0x100000 passes only with nvm_blank. JsonToNumber runs first because the range
    // tests use the number it stores.
    if (!JsonToNumber(*v, &number) || number < smallest || number > kDefaultFlashSize) {
      if (error) *error = "e810: \"flash_size\" must be between 0x200000 (0x20000 with \"nvm_blank\") and 0x1000000";
      return false;
    }
    factory_.flash_size = static_cast<uint32_t>(number);
  }
  if (const nlohmann::json *v = ModelKey(configs_, "flash_exposed")) {
    if (!v->is_boolean()) {
      if (error) *error = "e810: \"flash_exposed\" must be true or false";
      return false;
    }
    flash_exposed_ = v->get<bool>();
  }
  if (const nlohmann::json *v = ModelKey(configs_, "sr_bank")) {
    if (!JsonToNumber(*v, &number) || number > 1) {
      if (error) *error = "e810: \"sr_bank\" must be 0 or 1";
      return false;
    }
    factory_.sr_bank = static_cast<uint32_t>(number);
  }
  FirmwareVersion version;
  // The first bad key ends the chain, so a bad fw_version is reported without looking at
  // api_version.
  if (!aq::VersionKey(configs_, "e810", "fw_version", "MAJOR.MINOR[.PATCH]", &version.fw_major, &version.fw_minor,
                      &version.fw_patch, error) ||
      !aq::VersionKey(configs_, "e810", "api_version", "MAJOR.MINOR[.PATCH]", &version.api_major, &version.api_minor,
                      &version.api_patch, error))
    return false;

  // The lambda reads factory_ when it is called, not now. It also captures this, so the controller
  // must stay at the same address.
  if (!PrepareNvm(
          aq::NvmFile(first, context_, "e810"), kFlashLimits, [this] { return BuildFactoryImage(factory_); }, error))
    return false;

  std::vector<FunctionIdentity> identities;
  for (const FunctionConfig &f : configs_) {
    FunctionIdentity id;
    // Only the low three bits count: function 3 gives pf 3 and function 8 gives pf 0.
    id.pf = static_cast<uint8_t>(f.function & 7);
    aq::AddToMac(factory_.mac, id.pf, id.mac);
    identities.push_back(id);
  }
  firmware_ = std::make_unique<Firmware>(nvm_store(), &faults(), context_.stats, identities, version);
  // Handled this late because the value goes to firmware_, which must exist first. Without the key
  // the firmware keeps its own setting.
  if (const nlohmann::json *v = ModelKey(configs_, "sec_rev_check")) {
    if (!v->is_boolean()) {
      if (error) *error = "e810: \"sec_rev_check\" must be true or false";
      return false;
    }
    firmware_->set_sec_rev_check(v->get<bool>());
  }
  link_ = std::make_unique<LinkFirmware>(configs_.size(), &faults(), context_.stats);
  link_->set_clock(context_.clock);
  // Attaching needs a live firmware_, here as for the scheduler and the package below.
  link_->Attach(firmware_.get());
  scheduler_ = std::make_unique<SchedulerFirmware>(configs_.size());
  scheduler_->Attach(firmware_.get());
  package_ = std::make_unique<PackageFirmware>(context_.stats);
  package_->Attach(firmware_.get());
  resets_ = std::make_unique<ResetUnit>(configs_.size(), &faults(), context_.stats);
  // The callback only starts the reset. The parts are reset later, when CompleteResets collects it
  // as finished.
  firmware_->set_emp_reset([this](uint64_t now_us) { resets_->StartControllerReset(ResetUnit::kEmp, now_us); });
  for (size_t i = 0; i < configs_.size(); ++i) {
    // The index i is the function's number in link_ as well as in the object built below, so both
    // follow the order of configs_.
    if (!link_->Configure(i, configs_[i].raw, error)) return false;
    std::vector<BarRequest> bars;
    // The BAR list is settled before the function is built because its constructor takes it.
    if (!FunctionBars(configs_[i], e810::Function::FamilyBars(), &bars, error)) return false;
    auto function =
        std::make_unique<e810::Function>(this, configs_[i], bars, static_cast<uint32_t>(i), configs_.size());
    if (!function->ConfigureQueues(configs_[i].raw, error)) return false;
    // Ownership moves away here, so the queues must be configured before this call, while the
    // local pointer is still valid.
    if (!AddFunction(std::move(function), configs_[i], error)) return false;
  }
  return true;
}

// The suffix is added to the whole name: flash.bin gives flash.bin.running.
std::filesystem::path Controller::RunningBanksFile() { return nvm_store()->flash_file().string() + ".running"; }

void Controller::OnNvmLoaded() {
  firmware_->NvmLoaded();
  firmware_->modules().Boot();
  // Banks activated in an earlier run and not yet loaded are still pending.
  std::vector<uint8_t> text;
  unsigned running = 0;
  // The bytes carry no terminating null, so they are copied into a string for sscanf, whose %x
  // accepts the 0x prefix that Save writes. With a missing file or text that is no number, the
  // state after Boot stands.
  if (ReadWholeFile(RunningBanksFile(), &text, nullptr, 64) &&
      std::sscanf(std::string(text.begin(), text.end()).c_str(), "%x", &running) == 1)
    firmware_->modules().set_running(static_cast<uint16_t>(running));
  flash_controller_.PowerOn();
  spi_lines_.PowerOn();
}

bool Controller::Save(std::string *error) {
  // If the base save fails, the running banks file stays as it was.
  if (!ControllerBase::Save(error)) return false;
  // Without a loaded NVM the running banks have not been restored, so writing or removing their
  // file here could lose what an earlier run left.
  if (!nvm_loaded()) return true;
  std::error_code ec;
  if (firmware_->modules().PendingBanks() == 0) {
    // A leftover file would make the next load set outdated banks as running.
    std::filesystem::remove(RunningBanksFile(), ec);
    return true;
  }
  // Even eight hex digits fit: with the prefix, newline and null they take 12 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x\n", firmware_->modules().running());
  return WriteFileAtomically(RunningBanksFile(), text, std::strlen(text), error);
}

// Unlike a controller reset finished in CompleteResets, a power cycle also restarts
// flash_controller_ and spi_lines_.
void Controller::OnPowerCycle() {
  firmware_->PowerCycle();
  flash_controller_.PowerOn();
  spi_lines_.PowerOn();
  link_->Reset();
  package_->Reset();
  scheduler_->Reset();
  resets_->PowerCycle();
}

void Controller::CompleteResets(uint64_t now_us) {
  for (uint32_t done : resets_->TakeCompleted(now_us)) {
    // kAll and kAllEmp stand for the whole controller. Another value is a function index, and just
    // that function is reset.
    if (done != ResetUnit::kAll && done != ResetUnit::kAllEmp) {
      base_function(done).Reset();
      continue;
    }
    // The shared firmware units are reset before the functions, and the argument is true only for
    // kAllEmp.
    firmware_->ControllerReset(done == ResetUnit::kAllEmp);
    link_->Reset();
    package_->Reset();
    scheduler_->Reset();
    for (size_t i = 0; i < FunctionCount(); ++i) base_function(i).Reset();
  }
}

}  // namespace e810

std::unique_ptr<ControllerModel> CreateE810Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return aq::CreateController<e810::Controller>(functions, context);
}

}  // namespace sim
