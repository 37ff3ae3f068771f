/*
 * Puts one simulated flash chip behind a BAR, where software reaches the same bytes through serial
 * pins, a memory window or a command sequencer. BarRead and BarWrite choose the path by offset,
 * and all of them end at the one chip object, or at the parallel front end built on it. The create
 * function checks the whole configuration before it builds the model; the constructor then loads
 * the image file, and Save writes the bytes back. Faults are spread over the chip, the front end,
 * the sequencer and the model itself.
 */
#include "sim/models/common/flash_device.h"

#include <fstream>
#include <iterator>
#include <string>

#include "sim/machine.h"
#include "sim/models/common/flash_sequencer.h"
#include "sim/models/common/parallel_flash.h"
#include "sim/models/common/single_function_device.h"
#include "sim/models/common/spi_flash.h"
#include "sim/saved_file.h"

namespace sim {

namespace {

// The window starts at 16 MiB, which leaves 16 MiB for it, exactly the largest flash size the
// create function accepts.
constexpr uint64_t kFlashBarSize = 0x2000000;
constexpr uint32_t kRequest = 0x10, kGrant = 0x20;
// The pin masks equal the register's bits 0 to 3, so a written value goes to the chip without
// shifting.
constexpr SpiPins kPins{0x1, 0x2, 0x4, 0x8};

class FlashDeviceModel : public SingleFunctionController<FlashDeviceController> {
 public:
  FlashDeviceModel(const FunctionConfig &config, SpiFlashConfig chip, uint32_t window_size,
                   const ParallelFlashChip::Config *parallel, const ModelContext &context)
      : SingleFunctionController(config, kFlashBarSize),
        context_(context),
        chip_(kPins, chip, context.clock),
        sequencer_(&chip_, context.clock),
        window_size_(window_size) {
    if (parallel != nullptr) parallel_ = std::make_unique<ParallelFlashChip>(chip_, *parallel, context.clock);
    // The path is relative to the bench directory, though an absolute one replaces it. With no
    // name, file_ stays empty and nothing is loaded or saved.
    if (!config.nvm.empty()) file_ = context.bench_dir / config.nvm;
    Load();
  }
  SpiFlashChip &chip() override { return chip_; }
  const std::vector<std::pair<uint32_t, uint32_t>> &sequencer_writes() const override { return sequencer_writes_; }
  uint64_t parallel_commands() const override { return parallel_ ? parallel_->commands() : 0; }

  // Having no file counts as success. Otherwise the whole chip is written, not just changed bytes.
  bool Save(std::string *error = nullptr) override {
    return file_.empty() || WriteFileAtomically(file_, chip_.bytes().data(), chip_.bytes().size(), error);
  }
  bool SetFault(const nlohmann::json &fault, std::string *error) override;
  // Undoes what SetFault sets in each object, so a new kind of fault there needs its reset here.
  void ClearFaults() override {
    chip_.ClearFaults();
    if (parallel_) parallel_->set_busy_forever(false);
    sequencer_.set_hang(false);
    sequencer_.set_reject(false);
    no_grant_ = false;
  }

 protected:
  uint64_t BarRead(uint64_t offset, int width) override;
  void BarWrite(uint64_t offset, int width, uint64_t value) override;

 private:
  // A file that cannot be read, or whose size differs from the chip's, is passed over without a
  // message, and the chip keeps the contents it was built with.
  void Load() {
    if (file_.empty()) return;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file_, &bytes)) return;
    if (bytes.size() == chip_.bytes().size()) chip_.bytes() = std::move(bytes);
  }

  ModelContext context_;
  // The sequencer holds this chip's address, so the chip must stay declared before it, to be built
  // first and destroyed last.
  SpiFlashChip chip_;
  FlashSequencer sequencer_;
  std::unique_ptr<ParallelFlashChip> parallel_;
  uint32_t window_size_;
  std::filesystem::path file_;

  uint32_t spi_register_ = 0x2 | 0x8;
  bool window_writable_ = false;
  bool no_grant_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> sequencer_writes_;
};

