// Building the VPD image byte by byte. The layout never moves: dumps, imports
// and other tools find each field at its fixed offset.
#include "vpdtool/vpdimage.h"

#include <stdio.h>
#include <string.h>

// clang-format off
constinit const VPD_LAYOUT VpdCurrentLayout = {
    {0x20, 0x23, 32},  // "PN"
    {0x43, 0x46, 15},  // "V0"
    {0x55, 0x58, 6},   // "V1"
    {0x5E, 0x61, 20},  // "SN"
    {0x75, 0x78, 1},   // "VA"
    {{0x79, 0x7C, 12}, {0x88, 0x8B, 12}, {0x97, 0x9A, 12}, {0xA6, 0xA9, 12}},  // "V2".."V5"
    {0xBC, 0xBF, 2},   // "VB"
};
// clang-format on

// Same fields, same order, with a 16-byte part number: everything after it
// lies 16 bytes earlier.
// clang-format off
constinit const VPD_LAYOUT VpdOldLayout = {
    {0x20, 0x23, 16},
    {0x33, 0x36, 15},
    {0x45, 0x48, 6},
    {0x4E, 0x51, 20},
    {0x65, 0x68, 1},
    {{0x69, 0x6C, 12}, {0x78, 0x7B, 12}, {0x87, 0x8A, 12}, {0x96, 0x99, 12}},
    {0xAC, 0xAF, 2},
};
// clang-format on

bool IsOldVpdImage(const uint8_t *image) { return image[VPD_PART_NUMBER_LENGTH_OFFSET] == VPD_OLD_PART_NUMBER_SIZE; }

void SetValueField(char *field, size_t width, const char *value, size_t length) {
  if (length > width) length = width;
  memset(field, 0, width);
  if (length > 0) memcpy(field, value, length);
}

void CopyPadded(const char *text, uint8_t *field, size_t width) {
  size_t length = 0;
  while (length < width && text[length] != '\0') length++;
  memcpy(field, text, length);
  memset(field + length, ' ', width - length);
}

uint8_t CalculateVpdChecksum(const uint8_t *image) {
  uint8_t sum = 0;
  for (size_t i = 0; i < VPD_CHECKSUM_OFFSET; i++) sum = static_cast<uint8_t>(sum + image[i]);
  return static_cast<uint8_t>(0x100 - sum);
}

void SwapMacWords(uint16_t *words) {
  for (size_t i = 0; i < MAC_WORDS; i++) words[i] = static_cast<uint16_t>((words[i] << 8) | (words[i] >> 8));
}

void FormatMacText(const uint16_t *words, char *text) {
  snprintf(text, MAC_TEXT_LENGTH + 1, "%04X%04X%04X", words[0], words[1], words[2]);
}

const char *ImpossibleMacReason(const uint16_t *words) {
  // In text order the first octet is the high byte of the first word; its
  // lowest bit marks a group address.
  if ((words[0] & words[1] & words[2]) == 0xFFFF) return "the broadcast address";
  if ((words[0] | words[1] | words[2]) == 0) return "an address of all zeros";
  if ((words[0] >> 8) & 0x01) return "a multicast address";
  return nullptr;
}

void FormatNvmVersionText(uint16_t versionWord, uint16_t etrackHigh, uint16_t etrackLow, char *text) {
  snprintf(text, NVM_VERSION_TEXT_SIZE, "%x.%02X 0x%04X%04X", (versionWord >> 12) & 0xF, versionWord & 0xFF, etrackHigh,
           etrackLow);
}

namespace {

void PutKeyword(uint8_t *image, const VPD_FIELD &field, const char keyword[3]) {
  image[field.Keyword] = static_cast<uint8_t>(keyword[0]);
  image[field.Keyword + 1] = static_cast<uint8_t>(keyword[1]);
  image[field.Keyword + 2] = field.Width;
}

// A typed value is taken up to its first zero byte, never past its width; an
// empty value leaves the image field zero.
void PutValue(uint8_t *image, const VPD_FIELD &field, const char *value) {
  char text[VPD_PART_NUMBER_SIZE + 1];
  size_t length = 0;
  while (length < field.Width && value[length] != '\0') {
    text[length] = value[length];
    length++;
  }
  text[length] = '\0';
  if (length > 0) CopyPadded(text, image + field.Value, field.Width);
}

}  // namespace

