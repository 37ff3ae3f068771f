// The tool's command line: options into a handful of flags and the value
// record, with the conflict checks made as each option is met.
#pragma once

#include <stdint.h>

#include "vpdtool/vpdtool.h"

typedef struct {
  bool Help;
  bool Version;
  bool Clear;
  bool Dump;
  bool Import;
  bool NicGiven;
  int32_t NicNumber;  // 1-based as typed; 0 without /NIC=
  bool PartNumberGiven;
  bool PcbVersionGiven;
  bool SerialNumberGiven;
  bool BadParameter;
  const char *BadArgument;  // the last rejected argument
  VPD_VALUE_RECORD Values;
} COMMAND_LINE;

// Clears `commandLine` and parses arguments 1..argc-1. Conflict messages are
// printed at once, so they come before the banner.
void ParseCommandLine(int argc, char **argv, COMMAND_LINE *commandLine);

// "Error: Bad command line parameter \"%s\"\n\n" with the rejected argument,
// its bytes outside printable ASCII shown as \xNN.
void ShowBadParameter(const char *argument);

// The usage text.
void ShowUsage(void);

// The three banner lines and the blank line after them.
void ShowBanner(void);
