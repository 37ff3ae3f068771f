/*
 * Builds the factory NVM images of the 1-gigabit parts and checks images for stale firmware
 * blocks. A builder starts from blank words, fills section 0 and any port sections, hangs firmware
 * blocks on pointer words and then settles the section checksums. StaleFirmwareBlocks follows the
 * same pointer tables and recomputes the CRCs with the same helpers, so a change of layout has to
 * be made on both sides. The iNVM functions at the end do the like for a list of dword records.
 */
#include "sim/models/onegig/onegig_image.h"

#include <cstdio>
#include <iterator>

namespace sim::onegig {

namespace {

// What the factory programs besides the addresses.
constexpr uint16_t kFactoryVersion = 0x1063;  // 1.63
constexpr uint16_t kFactoryEtrackLow = 0x09FA;
constexpr uint16_t kFactoryEtrackHigh = 0x8000;
constexpr uint16_t kI350Capability = 0x0000;
constexpr uint16_t kI210Capability = 0x2C40;  // VPD capability (bit 12) off
constexpr uint16_t kBlank = 0xFFFF;

// The sum wraps at 16 bits, which the checksum arithmetic relies on.
uint16_t SectionSum(const uint16_t *words, uint32_t start, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words[start + i]);
  return sum;
}

// Section 0 (and the I210's only section): the words shared by both parts.
void FillSectionZero(std::vector<uint16_t> *image, const uint8_t mac[6], uint16_t capability) {
  std::vector<uint16_t> &w = *image;
  for (uint32_t i = 0; i < kSectionWords; ++i) w[i] = 0;
  MacWords(mac, &w[0]);
  w[kWordVersion] = kFactoryVersion;
  w[kWordCapability] = capability;
  w[kWordVpdPointer] = kBlank;
  // Comes after the other words because it is computed from them.
  w[kChecksumWord] = SectionChecksum(w.data(), 0);
}

// The header's words that name blocks with their CRC in the first word, and
// the one that names the block with a CRC word.
constexpr uint32_t kHeaderBlocks[] = {3, 5, 6, 7, 8, 11, 13, 14};
constexpr uint32_t kHeaderTable = 12;
constexpr uint32_t kTableEntries = 3;
constexpr uint32_t kHeaderCrcWordBlock = 15;

// Both 0 and 0xFFFF mean that a pointer is not set.
bool Names(uint16_t pointer) { return pointer != 0 && pointer != kBlank; }

// Lays out the factory firmware: the header, a table, and one small block
// behind each pointer, all with their CRCs.
void AddI350Firmware(std::vector<uint16_t> *image) {
  std::vector<uint16_t> &w = *image;
  const uint32_t p = kI350FirmwareHeader;
  w[kWordFirmwareHeader] = static_cast<uint16_t>(p);
  for (uint32_t i = 0; i < 16; ++i) w[p + i] = kBlank;
  uint32_t next = p + 0x20;
  // Takes the next 16-word slot and returns its address for the pointer. The first word carries
  // the length in its low byte and the CRC in its high byte; the length is stored first because
  // the CRC covers it.
  const auto block = [&](uint32_t length) {
    const uint32_t b = next;
    next += 0x10;
    w[b] = static_cast<uint16_t>(length);
    for (uint32_t i = 1; i < length; ++i) w[b + i] = static_cast<uint16_t>(0x1100 * i + b);
    w[b] = static_cast<uint16_t>(length | (FirmwareCrc8(&w[b], length, 0) << 8));
    return static_cast<uint16_t>(b);
  };
  for (uint32_t offset : kHeaderBlocks) {
    // The pointer stays blank, so the check passes over it.
    if (offset == 7) continue;  // an optional block the board leaves out
    w[p + offset] = block(offset == 3 ? 2 : 6);
  }
  // The block P + 3 names carries the firmware mode in its second word.
  const uint32_t mode_block = w[p + 3];
  w[mode_block + 1] = kFirmwareModeExtended;
  // The mode word has replaced the filler that block() computed its CRC over, so the CRC is made
  // again.
  w[mode_block] = static_cast<uint16_t>(2 | (FirmwareCrc8(&w[mode_block], 2, 0) << 8));
  const uint32_t table = next;
  // The table's own slot is reserved before block() hands out the slots of its entries.
  next += 0x10;
  w[p + kHeaderTable] = static_cast<uint16_t>(table);
  for (uint32_t i = 0; i < kTableEntries; ++i) w[table + i] = block(4);
  const uint32_t b = next;
  const uint32_t length = 5;
  w[p + kHeaderCrcWordBlock] = static_cast<uint16_t>(b);
  w[b] = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i < length; ++i) w[b + 2 + i] = static_cast<uint16_t>(0x0F0F + i);
  // The CRC has a word of its own here and covers the data words only, not the length.
  w[b + 1] = FirmwareCrc8(&w[b + 2], length, UINT32_MAX);
}

