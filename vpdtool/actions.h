// Carrying out what the command line asked for on the selected NIC: clear,
// then import and write, then dump, always in that order.
#pragma once

#include <stdint.h>

#include "vpdtool/adapteraccess.h"
#include "vpdtool/niclist.h"
#include "vpdtool/vpdtool.h"

// Runs the requested phases on NIC `nicNumber` of `list` and reports on the
// console. True when every requested phase completed (also when nothing was
// requested); false when any of them failed, so that the run never ends as a
// success after a failure.
bool RunVpdAction(uint16_t nicNumber, bool clear, bool write, bool dump, bool import, VPD_VALUE_RECORD values,
                  NIC_TYPE nicType, CUDL_ADAPTER_NODE *list);

// The same, opening adapters through `access`.
bool RunVpdActionWith(const VPD_ADAPTER_ACCESS *access, uint16_t nicNumber, bool clear, bool write, bool dump,
                      bool import, VPD_VALUE_RECORD values, NIC_TYPE nicType, CUDL_ADAPTER_NODE *list);
