// What the tool reads from a controller's own NVM, at the places its NIC
// type's row names: the NVM version text, the ports' MAC addresses, where the
// VPD image lives, and the NVM bit that enables the VPD PCI capability. Every
// offset is a 16-bit word offset; every access goes through the NAL device
// API.
#pragma once

#include <stdint.h>

#include "src/base/naltypes.h"
#include "vpdtool/nictypes.h"
#include "vpdtool/vpdarea.h"
#include "vpdtool/vpdimage.h"
#include "vpdtool/vpdtool.h"

// The VPD pointer word of every type: a write sets it to the area's place.
constexpr uint32_t NVM_VPD_POINTER_WORD = 0x2F;
// The NVM checksum word of every type (on the I350 the first LAN section's,
// the section that holds the pointer word).
constexpr uint32_t NVM_CHECKSUM_WORD = 0x3F;

// Words read or written one at a time (NalReadEeprom16 / NalWriteEeprom16),
// for families whose buffer operation answers "Not Implemented". The first
// failure prints the message and ends the loop with its status; count 0 gives 0.
NAL_STATUS ReadEEpromBuffer(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, uint16_t *buffer);
NAL_STATUS WriteEEpromBuffer(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, const uint16_t *buffer);

// A buffer read, falling back to word reads when the family has no buffer read.
NAL_STATUS ReadNvmWords(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, uint16_t *buffer);

// While a map is given, the readers below note in it every pointer word they
// read to find an address, and the place of every address they read: the
// words of the NVM they read from that serve another purpose than the VPD.
// NULL stops the noting (the NVM of another controller is not the one
// written).
void RecordNvmReadsInto(NVM_WORD_MAP *map);

// Version readers: the 15-character text into a 16-byte buffer. True when
// every word was read; a failed read prints its message (the ETrack high and
// version words) and leaves its status for TakeVersionReadFailure.
bool ReadNvmVersionText(NAL_ADAPTER_HANDLE handle, char *text);       // words 0x18, 0x2E, 0x2D
bool Read82599NvmVersionText(NAL_ADAPTER_HANDLE handle, char *text);  // words 0x29, 0x2E, 0x2D
bool Read1GNvmVersionText(NAL_ADAPTER_HANDLE handle, char *text);     // words 0x05, 0x43, 0x42

// NIC readers: the version text (when a buffer is given) and as many MAC
// addresses as the port count says, into the slots. A second controller's
// addresses go to slots 3 and 4. Each answers the LAN number (1-4, slot 1
// holding LAN1) of the first address the NVM does not hold or that could not
// be read, NO_LAN_MISSING when every address was read; a version word that
// could not be read is not counted here: TakeVersionReadFailure tells.
constexpr uint16_t NO_LAN_MISSING = 0;
// The status of the NVM read that failed since the last call (a missing
// address was unreadable, not absent); success when none failed. Clears it.
NAL_STATUS TakeMacReadFailure(void);
// The status of the first version-word read that failed since the last call
// (the image would carry a version the NVM does not hold); success when none
// failed. Clears it.
NAL_STATUS TakeVersionReadFailure(void);
uint16_t ReadX540NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController);
uint16_t ReadI350NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots);
uint16_t ReadX710NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController);
uint16_t ReadX550NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController);
uint16_t Read82599NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots);
uint16_t ReadI210NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots);
// Port i's address is at macBlock+4i, and only inside the block's declared
// length (macBlockWords); without a block (0) no address is known.
uint16_t ReadE810NicData(NAL_ADAPTER_HANDLE handle, uint16_t macBlock, uint16_t macBlockWords, uint16_t portCount,
                         char *version, MAC_SLOTS slots);
uint16_t ReadSecondControllerMacs(NAL_ADAPTER_HANDLE handle, uint16_t portCount, MAC_SLOTS slots);
// The reader of `type` for the selected controller (the E810's with its MAC
// block); NO_LAN_MISSING for a type without one.
uint16_t ReadNicDataOfType(NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint16_t portCount, uint16_t macBlock,
                           uint16_t macBlockWords, char *version, MAC_SLOTS slots);
// The NIC reader of a row: its version text (when a buffer is given), then
// its addresses into the slots from index `firstSlot` on (2 for a board's
// second controller, whose addresses are LAN3 and LAN4).
uint16_t ReadNicDataOfRow(NAL_ADAPTER_HANDLE handle, const NIC_TYPE_ROW &row, uint16_t portCount, uint16_t macBlock,
                          uint16_t macBlockWords, char *version, MAC_SLOTS slots, uint16_t firstSlot);

// The MAC readers the rows name (NIC_MAC_READER), one per way the addresses
// are kept: two places an order bit orders (at most two ports); two pointer
// words an order bit orders, each address one word after where its pointer
// points (at most two ports); a place per port (up to four); the first
// port's place only, whatever the port count; the X710-family MAC chain that
// starts at the pointer word At[0], as far as the slots go; the E810's MAC
// block.
uint16_t ReadOrderedPairMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount,
                             uint16_t macBlock, uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);
uint16_t ReadPointedPairMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount,
                             uint16_t macBlock, uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);
uint16_t ReadPerPortMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t macBlock,
                         uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);
uint16_t ReadFirstPortMac(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount,
                          uint16_t macBlock, uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);
uint16_t ReadChainMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t macBlock,
                       uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);
uint16_t ReadTlvBlockMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount,
                          uint16_t macBlock, uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot);

// The E810 TLV walk from the area that word 0x40 points to: the data address
// and length of TLV 0x10F (MAC block) and the data address of TLV 0x2F (VPD
// area). What is not found keeps the caller's preset. Answers the status of
// a failed NVM read (nothing is known then), else success.
NAL_STATUS FindE810VpdTlvs(NAL_ADAPTER_HANDLE handle, uint16_t *macBlock, uint16_t *macBlockWords, uint16_t *vpdOffset);

// The word offset of the X710-family capability word; false, with the
// message, when it could not be read.
bool GetX710CapabilityWord(NAL_ADAPTER_HANDLE handle, uint32_t *wordOffset);

// The word and bit of the VPD capability of the types that have one (X710
// family, X550, I210); false for the others, and on the X710 family when its
// pointer word cannot be read or is blank, with that cause in *status
// (nothing printed).
bool LocateVpdCapability(NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint32_t *wordOffset, uint32_t *bit,
                         NAL_STATUS *status);
// The same for the types whose capability word has a fixed place (X550,
// I210), without a read; false for the others.
bool FixedVpdCapability(NIC_TYPE type, uint32_t *wordOffset, uint32_t *bit);

// Writes the capability bit when it is clear; *written says whether it did.
// A failed read or write prints its message and answers its status. When a
// write was tried, `before` (unless null) receives the word as it was read:
// a write that answers a failure may still have changed it. The notice that
// asks for a power cycle is printed by the caller, and only once the bit is
// read back set (PrintCapabilityNotice).
NAL_STATUS EnableVpdCapability(NAL_ADAPTER_HANDLE handle, uint32_t wordOffset, uint32_t bit, bool *written,
                               uint16_t *before = nullptr);
void PrintCapabilityNotice(void);

// The walk itself over words already read: `area` holds `areaWords` words
// starting at NVM word `areaStart` (the word that word 0x40 names). The first
// VPD TLV is the VPD area, and only when it is long enough for the image and
// lies within the area (else there is none); a chain that runs out of the
// area ends the walk.
void WalkE810Tlvs(const uint16_t *area, uint32_t areaStart, uint32_t areaWords, uint16_t *macBlock,
                  uint16_t *macBlockWords, uint16_t *vpdOffset);
