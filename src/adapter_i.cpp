// The handle table, the adapter record and its life cycle: initialise,
// release, start, stop, reset.
#include "src/adapter_i.h"

#include <string.h>

#include "src/module_i.h"
#include "src/nalbios.h"
#include "src/efi2/nalos.h"

// Opens, looks up, resets and releases adapters, whose handles are the addresses of their records.
// NalInitializeAdapter reserves a table entry and a record, attaches the OS layer, then lets the
// family module fill the operation slots; later calls check the handle against the table before
// they reach a slot through _NalCallSlot. Release runs the other way: family, OS record, then the
// record and its table entry. A handle is accepted only while it is listed, so the table decides
// which addresses may be dereferenced.
NAL_ADAPTER_HANDLE NalAdapterHandleTable[NAL_MAX_ADAPTERS];

namespace {

// Debug categories of the messages of this file.
constexpr NAL_DEBUG_MASK kMaskInit = 0x200;
constexpr NAL_DEBUG_MASK kMaskRelease = 0x400;
constexpr NAL_DEBUG_MASK kMaskLink = 0x1000;
// The entry masks add bit 0x10000 to a category bit: 0x10200 is 0x10000 | kMaskInit, and 0x11000
// is 0x10000 | kMaskLink.
constexpr NAL_DEBUG_MASK kMaskInitEntry = 0x10200;
constexpr NAL_DEBUG_MASK kMaskResetEntry = 0x10800;
constexpr NAL_DEBUG_MASK kMaskLinkEntry = 0x11000;
constexpr NAL_DEBUG_MASK kMaskHandleFault = 0x800000;

constexpr uint32_t kLinkSettingsSize = 36;

// A plain cast with no lookup. Callers that take a handle from outside must check it first,
// because a stale value would give a pointer to freed memory.
NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE Handle) {
  return reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(static_cast<uintptr_t>(Handle));
}

NAL_ADAPTER_HANDLE HandleOf(const NAL_ADAPTER_STRUCTURE *Adapter) {
  return static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(Adapter));
}

// Frees a record and its private-function table and takes it out of the
// handle table. The OS record must be gone already.
void UnlistAndFree(NAL_ADAPTER_STRUCTURE *Adapter) {
  // Taken before the record is freed, because the table search below still needs the value to find
  // the entry.
  NAL_ADAPTER_HANDLE handle = HandleOf(Adapter);
  // The filter and IPsec rows hang off the record, so they have to go while the record can still
  // be read.
  _NalFreeFilterConfigurations(Adapter);
  _NalFreeIpSecConfiguration(Adapter);
  NalFreeMemory(Adapter->PrivateFunctions, __FILE__, __LINE__);
  Adapter->PrivateFunctions = nullptr;
  NalFreeMemory(Adapter, __FILE__, __LINE__);
  for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
    if (NalAdapterHandleTable[i] == handle) {
      NalAdapterHandleTable[i] = 0;
      break;
    }
  }
}

}  // namespace

// An unregistered callback has a null Function and is passed over without a log line. Otherwise
// the message is logged before the call, so the log shows it even if the callback does not return.
void _NalCallUserCallback(const NAL_USER_CALLBACK &Callback, const char *Message) {
  if (Callback.Function != nullptr) {
    NalDebugPrint(NAL_DEBUG_CALLBACK, "%s", Message);
    Callback.Function(Callback.Context);
  }
}

// ---------------------------------------------------------------------------
// Handle table and record
// ---------------------------------------------------------------------------

