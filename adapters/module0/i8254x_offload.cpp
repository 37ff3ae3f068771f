// NAL module 0: the supported offload modes, the transmit offload record,
// the receive addresses the adapter answers to, the 82576's BCN, and the
// tuple filters switched off.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/device_filter.h"
#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {

struct OffloadRow {
  NAL_MAC_TYPE first, last;
  uint32_t modes;
};
// The modes each type adds, from type 20 on.
// clang-format off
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
// clang-format on
constexpr NAL_MAC_TYPE kFirstOffloadType = 20;
// The receive addresses the module lets a caller set: 24 on the 82576 and
// from the 82580 on, 8 before; never more than the part has.
constexpr uint32_t kSettableAddresses = 24, kSettableAddressesOld = 8;
// The module sets up no VMDq pools: every receive address it writes belongs
// to pool 0.
constexpr uint32_t kReceiveAddressPool = 0;
constexpr uint64_t kMacAddressBits = 0xFFFFFFFFFFFFull;
// BCN on the 82576: CTRL_EXT bit 29, the control register's mode bits 1:0
// (valid bit 31 clear), and the BCN ethertype in the filter register.
constexpr uint32_t kCtrlExtBcn = 1u << 29;
constexpr uint32_t kBcnControl = 0x35A4, kBcnControlMode = 3, kBcnControlValid = 1u << 31;
constexpr uint32_t kBcnEthertype = 0xB200, kBcnEthertypeValue = 0x88860000;

// The tuple filters, one register of each kind per receive filter n at 4n:
// the filter itself, its immediate-interrupt control (only its bits 17-27
// outlast a filter) and its flex control (its bits 0-18 belong to the filter).
constexpr uint32_t kTupleFilter = 0x59E0, kTupleControl = 0x5A80, kTupleFlex = 0x5AA0;
constexpr uint32_t kTupleControlKept = 0x0FFE0000, kTupleFlexFilterBits = 0x0007FFFF;
// The LinkSec/IPsec set-up's two enables: bits 0 and 1 of 0xB430.
constexpr uint32_t kSecurityControl = 0xB430, kSecurityFirst = 1u << 0, kSecuritySecond = 1u << 1;

}  // namespace

NAL_STATUS _NalI8254xSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  if (type < kFirstOffloadType) return NAL_NOT_IMPLEMENTED;
  uint32_t modes = 0;
  for (const OffloadRow &row : kOffloadModes)
    if (type >= row.first && type <= row.last) modes |= row.modes;
  _NalHandleToStructurePointer(Handle)->OffloadModesSupported = modes;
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
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint32_t limit =
      (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) ? kSettableAddresses : kSettableAddressesOld;
  // The I210 family has 16 entries: the ones past them are other registers.
  if (limit > hw->mac.rar_entry_count) limit = hw->mac.rar_entry_count;
  if (Index >= limit) return 1;
  return e1000_rar_set(hw, MacAddress, Index) == E1000_SUCCESS ? NAL_SUCCESS : 1;
}

// MacAddress holds the six bytes with byte 0 in its low bits, as RAL/RAH
// keep them. An entry matches when it is valid, its pool is the queue's (the
// queue itself or the queue modulo the pool count) and its bytes are the
// address.
bool _NalI8254xIsAddressInRarTable(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Queue) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return false;
  uint32_t pools = 1, queues_per_pool = 1;
  uint8_t vmdq_flag = 0;
  NalGetVmdqCapabilities(Handle, &pools, &queues_per_pool, &vmdq_flag);
  const bool in_pool = kReceiveAddressPool == Queue || (pools != 0 && kReceiveAddressPool == Queue % pools);
  if (!in_pool) return false;
  const uint64_t wanted = MacAddress & kMacAddressBits;
  const uint32_t count = NalGetReceiveAddressCount(Handle);
  for (uint32_t n = 0; n < count; n++) {
    const uint32_t high = E1000_READ_REG(hw, E1000_RAH(n));
    if (!(high & E1000_RAH_AV)) continue;
    const uint64_t entry = E1000_READ_REG(hw, E1000_RAL(n)) | (static_cast<uint64_t>(high & 0xFFFF) << 32);
    if (entry == wanted) return true;
  }
  return false;
}

// The 82576's BCN: its frames (ethertype 0x8886) are recognised and its
// queue control is on.
NAL_STATUS _NalI8254xSetupBcn(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_82576)
    return Enable ? NAL_FEATURE_NOT_SUPPORTED : NAL_SUCCESS;
  const uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  const uint32_t control = E1000_READ_REG(hw, kBcnControl);
  if (!Enable) {
    E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext & ~kCtrlExtBcn);
    E1000_WRITE_REG(hw, kBcnControl, control & ~(kBcnControlValid | kBcnControlMode));
    return NAL_SUCCESS;
  }
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext | kCtrlExtBcn);
  E1000_WRITE_REG(hw, kBcnControl, (control & ~kBcnControlValid) | kBcnControlMode);
  E1000_WRITE_REG(hw, kBcnEthertype, E1000_READ_REG(hw, kBcnEthertype) | kBcnEthertypeValue);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xSetupTupleFilters(NAL_ADAPTER_HANDLE Handle, uint32_t Enable) {
  NalDebugPrint(NAL_DEBUG_INIT, "In function _NalI8254xSetupTupleFilters\n");
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (Enable > 1) return NAL_INITIALIZATION_FAILED;
  // Only switching the filters off is built: no entry is written into them.
  if (Enable) return NAL_NOT_IMPLEMENTED;
  const uint32_t filters = _NalI8254xGetRxFilterCount(Handle, NAL_RX_FILTER_TUPLE);
  for (uint32_t n = 0; n < filters; n++) {
    E1000_WRITE_REG(hw, kTupleFilter + 4 * n, 0);
    E1000_WRITE_REG(hw, kTupleControl + 4 * n, E1000_READ_REG(hw, kTupleControl + 4 * n) & kTupleControlKept);
    E1000_WRITE_REG(hw, kTupleFlex + 4 * n, E1000_READ_REG(hw, kTupleFlex + 4 * n) & ~kTupleFlexFilterBits);
  }
  return NAL_SUCCESS;
}

