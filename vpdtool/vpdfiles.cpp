// VPD files. Everything read here comes from operators (hand-edited files,
// any line ending, any bytes), so every read is bounded by the line buffer
// and the field widths, and values are copied as plain text, never used as
// formats.
#include "vpdtool/vpdfiles.h"

#include <ctype.h>
#include <string.h>

#include "src/efi2/nalos.h"

namespace {

// A field's bytes up to its first zero byte and at most its width.
void FieldText(const uint8_t *image, const VPD_FIELD &field, char *text) {
  size_t length = 0;
  while (length < field.Width && image[field.Value + length] != 0) {
    text[length] = static_cast<char>(image[field.Value + length]);
    length++;
  }
  text[length] = '\0';
}

void KeywordText(const uint8_t *image, const VPD_FIELD &field, char *text) {
  text[0] = static_cast<char>(image[field.Keyword]);
  text[1] = static_cast<char>(image[field.Keyword + 1]);
  text[2] = '\0';
}

bool HasValidIdentifier(const uint8_t *image) {
  return memcmp(image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER, VPD_IDENTIFIER_SIZE) == 0;
}

bool DumpWithLayout(const uint8_t *image, const char *fileName, const VPD_LAYOUT *layout) {
  FILE *file = NalOpenFile(fileName, "wt");
  if (file == nullptr) {
    printf("Error creating file %s.\n", fileName);
    return false;
  }
  WriteVpdInfo(file, image, layout);
  bool written = ferror(file) == 0;
  if (fclose(file) != 0) written = false;
  if (!written) printf("Error creating file %s.\n", fileName);
  return written;
}

// Reads one piece of a line (at most VPD_FILE_LINE_LENGTH characters). The
// length is what was stored, even when the bytes hold a zero byte.
bool ReadLine(FILE *file, char *line) { return fgets(line, VPD_FILE_LINE_LENGTH + 1, file) != nullptr; }

// The value after "String: " that follows `tag` on the line, or NULL.
const char *ValueAfterTag(const char *line, const char *tag) {
  const char *found = strstr(line, tag);
  if (found == nullptr) return nullptr;
  const char *value = strstr(found + strlen(tag), "String: ");
  return value == nullptr ? nullptr : value + strlen("String: ");
}

size_t LengthWithoutLineEnd(const char *value) {
  size_t length = strlen(value);
  while (length > 0 && (value[length - 1] == '\n' || value[length - 1] == '\r')) length--;
  return length;
}

// Up to four characters as a hexadecimal number: leading blanks, then digits
// of either case. False when the group holds no digit.
bool ParseHexGroup(const char *group, size_t size, uint16_t *word) {
  size_t i = 0;
  while (i < size && group[i] != '\0' && isspace(static_cast<unsigned char>(group[i]))) i++;
  uint32_t value = 0;
  bool digits = false;
  for (; i < size && group[i] != '\0' && isxdigit(static_cast<unsigned char>(group[i])); i++) {
    char c = static_cast<char>(toupper(static_cast<unsigned char>(group[i])));
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    digits = true;
  }
  if (digits) *word = static_cast<uint16_t>(value);
  return digits;
}

// Twelve characters as three groups of four, each into one word; a group
// without digits leaves its word as it was.
void ParseMacText(const char *text, uint16_t *words) {
  for (size_t group = 0; group < MAC_WORDS; group++) {
    // The text may end inside a group: never read past its terminator.
    size_t start = 0;
    for (size_t k = 0; k < group * 4; k++) {
      if (text[start] == '\0') return;
      start++;
    }
    ParseHexGroup(text + start, 4, &words[group]);
  }
}

}  // namespace

