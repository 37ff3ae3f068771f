// The NIC list: NIC n is the n-th record (1-based) of the adapter list, which
// is sorted by PCI location, so the ports of one controller are consecutive.
#pragma once

#include <stdint.h>

#include "vpdtool/vpdtool.h"

// The adapter list the NIC numbers index. (The adapter-list layer is not in
// this build yet: the list is always empty.)
typedef struct NIC_LIST_PLACEHOLDER NIC_LIST;

// Builds the list of every adapter some module supports; returns the count.
uint32_t BuildNicList(NIC_LIST **head);
// Prints the NIC table; 0, or 5 when a branding string could not be read.
uint32_t PrintNicList(NIC_LIST *head);
// The NIC type of NIC `nicNumber`; 0 when there is no such NIC or it is not supported.
NIC_TYPE GetNicType(int32_t nicNumber, NIC_LIST *head);
// Frees the list and closes every adapter still open.
void FreeNicList(NIC_LIST **head);