// The older parts' blocks (see the header): where their pointers are and
// where the factory puts the blocks.
constexpr uint32_t kMinFirmwareWords = 0x400;
constexpr uint32_t k82575Blocks[] = {0x50, 0x57};
constexpr uint32_t k82576Blocks[] = {0x50, 0x56, 0x57, 0x58, 0x59, 0x5B};
constexpr uint32_t k82580CrcWordBlocks[] = {0x57, 0x11, 0x91, 0xD1, 0x111};
// Six blocks 0x20 apart start at 0x300 to 0x3A0, and the last, 12 words long, ends at 0x3AB,
// within the 0x400 words an image needs to get them.
constexpr uint32_t kFirstOlderBlock = 0x300;
constexpr uint32_t kOlderBlockStride = 0x20;
constexpr uint32_t kAsfAreaStart = 0x200;
constexpr uint32_t kFirmwareBlockWords = 12;

// A block with its CRC in its first word at `b`, of `length` words.
void HeaderCrcBlock(std::vector<uint16_t> &w, uint32_t b, uint32_t length) {
  for (uint32_t i = 1; i < length; ++i) w[b + i] = static_cast<uint16_t>(0x2200 * i + b);
  w[b] = static_cast<uint16_t>(length);
  w[b] = static_cast<uint16_t>(length | (FirmwareCrc8(&w[b], length, 0) << 8));
}

// A block with a CRC word at `b`: length, CRC, then the words.
void CrcWordBlock(std::vector<uint16_t> &w, uint32_t b, uint32_t length) {
  w[b] = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i < length; ++i) w[b + 2 + i] = static_cast<uint16_t>(0x0303 * (i + 1) + b);
  w[b + 1] = FirmwareCrc8(&w[b + 2], length, UINT32_MAX);
}

void Add82575Firmware(std::vector<uint16_t> *image, EepromPart part, const uint8_t mac[6]) {
  std::vector<uint16_t> &w = *image;
  uint32_t next = kFirstOlderBlock;
  if (part == EepromPart::k82576) {
    w[kWordFirmwareMode] = kFirmwareModeExtended;
    for (uint32_t pointer : k82576Blocks) {
      w[pointer] = static_cast<uint16_t>(next);
      next += kOlderBlockStride;
    }
    for (uint32_t pointer : k82576Blocks) HeaderCrcBlock(w, w[pointer], kFirmwareBlockWords);
    for (uint32_t port = 0; port < 2; ++port) {
      // Both pointer words have to be among those filled above, or b would not name a block.
      const uint32_t b = w[port ? kWordAltMacBlockPort1 : kWordAltMacBlockPort0];
      uint8_t alt[6];
      PortMac(mac, 0x10 + port, alt);  // the board's alternate addresses
      MacWords(alt, &w[b + kAltMacInBlock]);
      // The address words changed after HeaderCrcBlock computed the CRC, so it is made again.
      w[b] = static_cast<uint16_t>(kFirmwareBlockWords | (FirmwareCrc8(&w[b], kFirmwareBlockWords, 0) << 8));
    }
    return;
  }
  w[kWordFirmwareMode] = 0;
  for (uint32_t pointer : k82575Blocks) {
    w[pointer] = static_cast<uint16_t>(next);
    HeaderCrcBlock(w, next, kFirmwareBlockWords);
    next += kOlderBlockStride;
  }
  w[kWordAsfArea] = kAsfAreaStart;
  for (uint32_t i = 0; i <= kAsfCrcWord; ++i) w[kAsfAreaStart + i] = static_cast<uint16_t>(0x0101 * i + 0x4000);
  const uint8_t crc = AsfAreaCrc(w, kAsfAreaStart);
  // The area's 367th byte is the low byte of word 183: it is covered data and is kept, while the
  // high byte takes the CRC.
  w[kAsfAreaStart + kAsfCrcWord] = static_cast<uint16_t>((w[kAsfAreaStart + kAsfCrcWord] & 0xFF) | (crc << 8));
}