void BuildVpdImage(uint8_t *image, const char *versionText, uint16_t portCount, VPD_VALUE_RECORD values,
                   const MAC_SLOTS macSlots) {
  const VPD_LAYOUT &layout = VpdCurrentLayout;
  memset(image, 0, VPD_IMAGE_SIZE);

  image[0x00] = 0x82;  // large resource: identifier string
  image[0x01] = VPD_IDENTIFIER_SIZE;
  image[0x02] = 0;
  CopyPadded(VPD_IDENTIFIER, image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER_SIZE);
  image[0x1D] = 0x90;  // large resource: VPD-R, covering bytes 0x20-0xB8
  image[0x1E] = 0x99;
  image[0x1F] = 0;

  PutKeyword(image, layout.PartNumber, "PN");
  PutValue(image, layout.PartNumber, values.PartNumber);

  PutKeyword(image, layout.NvmVersion, "V0");
  for (size_t i = 0; i < NVM_VERSION_TEXT_LENGTH && versionText[i] != '\0'; i++)
    image[layout.NvmVersion.Value + i] = static_cast<uint8_t>(versionText[i]);

  PutKeyword(image, layout.PcbVersion, "V1");
  PutValue(image, layout.PcbVersion, values.PcbVersion);

  PutKeyword(image, layout.SerialNumber, "SN");
  PutValue(image, layout.SerialNumber, values.SerialNumber);

  PutKeyword(image, layout.LanCount, "VA");
  char count[8];
  snprintf(count, sizeof(count), "%u", static_cast<unsigned>(portCount));
  image[layout.LanCount.Value] = static_cast<uint8_t>(count[0]);

  static constexpr const char *kMacKeywords[VPD_MAX_PORTS] = {"V2", "V3", "V4", "V5"};
  for (uint16_t port = 0; port < VPD_MAX_PORTS; port++) {
    const VPD_FIELD &field = layout.Mac[port];
    PutKeyword(image, field, kMacKeywords[port]);
    // LAN1 always carries slot 1, even when it was never filled.
    if (port == 0 || port < portCount) {
      char text[MAC_TEXT_LENGTH + 1];
      FormatMacText(macSlots[port], text);
      memcpy(image + field.Value, text, MAC_TEXT_LENGTH);
    } else {
      memset(image + field.Value, ' ', MAC_TEXT_LENGTH);
    }
  }

  image[0xB5] = 'R';
  image[0xB6] = 'V';
  image[0xB7] = 1;
  image[VPD_CHECKSUM_OFFSET] = CalculateVpdChecksum(image);

  image[0xB9] = 0x91;  // large resource: VPD-W
  image[0xBA] = 5;
  image[0xBB] = 0;
  PutKeyword(image, layout.SlotInfo, "VB");
  image[layout.SlotInfo.Value] = 0;      // slot-info type
  image[layout.SlotInfo.Value + 1] = 0;  // slot-info ID
  image[0xC1] = 0x78;                    // small resource: end tag
  image[0xC2] = 0;
}

namespace {

constexpr uint8_t TAG_IDENTIFIER = 0x82;
constexpr uint8_t TAG_READ_ONLY = 0x90;
constexpr uint8_t TAG_READ_WRITE = 0x91;
constexpr uint8_t TAG_END = 0x78;  // small resource 0x0F, no data
constexpr uint8_t SMALL_NAME_MASK = 0x78;
constexpr size_t KEYWORD_HEADER = 3;  // two keyword bytes and a length byte

// "<before> 0xTT<after>" into the caller's buffer.
const char *TagDamage(char *why, size_t size, const char *before, uint8_t tag, const char *after) {
  snprintf(why, size, "%s 0x%02X%s", before, tag, after);
  return why;
}

}  // namespace

const char *FindVpdDamage(const uint8_t *image, size_t size, char *why, size_t whySize) {
  // An erased area (never written, or cleared) holds no VPD and no damage.
  size_t erased = 0;
  while (erased < size && image[erased] == 0xFF) erased++;
  if (erased == size) return nullptr;
  if (size < VPD_IDENTIFIER_OFFSET + VPD_IDENTIFIER_SIZE ||
      memcmp(image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER, VPD_IDENTIFIER_SIZE) != 0)
    return "the identifier string is not \"Korvanthel Network Adapter\"";
  bool checksum = false;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t tag = image[pos];
    if ((tag & 0x80) == 0) {
      if ((tag & SMALL_NAME_MASK) != TAG_END) return TagDamage(why, whySize, "unknown resource tag", tag, "");
      if (!checksum) return "no RV checksum";
      return nullptr;
    }
    if (pos + 3 > size) return TagDamage(why, whySize, "the length of resource", tag, " runs past the area");
    const size_t data = pos + 3;
    const size_t end = data + (image[pos + 1] | (image[pos + 2] << 8));
    if (end > size) return TagDamage(why, whySize, "the length of resource", tag, " runs past the area");
    if (tag == TAG_READ_ONLY || tag == TAG_READ_WRITE) {
      for (size_t k = data; k < end;) {
        if (k + KEYWORD_HEADER > end || k + KEYWORD_HEADER + image[k + 2] > end)
          return TagDamage(why, whySize, "the length of a keyword runs past resource", tag, "");
        if (tag == TAG_READ_ONLY && image[k] == 'R' && image[k + 1] == 'V') {
          uint8_t sum = 0;
          for (size_t i = 0; i <= k + KEYWORD_HEADER; i++) sum = static_cast<uint8_t>(sum + image[i]);
          if (sum != 0) return "the RV checksum is wrong";
          checksum = true;
        }
        k += KEYWORD_HEADER + image[k + 2];
      }
    } else if (tag != TAG_IDENTIFIER) {
      return TagDamage(why, whySize, "unknown resource tag", tag, "");
    }
    pos = end;
  }
  return "no end tag";
}
