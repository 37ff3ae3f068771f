// The NIC list: NIC n is the record at 0-based index n-1 of the adapter list,
// which is sorted by PCI location, so the ports of one controller have
// consecutive NIC numbers. The NIC type, read from the branding string,
// decides every NVM rule that follows.
#pragma once

#include <stdint.h>

#include "vpdtool/adapteraccess.h"
#include "src/cudl/cudlapi.h"
#include "vpdtool/vpdtool.h"

// The ports of one controller: up to four NIC numbers in list order.
typedef struct {
  uint16_t Count;
  uint16_t Nics[VPD_MAX_PORTS];
} NIC_PORT_SET;

// Builds the list of every adapter some module supports, without opening
// them; the number of records (0 when the list could not be generated).
// *status, when given, receives the list build's status: a list that could
// not hold every function for lack of memory is not built.
uint32_t BuildNicList(CUDL_ADAPTER_NODE **head, NAL_STATUS *status = nullptr);

// Prints the NIC table; 0, or 5 when a branding string could not be read.
uint32_t PrintNicList(CUDL_ADAPTER_NODE *list);

// The NIC type of NIC `nicNumber`; 0 when there is no such NIC, it is not
// supported, or its branding names a controller of another family than the
// module that serves it.
NIC_TYPE GetNicType(int32_t nicNumber, CUDL_ADAPTER_NODE *list);

// The NIC type a branding string names (first hit of the substring table).
NIC_TYPE GetNicTypeFromBranding(const char *branding);

// The port set of the controller at that PCI segment, bus and device.
uint16_t GetControllerNics(uint32_t segment, uint32_t bus, uint32_t device, uint16_t *nics, CUDL_ADAPTER_NODE *list);

// The port set of NIC n's controller; count 0 when there is no NIC n.
void GetSelectedNicPorts(uint32_t nicNumber, NIC_PORT_SET *ports, CUDL_ADAPTER_NODE *list);

// NICs 1 to min(count, 4).
void GetAllNics(NIC_PORT_SET *ports, CUDL_ADAPTER_NODE *list);

// Opens NIC n's adapter and gives its PCI subsystem ID; 2 (ID untouched) when
// there is no NIC n. The adapter stays open.
uint32_t GetNicSubsystemId(uint32_t nicNumber, uint16_t *subsystemId, CUDL_ADAPTER_NODE *list,
                           const VPD_ADAPTER_ACCESS *access);

// Stores NIC n's subsystem ID (0 when unknown) and tells whether it names one
// of the boards whose LAN ports are spread over two controllers.
bool IsDualControllerBoard(uint32_t nicNumber, CUDL_ADAPTER_NODE *list, uint16_t *subsystemId,
                           const VPD_ADAPTER_ACCESS *access);
// Whether a subsystem ID names a board of two controllers.
bool IsDualControllerBoardId(uint16_t subsystemId);

// Frees the list and closes every adapter still open.
void FreeNicList(CUDL_ADAPTER_NODE **head);
