/*
 * Serves the firmware's configuration read and write commands from an ordered map of field ID to
 * value, and carries that map between runs in a file. The constructor starts from the factory
 * fields and registers both handlers; Load can then replace the fields, and Save stores what the
 * commands changed. Command buffers and the file share one four-byte element form, which
 * ElementBytes builds and LittleU16 takes apart.
 */
#include "sim/models/x710/x710_nvm_config.h"

#include <system_error>
#include <vector>

#include "sim/models/common/aq_nvm.h"
#include "sim/models/x710/x710_firmware.h"

namespace sim::x710 {

namespace {

constexpr uint16_t kOpConfigRead = 0x0704;
constexpr uint16_t kOpConfigWrite = 0x0705;
constexpr uint32_t kElementBytes = 4;
constexpr uint8_t kAllElements = 0x01;

const std::map<uint16_t, uint16_t> &FactoryFields() {
  static const std::map<uint16_t, uint16_t> fields = {{1, 0x0001}, {2, 0x0000}, {3, 0x0100}, {4, 0x0003}};
  return fields;
}

uint16_t LittleU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::vector<uint8_t> ElementBytes(const std::map<uint16_t, uint16_t> &fields) {
  std::vector<uint8_t> out;
  for (const auto &[id, value] : fields)
    for (uint16_t v : {id, value}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  return out;
}

}  // namespace

NvmConfig::NvmConfig(Firmware *firmware) : fields_(FactoryFields()) {
  // Both handlers hold this pointer, so the object must not move or go away while the firmware can
  // still call them.
  firmware->Handle(kOpConfigRead, [this](Ctx &c) { Read(c); });
  firmware->Handle(kOpConfigWrite, [this](Ctx &c) { Write(c); });
}

void NvmConfig::Read(Ctx &c) {
  std::map<uint16_t, uint16_t> answer;
  if (c.cmd.desc.U8(16) & kAllElements) {
    answer = fields_;
  } else {
    const uint16_t id = c.cmd.desc.U16(20);
    auto it = fields_.find(id);
    // Bytes 22-23 must be zero, or the field counts as absent.
    if (it == fields_.end() || c.cmd.desc.U16(22)) {
      c.Fail(aq::kRcEnoent);
      return;
    }
    answer[id] = it->second;
  }
  if (!c.has_buffer() || c.buffer_size() < answer.size() * kElementBytes) {
    c.Fail(aq::kRcEnomem);
    return;
  }
  c.ans.desc.SetU16(18, static_cast<uint16_t>(answer.size()));
  c.ans.out = ElementBytes(answer);
  c.ans.has_out = true;
}

void NvmConfig::Write(Ctx &c) {
  const uint16_t count = c.cmd.desc.U16(18);
  if (!c.has_buffer() || c.cmd.data.size() < count * kElementBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t *e = c.cmd.data.data() + i * kElementBytes;
    // An unknown ID adds a field, and of duplicate IDs the last one wins.
    fields_[LittleU16(e)] = LittleU16(e + 2);
  }
}

bool NvmConfig::Load(const std::filesystem::path &file, std::string *error) {
  std::error_code ec;
  // A missing file is no error and leaves the fields as they are.
  if (!std::filesystem::exists(file, ec)) return true;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes) || bytes.size() % kElementBytes != 0) {
    if (error) *error = file.string() + ": not a list of NVM configuration elements";
    return false;
  }
  // Cleared only once the file has passed its checks, so a failed Load changes nothing.
  fields_.clear();
  for (size_t i = 0; i < bytes.size(); i += kElementBytes) fields_[LittleU16(&bytes[i])] = LittleU16(&bytes[i + 2]);
  return true;
}

bool NvmConfig::Save(const std::filesystem::path &file, std::string *error) const {
  // A leftover file must go, or the next Load would bring back old values.
  if (fields_ == FactoryFields()) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return true;
  }
  const std::vector<uint8_t> bytes = ElementBytes(fields_);
  return aq::WriteFileAtomically(file, bytes.data(), bytes.size(), error);
}

}  // namespace sim::x710
