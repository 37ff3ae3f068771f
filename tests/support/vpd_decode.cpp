/*
 * Walks a VPD image resource by resource from offset 0, checking each length against the bytes
 * left, and gathers the identifier, keyword fields and checksum result. The first inconsistency
 * ends the walk with an error but keeps what was gathered; reaching the end tag makes the image
 * well formed.
 */
#include "tests/support/vpd_decode.h"

namespace testsupport {

namespace {

constexpr uint8_t kTagId = 0x82, kTagReadOnly = 0x90, kTagReadWrite = 0x91, kSmallEnd = 0x78;

}  // namespace

std::string WordBytes(const std::vector<uint16_t> &words, uint32_t at, uint32_t count) {
  std::string bytes;
  // Stops where the words end, so the result can be shorter than 2 * count.
  for (uint32_t k = 0; k < count && at + k < words.size(); ++k) {
    bytes.push_back(static_cast<char>(words[at + k] & 0xFF));
    bytes.push_back(static_cast<char>(words[at + k] >> 8));
  }
  return bytes;
}

DecodedVpd DecodeVpd(const std::string &bytes) {
  DecodedVpd vpd;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  size_t at = 0;
  while (at < bytes.size()) {
    const uint8_t tag = byte(at);
    if (tag == kSmallEnd) {  // a small resource of no data bytes
      vpd.end = at + 1;
      vpd.well_formed = true;
      return vpd;
    }
    if (at + 3 > bytes.size()) {
      vpd.error = "resource header cut short at " + std::to_string(at);
      return vpd;
    }
    // The length is low byte first: 82 1A 00 at offset 0 gives 26, so data starts at 3 and the
    // next tag at 29.
    const size_t length = byte(at + 1) | (byte(at + 2) << 8), data = at + 3;
    if (data + length > bytes.size()) {
      vpd.error = "resource at " + std::to_string(at) + " runs past the image";
      return vpd;
    }
    if (tag == kTagId) {
      vpd.id = bytes.substr(data, length);
    } else if (tag == kTagReadOnly || tag == kTagReadWrite) {
      for (size_t k = data; k < data + length;) {
        // The first test guards the read of the length byte at k + 2.
        if (k + 3 > data + length || k + 3 + byte(k + 2) > data + length) {
          vpd.error = "keyword at " + std::to_string(k) + " runs past its section";
          return vpd;
        }
        const std::string keyword = bytes.substr(k, 2);
        const size_t size = byte(k + 2);
        vpd.fields[keyword] = bytes.substr(k + 3, size);
        if (keyword == "RV" && size >= 1) {
          unsigned sum = 0;
          // The sum includes the checksum byte itself: 0x1F0 before it plus 0x10 makes 0x200,
          // which passes.
          for (size_t i = 0; i <= k + 3; ++i) sum += byte(i);
          vpd.checksum_ok = (sum & 0xFF) == 0;
        }
        k += 3 + size;
      }
    } else {
      vpd.error = "unknown resource tag " + std::to_string(tag) + " at " + std::to_string(at);
      return vpd;
    }
    at = data + length;
  }
  vpd.error = "no end tag";
  return vpd;
}

}  // namespace testsupport
