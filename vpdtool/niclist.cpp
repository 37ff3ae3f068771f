/*
 * Maps the NIC numbers an operator types onto adapter list records and answers what the rest of
 * the tool asks about them: the type, the ports sharing a controller, the subsystem ID.
 * BuildNicList comes first and FreeNicList last; the functions between take the list as an
 * argument and keep no state of their own. A type comes from the branding string and is then
 * checked against the module serving the device, while ports are grouped by PCI address alone.
 */
#include "vpdtool/niclist.h"

#include <stdio.h>
#include <string.h>

#include "src/cudl/cudlapi.h"
#include "src/device_i.h"
#include "src/nalmodule.h"
#include "src/base/nalstatus.h"
#include "vpdtool/nictypes.h"

namespace {

constexpr uint32_t DISCOVER_SUPPORTED_DEVICES = 3;
constexpr uint32_t NIC_LIST_BRANDING_FAILED = 5;

constexpr NAL_MODULE_ID NO_MODULE = 0xFFFFFFFFu;

// The record of NIC n, or NULL (NIC 0, or past the end).
CUDL_ADAPTER *NicRecord(uint32_t nicNumber, CUDL_ADAPTER_NODE *list) {
  // NIC 0 has to be turned away before the subtraction: unsigned 0 - 1 would wrap to index
  // 0xFFFFFFFF.
  if (list == nullptr || nicNumber == 0) return nullptr;
  return CudlGetAdapterFromList(list, nicNumber - 1);
}

}  // namespace

uint32_t BuildNicList(CUDL_ADAPTER_NODE **head, NAL_STATUS *status) {
  const NAL_STATUS built = CudlGenerateAdapterList(DISCOVER_SUPPORTED_DEVICES, false, head);
  // Stored ahead of the early return, so a caller that gets 0 can tell a failed build from a list
  // without adapters.
  if (status != nullptr) *status = built;
  if (built != NAL_SUCCESS) return 0;
  return CudlGetAdapterCount(*head);
}

uint32_t PrintNicList(CUDL_ADAPTER_NODE *list) {
  if (list == nullptr) return 0;
  printf("NIC Bus Dev Func Vendor-Device Branding String\n");
  printf("=== === === ==== ============= ======================================\n");
  const uint32_t count = CudlGetAdapterCount(list);
  for (uint32_t index = 0; index < count; index++) {
    CUDL_ADAPTER *adapter = CudlGetAdapterFromList(list, index);
    if (adapter == nullptr) break;
    const NAL_DEVICE_LOCATION *location = CudlGetDeviceLocation(adapter);
    char branding[60];
    memset(branding, 0, sizeof(branding));
    // One byte less than the buffer is offered, so the zero from the memset stays behind the text
    // as its terminator.
    uint32_t size = sizeof(branding) - 1;
    NAL_STATUS status = NalGetDeviceBrandingString(location, branding, &size);
    if (status != NAL_SUCCESS) {
      NAL_STATUS_TEXT_BUFFER text;
      printf("Failed to read LAN Information : %s.\n", NalGetStatusText(status, &text));
      // One unreadable branding ends the whole table: rows already printed stay, later NICs are
      // not shown.
      return NIC_LIST_BRANDING_FAILED;
    }
    const PCI_DEVICE *configuration = CudlGetPciDevice(adapter);
    // The first configuration dword holds the vendor ID in its low half and the device ID in its
    // high half: 0x15638086 prints as 8086-1563.
    const uint32_t ids = configuration->Dword[0];
    printf("%2d %3d %02d %02d %5X-%-5X %s\n", static_cast<int>(index + 1),
           static_cast<int>(NalLocationBus(location->Address)), static_cast<int>(NalLocationDevice(location->Address)),
           static_cast<int>(NalLocationFunction(location->Address)), static_cast<unsigned>(ids & 0xFFFF),
           static_cast<unsigned>(ids >> 16), branding);
  }
  printf("\n");
  return 0;
}

NIC_TYPE GetNicTypeFromBranding(const char *branding) { return NicTypeOfBranding(branding); }

