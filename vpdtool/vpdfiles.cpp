// VPD files. Everything read here comes from operators (hand-edited files,
// any line ending, any bytes), so every read is bounded by the line buffer
// and the field widths, and values are copied as plain text, never used as
// formats.
#include "vpdtool/vpdfiles.h"

#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>

#include "src/efi2/nalosapi.h"

namespace {

// What the command line accepts in a value: printable characters.
bool IsValueCharacter(char c) { return c >= 0x20 && c <= 0x7E; }

// The longest field as text: each of its bytes may become four characters.
constexpr size_t kFieldTextSize = 4 * VPD_PART_NUMBER_SIZE + 1;

// NVM bytes as text for the console and VPDInfo.txt: a byte that is not a
// printable character is shown as \xNN, so that no byte of the NVM acts on
// the console or begins a line of the file; a backslash is shown as \x5C, so
// that NVM text reading "\x0A" and a real line feed do not look alike.
void ShowBytes(const uint8_t *bytes, size_t length, char *text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; i++) {
    if (IsValueCharacter(static_cast<char>(bytes[i])) && bytes[i] != '\\') {
      *text++ = static_cast<char>(bytes[i]);
      continue;
    }
    *text++ = '\\';
    *text++ = 'x';
    *text++ = kHex[bytes[i] >> 4];
    *text++ = kHex[bytes[i] & 0x0F];
  }
  *text = '\0';
}

// A field's bytes up to its first zero byte and at most its width.
void FieldText(const uint8_t *image, const VPD_FIELD &field, char *text) {
  size_t length = 0;
  while (length < field.Width && image[field.Value + length] != 0) length++;
  ShowBytes(image + field.Value, length, text);
}

void KeywordText(const uint8_t *image, const VPD_FIELD &field, char *text) {
  ShowBytes(image + field.Keyword, 2, text);
}

bool HasValidIdentifier(const uint8_t *image) {
  return memcmp(image + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER, VPD_IDENTIFIER_SIZE) == 0;
}

// The name a file is written under beside its own, until it is whole.
constexpr char kNewSuffix[] = ".new";

