// Builds DDP package images for the E810 tests: a header, an optional
// leading segment of another type, and the ICE segment with its 4096-byte
// buffers of sections.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

constexpr uint32_t kBufferBytes = 4096;
constexpr uint32_t kMetadataType = 1;
constexpr uint32_t kSigningType = 0x80000001u;

struct SectionLayout {
  uint32_t type;
  std::vector<uint8_t> data;
};

inline void Put32(std::vector<uint8_t> &o, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t> &o, size_t at, uint16_t v) {
  o[at] = static_cast<uint8_t>(v);
  o[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The metadata section's 40 bytes: version, name, value.
inline std::vector<uint8_t> Metadata(const uint8_t version[4], const std::string &name, uint32_t value) {
  std::vector<uint8_t> m(40, 0);
  std::memcpy(m.data(), version, 4);
  std::memcpy(m.data() + 4, name.data(), std::min<size_t>(name.size(), 32));
  Put32(m, 36, value);
  return m;
}

// One 4096-byte buffer: the section table, then the sections one after
// another right after it.
inline std::vector<uint8_t> Buffer(const std::vector<SectionLayout> &sections) {
  std::vector<uint8_t> b(kBufferBytes, 0);
  Put16(b, 0, static_cast<uint16_t>(sections.size()));
  size_t at = 4 + 8 * sections.size();
  for (size_t i = 0; i < sections.size(); ++i) {
    Put32(b, 4 + 8 * i, sections[i].type);
    Put16(b, 4 + 8 * i + 4, static_cast<uint16_t>(at));
    Put16(b, 4 + 8 * i + 6, static_cast<uint16_t>(sections[i].data.size()));
    std::memcpy(b.data() + at, sections[i].data.data(), sections[i].data.size());
    at += sections[i].data.size();
  }
  Put16(b, 2, static_cast<uint16_t>(at));
  return b;
}

// A package: segment 0 of type 1 (a 44-byte header of another kind), then
// the ICE segment (type 0x10) holding `buffers`.
inline std::vector<uint8_t> Package(const std::vector<std::vector<uint8_t>> &buffers) {
  const uint32_t header = 16;  // format, count, two offsets
  const uint32_t other = 44;
  const uint32_t ice = 48 + static_cast<uint32_t>(buffers.size()) * kBufferBytes;
  std::vector<uint8_t> p(header + other + ice, 0);
  Put32(p, 0, 1);
  Put32(p, 4, 2);
  Put32(p, 8, header);
  Put32(p, 12, header + other);
  Put32(p, header, 1);
  Put32(p, header + 8, other);
  const uint32_t seg = header + other;
  Put32(p, seg, 0x10);
  Put32(p, seg + 8, ice);
  std::memcpy(p.data() + seg + 12, "ICE segment", 11);
  Put32(p, seg + 44, static_cast<uint32_t>(buffers.size()));
  for (size_t i = 0; i < buffers.size(); ++i)
    std::memcpy(p.data() + seg + 48 + i * kBufferBytes, buffers[i].data(), kBufferBytes);
  return p;
}

// Where buffer `i` of a Package() image starts.
inline size_t BufferOffset(size_t i) { return 16 + 44 + 48 + i * kBufferBytes; }

// A package of three buffers: metadata and two table sections, two more
// table sections, and a signing buffer that stays on the host.
inline std::vector<uint8_t> SamplePackage(const std::string &name = "ICE OS Default Package",
                                          uint32_t value = 0xC0000001) {
  const uint8_t version[4] = {1, 3, 30, 0};
  std::vector<uint8_t> a(300), b(1000), c(64), d(2000), sig(256);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i ^ 0x5A);
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = static_cast<uint8_t>(0xEE);
  return Package({Buffer({{kMetadataType, Metadata(version, name, value)}, {12, a}, {13, b}}),
                  Buffer({{22, c}, {32, d}}), Buffer({{kSigningType, sig}})});
}

}  // namespace testsupport
