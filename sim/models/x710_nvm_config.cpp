/*
 * Answers the firmware's two configuration commands from a table of 16-bit field IDs and values.
 * Both commands carry a field as four bytes, ID then value, low byte first. Writes change only
 * this table, and later reads see them.
 */
#include "sim/models/x710_nvm_config.h"

#include "sim/models/x710_firmware.h"

namespace sim::x710 {

namespace {

constexpr uint16_t kOpConfigRead = 0x0704;
constexpr uint16_t kOpConfigWrite = 0x0705;
constexpr uint32_t kElementBytes = 4;
constexpr uint8_t kAllElements = 0x01;

}  // namespace

NvmConfig::NvmConfig(Firmware *firmware) : fields_{{1, 0x0001}, {2, 0x0000}, {3, 0x0100}, {4, 0x0003}} {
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
    // A single-field read also needs bytes 22-23 to be zero.
    if (it == fields_.end() || c.cmd.desc.U16(22)) {
      c.Fail(aq::kRcEnoent);
      return;
    }
    answer[id] = it->second;
  }
  // The four initial fields need a buffer of 16 bytes; a smaller one fails without a partial
  // answer.
  if (!c.has_buffer() || c.buffer_size() < answer.size() * kElementBytes) {
    c.Fail(aq::kRcEnomem);
    return;
  }
  std::vector<uint8_t> out;
  // Fields go out in ascending ID order; field 3 with 0x0100 becomes 03 00 00 01.
  for (const auto &[id, value] : answer)
    for (uint16_t v : {id, value}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  c.ans.desc.SetU16(18, static_cast<uint16_t>(answer.size()));
  c.ans.out = out;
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
    // An unknown ID adds a field, and of duplicates the last wins.
    fields_[static_cast<uint16_t>(e[0] | (e[1] << 8))] = static_cast<uint16_t>(e[2] | (e[3] << 8));
  }
}

}  // namespace sim::x710