uint64_t FlashDeviceModel::BarRead(uint64_t offset, int width) {
  // A chip without power answers all ones in the access width, 0xFFFF for two bytes. Eight bytes
  // need their own case because shifting a 64-bit value by 64 is undefined.
  if (chip_.powered_off()) return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
  if (offset >= kFlashDeviceWindowOffset) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      // Each byte is checked by itself, lowest address in the lowest bits. A four-byte read that
      // starts two bytes before the window's end has 0xFFFF in its upper half.
      uint64_t at = offset - kFlashDeviceWindowOffset + i;
      uint8_t byte = 0xFF;
      if (at < window_size_ && at < chip_.bytes().size()) {
        byte = parallel_ ? parallel_->Read(static_cast<uint32_t>(at)) : chip_.Read(static_cast<uint32_t>(at));
      }
      value |= static_cast<uint64_t>(byte) << (8 * i);
    }
    return value;
  }
  switch (offset) {
    case kFlashDeviceSpiRegister: {
      // Data-out and grant are worked out afresh on each read, so whatever software wrote into
      // those bits does not show.
      uint32_t value = spi_register_ & ~(0x8u | kGrant);
      if (chip_.DataOut()) value |= 0x8;
      if ((spi_register_ & kRequest) && !no_grant_) value |= kGrant;
      return value;
    }
    case kFlashDeviceWindowControl:
      return window_writable_ ? 1 : 0;
    case kFlashDeviceFlswControl:
      return sequencer_.ReadControl();
    case kFlashDeviceFlswCount:
      return sequencer_.ReadCount();
    case kFlashDeviceFlswData:
      return sequencer_.ReadData();
    default:
      return 0;
  }
}

void FlashDeviceModel::BarWrite(uint64_t offset, int width, uint64_t value) {
  if (chip_.powered_off()) return;
  if (offset >= kFlashDeviceWindowOffset) {
    if (!window_writable_) return;
    for (int i = 0; i < width; ++i) {
      uint64_t at = offset - kFlashDeviceWindowOffset + i;
      // Only the bytes beyond the end are dropped; the rest of the same access still lands.
      if (at >= window_size_ || at >= chip_.bytes().size()) continue;
      const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
      if (parallel_) {
        parallel_->Write(static_cast<uint32_t>(at), byte);
      } else {
        chip_.Program(static_cast<uint32_t>(at), byte);
      }
    }
    return;
  }
  const uint32_t v = static_cast<uint32_t>(value);
  switch (offset) {
    case kFlashDeviceSpiRegister:
      spi_register_ = v & ~0x8u;
      // Each register write is one state of the pins, so a clock pulse takes two writes, one with
      // the clock bit set and one with it clear.
      chip_.Drive(v);
      return;
    case kFlashDeviceWindowControl:
      window_writable_ = (v & 1) != 0;
      return;
    case kFlashDeviceFlswControl:
      // Logged before the sequencer judges the command, so refused ones appear in the list as
      // well. Data writes are not logged.
      sequencer_writes_.push_back({static_cast<uint32_t>(offset), v});
      sequencer_.WriteControl(v);
      return;
    case kFlashDeviceFlswCount:
      sequencer_writes_.push_back({static_cast<uint32_t>(offset), v});
      sequencer_.WriteCount(v);
      return;
    case kFlashDeviceFlswData:
      sequencer_.WriteData(v);
      return;
    default:
      return;
  }
}

bool FlashDeviceModel::SetFault(const nlohmann::json &fault, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(fault, "flash", &entry, error)) return false;
  const std::string &kind = entry.kind();
  const uint64_t offset = entry.Number("offset");
  // Checked before any state changes, so a refused fault leaves the model as it was.
  if ((kind == "stuck-byte" || kind == "stuck-bit") && offset >= chip_.bytes().size()) {
    if (error) *error = "fault \"" + kind + "\": \"offset\" lies beyond the flash";
    return false;
  }
  if (kind == "flash-busy") {
    chip_.set_busy_forever(true);
    if (parallel_) parallel_->set_busy_forever(true);
  } else if (kind == "stuck-byte") {
    chip_.add_stuck_byte(static_cast<uint32_t>(offset));
  } else if (kind == "stuck-bit") {
    chip_.add_stuck_bit(static_cast<uint32_t>(offset), static_cast<int>(entry.Number("bit")),
                        static_cast<int>(entry.Number("level")));
  } else if (kind == "power-loss" || kind == "lost-writes") {
    // Both kinds let a number of writes through first. The flag tells them apart: after a power
    // loss the BAR reads all ones and ignores writes, while lost writes leave the chip answering.
    chip_.set_write_budget(static_cast<int64_t>(entry.Number("writes")), kind == "power-loss");
  } else if (kind == "hang") {
    if (entry.Number("register") != kFlashDeviceFlswControl || entry.Has("count")) {
      if (error) *error = "fault \"hang\": the flash model hangs only the sequencer register 0x20, for ever";
      return false;
    }
    sequencer_.set_hang(true);
  } else if (kind == "flsw-reject") {
    sequencer_.set_reject(true);
  } else if (kind == "fla-grant-withheld") {
    no_grant_ = true;
  } else if (kind == "no-answer") {
    chip_.set_absent(true);
  }
  return true;
}

// A missing key succeeds with the fallback. Values are limited to 32 bits, so the casts in the
// create function lose nothing.
bool Number(const FunctionConfig &config, const char *key, uint64_t fallback, uint64_t *out, std::string *error) {
  *out = fallback;
  return !config.raw.contains(key) || ReadJsonNumber(config.raw[key], key, 0, UINT32_MAX, out, error);
}

}  // namespace

