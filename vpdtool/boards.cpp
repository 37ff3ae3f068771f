#include "vpdtool/boards.h"

#include <string.h>

#include "src/efi2/nalosapi.h"
#include "src/base/nalstatus.h"
#include "vpdtool/nictypes.h"

namespace {

constexpr uint32_t PCI_SUBSYSTEM_DWORD = 11;

// Whether a NIC of `type` keeps its addresses the way the row's second
// controller is read.
bool ReadsAsSecondController(const NIC_TYPE_ROW &row, NIC_TYPE type) {
  const NIC_TYPE_ROW *expected = FindNicTypeRow(row.SecondControllerType);
  const NIC_TYPE_ROW *found = FindNicTypeRow(type);
  return expected != nullptr && found != nullptr && found->ReadMacs == expected->ReadMacs;
}

bool SameController(uint32_t a, uint32_t b) {
  return NalLocationSegment(a) == NalLocationSegment(b) && NalLocationBus(a) == NalLocationBus(b) &&
         NalLocationDevice(a) == NalLocationDevice(b);
}

}  // namespace

NIC_IDENTITY GetNicIdentity(uint32_t nic, CUDL_ADAPTER_NODE *list) {
  NIC_IDENTITY identity = {0, 0, 0};
  CUDL_ADAPTER *adapter = nic == 0 || list == nullptr ? nullptr : CudlGetAdapterFromList(list, nic - 1);
  if (adapter == nullptr) return identity;
  // The configuration image the list took when it was built: no open needed.
  const PCI_DEVICE *configuration = CudlGetPciDevice(adapter);
  identity.VendorId = static_cast<uint16_t>(configuration->Dword[0] & 0xFFFF);
  identity.DeviceId = static_cast<uint16_t>(configuration->Dword[0] >> 16);
  identity.SubsystemId = static_cast<uint16_t>(configuration->Dword[PCI_SUBSYSTEM_DWORD] >> 16);
  return identity;
}

BOARD_PARTNER FindBoardPartner(CUDL_ADAPTER_NODE *list, const NIC_PORT_SET &ports, NIC_TYPE type, uint16_t boardId,
                               uint32_t *nic) {
  *nic = 0;
  const uint32_t count = list == nullptr ? 0 : CudlGetAdapterCount(list);
  if (ports.Count == 0) return BOARD_PARTNER_NONE;
  const DUAL_BOARD_ROW *board = FindDualBoard(boardId);
  if (board != nullptr && board->SecondControllerBefore) {
    if (ports.Nics[0] <= 1) return BOARD_PARTNER_NONE;
    *nic = ports.Nics[0] - 1u;
  } else {
    if (ports.Nics[ports.Count - 1] >= count) return BOARD_PARTNER_NONE;
    *nic = ports.Nics[ports.Count - 1] + 1u;
  }
  const NIC_IDENTITY selected = GetNicIdentity(ports.Nics[0], list);
  const NIC_IDENTITY other = GetNicIdentity(*nic, list);
  if (other.SubsystemId != selected.SubsystemId || other.VendorId != selected.VendorId) return BOARD_PARTNER_OTHER;
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  if (row != nullptr && row->SecondControllerType != NIC_TYPE_NONE && row->SecondControllerType != type)
    return ReadsAsSecondController(*row, GetNicType(static_cast<int32_t>(*nic), list)) ? BOARD_PARTNER_FOUND
                                                                                        : BOARD_PARTNER_OTHER;
  return other.DeviceId == selected.DeviceId ? BOARD_PARTNER_FOUND : BOARD_PARTNER_OTHER;
}

void AddBoardNics(NIC_PORT_SET *board, const NIC_PORT_SET &more) {
  for (uint16_t i = 0; i < more.Count; i++) {
    const uint16_t nic = more.Nics[i];
    uint16_t at = 0;
    while (at < board->Count && board->Nics[at] < nic) at++;
    if (at < board->Count && board->Nics[at] == nic) continue;
    if (board->Count == VPD_MAX_PORTS && at == VPD_MAX_PORTS) continue;
    const uint16_t last = board->Count < VPD_MAX_PORTS ? board->Count : VPD_MAX_PORTS - 1;
    memmove(&board->Nics[at + 1], &board->Nics[at], (last - at) * sizeof(board->Nics[0]));
    board->Nics[at] = nic;
    if (board->Count < VPD_MAX_PORTS) board->Count++;
  }
}

bool FindUnreadFunction(CUDL_ADAPTER_NODE *list, uint32_t nic, NAL_DEVICE_LOCATION *location, NAL_STATUS *status) {
  memset(location, 0, sizeof(*location));
  *status = NAL_SUCCESS;
  CUDL_ADAPTER *adapter = nic == 0 || list == nullptr ? nullptr : CudlGetAdapterFromList(list, nic - 1);
  if (adapter == nullptr) return false;
  const uint32_t address = CudlGetDeviceLocation(adapter)->Address;
  const uint32_t unread = CudlGetUnreadFunctionCount();
  for (uint32_t i = 0; i < unread; i++) {
    NAL_DEVICE_LOCATION function;
    NAL_STATUS read = NAL_SUCCESS;
    if (!CudlGetUnreadFunction(i, &function, &read)) {
      // Past what the list kept: this controller may have lost one of them.
      *status = NAL_PCI_CONFIG_NOT_AVAILABLE;
      return true;
    }
    if (SameController(function.Address, address)) {
      *location = function;
      *status = read;
      return true;
    }
  }
  return false;
}
