/*
 * Puts an SPI EEPROM behind the EECD register of the shared controller base. ConfigureNvm checks
 * the keys and derives part, EECD layout and sizes from the first function's device ID; LoadNvm
 * later opens the word image and attaches the SPI part to it. From then on EECD writes drive the
 * SPI lines in EecdWritten, while word reads, MAC addresses and the summary come straight from the
 * image. The base decides who holds the grant and calls the protected hooks here for whatever
 * differs between parts.
 */
#include "sim/models/onegig/i350.h"

#include <cstdio>

#include "sim/machine.h"
#include "sim/models/onegig/onegig.h"
#include "sim/models/onegig/onegig_image.h"
#include "sim/models/onegig/onegig_regs.h"
#include "sim/models/common/spi_part.h"

namespace sim {

namespace onegig {

namespace {

constexpr uint32_t kDefaultEepromWords = 16384;
constexpr uint32_t kMinEepromWords = 512;  // the four LAN sections fit
constexpr uint32_t kMaxEepromWords = 32768;
constexpr uint32_t kSizeFieldBase = 6;  // words = 2^(field + 6)
constexpr uint32_t kPage16BitAddress = 32;
constexpr uint32_t kPage8BitAddress = 8;
constexpr uint32_t kPageLargestPart = 128;  // the 32768-word part
constexpr SpiPins kEecdPins{kEecdSk, kEecdCs, kEecdDi, kEecdDo};

// What EECD bits 15-17 are on the parts this model serves.
enum class EecdLayout {
  kAddressSize,  // 82575, 82576: bit 15 8-bit and bit 16 16-bit addresses, as software sets them
  kErrorFlag15,  // 82580: bit 15 a bit-bang error flag, cleared by writing it set
  kErrorFlags,   // I350, I354: bits 15-17 error flags, cleared by bit 18
};

constexpr uint16_t k82575Devices[] = {0x10A7, 0x10A9, 0x10AA, 0x10AC, 0x10D6, 0x10E2, 0xF0E0, 0x10C9,
                                      0x10E6, 0x10E7, 0x10E8, 0x150A, 0x150D, 0x1518, 0x1526, 0xF0E1};
constexpr uint16_t k82580Devices[] = {0x0436, 0x0438, 0x043A, 0x043C, 0x0440, 0x1509, 0x150E,
                                      0x150F, 0x1510, 0x1511, 0x1516, 0x1527, 0xF0E2};
constexpr uint32_t kEecdAddressSize8 = 1u << 15;
constexpr uint32_t kEecdAddressSize16 = 1u << 16;
constexpr uint32_t kEecdErrorFlag15 = 1;  // bit 15, as EecdErrorFlags counts them

// The first seven are the 82575's, the rest of the list the 82576's.
constexpr size_t k82575Only = 7;

// The position in k82575Devices decides: 0xF0E0 at index 6 is still an 82575, 0x10C9 at index 7 is
// an 82576. Inserting or reordering IDs therefore has to keep k82575Only in step. IDs in neither
// list count as an I350.
EepromPart PartOf(uint16_t device) {
  for (size_t i = 0; i < sizeof k82575Devices / sizeof k82575Devices[0]; ++i)
    if (k82575Devices[i] == device) return i < k82575Only ? EepromPart::k82575 : EepromPart::k82576;
  for (uint16_t d : k82580Devices)
    if (d == device) return EepromPart::k82580;
  return EepromPart::kI350;
}

// Uses the same ID lists as PartOf, so part and layout agree, and unknown IDs again fall to the
// I350.
EecdLayout LayoutOf(uint16_t device) {
  for (uint16_t d : k82575Devices)
    if (d == device) return EecdLayout::kAddressSize;
  for (uint16_t d : k82580Devices)
    if (d == device) return EecdLayout::kErrorFlag15;
  return EecdLayout::kErrorFlags;
}

// Rounds down, and gives 0 for 0. ConfigureNvm passes at most 32768, which keeps the shift far
// below the width of the type.
uint32_t Log2(uint32_t value) {
  uint32_t n = 0;
  while ((1u << (n + 1)) <= value) ++n;
  return n;
}

// spi_ is null until LoadNvm has run. Register accesses reach the EECD hooks after the base's
// Touch, and a method entered from elsewhere has to call Touch itself before it uses spi_ or the
// image.
class I350 : public Controller {
 public:
  using Controller::Controller;

  uint32_t NvmWords() const override { return words_; }
  uint16_t NvmWord(uint32_t word) const override { return image_.Live(word); }

