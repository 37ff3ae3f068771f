// Boards whose LAN ports are spread over two controllers: which listed NIC is
// the board's second controller (found by its place beside the selected
// controller's ports, and only when it is that board's), and the functions
// of a controller that the adapter list could not read. The NIC numbers
// follow the PCI topology, so a board's two controllers are neighbours in
// the list wherever the board sits.
#pragma once

#include <stdint.h>

#include "src/cudlapi.h"
#include "vpdtool/niclist.h"
#include "vpdtool/vpdtool.h"

// The boards of the dual-controller table that get handling of their own.
constexpr uint16_t BOARD_I350_WITH_X710_CHAIN = 0x0C11;  // second controller carries the MAC chain
constexpr uint16_t BOARD_X550_COUNTED_BACK = 0x0C19;     // second controller before the selected one
constexpr uint16_t BOARD_X550_MACS_FROM_FILES = 0x0C1A;
constexpr uint16_t BOARD_I350_MACS_FROM_FILES = 0x0C1B;

// The PCI identity a board's two controllers are compared by.
typedef struct {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemId;
} NIC_IDENTITY;
NIC_IDENTITY GetNicIdentity(uint32_t nic, CUDL_ADAPTER_NODE *list);

typedef enum {
  BOARD_PARTNER_FOUND,  // the NIC at the place is the board's second controller
  BOARD_PARTNER_NONE,   // the list holds no NIC at the place
  BOARD_PARTNER_OTHER,  // the NIC at the place belongs to something else
} BOARD_PARTNER;

// The board's second controller by its place: the NIC right after the
// selected controller's `ports`, on board 0x0C19 the NIC right before them.
// It is the board's when it has the selected controller's vendor, device and
// subsystem ID; on an I350 board it is an X710-family controller (its NVM
// carries the chain the third and fourth addresses come from) with the same
// subsystem ID. *nic names the NIC at the place (0: none).
BOARD_PARTNER FindBoardPartner(CUDL_ADAPTER_NODE *list, const NIC_PORT_SET &ports, NIC_TYPE type, uint16_t boardId,
                               uint32_t *nic);

// Adds the NICs of `more` to `board`, keeping list order and at most four.
void AddBoardNics(NIC_PORT_SET *board, const NIC_PORT_SET &more);

// A function of the controller of NIC `nic` (same segment, bus and device)
// that the adapter list could not read, with its read's status; when more
// functions were unread than the list kept, any of the unkept ones may be
// such a function and *location is left zero. False when the controller lost
// none.
bool FindUnreadFunction(CUDL_ADAPTER_NODE *list, uint32_t nic, NAL_DEVICE_LOCATION *location, NAL_STATUS *status);