NIC_TYPE GetNicType(int32_t nicNumber, CUDL_ADAPTER_NODE *list) {
  // Tested while still signed: -1 cast to unsigned would become a huge NIC number.
  if (nicNumber <= 0) return NIC_TYPE_NONE;
  CUDL_ADAPTER *adapter = NicRecord(static_cast<uint32_t>(nicNumber), list);
  if (adapter == nullptr) return NIC_TYPE_NONE;
  // A longer text is cut to its first 48 characters and still tested.
  char branding[50];
  memset(branding, 0, sizeof(branding));
  uint32_t size = sizeof(branding) - 1;
  const NAL_DEVICE_LOCATION *location = CudlGetDeviceLocation(adapter);
  // The status is not looked at: a buffer still all zero matches no branding substring, which
  // gives NIC_TYPE_NONE.
  NalGetDeviceBrandingString(location, branding, &size);
  branding[sizeof(branding) - 1] = '\0';
  const NIC_TYPE type = GetNicTypeFromBranding(branding);
  // A function that another module serves (a board whose branding names its
  // neighbour controller) would get one family's NVM layout written into
  // another family's NVM: it is not a NIC of that type.
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  NAL_MODULE_ID module = NO_MODULE;
  // The module can only veto a type. When the lookup returns false, the type from the branding
  // stands.
  if (row != nullptr && NalGetDeviceModule(*location, &module) && module != row->Module) return NIC_TYPE_NONE;
  return type;
}

// The function number is left out of the comparison, so each function of the device counts as a
// port. With functions 0 and 1 at indexes 2 and 3, nics becomes {3, 4} and the result is 2. `nics`
// needs room for VPD_MAX_PORTS entries, where the walk stops.
uint16_t GetControllerNics(uint32_t segment, uint32_t bus, uint32_t device, uint16_t *nics, CUDL_ADAPTER_NODE *list) {
  uint16_t count = 0;
  if (list == nullptr) return 0;
  const uint32_t total = CudlGetAdapterCount(list);
  for (uint32_t index = 0; index < total && count < VPD_MAX_PORTS; index++) {
    CUDL_ADAPTER *adapter = CudlGetAdapterFromList(list, index);
    if (adapter == nullptr) break;
    const uint32_t address = CudlGetDeviceLocation(adapter)->Address;
    if (NalLocationSegment(address) == segment && NalLocationBus(address) == bus &&
        NalLocationDevice(address) == device)
      nics[count++] = static_cast<uint16_t>(index + 1);
  }
  return count;
}

void GetSelectedNicPorts(uint32_t nicNumber, NIC_PORT_SET *ports, CUDL_ADAPTER_NODE *list) {
  memset(ports, 0, sizeof(*ports));
  CUDL_ADAPTER *adapter = NicRecord(nicNumber, list);
  if (adapter == nullptr) return;
  const uint32_t address = CudlGetDeviceLocation(adapter)->Address;
  // The set includes the selected NIC and starts at the controller's first listed port, whichever
  // port was selected.
  ports->Count = GetControllerNics(NalLocationSegment(address), NalLocationBus(address), NalLocationDevice(address),
                                   ports->Nics, list);
}

void GetAllNics(NIC_PORT_SET *ports, CUDL_ADAPTER_NODE *list) {
  memset(ports, 0, sizeof(*ports));
  const uint32_t total = list == nullptr ? 0 : CudlGetAdapterCount(list);
  // The limit is applied in 32 bits before narrowing, so a large total cannot wrap: 6 NICs give a
  // count of 4.
  ports->Count = static_cast<uint16_t>(total < VPD_MAX_PORTS ? total : VPD_MAX_PORTS);
  for (uint16_t i = 0; i < ports->Count; i++) ports->Nics[i] = static_cast<uint16_t>(i + 1);
}

uint32_t GetNicSubsystemId(uint32_t nicNumber, uint16_t *subsystemId, CUDL_ADAPTER_NODE *list,
                           const VPD_ADAPTER_ACCESS *access) {
  CUDL_ADAPTER *adapter = NicRecord(nicNumber, list);
  if (adapter == nullptr) return 2;
  // When opening fails the identity read fails too and the ID stays as it was.
  NAL_ADAPTER_HANDLE handle = access->OpenListed(adapter);
  NAL_DEVICE_IDS ids;
  // Written only on success, yet 0 is returned either way; a caller that must notice a failed read
  // presets the ID.
  if (NalGetAdapterDeviceIds(handle, &ids) == NAL_SUCCESS) *subsystemId = ids.SubsystemId;
  return 0;
}

bool IsDualControllerBoard(uint32_t nicNumber, CUDL_ADAPTER_NODE *list, uint16_t *subsystemId,
                           const VPD_ADAPTER_ACCESS *access) {
  *subsystemId = 0;
  // The result can be ignored because of the preset: a missing NIC or a failed read leaves 0,
  // which no dual board row holds, so the answer is false.
  GetNicSubsystemId(nicNumber, subsystemId, list, access);
  return IsDualControllerBoardId(*subsystemId);
}

bool IsDualControllerBoardId(uint16_t subsystemId) { return FindDualBoard(subsystemId) != nullptr; }

void FreeNicList(CUDL_ADAPTER_NODE **head) {
  // Accepts a list that was never built, and since the head is nulled afterwards, a second call
  // does nothing.
  if (*head != nullptr) CudlFreeAdapterList(head);
  *head = nullptr;
}
