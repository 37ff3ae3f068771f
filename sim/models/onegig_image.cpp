/*
 * Builds the word images that the simulated I350 and I210 start with, and checks or looks up what
 * such an image holds. Both builders start from all-ones words, share the filler for section 0 and
 * then add the ETrack words; the I350 one also writes a section with its own address and checksum
 * per further port. A checksum is computed last in a section, because it covers the words before
 * it. The one-time-programmable side is separate: one function emits records and another walks
 * them.
 */
#include "sim/models/onegig_image.h"

namespace sim::onegig {

namespace {

// What the factory programs besides the addresses.
constexpr uint16_t kFactoryVersion = 0x1063;       // 1.63
constexpr uint16_t kFactoryEtrackLow = 0x09FA;
constexpr uint16_t kFactoryEtrackHigh = 0x8000;
constexpr uint16_t kI350Capability = 0x0000;
constexpr uint16_t kI210Capability = 0x2C40;       // VPD capability (bit 12) off
constexpr uint16_t kBlank = 0xFFFF;

// The sum wraps at 16 bits, so 0xFFFF + 2 gives 1. The caller must keep start + count inside the
// array.
uint16_t SectionSum(const uint16_t *words, uint32_t start, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + words[start + i]);
  return sum;
}

// Section 0 (and the I210's only section): the words shared by both parts.
void FillSectionZero(std::vector<uint16_t> *image, const uint8_t mac[6], uint16_t capability) {
  std::vector<uint16_t> &w = *image;
  // Zeroes replace the blank 0xFFFF words first, since the checksum adds up the words no field
  // sets too.
  for (uint32_t i = 0; i < kSectionWords; ++i) w[i] = 0;
  MacWords(mac, &w[0]);
  w[kWordVersion] = kFactoryVersion;
  w[kWordCapability] = capability;
  w[kWordVpdPointer] = kBlank;
  w[kChecksumWord] = SectionChecksum(w.data(), 0);
}

}  // namespace

// Subtracts modulo 65536, so a sum above the target still gives a word that completes it. This
// matches SectionValid as long as the checksum word is the last of the section.
uint16_t SectionChecksum(const uint16_t *words, uint32_t start) {
  return static_cast<uint16_t>(kChecksumTarget - SectionSum(words, start, kSectionWords - 1));
}

bool SectionValid(const uint16_t *words, uint32_t start) {
  return SectionSum(words, start, kSectionWords) == kChecksumTarget;
}

// Treats the address as one 48-bit big-endian number, so a carry moves into the higher bytes:
// 02:00:00:00:00:FF plus port 1 gives 02:00:00:00:01:00. A carry out of the top byte is dropped.
void PortMac(const uint8_t base[6], uint32_t port, uint8_t out[6]) {
  uint64_t value = 0;
  for (int b = 0; b < 6; ++b) value = (value << 8) | base[b];
  value += port;
  for (int b = 5; b >= 0; --b, value >>= 8) out[b] = static_cast<uint8_t>(value);
}

// The earlier byte of each pair goes into the low half: bytes 02 11 become 0x1102.
void MacWords(const uint8_t mac[6], uint16_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint16_t>(mac[2 * i] | (mac[2 * i + 1] << 8));
}

// `words` must reach past the last section, as the sections are written by index without a bounds
// check.
std::vector<uint16_t> BuildI350Image(const ImageParams &params, uint32_t words) {
  std::vector<uint16_t> image(words, kBlank);
  FillSectionZero(&image, params.mac, kI350Capability);
  // The ETrack words follow section 0, outside every checksummed section.
  image[kWordEtrackLow] = kFactoryEtrackLow;
  image[kWordEtrackHigh] = kFactoryEtrackHigh;
  // Starts at 1 because port 0 uses section 0, which is already filled.
  for (uint32_t port = 1; port < kI350SectionCount; ++port) {
    const uint32_t start = kI350Sections[port];
    for (uint32_t i = 0; i < kSectionWords; ++i) image[start + i] = 0;
    uint8_t mac[6];
    PortMac(params.mac, port, mac);
    MacWords(mac, &image[start]);
    image[start + kChecksumWord] = SectionChecksum(image.data(), start);
  }
  return image;
}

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

// The first matching record wins, and *out is left alone when false is returned. The word number
// sits in bits 15:9 and the value in bits 31:16, so word 2 contributes 0x400 to its record; a
// `word` above 127 never matches.
bool FindInvmWord(const std::vector<uint32_t> &records, uint32_t word, uint16_t *out) {
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t type = records[i] & kInvmTypeMask;
    if (type == kInvmEnd) return false;
    if (type == kInvmWordRecord && ((records[i] >> 9) & 0x7F) == word) {
      *out = static_cast<uint16_t>(records[i] >> 16);
      return true;
    }
    // Steps over the payload so its dwords are not taken for records; one less than the length,
    // because the loop adds the last step.
    if (type == kInvmCsrRecord) i += kInvmCsrDwords - 1;
    if (type == kInvmRsaKeyRecord) i += kInvmRsaKeyDwords - 1;
  }
  return false;
}

}  // namespace sim::onegig