NAL_STATUS _NalAllocateAdapterHandle(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_STRUCTURE **Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *Adapter = nullptr;
  // NAL_MAX_ADAPTERS is one past the last index and so doubles as "no free entry found". The
  // lowest free entry is taken, which means entries of released adapters are reused.
  uint32_t entry = NAL_MAX_ADAPTERS;
  for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
    if (NalAdapterHandleTable[i] == 0) {
      entry = i;
      break;
    }
  }
  // A full table and missing memory give different statuses, which InitializeAdapter relies on to
  // tell the two apart.
  if (entry == NAL_MAX_ADAPTERS) {
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  auto *adapter =
      static_cast<NAL_ADAPTER_STRUCTURE *>(NalAllocateMemory(sizeof(NAL_ADAPTER_STRUCTURE), __FILE__, __LINE__));
  if (adapter == nullptr) {
    return NAL_MEMORY_ALLOCATION_FAILED;
  }
  NalAdapterHandleTable[entry] = HandleOf(adapter);
  adapter->PrivateFunctions = static_cast<NAL_ADAPTER_PRIVATE_FUNCTIONS *>(
      NalAllocateMemory(sizeof(NAL_ADAPTER_PRIVATE_FUNCTIONS), __FILE__, __LINE__));
  if (adapter->PrivateFunctions == nullptr) {
    // Undoes the listing made above, so that no handle in the table refers to the record being
    // freed.
    NalAdapterHandleTable[entry] = 0;
    NalFreeMemory(adapter, __FILE__, __LINE__);
    return NAL_MEMORY_ALLOCATION_FAILED;
  }
  adapter->Location = Location;
  *Adapter = adapter;
  return NAL_SUCCESS;
}

void _NalClearAdapterFunctions(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter != nullptr) {
    memset(&Adapter->Functions, 0, sizeof(Adapter->Functions));
  }
}

uint64_t _NalMakeAdapterHandleTag(NAL_ADAPTER_STRUCTURE *Adapter) {
  if (Adapter == nullptr) {
    return 0;
  }
  // The tag depends on the record's own address, so a record copied to another address would fail
  // _NalCheckAdapterHandleTag.
  return HandleOf(Adapter) | NAL_ADAPTER_HANDLE_TAG;
}

bool _NalIsAdapterHandleValid(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line) {
  // Zero marks a free table entry, so without this test a null handle would match the first free
  // entry and pass as valid.
  if (Handle == 0) {
    return false;
  }
  // Compares values only and never dereferences the handle, which makes it usable on an arbitrary
  // number.
  for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
    if (NalAdapterHandleTable[i] == Handle) {
      return true;
    }
  }
  return false;
}

bool _NalCheckAdapterHandleTag(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line) {
  if (Handle == 0) {
    return false;
  }
  // The tag is read only from a listed record: an address that was never an
  // adapter record (or was freed) must not be dereferenced.
  if (_NalIsAdapterHandleValid(Handle, File, Line) && Record(Handle)->HandleTag == (Handle | NAL_ADAPTER_HANDLE_TAG)) {
    return true;
  }
  // Reached for an unlisted handle as well as for a listed one with the wrong tag. A null handle
  // has already returned above without a message.
  NalDebugPrint(kMaskHandleFault, "%s:%d ERROR - Adapter handle is not valid\n", File, (int)Line);
  return false;
}

// Converts without checking. _NalCallSlot calls it only after the handle has passed the table
// lookup.
NAL_ADAPTER_STRUCTURE *_NalHandleToStructurePointer(NAL_ADAPTER_HANDLE Handle) { return Record(Handle); }

// ---------------------------------------------------------------------------
// Record accessors
// ---------------------------------------------------------------------------

NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle) {
  // 0 is the answer for a bad handle and also what the record holds from the start of opening
  // until a MAC type is set.
  return NAL_IS_HANDLE_VALID(Handle) ? Record(Handle)->MacType : 0;
}

void *NalGetAdapterInterface(NAL_ADAPTER_HANDLE Handle) {
  return NAL_IS_HANDLE_VALID(Handle) ? Record(Handle)->AdapterInterface : nullptr;
}

void NalSetAdapterContext(NAL_ADAPTER_HANDLE Handle, void *Context) {
  if (NAL_IS_HANDLE_VALID(Handle)) {
    Record(Handle)->Context = Context;
  }
}

NAL_STATUS NalGetAdapterDeviceIds(NAL_ADAPTER_HANDLE Handle, NAL_DEVICE_IDS *DeviceIds) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (DeviceIds == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  const NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  DeviceIds->VendorId = adapter->VendorId;
  DeviceIds->DeviceId = adapter->DeviceId;
  DeviceIds->SubsystemVendorId = adapter->SubsystemVendorId;
  DeviceIds->SubsystemId = adapter->SubsystemId;
  DeviceIds->RevisionId = adapter->RevisionId;
  return NAL_SUCCESS;
}