void Add82580Firmware(std::vector<uint16_t> *image) {
  std::vector<uint16_t> &w = *image;
  w[kWordFirmwareMode] = kFirmwareModeExtended;
  uint32_t next = kFirstOlderBlock;
  for (uint32_t pointer : k82580CrcWordBlocks) {
    w[pointer] = static_cast<uint16_t>(next);
    // Ten data words plus the length and CRC words fill the same 12 words as the other parts'
    // blocks.
    CrcWordBlock(w, next, kFirmwareBlockWords - 2);
    next += kOlderBlockStride;
  }
}

}  // namespace

// The whole area has to lie inside the image, as the copy below does not check it;
// StaleFirmwareBlocks tests this before it calls.
uint8_t AsfAreaCrc(const std::vector<uint16_t> &w, uint32_t area) {
  // The area's bytes, low byte of each word first, up to its 367th byte.
  std::vector<uint16_t> words(w.begin() + area, w.begin() + area + kAsfCrcWord + 1);
  uint8_t crc = 0;
  for (uint32_t byte = 0; byte < kAsfAreaBytes; ++byte) {
    const uint16_t word = words[byte / 2];
    crc ^= static_cast<uint8_t>(byte % 2 ? word >> 8 : word);
    // CRC-8 with polynomial 0x07, high bit first, starting from 0: a single byte 0x01 shifts up to
    // 0x80 and then turns into 0x07.
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// Counts the high byte of word skip_high_byte_of as zero, because that is where the CRC itself is
// stored; writing and checking a block thus give the same result. UINT32_MAX matches no index, so
// every byte counts.
uint8_t FirmwareCrc8(const uint16_t *words, uint32_t count, uint32_t skip_high_byte_of) {
  uint8_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(words[i]),
                              static_cast<uint8_t>(i == skip_high_byte_of ? 0 : words[i] >> 8)};
    for (uint8_t byte : bytes) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
  }
  return crc;
}

// Returns the addresses of the blocks that fail, as text; an image without a firmware header has
// none.
std::vector<std::string> StaleFirmwareBlocks(const std::vector<uint16_t> &w) {
  std::vector<std::string> stale;
  if (w.size() <= kWordFirmwareHeader || !Names(w[kWordFirmwareHeader])) return stale;
  const uint32_t p = w[kWordFirmwareHeader];
  const auto note = [&](uint32_t b) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", b);
    stale.push_back(text);
  };
  const auto header_block = [&](uint32_t pointer_word) {
    // A header near the end of the image can put the pointer word itself past it, which counts as
    // not set.
    if (pointer_word >= w.size() || !Names(w[pointer_word])) return;
    // A pointer or a length past the image names a block the firmware
    // cannot load: stale, never read.
    const uint32_t b = w[pointer_word];
    if (b >= w.size()) {
      note(b);
      return;
    }
    const uint32_t length = w[b] & 0xFF;
    // The bounds test comes first, so the CRC is not computed over words past the image.
    if (b + length > w.size() || FirmwareCrc8(&w[b], length, 0) != (w[b] >> 8)) note(b);
  };
  for (uint32_t offset : kHeaderBlocks) header_block(p + offset);
  if (p + kHeaderTable < w.size() && Names(w[p + kHeaderTable]))
    for (uint32_t i = 0; i < kTableEntries; ++i) header_block(w[p + kHeaderTable] + i);
  if (p + kHeaderCrcWordBlock < w.size() && Names(w[p + kHeaderCrcWordBlock])) {
    const uint32_t b = w[p + kHeaderCrcWordBlock];
    // A block address past the image gets length 0; the test below is then true on its bounds
    // alone and does not read the words.
    const uint32_t length = b < w.size() ? w[b] : 0;
    if (b + 2 + length > w.size() || w[b + 1] != FirmwareCrc8(&w[b + 2], length, UINT32_MAX)) note(b);
  }
  return stale;
}

