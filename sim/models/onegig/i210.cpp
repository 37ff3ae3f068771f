#include "sim/models/onegig/i210.h"

#include <cstdio>

#include "sim/machine.h"
#include "sim/models/common/flash_sequencer.h"
#include "sim/models/onegig/i210_otp.h"
#include "sim/models/onegig/onegig.h"
#include "sim/models/onegig/onegig_image.h"
#include "sim/models/onegig/onegig_regs.h"
#include "sim/models/common/spi_flash.h"

namespace sim {

namespace onegig {

namespace {

// The flash update erases and programs the NVM area of the flash.
constexpr uint64_t kFlashUpdateUs = 2000;
constexpr uint64_t kSectorEraseUs = 100;
constexpr uint32_t kFirmwareValid = 1u << 15;  // FWSM: the firmware image checked out
constexpr uint32_t kMacWords = 3;
constexpr uint32_t kInvmAutoload = 0x12024;
constexpr uint32_t kAutoloadAddress = 0xA0;
constexpr uint32_t kAutoloadPllBit = 1u << 4;
constexpr uint32_t kD0 = 0, kD3 = 3;
// The serial flash beside the controller: maker, device, capacity (128 KiB,
// the size of the window it fills).
constexpr uint8_t kJedecId[3] = {0xEF, 0x40, 0x11};
constexpr uint32_t kFlashWords = kFlashWindowBytes / 2;
// The flash's own pins are not wired to any register: software reaches it
// through the window and the sequencer.
constexpr SpiPins kUnwiredPins{0, 0, 0, 0};

class I210 : public Controller {
 public:
  using Controller::Controller;

  uint32_t NvmWords() const override { return kI210ShadowWords; }
  uint16_t NvmWord(uint32_t word) const override { return flashless_ ? shadow_[word] : image_.Live(word); }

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

  bool PortMacWords(uint32_t lan, uint16_t out[3]) const override {
    if (flashless_) {
      for (uint32_t i = 0; i < kMacWords; ++i)
        if (!FindInvmWord(otp_.rows(), i, &out[i])) return false;
      return true;
    }
    for (uint32_t i = 0; i < kMacWords; ++i) out[i] = image_.Live(i);
    return true;
  }

  uint32_t FirmwareStatus() const override { return kFirmwareValid; }

  void Tick() override {
    Controller::Tick();
    if (update_pending_ && now_us() >= update_due_ && !faults_.HangArmed(kEecd)) CompleteFlashUpdate();
  }

  uint64_t FlashWindowBytes() const override { return flashless_ ? 0 : kFlashWindowBytes; }

  // The flash keeps the NVM (what the flash update committed) in its first
  // bytes; the rest of the window is erased.
  uint32_t ReadFlashWindow(uint32_t offset, int width) override {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | FlashByte(offset + i);
    return value;
  }

  bool ReadPartRegister(onegig::Function &function, uint32_t offset, uint32_t *value) override {
    if (offset == kFlashId) {
      *value = flashless_ ? 0xFFFFFFFFu
                          : (kJedecId[0] << 8) | (kJedecId[1] << 16) | (static_cast<uint32_t>(kJedecId[2]) << 24);
      return true;
    }
    if (offset == kFlashPresence) {
      *value = flashless_ ? 0 : kFlashPresent | kFlashSizeCode128K;
      return true;
    }
    if (offset == kSrwr) {
      *value = function.srwr().Read(now_us());
      return true;
    }
    if (!flashless_ && (offset == kFlswControl || offset == kFlswData || offset == kFlswCount)) {
      sequencer_->set_hang(faults_.Hangs(kFlswControl));
      *value = offset == kFlswControl ? sequencer_->ReadControl()
               : offset == kFlswData  ? sequencer_->ReadData()
                                      : sequencer_->ReadCount();
      return true;
    }
    if (offset == kInvmAutoload) {
      *value = autoload_;
      return true;
    }
    return otp_.Read(offset, now_us(), value);
  }

