/*
 * Computes and checks the NVM checksum under three rules, finds the MAC address words, and builds
 * a complete factory image. The builder lays down defaults, pointer blocks and rule-specific
 * words, then places the addresses with MacWordOffset and finally seals the image with
 * ComputeChecksum. That order matters, since each step reads what earlier ones wrote.
 */
#include "sim/models/tengig_nvm.h"

namespace sim::tengig {

namespace {

// Exclusive bound: word 0x41 is the last one summed directly.
constexpr uint32_t kX550CoveredEnd = 0x42;
constexpr uint32_t kX550FixedBlock6 = 36;
constexpr uint32_t kX550FixedBlock78 = 8;

// The tool-visible layout of the factory images.
constexpr uint32_t kWordPba0 = 0x15, kWordPba1 = 0x16;
constexpr uint32_t kWordVersionX540 = 0x18;
constexpr uint32_t kWordVersion82599 = 0x29;
constexpr uint32_t kWordEtrackLow = 0x2D, kWordEtrackHigh = 0x2E;
constexpr uint32_t kWordX550Lan0Pointer = 0x09, kWordX550Lan1Pointer = 0x0A;
constexpr uint32_t kWordX550MacOrder = 0x01;
constexpr uint32_t kWordX550Capability = 0x118;
constexpr uint32_t kWord82599MacOrder = 0x192;
constexpr uint32_t kWordX540MacOrder = 0x244;
constexpr uint32_t kBlockPointer = 0x06;
constexpr uint32_t kBlockAt = 0x100;
constexpr uint32_t kSkippedBlockAt = 0x140;

}  // namespace

// A valid result is 0 to 0xFFFF in a wider signed type, so -1 cannot be mistaken for a checksum.
// The sum is reduced modulo 0x10000 at the end: 0x1BABB gives 0xFFFF.
int32_t ComputeChecksum(ChecksumRule rule, const uint16_t *words, uint32_t count) {
  uint32_t sum = 0;
  if (rule == ChecksumRule::kX550) {
    if (count < kX550CoveredEnd) return -1;
    for (uint32_t i = 0; i < kX550CoveredEnd; ++i)
      if (i != kWordChecksum) sum += words[i];
    for (uint32_t i = 2; i <= 0x0E; ++i) {
      if (i == 4 || i == 5) continue;
      const uint32_t p = words[i];
      // Such a pointer means no block, which is not an error.
      if (p == 0 || p == 0xFFFF || p >= count) continue;
      uint32_t first = p, n = 0;
      if (i == 6) {
        n = kX550FixedBlock6;
      } else if (i == 7 || i == 8) {
        n = kX550FixedBlock78;
      } else {
        n = words[p];
        // The length word itself is not summed, so the block starts one word later.
        first = p + 1;
        if (n == 0 || n == 0xFFFF) continue;
      }
      // Here a block past the end fails the whole computation instead of being skipped: with 4096
      // words, pointer word 7 holding 4090 would end at 4098.
      if (first + n > count) return -1;
      for (uint32_t k = 0; k < n; ++k) sum += words[first + k];
    }
    return static_cast<uint16_t>(kChecksumTarget - sum);
  }
  if (count <= kWordChecksum) return -1;
  for (uint32_t i = 0; i < kWordChecksum; ++i) sum += words[i];
  for (uint32_t i = 3; i <= 0x0E; ++i) {
    if (rule == ChecksumRule::kX540 && (i == 4 || i == 5)) continue;
    const uint32_t p = words[i];
    if (p == 0 || p == 0xFFFF) continue;
    if (p >= count) {
      // X540 ignores a block that does not fit, where the generic rule gives up.
      if (rule == ChecksumRule::kX540) continue;
      return -1;
    }
    const uint32_t n = words[p];
    if (n == 0 || n == 0xFFFF) continue;
    // p + n is the block's last word. With 4096 words and p = 4090, n = 5 ends at 4095 and fits,
    // while n = 6 does not.
    if (p + n >= count) {
      if (rule == ChecksumRule::kX540) continue;
      return -1;
    }
    for (uint32_t k = 1; k <= n; ++k) sum += words[p + k];
  }
  return static_cast<uint16_t>(kChecksumTarget - sum);
}

bool ChecksumValid(ChecksumRule rule, const uint16_t *words, uint32_t count) {
  const int32_t expected = ComputeChecksum(rule, words, count);
  // The sign test must come first: it stops the checksum word from being read when the array is
  // too short to hold it.
  return expected >= 0 && words[kWordChecksum] == expected;
}

// The order bit exchanges the two places: port 0 takes the first when it is clear and the second
// when it is set, and any other port takes the opposite one. Nothing is bounds-checked, so the
// array must reach the words read here.
uint32_t MacWordOffset(ChecksumRule rule, const uint16_t *words, uint32_t port) {
  switch (rule) {
    case ChecksumRule::kGeneric: {
      const bool swapped = (words[kWord82599MacOrder] & 0x8) != 0;
      return (port == 0) != swapped ? 0x1B0 : 0x1B8;
    }
    case ChecksumRule::kX540: {
      const bool swapped = (words[kWordX540MacOrder] & 0x8) != 0;
      return (port == 0) != swapped ? 0x262 : 0x26A;
    }
    case ChecksumRule::kX550: {
      const bool swapped = (words[kWordX550MacOrder] & 0x8000) != 0;
      // The pointer leads to a length word, so the address starts one later: 0x180 gives 0x181.
      return ((port == 0) != swapped ? words[kWordX550Lan0Pointer] : words[kWordX550Lan1Pointer]) + 1u;
    }
  }
  return 0;
}

// The fixed offsets are written without bounds checks, so image_words must cover those of the
// chosen rule, and must be at least nvm_words because the checksum reads that range.
std::vector<uint16_t> BuildFactoryImage(const FactoryParams &params) {
  std::vector<uint16_t> image(params.image_words, 0xFFFF);
  const uint32_t n = params.nvm_words;
  for (uint32_t i = 0; i < 0x42 && i < n; ++i) image[i] = 0x0000;
  // 0xFFFF marks every pointer as unused until a block is assigned below.
  for (uint32_t i = 2; i <= 0x0E; ++i) image[i] = 0xFFFF;
  // Finds the smallest code for which 64 << code reaches the NVM size: 4096 words give 6, so word
  // 0 becomes 0x0600.
  uint32_t size_code = 0;
  while ((64u << size_code) < n) ++size_code;
  image[0] = static_cast<uint16_t>(size_code << 8);
  image[kWordPba0] = 0x1234;
  image[kWordPba1] = 0x5678;
  image[kWordEtrackLow] = 0x1234;
  image[kWordEtrackHigh] = 0x8000;
  image[kWordVpdPointer] = 0xFFFF;
  // One pointer block the checksum covers by each rule's length convention.
  image[kBlockPointer] = kBlockAt;
  if (params.rule == ChecksumRule::kX550) {
    // This rule covers a fixed 36 words from the pointer itself, so there is no length word and
    // the data starts at kBlockAt.
    for (uint32_t k = 0; k < kX550FixedBlock6; ++k) image[kBlockAt + k] = static_cast<uint16_t>(0x0101 * (k + 1));
  } else {
    image[kBlockAt] = 8;
    for (uint32_t k = 1; k <= 8; ++k) image[kBlockAt + k] = static_cast<uint16_t>(0x0101 * k);
  }
  switch (params.rule) {
    case ChecksumRule::kGeneric:
      image[kWordVersion82599] = 0x0450;
      image[kWord82599MacOrder] = 0x0000;
      break;
    case ChecksumRule::kX540:
      image[kWordVersionX540] = 0x4130;
      image[kWordX540MacOrder] = 0x0000;
      // A block behind pointer word 4, which only the generic rule counts.
      image[4] = kSkippedBlockAt;
      image[kSkippedBlockAt] = 2;
      image[kSkippedBlockAt + 1] = 0x1111;
      image[kSkippedBlockAt + 2] = 0x2222;
      break;
    case ChecksumRule::kX550:
      image[kWordVersionX540] = 0x1A05;
      image[kWordX550MacOrder] = 0x0000;
      image[kWordVpdPointer] = 0x055B;
      image[kWordX550Capability] = 0x0000;
      image[0x40] = 0xFFFF;
      image[0x41] = 0x0002;
      image[kWordX550Lan0Pointer] = 0x180;
      image[kWordX550Lan1Pointer] = 0x190;
      // Length 3 covers the three address words. Pointer words 9 and 0x0A are summed under this
      // rule, so the MAC addresses are part of the checksum.
      image[0x180] = 3;
      image[0x190] = 3;
      break;
  }
  // Must precede the address loop, because MacWordOffset reads this bit back from the image.
  if (params.mac_order_bit) {
    switch (params.rule) {
      case ChecksumRule::kGeneric: image[kWord82599MacOrder] |= 0x8; break;
      case ChecksumRule::kX540: image[kWordX540MacOrder] |= 0x8; break;
      case ChecksumRule::kX550: image[kWordX550MacOrder] |= 0x8000; break;
    }
  }
  uint64_t mac = 0;
  for (int b = 0; b < 6; ++b) mac = (mac << 8) | params.mac[b];
  for (uint32_t port = 0; port < params.ports && port < 2; ++port) {
    // Adding to the 48-bit number carries across bytes: an address ending in 44:FF gives port 1
    // one ending in 45:00.
    const uint64_t address = (mac + port) & 0xFFFFFFFFFFFFull;
    const uint32_t at = MacWordOffset(params.rule, image.data(), port);
    for (uint32_t w = 0; w < 3; ++w) {
      // Each word takes two bytes, the earlier one low: 00:11:22:33:44:55 is stored as 0x1100,
      // 0x3322, 0x5544.
      const uint8_t low = static_cast<uint8_t>(address >> (40 - 16 * w));
      const uint8_t high = static_cast<uint8_t>(address >> (32 - 16 * w));
      image[at + w] = static_cast<uint16_t>(low | high << 8);
    }
  }
  // Comes last, since any later change to a covered word would invalidate it.
  image[kWordChecksum] = static_cast<uint16_t>(ComputeChecksum(params.rule, image.data(), n));
  return image;
}

}  // namespace sim::tengig
