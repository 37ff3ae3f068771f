// The 16-bit sum of NVM words, as the families' checksum rules add them
// (tests compute expected checksums with it, never with the product's own).
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// 16-bit sum of `count` words from `start`.
inline uint16_t Sum(const std::vector<uint16_t> &words, uint32_t start, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words.at(start + i));
  return sum;
}

}  // namespace testsupport
