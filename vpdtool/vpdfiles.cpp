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

// One whole line of an operator's file, ended by LF, CR LF or CR (the end is
// not kept). Its first VPD_FILE_LINE_LENGTH bytes are kept, zero bytes
// among them; `cut` says that more followed.
struct FileLine {
  char text[VPD_FILE_LINE_LENGTH + 1];
  size_t length;
  bool cut;
  uint32_t number;  // 1-based
};

bool ReadLine(FILE *file, FileLine *line) {
  line->length = 0;
  line->cut = false;
  int c = fgetc(file);
  if (c == EOF) return false;
  line->number++;
  for (; c != EOF; c = fgetc(file)) {
    if (c == '\n') break;
    if (c == '\r') {
      const int next = fgetc(file);
      if (next != '\n' && next != EOF) ungetc(next, file);
      break;
    }
    if (line->length < VPD_FILE_LINE_LENGTH) {
      line->text[line->length++] = static_cast<char>(c);
    } else {
      line->cut = true;
    }
  }
  line->text[line->length] = '\0';
  return true;
}

// The line's text up to its first zero byte (a zero byte ends every
// comparison made on it).
bool Contains(const FileLine &line, const char *what) { return strstr(line.text, what) != nullptr; }

// What the command line accepts in a value: printable characters.
bool IsValueCharacter(char c) { return c >= 0x20 && c <= 0x7E; }

// The value after "String: " that follows `tag` on the line, or NULL.
const char *ValueAfterTag(const char *line, const char *tag) {
  const char *found = strstr(line, tag);
  if (found == nullptr) return nullptr;
  const char *value = strstr(found + strlen(tag), "String: ");
  return value == nullptr ? nullptr : value + strlen("String: ");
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

bool ParseVpdValues(FILE *file, VPD_VALUE_RECORD *values, VPD_FILE_PROBLEM *problem) {
  struct Field {
    const char *label;  // how the dump begins the field's line
    const char *tag;
    const char *name;
    char *value;
    size_t width;
    const char *tooLong;
  };
  const Field fields[] = {
      {"Part Number", "Tag: PN", "part number", values->PartNumber, VPD_PART_NUMBER_SIZE,
       "the part number is longer than 32 characters"},
      {"PCB Version", "Tag: V1", "PCB version", values->PcbVersion, VPD_PCB_VERSION_SIZE,
       "the PCB version is longer than 6 characters"},
      {"Serial Number", "Tag: SN", "serial number", values->SerialNumber, VPD_SERIAL_NUMBER_SIZE,
       "the serial number is longer than 20 characters"},
  };
  problem->Line = 0;
  problem->Reason = nullptr;
  bool vpdFile = false;
  bool anyValue = false;
  FileLine line;
  line.number = 0;
  while (ReadLine(file, &line)) {
    if (Contains(line, VPD_IDENTIFIER)) vpdFile = true;
    // A field's line begins with its name, as the dump writes it; a tag
    // further along some other line is not a field.
    size_t blanks = 0;
    while (line.text[blanks] == ' ' || line.text[blanks] == '\t') blanks++;
    for (const Field &field : fields) {
      if (strncmp(line.text + blanks, field.label, strlen(field.label)) != 0) continue;
      const char *value = ValueAfterTag(line.text, field.tag);
      if (value == nullptr) break;
      const size_t at = static_cast<size_t>(value - line.text);
      const size_t length = line.length - at;
      if (problem->Reason == nullptr) {
        if (line.cut || length > field.width) {
          *problem = {line.number, field.tooLong};
        } else {
          for (size_t i = 0; i < length; i++) {
            if (!IsValueCharacter(value[i])) {
              *problem = {line.number, "the value holds a character that is not printable"};
              break;
            }
          }
        }
      }
      if (problem->Reason == nullptr) {
        SetValueField(field.value, field.width, value, length);
        if (length > 0) anyValue = true;
      }
      break;
    }
  }
  if (problem->Reason == nullptr && vpdFile && !anyValue)
    *problem = {0, "it gives no part number, PCB version or serial number"};
  return vpdFile;
}

bool ImportVpdValues(const char *fileName, VPD_VALUE_RECORD *values) {
  FILE *file = NalOpenFile(fileName, "r");
  if (file == nullptr) {
    printf("Error reading file %s.\n", fileName);
    return false;
  }
  // Nothing is taken from a file with a refused line.
  VPD_VALUE_RECORD parsed = *values;
  VPD_FILE_PROBLEM problem;
  const bool vpdFile = ParseVpdValues(file, &parsed, &problem);
  fclose(file);
  if (problem.Reason != nullptr) {
    if (problem.Line != 0)
      printf("%s line %u: %s.\n", fileName, static_cast<unsigned>(problem.Line), problem.Reason);
    else
      printf("%s: %s.\n", fileName, problem.Reason);
    return false;
  }
  *values = parsed;
  if (!vpdFile) {
    printf("%s is not a correct VPD file.\n", fileName);
    return false;
  }
  return true;
}

bool ParseLanMacs(FILE *file, MAC_SLOTS slots) {
  static constexpr const char *kTags[VPD_MAX_PORTS] = {"Tag: V2", "Tag: V3", "Tag: V4", "Tag: V5"};
  bool vpdFile = false;
  FileLine line;
  line.number = 0;
  while (ReadLine(file, &line)) {
    if (Contains(line, VPD_IDENTIFIER)) vpdFile = true;
    for (size_t slot = 0; slot < VPD_MAX_PORTS; slot++) {
      if (!Contains(line, kTags[slot])) continue;
      const char *value = ValueAfterTag(line.text, kTags[slot]);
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

bool ParseMacDat(FILE *file, uint16_t *words) {
  // Twelve digits with white space around them fit here; anything longer is
  // not one address.
  char text[MAC_DAT_FILE_LIMIT + 1];
  size_t length = 0;
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) {
    if (length == MAC_DAT_FILE_LIMIT) return false;
    text[length++] = static_cast<char>(c);
  }
  size_t first = 0;
  while (first < length && isspace(static_cast<unsigned char>(text[first]))) first++;
  while (length > first && isspace(static_cast<unsigned char>(text[length - 1]))) length--;
  if (length - first != MAC_TEXT_LENGTH) return false;
  for (size_t i = first; i < length; i++)
    if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
  for (size_t group = 0; group < MAC_WORDS; group++) ParseHexGroup(text + first + group * 4, 4, &words[group]);
  return true;
}

bool ReadMacFromDatFile(const char *fileName, uint16_t *words) {
  FILE *file = NalOpenFile(fileName, "rt");
  if (file == nullptr) {
    printf("Error reading file %s.\n", fileName);
    return false;
  }
  uint16_t parsed[MAC_WORDS] = {0, 0, 0};
  const bool address = ParseMacDat(file, parsed);
  fclose(file);
  if (!address) {
    printf("%s does not hold one MAC address of 12 hexadecimal digits.\n", fileName);
    return false;
  }
  memcpy(words, parsed, sizeof(parsed));
  return true;
}
