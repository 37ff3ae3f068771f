// The 82599's flash part: the EEPROM holds the NVM image, the flash beside it
// holds what the option ROM and the boot agents keep there. Software reaches
// it over the FLA wire and through the flash window of the register BAR, as
// on the X540. Its bytes persist in a file beside the EEPROM image.
#include <fstream>
#include <iterator>

#include "sim/models/tengig/tengig_controller.h"
#include "sim/saved_file.h"

namespace sim::tengig {

namespace {

// A 512 KiB part with 64 KiB block erase and no sector erase (W25P40: JEDEC
// EF 12 13); the configuration register allows only the first 128 KiB.
constexpr uint8_t kOptionFlashJedec[3] = {0xEF, 0x12, 0x13};
constexpr uint32_t kOptionFlashBytes = 0x80000;
constexpr const char *kOptionFlashSuffix = ".flash";

}  // namespace

void Controller::OpenOptionFlash(const std::string &nvm_name) {
  SpiFlashConfig config;
  config.size = kOptionFlashBytes;
  std::copy(std::begin(kOptionFlashJedec), std::end(kOptionFlashJedec), config.jedec);
  config.sector_bytes = config.block_bytes;
  flash_ = std::make_unique<SpiFlashChip>(SpiPins{kFlaSk, kFlaCs, kFlaDi, kFlaDo}, config, context_.clock);
  option_flash_path_ = context_.bench_dir / (nvm_name + kOptionFlashSuffix);
  std::vector<uint8_t> saved;
  if (ReadWholeFile(option_flash_path_, &saved) && saved.size() == kOptionFlashBytes)
    flash_->bytes() = std::move(saved);
  flash_->set_on_change([this](uint32_t, uint32_t) { option_flash_dirty_ = true; });
}

bool Controller::SaveOptionFlash(std::string *error) {
  if (!option_flash_dirty_) return true;
  const std::vector<uint8_t> &bytes = flash_->bytes();
  if (!WriteFileAtomically(option_flash_path_, bytes.data(), bytes.size(), error)) return false;
  option_flash_dirty_ = false;
  return true;
}

}  // namespace sim::tengig
