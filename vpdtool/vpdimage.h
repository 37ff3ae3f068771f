// The PCI Vital Product Data image the tool writes: one fixed layout (large
// resources identifier string, VPD-R, VPD-W, end tag, every field at a fixed
// offset), its read-only-section checksum, and the older layout with a 16-byte
// part number that dumps still recognise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vpdtool/vpdtool.h"

constexpr size_t VPD_IMAGE_SIZE = 0xC3;       // the image, with its final zero byte
constexpr size_t VPD_IMAGE_WORDS = 0x61;      // NVM words holding bytes 0x00-0xC1
constexpr size_t VPD_BUFFER_SIZE = 2 * 0x62;  // the actions' buffer, a whole number of words

constexpr char VPD_IDENTIFIER[] = "Korvanthel Network Adapter";
constexpr size_t VPD_IDENTIFIER_OFFSET = 0x03;
constexpr size_t VPD_IDENTIFIER_SIZE = 26;
static_assert(sizeof(VPD_IDENTIFIER) - 1 == VPD_IDENTIFIER_SIZE, "identifier width");

// The part number's length byte alone tells the layouts apart.
constexpr size_t VPD_PART_NUMBER_LENGTH_OFFSET = 0x22;
constexpr uint8_t VPD_OLD_PART_NUMBER_SIZE = 0x10;

constexpr size_t VPD_CHECKSUM_OFFSET = 0xB8;

constexpr size_t NVM_VERSION_TEXT_LENGTH = 15;  // "%x.%02X 0x%04X%04X"
constexpr size_t NVM_VERSION_TEXT_SIZE = 16;    // with its terminator
constexpr size_t MAC_TEXT_LENGTH = 12;

// Where one keyword field lies in an image: its two keyword bytes and its value.
typedef struct {
  uint8_t Keyword;
  uint8_t Value;
  uint8_t Width;
} VPD_FIELD;

// Every field the dump shows, for one layout.
typedef struct {
  VPD_FIELD PartNumber;
  VPD_FIELD NvmVersion;
  VPD_FIELD PcbVersion;
  VPD_FIELD SerialNumber;
  VPD_FIELD LanCount;
  VPD_FIELD Mac[VPD_MAX_PORTS];
  VPD_FIELD SlotInfo;  // value: type byte, then ID byte
} VPD_LAYOUT;

extern const VPD_LAYOUT VpdCurrentLayout;
extern const VPD_LAYOUT VpdOldLayout;

// True when the image's part-number length byte marks the older layout.
bool IsOldVpdImage(const uint8_t *image);

// Copies at most `width` characters of `text` into `field` and fills the rest
// of the field with spaces.
void CopyPadded(const char *text, uint8_t *field, size_t width);

// Two's complement of the 8-bit sum of the bytes before the checksum byte, so
// that bytes 0x00-0xB8 add up to 0 ("RV" rule).
uint8_t CalculateVpdChecksum(const uint8_t *image);

// Fills the 195 bytes of `image` from the typed values, the NVM version text
// (15 characters), the port count and the four MAC slots.
void BuildVpdImage(uint8_t *image, const char *versionText, uint16_t portCount, VPD_VALUE_RECORD values,
                   const MAC_SLOTS macSlots);

// What is wrong with the `size` bytes of a VPD area read from the NVM: NULL
// when it is erased (all 0xFF) or whole, else why the tool cannot read it as
// its VPD (a fixed text, or the text put into `why`): it lacks the identifier
// string, or a walk as any VPD reader makes (resource tags, keyword lengths,
// the RV checksum) fails.
const char *FindVpdDamage(const uint8_t *image, size_t size, char *why, size_t whySize);

// Swaps the two bytes of each word of a MAC address read from the NVM (first
// octet in the low byte of the first word), giving the slot's form.
void SwapMacWords(uint16_t *words);

// The twelve-digit text of one slot ("%04X%04X%04X"); `text` holds 13 bytes.
void FormatMacText(const uint16_t *words, char *text);

// Why no port can have the address of a slot ("the broadcast address", "an
// address of all zeros", "a multicast address"), or NULL when one can.
const char *ImpossibleMacReason(const uint16_t *words);

// The NVM version text from the version word and the two ETrack words;
// `text` holds NVM_VERSION_TEXT_SIZE bytes.
void FormatNvmVersionText(uint16_t versionWord, uint16_t etrackHigh, uint16_t etrackLow, char *text);
