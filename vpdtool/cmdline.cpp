// Option syntax: a "/" or "-" prefix, then only the first character picks the
// option (case-insensitive), so /Clear, /dump and /Version act as /C, /D, /V.
#include "vpdtool/cmdline.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr char kSdkBanner[] = "Razod (R) ZUZ Network Connections SDK v2.35.33";
constexpr char kTitle[] = "Tessaline v2.03 - For E810, X710 series, and 10G LAN controllers";
constexpr char kOwner[] = "Copyright (C) The Tessaline developers. All rights reserved.";

bool BeginsWithNoCase(const char *text, const char *prefix) {
  for (; *prefix != '\0'; text++, prefix++) {
    if (toupper(static_cast<unsigned char>(*text)) != toupper(static_cast<unsigned char>(*prefix))) return false;
  }
  return true;
}

// Leading blanks, an optional sign, decimal digits; 0 without digits. Values
// beyond 32 bits saturate instead of wrapping into some other NIC's number.
int32_t ParseSignedDecimal(const char *text) {
  while (*text == ' ' || *text == '\t') text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Values go into the VPD as they stand and are read back by the import,
// which takes printable ASCII only: the command line takes no other byte.
bool IsValueByte(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// The character that begins at `text`, as the operator typed it: the start-up
// hands arguments over in UTF-8, so one well-formed sequence is one code
// point (U+XXXX); any other byte is named as the byte.
void NameCharacter(const char *text, char *name, size_t size) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  uint32_t codePoint = bytes[0];
  size_t following = 0;
  if (bytes[0] >= 0xC2 && bytes[0] <= 0xDF) {
    codePoint = bytes[0] & 0x1F;
    following = 1;
  } else if (bytes[0] >= 0xE0 && bytes[0] <= 0xEF) {
    codePoint = bytes[0] & 0x0F;
    following = 2;
  } else if (bytes[0] >= 0xF0 && bytes[0] <= 0xF4) {
    codePoint = bytes[0] & 0x07;
    following = 3;
  } else if (bytes[0] >= 0x80) {
    snprintf(name, size, "the byte 0x%02X", bytes[0]);
    return;
  }
  for (size_t i = 1; i <= following; i++) {
    if ((bytes[i] & 0xC0) != 0x80) {
      snprintf(name, size, "the byte 0x%02X", bytes[0]);
      return;
    }
    codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
  }
  snprintf(name, size, "U+%04X", static_cast<unsigned>(codePoint));
}

// A value option: the text after the "=", 1 to `width` printable ASCII
// characters, into its fixed-width field. False when there is no "=", the
// length is wrong, the value holds another "=" (only the text after the last
// one would be written, not what was typed) or a character is not printable;
// the last two are said at once, naming the option, as the conflict checks are.
bool TakeValue(const char *argument, const char *option, char *field, size_t width) {
  const char *equals = strchr(argument, '=');
  if (equals == nullptr) return false;
  const char *value = equals + 1;
  if (strchr(value, '=') != nullptr) {
    printf("Error: Value of %s holds \"=\", which a value cannot hold.\n\n", option);
    return false;
  }
  for (const char *c = value; *c != '\0'; c++) {
    if (IsValueByte(static_cast<unsigned char>(*c))) continue;
    char name[24];
    NameCharacter(c, name, sizeof(name));
    printf("Error: Value of %s holds %s, which is not a printable ASCII character.\n\n", option, name);
    return false;
  }
  size_t length = strlen(value);
  if (length == 0 || length > width) return false;
  SetValueField(field, width, value, length);
  return true;
}

}  // namespace