uint32_t NalGetResourceCalculationMethod(NAL_ADAPTER_HANDLE Handle, uint8_t Transmit) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return 0;
  }
  // Only the value 1 selects the transmit method; 0 and any other value, such as 2, select the
  // receive method.
  return Transmit == 1 ? Record(Handle)->TransmitResourceMethod : Record(Handle)->ReceiveResourceMethod;
}

NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters) {
  // A bad handle is reported as NAL_INVALID_PARAMETER here, not as NAL_INVALID_ADAPTER_HANDLE.
  if (!NAL_IS_HANDLE_VALID(Handle) || Parameters == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The size comes from the record's array of three 32-bit values, so the caller must supply 12
  // readable bytes.
  memcpy(Record(Handle)->DiagnosticParameters, Parameters, sizeof(Record(Handle)->DiagnosticParameters));
  return NAL_SUCCESS;
}

// ---- What the OS layer reaches of the core ----------------------------------

bool _NalGetAdapterOsFields(NAL_ADAPTER_HANDLE Adapter, NAL_ADAPTER_OS_FIELDS *Fields) {
  // Only null is refused; the table is not consulted. OsData and OsReserved are handed out as
  // addresses inside the record, so the OS layer can write them but must not keep them past its
  // release. InitFlags is a copy.
  NAL_ADAPTER_STRUCTURE *adapter = Record(Adapter);
  if (adapter == nullptr) return false;
  Fields->OsData = &adapter->OsData;
  Fields->OsReserved = &adapter->OsReserved;
  Fields->InitFlags = adapter->InitFlags;
  return true;
}

void _NalResetCoreState(void) {
  _NalResetPciState();
  // Empties the listing without freeing records, so every handle given out earlier fails the
  // validity check from here on.
  memset(NalAdapterHandleTable, 0, sizeof(NalAdapterHandleTable));
}

// The record's values the OS record keeps a copy of, once the family has set them.
NAL_STATUS _NalUpdateAdapterOs(NAL_ADAPTER_HANDLE Adapter) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Adapter);
  if (adapter == nullptr) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_OS_DATA *osData = adapter->OsData;
  // Having no OS record is not an error: there is nothing to update, and an opening would carry
  // on.
  if (osData == nullptr) return NAL_SUCCESS;
  osData->MacType = adapter->MacType;
  osData->DeviceLocation = adapter->Location;
  osData->PhysicalRegisterAddress = adapter->RegisterSetPhysicalAddress;
  osData->RegisterAddress = adapter->RegisterSetAddress;
  osData->IoAddress = adapter->IoPortBase;
  return NAL_SUCCESS;
}

uint8_t _NalGetSbIosfAccessFlag(NAL_ADAPTER_HANDLE Handle) {
  return NAL_IS_HANDLE_VALID(Handle) ? Record(Handle)->SbIosfAccessFlag : 0;
}

// ---------------------------------------------------------------------------
// Initialisation and release
// ---------------------------------------------------------------------------

