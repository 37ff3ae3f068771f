/*
 * Models an I210 controller on top of the shared one-gigabit Controller, with its NVM either in a
 * flash image or, when flash-less, in iNVM records that fill a shadow RAM. OpenNvm picks the mode,
 * and nearly every other method branches on it. In flash mode word writes change the live image,
 * and a flash update requested through EECD commits them once its time is up. Both Tick and a read
 * of EECD can finish that update.
 */
#include "sim/models/i210.h"

#include <cstdio>

#include "sim/machine.h"
#include "sim/models/onegig.h"
#include "sim/models/onegig_image.h"
#include "sim/models/onegig_regs.h"

namespace sim {

namespace onegig {

namespace {

// The flash update erases and programs the NVM area of the flash.
constexpr uint64_t kFlashUpdateUs = 2000;
constexpr uint32_t kFirmwareValid = 1u << 15;  // FWSM: the firmware image checked out
constexpr uint32_t kMacWords = 3;

class I210 : public Controller {
 public:
  using Controller::Controller;

  uint32_t NvmWords() const override { return kI210ShadowWords; }
  uint16_t NvmWord(uint32_t word) const override { return flashless_ ? shadow_[word] : image_.Live(word); }

  // The checks run in this order so that CountWordWrite is asked only about writes that are in
  // range and not read-only. A refused write is silent and leaves the statistics alone.
  void WriteNvmWord(uint32_t word, uint16_t value) override {
    // Beyond the shadow RAM a write has nowhere to go.
    if (word >= kI210ShadowWords || faults_.ReadOnly(word) || !faults_.CountWordWrite()) return;
    if (flashless_) {
      shadow_[word] = value;
    } else {
      image_.SetLive(word, value);
    }
    ++stats().nvm_words_written;
  }

  // In flash-less mode this searches the iNVM records instead of the shadow RAM, so a missing
  // address record is reported as false rather than returned as filler words.
  bool PortMacWords(uint32_t lan, uint16_t out[3]) const override {
    if (flashless_) {
      for (uint32_t i = 0; i < kMacWords; ++i)
        if (!FindInvmWord(invm_, i, &out[i])) return false;
      return true;
    }
    for (uint32_t i = 0; i < kMacWords; ++i) out[i] = image_.Live(i);
    return true;
  }

  uint32_t FirmwareStatus() const override { return kFirmwareValid; }

  void Tick() override {
    Controller::Tick();
    // Finishes a due update even if software never polls EECD, unless a hang is armed for that
    // register.
    if (update_pending_ && now_us() >= update_due_ && !faults_.HangArmed(kEecd)) CompleteFlashUpdate();
  }

  bool ReadPartRegister(onegig::Function &function, uint32_t offset, uint32_t *value) override {
    if (offset == kSrwr) {
      *value = function.srwr().Read(now_us());
      return true;
    }
    if (offset >= kInvmData && offset < kInvmData + 4 * kInvmDwords && offset % 4 == 0) {
      // The window has a fixed size, but the record list may be shorter; dwords past its end read
      // 0.
      const uint32_t index = (offset - kInvmData) / 4;
      *value = index < invm_.size() ? invm_[index] : 0;
      return true;
    }
    return false;
  }

  bool WritePartRegister(onegig::Function &function, uint32_t offset, uint32_t value) override {
    if (offset == kSrwr) {
      // An access without the NVM semaphore still goes through and is only counted, so a tool's
      // missing lock shows in the statistics.
      if (!semaphores().nvm_held()) ++stats().extra["nvm_accesses_unheld"];
      function.srwr().Write(value, now_us());
      return true;
    }
    // The iNVM is one-time programmable, not written through its data window.
    return offset >= kInvmData && offset < kInvmData + 4 * kInvmDwords;
  }

  void Save() override {
    faults_.budget().Save();
    std::string error;
    // Save returns nothing, so a failed image write is reported on stderr. Flash-less mode has no
    // image file to save.
    if (!flashless_ && !image_.Save(&error)) std::fprintf(stderr, "i210: %s\n", error.c_str());
  }

  void PowerCycle() override {
    faults_.budget().PowerCycle();
    // An update still running is dropped, so its changes are not committed after power returns.
    // The NVM contents are restored before the functions power on.
    update_pending_ = false;
    if (flashless_) {
      LoadShadowFromInvm();
    } else {
      image_.PowerCycle();
    }
    ResetShared();
    PowerOnFunctions();
  }

  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override {
    // The sum is taken in 64 bits; in 32 bits, word 0xFFFFFFFF with count 2 would wrap to 1 and
    // pass the check. In flash-less mode the committed flag makes no difference, as there is just
    // one copy.
    if (static_cast<uint64_t>(word) + count > kI210ShadowWords) return false;
    const std::vector<uint16_t> &words = flashless_ ? shadow_ : (committed ? image_.committed() : image_.live());
    out->assign(words.begin() + word, words.begin() + word + count);
    return true;
  }