std::vector<std::string> StaleFirmwareBlocks(const std::vector<uint16_t> &w, EepromPart part) {
  if (part == EepromPart::kI350) return StaleFirmwareBlocks(w);
  std::vector<std::string> stale;
  const auto note = [&](const char *prefix, uint32_t b) {
    char text[24];
    std::snprintf(text, sizeof text, "%s0x%04X", prefix, b);
    stale.push_back(text);
  };
  if (w.size() <= kWordFirmwareMode) return stale;
  const bool extended = (w[kWordFirmwareMode] & kFirmwareModeMask) == kFirmwareModeExtended;
  // Returns true only for a block that starts inside the image. A pointer that is not set is
  // passed over, one past the image is noted here, and the callers skip both.
  const auto named = [&](uint32_t pointer_word, uint32_t *b) {
    if (pointer_word >= w.size() || !Names(w[pointer_word])) return false;
    *b = w[pointer_word];
    if (*b >= w.size()) note("", *b);
    return *b < w.size();
  };
  if (part == EepromPart::k82580) {
    // Without the extended firmware mode the 82580's pointers are not followed.
    if (!extended) return stale;
    for (uint32_t pointer : k82580CrcWordBlocks) {
      uint32_t b = 0;
      if (!named(pointer, &b)) continue;
      // The whole first word is the length here; in blocks with the CRC in their first word it is
      // the low byte alone.
      const uint32_t length = w[b];
      if (b + 2 + length > w.size() || w[b + 1] != FirmwareCrc8(&w[b + 2], length, UINT32_MAX)) note("", b);
    }
    return stale;
  }
  const auto header_block = [&](uint32_t pointer) {
    uint32_t b = 0;
    if (!named(pointer, &b)) return;
    const uint32_t length = w[b] & 0xFF;
    if (b + length > w.size() || FirmwareCrc8(&w[b], length, 0) != (w[b] >> 8)) note("", b);
  };
  // From here the mode word picks the layout, not the part: an 82576 image without the extended
  // mode is checked by the 82575's pointers and ASF area.
  if (extended) {
    for (uint32_t pointer : k82576Blocks) header_block(pointer);
    return stale;
  }
  for (uint32_t pointer : k82575Blocks) header_block(pointer);
  const uint32_t area = w[kWordAsfArea];
  if (area != 0 && area != kBlank) {
    if (area + kAsfCrcWord >= w.size() || AsfAreaCrc(w, area) != (w[area + kAsfCrcWord] >> 8)) note("ASF ", area);
  }
  return stale;
}

std::vector<uint32_t> CheckedSections(EepromPart part, const std::vector<uint16_t> &w) {
  if (part == EepromPart::k82575 || part == EepromPart::k82576) return {0};
  // An 82580 image has its port sections checked only when its compatibility word says so; one too
  // short to hold that word counts as section 0 only.
  if (part == EepromPart::k82580 && !(w.size() > kWordCompatibility && (w[kWordCompatibility] & kAllSectionsBit)))
    return {0};
  return std::vector<uint32_t>(std::begin(kI350Sections), std::end(kI350Sections));
}

// Gives the word that brings the section's sum to the target. It sums one word less than
// SectionValid does, leaving out the place of the checksum.
uint16_t SectionChecksum(const uint16_t *words, uint32_t start) {
  return static_cast<uint16_t>(kChecksumTarget - SectionSum(words, start, kSectionWords - 1));
}

bool SectionValid(const uint16_t *words, uint32_t start) {
  return SectionSum(words, start, kSectionWords) == kChecksumTarget;
}

void PortMac(const uint8_t base[6], uint32_t port, uint8_t out[6]) {
  uint64_t value = 0;
  // The address is added to as one 48-bit number so that carries pass between bytes: a base ending
  // in 12:FF gives 13:00 for port 1.
  for (int b = 0; b < 6; ++b) value = (value << 8) | base[b];
  value += port;
  for (int b = 5; b >= 0; --b, value >>= 8) out[b] = static_cast<uint8_t>(value);
}

