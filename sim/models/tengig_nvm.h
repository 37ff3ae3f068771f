// The NVM contents of the simulated 10-gigabit controllers: the three
// checksum rules and the factory images.
//
// Checksum word 0x3F makes the covered sum 0xBABA:
//  - generic (82599): words 0x00-0x3E, plus for each pointer word 0x03-0x0E
//    holding 0 < p < 0xFFFF whose block length n = word p is 0 < n < 0xFFFF,
//    the words p+1..p+n;
//  - X540: the same without pointer words 4 and 5, and without blocks with p
//    or p+n not below the NVM size;
//  - X550: words 0x00-0x41 except 0x3F, plus the blocks of pointer words
//    2-14 except 4 and 5 (a pointer of 0, 0xFFFF or not below the size is
//    skipped): word 6 covers 36 words from p, words 7 and 8 cover 8 words
//    from p, the others are length-prefixed as above.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::tengig {

enum class ChecksumRule { kGeneric, kX540, kX550 };

constexpr uint16_t kChecksumTarget = 0xBABA;
constexpr uint32_t kWordChecksum = 0x3F;
constexpr uint32_t kWordVpdPointer = 0x2F;

// The value word 0x3F must hold; -1 when a block runs past the NVM (the
// generic rule then cannot be computed).
int32_t ComputeChecksum(ChecksumRule rule, const uint16_t *words, uint32_t count);
bool ChecksumValid(ChecksumRule rule, const uint16_t *words, uint32_t count);

// Where port `port`'s MAC address words lie in an image (three words, byte 0
// in the low byte of the first).
uint32_t MacWordOffset(ChecksumRule rule, const uint16_t *words, uint32_t port);

struct FactoryParams {
  ChecksumRule rule = ChecksumRule::kGeneric;
  uint32_t nvm_words = 4096;    // EEPROM or shadow-RAM words
  uint32_t image_words = 4096;  // words of the NVM file (the flash, when there is one)
  uint8_t mac[6] = {};          // port 0; port i has mac + i
  uint32_t ports = 2;
  bool mac_order_bit = false;   // the MAC order bit set: port 0 at the other place
};

std::vector<uint16_t> BuildFactoryImage(const FactoryParams &params);

}  // namespace sim::tengig
