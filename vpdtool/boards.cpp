#include "vpdtool/boards.h"

#include <stdio.h>
#include <string.h>

#include "src/efi2/nalosapi.h"
#include "src/base/nalstatus.h"
#include "vpdtool/actionrun.h"
#include "vpdtool/nictypes.h"
#include "vpdtool/vpdfiles.h"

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

namespace {

bool PortSetHolds(const NIC_PORT_SET &ports, uint32_t nic) {
  for (uint16_t i = 0; i < ports.Count; i++)
    if (ports.Nics[i] == nic) return true;
  return false;
}

// Opens NIC `nic` as the board's second controller. One of the selected
// controller's own ports (reopening it would close the handle the action
// works with) gives none.
NAL_ADAPTER_HANDLE OpenSecondController(ActionRun *run, uint32_t nic, NAL_STATUS *status) {
  *status = NAL_INVALID_ADAPTER_HANDLE;
  if (nic == 0 || nic > run->NicCount || PortSetHolds(run->Ports, nic)) return 0;
  CUDL_ADAPTER *adapter = CudlGetAdapterFromList(run->List, nic - 1);
  if (adapter == nullptr) return 0;
  NAL_ADAPTER_HANDLE handle = run->Access->Open(adapter, status);
  if (*status == NAL_SUCCESS && handle == 0) *status = NAL_INVALID_ADAPTER_HANDLE;
  return handle;
}

// Says why the NIC at the second controller's place cannot be read as it.
void SayNoPartner(const ActionRun &run, BOARD_PARTNER partner, uint32_t nic) {
  const unsigned board = GetNicIdentity(run.Nic, run.List).SubsystemId;
  if (partner == BOARD_PARTNER_NONE) {
    printf(
        "Error: the second controller of NIC%u's board (subsystem 0x%04X) is not in the list: no NIC follows "
        "NIC%u.\n",
        static_cast<unsigned>(run.Nic), board, static_cast<unsigned>(run.Ports.Nics[run.Ports.Count - 1]));
    return;
  }
  const NIC_IDENTITY other = GetNicIdentity(nic, run.List);
  printf(
      "Error: NIC%u (device 0x%04X, subsystem 0x%04X) is not the second controller of NIC%u's board (subsystem "
      "0x%04X).\n",
      static_cast<unsigned>(nic), static_cast<unsigned>(other.DeviceId), static_cast<unsigned>(other.SubsystemId),
      static_cast<unsigned>(run.Nic), board);
}

}  // namespace

// Its port would be missing from the port set, and the VPD would count one
// port less than the board has.
bool SayUnreadFunction(CUDL_ADAPTER_NODE *list, uint32_t nic) {
  NAL_DEVICE_LOCATION location;
  NAL_STATUS status = NAL_SUCCESS;
  if (!FindUnreadFunction(list, nic, &location, &status)) return false;
  NAL_STATUS_TEXT_BUFFER text;
  if (location.Signature == 0) {
    printf("Error: %u PCI functions could not be read; NIC%u's controller may have lost one. -Error : %s\n",
           static_cast<unsigned>(CudlGetUnreadFunctionCount()), static_cast<unsigned>(nic),
           NalGetStatusText(status, &text));
    return true;
  }
  const uint32_t address = location.Address;
  printf("Error: PCI function %04X:%02X:%02X.%X of NIC%u's controller could not be read. -Error : %s\n",
         static_cast<unsigned>(NalLocationSegment(address)), static_cast<unsigned>(NalLocationBus(address)),
         static_cast<unsigned>(NalLocationDevice(address)), static_cast<unsigned>(NalLocationFunction(address)),
         static_cast<unsigned>(nic), NalGetStatusText(status, &text));
  return true;
}

// The DAT files (or the imported file) must give both addresses: the write
// must not invent one.
bool ReadMacsFromFiles(ActionRun *run) {
  if (run->Import) {
    // A LAN line the import cannot take stops the write as a DAT file does:
    // LAN3 and LAN4 have no address in the NVM to fall back on, and an
    // address of zeros is one no port can have.
    if (!ImportLanMacs(VPD_INFO_FILE, run->Slots)) {
      printf("Error importing VPD information.\n");
      return false;
    }
  } else {
    if (!ReadMacFromDatFile(NIC3_DAT_FILE, run->Slots[2])) {
      printf("Failed to write LAN3 MAC address.\n");
      return false;
    }
    if (!ReadMacFromDatFile(NIC4_DAT_FILE, run->Slots[3])) {
      printf("Failed to write LAN4 MAC address.\n");
      return false;
    }
  }
  // The image lists four LANs; the board's NICs stay the controller's own.
  run->Ports.Count = VPD_MAX_PORTS;
  return true;
}

// The ports of the board's second controller, NIC `nic`, join the board's
// NICs; its port set.
NIC_PORT_SET TakeInBoardNics(ActionRun *run, uint32_t nic) {
  NIC_PORT_SET ports;
  GetSelectedNicPorts(nic, &ports, run->List);
  AddBoardNics(&run->Board, ports);
  return ports;
}

// LAN3 and LAN4 from the board's second controller, found by its place
// beside the selected controller's ports; the board's NICs then take in its
// ports. A place that holds no NIC, or one of another board, refuses the
// write: its addresses would be another adapter's, or none.
void ReadSecondController(ActionRun *run, MissingMac *missing) {
  uint32_t nic = 0;
  const BOARD_PARTNER partner = FindBoardPartner(run->List, run->Ports, run->Type, run->BoardId, &nic);
  // A board whose second controller comes before the selected one: its
  // first controller has nothing before it and is written with its own ports.
  const DUAL_BOARD_ROW *board = FindDualBoard(run->BoardId);
  if (partner == BOARD_PARTNER_NONE && board != nullptr && board->SecondControllerBefore) return;
  if (partner != BOARD_PARTNER_FOUND) {
    SayNoPartner(*run, partner, nic);
    missing->Refused = true;
    return;
  }
  if (SayUnreadFunction(run->List, nic)) {
    missing->Refused = true;
    return;
  }
  NAL_STATUS status = NAL_SUCCESS;
  const NAL_ADAPTER_HANDLE second = OpenSecondController(run, nic, &status);
  if (second == 0) {
    PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
    missing->Refused = true;
    return;
  }
  // LAN3 and LAN4 are the second controller's first two ports; its version
  // text replaces the selected controller's only where the row says so.
  const NIC_TYPE_ROW &row = *run->Row;
  Note(missing,
       ReadNicDataOfRow(second, *FindNicTypeRow(row.SecondControllerType), 2, 0, 0,
                        row.SecondControllerVersion ? run->Version : nullptr, run->Slots, 2),
       nic);
  const NIC_PORT_SET ports = TakeInBoardNics(run, nic);
  run->SlotNic[2] = ports.Nics[0];
  run->SlotNic[3] = ports.Count > 1 ? ports.Nics[1] : ports.Nics[0];
  run->Ports.Count = VPD_MAX_PORTS;
  if (row.SaysSecondControllerLans) printf("Total nLAN = %d \n", run->Ports.Count);
}
