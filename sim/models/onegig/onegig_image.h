// NVM contents of the simulated 1-gigabit controllers: the factory images of
// the I350 EEPROM and the I210 flash, their checksum rules, and the iNVM
// records of a flash-less I210.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::onegig {

constexpr uint16_t kChecksumTarget = 0xBABA;
constexpr uint32_t kSectionWords = 64;  // a checksummed section, its checksum word last
constexpr uint32_t kChecksumWord = 0x3F;
constexpr uint32_t kWordVersion = 0x05;
constexpr uint32_t kWordCapability = 0x0A;
constexpr uint32_t kWordVpdPointer = 0x2F;
constexpr uint32_t kWordEtrackLow = 0x42;
constexpr uint32_t kWordEtrackHigh = 0x43;

// The I350 keeps one LAN section per port; each sums to 0xBABA.
constexpr uint32_t kI350Sections[] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint32_t kI350SectionCount = 4;

// The I210's shadow RAM (2048 words: EECD size field 5), which is also what
// its flash keeps.
constexpr uint32_t kI210ShadowWords = 2048;
constexpr uint32_t kI210SizeField = 5;

struct ImageParams {
  uint8_t mac[6] = {};  // port 0's address; port i has mac + i
};

// 0xBABA minus the sum of the 63 data words of the section at `start`.
uint16_t SectionChecksum(const uint16_t *words, uint32_t start);
// True when the 64 words at `start` sum to 0xBABA.
bool SectionValid(const uint16_t *words, uint32_t start);

// Port `port`'s address: the base address plus the port number.
void PortMac(const uint8_t base[6], uint32_t port, uint8_t out[6]);
// A MAC address as three NVM words, low byte first.
void MacWords(const uint8_t mac[6], uint16_t out[3]);

// The EEPROM image of an I350 of `words` words: four LAN sections with the
// ports' addresses, the version and ETrack words, valid checksums; everything
// else blank (0xFFFF).
std::vector<uint16_t> BuildI350Image(const ImageParams &params, uint32_t words);
// The shadow-RAM image of an I210 with flash (kI210ShadowWords words).
std::vector<uint16_t> BuildI210Image(const ImageParams &params);

// The firmware's blocks in the I350 EEPROM: word 0x51 names the firmware
// header P; the header's words name the blocks. A block with its CRC in the
// header: the low byte of its first word is its length L in words, the high
// byte the CRC-8 of words B..B+L-1 (that byte counted as 0). The block named
// by P + 15 keeps its length in its first word and the CRC-8 of the L words
// after its second word in that second word. P + 12 names a table of three
// further block pointers. A blank (0xFFFF) or zero pointer names no block.
constexpr uint32_t kWordFirmwareHeader = 0x51;
constexpr uint32_t kI350FirmwareHeader = 0x400;
// The firmware's own CRC-8 (polynomial 0x07, initial 0), a word low byte first.
uint8_t FirmwareCrc8(const uint16_t *words, uint32_t count, uint32_t skip_high_byte_of);
// The blocks whose CRC does not match, as "0xBBBB" texts; empty when all do
// (or when the image names no firmware header).
std::vector<std::string> StaleFirmwareBlocks(const std::vector<uint16_t> &words);

// The serial-EEPROM parts the I350 model serves and what their NVMs hold
// besides the addresses (the board's image, the firmware's own checks):
//   k82575, k82576: one checksummed section (words 0x00-0x3F) holding port
//     0's address; port 1's is the same with bit 0 of its last byte flipped.
//     Word 0x54 bits 8-10 are the firmware mode. In mode 2 (0x200, the
//     82576's board) words 0x50, 0x56, 0x57, 0x58, 0x59 and 0x5B name blocks
//     with their CRC in the first word (as the I350 header's blocks); the
//     blocks 0x56 and 0x59 name keep port 0's and port 1's alternate address
//     at their words 9-11. In any other mode (the 82575's board) words 0x50
//     and 0x57 name such blocks and word 0x56 names the ASF area L: 367 bytes
//     from byte 2L, whose CRC-8 is the high byte of word L + 0xB7 (the area's
//     last word, whose low byte is the area's last byte).
//   k82580: four sections; the firmware checks them all only when word 0x03
//     bit 15 is set, else section 0 alone. In firmware mode 2 (word 0x54)
//     words 0x57, 0x11, 0x91, 0xD1 and 0x111 name blocks with a CRC word: the
//     first word is the length L, the second the CRC-8 of the L words after
//     it (high byte 0).
//   kI350: four sections, the firmware header behind word 0x51 (above).
enum class EepromPart { k82575, k82576, k82580, kI350 };

constexpr uint32_t kWordCompatibility = 0x03;
constexpr uint16_t kAllSectionsBit = 0x8000;  // 82580: word 0x03 bit 15
constexpr uint32_t kWordFirmwareMode = 0x54;
constexpr uint16_t kFirmwareModeMask = 0x0700;
constexpr uint16_t kFirmwareModeExtended = 0x0200;
constexpr uint32_t kWordAsfArea = 0x56;
constexpr uint32_t kAsfAreaBytes = 367;
constexpr uint32_t kAsfCrcWord = 0xB7;  // from L: the area's last word
constexpr uint32_t kAltMacInBlock = 9;  // 82576: the alternate address in its block
constexpr uint32_t kWordAltMacBlockPort0 = 0x56;
constexpr uint32_t kWordAltMacBlockPort1 = 0x59;

// The sections whose checksum the part's firmware checks in `words`.
std::vector<uint32_t> CheckedSections(EepromPart part, const std::vector<uint16_t> &words);
// The EEPROM image of `part`'s board, of `words` words (the firmware's blocks
// only on parts of 1024 words and more).
std::vector<uint16_t> BuildEepromImage(const ImageParams &params, uint32_t words, EepromPart part);
// The firmware blocks of `part` whose CRC does not match ("0xBBBB" texts,
// the ASF area as "ASF 0xLLLL").
std::vector<std::string> StaleFirmwareBlocks(const std::vector<uint16_t> &words, EepromPart part);
// The ASF area's CRC-8 from word `area` (its stored byte not counted).
uint8_t AsfAreaCrc(const std::vector<uint16_t> &words, uint32_t area);

// iNVM records (dword type in bits 2:0).
constexpr uint32_t kInvmTypeMask = 7;
constexpr uint32_t kInvmEnd = 0;
constexpr uint32_t kInvmWordRecord = 1;
constexpr uint32_t kInvmCsrRecord = 2;     // two dwords
constexpr uint32_t kInvmRsaKeyRecord = 4;  // nine dwords
constexpr uint32_t kInvmCsrDwords = 2;
constexpr uint32_t kInvmRsaKeyDwords = 9;
// A word record: address in bits 15:9, data in bits 31:16.
constexpr uint32_t InvmWord(uint32_t word, uint16_t data) {
  return (static_cast<uint32_t>(data) << 16) | ((word & 0x7F) << 9) | kInvmWordRecord;
}
// The records of a factory-programmed flash-less I210: its MAC address.
std::vector<uint32_t> DefaultInvm(const uint8_t mac[6]);
// The word a flash-less part's record list holds for `word`, as the device's
// own autoload finds it (first matching word record); false when absent.
bool FindInvmWord(const std::vector<uint32_t> &records, uint32_t word, uint16_t *out);

}  // namespace sim::onegig