void WriteVpdInfo(FILE *file, const uint8_t *image, const VPD_LAYOUT *layout) {
  if (!HasValidIdentifier(image)) {
    fprintf(file, "ID                                 : %s\n", "");
    static constexpr const char *kEmptyLines[] = {
        "Part Number       - Tag: %s  String: %s\n", "PCB Version       - Tag: %s  String: %s\n",
        "Serial Number     - Tag: %s  String: %s\n", "EEPROM Version    - Tag: %s  String: %s\n",
        "Total LAN         - Tag: %s  String: %s\n", "LAN1 MAC Address  - Tag: %s  String: %s\n",
        "LAN2 MAC Address  - Tag: %s  String: %s\n", "LAN3 MAC Address  - Tag: %s  String: %s\n",
        "LAN4 MAC Address  - Tag: %s  String: %s\n"};
    for (const char *format : kEmptyLines) fprintf(file, format, "", "");
    fprintf(file, "NIC Slot Info - Tag: %s  Type  : %s   Id  : %s\n", "", "", "");
    fprintf(file, "\n");
    return;
  }

  char id[VPD_IDENTIFIER_SIZE + 1];
  memcpy(id, image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER_SIZE);
  id[VPD_IDENTIFIER_SIZE] = '\0';
  fprintf(file, "ID                                 : %s\n", id);

  struct Line {
    const char *format;
    const VPD_FIELD *field;
  };
  const Line lines[] = {
      {"Part Number       - Tag: %s  String: %s\n", &layout->PartNumber},
      {"PCB Version       - Tag: %s  String: %s\n", &layout->PcbVersion},
      {"Serial Number     - Tag: %s  String: %s\n", &layout->SerialNumber},
      {"EEPROM Version    - Tag: %s  String: %s\n", &layout->NvmVersion},
      {"Total LAN         - Tag: %s  String: %s\n", &layout->LanCount},
      {"LAN1 MAC Address  - Tag: %s  String: %s\n", &layout->Mac[0]},
      {"LAN2 MAC Address  - Tag: %s  String: %s\n", &layout->Mac[1]},
      {"LAN3 MAC Address  - Tag: %s  String: %s\n", &layout->Mac[2]},
      {"LAN4 MAC Address  - Tag: %s  String: %s\n", &layout->Mac[3]},
  };
  for (const Line &line : lines) {
    char keyword[3];
    char text[VPD_PART_NUMBER_SIZE + 1];
    KeywordText(image, *line.field, keyword);
    FieldText(image, *line.field, text);
    fprintf(file, line.format, keyword, text);
  }
  char keyword[3];
  KeywordText(image, layout->SlotInfo, keyword);
  fprintf(file, "NIC Slot Info     - Tag: %s  Type  : 0x%02x   Id  : 0x%02x\n", keyword,
          image[layout->SlotInfo.Value], image[layout->SlotInfo.Value + 1]);
  fprintf(file, "\n");
}

bool DumpVpdInfo(const uint8_t *image, const char *fileName) {
  printf("VPD.\n");
  return DumpWithLayout(image, fileName, &VpdCurrentLayout);
}

bool DumpOldVpdInfo(const uint8_t *image, const char *fileName) {
  printf("OldVPD.\n");
  return DumpWithLayout(image, fileName, &VpdOldLayout);
}

bool WriteVpdBinFile(const uint8_t *image, const char *fileName) {
  FILE *file = NalOpenFile(fileName, "wb");
  if (file == nullptr) {
    printf("Error creating file %s.\n", fileName);
    return false;
  }
  bool written = fwrite(image, 1, VPD_IMAGE_SIZE, file) == VPD_IMAGE_SIZE;
  if (fclose(file) != 0) written = false;
  if (!written) printf("Error creating file %s.\n", fileName);
  return written;
}

