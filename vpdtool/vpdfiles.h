// The files the tool exchanges with the operator in the shell's current
// directory: VPDInfo.txt (text rendering, also the import source), VPDbin.bin
// (the raw image) and NIC3.DAT / NIC4.DAT (third and fourth LAN addresses of
// some dual-controller boards).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "vpdtool/vpdimage.h"
#include "vpdtool/vpdtool.h"

constexpr char VPD_INFO_FILE[] = "VPDInfo.txt";
constexpr char VPD_BIN_FILE[] = "VPDbin.bin";
constexpr char NIC3_DAT_FILE[] = "NIC3.DAT";
constexpr char NIC4_DAT_FILE[] = "NIC4.DAT";

// Lines are read whole; this many characters of a line are kept, and a field
// line longer than that is refused.
constexpr size_t VPD_FILE_LINE_LENGTH = 255;
// A dump is under a kilobyte: an import reads at most this many bytes, so a
// file that never ends (a device, an endless pipe) is refused, not waited on.
constexpr size_t VPD_INFO_FILE_LIMIT = 65536;
// The most bytes a DAT file holding one address (and white space) may have.
constexpr size_t MAC_DAT_FILE_LIMIT = 64;

// Why an operator's file was refused: the 1-based line (0: the file as a
// whole) and the reason, empty when nothing was refused.
typedef struct {
  uint32_t Line;
  char Reason[128];
} VPD_FILE_PROBLEM;

// Print "VPD.\n" (current layout) or "OldVPD.\n", then write the text
// rendering of the image to the file. False, with "Error creating file %s.\n",
// when the file cannot be created or written.
bool DumpVpdInfo(const uint8_t *image, const char *fileName);
bool DumpOldVpdInfo(const uint8_t *image, const char *fileName);

// The 195 bytes of the image; false, with "Error creating file %s.\n", when
// the file cannot be created or written.
bool WriteVpdBinFile(const uint8_t *image, const char *fileName);

// Part number, PCB version and serial number from a VPDInfo.txt into the
// record; true when the file is a VPD file (holds the identifier) that gives
// at least one value. Nothing of a file with a refused line is taken, and the
// message names the line: a value longer than its field or holding a
// character the command line does not take (outside 0x20-0x7E), a LAN line
// that is not an address a port can have, a UTF-16 file, a file that does not
// end within VPD_INFO_FILE_LIMIT bytes, or one giving no value at all.
bool ImportVpdValues(const char *fileName, VPD_VALUE_RECORD *values);

// LAN1-LAN4 addresses from a VPDInfo.txt into the slots; true when the file is
// a VPD file with no refused line (as above). Each LAN line holds 12
// hexadecimal digits of a unicast address other than all zeros, or twelve
// blanks (an absent port: its slot keeps what it holds).
bool ImportLanMacs(const char *fileName, MAC_SLOTS slots);

// One address from a DAT file into three words: the file must hold exactly
// twelve hexadecimal digits (white space and line ends around them allowed)
// of an address a port can have. False, with a message naming the file and
// the cause, when it cannot be opened or holds anything else; the words are
// then left as they were.
bool ReadMacFromDatFile(const char *fileName, uint16_t *words);

// The same work on streams the caller opened (the parsers' own entries; the
// file variants above add the opening and the messages).
void WriteVpdInfo(FILE *file, const uint8_t *image, const VPD_LAYOUT *layout);
// The parsers take what accepted lines give and say in *problem what they
// refused; their result tells whether the file is a VPD file.
bool ParseVpdValues(FILE *file, VPD_VALUE_RECORD *values, VPD_FILE_PROBLEM *problem);
bool ParseLanMacs(FILE *file, MAC_SLOTS slots, VPD_FILE_PROBLEM *problem);
// True when the file gives one address; else *problem says why (line 0).
bool ParseMacDat(FILE *file, uint16_t *words, VPD_FILE_PROBLEM *problem);
