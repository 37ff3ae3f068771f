// NAL module 0: the supported offload modes, the transmit offload record,
// and the receive addresses the adapter answers to.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/i8254x_i.h"
#include "src/nalstatus.h"

namespace {

NAL_ADAPTER_STRUCTURE *Adapter(NAL_ADAPTER_HANDLE Handle) { return (NAL_ADAPTER_STRUCTURE *)Handle; }

struct OffloadRow {
  NAL_MAC_TYPE first, last;
  uint32_t modes;
};
// The modes each type adds, from type 20 on.
constexpr OffloadRow kOffloadModes[] = {
    {20, 255, 0x2055},
    {52, 54, 0x4000},
    {62, 62, 0x4000 | 0x88000 | 0x8010000},
    {31, 31, 0x10000},
    {52, 52, 0x10000},
    {64, 255, 0x8010000 | 0x5600000},
    {64, 65, 0x40000},
    {67, 67, 0x40000},
};
constexpr NAL_MAC_TYPE kFirstOffloadType = 20;
// The receive addresses the module lets a caller set: 24 on the 82576 and
// from the 82580 on, 8 before; never more than the part has.
constexpr uint32_t kSettableAddresses = 24, kSettableAddressesOld = 8;

}  // namespace

NAL_STATUS _NalI8254xSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = Adapter(Handle)->MacType;
  if (type < kFirstOffloadType) return NAL_NOT_IMPLEMENTED;
  uint32_t modes = 0;
  for (const OffloadRow &row : kOffloadModes)
    if (type >= row.first && type <= row.last) modes |= row.modes;
  Adapter(Handle)->OffloadModesSupported = modes;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  const void *record = (const void *)(uintptr_t)Parameters;
  if (!record) return 1;
  if (memcmp(block->TxOffload, record, sizeof(block->TxOffload)) != 0) {
    memcpy(block->TxOffload, record, sizeof(block->TxOffload));
    block->NewTxOffloadContext = 1;
  }
  return NAL_SUCCESS;
}

uint32_t _NalI8254xGetRarEntryCount(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  return hw ? hw->mac.rar_entry_count : 0;
}

NAL_STATUS _NalI8254xSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return 1;
  const NAL_MAC_TYPE type = Adapter(Handle)->MacType;
  uint32_t limit = (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) ? kSettableAddresses
                                                                              : kSettableAddressesOld;
  // The I210 family has 16 entries: the ones past them are other registers.
  if (limit > hw->mac.rar_entry_count) limit = hw->mac.rar_entry_count;
  if (Index >= limit) return 1;
  return e1000_rar_set(hw, MacAddress, Index) == E1000_SUCCESS ? NAL_SUCCESS : 1;
}

void _NalI8254xSetupOffloadSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE) {
  f->NalSetTxOffloadParameters = _NalI8254xSetTxOffloadParameters;
  f->NalSetAdapterMacAddress = _NalI8254xSetAdapterMacAddress;
  f->NalGetReceiveAddressCount = _NalI8254xGetRarEntryCount;
}
