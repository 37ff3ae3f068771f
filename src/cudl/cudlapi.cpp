// The CUDL adapter list (discovery, sorting, look-up, freeing) and the opening
// and closing of one listed adapter with its family's CUDL set-up.
#include "src/cudl/cudlapi_i.h"

#include <string.h>

#include "src/adapter_i.h"
#include "src/module_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kMaskInit = 0x200;
constexpr NAL_DEBUG_MASK kMaskBusScan = 0x400000;
constexpr uint32_t kNetworkControllerClass = 2;

// Default loopback modes the families choose at opening.
constexpr uint32_t kLoopbackMac = 1;
constexpr uint32_t kLoopbackPhy = 2;
constexpr uint32_t kLoopbackExternal = 3;
constexpr uint32_t kLoopbackX722 = 6;

// MAC types carry the module id above bit 16 and the family index below it: 0x50003 is module 5,
// index 3, and 0x30003 is module 3, index 3.
constexpr NAL_MAC_TYPE kMacTypeX722 = 0x50003;
constexpr NAL_MAC_TYPE kMacTypeX540 = 0x30003;
// The module id here is 0, so the type equals the bare family index. Both ends of the range are
// included, and SetI8254xLoopbackMode gives it kLoopbackMac.
constexpr NAL_MAC_TYPE kMacType1gPhyLoopbackFirst = 53;
constexpr NAL_MAC_TYPE kMacType1gPhyLoopbackLast = 60;

// The functions of the last discovery whose configuration could not be read.
struct UnreadFunction {
  NAL_DEVICE_LOCATION Location;
  NAL_STATUS Status;
};
// This state is shared by the whole file. NoteUnreadFunction fills it, _CudlDiscoverAdapters
// restarts it by zeroing the count alone, so entries at or beyond the count may be left from an
// earlier discovery.
constinit UnreadFunction g_unreadFunctions[CUDL_UNREAD_FUNCTIONS_KEPT] = {};
constinit uint32_t g_unreadFunctionCount = 0;

// A function the scan found (its location resolved) whose device information
// could not be built: its configuration read failed. The status names the
// read's own cause.
void NoteUnreadFunction(const NAL_DEVICE_LOCATION &Location, NAL_STATUS Status) {
  uint32_t identity = 0;
  // Dword 0 is read again only for the status of the read. If this second read succeeds, the
  // caller's status is kept instead.
  const NAL_STATUS read = NalReadPciConfigDword(Location, 0, &identity);
  if (g_unreadFunctionCount < CUDL_UNREAD_FUNCTIONS_KEPT)
    g_unreadFunctions[g_unreadFunctionCount] = {Location, read != NAL_SUCCESS ? read : Status};
  // The count goes up even when the array is full. With 20 unread functions it reaches 20, while
  // only entries 0 to 15 hold data.
  g_unreadFunctionCount++;
}

// ---------------------------------------------------------------------------
// Family CUDL operations
// ---------------------------------------------------------------------------

NAL_STATUS AllocateFamilyData(CUDL_ADAPTER *Adapter, NAL_MODULE_ID Module) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // A record opened again keeps one block, not two.
  NalFreeMemory(Adapter->FamilyData, __FILE__, __LINE__);
  // The result goes straight into the record, so a failed allocation leaves NULL there and not the
  // address of the block just freed.
  Adapter->FamilyData =
      static_cast<CUDL_FAMILY_DATA *>(NalAllocateMemory(sizeof(CUDL_FAMILY_DATA), __FILE__, __LINE__));
  if (Adapter->FamilyData == nullptr) {
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  Adapter->FamilyData->ModuleNumber = Module;
  Adapter->FamilyData->Size = sizeof(CUDL_FAMILY_DATA);
  return NAL_SUCCESS;
}