  bool WritePartRegister(onegig::Function &function, uint32_t offset, uint32_t value) override {
    if (offset == kFlashId || offset == kFlashPresence) return true;  // read-only
    if (!flashless_ && offset == kFlswControl) {
      sequencer_->set_hang(faults_.Hangs(kFlswControl));
      sequencer_->WriteControl(value);
      return true;
    }
    if (!flashless_ && offset == kFlswData) {
      sequencer_->WriteData(value);
      return true;
    }
    if (!flashless_ && offset == kFlswCount) {
      sequencer_->WriteCount(value);
      return true;
    }
    if (offset == kInvmAutoload) {
      autoload_ = value;
      return true;
    }
    if (offset == kSrwr) {
      if (!semaphores().nvm_held()) ++stats().extra["nvm_accesses_unheld"];
      function.srwr().Write(value, now_us());
      return true;
    }
    // The iNVM rows are programmed one way, through the OTP controls.
    return otp_.Write(offset, value, now_us());
  }

  bool Save(std::string *error = nullptr) override {
    faults_.budget().Save();
    if (!nvm_loaded()) return true;
    if (!flashless_ && !image_.Save(error)) return false;
    return otp_.Save(error);
  }

  void PowerCycle() override {
    Touch();
    faults_.budget().PowerCycle();
    update_pending_ = false;
    otp_.PowerCycle();
    if (flashless_) {
      LoadShadowFromInvm();
    } else {
      image_.PowerCycle();
      sequencer_->PowerOn();
    }
    ResetShared();
    PowerOnFunctions();
    autoload_ = 0;
    SetPll(function(0));
  }

  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override {
    Touch();
    // The committed copy is the whole flash; the live one the shadow RAM.
    const uint32_t limit = flashless_ || !committed ? kI210ShadowWords : kFlashWords;
    if (static_cast<uint64_t>(word) + count > limit) return false;
    const std::vector<uint16_t> &words = flashless_ ? shadow_ : (committed ? image_.committed() : image_.live());
    out->assign(words.begin() + word, words.begin() + word + count);
    return true;
  }

  std::string NvmSummary() override {
    Touch();
    if (flashless_) {
      uint16_t unused;
      bool mac = true;
      for (uint32_t i = 0; i < kMacWords; ++i) mac = mac && FindInvmWord(otp_.rows(), i, &unused);
      size_t used = 0;
      for (uint32_t row : otp_.rows()) used += row != 0;
      char line[120];
      std::snprintf(line, sizeof line, "flash-less, iNVM %zu dwords, MAC address records %s", used,
                    mac ? "present" : "missing");
      return line;
    }
    const bool valid = SectionValid(image_.committed().data(), 0);
    const uint32_t pending = image_.PendingWords();
    char line[160];
    std::snprintf(line, sizeof line, "flash, shadow RAM %u words, committed checksum %s, %s", kI210ShadowWords,
                  valid ? "valid" : "invalid", pending ? "volatile changes pending" : "no volatile changes");
    std::string summary = line;
    if (pending) summary += " (" + std::to_string(pending) + " words)";
    return summary;
  }

  bool SetFault(const nlohmann::json &fault, std::string *error) override {
    if (!Controller::SetFault(fault, error)) return false;
    SetPll(function(0));
    if (flashless_ && faults_.Has(kFaultInvmMissingMac)) {
      std::vector<uint32_t> kept;
      for (uint32_t record : otp_.rows()) {
        if (record == 0) continue;
        const bool mac_record = (record & kInvmTypeMask) == kInvmWordRecord && ((record >> 9) & 0x7F) < kMacWords;
        if (!mac_record) kept.push_back(record);
      }
      size_t used = 0;
      for (uint32_t row : otp_.rows()) used += row != 0;
      if (kept.size() != used) {
        otp_.ReplaceRows(kept);
        LoadShadowFromInvm();
        PowerOnFunctions();
      }
    }
    // The checksum is found wrong at power-on, in the flash and the shadow RAM.
    if (!flashless_ && faults_.bad_checksum() && SectionValid(image_.live().data(), 0)) {
      image_.WriteThrough(kChecksumWord, static_cast<uint16_t>(image_.Live(kChecksumWord) + 1));
      FlashFromImage(kChecksumWord, 1);
    }
    return true;
  }