// A key's text; "" for a value that is not a string (its check refuses it by name).
static std::string Text(const FunctionConfig &config, const char *key) {
  // The key must exist, since indexing a const JSON object with a missing key is undefined.
  // Callers test contains() first.
  const nlohmann::json &value = config.raw[key];
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::unique_ptr<ControllerModel> CreateFlashDeviceController(const std::vector<FunctionConfig> &functions,
                                                             const ModelContext &context) {
  const FunctionConfig &config = functions.front();
  std::string error;
  SpiFlashConfig chip;
  uint64_t size = 0, window = 0, sector = 0, block = 0;
  // The order matters: the window's default is the flash size, which the first call has to fill in
  // before the last one uses it.
  bool ok = Number(config, "flash_size", chip.size, &size, &error) &&
            Number(config, "sector_size", 0x1000, &sector, &error) &&
            Number(config, "block_size", 0x10000, &block, &error) &&
            Number(config, "window_size", size, &window, &error);
  if (ok && (size == 0 || size > 0x1000000 || window > size)) {
    error = "\"flash_size\" must be 1 byte to 16 MiB and \"window_size\" not above it";
    ok = false;
  }
  if (ok && config.raw.contains("jedec")) {
    const std::string text = Text(config, "jedec");
    uint64_t id = 0;
    if (!config.raw["jedec"].is_string()) {
      error = "\"jedec\" must be six hex digits or empty";
      ok = false;
    } else if (text.empty()) {
      chip.has_jedec = false;
    } else if (JsonToNumber("0x" + text, &id) && text.size() == 6) {
      chip.jedec[0] = static_cast<uint8_t>(id >> 16);
      chip.jedec[1] = static_cast<uint8_t>(id >> 8);
      chip.jedec[2] = static_cast<uint8_t>(id);
    } else {
      error = "\"jedec\" must be six hex digits or empty";
      ok = false;
    }
  }
  if (ok && config.raw.contains("legacy_id")) {
    uint64_t id = 0;
    if (config.raw["legacy_id"].is_string() && JsonToNumber("0x" + Text(config, "legacy_id"), &id) && id <= 0xFFFF) {
      chip.has_legacy_id = true;
      chip.legacy_id = static_cast<uint16_t>(id);
    } else {
      error = "\"legacy_id\" must be four hex digits";
      ok = false;
    }
  }
  if (ok && config.raw.contains("write_protected")) {
    if (config.raw["write_protected"].is_boolean()) {
      chip.write_protected = config.raw["write_protected"].get<bool>();
    } else {
      error = "\"write_protected\" must be true or false";
      ok = false;
    }
  }
  ParallelFlashChip::Config parallel;
  const bool is_parallel = config.raw.contains("parallel_id");
  if (ok && is_parallel) {
    uint64_t id = 0, page = 0;
    // A value that is not a string becomes "" here and is refused by the check of the three names
    // below.
    const std::string commands = config.raw.contains("parallel_commands") ? Text(config, "parallel_commands") : "byte";
    if (!config.raw["parallel_id"].is_string() || !JsonToNumber("0x" + Text(config, "parallel_id"), &id) ||
        id > 0xFFFF) {
      error = "\"parallel_id\" must be four hex digits";
      ok = false;
    } else if (commands != "byte" && commands != "page" && commands != "command") {
      error = "\"parallel_commands\" must be byte, page or command";
      // Two outcomes fail here. A number out of range gets its message in this branch; a key that
      // Number refuses has already filled in the error, and the next branch only clears ok.
      ok = false;
    } else if (Number(config, "page_size", parallel.page_size, &page, &error) && (page == 0 || page > 4096)) {
      error = "\"page_size\" must be 1 to 4096 bytes";
      ok = false;
    } else if (!error.empty()) {
      ok = false;
    }
    parallel.id = static_cast<uint16_t>(id);
    parallel.page_size = static_cast<uint32_t>(page);
    parallel.commands = commands == "page"      ? ParallelFlashChip::CommandSet::kPage
                        : commands == "command" ? ParallelFlashChip::CommandSet::kCommand
                                                : ParallelFlashChip::CommandSet::kByte;
  }
  // Later checks are skipped once one has failed, so the message is that of the first problem
  // found.
  if (!ok) {
    if (context.error) *context.error = "function " + config.location + ": " + error;
    return nullptr;
  }
  chip.size = static_cast<uint32_t>(size);
  chip.sector_bytes = static_cast<uint32_t>(sector);
  chip.block_bytes = static_cast<uint32_t>(block);
  return std::make_unique<FlashDeviceModel>(config, chip, static_cast<uint32_t>(window),
                                            is_parallel ? &parallel : nullptr, context);
}

}  // namespace sim