  std::string NvmSummary() override {
    if (flashless_) {
      uint16_t unused;
      bool mac = true;
      // Keeps searching through all three words, but one missing record is enough to report the
      // MAC address as missing.
      for (uint32_t i = 0; i < kMacWords; ++i) mac = mac && FindInvmWord(invm_, i, &unused);
      char line[120];
      std::snprintf(line, sizeof line, "flash-less, iNVM %zu dwords, MAC address records %s", invm_.size(),
                    mac ? "present" : "missing");
      return line;
    }
    const bool valid = SectionValid(image_.committed().data(), 0);
    const uint32_t pending = image_.PendingWords();
    char line[160];
    std::snprintf(line, sizeof line, "flash, shadow RAM %u words, committed checksum %s, %s", image_.size(),
                  valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
    std::string summary = line;
    if (pending) summary += " (" + std::to_string(pending) + " words)";
    return summary;
  }

  bool SetFault(const nlohmann::json &fault, std::string *error) override {
    // The base class goes first, because the fault state it sets up is what the checks below look
    // at.
    if (!Controller::SetFault(fault, error)) return false;
    if (flashless_ && faults_.Has(kFaultInvmMissingMac)) {
      std::vector<uint32_t> kept;
      for (uint32_t record : invm_) {
        // Bits 15:9 of a word record hold its word address. Addresses 0 to 2 are the MAC words, so
        // a record for word 2 is dropped and one for word 3 stays.
        const bool mac_record = (record & kInvmTypeMask) == kInvmWordRecord && ((record >> 9) & 0x7F) < kMacWords;
        if (!mac_record) kept.push_back(record);
      }
      // Reloads and powers on again only if a record was removed, so setting another fault later
      // does not restart the functions.
      if (kept.size() != invm_.size()) {
        invm_ = kept;
        LoadShadowFromInvm();
        PowerOnFunctions();
      }
    }
    // The checksum is found wrong at power-on, in the flash and the shadow RAM.
    if (!flashless_ && faults_.bad_checksum() && SectionValid(image_.live().data(), 0))
      image_.WriteThrough(kChecksumWord, static_cast<uint16_t>(image_.Live(kChecksumWord) + 1));
    return true;
  }

 protected:
  uint32_t EecdState(const onegig::Function &function) override {
    uint32_t value = kEecdPresent | kEecdAutoReadDone | (kI210SizeField << kEecdSizeShift);
    if (!flashless_) value |= kEecdFlashPresent;
    // This call can commit a due update, so reading EECD may change the committed image.
    if (FlashUpdateDone()) value |= kEecdFlashUpdateDone;
    return value;
  }

  void EecdWritten(onegig::Function &function, uint32_t value) override {
    // A second request during an update is ignored and does not move the deadline. One accepted at
    // 5000 us is due at 7000 us.
    if (!(value & kEecdFlashUpdate) || flashless_ || update_pending_) return;
    update_pending_ = true;
    update_due_ = now_us() + kFlashUpdateUs;
  }

  bool OpenNvm(std::string *error) override {
    if (const nlohmann::json *v = Key("flashless")) {
      if (!v->is_boolean()) {
        if (error) *error = "i210: \"flashless\" must be true or false";
        return false;
      }
      flashless_ = v->get<bool>();
    }
    if (flashless_) {
      invm_ = DefaultInvm(mac_);
      if (const nlohmann::json *v = Key("invm")) {
        // A configured "invm" list replaces the default records completely, including the default
        // MAC address records.
        invm_.clear();
        uint64_t n = 0;
        if (!v->is_array() || v->size() > kInvmDwords) {
          if (error) *error = "i210: \"invm\" must list at most 64 dwords";
          return false;
        }
        for (const nlohmann::json &dword : *v) {
          if (!JsonToNumber(dword, &n) || n > UINT32_MAX) {
            if (error) *error = "i210: \"invm\" entries must be 32-bit numbers";
            return false;
          }
          invm_.push_back(static_cast<uint32_t>(n));
        }
      }
      // Must follow the final choice of records, since the shadow RAM is built from them.
      LoadShadowFromInvm();
      return true;
    }
    ImageParams params;
    // The builder lambda reads params by reference, so the MAC address is filled in before Open is
    // called.
    std::copy(mac_, mac_ + 6, params.mac);
    const std::filesystem::path file = context_.bench_dir / NvmFileName(configs_.front(), "i210");
    return image_.Open(file, kI210ShadowWords, [&] { return BuildI210Image(params); }, error);
  }

 private:
  // FLUDONE: clear while an update runs and while a hang fault holds it.
  bool FlashUpdateDone() {
    // The deadline is checked before the hang fault, and the commit comes last. The done bit is
    // therefore never reported while changes of a due update are still uncommitted, except when
    // the fault state discards writes.
    if (update_pending_ && now_us() < update_due_) return false;
    if (faults_.Hangs(kEecd)) return false;
    if (update_pending_) CompleteFlashUpdate();
    return true;
  }

  void CompleteFlashUpdate() {
    // Cleared before the fault check, so an update whose writes are lost still ends: software sees
    // it done although nothing was committed.
    update_pending_ = false;
    if (faults_.writes_lost()) return;
    stats().nvm_words_committed += image_.Commit(0, image_.size());
    ++stats().extra["commits"];
  }

  // Without a flash the autoload fills the shadow RAM from the iNVM's word
  // records.
  void LoadShadowFromInvm() {
    shadow_.assign(kI210ShadowWords, 0xFFFF);
    // A record's word address has 7 bits, so no word from 0x80 up can come from the iNVM; those
    // keep the 0xFFFF fill.
    for (uint32_t word = 0; word < kI210ShadowWords && word < 0x80; ++word) FindInvmWord(invm_, word, &shadow_[word]);
  }

  bool flashless_ = false;
  WordImage image_;
  std::vector<uint16_t> shadow_;    // flash-less: the shadow RAM the iNVM fills
  std::vector<uint32_t> invm_;
  bool update_pending_ = false;
  // Meaningful only while update_pending_ is set.
  uint64_t update_due_ = 0;
};

}  // namespace

}  // namespace onegig

std::unique_ptr<ControllerModel> CreateI210Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return onegig::OpenController<onegig::I210>(functions, context);
}

}  // namespace sim
