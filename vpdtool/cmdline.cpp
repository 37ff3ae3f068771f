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

// A value option: the text after the last "=", 1 to `width` characters, into
// its fixed-width field. False when there is no "=" or the length is wrong.
bool TakeValue(const char *argument, char *field, size_t width) {
  const char *equals = strrchr(argument, '=');
  if (equals == nullptr) return false;
  const char *value = equals + 1;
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
        if (BeginsWithNoCase(option, "HELP")) commandLine->Help = true;
        else accepted = false;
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
          accepted = TakeValue(argument, commandLine->Values.PartNumber, VPD_PART_NUMBER_SIZE);
          if (accepted) commandLine->PartNumberGiven = true;
        } else if (BeginsWithNoCase(option, "PCB")) {
          accepted = TakeValue(argument, commandLine->Values.PcbVersion, VPD_PCB_VERSION_SIZE);
          if (accepted) commandLine->PcbVersionGiven = true;
        } else {
          accepted = false;
        }
        break;
      case 'S':
        accepted = BeginsWithNoCase(option, "SN") &&
                   TakeValue(argument, commandLine->Values.SerialNumber, VPD_SERIAL_NUMBER_SIZE);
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

void ShowBanner(void) { printf("Using: %s\n%s\n%s\n\n", kSdkBanner, kTitle, kOwner); }

void ShowUsage(void) {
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
  for (const char *line : kLines) fputs(line, stdout);
}
