#include "sim/models/tengig/tengig_nvm.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kX550CoveredEnd = 0x42;
constexpr uint32_t kX550FixedBlock6 = 36;
constexpr uint32_t kX550FixedBlock78 = 8;

// The layout of the factory images.
constexpr uint32_t kWordPba0 = 0x15, kWordPba1 = 0x16;
constexpr uint32_t kWordVersionX540 = 0x18;
constexpr uint32_t kWordVersion82599 = 0x29;
constexpr uint32_t kWordEtrackLow = 0x2D, kWordEtrackHigh = 0x2E;
constexpr uint32_t kWordX550MacOrder = 0x01;
constexpr uint32_t kWordX550Capability = 0x118;
constexpr uint32_t kAnalogAt = 0x100;
constexpr uint32_t kSkippedBlockAt = 0x140;
// The general blocks: the 82599 and X540 ones put their LAN-function-select
// word (block + 5) at 0x192 and 0x244.
constexpr uint32_t k82599GeneralAt = 0x18D, kX540GeneralAt = 0x23F, kX550GeneralAt = 0x100;
constexpr uint16_t kGeneralWords = 0x14;
constexpr uint32_t kX550Config0At = 0x130, kX550Config1At = 0x138;
// The LAN blocks: the 82599's addresses at 0x1B0 and 0x1B8, the X540's at
// 0x262 and 0x26A.
constexpr uint32_t k82599Lan0At = 0x1AF, kX540Lan0At = 0x261, kX550Lan0At = 0x180;
constexpr uint16_t kLanBlockWords = 7;
constexpr uint16_t kAltSanAt = 0x1C0, kSanAt = 0x1D0, kPortTableAt = 0x1E0;
constexpr uint32_t kFirmwareAt = 0x300, kX550FirmwareAt = 0x200;
constexpr uint32_t kSectionPointers[] = {0, 5, 6, 7, 8, 10};

}  // namespace