// The table slot takes only the record, so each of these wrappers supplies the module number its
// family needs.
NAL_STATUS AllocateI8254xData(CUDL_ADAPTER *Adapter) { return AllocateFamilyData(Adapter, NAL_MODULE_I8254X); }
NAL_STATUS AllocateIxgbeData(CUDL_ADAPTER *Adapter) { return AllocateFamilyData(Adapter, NAL_MODULE_IXGBE); }
NAL_STATUS AllocateI40eData(CUDL_ADAPTER *Adapter) { return AllocateFamilyData(Adapter, NAL_MODULE_I40E); }
NAL_STATUS AllocateIceData(CUDL_ADAPTER *Adapter) { return AllocateFamilyData(Adapter, NAL_MODULE_ICE); }

NAL_STATUS SetI8254xLoopbackMode(CUDL_ADAPTER *Adapter, NAL_INIT_FLAGS InitFlags) {
  NAL_MAC_TYPE macType = NalGetMacType(Adapter->NalAdapterHandle);
  // Types 53 and 60 give MAC loopback, 52 and 61 give PHY loopback. The init flags play no part in
  // this family's choice.
  bool macLoopback = macType >= kMacType1gPhyLoopbackFirst && macType <= kMacType1gPhyLoopbackLast;
  Adapter->DefaultLoopbackMode = macLoopback ? kLoopbackMac : kLoopbackPhy;
  return NAL_SUCCESS;
}

NAL_STATUS SetIxgbeLoopbackMode(CUDL_ADAPTER *Adapter, NAL_INIT_FLAGS InitFlags) {
  // Without transmit and receive the mode is external and the MAC type is not asked for.
  if ((InitFlags & NAL_INIT_FLAG_TXRX) == 0) {
    Adapter->DefaultLoopbackMode = kLoopbackExternal;
  } else {
    NAL_MAC_TYPE macType = NalGetMacType(Adapter->NalAdapterHandle);
    // The comparison is ordered, not exact: 0x30003 and every higher type get MAC loopback,
    // 0x30002 gets PHY loopback.
    Adapter->DefaultLoopbackMode = macType >= kMacTypeX540 ? kLoopbackMac : kLoopbackPhy;
  }
  return NAL_SUCCESS;
}

NAL_STATUS SetI40eLoopbackMode(CUDL_ADAPTER *Adapter, NAL_INIT_FLAGS InitFlags) {
  NAL_MAC_TYPE macType = NalGetMacType(Adapter->NalAdapterHandle);
  // Here the match is exact: only 0x50003 gets mode 6, and its neighbours 0x50002 and 0x50004 get
  // MAC loopback.
  Adapter->DefaultLoopbackMode = macType == kMacTypeX722 ? kLoopbackX722 : kLoopbackMac;
  return NAL_SUCCESS;
}

NAL_STATUS SetIceLoopbackMode(CUDL_ADAPTER *Adapter, NAL_INIT_FLAGS InitFlags) {
  Adapter->DefaultLoopbackMode = kLoopbackMac;
  return NAL_SUCCESS;
}

// A served family installs its two opening operations; the diagnostic ones
// stay empty, nothing in this system runs them.
NAL_STATUS SetupServedFamily(CUDL_ADAPTER *Adapter, CUDL_ALLOCATE_FAMILY_DATA Allocate,
                             CUDL_SET_DEFAULT_LOOPBACK_MODE Loopback) {
  // Only two slots are written. The rest keep the zeros that _CudlInitializeFunctionTable puts
  // there before it tries the set-ups, so this must not run on a table that was not cleared.
  Adapter->Functions.AllocateFamilyData = Allocate;
  Adapter->Functions.SetDefaultLoopbackMode = Loopback;
  return NAL_SUCCESS;
}

// A module's set-up: NAL_WRONG_MODULE_FOR_DEVICE unless the module supports
// the device. Families this system does not serve never get past
// NalInitializeAdapter, so their set-up (NULL operations) has nothing to
// install; modules 8 and 9 have no CUDL set-up at all and accept their
// devices with an empty table the same way.
NAL_STATUS SetupModule(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter, NAL_MODULE_ID Module,
                       CUDL_ALLOCATE_FAMILY_DATA Allocate, CUDL_SET_DEFAULT_LOOPBACK_MODE Loopback) {
  if (Location == nullptr || Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The refusal comes before any write to the table, so _CudlInitializeFunctionTable can offer the
  // same record to the next module without cleaning up.
  if (!_NalIsDeviceSupportedByModule(*Location, Module)) {
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }
  return Allocate != nullptr ? SetupServedFamily(Adapter, Allocate, Loopback) : NAL_SUCCESS;
}

}  // namespace

