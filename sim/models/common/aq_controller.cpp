/*
 * Routes a driver's BAR accesses to register blocks and keeps the NVM, clock and faults that a
 * controller's functions share. A register access loads the NVM if needed, ticks every function to
 * the current time, then acts as one or two dword accesses. When it ends, it marks the controller
 * as touched, so that the next tick is not skipped. PrepareNvm must have run before anything calls
 * nvm(), which aborts the process if loading fails. Power cycles and fault changes from outside
 * also mark the controller as touched.
 */
#include "sim/models/common/aq_controller.h"

#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"

namespace sim::aq {

FunctionBase::FunctionBase(ControllerBase *controller, uint32_t index, uint8_t pf, uint64_t register_space)
    : base_controller_(controller), index_(index), pf_(pf), register_space_(register_space) {}

uint64_t FunctionBase::MemRead(int bar, uint64_t offset, int width) {
  // Without power nothing answers.
  if (base_controller_->faults().stopped()) return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
  // Its destructor runs after the return value is computed. Resetting the tick mark earlier would
  // be undone by the Tick below, and work started by this access could then be skipped by a tick
  // at the same microsecond.
  NoteAccessAfterTick noted(base_controller_);
  if (bar != 0 || offset + width > register_space_) {
    uint64_t value = 0;
    return OtherMemRead(bar, offset, width, &value) ? value : ~0ull;
  }
  // Loading has to precede the tick, because Tick returns at once while the NVM is not loaded.
  base_controller_->nvm();  // a register access is the first touch
  base_controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  if (width == 8) {
    // The low half is read first, which matters to blocks whose reads have side effects.
    const uint64_t lo = ReadRegister(aligned), hi = ReadRegister(aligned + 4);
    return lo | (hi << 32);
  }
  const uint32_t dword = ReadRegister(aligned);
  // With a dword of 0xAABBCCDD at 0x10, a 2-byte read at 0x12 shifts by 16 and returns 0xAABB. The
  // block sees a read of the whole register.
  const uint32_t shift = 8 * static_cast<uint32_t>(offset & 3);
  return width >= 4 ? dword : (dword >> shift) & ((1u << (8 * width)) - 1);
}

void FunctionBase::MemWrite(int bar, uint64_t offset, int width, uint64_t value) {
  if (base_controller_->faults().stopped()) return;
  NoteAccessAfterTick noted(base_controller_);
  if (bar != 0 || offset + width > register_space_) {
    OtherMemWrite(bar, offset, width, value);
    return;
  }
  base_controller_->nvm();  // a register access is the first touch
  base_controller_->Tick();
  const uint32_t aligned = static_cast<uint32_t>(offset & ~3ull);
  // Low half first, so a block that acts on the high half already has the low one. Each half
  // counts as a write of its own.
  if (width == 8) {
    WriteRegister(aligned, static_cast<uint32_t>(value));
    WriteRegister(aligned + 4, static_cast<uint32_t>(value >> 32));
    return;
  }
  if (width >= 4) {
    WriteRegister(aligned, static_cast<uint32_t>(value));
    return;
  }
  // Narrow writes merge into the register's current value.
  const uint32_t shift = 8 * static_cast<uint32_t>(offset & 3);
  // Writing the byte 0xAB at offset 1 over 0x11223344 gives shift 8 and mask 0xFF00, so the
  // register receives 0x1122AB44. The merge reads the register first, so an offset that nobody
  // serves is recorded as an unknown read as well as an unknown write.
  const uint32_t mask = ((1u << (8 * width)) - 1) << shift;
  const uint32_t old = ReadRegister(aligned);
  WriteRegister(aligned, (old & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

bool FunctionBase::OtherMemRead(int, uint64_t, int, uint64_t *) { return false; }

bool FunctionBase::OtherMemWrite(int, uint64_t, int, uint64_t) { return false; }

bool FunctionBase::ApplyPreset(uint32_t, uint32_t) { return false; }

void FunctionBase::AddRegisters(RegisterBlock block, bool ahead_of_presets) {
  (ahead_of_presets ? ahead_ : blocks_).push_back(std::move(block));
}

// The first block to claim the offset wins, so registration order matters where blocks overlap. A
// preset hides the blocks in `blocks_` but not those in `ahead_`.
uint32_t FunctionBase::ReadRegister(uint32_t offset) {
  uint32_t value = 0;
  for (const RegisterBlock &b : ahead_)
    if (b.read && b.read(offset, &value)) return value;
  if (auto it = presets_.find(offset); it != presets_.end()) return it->second;
  for (const RegisterBlock &b : blocks_)
    if (b.read && b.read(offset, &value)) return value;
  ++base_controller_->context().stats->extra["unknown_register_reads"];
  unknown_reads_.insert(offset);
  return 0;
}

void FunctionBase::WriteRegister(uint32_t offset, uint32_t value) {
  // Counted before dispatch, so writes that no block claims are included. Presets are not
  // consulted here: a write never changes a preset, and the register goes on reading its preset
  // value.
  ++write_counts_[offset];
  const uint64_t now = base_controller_->now_us();
  for (const RegisterBlock &b : ahead_)
    if (b.write && b.write(offset, value, now)) return;
  for (const RegisterBlock &b : blocks_)
    if (b.write && b.write(offset, value, now)) return;
  ++base_controller_->context().stats->extra["unknown_register_writes"];
  unknown_writes_.insert(offset);
}

// Stops at the first bad entry; presets applied before it stay in place.
bool FunctionBase::PresetRegisters(const nlohmann::json &presets, std::string *error) {
  if (!presets.is_object()) {
    if (error) *error = "\"registers\" must be an object of offset: value";
    return false;
  }
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    uint64_t offset = 0, value = 0;
    if (!JsonToNumber(nlohmann::json(it.key()), &offset) || !JsonToNumber(it.value(), &value) ||
        offset >= register_space_ || value > 0xFFFFFFFFull) {
      if (error) *error = "bad register preset \"" + it.key() + "\"";
      return false;
    }
    const uint32_t at = static_cast<uint32_t>(offset);
    if (!ApplyPreset(at, static_cast<uint32_t>(value))) presets_[at] = static_cast<uint32_t>(value);
  }
  return true;
}

void FunctionBase::Advance(uint64_t now_us) {
  for (const RegisterBlock &b : ahead_)
    if (b.advance) b.advance(now_us);
  for (const RegisterBlock &b : blocks_)
    if (b.advance) b.advance(now_us);
}

// Presets, write counts and the unknown-offset sets survive a reset; only the blocks' own state
// goes back.
void FunctionBase::Reset() {
  for (const RegisterBlock &b : ahead_)
    if (b.reset) b.reset();
  for (const RegisterBlock &b : blocks_)
    if (b.reset) b.reset();
}

uint64_t FunctionBase::WriteCount(uint32_t offset) const {
  auto it = write_counts_.find(offset);
  return it == write_counts_.end() ? 0 : it->second;
}

ControllerBase::ControllerBase(const std::vector<FunctionConfig> &functions, const ModelContext &context,
                               const char *model, FaultVocabulary vocabulary)
    : configs_(functions), context_(context), model_(model), faults_(std::move(vocabulary)) {
  // Lets the counters be used without a null check. The pointer then leads into this object, so
  // the controller must not be copied or moved.
  if (!context_.stats) context_.stats = &own_stats_;
  faults_.set_nvm_words(kSrWords);
}

void ControllerBase::Tick() {
  // Before its first register access nothing is under way in the controller
  // (what the clock drives starts with one), and that access ticks it first:
  // the clock's steps need not reach a controller the run has not touched.
  if (!nvm_loaded_) return;
  const uint64_t now = now_us();
  if (now == ticked_at_us_) return;
  // Set before the functions advance, so a NoteAccess made while they do is not overwritten.
  // Without a clock the time stays 0, and only NoteAccess lets another tick through.
  ticked_at_us_ = now;
  for (const auto &f : functions_) f->Advance(now);
}

// The factory is only stored here, not run. The write budget is attached to a file of its own
// beside the flash file.
bool ControllerBase::PrepareNvm(const std::filesystem::path &flash_file, const FlashLimits &limits,
                                std::function<std::vector<uint8_t>()> factory, std::string *error) {
  flash_file_ = flash_file;
  limits_ = limits;
  factory_image_ = std::move(factory);
  faults_.budget().Attach(flash_file_.string() + kPowerOffSuffix);
  return NvmFilePresent(flash_file_, context_, error) && NvmStore::CheckFlashFile(flash_file_, limits_, error);
}

bool ControllerBase::LoadNvm(std::string *error) {
  if (nvm_loaded_) return true;
  if (!nvm_.Open(flash_file_, limits_, factory_image_, error)) return false;
  // Set before the hook, so that OnNvmLoaded may call nvm() without loading again. After a failed
  // Open it stays false and a later call tries again.
  nvm_loaded_ = true;
  OnNvmLoaded();
  return true;
}

NvmStore &ControllerBase::nvm() {
  if (!nvm_loaded_) {
    std::string error;
    if (!LoadNvm(&error)) {
      // The file passed the size check when the bench opened; what fails
      // now is the bench directory itself, and no answer would be honest.
      std::fprintf(stderr, "%s: %s\n", model_, error.c_str());
      std::abort();
    }
  }
  return nvm_;
}

// The function is kept even when its presets are refused, so false does not mean that nothing was
// added.
bool ControllerBase::AddFunction(std::unique_ptr<FunctionBase> function, const FunctionConfig &config,
                                 std::string *error) {
  functions_.push_back(std::move(function));
  return !(config.raw.is_object() && config.raw.contains("registers") &&
           !functions_.back()->PresetRegisters(config.raw.at("registers"), error));
}

// The budget is saved even if the NVM was never loaded; in that case there is no image to write
// and the result is true.
bool ControllerBase::Save(std::string *error) {
  faults_.budget().Save();
  return !nvm_loaded_ || nvm_.Save(error);
}

void ControllerBase::PowerCycle() {
  NoteAccess();
  faults_.budget().PowerCycle();
  // Loads the image first if nothing has touched it yet. The family hook after it therefore finds
  // the NVM already cycled, but the register blocks not yet reset.
  nvm().PowerCycle();
  OnPowerCycle();
  for (const auto &f : functions_) f->Reset();
}

bool ControllerBase::ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) {
  // Summed in 64 bits: word 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass the check.
  if (static_cast<uint64_t>(word) + count > kSrWords) return false;
  const std::vector<uint16_t> committed_words = committed ? nvm().Committed() : std::vector<uint16_t>();
  const std::vector<uint16_t> &words = committed ? committed_words : nvm().live();
  out->assign(words.begin() + word, words.begin() + word + count);
  return true;
}

// Loads the NVM if needed. The checksum covers the committed words, so pending changes do not
// affect it; they are only counted, as in "volatile changes pending (3 words)".
std::string ControllerBase::NvmSummary() {
  NvmStore &store = nvm();
  const bool blank = !store.BankValid(0) && !store.BankValid(1);
  const std::vector<uint16_t> committed = store.Committed();
  const bool valid = VerifySrChecksum(committed.data(), kSrWords) == kChecksumTarget;
  const uint32_t pending = store.PendingWords();
  char line[200];
  std::snprintf(line, sizeof line, "flash %u bytes, %s, committed checksum %s, %s", store.flash_size(),
                blank                                      ? "blank (no valid bank)"
                : store.ActiveBankOffset() == kBank1Offset ? "valid bank 1"
                                                           : "valid bank 0",
                valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
  std::string summary = line;
  if (pending) summary += " (" + std::to_string(pending) + " words)";
  return summary;
}

bool ControllerBase::SetFault(const nlohmann::json &fault, std::string *error) {
  NoteAccess();
  // A refused fault never reaches the family's OnFault.
  if (!faults_.Add(fault, error)) return false;
  OnFault(fault);
  return true;
}

void ControllerBase::ClearFaults() {
  NoteAccess();
  faults_.Clear();
}

}  // namespace sim::aq