int32_t ComputeChecksum(ChecksumRule rule, const uint16_t *words, uint32_t count) {
  uint32_t sum = 0;
  if (rule == ChecksumRule::kX550) {
    if (count < kX550CoveredEnd) return -1;
    for (uint32_t i = 0; i < kX550CoveredEnd; ++i)
      if (i != kWordChecksum) sum += words[i];
    for (uint32_t i = 2; i <= 0x0E; ++i) {
      if (i == 4 || i == 5) continue;
      const uint32_t p = words[i];
      if (p == 0 || p == 0xFFFF || p >= count) continue;
      uint32_t first = p, n = 0;
      if (i == 6) {
        n = kX550FixedBlock6;
      } else if (i == 7 || i == 8) {
        n = kX550FixedBlock78;
      } else {
        n = words[p];
        first = p + 1;
        if (n == 0 || n == 0xFFFF) continue;
      }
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
      if (rule == ChecksumRule::kX540) continue;
      return -1;
    }
    const uint32_t n = words[p];
    if (n == 0 || n == 0xFFFF) continue;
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
  return expected >= 0 && words[kWordChecksum] == expected;
}

namespace {

// Which of the two LAN blocks holds port 0's address: the LAN-function-select
// bit (82599 and X540: bit 3 of the word 5 into the block word 0x06 names;
// X550: word 0x01 bit 15) swaps them.
bool LanSelectSet(ChecksumRule rule, const uint16_t *words, uint32_t count) {
  if (rule == ChecksumRule::kX550) return (words[kWordX550MacOrder] & 0x8000) != 0;
  const uint32_t p = words[kWordGeneralPointer];
  if (p == 0 || p == 0xFFFF || p + 5 >= count) return false;
  return (words[p + 5] & 0x8) != 0;
}

uint8_t Crc8(uint8_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  return crc;
}

uint8_t Crc8Words(const uint16_t *words, uint32_t first, uint32_t count, uint32_t header) {
  uint8_t crc = 0;
  for (uint32_t i = first; i < first + count; ++i) {
    const uint16_t w = i == header ? static_cast<uint16_t>(words[i] & 0x00FF) : words[i];
    crc = Crc8(crc, static_cast<uint8_t>(w));
    crc = Crc8(crc, static_cast<uint8_t>(w >> 8));
  }
  return crc;
}

void PutAddress(std::vector<uint16_t> &image, uint32_t at, uint64_t address) {
  for (uint32_t w = 0; w < 3; ++w) {
    const uint8_t low = static_cast<uint8_t>(address >> (40 - 16 * w));
    const uint8_t high = static_cast<uint8_t>(address >> (32 - 16 * w));
    image[at + w] = static_cast<uint16_t>(low | high << 8);
  }
}

// A length-prefixed block of `length` words after its length word, filled
// with a pattern.
void PutBlock(std::vector<uint16_t> &image, uint32_t at, uint16_t length, uint16_t seed) {
  image[at] = length;
  for (uint32_t k = 1; k <= length; ++k) image[at + k] = static_cast<uint16_t>(seed + 0x0101 * k);
}

// A section with its header (low byte the length, high byte the CRC-8).
void PutSection(std::vector<uint16_t> &image, uint32_t at, uint16_t length, uint16_t seed) {
  image[at] = length;
  for (uint32_t k = 1; k < length; ++k) image[at + k] = static_cast<uint16_t>(seed + 0x0203 * k);
  image[at] = static_cast<uint16_t>(length | Crc8Words(image.data(), at, length, at) << 8);
}

// A firmware module: its length word, its words, then the CRC-8 in the high
// byte of the word after it.
void PutModule(std::vector<uint16_t> &image, uint32_t at, uint16_t length, uint16_t seed) {
  image[at] = length;
  for (uint32_t k = 1; k < length; ++k) image[at + k] = static_cast<uint16_t>(seed + 0x0305 * k);
  image[at + length] = static_cast<uint16_t>(Crc8Words(image.data(), at, length, 0xFFFFFFFFu) << 8);
}

}  // namespace

uint32_t MacWordOffset(ChecksumRule rule, const uint16_t *words, uint32_t port, uint32_t count) {
  const bool first = (port == 0) != LanSelectSet(rule, words, count);
  const uint32_t p = words[first ? kWordLan0Pointer : kWordLan1Pointer];
  if (p == 0 || p == 0xFFFF || p + 3 >= count) return kNoMacWords;
  return p + 1;
}

uint32_t FirmwareBase(const uint16_t *words, uint32_t count) {
  const uint32_t v = words[kWordFirmwarePointer];
  if (v == 0 || v == 0xFFFF) return kNoMacWords;
  const uint32_t base = v & 0x8000 ? (v & 0x7FFF) * 2048u : v;
  return base < count ? base : kNoMacWords;
}

bool SectionCrcsValid(ChecksumRule rule, const uint16_t *words, uint32_t count) {
  const uint32_t base = FirmwareBase(words, count);
  if (base == kNoMacWords) return true;
  if (rule == ChecksumRule::kX550) {
    for (uint32_t i = 0; i < kX550Modules; ++i) {
      uint32_t entry = 0;
      if (i > 0) {
        if (base + i >= count) return false;
        const uint32_t w = words[base + i];
        if (w == 0 || w == 0xFFFF) continue;
        entry = i + w;
      }
      const uint32_t at = (base + entry) & 0xFFFF;
      if (at >= count) return false;
      const uint32_t length = words[at];
      if (length == 0) continue;
      if (at + length >= count) return false;
      if (words[at + length] != (Crc8Words(words, at, length, 0xFFFFFFFFu) << 8)) return false;
    }
    return true;
  }
  for (uint32_t k : kSectionPointers) {
    if (base + k >= count) return false;
    const uint32_t p = words[base + k];
    if (p == 0) continue;
    if (p == 0xFFFF || p >= count) return false;
    const uint32_t length = words[p] & 0xFF;
    if (p + length > count) return false;
    if ((words[p] >> 8) != Crc8Words(words, p, length, p)) return false;
  }
  return true;
}

std::vector<uint16_t> BuildFactoryImage(const FactoryParams &params) {
  std::vector<uint16_t> image(params.image_words, 0xFFFF);
  const uint32_t n = params.nvm_words;
  for (uint32_t i = 0; i < 0x42 && i < n; ++i) image[i] = 0x0000;
  for (uint32_t i = 2; i <= 0x0F; ++i) image[i] = 0xFFFF;
  uint32_t size_code = 0;
  while ((64u << size_code) < n) ++size_code;
  image[0] = static_cast<uint16_t>(size_code << 8);
  image[kWordPba0] = 0x1234;
  image[kWordPba1] = 0x5678;
  image[kWordEtrackLow] = 0x1234;
  image[kWordEtrackHigh] = 0x8000;
  image[kWordVpdPointer] = 0xFFFF;
  uint64_t mac = 0;
  for (int b = 0; b < 6; ++b) mac = (mac << 8) | params.mac[b];
  const auto port_address = [mac](uint32_t port) { return (mac + port) & 0xFFFFFFFFFFFFull; };
  const bool x550 = params.rule == ChecksumRule::kX550;

  // The general block (word 0x06): the alternate address and, below the
  // X550, the LAN-function-select word.
  const uint32_t general = x550                                 ? kX550GeneralAt
                           : params.rule == ChecksumRule::kX540 ? kX540GeneralAt
                                                                : k82599GeneralAt;
  image[kWordGeneralPointer] = static_cast<uint16_t>(general);
  if (x550) {
    // A fixed 36-word block; the alternate address in words 4-7, bytes 0-1
    // in word 7, 2-3 in word 4, 4-5 in word 5.
    for (uint32_t k = 0; k < kX550FixedBlock6; ++k) image[general + k] = static_cast<uint16_t>(0x0101 * (k + 1));
    const uint64_t a = port_address(0);
    image[general + 7] = static_cast<uint16_t>((a >> 40 & 0xFF) | (a >> 32 & 0xFF) << 8);
    image[general + 4] = static_cast<uint16_t>((a >> 24 & 0xFF) | (a >> 16 & 0xFF) << 8);
    image[general + 5] = static_cast<uint16_t>((a >> 8 & 0xFF) | (a & 0xFF) << 8);
    image[general + 6] = 0x0000;
    // Words 7 and 8: the two PCIe configuration blocks of 8 words.
    image[7] = kX550Config0At;
    image[8] = kX550Config1At;
    for (uint32_t k = 0; k < kX550FixedBlock78; ++k) {
      image[kX550Config0At + k] = static_cast<uint16_t>(0x1000 + k);
      image[kX550Config1At + k] = static_cast<uint16_t>(0x2000 + k);
    }
  } else {
    PutBlock(image, general, kGeneralWords, 0x0600);
    image[general + 5] = 0x0000;
    PutAddress(image, general + 0x11, port_address(0));
    // The PCIe analog block (word 0x03).
    image[3] = kAnalogAt;
    PutBlock(image, kAnalogAt, 8, 0x0000);
  }
  if (params.rule == ChecksumRule::kX540) {
    // A block behind pointer word 4, which only the generic rule counts.
    image[4] = kSkippedBlockAt;
    image[kSkippedBlockAt] = 2;
    image[kSkippedBlockAt + 1] = 0x1111;
    image[kSkippedBlockAt + 2] = 0x2222;
  }

  // The LAN blocks (words 0x09 and 0x0A): the address in the three words
  // after the pointed word.
  const uint32_t lan0 = x550 ? kX550Lan0At : params.rule == ChecksumRule::kX540 ? kX540Lan0At : k82599Lan0At;
  image[kWordLan0Pointer] = static_cast<uint16_t>(lan0);
  image[kWordLan1Pointer] = static_cast<uint16_t>(lan0 + kLanBlockWords + 1);
  PutBlock(image, lan0, kLanBlockWords, 0x0900);
  PutBlock(image, lan0 + kLanBlockWords + 1, kLanBlockWords, 0x0A00);
  if (params.mac_order_bit) {
    if (x550)
      image[kWordX550MacOrder] |= 0x8000;
    else
      image[general + 5] |= 0x8;
  }
  for (uint32_t port = 0; port < 2; ++port) {
    const uint32_t at = MacWordOffset(params.rule, image.data(), port, n);
    PutAddress(image, at, port < params.ports ? port_address(port) : 0xFFFFFFFFFFFFull);
  }

  // The alternate SAN block (word 0x27): capabilities, one address per
  // function at +1 and +4, the WWNN and WWPN prefixes at +7 and +8; the SAN
  // block (word 0x28), six words; the per-port address table (word 0x37).
  image[kWordAltSanPointer] = kAltSanAt;
  image[kAltSanAt] = 0x0001;
  PutAddress(image, kAltSanAt + 1, port_address(0x100));
  PutAddress(image, kAltSanAt + 4, port_address(0x101));
  image[kAltSanAt + 7] = 0x2000;
  image[kAltSanAt + 8] = 0x2001;
  image[kWordSanPointer] = kSanAt;
  PutAddress(image, kSanAt, port_address(0x100));
  PutAddress(image, kSanAt + 3, port_address(0x101));
  image[kWordPortTablePointer] = kPortTableAt;
  PutAddress(image, kPortTableAt, port_address(0));
  PutAddress(image, kPortTableAt + 3, port_address(1));

  // The firmware sections (word 0x0F): bit-15 form (in 2048-word units) on
  // an 82599 EEPROM large enough, a word address otherwise.
  uint32_t base = x550 ? kX550FirmwareAt : kFirmwareAt;
  if (params.rule == ChecksumRule::kGeneric && n >= 4096) {
    base = 2048;
    image[kWordFirmwarePointer] = 0x8001;
  } else {
    image[kWordFirmwarePointer] = static_cast<uint16_t>(base);
  }
  if (x550) {
    // Module 0 at the base covers the module pointers; module 1 lies 0x20
    // words in (entry 1 + pointer 0x1F).
    image[base] = kX550Modules;
    for (uint32_t i = 1; i < kX550Modules; ++i) image[base + i] = 0;
    image[base + 1] = 0x1F;
    image[base + kX550Modules] = static_cast<uint16_t>(Crc8Words(image.data(), base, kX550Modules, 0xFFFFFFFFu) << 8);
    PutModule(image, base + 0x20, 4, 0x4000);
  } else {
    for (uint32_t k = 0; k <= 10; ++k) image[base + k] = 0;
    PutSection(image, base + 0x20, 8, 0x1000);
    PutSection(image, base + 0x30, 6, 0x2000);
    PutSection(image, base + 0x40, 4, 0x3000);
    image[base + 0] = static_cast<uint16_t>(base + 0x20);
    image[base + 5] = static_cast<uint16_t>(base + 0x30);
    image[base + 6] = static_cast<uint16_t>(base + 0x40);
  }

  switch (params.rule) {
    case ChecksumRule::kGeneric:
      image[kWordVersion82599] = 0x0450;
      break;
    case ChecksumRule::kX540:
      image[kWordVersionX540] = 0x4130;
      break;
    case ChecksumRule::kX550:
      image[kWordVersionX540] = 0x1A05;
      image[kWordVpdPointer] = 0x055B;
      image[kWordX550Capability] = 0x0000;
      image[0x40] = 0xFFFF;
      image[0x41] = 0x0002;
      break;
  }
  image[kWordChecksum] = static_cast<uint16_t>(ComputeChecksum(params.rule, image.data(), n));
  return image;
}

}  // namespace sim::tengig