void ParseCommandLine(int argc, char **argv, COMMAND_LINE *commandLine) {
  memset(commandLine, 0, sizeof(*commandLine));
  for (int index = 1; index < argc; index++) {
    const char *argument = argv[index];
    if (argument == nullptr) continue;
    if (argument[0] != '-' && argument[0] != '/') {
      commandLine->Help = true;
      continue;
    }
    if (argument[1] == '\0') continue;

    const char *option = argument + 1;
    bool accepted = true;
    switch (toupper(static_cast<unsigned char>(option[0]))) {
      case '?':
        commandLine->Help = true;
        break;
      case 'H':
        if (BeginsWithNoCase(option, "HELP"))
          commandLine->Help = true;
        else
          accepted = false;
        break;
      case 'V':
        commandLine->Version = true;
        break;
      case 'C':
        commandLine->Clear = true;
        if (commandLine->SerialNumberGiven || commandLine->PcbVersionGiven || commandLine->PartNumberGiven ||
            commandLine->Dump) {
          printf("Error: ClearVPD can not be used the same time with other arguments.\n\n");
          accepted = false;
        }
        break;
      case 'D':
        commandLine->Dump = true;
        break;
      case 'I':
        commandLine->Import = true;
        if (commandLine->Clear || commandLine->SerialNumberGiven || commandLine->PcbVersionGiven ||
            commandLine->PartNumberGiven || commandLine->Dump) {
          printf("Error: ImportVPD can not be used the same time with other arguments.\n\n");
        }
        break;
      case 'N':
        if (BeginsWithNoCase(option, "NIC") && strchr(argument, '=') != nullptr) {
          commandLine->NicGiven = true;
          commandLine->NicNumber = ParseSignedDecimal(strrchr(argument, '=') + 1);
        } else {
          accepted = false;
        }
        break;
      case 'P':
        if (BeginsWithNoCase(option, "PN")) {
          accepted = TakeValue(argument, "/PN", commandLine->Values.PartNumber, VPD_PART_NUMBER_SIZE);
          if (accepted) commandLine->PartNumberGiven = true;
        } else if (BeginsWithNoCase(option, "PCB")) {
          accepted = TakeValue(argument, "/PCB", commandLine->Values.PcbVersion, VPD_PCB_VERSION_SIZE);
          if (accepted) commandLine->PcbVersionGiven = true;
        } else {
          accepted = false;
        }
        break;
      case 'S':
        accepted = BeginsWithNoCase(option, "SN") &&
                   TakeValue(argument, "/SN", commandLine->Values.SerialNumber, VPD_SERIAL_NUMBER_SIZE);
        if (accepted) commandLine->SerialNumberGiven = true;
        break;
      default:
        accepted = false;
        break;
    }
    if (!accepted) {
      commandLine->BadParameter = true;
      commandLine->BadArgument = argument;
    }
  }
}

void ShowBadParameter(const char *argument) {
  // The argument is shown as typed, except for the bytes a console would act
  // on or garble: those are shown as \xNN.
  printf("Error: Bad command line parameter \"");
  for (const char *c = argument; *c != '\0'; c++) {
    if (IsValueByte(static_cast<unsigned char>(*c)))
      putchar(*c);
    else
      printf("\\x%02X", static_cast<unsigned char>(*c));
  }
  printf("\"\n\n");
}

void ShowBanner(void) { printf("Using: %s\n%s\n%s\n\n", kSdkBanner, kTitle, kOwner); }

void ShowUsage(void) {
  // clang-format off
  static constexpr const char *kLines[] = {
      "Options:\n",
      "  /HELP or /?\n",
      "    Displays command line help.\n",
      "  /NIC=XX\n",
      "    Select NIC to write the VPD structure to.\n",
      "  /C\n",
      "    Clear VPD structure in the EEPROM. Can not use with other arguments\n",
      "  /D\n",
      "    Dumps VPD structure contents to file.\n",
      "  /I\n",
      "    Import VPD information (Part Number, PCB Version, and Serial Number only) from file VPDInfo.txt.\n",
      "  /V\n",
      "    Show version.\n",
      "  /PN=PartNumber\n",
      "    Write Part Number (32 digit max) to VPD structure.\n",
      "  /PCB=PCBVersion\n",
      "    Write PCB Version (6 digit max) to VPD structure.\n",
      "  /SN=SerialNumber\n",
      "    Write Serial Number (20 digit max) to VPD structure.\n",
      "\n",
  };
  // clang-format on
  for (const char *line : kLines) fputs(line, stdout);
}
