#include "vpdtool/niclist.h"

uint32_t BuildNicList(NIC_LIST **head) {
  *head = nullptr;
  return 0;
}

uint32_t PrintNicList(NIC_LIST *head) { return 0; }

NIC_TYPE GetNicType(int32_t nicNumber, NIC_LIST *head) { return NIC_TYPE_NONE; }

void FreeNicList(NIC_LIST **head) { *head = nullptr; }