  bool PortMacWords(uint32_t lan, uint16_t out[3]) const override {
    if (part_ == EepromPart::k82575 || part_ == EepromPart::k82576) {
      // One address for both ports: port 1 flips bit 0 of its last byte.
      for (uint32_t i = 0; i < 3; ++i) out[i] = image_.Live(i);
      // Words hold the address low byte first, so the last byte is the high half of word 2. The
      // bit is flipped, not added: a last byte of 0x11 gives port 1 the byte 0x10.
      if (lan == 1) out[2] ^= 0x0100;
      return true;
    }
    // The remainder keeps the index inside the section table for any LAN number.
    const uint32_t start = kI350Sections[lan % kI350SectionCount];
    for (uint32_t i = 0; i < 3; ++i) out[i] = image_.Live(start + i);
    return true;
  }

  bool Save(std::string *error = nullptr) override {
    faults_.budget().Save();
    // An image that was never loaded has nothing to write, so that counts as success. The fault
    // budget is saved in either case.
    return !nvm_loaded() || image_.Save(error);
  }

  void PowerCycle() override {
    // Has to come first, as it creates spi_ on a controller nobody has accessed yet. The image is
    // not reloaded, because the EEPROM has no volatile copy to lose.
    Touch();
    faults_.budget().PowerCycle();
    address_size_ = PowerOnAddressSize();
    spi_->Reset();
    // Drops the grant and settles the error flags before the functions come up with their lines
    // idle.
    ResetShared();
    PowerOnFunctions();
  }

  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override {
    Touch();
    // Added in 64 bits: word 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass the
    // check.
    if (static_cast<uint64_t>(word) + count > image_.size()) return false;
    const std::vector<uint16_t> &words = committed ? image_.committed() : image_.live();
    out->assign(words.begin() + word, words.begin() + word + count);
    return true;
  }

  std::string NvmSummary() override {
    Touch();
    std::string invalid;
    // Collects the start of each section whose checksum fails; an empty string afterwards means
    // that all checked sections are valid.
    for (uint32_t start : CheckedSections(part_, image_.committed())) {
      if (SectionValid(image_.committed().data(), start)) continue;
      char text[16];
      std::snprintf(text, sizeof text, "%s0x%03X", invalid.empty() ? "" : ", ", start);
      invalid += text;
    }
    char line[160];
    std::snprintf(line, sizeof line, "EEPROM %u words (SPI, %u-bit addresses), committed checksum %s", image_.size(),
                  address_bits_, invalid.empty() ? "valid" : "invalid");
    std::string summary = line;
    if (!invalid.empty()) summary += " (section " + invalid + ")";
    const std::vector<std::string> stale = StaleFirmwareBlocks(image_.committed(), part_);
    if (stale.empty()) {
      summary += ", firmware blocks valid";
    } else {
      summary += ", firmware blocks invalid (";
      for (size_t i = 0; i < stale.size(); ++i) summary += (i ? ", " : "") + stale[i];
      summary += ")";
    }
    return summary + ", no volatile changes";
  }

  bool SetFault(const nlohmann::json &fault, std::string *error) override {
    // The base call loads the image, which the checksum change below needs. The checksum is raised
    // by one only while section 0 is valid, so a later fault of another kind does not shift it
    // again.
    if (!Controller::SetFault(fault, error)) return false;
    // The section-0 checksum is found wrong at power-on.
    if (faults_.bad_checksum() && SectionValid(image_.live().data(), 0))
      image_.WriteThrough(kChecksumWord, static_cast<uint16_t>(image_.Live(kChecksumWord) + 1));
    return true;
  }

 protected:
  // Supplies the part's share of an EECD read; ReadEecd adds the error flags, the driven lines,
  // and the request and grant bits.
  uint32_t EecdState(const onegig::Function &function) override {
    uint32_t value = kEecdPresent | kEecdAutoReadDone | (size_field_ << kEecdSizeShift);
    if (address_bits_ == 16) value |= kEecdAddr16;
    // The data line is shown to the grant holder alone; other functions read it as 0.
    if (grant_holder() == &function && spi_->DataOut()) value |= kEecdDo;
    return value | address_size_;
  }

  // The mask of error flags this part can show, with EECD bit 15 counted as bit 0. The base
  // applies it to an injected fault, so flags 7 leave only 1 on the 82580 and nothing on the
  // 82575/82576.
  uint32_t EecdErrorFlags() const override {
    switch (layout_) {
      case EecdLayout::kAddressSize:
        return 0;
      case EecdLayout::kErrorFlag15:
        return kEecdErrorFlag15;
      case EecdLayout::kErrorFlags:
        break;
    }
    return Controller::EecdErrorFlags();
  }

  uint32_t EecdErrorsCleared(uint32_t value) const override {
    // On the 82580 a written 0x8000 returns 1, which clears its single flag; bit 18 has no such
    // effect there.
    if (layout_ == EecdLayout::kErrorFlag15) return value & kEecdAddressSize8 ? kEecdErrorFlag15 : 0;
    return layout_ == EecdLayout::kErrorFlags ? Controller::EecdErrorsCleared(value) : 0;
  }

