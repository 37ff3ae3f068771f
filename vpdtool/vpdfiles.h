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

// Lines are read at most this many characters at a time; a longer line is
// taken in pieces.
constexpr int VPD_FILE_LINE_LENGTH = 79;

// Print "VPD.\n" (current layout) or "OldVPD.\n", then write the text
// rendering of the image to the file. False, with "Error creating file %s.\n",
// when the file cannot be created or written.
bool DumpVpdInfo(const uint8_t *image, const char *fileName);
bool DumpOldVpdInfo(const uint8_t *image, const char *fileName);

// The 195 bytes of the image; false, with "Error creating file %s.\n", when
// the file cannot be created or written.
bool WriteVpdBinFile(const uint8_t *image, const char *fileName);

// Part number, PCB version and serial number from a VPDInfo.txt into the
// record; true when the file is a VPD file (holds the identifier).
bool ImportVpdValues(const char *fileName, VPD_VALUE_RECORD *values);

// LAN1-LAN4 addresses from a VPDInfo.txt into the slots; true when the file is
// a VPD file.
bool ImportLanMacs(const char *fileName, MAC_SLOTS slots);

// One address from a DAT file into three words; true when the file could be
// opened.
bool ReadMacFromDatFile(const char *fileName, uint16_t *words);

// The same work on streams the caller opened (the parsers' own entries; the
// file variants above add the opening and the messages).
void WriteVpdInfo(FILE *file, const uint8_t *image, const VPD_LAYOUT *layout);
bool ParseVpdValues(FILE *file, VPD_VALUE_RECORD *values);
bool ParseLanMacs(FILE *file, MAC_SLOTS slots);
void ParseMacDat(FILE *file, uint16_t *words);
