// Types shared by the parts of the VPD tool: the typed values, the NIC types
// and the MAC slots that travel from the NVM readers into the image.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Field widths of the value record. The fields are fixed-width: a value that
// fills its field has no terminating zero, so every reader bounds itself by
// these widths and never by a terminator alone.
constexpr size_t VPD_PART_NUMBER_SIZE = 32;
constexpr size_t VPD_PCB_VERSION_SIZE = 6;
constexpr size_t VPD_SERIAL_NUMBER_SIZE = 20;

// The values typed on the command line (or imported from VPDInfo.txt); passed
// by copy. A field that was not given begins with a zero byte.
typedef struct {
  char PartNumber[VPD_PART_NUMBER_SIZE];
  char PcbVersion[VPD_PCB_VERSION_SIZE];
  char SerialNumber[VPD_SERIAL_NUMBER_SIZE];
} VPD_VALUE_RECORD;
static_assert(sizeof(VPD_VALUE_RECORD) == 58, "value record layout");

// Replaces a field's whole contents by a value: its characters (at most the
// field's width) followed by zero bytes up to the width.
void SetValueField(char *field, size_t width, const char *value, size_t length);

// Which controller family a NIC belongs to; decides every NVM layout rule.
typedef uint32_t NIC_TYPE;
constexpr NIC_TYPE NIC_TYPE_NONE = 0;
constexpr NIC_TYPE NIC_TYPE_X540 = 1;
constexpr NIC_TYPE NIC_TYPE_I350 = 2;
constexpr NIC_TYPE NIC_TYPE_X710 = 3;
constexpr NIC_TYPE NIC_TYPE_XXV710 = 4;
constexpr NIC_TYPE NIC_TYPE_X550 = 5;
constexpr NIC_TYPE NIC_TYPE_82599 = 6;
constexpr NIC_TYPE NIC_TYPE_I210 = 7;
constexpr NIC_TYPE NIC_TYPE_E810 = 8;

// The VPD image has four MAC fields, so a port set never holds more than four.
constexpr uint16_t VPD_MAX_PORTS = 4;

// One MAC address as three 16-bit words, already byte-swapped so that the
// words printed as "%04X%04X%04X" spell the six octets in order.
constexpr size_t MAC_WORDS = 3;
typedef uint16_t MAC_SLOTS[VPD_MAX_PORTS][MAC_WORDS];

// Exit codes of the tool.
constexpr int TOOL_EXIT_SUCCESS = 0;
constexpr int TOOL_EXIT_ACTION_FAILED = 1;  // the requested action did not complete
constexpr int TOOL_EXIT_NIC_NOT_FOUND = 2;
constexpr int TOOL_EXIT_BAD_PARAMETER = 3;