namespace {

constexpr uint32_t kOffloadTso = 0x2000, kOffloadLinkSec = 0x4000, kOffloadIpSec = 0x8000, kOffloadTimesync = 0x10000,
                   kOffloadTupleFilters = 0x4000000;
// The first default tuple entry: addresses and ports 20 and 21, queue 0.
// Its flag bytes are left zero; nothing in this module reads them.
constexpr uint32_t kDefaultTupleFirst = 20, kDefaultTupleSecond = 21;

NAL_STATUS SetDefaultTupleFilters(NAL_ADAPTER_HANDLE Handle) {
  uint32_t count = NalGetRxFilterCount(Handle, NAL_RX_FILTER_TUPLE);
  if (count == 0) count = 1;  // the first entry is there even without filters
  NAL_TUPLE_FILTER_ROW *rows = (NAL_TUPLE_FILTER_ROW *)NAL_ALLOC(count * sizeof(NAL_TUPLE_FILTER_ROW));
  if (!rows) return NAL_RESOURCE_ALLOCATION_FAILED;
  memset(rows, 0, count * sizeof(NAL_TUPLE_FILTER_ROW));
  rows[0].FirstAddress = kDefaultTupleFirst;
  rows[0].SecondAddress = kDefaultTupleSecond;
  rows[0].FirstPort = kDefaultTupleFirst;
  rows[0].SecondPort = kDefaultTupleSecond;
  NAL_TUPLE_FILTER_CONFIGURATION configuration;
  memset(&configuration, 0, sizeof(configuration));
  configuration.Rows = rows;
  const NAL_STATUS status = NalSetTupleFilterConfiguration(Handle, &configuration, 1);
  NAL_FREE(rows);
  return status;
}

}  // namespace

NAL_STATUS _NalI8254xSetOffloadDefaults(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  const uint32_t modes = _NalHandleToStructurePointer(Handle)->OffloadModesSupported;
  NAL_STATUS first = NAL_SUCCESS;
  auto note = [&first](NAL_STATUS status) {
    if (first == NAL_SUCCESS) first = status;
  };
  if (modes & kOffloadTso) note(_NalSetDefaultTsoConfiguration(Handle));
  if (modes & kOffloadLinkSec) {
    // This module does not fill the LinkSec block: the open logs it and goes on.
    NalDebugPrint(NAL_DEBUG_INIT,
                  "LinkSec defaults not stored: their "
                  "configuration block is not known\n");
    note(NAL_NOT_IMPLEMENTED);
  }
  if (modes & kOffloadIpSec) note(_NalSetDefaultIpSecConfiguration(Handle));
  if (modes & kOffloadTupleFilters) note(SetDefaultTupleFilters(Handle));
  if (modes & kOffloadTimesync) note(_NalI8254xSetTimesyncDefaults(Handle));
  return first;
}

uint32_t _NalI8254xGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI8254xGetHw(Handle)) return 0;
  // Only the 82576's physical function hands out virtual functions here.
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_82576) return 0;
  // Its count is bounded by the VF memory its flash keeps, which this module
  // does not locate: no count is claimed.
  NalDebugPrint(NAL_DEBUG_INIT, "VF count unknown: the flash's VF memory cannot be found\n");
  return NAL_NOT_IMPLEMENTED;
}

NAL_STATUS _NalI8254xSetSecurityEnables(NAL_ADAPTER_HANDLE Handle, bool First, bool Second) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t value = E1000_READ_REG(hw, kSecurityControl) & ~(kSecurityFirst | kSecuritySecond);
  if (First) value |= kSecurityFirst;
  if (Second) value |= kSecuritySecond;
  E1000_WRITE_REG(hw, kSecurityControl, value);
  return NAL_SUCCESS;
}

void _NalI8254xSetupOffloadSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  f->NalGetNumOfSupportedVfs = type == NAL_MAC_TYPE_82576 ? _NalI8254xGetNumOfSupportedVfs : nullptr;
  f->NalSetTxOffloadParameters = _NalI8254xSetTxOffloadParameters;
  f->NalSetAdapterMacAddress = _NalI8254xSetAdapterMacAddress;
  f->NalGetReceiveAddressCount = _NalI8254xGetRarEntryCount;
  f->NalIsAddressInRarTable = _NalI8254xIsAddressInRarTable;
}
