// The simulated E810 controller: glue between the platform and the parts of
// the model (functions and registers, control queues, CSR mailbox, firmware,
// NVM, faults).
#include "sim/models/e810.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"
#include "sim/models/aq_config.h"
#include "sim/models/pci_model.h"
#include "sim/models/e810_controller.h"

namespace sim {

namespace e810 {

// A null stats pointer is replaced by the controller's own counters, so the firmware created in
// Open gets a usable one.
Controller::Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context)
    : configs_(functions), context_(context) {
  if (!context_.stats) context_.stats = &own_stats_;
}

// Must succeed before the controller is used, since it creates firmware_ and functions_. A false
// return can leave some members already set, so the object is then to be discarded, as
// CreateE810Controller does.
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
  if (const nlohmann::json *v = ModelKey(configs_, "flash_size")) {
    // JsonToNumber comes first because the range tests read the number it stores. Both limits are
    // themselves accepted.
    if (!JsonToNumber(*v, &number) || number < kMinFlashSize || number > kDefaultFlashSize) {
      if (error) *error = "e810: \"flash_size\" must be between 0x200000 and 0x1000000";
      return false;
    }
    factory_.flash_size = static_cast<uint32_t>(number);
  }
  if (const nlohmann::json *v = ModelKey(configs_, "sr_bank")) {
    if (!JsonToNumber(*v, &number) || number > 1) {
      if (error) *error = "e810: \"sr_bank\" must be 0 or 1";
      return false;
    }
    factory_.sr_bank = static_cast<uint32_t>(number);
  }
  // A missing version key leaves the matching fields at their defaults.
  FirmwareVersion version;
  if (const nlohmann::json *v = ModelKey(configs_, "fw_version")) {
    if (!aq::ParseVersion(*v, &version.fw_major, &version.fw_minor, &version.fw_patch)) {
      if (error) *error = "e810: \"fw_version\" must read MAJOR.MINOR[.PATCH]";
      return false;
    }
  }
  if (const nlohmann::json *v = ModelKey(configs_, "api_version")) {
    if (!aq::ParseVersion(*v, &version.api_major, &version.api_minor, &version.api_patch)) {
      if (error) *error = "e810: \"api_version\" must read MAJOR.MINOR[.PATCH]";
      return false;
    }
  }

  flash_file_ = aq::NvmFile(first, context_, "e810");
  // The image itself is loaded (or made) when the controller is first
  // touched, so a run that opens no controller reads and writes no NVM.
  if (!NvmStore::CheckFlashFile(flash_file_, kFlashLimits, error)) return false;

  std::vector<FunctionIdentity> identities;
  for (const FunctionConfig &f : configs_) {
    FunctionIdentity id;
    // The mask keeps the low three bits, so function 9 gives pf 1. The same pf is then used to
    // derive the function's MAC address.
    id.pf = static_cast<uint8_t>(f.function & 7);
    aq::AddToMac(factory_.mac, id.pf, id.mac);
    identities.push_back(id);
  }
  // Only addresses are passed for the NVM and faults, so nvm_ need not be open yet; nvm() later
  // opens this same object.
  firmware_ = std::make_unique<Firmware>(&nvm_, &faults_, context_.stats, identities, version);
  // functions_ follows the order of configs_, which is what makes Function(i) match configuration
  // i.
  for (size_t i = 0; i < configs_.size(); ++i) {
    functions_.push_back(std::make_unique<e810::Function>(this, configs_[i], static_cast<uint32_t>(i), configs_.size()));
    // The tests for an object and for the key guard at(), which throws on a missing key.
    if (configs_[i].raw.is_object() && configs_[i].raw.contains("registers") &&
        !functions_.back()->PresetRegisters(configs_[i].raw.at("registers"), error))
      return false;
  }
  return true;
}

// The controller keeps ownership of the returned function, and an index past the end gives null.
FunctionModel *Controller::Function(size_t index) {
  return index < functions_.size() ? functions_[index].get() : nullptr;
}

void Controller::Tick() {
  // The clock is read once so that all functions advance to the same time.
  const uint64_t now = now_us();
  for (const auto &f : functions_) f->Advance(now);
}

// Loads the flash on first use and hands out the same store afterwards. Code that needs the
// contents must come through here, as ReadWords and PowerCycle do, unless an earlier call has
// already loaded them.
NvmStore &Controller::nvm() {
  if (!nvm_loaded_) {
    std::string error;
    if (!nvm_.Open(flash_file_, kFlashLimits, [this] { return BuildFactoryImage(factory_); }, &error)) {
      // The file passed the size check when the bench opened; what fails
      // now is the bench directory itself, and no answer would be honest.
      std::fprintf(stderr, "e810: %s\n", error.c_str());
      std::abort();
    }
    nvm_loaded_ = true;
  }
  return nvm_;
}

void Controller::Save() {
  // A store that was never loaded has nothing new, so its file is left alone.
  if (!nvm_loaded_) return;
  std::string error;
  // A failed save is only printed, because this method returns nothing.
  if (!nvm_.Save(&error)) std::fprintf(stderr, "e810: %s\n", error.c_str());
}

void Controller::PowerCycle() {
  // Going through nvm() means that a power cycle loads the flash if nothing has touched it before.
  nvm().PowerCycle();
  firmware_->PowerCycle();
  for (const auto &f : functions_) f->Reset();
}

bool Controller::ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) {
  // The sum is made in 64 bits: word 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass.
  // On failure out is left unchanged.
  if (static_cast<uint64_t>(word) + count > kSrWords) return false;
  // Holds the committed words for as long as the reference below may point at them.
  const std::vector<uint16_t> committed_words = committed ? nvm().Committed() : std::vector<uint16_t>();
  const std::vector<uint16_t> &words = committed ? committed_words : nvm().live();
  out->assign(words.begin() + word, words.begin() + word + count);
  return true;
}

std::string Controller::NvmSummary() {
  const std::vector<uint16_t> committed = nvm().Committed();
  // The verdict covers the committed words, so live changes still pending do not affect it.
  const bool valid = VerifySrChecksum(committed.data(), kSrWords) == kChecksumTarget;
  // nvm_ can be used directly from here because the nvm() call above loaded it.
  const uint32_t pending = nvm_.PendingWords();
  char line[200];
  std::snprintf(line, sizeof line, "flash %u bytes, valid bank %d, committed checksum %s, %s", nvm_.flash_size(),
                nvm_.ActiveBankOffset() == kBank1Offset ? 1 : 0, valid ? "valid" : "invalid",
                pending ? "volatile changes pending" : "no volatile changes");
  std::string summary = line;
  if (pending) summary += " (" + std::to_string(pending) + " words)";
  return summary;
}

bool Controller::SetFault(const nlohmann::json &fault, std::string *error) { return faults_.Add(fault, error); }

void Controller::ClearFaults() { faults_.Clear(); }

}  // namespace e810

std::unique_ptr<ControllerModel> CreateE810Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  auto controller = std::make_unique<e810::Controller>(functions, context);
  std::string error;
  // Configuration errors come from Open, since the constructor has no way to return one. The
  // partly built controller is freed on the null return.
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}

}  // namespace sim
