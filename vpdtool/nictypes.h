// What the tool knows of each NIC type and of each board of two controllers,
// one row each: where the VPD area lies and how it is found, where the
// version words, the MAC addresses and the VPD capability bit are, what a
// clear keeps, and how a board's second controller is read. The actions and
// the NVM readers take every such fact from these rows; a new NIC type is a
// new row (and its branding substrings, whose order across types decides).
#pragma once

#include <stdint.h>

#include "src/base/naltypes.h"
#include "vpdtool/vpdtool.h"

// The three words of a type's NVM version text.
typedef struct {
  uint32_t Version;
  uint32_t EtrackHigh;
  uint32_t EtrackLow;
} NVM_VERSION_WORDS;

// How the VPD area is found.
enum VPD_AREA_WAY : uint8_t {
  VPD_AREA_FIXED,         // at VpdOffset
  VPD_AREA_POINTER_WORD,  // where AreaPointerWord points; VpdOffset until it is read, none when it is blank
  VPD_AREA_TLV,           // the data of the VPD TLV in the TLV area that AreaPointerWord points to
};

// How the word of the VPD capability bit is found.
enum VPD_CAPABILITY_WAY : uint8_t {
  VPD_CAPABILITY_NONE,     // the type has no such bit
  VPD_CAPABILITY_FIXED,    // at CapabilityWord
  VPD_CAPABILITY_POINTED,  // CapabilityDistance words after where CapabilityWord points
};

// Where the MAC addresses are, for the type's MAC reader (what each place
// means is the reader's: an address, a pointer word, an order word).
typedef struct {
  uint32_t OrderWord;          // the word whose bit decides which place holds LAN1
  uint16_t OrderBit;           // that bit, as a mask
  uint32_t At[VPD_MAX_PORTS];  // the places, by port
} NIC_MAC_PLACES;

// Reads `portCount` addresses from the type's places (the E810's from its
// MAC block of `macBlockWords` words) into the slots from index `firstSlot`
// on; the first LAN that could not be read, or NO_LAN_MISSING.
typedef uint16_t (*NIC_MAC_READER)(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount,
                                   uint16_t macBlock, uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);

struct NIC_TYPE_ROW {
  NIC_TYPE Type;
  // The family module that serves the type's controllers: a function of
  // another module whose branding names this type is not a NIC of it.
  NAL_MODULE_ID Module;
  // The last word of the header every NVM of the type holds at fixed places
  // (control, pointer, version and checksum words).
  uint32_t HeaderLastWord;
  // The controller reads a shadow RAM that the NVM's committed copy is
  // loaded into at power-on, so the two can differ until a commit (or a
  // write that puts them equal again); without one (a serial EEPROM written
  // in place) what the controller reads is what the NVM keeps.
  bool KeepsShadowRam;
  NVM_VERSION_WORDS Version;
  VPD_AREA_WAY AreaWay;
  uint32_t VpdOffset;
  uint32_t AreaPointerWord;
  // A clear writes the VPD pointer word blank, unless the type keeps it.
  bool ClearKeepsPointer;
  VPD_CAPABILITY_WAY CapabilityWay;
  uint32_t CapabilityWord;
  uint32_t CapabilityDistance;
  uint32_t CapabilityBit;
  NIC_MAC_READER ReadMacs;
  NIC_MAC_PLACES Mac;
  // On a board of two controllers, the type whose reader reads LAN3 and LAN4
  // from the second controller (NIC_TYPE_NONE: the board is written with
  // the selected controller's ports). The second controller is this type's
  // own twin (same vendor, device and subsystem ID) when it is this type,
  // else a controller of the same vendor and subsystem whose NVM keeps its
  // addresses as that type does.
  NIC_TYPE SecondControllerType;
  // The version text is read again from the second controller, and the
  // LAN count is said once its addresses are in.
  bool SecondControllerVersion;
  bool SaysSecondControllerLans;
};

// The row of a type; NULL for NIC_TYPE_NONE or a value no row has.
const NIC_TYPE_ROW *FindNicTypeRow(NIC_TYPE type);

// The NIC type a branding string names: the first of the types' substrings,
// in their order, that it contains; NIC_TYPE_NONE for none.
NIC_TYPE NicTypeOfBranding(const char *branding);

// A board whose LAN ports are spread over two controllers, by its PCI
// subsystem ID.
typedef struct {
  uint16_t SubsystemId;
  // The second controller is the NIC right before the selected controller's
  // ports (else the one right after them); a first controller with nothing
  // before it is written with its own ports.
  bool SecondControllerBefore;
  // The type whose LAN3 and LAN4 addresses come from files on this board
  // instead of the second controller (NIC_TYPE_NONE: none).
  NIC_TYPE MacsFromFilesType;
} DUAL_BOARD_ROW;

// The row of a board of two controllers; NULL for any other subsystem ID.
const DUAL_BOARD_ROW *FindDualBoard(uint16_t subsystemId);
