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

// What a run is asked to do: the phases, the values to write, and the NIC
// they act on, opened through `Access`.
typedef struct {
  const VPD_ADAPTER_ACCESS *Access;
  uint16_t NicNumber;
  bool Clear;
  bool Write;
  bool Dump;
  bool Import;
  VPD_VALUE_RECORD Values;
  NIC_TYPE NicType;
  CUDL_ADAPTER_NODE *List;
} VPD_ACTION_REQUEST;

// The same, as `request` asks.
bool RunVpdActionWith(const VPD_ACTION_REQUEST *request);
