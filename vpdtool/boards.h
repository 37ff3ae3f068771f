// Boards whose LAN ports are spread over two controllers: which listed NIC is
// the board's second controller (found by its place beside the selected
// controller's ports, and only when it is that board's), and the functions
// of a controller that the adapter list could not read. The NIC numbers
// follow the PCI topology, so a board's two controllers are neighbours in
// the list wherever the board sits.
#pragma once

#include <stdint.h>

#include "src/cudl/cudlapi.h"
#include "vpdtool/niclist.h"
#include "vpdtool/vpdtool.h"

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
// selected controller's `ports`, or right before them where the board's row
// says so. It is the board's when it has the selected controller's vendor
// and subsystem ID and, as the type's row says, its device ID too, or a NIC
// type whose NVM keeps its addresses the way they are read from it (an I350
// board's X710-family controller, whose chain holds the third and fourth
// addresses). *nic names the NIC at the place (0: none).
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

struct ActionRun;
struct MissingMac;

// A function of NIC `nic`'s controller that the list could not read, said;
// false when the list holds all of them.
bool SayUnreadFunction(CUDL_ADAPTER_NODE *list, uint32_t nic);

// Boards whose third and fourth LAN addresses are kept in files. False when
// a DAT file does not give its address.
bool ReadMacsFromFiles(ActionRun *run);

// The ports of the board's second controller, NIC `nic`, join the board's
// NICs; its port set.
NIC_PORT_SET TakeInBoardNics(ActionRun *run, uint32_t nic);

// LAN3 and LAN4 from the board's second controller; a place that holds no
// NIC, or one of another board, refuses the write.
void ReadSecondController(ActionRun *run, MissingMac *missing);
