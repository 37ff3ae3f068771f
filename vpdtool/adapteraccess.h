// How the tool opens and closes the adapters of listed NICs. The tool always
// goes through the adapter-list layer; a test hands in its own table so that
// an adapter record whose operation slots it filled stands in for a
// controller.
#pragma once

#include "src/base/naltypes.h"
#include "src/cudl/cudlapi.h"

// The tool always opens adapters for NVM access and the MAC read.
constexpr NAL_INIT_FLAGS VPD_TOOL_INIT_FLAGS = 0x20000000u;

typedef struct {
  // Opens the record from its location and configuration image; the handle,
  // or 0 when opening failed (every device-API call then answers "bad handle").
  // Status, when given, receives the status of opening.
  NAL_ADAPTER_HANDLE (*Open)(CUDL_ADAPTER *Adapter, NAL_STATUS *Status);
  // Opens the record from its own stored location only.
  NAL_ADAPTER_HANDLE (*OpenListed)(CUDL_ADAPTER *Adapter);
  void (*Release)(CUDL_ADAPTER *Adapter);
} VPD_ADAPTER_ACCESS;

extern const VPD_ADAPTER_ACCESS VpdCudlAdapterAccess;
