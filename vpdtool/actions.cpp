#include "vpdtool/actions.h"

bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, NIC_LIST *list) {
  // Only NICs of a supported type reach an action, and none exist in this build yet.
  return nicType == NIC_TYPE_NONE;
}
