// The simulated X710 controller: glue between the platform and the parts of
// the model (functions and registers, admin queues, firmware, NVM, faults).
#include "sim/models/x710.h"

#include <cstdio>

#include "sim/machine.h"
#include "sim/models/aq_config.h"
#include "sim/models/pci_model.h"
#include "sim/models/x710_controller.h"

namespace sim {

namespace x710 {

namespace {

constexpr aq::FlashLimits kFlashLimits = {"X710", kFlashSize, kFlashSize};

}  // namespace

Controller::Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context)
    : configs_(functions), context_(context) {
  // Without statistics from the platform the controller counts into its own, so the parts that get
  // this pointer below have a valid target.
  if (!context_.stats) context_.stats = &own_stats_;
}

// Works in dependency order: the configuration keys fill factory_, the NVM opens with it, the
// firmware and flash attach to the NVM, and the functions come last. A failure returns at once and
// leaves the object partly built, so the caller must discard it.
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
    if (!v->is_boolean()) {
      if (error) *error = "x710: \"nvm_blank\" must be true or false";
      return false;
    }
    factory_.blank = v->get<bool>();
  }
  FirmwareVersion version;
  uint8_t major = 0, minor = 0, patch = 0;
  if (const nlohmann::json *v = ModelKey(configs_, "fw_version")) {
    if (!aq::ParseVersion(*v, &major, &minor, &patch)) {
      if (error) *error = "x710: \"fw_version\" must read MAJOR.MINOR";
      return false;
    }
    version.fw_major = major;
    version.fw_minor = minor;
  }
  if (const nlohmann::json *v = ModelKey(configs_, "api_version")) {
    if (!aq::ParseVersion(*v, &major, &minor, &patch)) {
      if (error) *error = "x710: \"api_version\" must read MAJOR.MINOR";
      return false;
    }
    version.api_major = major;
    version.api_minor = minor;
  }
  // The callback builds the image from factory_, so the MAC, port count, device ID and blank flag
  // must all be set before this call.
  if (!nvm_.Open(aq::NvmFile(first, context_, "x710"), kFlashLimits, [this] { return BuildFactoryImage(factory_); },
                 error))
    return false;

  std::vector<FunctionIdentity> identities;
  // The identity keeps the low three bits of the PCI function number, so function 9 becomes 1,
  // while the port comes from the full number.
  for (const FunctionConfig &f : configs_)
    identities.push_back({static_cast<uint8_t>(f.function & 7), f.function % kPortPresentCount});
  // functions_ is still empty here. The callback therefore checks the index at each call and
  // answers 0 for a function that does not exist yet.
  firmware_ = std::make_unique<Firmware>(&nvm_, &faults_, context_.stats, identities, version,
                                         [this](uint32_t function, uint32_t offset) {
                                           return function < functions_.size()
                                                      ? functions_[function]->ReadRegister(offset)
                                                      : 0u;
                                         });
  flash_ = std::make_unique<FlashController>(&nvm_, context_.stats);
  for (size_t i = 0; i < configs_.size(); ++i) {
    // The index passed on is the position in configs_, not the PCI function number; the register
    // callback above uses the same index.
    functions_.push_back(std::make_unique<x710::Function>(this, configs_[i], static_cast<uint32_t>(i), configs_.size()));
    if (configs_[i].raw.is_object() && configs_[i].raw.contains("registers") &&
        !functions_.back()->PresetRegisters(configs_[i].raw.at("registers"), error))
      return false;
  }
  return true;
}

FunctionModel *Controller::Function(size_t index) {
  return index < functions_.size() ? functions_[index].get() : nullptr;
}

// An injected size fault replaces the default code for as long as it is found, so the value can
// change between two calls.
uint32_t Controller::SrSizeCode() const {
  const aq::Fault *f = faults_.Find(aq::FaultKind::kSrSize);
  return f ? f->code : kDefaultSrSizeCode;
}

// The clock is read once, so all functions advance to the same instant.
void Controller::Tick() {
  const uint64_t now = now_us();
  for (const auto &f : functions_) f->Advance(now);
}

// There is no result to return, so a failed save is reported on stderr only.
void Controller::Save() {
  std::string error;
  if (!nvm_.Save(&error)) std::fprintf(stderr, "x710: %s\n", error.c_str());
}

void Controller::PowerCycle() {
  nvm_.PowerCycle();
  firmware_->PowerCycle();
  flash_->Reset();
  for (const auto &f : functions_) f->Reset();
}

// The sum is formed in 64 bits: word 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass
// the check. On failure the output vector is left untouched.
bool Controller::ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) {
  if (static_cast<uint64_t>(word) + count > aq::kSrWords) return false;
  // The committed words are held in a local so that the reference below has something to bind to;
  // the live words are used in place without that copy.
  const std::vector<uint16_t> committed_words = committed ? nvm_.Committed() : std::vector<uint16_t>();
  const std::vector<uint16_t> &words = committed ? committed_words : nvm_.live();
  out->assign(words.begin() + word, words.begin() + word + count);
  return true;
}

// The checksum covers the committed words, so pending volatile changes do not affect the verdict
// and are reported separately. Blank means that neither bank is valid, and then no active bank is
// named.
std::string Controller::NvmSummary() {
  const bool blank = !nvm_.BankValid(0) && !nvm_.BankValid(1);
  const std::vector<uint16_t> committed = nvm_.Committed();
  const bool valid = aq::VerifySrChecksum(committed.data(), aq::kSrWords) == aq::kChecksumTarget;
  const uint32_t pending = nvm_.PendingWords();
  char line[200];
  std::snprintf(line, sizeof line, "flash %u bytes, %s, committed checksum %s, %s", nvm_.flash_size(),
                blank ? "blank (no valid bank)" : nvm_.ActiveBankOffset() == aq::kBank1Offset ? "valid bank 1"
                                                                                               : "valid bank 0",
                valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
  std::string summary = line;
  if (pending) summary += " (" + std::to_string(pending) + " words)";
  return summary;
}

// Most of the work is storing the fault for later lookup, as SrSizeCode does. The Tools queue kind
// also needs an action now, because the takeover changes the state of every function.
bool Controller::SetFault(const nlohmann::json &fault, std::string *error) {
  if (!faults_.Add(fault, error)) return false;
  if (fault.value("kind", std::string()) == "foreign-tools-queue")
    for (const auto &f : functions_) f->TakeToolsQueueForeign();
  return true;
}

void Controller::ClearFaults() { faults_.Clear(); }

}  // namespace x710

std::unique_ptr<ControllerModel> CreateX710Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  auto controller = std::make_unique<x710::Controller>(functions, context);
  std::string error;
  // A failed Open hands its message to the context if that has a place for it, and the partly
  // built controller is destroyed on return.
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}

}  // namespace sim
