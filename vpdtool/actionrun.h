// The state of one run of the action driver, shared by the phases and by
// the reads of a board's second controller.
#pragma once

#include <stdint.h>

#include "vpdtool/adapteraccess.h"
#include "vpdtool/boards.h"
#include "vpdtool/niclist.h"
#include "vpdtool/nictypes.h"
#include "vpdtool/nvmcommit.h"
#include "vpdtool/nvmdata.h"
#include "vpdtool/vpdarea.h"
#include "vpdtool/vpdimage.h"
#include "vpdtool/vpdtool.h"

struct ActionRun {
  const VPD_ADAPTER_ACCESS *Access;
  CUDL_ADAPTER_NODE *List;
  uint32_t NicCount;
  uint16_t Nic;
  NIC_TYPE Type;
  const NIC_TYPE_ROW *Row;  // NULL for a type without one: nothing is found
  CUDL_ADAPTER *Adapter;
  // The selected controller's ports; on a board of two controllers its
  // count becomes the image's four LANs.
  NIC_PORT_SET Ports;
  // The board's own NICs, which a success line names: the selected
  // controller's ports and, on a board of two controllers, the other's.
  NIC_PORT_SET Board;
  // The NIC whose NVM gave each MAC slot (0: a file gave it).
  uint32_t SlotNic[VPD_MAX_PORTS];
  // Every word of the NVM the action keeps off the VPD area; PlacesRead once
  // the words only reads find are in it.
  NVM_WORD_MAP WordsInUse;
  bool PlacesRead;
  uint16_t MacBlock;
  uint16_t MacBlockWords;
  uint16_t BoardId;
  bool Dual;
  bool Import;
  VPD_VALUE_RECORD Values;
  uint8_t Image[VPD_BUFFER_SIZE];
  uint16_t Words[VPD_BUFFER_SIZE / 2];
  MAC_SLOTS Slots;
  char Version[NVM_VERSION_TEXT_SIZE];
  // Where the capability bit lives, found with the NVM data before any word
  // is written (not located: the type has none, or its pointer could not be
  // read, CapabilityStatus saying why).
  bool CapabilityLocated;
  uint32_t CapabilityAt;
  uint32_t CapabilityBit;
  NAL_STATUS CapabilityStatus;
  // The handle, the VPD area's place, the phase's words and whether every
  // phase so far completed.
  NVM_COMMIT Commit;
};

// An address of the port set that no NVM delivered: its LAN number and the
// NIC whose NVM should have held it; or a write refused before any word
// (a DAT file that gave no address, an address no port can have, a second
// controller that is not the board's, a VPD area over words of another
// purpose), its message printed.
struct MissingMac {
  uint16_t Lan;
  uint32_t Nic;
  bool Refused;
};

// Notes the first address that an NVM did not deliver.
inline void Note(MissingMac *missing, uint16_t lan, uint32_t nic) {
  if (missing->Lan == NO_LAN_MISSING && lan != NO_LAN_MISSING) *missing = {lan, nic, false};
}