// These set-ups share one signature so that they can stand in the kSetups array. Each binds a
// module id to its two opening operations, or to NULL where the family is not served.
NAL_STATUS _CudlSetupModule0FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_I8254X, AllocateI8254xData, SetI8254xLoopbackMode);
}

NAL_STATUS _CudlSetupModule1FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_I8255X, nullptr, nullptr);
}

NAL_STATUS _CudlSetupModule2FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_I8259X, nullptr, nullptr);
}

NAL_STATUS _CudlSetupModule3FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_IXGBE, AllocateIxgbeData, SetIxgbeLoopbackMode);
}

NAL_STATUS _CudlSetupModule4FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_IXGOL, nullptr, nullptr);
}

NAL_STATUS _CudlSetupModule5FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_I40E, AllocateI40eData, SetI40eLoopbackMode);
}

NAL_STATUS _CudlSetupModule6FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_FM10K, nullptr, nullptr);
}

NAL_STATUS _CudlSetupModule7FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_ICE, AllocateIceData, SetIceLoopbackMode);
}

NAL_STATUS _CudlSetupModule8FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_ICEX, nullptr, nullptr);
}

NAL_STATUS _CudlSetupModule9FunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  return SetupModule(Location, Adapter, NAL_MODULE_IFC, nullptr, nullptr);
}