// The first byte of each pair goes into the low half: bytes 0x12, 0x34 make the word 0x3412.
void MacWords(const uint8_t mac[6], uint16_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint16_t>(mac[2 * i] | (mac[2 * i + 1] << 8));
}

std::vector<uint16_t> BuildI350Image(const ImageParams &params, uint32_t words) {
  return BuildEepromImage(params, words, EepromPart::kI350);
}

// The words must reach past the last section and pointer word the part uses, as the indexes here
// are not checked.
std::vector<uint16_t> BuildEepromImage(const ImageParams &params, uint32_t words, EepromPart part) {
  std::vector<uint16_t> image(words, kBlank);
  FillSectionZero(&image, params.mac, kI350Capability);
  // The ETrack words follow section 0, outside every checksummed section.
  image[kWordEtrackLow] = kFactoryEtrackLow;
  image[kWordEtrackHigh] = kFactoryEtrackHigh;
  const bool sectioned = part == EepromPart::k82580 || part == EepromPart::kI350;
  // Port n gets the base address plus n; section 0 already holds the base address itself.
  for (uint32_t port = 1; sectioned && port < kI350SectionCount; ++port) {
    const uint32_t start = kI350Sections[port];
    for (uint32_t i = 0; i < kSectionWords; ++i) image[start + i] = 0;
    uint8_t mac[6];
    PortMac(params.mac, port, mac);
    MacWords(mac, &image[start]);
  }
  // The firmware takes 0x20 words for the header and 12 slots of 0x10, 0xE0 in all, which fits the
  // 0x100 required; a smaller image gets none.
  if (part == EepromPart::kI350 && words > kI350FirmwareHeader + 0x100) AddI350Firmware(&image);
  if (part == EepromPart::k82580 && words >= kMinFirmwareWords) Add82580Firmware(&image);
  if ((part == EepromPart::k82575 || part == EepromPart::k82576) && words >= kMinFirmwareWords)
    Add82575Firmware(&image, part, params.mac);
  // The per-section pointers of the 82580's blocks lie inside the sections.
  for (uint32_t start : kI350Sections) {
    // Done last, since the firmware blocks may have put pointers into the sections after they were
    // filled.
    if (start == 0 || sectioned) image[start + kChecksumWord] = SectionChecksum(image.data(), start);
  }
  return image;
}

// There is one section and no firmware blocks, so the checksum FillSectionZero wrote stands.
std::vector<uint16_t> BuildI210Image(const ImageParams &params) {
  std::vector<uint16_t> image(kI210ShadowWords, kBlank);
  FillSectionZero(&image, params.mac, kI210Capability);
  image[kWordEtrackLow] = kFactoryEtrackLow;
  image[kWordEtrackHigh] = kFactoryEtrackHigh;
  return image;
}

std::vector<uint32_t> DefaultInvm(const uint8_t mac[6]) {
  uint16_t words[3];
  MacWords(mac, words);
  std::vector<uint32_t> records;
  for (uint32_t i = 0; i < 3; ++i) records.push_back(InvmWord(i, words[i]));
  return records;
}

// The first record for the word wins, and an end record stops the search even if others follow.
bool FindInvmWord(const std::vector<uint32_t> &records, uint32_t word, uint16_t *out) {
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t type = records[i] & kInvmTypeMask;
    if (type == kInvmEnd) return false;
    // The word number is in bits 9-15 and the data in bits 16-31: 0x12340201 holds 0x1234 for word
    // 1.
    if (type == kInvmWordRecord && ((records[i] >> 9) & 0x7F) == word) {
      *out = static_cast<uint16_t>(records[i] >> 16);
      return true;
    }
    // Steps over the data dwords of longer records so that they are not taken for records; the
    // loop's own increment adds the last step.
    if (type == kInvmCsrRecord) i += kInvmCsrDwords - 1;
    if (type == kInvmRsaKeyRecord) i += kInvmRsaKeyDwords - 1;
  }
  return false;
}

}  // namespace sim::onegig
