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

// Pointer words of the NVM layout.
constexpr uint32_t kWordGeneralPointer = 0x06;                        // alternate address, LAN-function select
constexpr uint32_t kWordLan0Pointer = 0x09, kWordLan1Pointer = 0x0A;  // LAN address blocks
constexpr uint32_t kWordFirmwarePointer = 0x0F;                       // firmware sections (bit 15: in 2048-word units)
constexpr uint32_t kWordAltSanPointer = 0x27, kWordSanPointer = 0x28;
constexpr uint32_t kWordPortTablePointer = 0x37;  // three words per port
constexpr uint32_t kNoMacWords = 0xFFFFFFFFu;
// The X550 firmware's module list: module 0 at the base, module i at base +
// i + the word at base + i.
constexpr uint32_t kX550Modules = 9;

// Where port `port`'s MAC address words lie in an image of `count` words
// (three words, byte 0 in the low byte of the first): after the word the
// port's LAN pointer names, the two swapped by the LAN-function-select bit;
// kNoMacWords when the pointer names no place.
uint32_t MacWordOffset(ChecksumRule rule, const uint16_t *words, uint32_t port, uint32_t count);

// The first word of the firmware sections, or kNoMacWords without any.
uint32_t FirmwareBase(const uint16_t *words, uint32_t count);

// The CRC-8 (polynomial 0x07, from 0, low byte of each word first) of every
// firmware section the image holds: below the X550 the sections that the
// words at base + 0, 5, 6, 7, 8 and 10 point to, each with its length in
// the header's low byte and its CRC in the high byte (counted as 0); on the
// X550 each module of the list: a length word L, then the CRC in the high
// byte of the word after the L words.
bool SectionCrcsValid(ChecksumRule rule, const uint16_t *words, uint32_t count);

struct FactoryParams {
  ChecksumRule rule = ChecksumRule::kGeneric;
  uint32_t nvm_words = 4096;    // EEPROM or shadow-RAM words
  uint32_t image_words = 4096;  // words of the NVM file (the flash, when there is one)
  uint8_t mac[6] = {};          // port 0; port i has mac + i
  uint32_t ports = 2;
  bool mac_order_bit = false;  // the MAC order bit set: port 0 at the other place
};

std::vector<uint16_t> BuildFactoryImage(const FactoryParams &params);

}  // namespace sim::tengig