namespace {

// Steps 1-20 of opening; the caller logs the result and clears the handle on
// failure.
NAL_STATUS InitializeAdapter(NAL_DEVICE_LOCATION Location, void *DeviceInformation, NAL_ADAPTER_HANDLE *Handle,
                             NAL_INIT_FLAGS InitFlags) {
  // Checked first because the next steps write through Handle. NalInitializeAdapter repeats the
  // null test before its cleanup for the same reason.
  if (Handle == nullptr) {
    NalDebugPrint(kMaskInit, "Returning early, parameter invalid\n");
    return NAL_INVALID_PARAMETER;
  }
  *Handle = 0;
  // Refused before anything is allocated; *Handle is still 0, so the caller has nothing to undo.
  if ((InitFlags & NAL_INIT_FLAG_TXRX) != 0 && _NalIsDriverlessMode()) {
    NalDebugPrint(kMaskInit, "Adapter cannot be initialized in Driverless Mode and with TX/RX enabled.\n");
    return NAL_CONNECTION_TO_DRIVER_FAILED;
  }

  NAL_DEVICE_LOCATION location = Location;
  // A location in another form is translated first. If that fails, the original is kept and the
  // support check further down turns it away.
  if (!NalIsNalDeviceLocation(Location)) {
    NAL_DEVICE_LOCATION resolved;
    memset(&resolved, 0, sizeof(resolved));
    if (NalResolveDeviceLocation(&Location, &resolved) == NAL_SUCCESS) {
      location = resolved;
    }
  }

  NAL_DEVICE device;
  PCI_DEVICE pciDevice;
  memset(&device, 0, sizeof(device));
  memset(&pciDevice, 0, sizeof(pciDevice));
  // The caller may pass nothing, a NAL_DEVICE or a PCI_DEVICE. Each path fills `device`, which
  // later supplies the record's IDs and goes to the OS layer and the family module.
  if (DeviceInformation == nullptr) {
    NalDebugPrint(kMaskInit, "DeviceInfo was NULL - read device from location.\n");
    NalGetDeviceInformation(location, &device);
    NalGetPciDeviceFromNalDevice(&device, &pciDevice);
  } else if (NalIsNalDevice(static_cast<const NAL_DEVICE *>(DeviceInformation))) {
    NalDebugPrint(kMaskInit, "NAL_DEVICE detected\n");
    memcpy(&device, DeviceInformation, sizeof(device));
    NalGetPciDeviceFromNalDevice(&device, &pciDevice);
  } else {
    NalDebugPrint(kMaskInit, "PCI_DEVICE detected\n");
    // Copies 64 bytes, so a caller passing a PCI_DEVICE must provide at least 16 dwords. The IDs
    // stored in the record still come from the location, through the next call.
    memcpy(&pciDevice, DeviceInformation, 16 * sizeof(uint32_t));
    NalGetDeviceInformation(location, &device);
  }

  // Everything below calls through the location's PCI I/O interface, so a
  // location the scan did not resolve is no device of ours.
  if (!NalIsNalDeviceLocation(location) || location.PciIo == nullptr || !_NalFindModuleForLocation(location, nullptr)) {
    NalDebugPrint(kMaskInit, "Returning Early. Device is not supported; returns NAL_WRONG_MODULE_FOR_DEVICE\n");
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }

  NAL_ADAPTER_STRUCTURE *adapter = nullptr;
  const NAL_STATUS allocated = _NalAllocateAdapterHandle(location, &adapter);
  if (allocated == NAL_MEMORY_ALLOCATION_FAILED) {
    return allocated;  // the table has room; the memory for the record is missing
  }
  // The remaining failure is a full table, which is reported to the caller as
  // NAL_NO_SLOT_AVAILABLE.
  if (allocated != NAL_SUCCESS) {
    NalDebugPrint(kMaskInit, "Internal memory structures full, returning early code NAL_NO_SLOT_AVAILABLE\n");
    return NAL_NO_SLOT_AVAILABLE;
  }

  *Handle = HandleOf(adapter);
  // From this point *Handle names the record, so a failing return below can simply leave:
  // NalInitializeAdapter finds the record through it and frees it.
  adapter->ResetDelay = 0;
  // The forced-base-driver bit is not stored, so later tests for it have to look at the InitFlags
  // argument instead of the record.
  adapter->InitFlags = InitFlags & ~NAL_INIT_FLAG_FORCED_BASE_DRIVER;
  NalDebugPrint(kMaskInit, "InitFlags: 0x%08x\n", adapter->InitFlags);

  adapter->MacType = 0;
  adapter->RegisterSetAddress = 0;
  adapter->RegisterSetPhysicalAddress = 0;
  adapter->IoPortBase = 0;
  adapter->PciXFlag = 0;
  adapter->StateFlag = 0;
  // Must be null before the OS layer runs: the cleanup after a failed opening releases an OS
  // record only when this pointer is set.
  adapter->OsData = nullptr;
  adapter->HandleTag = _NalMakeAdapterHandleTag(adapter);
  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));

  adapter->VendorId = device.VendorId;
  adapter->DeviceId = device.DeviceId;
  adapter->SubsystemVendorId = device.SubsystemVendorId;
  adapter->SubsystemId = device.SubsystemId;
  adapter->RevisionId = device.RevisionId;

  memset(&adapter->LinkSettings, 0, sizeof(adapter->LinkSettings));
  adapter->LinkSettings.StructureSize = kLinkSettingsSize;
  adapter->LinkSettings.AutoNegotiate = 0;
  adapter->LinkSettings.AdvertisedSpeeds = 0xFFFF;
  adapter->LinkSettings.ForcedSpeed = 0;
  adapter->LinkSettings.FlowControl = 0xFFFF;
  adapter->LinkSettings.Duplex = 0xFFFF;
  adapter->LinkSettings.MasterSlave = 0;

  // Must come before the family initialiser fills the slots. A slot still null afterwards is what
  // makes _NalCallSlot answer NAL_NOT_IMPLEMENTED.
  _NalClearAdapterFunctions(adapter);

  // The scan of this platform never yields virtual-function locations, so
  // the working flags are the stored ones.
  NAL_INIT_FLAGS workingFlags = adapter->InitFlags;
  if ((InitFlags & NAL_INIT_FLAG_FORCED_BASE_DRIVER) != 0) {
    // There is no base driver to hand the adapter to on this platform.
    NalDebugPrint(kMaskInit, "Forced base driver mode\n");
  }
  memset(&adapter->TransmitBufferPool, 0, sizeof(adapter->TransmitBufferPool));

  NAL_STATUS status = _NalInitializeAdapterOs(location, &device, HandleOf(adapter), workingFlags);
  if (status != NAL_SUCCESS) {
    return status;
  }

  bool exclusive = false;
  NAL_STATUS exclusiveStatus = _NalIsPciMemoryExclusiveOs(&device, &exclusive);
  // A platform that cannot answer the question counts as not exclusive and the opening goes on;
  // any other failure ends it.
  if (exclusiveStatus == NAL_NOT_SUPPORTED_IN_CURRENT_MODE) {
    exclusive = false;
  } else if (exclusiveStatus != NAL_SUCCESS) {
    status = exclusiveStatus;
  }
  if (status == NAL_SUCCESS && exclusive) {
    adapter->DriverMode = 1;
    // Exclusive memory stops the opening only if the caller asked for refusal and did not force
    // base driver mode. With both flags set, the adapter opens with DriverMode 1.
    if ((workingFlags & NAL_INIT_FLAG_REFUSE_EXCLUSIVE) != 0 && (InitFlags & NAL_INIT_FLAG_FORCED_BASE_DRIVER) == 0) {
      status = NAL_PCI_MEMORY_EXCLUSIVE;
    }
  }
  NalDebugPrint(kMaskInit, "Driver mode: %s\n", _NalIsDriverlessMode() ? "QV driverless" : "QV driver");
  // The status is tested only here, so the driver mode is logged for a refused adapter too.
  if (status != NAL_SUCCESS) {
    return status;
  }

  NAL_MODULE_ID module = 0;
  // The earlier lookup only asked whether some module supports the location; this one fetches the
  // ID of the module that will initialise the adapter.
  if (!_NalFindModuleForLocation(location, &module)) {
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }
  status = _NalInitializeAdapterByModule(location, &device, Handle, workingFlags, module);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // The family may not hand back another record than the one it was given.
  *Handle = HandleOf(adapter);
  // Has to follow the family initialiser: the MAC type, register addresses and port base were
  // zeroed above, and the OS record would otherwise receive those zeros.
  status = _NalUpdateAdapterOs(HandleOf(adapter));
  if (status != NAL_SUCCESS) {
    // The family is up: take it down before the record goes.
    _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReleaseAdapter>(*Handle, true);
  }
  return status;
}

}  // namespace