 protected:
  uint32_t EecdState(const onegig::Function &function) override {
    uint32_t value = kEecdPresent | kEecdAutoReadDone | (kI210SizeField << kEecdSizeShift);
    if (!flashless_) value |= kEecdFlashPresent;
    if (FlashUpdateDone()) value |= kEecdFlashUpdateDone;
    return value;
  }

  // A flash-less part's PHY PLL may come up unconfigured; a power-management
  // cycle (D3, then D0) taken while the autoload register holds the PLL bit
  // in its word loads the PLL again, and it configures once the fault's
  // cycles are used up.
  void PowerStateChanged(onegig::Function &function, uint32_t from, uint32_t to) override {
    // Going to D3 resets the function, the PHY's reset line with it: the PHY
    // starts again while the function sleeps.
    if (to == kD3) function.port().ReleasePhyReset();
    if (!flashless_ || to != kD0 || from != kD3) return;
    if (((autoload_ >> 16) & kAutoloadPllBit) == 0 || (autoload_ & 0xFFFF) != kAutoloadAddress) return;
    ++stats().extra["pll_reloads"];
    faults_.Take(kFaultPllUnconfigured);
    SetPll(function);
  }

  void EecdWritten(onegig::Function &function, uint32_t value) override {
    if (!(value & kEecdFlashUpdate) || flashless_ || update_pending_) return;
    update_pending_ = true;
    update_due_ = now_us() + kFlashUpdateUs;
  }

