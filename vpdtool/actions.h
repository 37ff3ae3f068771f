// Carrying out what the command line asked for on the selected NIC.
#pragma once

#include <stdint.h>

#include "vpdtool/niclist.h"
#include "vpdtool/vpdtool.h"

// Runs clear, then import and write, then dump, as requested. True when every
// requested action completed (also when nothing was requested).
bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, NIC_LIST *list);