// Wraps InitializeAdapter so that its many early returns share one cleanup. On success *Handle is
// an open adapter; on failure it is 0 whenever Handle itself is not null.
NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle,
                                NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(kMaskInitEntry, "Entering NalInitializeAdapter\n");
  NAL_STATUS status = InitializeAdapter(Location, Device, Handle, InitFlags);
  if (status != NAL_SUCCESS && Handle != nullptr) {
    // Early failures leave *Handle at 0, with no record to free. The table lookup keeps the
    // cleanup from dereferencing a value that is not a listed record.
    if (*Handle != 0 && NAL_IS_HANDLE_VALID(*Handle)) {
      // A failed opening leaves nothing behind; the family initialiser has
      // undone its own work before failing, so no family release runs here.
      NAL_ADAPTER_STRUCTURE *adapter = Record(*Handle);
      // Null when the opening failed before an OS record was attached, in which case there is none
      // to release.
      if (adapter->OsData != nullptr) {
        _NalReleaseAdapterOs(*Handle);
      }
      UnlistAndFree(adapter);
    }
    // A handle that outlived its record could later name another adapter.
    *Handle = 0;
  }
  NalDebugPrint(kMaskInit, "NalInitializeAdapter returning %x\n", status);
  return status;
}

// Takes the adapter down in the reverse order of opening. The handle is invalid once this returns,
// so a second release answers NAL_INVALID_ADAPTER_HANDLE.
NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The family's answer does not change that the record goes.
  _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalReleaseAdapter>(Handle, true);
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  NalDebugPrint(kMaskRelease, "Starting _NalReleaseAdapterOs\n");
  // The OS layer gets the handle while the record still exists; UnlistAndFree relies on this
  // having run.
  _NalReleaseAdapterOs(Handle);
  UnlistAndFree(adapter);
  return NAL_SUCCESS;
}

NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // An empty slot gives NAL_NOT_IMPLEMENTED, which counts as a failed start, so the callback does
  // not run.
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalStartAdapter>(Handle, true);
  if (status == NAL_SUCCESS) {
    _NalCallUserCallback(Record(Handle)->StartCallback, "Calling user-registered start event callback.\n");
  }
  return status;
}

NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // Stopping has no user callback, so the family's status is returned as it is.
  return _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalStopAdapter>(Handle, true);
}

namespace {

// Shared body of both reset calls; Extended picks the slot, and ResetType is passed on only in
// that case. Name serves the log lines alone.
NAL_STATUS ResetAdapter(NAL_ADAPTER_HANDLE Handle, const char *Name, bool Extended, uint32_t ResetType) {
  NalDebugPrint(kMaskResetEntry, "Entering %s\n", Name);
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = Extended ? _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalResetAdapterEx>(Handle, true, ResetType)
                               : _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalResetAdapter>(Handle, true);
  // The callback runs before the delay, and only after a successful reset. It must not release the
  // adapter, because the record is read again below.
  if (status == NAL_SUCCESS) {
    _NalCallUserCallback(Record(Handle)->ResetCallback, "Calling user-registered reset event callback.\n");
  }
  // Waited whatever the status was, so a failed reset, or one the family does not implement, takes
  // the same extra time.
  if (Record(Handle)->ResetDelay != 0) {
    NalDelayMilliseconds(Record(Handle)->ResetDelay);
  }
  NalDebugPrint(kMaskResetEntry, "%s completed\n", Name);
  return status;
}

}  // namespace

NAL_STATUS NalResetAdapter(NAL_ADAPTER_HANDLE Handle) { return ResetAdapter(Handle, "NalResetAdapter", false, 0); }

NAL_STATUS NalResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType) {
  return ResetAdapter(Handle, "NalResetAdapterEx", true, ResetType);
}

NAL_STATUS NalResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2) {
  NalDebugPrint(kMaskLinkEntry, "Entering NalResetLink\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // Both arguments go to the family's slot unchanged and unchecked; their meaning is the family's
  // own.
  NAL_STATUS status = _NalCallSlot<&NAL_ADAPTER_FUNCTIONS::NalResetLink>(Handle, true, Argument1, Argument2);
  // Read after the slot has run, so a delay changed during the link reset already applies to it.
  // As with the adapter resets, a failed call waits too.
  uint32_t delay = Record(Handle)->ResetDelay;
  if (delay != 0) {
    NalDebugPrint(kMaskLink, "Delaying %d milliseconds requested by NalSetResetDelay\n", (int)delay);
    NalDelayMilliseconds(delay);
  }
  return status;
}

// The value holds for later adapter and link resets until it is set again; 0, the value set at
// opening, means no wait. A bad handle answers NAL_INVALID_PARAMETER, unlike in the reset calls
// themselves.
NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  Record(Handle)->ResetDelay = Milliseconds;
  return NAL_SUCCESS;
}