bool ParseVpdValues(FILE *file, VPD_VALUE_RECORD *values) {
  bool vpdFile = false;
  char line[VPD_FILE_LINE_LENGTH + 1];
  while (ReadLine(file, line)) {
    if (strstr(line, VPD_IDENTIFIER) != nullptr) vpdFile = true;
    const char *value;
    if (strstr(line, "Tag: PN") != nullptr) {
      value = ValueAfterTag(line, "Tag: PN");
      if (value == nullptr) continue;
      // The part number keeps its line end as spaces, so a value that filled
      // its field in the dump comes back whole.
      char text[VPD_FILE_LINE_LENGTH + 1];
      size_t length = strlen(value);
      memcpy(text, value, length + 1);
      size_t end = length;
      if (end > 0 && text[end - 1] == '\n') text[--end] = ' ';
      if (end > 0 && text[end - 1] == '\r') text[end - 1] = ' ';
      SetValueField(values->PartNumber, VPD_PART_NUMBER_SIZE, text, length);
    } else if (strstr(line, "Tag: V1") != nullptr) {
      value = ValueAfterTag(line, "Tag: V1");
      if (value == nullptr) continue;
      SetValueField(values->PcbVersion, VPD_PCB_VERSION_SIZE, value, LengthWithoutLineEnd(value));
    } else if (strstr(line, "Tag: SN") != nullptr) {
      value = ValueAfterTag(line, "Tag: SN");
      if (value == nullptr) continue;
      SetValueField(values->SerialNumber, VPD_SERIAL_NUMBER_SIZE, value, LengthWithoutLineEnd(value));
    }
  }
  return vpdFile;
}

bool ImportVpdValues(const char *fileName, VPD_VALUE_RECORD *values) {
  FILE *file = NalOpenFile(fileName, "r");
  if (file == nullptr) {
    printf("Error reading file %s.\n", fileName);
    return false;
  }
  bool vpdFile = ParseVpdValues(file, values);
  fclose(file);
  if (!vpdFile) {
    printf("%s is not a correct VPD file.\n", fileName);
    return false;
  }
  return true;
}

bool ParseLanMacs(FILE *file, MAC_SLOTS slots) {
  static constexpr const char *kTags[VPD_MAX_PORTS] = {"Tag: V2", "Tag: V3", "Tag: V4", "Tag: V5"};
  bool vpdFile = false;
  char line[VPD_FILE_LINE_LENGTH + 1];
  while (ReadLine(file, line)) {
    if (strstr(line, VPD_IDENTIFIER) != nullptr) vpdFile = true;
    for (size_t slot = 0; slot < VPD_MAX_PORTS; slot++) {
      if (strstr(line, kTags[slot]) == nullptr) continue;
      const char *value = ValueAfterTag(line, kTags[slot]);
      if (value != nullptr) {
        char text[MAC_TEXT_LENGTH + 1];
        size_t length = 0;
        while (length < MAC_TEXT_LENGTH && value[length] != '\0' && value[length] != '\n' && value[length] != '\r') {
          text[length] = value[length];
          length++;
        }
        text[length] = '\0';
        ParseMacText(text, slots[slot]);
      }
      break;
    }
  }
  return vpdFile;
}

bool ImportLanMacs(const char *fileName, MAC_SLOTS slots) {
  FILE *file = NalOpenFile(fileName, "r");
  if (file == nullptr) {
    printf("Error reading file %s.\n", fileName);
    return false;
  }
  // A file that turns out not to be a VPD file gives no address: the slots
  // keep what was read from the NVM.
  MAC_SLOTS parsed;
  memcpy(parsed, slots, sizeof(parsed));
  bool vpdFile = ParseLanMacs(file, parsed);
  fclose(file);
  if (vpdFile) memcpy(slots, parsed, sizeof(parsed));
  if (!vpdFile) {
    printf("%s is not a correct VPD file.\n", fileName);
    return false;
  }
  return true;
}

void ParseMacDat(FILE *file, uint16_t *words) {
  // The preset shows through wherever the line is shorter than twelve digits.
  char buffer[13] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'};
  if (fgets(buffer, sizeof(buffer), file) == nullptr) {
    // An empty file leaves the preset; a read error may have left the buffer
    // indeterminate, so it is preset again.
    memcpy(buffer, "0123456789012", sizeof(buffer));
  }
  for (size_t group = 0; group < MAC_WORDS; group++) ParseHexGroup(buffer + group * 4, 4, &words[group]);
}

bool ReadMacFromDatFile(const char *fileName, uint16_t *words) {
  FILE *file = NalOpenFile(fileName, "rt");
  if (file == nullptr) return false;
  ParseMacDat(file, words);
  fclose(file);
  return true;
}