  // The width bits are shared, so a reset of one function restores them for all.
  void FunctionReset(onegig::Function &function) override { address_size_ = PowerOnAddressSize(); }

  // Runs after WriteEecd has cleared error flags and released the grant. The write that gives up
  // the grant thus already finds no holder and deselects the part. Lines written by a function
  // while another one holds the grant are ignored.
  void EecdWritten(onegig::Function &function, uint32_t value) override {
    if (layout_ == EecdLayout::kAddressSize) address_size_ = value & (kEecdAddressSize8 | kEecdAddressSize16);
    // Only the grant holder's lines reach the EEPROM; without a holder, and
    // while error flags stand, the part sits deselected.
    if (bitbang_errors()) {
      spi_->Drive(kEecdCs);
    } else if (grant_holder() == &function) {
      // One Drive call may complete a write cycle. Comparing the counter before and after finds
      // the words written without the NVM semaphore.
      const uint64_t written = stats().nvm_words_written;
      spi_->Drive(value);
      if (stats().nvm_words_written != written && !semaphores().nvm_held())
        stats().extra["nvm_accesses_unheld"] += stats().nvm_words_written - written;
    } else if (grant_holder() == nullptr) {
      spi_->Drive(kEecdCs);
    }
  }

  bool ConfigureNvm(std::string *error) override {
    words_ = kDefaultEepromWords;
    uint64_t n = 0;
    if (const nlohmann::json *v = Key("eeprom_words")) {
      // n & (n - 1) is 0 only for a power of two: 768 & 767 = 512, so 768 is refused.
      if (!JsonToNumber(*v, &n) || n < kMinEepromWords || n > kMaxEepromWords || (n & (n - 1))) {
        if (error) *error = "i350: \"eeprom_words\" must be a power of two from 512 to 32768";
        return false;
      }
      words_ = static_cast<uint32_t>(n);
    }
    address_bits_ = 16;
    if (const nlohmann::json *v = Key("eeprom_address_bits")) {
      if (!JsonToNumber(*v, &n) || (n != 8 && n != 16)) {
        if (error) *error = "i350: \"eeprom_address_bits\" must be 8 or 16";
        return false;
      }
      address_bits_ = static_cast<uint32_t>(n);
    }
    // 16384 words give 14 - 6 = 8; the permitted range gives fields 3 to 9.
    size_field_ = Log2(words_) - kSizeFieldBase;
    layout_ = LayoutOf(configs_.front().device_id);
    part_ = PartOf(configs_.front().device_id);
    address_size_ = PowerOnAddressSize();
    // The file is only checked here, so a bad one fails the opening of the bench rather than the
    // first access.
    return NvmFilePresent(NvmFile(), context_, error) && WordImage::CheckFile(NvmFile(), words_, error);
  }

  bool LoadNvm(std::string *error) override {
    ImageParams params;
    // Open has settled mac_ before any load can happen, so a built image carries the configured or
    // derived address.
    std::copy(mac_, mac_ + 6, params.mac);
    const uint32_t words = words_;
    if (!image_.Open(
            NvmFile(), words, [&] { return BuildEepromImage(params, words, part_); }, error))
      return false;
    SpiGeometry geometry;
    geometry.address_bytes = address_bits_ / 8;
    // The largest size takes its page size whatever the address width; below it, 16-bit parts use
    // 32 bytes and 8-bit parts 8.
    geometry.page_bytes =
        words == kMaxEepromWords ? kPageLargestPart : (address_bits_ == 16 ? kPage16BitAddress : kPage8BitAddress);
    spi_ = std::make_unique<SpiPart>(kEecdPins, geometry, &image_, context_.clock, &faults_, context_.stats);
    return true;
  }

 private:
  std::filesystem::path NvmFile() const { return context_.bench_dir / NvmFileName(configs_.front(), "i350"); }
  // The 82575/82576 come up with the width of their part.
  uint32_t PowerOnAddressSize() const {
    // The other layouts have no width bits, and 0 keeps EecdState from setting bits that mean
    // errors there.
    if (layout_ != EecdLayout::kAddressSize) return 0;
    return address_bits_ == 16 ? kEecdAddressSize16 : kEecdAddressSize8;
  }

  // spi_ holds a pointer to this image. Declared first, the image is destroyed last.
  WordImage image_;
  std::unique_ptr<SpiPart> spi_;
  uint32_t words_ = kDefaultEepromWords;
  uint32_t address_bits_ = 16;
  uint32_t size_field_ = 0;
  EecdLayout layout_ = EecdLayout::kErrorFlags;
  EepromPart part_ = EepromPart::kI350;
  uint32_t address_size_ = 0;  // 82575/82576: EECD bits 15-16
};

}  // namespace

}  // namespace onegig

std::unique_ptr<ControllerModel> CreateI350Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return onegig::OpenController<onegig::I350>(functions, context);
}

}  // namespace sim
