/*
 * Answers the window registers through which software sees a port's packet buffer and descriptor
 * memory, held sparsely in maps. Data-register writes wait in latched_ until a control write
 * commits them to a line, and data reads return the copy made by the last line read. Read and
 * Write must be given an offset that Claims accepts, since they use WindowOf's result without a
 * null check.
 */
#include "sim/models/tengig/tengig_memories.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kLineRead = 1u << 30, kLineCommit = 1u << 31;
constexpr uint32_t kArraySelect = 0x2F30, kArrayData = 0x2F34;
constexpr uint32_t kLineSelect = 0x82CC, kLineData = 0x82B0, kLineReady = 1u << 31;

}  // namespace

const PortMemories::Window *PortMemories::WindowOf(uint32_t offset) const {
  for (const Window &w : windows_)
    if (offset == w.control || (offset >= w.data && offset < w.data + w.bytes)) return &w;
  return nullptr;
}

bool PortMemories::Claims(uint32_t offset) const {
  return WindowOf(offset) != nullptr || offset == kArraySelect || offset == kArrayData || offset == kLineSelect ||
         (offset >= kLineData && offset < kLineData + 16);
}

uint32_t PortMemories::Read(uint32_t offset) {
  if (offset == kArraySelect) return array_select_;
  if (offset == kArrayData) return array_[array_select_];
  // The line loads at once: the ready bit is up as soon as software looks.
  if (offset == kLineSelect) return line_select_ | kLineReady;
  if (offset >= kLineData && offset < kLineData + 16) return lines_[line_select_ * 4 + (offset - kLineData) / 4];
  const Window *w = WindowOf(offset);
  const std::size_t index = w == &windows_[0] ? 0 : 1;
  if (offset == w->control) return controls_[index];
  return loaded_[index][(offset - w->data) / 4];
}

void PortMemories::Write(uint32_t offset, uint32_t value) {
  if (offset == kArraySelect) {
    array_select_ = value;
    return;
  }
  if (offset == kLineSelect) {
    line_select_ = value & ~kLineReady;
    return;
  }
  if (offset == kArrayData || (offset >= kLineData && offset < kLineData + 16)) return;  // read-only
  const Window *w = WindowOf(offset);
  const std::size_t index = w == &windows_[0] ? 0 : 1;
  if (offset != w->control) {
    latched_[offset] = value;
    return;
  }
  // The address is rounded down to the window's line size: control bits 0x35 give 0x20 for receive
  // and 0x30 for transmit.
  const uint32_t base = LineBase(*w, value);
  if (value & kLineCommit) {
    for (const auto &[reg, data] : latched_)
      if (reg >= w->data && reg < w->data + w->bytes) (*w->memory)[base + (reg - w->data)] = data;
  }
  // Runs after the commit, so a control write with both bits loads the data just committed.
  if (value & kLineRead) {
    for (uint32_t i = 0; i < w->bytes / 4; ++i) {
      auto it = w->memory->find(base + 4 * i);
      loaded_[index][i] = it == w->memory->end() ? 0 : it->second;
    }
  }
  // Latched data survives a commit and can go to further lines; a control write without the commit
  // bit drops it for both windows.
  if (!(value & kLineCommit)) latched_.clear();
  controls_[index] = value;
}

void PortMemories::Clear() {
  rx_.clear();
  tx_.clear();
  array_.clear();
  lines_.clear();
  latched_.clear();
  controls_[0] = controls_[1] = 0;
  array_select_ = line_select_ = 0;
}

}  // namespace sim::tengig