// Writes a file of the operator's in full (`write` says whether all of it
// went out) beside it, under its name with kNewSuffix, and only then puts it
// in place of the old one, so that a file that cannot be written (a full
// disk, a read-only directory) leaves what the old one held. False, with
// "Error creating file %s: cause.\n", otherwise (naming the file beside it
// when something other than a file stands under that name).
template <typename Write>
bool ReplaceFile(const char *fileName, const char *mode, Write write) {
  char newName[FILENAME_MAX];
  const char *cause = nullptr;
  struct stat status;
  if (stat(fileName, &status) == 0 && !S_ISREG(status.st_mode)) cause = NalDescribeOpenFailure(fileName, 0);
  const int length = snprintf(newName, sizeof(newName), "%s%s", fileName, kNewSuffix);
  if (cause == nullptr && (length < 0 || static_cast<size_t>(length) >= sizeof(newName))) cause = strerror(EINVAL);
  const char *named = fileName;
  FILE *file = nullptr;
  if (cause == nullptr) {
    errno = 0;
    file = NalOpenFile(newName, mode);
    if (file == nullptr) cause = NalDescribeOpenFailure(newName, errno);
    if (file == nullptr && stat(newName, &status) == 0 && !S_ISREG(status.st_mode)) named = newName;
  }
  if (file != nullptr) {
    errno = 0;
    const bool whole = write(file);
    int failure = !whole || ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
    errno = 0;
    if (fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    errno = 0;
    if (failure == 0 && rename(newName, fileName) != 0) failure = errno != 0 ? errno : EIO;
    if (failure != 0) {
      cause = strerror(failure);
      remove(newName);
    }
  }
  if (cause == nullptr) return true;
  printf("Error creating file %s: %s.\n", named, cause);
  return false;
}

bool DumpWithLayout(const uint8_t *image, const char *fileName, const VPD_LAYOUT *layout) {
  // An area that holds data but not the identifier shows as the empty form,
  // as an erased one does: say that it is not erased. (An area with the
  // identifier and damage further on is named after the file is shown.)
  if (!HasValidIdentifier(image)) {
    char why[80];
    const char *damage = FindVpdDamage(image, 2 * VPD_IMAGE_WORDS, why, sizeof(why));
    if (damage != nullptr) printf("VPD structure is damaged: %s.\n", damage);
  }
  return ReplaceFile(fileName, "wt", [&](FILE *file) {
    WriteVpdInfo(file, image, layout);
    return true;
  });
}

// One whole line of an operator's file, ended by LF, CR LF or CR (the end is
// not kept). Its first VPD_FILE_LINE_LENGTH bytes are kept, zero bytes
// among them; `cut` says that more followed. No more than VPD_INFO_FILE_LIMIT
// bytes of a file are read: past them `endless` is set and no line is given.
struct FileLine {
  char text[VPD_FILE_LINE_LENGTH + 1];
  size_t length;
  bool cut;
  uint32_t number;  // 1-based
  size_t read;      // bytes of the file read so far
  bool endless;
};

void StartLines(FileLine *line) {
  line->number = 0;
  line->read = 0;
  line->endless = false;
}

int NextByte(FILE *file, FileLine *line) {
  const int c = fgetc(file);
  if (c == EOF) return EOF;
  if (++line->read > VPD_INFO_FILE_LIMIT) {
    line->endless = true;
    return EOF;
  }
  return c;
}

bool ReadLine(FILE *file, FileLine *line) {
  line->length = 0;
  line->cut = false;
  int c = NextByte(file, line);
  if (c == EOF) return false;
  line->number++;
  for (; c != EOF; c = NextByte(file, line)) {
    if (c == '\n') break;
    if (c == '\r') {
      const int next = NextByte(file, line);
      if (next != '\n' && next != EOF) {
        ungetc(next, file);
        line->read--;
      }
      break;
    }
    if (line->length < VPD_FILE_LINE_LENGTH) {
      line->text[line->length++] = static_cast<char>(c);
    } else {
      line->cut = true;
    }
  }
  line->text[line->length] = '\0';
  return !line->endless;
}

// The line's text up to its first zero byte (a zero byte ends every
// comparison made on it).
bool Contains(const FileLine &line, const char *what) { return strstr(line.text, what) != nullptr; }

// The value after "String: " that follows `tag` on the line, or NULL.
const char *ValueAfterTag(const char *line, const char *tag) {
  const char *found = strstr(line, tag);
  if (found == nullptr) return nullptr;
  const char *value = strstr(found + strlen(tag), "String: ");
  return value == nullptr ? nullptr : value + strlen("String: ");
}

// Exactly twelve hexadecimal digits (either case) as three words, first
// group first; false for anything else.
bool ParseMacDigits(const char *text, size_t length, uint16_t *words) {
  if (length != MAC_TEXT_LENGTH) return false;
  uint16_t parsed[MAC_WORDS] = {0, 0, 0};
  for (size_t i = 0; i < MAC_TEXT_LENGTH; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isxdigit(c)) return false;
    const int digit = c <= '9' ? c - '0' : toupper(c) - 'A' + 10;
    parsed[i / 4] = static_cast<uint16_t>((parsed[i / 4] << 4) | digit);
  }
  memcpy(words, parsed, sizeof(parsed));
  return true;
}

// UTF-16 text: a byte-order mark, or a zero byte among the first two, which
// no 8-bit text begins with.
bool IsUtf16Text(const char *start, size_t length) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(start);
  if (length < 2) return false;
  return (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF) || b[0] == 0 || b[1] == 0;
}

bool HasUtf8Mark(const char *start, size_t length) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(start);
  return length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

constexpr char kUtf16Text[] = "it is UTF-16 text; save it as ASCII text";

