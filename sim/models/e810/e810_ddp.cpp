/*
 * Keeps one configuration package in memory, split into sections by type, and serves the commands
 * that load and read it. A function takes the lock through Request and sends buffers to Download,
 * which gathers their sections in pending_; the last buffer moves them to sections_ and sets
 * loaded_. From then on Request reports that there is no work, and Upload and List answer from
 * sections_ without needing the lock. Only Reset makes room for another package.
 */
#include "sim/models/e810/e810_ddp.h"

#include <algorithm>
#include <cstring>

namespace sim::e810 {

namespace {

constexpr uint32_t kBufferHeader = 4;
constexpr uint32_t kSectionEntry = 8;
// (4096 - 4) / 8 gives 511 entries at most.
constexpr uint32_t kMaxSections = (kPackageBufferBytes - kBufferHeader) / kSectionEntry;
constexpr uint32_t kSigningBuffer = 0x80000000u;
constexpr uint32_t kSectionMetadata = 1;
constexpr uint32_t kMetadataBytes = 40;
constexpr uint16_t kRcExists = 13;
constexpr uint8_t kLastBuffer = 0x01;

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The handlers capture this object, so it must outlive their use by the firmware.
void PackageFirmware::Attach(Firmware *firmware) {
  firmware->SetGlobalConfigLock(this);
  firmware->Handle(kOpDownloadPackage, [this](aq::FirmwareBase::Ctx &c) { Download(c); });
  firmware->Handle(kOpUploadSection, [this](aq::FirmwareBase::Ctx &c) { Upload(c); });
  firmware->Handle(kOpPackageList, [this](aq::FirmwareBase::Ctx &c) { List(c); });
}

void PackageFirmware::Reset() {
  loaded_ = false;
  sections_.clear();
  pending_.clear();
  holder_ = -1;
}

// A hold expires by time alone: holder_ keeps its value, but from held_until_us_ on it no longer
// counts.
bool PackageFirmware::Holds(uint32_t function, uint64_t now_us) const {
  return holder_ == static_cast<int>(function) && now_us < held_until_us_;
}

uint16_t PackageFirmware::Request(uint32_t function, uint32_t hold_ms, uint64_t now_us, uint32_t *time_ms) {
  if (loaded_) {
    *time_ms = 0;
    return kGlobalConfigNoWork;
  }
  // Only another function's unexpired hold blocks. The holder asking again gets a fresh hold time,
  // and an expired hold is taken over.
  if (holder_ >= 0 && holder_ != static_cast<int>(function) && now_us < held_until_us_) {
    *time_ms = static_cast<uint32_t>((held_until_us_ - now_us + 999) / 1000);
    return kGlobalConfigBusy;
  }
  holder_ = static_cast<int>(function);
  held_until_us_ = now_us + static_cast<uint64_t>(hold_ms) * 1000;
  *time_ms = hold_ms;
  return kGlobalConfigGranted;
}

void PackageFirmware::Release(uint32_t function) {
  if (holder_ != static_cast<int>(function)) return;
  holder_ = -1;
  pending_.clear();  // a download the holder did not finish is void
}

// Success guarantees at least one section, each inside the buffer and behind the table. A wrong
// size or count fails with fault 0; a bad entry reports its own offset. With two sections data may
// start at 4 + 2 * 8 = 20, and a bad second entry reports 12.
bool PackageFirmware::ParseBuffer(const std::vector<uint8_t> &buf, std::vector<Section> *sections, uint32_t *fault) {
  *fault = 0;
  if (buf.size() != kPackageBufferBytes) return false;
  const uint32_t count = Le16(buf.data());
  if (count == 0 || count > kMaxSections) return false;
  const uint32_t data_start = kBufferHeader + count * kSectionEntry;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *e = buf.data() + kBufferHeader + i * kSectionEntry;
    const Section s{Le32(e), Le16(e + 4), Le16(e + 6)};
    if (s.offset < data_start || static_cast<uint32_t>(s.offset) + s.size > kPackageBufferBytes) {
      *fault = kBufferHeader + i * kSectionEntry;
      return false;
    }
    sections->push_back(s);
  }
  return true;
}

void PackageFirmware::Download(aq::FirmwareBase::Ctx &c) {
  if (!Holds(c.cmd.function, c.now_us)) {
    c.Fail(kRcEperm);
    return;
  }
  // Reached by the holder itself after its last buffer, since loading the package does not release
  // the lock.
  if (loaded_) {
    c.Fail(kRcExists);
    return;
  }
  std::vector<Section> sections;
  uint32_t fault = 0;
  // The order matters: sections[0] exists only once ParseBuffer has succeeded. A signing buffer is
  // refused with fault 0.
  if (!c.has_buffer() || !ParseBuffer(c.cmd.data, &sections, &fault) || (sections[0].type & kSigningBuffer)) {
    pending_.clear();
    c.ans.desc.SetU32(24, fault);
    c.Fail(kRcEinval);
    return;
  }
  // assign replaces the data gathered so far for a type, so sections of one type are not joined
  // across buffers.
  for (const Section &s : sections)
    pending_[s.type].assign(c.cmd.data.begin() + s.offset, c.cmd.data.begin() + s.offset + s.size);
  ++stats_->extra["ddp_buffers"];
  if (c.cmd.desc.U8(16) & kLastBuffer) {
    sections_ = std::move(pending_);
    pending_.clear();
    loaded_ = true;
  }
  c.ans.desc.set_datalen(0);  // nothing comes back
}

void PackageFirmware::Upload(aq::FirmwareBase::Ctx &c) {
  std::vector<Section> sections;
  uint32_t fault = 0;
  if (!c.has_buffer() || !ParseBuffer(c.cmd.data, &sections, &fault)) {
    c.ans.desc.SetU32(24, fault);
    c.Fail(kRcEinval);
    return;
  }
  // The caller's table is kept and only the section ranges are rewritten. A missing type fails the
  // whole command, and the partly filled copy is dropped.
  std::vector<uint8_t> out = c.cmd.data;
  for (const Section &s : sections) {
    auto it = sections_.find(s.type);
    if (!loaded_ || it == sections_.end()) {
      c.Fail(kRcEnoent);
      return;
    }
    // Zeroing first pads short data: 10 stored bytes in a 16-byte section leave 6 zeros, while 20
    // stored bytes are cut to 16.
    std::fill(out.begin() + s.offset, out.begin() + s.offset + s.size, 0);
    std::copy_n(it->second.begin(), std::min<size_t>(s.size, it->second.size()), out.begin() + s.offset);
  }
  c.ans.out = std::move(out);
  c.ans.has_out = true;
}

void PackageFirmware::List(aq::FirmwareBase::Ctx &c) {
  const uint32_t count = loaded_ ? 1 : 0;
  // Needs 4 bytes without a package and 4 + 48 = 52 with one.
  if (!c.has_buffer() || c.buffer_size() < 4 + count * kPackageListEntryBytes) {
    c.Fail(kRcEnomem);
    return;
  }
  std::vector<uint8_t> out(4 + count * kPackageListEntryBytes, 0);
  out[0] = static_cast<uint8_t>(count);
  if (loaded_) {
    uint8_t *e = out.data() + 4;
    auto meta = sections_.find(kSectionMetadata);
    // Without a metadata section the entry is still listed, with its first 40 bytes zero.
    if (meta != sections_.end())
      std::copy_n(meta->second.begin(), std::min<size_t>(kMetadataBytes, meta->second.size()), e);
    e[40] = 1;  // active
  }
  c.ans.out = std::move(out);
  c.ans.has_out = true;
}

}  // namespace sim::e810