  bool ConfigureNvm(std::string *error) override {
    if (const nlohmann::json *v = Key("flashless")) {
      if (!v->is_boolean()) {
        if (error) *error = "i210: \"flashless\" must be true or false";
        return false;
      }
      flashless_ = v->get<bool>();
    }
    if (!otp_.Configure(Key("otp_enable"), Key("otp_protected"), error)) return false;
    invm_ = DefaultInvm(mac_);
    if (const nlohmann::json *v = Key("invm")) {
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
    if (!I210Otp::CheckFile(OtpFile(), error)) return false;
    return flashless_ ||
           (NvmFilePresent(NvmFile(), context_, error) && WordImage::CheckFile(NvmFile(), kFlashWords, error));
  }

  bool LoadNvm(std::string *error) override {
    if (!otp_.Load(OtpFile(), flashless_ ? invm_ : std::vector<uint32_t>{}, error)) return false;
    if (flashless_) {
      LoadShadowFromInvm();
      return true;
    }
    ImageParams params;
    std::copy(mac_, mac_ + 6, params.mac);
    if (!image_.Open(
            NvmFile(), kFlashWords, [&] { return BuildI210Image(params); }, error))
      return false;
    SpiFlashConfig config;
    config.size = kFlashWindowBytes;
    std::copy(std::begin(kJedecId), std::end(kJedecId), config.jedec);
    // The sequencer waits for the sector to erase, so the part erases fast
    // enough for a test to erase sectors by the dozen.
    config.sector_erase_us = kSectorEraseUs;
    flash_ = std::make_unique<SpiFlashChip>(kUnwiredPins, config, context_.clock);
    FlashFromImage(0, kFlashWords);
    flash_->set_on_change([this](uint32_t address, uint32_t length) { ImageFromFlash(address, length); });
    sequencer_ = std::make_unique<FlashSequencer>(flash_.get(), context_.clock, &faults_.budget());
    return true;
  }

 private:
  uint8_t FlashByte(uint32_t offset) const { return offset < kFlashWindowBytes ? flash_->Read(offset) : 0xFF; }

  // The chip holds the committed image, low byte first.
  void FlashFromImage(uint32_t first, uint32_t count) {
    std::vector<uint8_t> &bytes = flash_->bytes();
    for (uint32_t w = first; w < first + count; ++w) {
      bytes[2 * w] = static_cast<uint8_t>(image_.Committed(w));
      bytes[2 * w + 1] = static_cast<uint8_t>(image_.Committed(w) >> 8);
    }
  }

  // What the sequencer programmed or erased is the NVM file's too; beyond
  // the shadow RAM's words the flash has no volatile copy.
  void ImageFromFlash(uint32_t address, uint32_t length) {
    const std::vector<uint8_t> &b = flash_->bytes();
    for (uint32_t w = address / 2; w <= (address + length - 1) / 2 && w < kFlashWords; ++w) {
      const uint16_t word = static_cast<uint16_t>(b[2 * w] | b[2 * w + 1] << 8);
      image_.SetCommitted(w, word);
      if (w >= kI210ShadowWords) image_.SetLive(w, word);
    }
  }

  // FLUDONE: clear while an update runs and while a hang fault holds it.
  bool FlashUpdateDone() {
    if (update_pending_ && now_us() < update_due_) return false;
    if (faults_.Hangs(kEecd)) return false;
    if (update_pending_) CompleteFlashUpdate();
    return true;
  }

  void SetPll(onegig::Function &function) {
    if (GigabitPhy *phy = function.port().internal_phy())
      phy->set_pll_configured(!(flashless_ && faults_.Has(kFaultPllUnconfigured)));
  }

  void CompleteFlashUpdate() {
    update_pending_ = false;
    if (!faults_.CommitReaches()) return;
    stats().nvm_words_committed += image_.Commit(0, kI210ShadowWords);
    FlashFromImage(0, kI210ShadowWords);
    ++stats().extra["commits"];
  }

  // Without a flash the autoload fills the shadow RAM from the iNVM's word
  // records; a word without one takes the function's PCI ID or the part's
  // default where it has one, and stays all ones elsewhere.
  void LoadShadowFromInvm() {
    const FunctionConfig &f = configs_.front();
    const std::pair<uint32_t, uint16_t> defaults[] = {{0x0B, f.subsystem}, {0x0C, f.subsystem_vendor},
                                                      {0x0D, f.device_id}, {0x0E, f.vendor},
                                                      {0x0F, 0x7243},      {0x13, 0x00C1},
                                                      {0x1C, 0x0184},      {0x1F, 0x200C}};
    shadow_.assign(kI210ShadowWords, 0xFFFF);
    for (const auto &[word, value] : defaults) shadow_[word] = value;
    for (uint32_t word = 0; word < kI210ShadowWords && word < 0x80; ++word)
      FindInvmWord(otp_.rows(), word, &shadow_[word]);
  }

  std::filesystem::path NvmFile() const { return context_.bench_dir / NvmFileName(configs_.front(), "i210"); }
  std::filesystem::path OtpFile() const { return NvmFile().string() + ".otp"; }

  bool flashless_ = false;
  std::vector<uint32_t> invm_;  // flash-less: the records a fresh part holds
  WordImage image_;             // the flash file; its first words the shadow RAM's
  std::unique_ptr<SpiFlashChip> flash_;
  std::unique_ptr<FlashSequencer> sequencer_;
  std::vector<uint16_t> shadow_;  // flash-less: the shadow RAM the iNVM fills
  I210Otp otp_{&faults_};         // the iNVM rows
  uint32_t autoload_ = 0;         // the autoload register: word in bits 31:16, address in 15:0
  bool update_pending_ = false;
  uint64_t update_due_ = 0;
};

}  // namespace

}  // namespace onegig

std::unique_ptr<ControllerModel> CreateI210Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return onegig::OpenController<onegig::I210>(functions, context);
}

}  // namespace sim