// Notes why the file is refused; the first refused line is the one named.
void Refuse(VPD_FILE_PROBLEM *problem, uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Refuse(VPD_FILE_PROBLEM *problem, uint32_t line, const char *format, ...) {
  if (problem->Reason[0] != '\0') return;
  problem->Line = line;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(problem->Reason, sizeof(problem->Reason), format, arguments);
  va_end(arguments);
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
  // clang-format off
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
  // clang-format on
  char keyword[kFieldTextSize];
  for (const Line &line : lines) {
    char text[kFieldTextSize];
    KeywordText(image, *line.field, keyword);
    FieldText(image, *line.field, text);
    fprintf(file, line.format, keyword, text);
  }
  KeywordText(image, layout->SlotInfo, keyword);
  fprintf(file, "NIC Slot Info     - Tag: %s  Type  : 0x%02x   Id  : 0x%02x\n", keyword, image[layout->SlotInfo.Value],
          image[layout->SlotInfo.Value + 1]);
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
  return ReplaceFile(fileName, "wb",
                     [&](FILE *file) { return fwrite(image, 1, VPD_IMAGE_SIZE, file) == VPD_IMAGE_SIZE; });
}

namespace {

// The three typed values, by the name the dump begins their lines with.
struct ValueField {
  const char *label;
  const char *tag;
  const char *name;
  size_t width;
  char *(*field)(VPD_VALUE_RECORD *values);
};

// The lines of the LAN addresses, by the name the dump begins them with.
constexpr const char *kLanLabels[VPD_MAX_PORTS] = {"LAN1 MAC Address", "LAN2 MAC Address", "LAN3 MAC Address",
                                                   "LAN4 MAC Address"};

// clang-format off
const ValueField kValueFields[] = {
    {"Part Number", "Tag: PN", "part number", VPD_PART_NUMBER_SIZE,
     [](VPD_VALUE_RECORD *v) { return v->PartNumber; }},
    {"PCB Version", "Tag: V1", "PCB version", VPD_PCB_VERSION_SIZE,
     [](VPD_VALUE_RECORD *v) { return v->PcbVersion; }},
    {"Serial Number", "Tag: SN", "serial number", VPD_SERIAL_NUMBER_SIZE,
     [](VPD_VALUE_RECORD *v) { return v->SerialNumber; }},
};
// clang-format on

constexpr const char *kLanTags[VPD_MAX_PORTS] = {"Tag: V2", "Tag: V3", "Tag: V4", "Tag: V5"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A field's line of which only the first VPD_FILE_LINE_LENGTH characters
// are kept, and its tag or value not among them: refused, never taken as a
// line without a value.
void RefuseLongLine(const FileLine &line, VPD_FILE_PROBLEM *problem) {
  Refuse(problem, line.number, "the line is longer than %u characters", static_cast<unsigned>(VPD_FILE_LINE_LENGTH));
}

// A typed value's line: refused when too long or not printable, else taken.
// True when the line gave a value.
bool TakeValueLine(const FileLine &line, const char *value, const ValueField &field, VPD_VALUE_RECORD *values,
                   VPD_FILE_PROBLEM *problem) {
  const size_t length = line.length - static_cast<size_t>(value - line.text);
  // What the dump wrote for a byte it could not show (or a backslash) is its
  // escape, not the byte: written as data it would be four characters the
  // NVM never held. (Named first: the escape is also what makes a dumped
  // field longer than its width.)
  for (size_t i = 0; i + 3 < length; i++) {
    if (value[i] == '\\' && (value[i + 1] == 'x' || value[i + 1] == 'X') &&
        isxdigit(static_cast<unsigned char>(value[i + 2])) && isxdigit(static_cast<unsigned char>(value[i + 3]))) {
      Refuse(problem, line.number, "the %s holds %.4s, a dump's escape for a byte, not text", field.name, value + i);
      return false;
    }
  }
  if (line.cut || length > field.width) {
    // The dump pads every value with blanks to its field: an edited value
    // that keeps them can be too long with far fewer characters in view.
    size_t blanks = 0;
    while (blanks < length && IsBlank(value[length - 1 - blanks])) blanks++;
    if (line.cut || blanks == 0)
      Refuse(problem, line.number, "the %s is longer than %u characters", field.name,
             static_cast<unsigned>(field.width));
    else
      Refuse(problem, line.number,
             "the %s is longer than %u characters (%u, the last %u of them blanks: trailing blanks count)", field.name,
             static_cast<unsigned>(field.width), static_cast<unsigned>(length), static_cast<unsigned>(blanks));
    return false;
  }
  for (size_t i = 0; i < length; i++) {
    if (!IsValueCharacter(value[i])) {
      Refuse(problem, line.number, "the value holds a character that is not printable");
      return false;
    }
  }
  if (values != nullptr) SetValueField(field.field(values), field.width, value, length);
  return length > 0;
}

// A LAN line: twelve blanks (an absent port: the slot keeps what it holds),
// or the 12 hexadecimal digits of an address a port can have, blanks after
// them allowed.
void TakeLanLine(const FileLine &line, const char *value, size_t slot, MAC_SLOTS slots, VPD_FILE_PROBLEM *problem) {
  size_t length = line.length - static_cast<size_t>(value - line.text);
  if (!line.cut && length == MAC_TEXT_LENGTH && strspn(value, " ") == MAC_TEXT_LENGTH) {
    // Where nothing else gives the address (the boards whose LAN3 and LAN4
    // come from files), blanks would write one of all zeros.
    if (slots != nullptr && (slots[slot][0] | slots[slot][1] | slots[slot][2]) == 0)
      Refuse(problem, line.number, "the LAN%u MAC address is blank, and LAN%u has no address to keep",
             static_cast<unsigned>(slot + 1), static_cast<unsigned>(slot + 1));
    return;
  }
  while (length > 0 && IsBlank(value[length - 1])) length--;
  uint16_t words[MAC_WORDS];
  if (line.cut || !ParseMacDigits(value, length, words)) {
    Refuse(problem, line.number, "the LAN%u MAC address is not 12 hexadecimal digits", static_cast<unsigned>(slot + 1));
    return;
  }
  const char *impossible = ImpossibleMacReason(words);
  if (impossible != nullptr) {
    Refuse(problem, line.number, "the LAN%u MAC address %.12s is %s, which no port can have",
           static_cast<unsigned>(slot + 1), value, impossible);
    return;
  }
  if (slots != nullptr) memcpy(slots[slot], words, sizeof(words));
}

// One pass over a VPDInfo.txt: every line is judged, whichever of the values
// or the addresses the caller takes, so that both imports refuse the same
// files. True when the file holds the identifier.
bool ParseVpdInfo(FILE *file, VPD_VALUE_RECORD *values, MAC_SLOTS slots, bool *anyValue, VPD_FILE_PROBLEM *problem) {
  problem->Line = 0;
  problem->Reason[0] = '\0';
  *anyValue = false;
  bool vpdFile = false;
  FileLine line;
  StartLines(&line);
  while (ReadLine(file, &line)) {
    // (A UTF-8 byte-order mark before the identifier line does no harm.)
    if (line.number == 1 && IsUtf16Text(line.text, line.length)) {
      Refuse(problem, 0, "%s", kUtf16Text);
      return false;
    }
    if (Contains(line, VPD_IDENTIFIER)) vpdFile = true;
    // A value's line begins with its name, as the dump writes it; a tag
    // further along some other line is not a value.
    size_t blanks = 0;
    while (IsBlank(line.text[blanks])) blanks++;
    const char *start = line.text + blanks;
    bool valueLine = false;
    for (const ValueField &field : kValueFields) {
      if (strncmp(start, field.label, strlen(field.label)) != 0) continue;
      valueLine = true;
      const char *value = ValueAfterTag(line.text, field.tag);
      if (value != nullptr && TakeValueLine(line, value, field, values, problem))
        *anyValue = true;
      else if (value == nullptr && line.cut)
        RefuseLongLine(line, problem);
      break;
    }
    if (valueLine) continue;
    bool lanLine = false;
    for (size_t slot = 0; slot < VPD_MAX_PORTS; slot++) {
      if (!Contains(line, kLanTags[slot])) continue;
      const char *value = ValueAfterTag(line.text, kLanTags[slot]);
      if (value != nullptr) {
        TakeLanLine(line, value, slot, slots, problem);
        lanLine = true;
      }
      break;
    }
    // A field's line whose tag or value lies past what is kept of it.
    for (const char *label : kLanLabels)
      if (!lanLine && line.cut && strncmp(start, label, strlen(label)) == 0) RefuseLongLine(line, problem);
  }
  if (line.endless) Refuse(problem, 0, "it does not end within %u bytes", static_cast<unsigned>(VPD_INFO_FILE_LIMIT));
  return vpdFile;
}

// "file line n: reason." or "file: reason."
void PrintProblem(const char *fileName, const VPD_FILE_PROBLEM &problem) {
  if (problem.Line != 0)
    printf("%s line %u: %s.\n", fileName, static_cast<unsigned>(problem.Line), problem.Reason);
  else
    printf("%s: %s.\n", fileName, problem.Reason);
}

}  // namespace

bool ParseVpdValues(FILE *file, VPD_VALUE_RECORD *values, VPD_FILE_PROBLEM *problem) {
  // What a refused file gave is not taken: values land in a copy first.
  VPD_VALUE_RECORD parsed = *values;
  bool anyValue = false;
  const bool vpdFile = ParseVpdInfo(file, &parsed, nullptr, &anyValue, problem);
  if (problem->Reason[0] == '\0' && vpdFile && !anyValue)
    Refuse(problem, 0, "it gives no part number, PCB version or serial number");
  if (problem->Reason[0] == '\0') *values = parsed;
  return vpdFile;
}

bool ParseLanMacs(FILE *file, MAC_SLOTS slots, VPD_FILE_PROBLEM *problem) {
  MAC_SLOTS parsed;
  memcpy(parsed, slots, sizeof(parsed));
  bool anyValue = false;
  const bool vpdFile = ParseVpdInfo(file, nullptr, parsed, &anyValue, problem);
  // A slot that neither a LAN line nor the NVM gives an address would be
  // written as zeros: a missing line is refused as a blank one is.
  for (size_t slot = 0; vpdFile && slot < VPD_MAX_PORTS; slot++)
    if ((parsed[slot][0] | parsed[slot][1] | parsed[slot][2]) == 0)
      Refuse(problem, 0, "it gives no LAN%u MAC address, and LAN%u has no address to keep",
             static_cast<unsigned>(slot + 1), static_cast<unsigned>(slot + 1));
  // A file that is not a VPD file gives no address either: the slots keep
  // what was read from the NVM.
  if (problem->Reason[0] == '\0' && vpdFile) memcpy(slots, parsed, sizeof(parsed));
  return vpdFile;
}

namespace {

// Opens an operator's file for reading; one that cannot be opened is said,
// with the cause.
FILE *OpenForReading(const char *fileName, const char *mode) {
  errno = 0;
  FILE *file = NalOpenFile(fileName, mode);
  if (file == nullptr) printf("Error reading file %s: %s.\n", fileName, NalDescribeOpenFailure(fileName, errno));
  return file;
}

// Opens the VPD file, runs Parse over it and says why a file is refused: both
// imports read the same file and answer the same way, only what they take
// from it differs.
template <typename Parse>
bool ImportVpdFile(const char *fileName, Parse parse) {
  FILE *file = OpenForReading(fileName, "r");
  if (file == nullptr) return false;
  VPD_FILE_PROBLEM problem;
  const bool vpdFile = parse(file, &problem);
  fclose(file);
  if (problem.Reason[0] != '\0') {
    PrintProblem(fileName, problem);
    return false;
  }
  if (!vpdFile) {
    printf("%s is not a correct VPD file.\n", fileName);
    return false;
  }
  return true;
}

}  // namespace

bool ImportVpdValues(const char *fileName, VPD_VALUE_RECORD *values) {
  return ImportVpdFile(fileName,
                       [&](FILE *file, VPD_FILE_PROBLEM *problem) { return ParseVpdValues(file, values, problem); });
}

bool ImportLanMacs(const char *fileName, MAC_SLOTS slots) {
  return ImportVpdFile(fileName,
                       [&](FILE *file, VPD_FILE_PROBLEM *problem) { return ParseLanMacs(file, slots, problem); });
}

bool ParseMacDat(FILE *file, uint16_t *words, VPD_FILE_PROBLEM *problem) {
  constexpr char kNotOneAddress[] = "does not hold one MAC address of 12 hexadecimal digits";
  problem->Line = 0;
  problem->Reason[0] = '\0';
  // Twelve digits with white space around them fit here; anything longer is
  // not one address.
  char text[MAC_DAT_FILE_LIMIT + 1];
  size_t length = 0;
  bool tooLong = false;
  for (int c = fgetc(file); c != EOF; c = fgetc(file)) {
    if (length == MAC_DAT_FILE_LIMIT) {
      tooLong = true;
      break;
    }
    text[length++] = static_cast<char>(c);
  }
  if (IsUtf16Text(text, length) || HasUtf8Mark(text, length)) {
    Refuse(problem, 0, "%s: %s", kNotOneAddress,
           HasUtf8Mark(text, length) ? "it begins with a byte-order mark; save it as ASCII text" : kUtf16Text);
    return false;
  }
  if (tooLong) {
    Refuse(problem, 0, "%s: it is longer than %u bytes", kNotOneAddress, static_cast<unsigned>(MAC_DAT_FILE_LIMIT));
    return false;
  }
  size_t first = 0;
  while (first < length && isspace(static_cast<unsigned char>(text[first]))) first++;
  while (length > first && isspace(static_cast<unsigned char>(text[length - 1]))) length--;
  uint16_t parsed[MAC_WORDS];
  if (!ParseMacDigits(text + first, length - first, parsed)) {
    Refuse(problem, 0, "%s", kNotOneAddress);
    return false;
  }
  const char *impossible = ImpossibleMacReason(parsed);
  if (impossible != nullptr) {
    Refuse(problem, 0, "holds %.12s, %s, which no port can have", text + first, impossible);
    return false;
  }
  memcpy(words, parsed, sizeof(parsed));
  return true;
}

bool ReadMacFromDatFile(const char *fileName, uint16_t *words) {
  FILE *file = OpenForReading(fileName, "rt");
  if (file == nullptr) return false;
  VPD_FILE_PROBLEM problem;
  const bool address = ParseMacDat(file, words, &problem);
  fclose(file);
  if (!address) printf("%s %s.\n", fileName, problem.Reason);
  return address;
}