namespace {

// ---------------------------------------------------------------------------
// List helpers
// ---------------------------------------------------------------------------

bool KeepDevice(CUDL_DISCOVERY_MODE Mode, NAL_DEVICE_LOCATION Location, const NAL_DEVICE *Device) {
  switch (Mode) {
    case CUDL_DISCOVER_ALL:
      return true;
    case CUDL_DISCOVER_NETWORK_CLASS:
      // Only the base class is compared, so network controllers of every subclass are kept.
      return Device->BaseClass == kNetworkControllerClass;
    case CUDL_DISCOVER_SUPPORTED: {
      NAL_DEVICE_IDS ids;
      memset(&ids, 0, sizeof(ids));
      NalGetDeviceIdsFromNalDevice(Device, &ids);
      // The ids alone decide. The second argument is NULL because the caller only needs to know
      // whether a module was found, not which one.
      return _NalFindModuleForDeviceIds(&ids, nullptr);
    }
    case CUDL_DISCOVER_MODE10:
      return _NalIsMode10Device(Location);
    default:
      // An unknown mode keeps no device. The list then stays empty and CudlGenerateAdapterList
      // answers NAL_ADAPTER_LIST_NOT_GENERATED.
      return false;
  }
}

bool LocationIsZero(const NAL_DEVICE_LOCATION *Location) {
  // Eight bytes cover Address and Signature; PciIo is left out. Segment 0, bus 0, device 0,
  // function 0 packs to address 0, so a nonzero signature is what keeps that location from
  // counting as empty.
  static constexpr uint8_t kZero[8] = {};
  return memcmp(Location, kZero, sizeof(kZero)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adapter list
// ---------------------------------------------------------------------------

NAL_STATUS CudlGenerateAdapterList(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head) {
  if (Head == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  const NAL_STATUS status = _CudlDiscoverAdapters(Mode, Open, Head);
  if (status != NAL_SUCCESS) {
    // A list that lost a function to a failed allocation is no list: the
    // tool would address the wrong NIC numbers.
    CudlFreeAdapterList(Head);
    return status;
  }
  // Discovery reports success for an empty bus, for a scan that failed for reasons other than
  // memory, and when no function matched the mode. All of these become one answer here.
  if (*Head == nullptr) {
    return NAL_ADAPTER_LIST_NOT_GENERATED;
  }
  // Sorting waits until the list is complete, because an index passed to CudlGetAdapterFromList
  // counts nodes in their final order.
  _CudlSortAdapterList(Head, _CudlCompareAdapterLocations);
  return NAL_SUCCESS;
}

NAL_STATUS _CudlDiscoverAdapters(CUDL_DISCOVERY_MODE Mode, bool Open, CUDL_ADAPTER_NODE **Head) {
  if (Head == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The old list is released before the scan, which closes its open adapters. The caller must
  // therefore pass a head that is NULL or a real list; an uninitialised pointer would be walked
  // and freed.
  if (*Head != nullptr) {
    CudlFreeAdapterList(Head);
  }
  // The reset stands before the early returns, so a discovery that stops at the scan does not
  // report the unread functions of the one before.
  g_unreadFunctionCount = 0;
  // The count through the scan itself: a scan that ran out of memory is not
  // an empty bus.
  uint32_t capacity = 0;
  // With no array and a capacity of 0 the scan serves to obtain the number of entries, which is
  // why NAL_NOT_ENOUGH_SPACE counts as a good answer below.
  NAL_STATUS status = NalScanPciBus(nullptr, &capacity);
  if (status == NAL_MEMORY_ALLOCATION_FAILED) {
    return status;
  }
  if ((status != NAL_SUCCESS && status != NAL_NOT_ENOUGH_SPACE) || capacity == 0) {
    return NAL_SUCCESS;
  }
  auto *locations = static_cast<NAL_DEVICE_LOCATION *>(
      NalAllocateMemory(static_cast<size_t>(capacity) * sizeof(NAL_DEVICE_LOCATION), __FILE__, __LINE__));
  if (locations == nullptr) {
    NalDebugPrint(kMaskBusScan, "Unable to allocate memory for scanning the bus\n");
    return NAL_MEMORY_ALLOCATION_FAILED;
  }
  memset(locations, 0, static_cast<size_t>(capacity) * sizeof(NAL_DEVICE_LOCATION));
  // The scan may overwrite its count argument, so a separate variable keeps capacity as the true
  // size of the array.
  uint32_t count = capacity;
  status = NalScanPciBus(locations, &count);
  // A bus that grew between counting and scanning still yields the functions
  // that fit.
  if (status != NAL_SUCCESS && status != NAL_NOT_ENOUGH_SPACE) {
    NalDebugPrint(kMaskBusScan, "Unable to scan the bus\n");
    NalFreeMemory(locations, __FILE__, __LINE__);
    // Only a lack of memory is passed on. Other scan failures end as success with an empty list.
    return status == NAL_MEMORY_ALLOCATION_FAILED ? status : NAL_SUCCESS;
  }
  // The count may exceed the array when the bus grew. With room for 10 and a count of 12, the loop
  // must stop at 10 or it would read past the block.
  if (count > capacity) {
    count = capacity;
  }

  // One working record serves all kept functions and is allocated when the first one turns up.
  // With TestState alone taking 32 KiB, the record is large.
  CUDL_ADAPTER *scratch = nullptr;
  NAL_STATUS result = NAL_SUCCESS;
  for (uint32_t i = 0; i < count && result == NAL_SUCCESS; i++) {
    NAL_DEVICE device;
    memset(&device, 0, sizeof(device));
    status = NalGetDeviceInformation(locations[i], &device);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(kMaskBusScan, "NalGetDeviceInformation failed %x!\n", status);
      // Only a location that was resolved is noted as unread. Either way the function gets no
      // node, and the scan goes on with the next one.
      if (NalIsNalDeviceLocation(locations[i])) NoteUnreadFunction(locations[i], status);
      continue;
    }
    if (!KeepDevice(Mode, locations[i], &device)) {
      continue;
    }
    if (scratch == nullptr) {
      scratch = static_cast<CUDL_ADAPTER *>(NalAllocateMemory(sizeof(CUDL_ADAPTER), __FILE__, __LINE__));
      if (scratch == nullptr) {
        result = NAL_MEMORY_ALLOCATION_FAILED;
        break;
      }
    } else {
      // The record still holds the handle and pointers of the function before, which now belong to
      // a list node. Left in place, they would make CudlInitializeAdapter release that node's
      // adapter and free its family data.
      memset(scratch, 0, sizeof(*scratch));
    }
    // The status is not used to filter: a function that fails to open still gets a node, with
    // handle 0, so it keeps its place in the numbering.
    CudlInitializeAdapter(&locations[i], &device, Open, 0, scratch);
    if (_CudlAppendAdapterNode(scratch, Head) == nullptr) {
      // The record had nowhere to go: do not leave its adapter open.
      if (scratch->NalAdapterHandle != 0) CudlReleaseAdapter(scratch);
      result = NAL_MEMORY_ALLOCATION_FAILED;
    }
  }
  // Only the working record's own memory goes. The handle and blocks it points to were taken over
  // by the nodes and must not be released here.
  NalFreeMemory(scratch, __FILE__, __LINE__);
  NalFreeMemory(locations, __FILE__, __LINE__);
  return result;
}

CUDL_ADAPTER_NODE *_CudlAppendAdapterNode(const CUDL_ADAPTER *Adapter, CUDL_ADAPTER_NODE **Head) {
  if (Adapter == nullptr || Head == nullptr) {
    return nullptr;
  }
  auto *node = static_cast<CUDL_ADAPTER_NODE *>(NalAllocateMemory(sizeof(CUDL_ADAPTER_NODE), __FILE__, __LINE__));
  if (node == nullptr) {
    return nullptr;
  }
  // This is a shallow copy: FamilyData and the other pointers now appear in both records. After
  // success the node owns them, and the caller must clear or drop its own record without releasing
  // it.
  memcpy(&node->Adapter, Adapter, sizeof(*Adapter));
  node->Next = nullptr;
  if (*Head == nullptr) {
    *Head = node;
  } else {
    CUDL_ADAPTER_NODE *last = *Head;
    // The walk to the end keeps discovery order, on which the stable sort relies for equal
    // locations.
    while (last->Next != nullptr) {
      last = last->Next;
    }
    last->Next = node;
  }
  // The NAL keeps the record as the adapter's context: it now lives here.
  if (node->Adapter.NalAdapterHandle != 0) {
    // CudlInitializeAdapter registered the address of the record it was given, which during
    // discovery is the working record. That one is reused and then freed, so the context must be
    // moved to the node.
    NalSetAdapterContext(node->Adapter.NalAdapterHandle, &node->Adapter);
  }
  return node;
}

void _CudlSortAdapterList(CUDL_ADAPTER_NODE **Head, CUDL_COMPARE_FUNCTION Compare) {
  if (Head == nullptr || Compare == nullptr) {
    return;
  }
  // Insertion sort: each node goes before the first sorted node that compares
  // greater, so nodes with equal keys keep their discovery order.
  CUDL_ADAPTER_NODE *sorted = nullptr;
  CUDL_ADAPTER_NODE *node = *Head;
  while (node != nullptr) {
    // The link is saved first because inserting the node overwrites its Next.
    CUDL_ADAPTER_NODE *next = node->Next;
    CUDL_ADAPTER_NODE **place = &sorted;
    // The result 2 means that the placed record is greater. For locations 3, 1, 3, 2 the sorted
    // list grows as 3, then 1 3, then 1 3 3 with the later 3 last, then 1 2 3 3.
    while (*place != nullptr && Compare(&(*place)->Adapter, &node->Adapter) != 2) {
      place = &(*place)->Next;
    }
    // Only links change and no record moves, so the context addresses the NAL holds and pointers
    // obtained from the list stay valid.
    node->Next = *place;
    *place = node;
    node = next;
  }
  *Head = sorted;
}

uint32_t _CudlCompareAdapterLocations(const CUDL_ADAPTER *First, const CUDL_ADAPTER *Second) {
  // The packed addresses cannot be compared directly, because the bus sits in the lowest bits. Bus
  // 1 device 0 packs to 0x0001 and bus 0 device 1 to 0x0100, yet bus 0 must come first. The fields
  // are therefore compared one by one, from segment down to function.
  uint32_t a = First->DeviceLocation.Address;
  uint32_t b = Second->DeviceLocation.Address;
  // clang-format off
  const uint32_t keys[4][2] = {
      {NalLocationSegment(a), NalLocationSegment(b)},
      {NalLocationBus(a), NalLocationBus(b)},
      {NalLocationDevice(a), NalLocationDevice(b)},
      {NalLocationFunction(a), NalLocationFunction(b)},
  };
  // clang-format on
  for (const auto &key : keys) {
    if (key[0] < key[1]) {
      // The answer is 1 when the first record sorts lower, 2 when it sorts higher and 0 when all
      // four fields match. It is not a signed difference.
      return 1;
    }
    if (key[0] > key[1]) {
      return 2;
    }
  }
  return 0;
}

uint32_t CudlGetUnreadFunctionCount(void) { return g_unreadFunctionCount; }

bool CudlGetUnreadFunction(uint32_t Index, NAL_DEVICE_LOCATION *Location, NAL_STATUS *Status) {
  // Both bounds are needed, since the count may exceed the number kept. With 20 counted, indexes
  // 16 to 19 return false and leave the outputs untouched.
  if (Index >= g_unreadFunctionCount || Index >= CUDL_UNREAD_FUNCTIONS_KEPT || Location == nullptr || Status == nullptr)
    return false;
  *Location = g_unreadFunctions[Index].Location;
  *Status = g_unreadFunctions[Index].Status;
  return true;
}

uint32_t CudlGetAdapterCount(CUDL_ADAPTER_NODE *Head) {
  uint32_t count = 0;
  for (CUDL_ADAPTER_NODE *node = Head; node != nullptr; node = node->Next) {
    count++;
  }
  return count;
}

CUDL_ADAPTER *CudlGetAdapterFromList(CUDL_ADAPTER_NODE *Head, uint32_t Index) {
  CUDL_ADAPTER_NODE *node = Head;
  // Index starts at 0. An index at or past the end gives NULL, and so does an empty list. The
  // pointer returned lies inside the node and dies with the list.
  for (uint32_t i = 0; node != nullptr && i < Index; i++) {
    node = node->Next;
  }
  return node != nullptr ? &node->Adapter : nullptr;
}

void CudlFreeAdapterList(CUDL_ADAPTER_NODE **Head) {
  if (Head == nullptr) {
    return;
  }
  CUDL_ADAPTER_NODE *node = *Head;
  while (node != nullptr) {
    // The link is read before the node is freed, since it lies in the same block.
    CUDL_ADAPTER_NODE *next = node->Next;
    // A nonzero handle marks an open record. It has to be released while the node still exists,
    // because its handle and buffers are reachable only through it.
    if (node->Adapter.NalAdapterHandle != 0) {
      CudlReleaseAdapter(&node->Adapter);
    }
    NalFreeMemory(node, __FILE__, __LINE__);
    node = next;
  }
  *Head = nullptr;
}

NAL_ADAPTER_HANDLE CudlGetNalAdapterHandle(CUDL_ADAPTER *Adapter) {
  return Adapter != nullptr ? Adapter->NalAdapterHandle : 0;
}

// This and the next function return addresses inside the record, not copies, so changes made
// through them alter the record itself.
NAL_DEVICE_LOCATION *CudlGetDeviceLocation(CUDL_ADAPTER *Adapter) {
  return Adapter != nullptr ? &Adapter->DeviceLocation : nullptr;
}

PCI_DEVICE *CudlGetPciDevice(CUDL_ADAPTER *Adapter) { return Adapter != nullptr ? &Adapter->PciDevice : nullptr; }

// ---------------------------------------------------------------------------
// Opening and closing one record
// ---------------------------------------------------------------------------

NAL_STATUS CudlInitializeAdapter(const NAL_DEVICE_LOCATION *Location, const void *Device, bool Open,
                                 NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  Adapter->InitFlags = InitFlags;
  // A NULL or empty location leaves the one already in the record, so a record can be opened again
  // without naming its place.
  if (Location != nullptr && !LocationIsZero(Location)) {
    memcpy(&Adapter->DeviceLocation, Location, sizeof(*Location));
  }
  if (Device != nullptr) {
    // The untyped pointer is told apart by NalIsNalDevice. A caller that passes a configuration
    // image must supply all 256 bytes, because the other branch copies the whole PCI_DEVICE.
    if (NalIsNalDevice(static_cast<const NAL_DEVICE *>(Device))) {
      memcpy(&Adapter->NalDevice, Device, sizeof(NAL_DEVICE));
      // PciDevice is derived from the copied information, so CudlGetPciDevice has an image to
      // offer for both kinds of input.
      NalGetPciDeviceFromNalDevice(&Adapter->NalDevice, &Adapter->PciDevice);
      Adapter->HasNalDevice = true;
    } else {
      memcpy(&Adapter->PciDevice, Device, sizeof(PCI_DEVICE));
      Adapter->HasNalDevice = false;
    }
  } else {
    // Nothing is copied here: the device data from an earlier fill stays, and the location decides
    // which of the two forms is handed to the NAL below.
    Adapter->HasNalDevice = NalIsNalDeviceLocation(Adapter->DeviceLocation);
  }
  if (!Open) {
    return NAL_SUCCESS;
  }

  NalDebugPrint(kMaskInit, "CUDL Initializing adapter\n");
  // A record that is still open gives up its old handle first; otherwise the new one would
  // overwrite it and the old adapter could no longer be released through this record.
  if (Adapter->NalAdapterHandle != 0) {
    NalDebugPrint(kMaskInit, "Adapter needs to be released first\n");
    NalReleaseAdapter(Adapter->NalAdapterHandle);
    Adapter->NalAdapterHandle = 0;
  }
  NAL_DEVICE_LOCATION location = Adapter->DeviceLocation;
  void *deviceInformation =
      Adapter->HasNalDevice ? static_cast<void *>(&Adapter->NalDevice) : static_cast<void *>(&Adapter->PciDevice);
  NAL_STATUS status = NalInitializeAdapter(location, deviceInformation, &Adapter->NalAdapterHandle, InitFlags);
  NalDebugPrint(kMaskInit, "NalInitializeAdapter returns %x\n", status);
  if (status != NAL_SUCCESS) {
    // The handle is forced back to 0, because the list functions take a nonzero handle to mean an
    // open adapter.
    Adapter->NalAdapterHandle = 0;
    return status;
  }

  NAL_ADAPTER_HANDLE handle = Adapter->NalAdapterHandle;
  NalSetAdapterContext(handle, Adapter);
  // The table must be filled before the two operations below are looked up. When no module accepts
  // the device, or its family is not served, the table is empty and both NULL checks skip their
  // call.
  _CudlInitializeFunctionTable(&Adapter->DeviceLocation, Adapter);
  if (Adapter->Functions.AllocateFamilyData != nullptr) {
    Adapter->Functions.AllocateFamilyData(Adapter);
  }
  // Either flag is enough. Discovery passes 0, so adapters opened there have no MAC address read;
  // asking for flash identification alone does not read it either.
  if ((InitFlags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_TXRX)) != 0) {
    NalDebugPrint(kMaskInit, "Reading MAC address\n");
    NalReadAdapterMacAddress(handle, Adapter->MacAddress);
  }
  _CudlClearTestCallback(Adapter);
  memset(Adapter->TestState, 0, sizeof(Adapter->TestState));
  if (Adapter->Functions.SetDefaultLoopbackMode != nullptr) {
    return Adapter->Functions.SetDefaultLoopbackMode(Adapter, InitFlags);
  }
  return NAL_SUCCESS;
}

NAL_STATUS CudlInitializeListedAdapter(NAL_INIT_FLAGS InitFlags, CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The local copy matters: passing the record's own field would make the memcpy in
  // CudlInitializeAdapter copy an object onto itself, which memcpy does not allow.
  NAL_DEVICE_LOCATION location = Adapter->DeviceLocation;
  // No device information is passed, so the opening uses what discovery stored in the record.
  return CudlInitializeAdapter(&location, nullptr, true, InitFlags, Adapter);
}

NAL_STATUS CudlReleaseAdapter(CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NalFreeMemory(Adapter->FamilyData, __FILE__, __LINE__);
  Adapter->FamilyData = nullptr;
  // The status is held until the end, so that the remaining buffers are freed even when the NAL
  // refuses the release.
  NAL_STATUS status = NalReleaseAdapter(Adapter->NalAdapterHandle);
  Adapter->NalAdapterHandle = 0;
  NalFreeMemory(Adapter->DiagnosticBuffer, __FILE__, __LINE__);
  // Each pointer is cleared after its block is freed because the record outlives this call.
  // Location and device information stay, so CudlInitializeListedAdapter can open it again.
  Adapter->DiagnosticBuffer = nullptr;
  _CudlFreeDiagnosticRecords(Adapter);
  NalFreeMemory(Adapter->QueueBuffer, __FILE__, __LINE__);
  Adapter->QueueBuffer = nullptr;
  // Whatever error the NAL gave, the caller sees NAL_INVALID_PARAMETER. The handle is 0 by then in
  // both cases.
  return status != NAL_SUCCESS ? NAL_INVALID_PARAMETER : NAL_SUCCESS;
}

NAL_STATUS _CudlInitializeFunctionTable(const NAL_DEVICE_LOCATION *Location, CUDL_ADAPTER *Adapter) {
  if (Location == nullptr || Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  memset(&Adapter->Functions, 0, sizeof(Adapter->Functions));
  // Module 8's set-up is never offered the device.
  // clang-format off
  static constexpr CUDL_SETUP_MODULE_FUNCTION_TABLE kSetups[] = {
      _CudlSetupModule0FunctionTable, _CudlSetupModule1FunctionTable, _CudlSetupModule2FunctionTable,
      _CudlSetupModule3FunctionTable, _CudlSetupModule4FunctionTable, _CudlSetupModule5FunctionTable,
      _CudlSetupModule6FunctionTable, _CudlSetupModule7FunctionTable, _CudlSetupModule9FunctionTable,
  };
  // clang-format on
  for (CUDL_SETUP_MODULE_FUNCTION_TABLE setup : kSetups) {
    // The first set-up that accepts the device ends the search. For a family that is not served
    // this also counts as success, with the table left empty.
    if (setup(Location, Adapter) == NAL_SUCCESS) {
      return NAL_SUCCESS;
    }
  }
  memset(&Adapter->Functions, 0, sizeof(Adapter->Functions));
  return CUDL_FUNCTION_TABLE_INIT_FAILURE;
}

NAL_STATUS _CudlClearTestCallback(CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  static constexpr uint8_t kNoCallback[sizeof(Adapter->TestCallback)] = {};
  // The callback is a plain block of bytes, and any nonzero byte counts as registered. This is
  // tested before the block is cleared, as the returned status depends on it.
  bool registered = memcmp(Adapter->TestCallback, kNoCallback, sizeof(kNoCallback)) != 0;
  memset(Adapter->TestCallback, 0, sizeof(Adapter->TestCallback));
  return registered ? NAL_SUCCESS : CUDL_CALLBACK_NOT_REGISTERED;
}

void _CudlFreeDiagnosticRecords(CUDL_ADAPTER *Adapter) {
  if (Adapter == nullptr) {
    return;
  }
  CUDL_DIAGNOSTIC_RECORD *record = Adapter->DiagnosticRecords;
  while (record != nullptr) {
    // Next lives inside the record, so it is saved before the record is freed.
    CUDL_DIAGNOSTIC_RECORD *next = record->Next;
    NalFreeMemory(record, __FILE__, __LINE__);
    record = next;
  }
  // The list head is cleared so that a second call finds an empty list and does not free the same
  // records again.
  Adapter->DiagnosticRecords = nullptr;
}
