// The handle table, the adapter record's life cycle (initialise, release,
// start, stop, reset) and the device API that reaches a family module through
// the record's operation slots.
#include "src/device_i.h"

#include <string.h>

#include "src/module_i.h"
#include "src/efi2/nalos.h"

NAL_ADAPTER_HANDLE NalAdapterHandleTable[NAL_MAX_ADAPTERS];

namespace {

// Debug categories of the messages of this file.
constexpr NAL_DEBUG_MASK kMaskRegisterRead = 0x2;
constexpr NAL_DEBUG_MASK kMaskRegisterWrite = 0x4;
constexpr NAL_DEBUG_MASK kMaskPhyRead = 0x80;
constexpr NAL_DEBUG_MASK kMaskPhyWrite = 0x100;
constexpr NAL_DEBUG_MASK kMaskInit = 0x200;
constexpr NAL_DEBUG_MASK kMaskRelease = 0x400;
constexpr NAL_DEBUG_MASK kMaskLink = 0x1000;
constexpr NAL_DEBUG_MASK kMaskEntry = 0x10000;
constexpr NAL_DEBUG_MASK kMaskInitEntry = 0x10200;
constexpr NAL_DEBUG_MASK kMaskResetEntry = 0x10800;
constexpr NAL_DEBUG_MASK kMaskLinkEntry = 0x11000;
constexpr NAL_DEBUG_MASK kMaskNvm = 0x40000;
constexpr NAL_DEBUG_MASK kMaskFlash = 0x80000;
constexpr NAL_DEBUG_MASK kMaskDma = 0x200000;
constexpr NAL_DEBUG_MASK kMaskHandleFault = 0x800000;

constexpr uint32_t kLinkSettingsSize = 36;
constexpr uint32_t kMediaTypeNone = 0xFFFF;

NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE Handle) {
  return reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(static_cast<uintptr_t>(Handle));
}

NAL_ADAPTER_FUNCTIONS &Slots(NAL_ADAPTER_HANDLE Handle) { return Record(Handle)->Functions; }

NAL_ADAPTER_HANDLE HandleOf(const NAL_ADAPTER_STRUCTURE *Adapter) {
  return static_cast<NAL_ADAPTER_HANDLE>(reinterpret_cast<uintptr_t>(Adapter));
}

// Frees a record and its private-function table and takes it out of the
// handle table. The OS record must be gone already.
void UnlistAndFree(NAL_ADAPTER_STRUCTURE *Adapter) {
  NAL_ADAPTER_HANDLE handle = HandleOf(Adapter);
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

void CallUserCallback(const NAL_USER_CALLBACK &Callback, const char *Message) {
  if (Callback.Function != nullptr) {
    NalDebugPrint(kMaskResetEntry, "%s", Message);
    Callback.Function(Callback.Context);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Handle table and record
// ---------------------------------------------------------------------------

void _NalClearAdapterHandleTable(void) { memset(NalAdapterHandleTable, 0, sizeof(NalAdapterHandleTable)); }

NAL_STATUS _NalAllocateAdapterHandle(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_STRUCTURE **Adapter) {
  if (Adapter == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  *Adapter = nullptr;
  uint32_t entry = NAL_MAX_ADAPTERS;
  for (uint32_t i = 0; i < NAL_MAX_ADAPTERS; i++) {
    if (NalAdapterHandleTable[i] == 0) {
      entry = i;
      break;
    }
  }
  if (entry == NAL_MAX_ADAPTERS) {
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  auto *adapter = static_cast<NAL_ADAPTER_STRUCTURE *>(
      NalAllocateMemory(sizeof(NAL_ADAPTER_STRUCTURE), __FILE__, __LINE__));
  if (adapter == nullptr) {
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  NalAdapterHandleTable[entry] = HandleOf(adapter);
  adapter->PrivateFunctions = static_cast<NAL_ADAPTER_PRIVATE_FUNCTIONS *>(
      NalAllocateMemory(sizeof(NAL_ADAPTER_PRIVATE_FUNCTIONS), __FILE__, __LINE__));
  if (adapter->PrivateFunctions == nullptr) {
    NalAdapterHandleTable[entry] = 0;
    NalFreeMemory(adapter, __FILE__, __LINE__);
    return NAL_RESOURCE_ALLOCATION_FAILED;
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
  return HandleOf(Adapter) | NAL_ADAPTER_HANDLE_TAG;
}

bool _NalIsAdapterHandleValid(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line) {
  if (Handle == 0) {
    return false;
  }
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
  NalDebugPrint(kMaskHandleFault, "%s:%d ERROR - Adapter handle is not valid\n", File, (int)Line);
  return false;
}

NAL_ADAPTER_STRUCTURE *_NalHandleToStructurePointer(NAL_ADAPTER_HANDLE Handle) { return Record(Handle); }

// ---------------------------------------------------------------------------
// Record accessors
// ---------------------------------------------------------------------------

NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle) {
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
  return Transmit == 1 ? Record(Handle)->TransmitResourceMethod : Record(Handle)->ReceiveResourceMethod;
}

NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Parameters == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  memcpy(Record(Handle)->DiagnosticParameters, Parameters, sizeof(Record(Handle)->DiagnosticParameters));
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
  if (Handle == nullptr) {
    NalDebugPrint(kMaskInit, "Returning early, parameter invalid\n");
    return NAL_INVALID_PARAMETER;
  }
  *Handle = 0;
  if ((InitFlags & NAL_INIT_FLAG_TXRX) != 0 && _NalIsDriverlessMode()) {
    NalDebugPrint(kMaskInit, "Adapter cannot be initialized in Driverless Mode and with TX/RX enabled.\n");
    return NAL_CONNECTION_TO_DRIVER_FAILED;
  }

  NAL_DEVICE_LOCATION location = Location;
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
  if (_NalAllocateAdapterHandle(location, &adapter) != NAL_SUCCESS) {
    NalDebugPrint(kMaskInit, "Internal memory structures full, returning early code NAL_NO_SLOT_AVAILABLE\n");
    return NAL_NO_SLOT_AVAILABLE;
  }

  *Handle = HandleOf(adapter);
  adapter->ResetDelay = 0;
  adapter->InitFlags = InitFlags & ~NAL_INIT_FLAG_FORCED_BASE_DRIVER;
  NalDebugPrint(kMaskInit, "InitFlags: 0x%08x\n", adapter->InitFlags);

  adapter->MacType = 0;
  adapter->RegisterSetAddress = 0;
  adapter->RegisterSetPhysicalAddress = 0;
  adapter->IoPortBase = 0;
  adapter->PciXFlag = 0;
  adapter->StateFlag = 0;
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
  if (exclusiveStatus == NAL_NOT_SUPPORTED_IN_CURRENT_MODE) {
    exclusive = false;
  } else if (exclusiveStatus != NAL_SUCCESS) {
    status = exclusiveStatus;
  }
  if (status == NAL_SUCCESS && exclusive) {
    adapter->DriverMode = 1;
    if ((workingFlags & NAL_INIT_FLAG_REFUSE_EXCLUSIVE) != 0 && (InitFlags & NAL_INIT_FLAG_FORCED_BASE_DRIVER) == 0) {
      status = NAL_PCI_MEMORY_EXCLUSIVE;
    }
  }
  NalDebugPrint(kMaskInit, "Driver mode: %s\n", _NalIsDriverlessMode() ? "QV driverless" : "QV driver");
  if (status != NAL_SUCCESS) {
    return status;
  }

  NAL_MODULE_ID module = 0;
  if (!_NalFindModuleForLocation(location, &module)) {
    return NAL_WRONG_MODULE_FOR_DEVICE;
  }
  status = _NalInitializeAdapterByModule(location, &device, Handle, workingFlags, module);
  if (status != NAL_SUCCESS) {
    return status;
  }
  // The family may not hand back another record than the one it was given.
  *Handle = HandleOf(adapter);
  status = _NalUpdateAdapterOs(HandleOf(adapter));
  if (status != NAL_SUCCESS) {
    // The family is up: take it down before the record goes.
    NAL_CALL_SLOT(*Handle, NalReleaseAdapter);
  }
  return status;
}

}  // namespace

NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle,
                                NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(kMaskInitEntry, "Entering NalInitializeAdapter\n");
  NAL_STATUS status = InitializeAdapter(Location, Device, Handle, InitFlags);
  if (status != NAL_SUCCESS && Handle != nullptr) {
    if (*Handle != 0 && NAL_IS_HANDLE_VALID(*Handle)) {
      // A failed opening leaves nothing behind; the family initialiser has
      // undone its own work before failing, so no family release runs here.
      NAL_ADAPTER_STRUCTURE *adapter = Record(*Handle);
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

NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  // The family's answer does not change that the record goes.
  NAL_CALL_SLOT(Handle, NalReleaseAdapter);
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  NalDebugPrint(kMaskRelease, "Starting _NalReleaseAdapterOs\n");
  _NalReleaseAdapterOs(Handle);
  UnlistAndFree(adapter);
  return NAL_SUCCESS;
}

NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalStartAdapter);
  if (status == NAL_SUCCESS) {
    CallUserCallback(Record(Handle)->StartCallback, "Calling user-registered start event callback.\n");
  }
  return status;
}

NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalStopAdapter);
}

namespace {

NAL_STATUS ResetAdapter(NAL_ADAPTER_HANDLE Handle, const char *Name, bool Extended, uint32_t ResetType) {
  NalDebugPrint(kMaskResetEntry, "Entering %s\n", Name);
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status =
      Extended ? NAL_CALL_SLOT(Handle, NalResetAdapterEx, ResetType) : NAL_CALL_SLOT(Handle, NalResetAdapter);
  if (status == NAL_SUCCESS) {
    CallUserCallback(Record(Handle)->ResetCallback, "Calling user-registered reset event callback.\n");
  }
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
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalResetLink, Argument1, Argument2);
  uint32_t delay = Record(Handle)->ResetDelay;
  if (delay != 0) {
    NalDebugPrint(kMaskLink, "Delaying %d milliseconds requested by NalSetResetDelay\n", (int)delay);
    NalDelayMilliseconds(delay);
  }
  return status;
}

NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  Record(Handle)->ResetDelay = Milliseconds;
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// NVM operations
// ---------------------------------------------------------------------------

NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalGetEepromSize, Size);
}

NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadEeprom16, Offset, Value);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kMaskNvm, "Read from word %d failed code %08x %s\n", (int)Offset, status,
                  NalGetStatusText(status, &text));
  } else {
    NalDebugPrint(kMaskNvm, "Read 0x%04x from word 0x%04x\n", *Value, Offset);
  }
  return status;
}

NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr || Count == 0) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadEepromBuffer16, Offset, Count, Buffer);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kMaskNvm, "Read from offset 0x%04x failed code %08x %s", Offset, status,
                  NalGetStatusText(status, &text));
  } else {
    NalDebugPrint(kMaskNvm, "Read %04d words from offset 0x%04x\n", (int)Count, Offset);
  }
  return status;
}

NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteEeprom16, Offset, Value);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kMaskNvm, "Write to word %d failed code %08x %s\n", (int)Offset, status,
                  NalGetStatusText(status, &text));
  } else {
    NalDebugPrint(kMaskNvm, "Wrote 0x%04x to word %d\n", Value, (int)Offset);
  }
  return status;
}

NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr || Count == 0) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteEepromBuffer16, Offset, Count, Buffer);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kMaskNvm, "Write buffer from offset 0x%04x failed code %08x %s", Offset, status,
                  NalGetStatusText(status, &text));
  } else {
    NalDebugPrint(kMaskNvm, "Writen buffer of %04d words from offset 0x%04x\n", (int)Count, Offset);
  }
  return status;
}

NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalUpdateEepromChecksum);
}

NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalVerifyEepromChecksum);
}

NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Checksum == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalCalculateEepromChecksum, Checksum);
}

NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalCalculateEepromSizeWord, Value);
}

NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalUpdateEepromSizeWord, Image, ImageSize, Changed);
}

NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalVerifyEepromSizeWord);
}

NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Image == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteEepromImage, Image, WordCount, KeepFlag, Output);
}

NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                     uint8_t Flag1, uint8_t Flag2, uint16_t *Output) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Image == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteSharedEepromImage, Image, WordCount, Flag1, Flag2, Output);
}

NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (ETrackId == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadETrackId, ETrackId);
  if (status != NAL_SUCCESS) {
    NAL_STATUS_TEXT_BUFFER text;
    NalDebugPrint(kMaskNvm, "Read ETrackId failed code %08x %s\n", status, NalGetStatusText(status, &text));
  } else {
    NalDebugPrint(kMaskNvm, "Read ETrackId: 0x%08x\n", *ETrackId);
  }
  return status;
}

NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalUpdateFirmwareChecksums, Image, ImageSize, 1);
}

NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalUpdateFirmwareChecksums, Image, ImageSize, 0);
}

NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (MacAddress == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadAdapterMacAddress, MacAddress);
}

NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadMacAddressByIndex, Index, Buffer, Size);
}

NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Buffer == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteMacAddressByIndex, Index, Buffer, Size);
}

NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle) {
  // Families without firmware sections answer "Not Implemented" here, which
  // must not keep the NVM checksum from being updated.
  NalUpdateFirmwareChecksums(Handle, nullptr, 0);
  return NalUpdateEepromChecksum(Handle);
}

NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  if (Record(Handle)->EepromInfo.Size == 0) {
    // The family's size operation fills the record as a side effect.
    uint32_t size = 0;
    NalGetEepromSize(Handle, &size);
  }
  return &Record(Handle)->EepromInfo;
}

namespace {
constexpr uint32_t kMacAddressWords = 3;
}

NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (MacAddress == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadMacAddressFromEeprom, Index, MacAddress);
  if (status != NAL_NOT_IMPLEMENTED) {
    return status;
  }
  if (Index == 1) {
    return NAL_FEATURE_NOT_SUPPORTED;
  }
  if (Index != 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  // The first port's address sits in NVM words 0-2, low byte first. A word
  // that cannot be read ends the read: half an address is no address.
  for (uint32_t word = 0; word < kMacAddressWords; word++) {
    uint16_t value = 0;
    status = NalReadEeprom16(Handle, word, &value);
    if (status != NAL_SUCCESS) {
      return status;
    }
    MacAddress[2 * word] = static_cast<uint8_t>(value & 0xFF);
    MacAddress[2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  return NAL_SUCCESS;
}

NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (MacAddress == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteMacAddressToEeprom, Index, MacAddress);
  if (status != NAL_NOT_IMPLEMENTED || Index != 0) {
    return status;
  }
  // Stop at the first word that fails and report it: the caller must learn
  // that the address in the NVM is now partly written.
  for (uint32_t word = 0; word < kMacAddressWords; word++) {
    uint16_t value = static_cast<uint16_t>(MacAddress[2 * word] | (MacAddress[2 * word + 1] << 8));
    status = NalWriteEeprom16(Handle, word, value);
    if (status != NAL_SUCCESS) {
      return status;
    }
  }
  return NAL_SUCCESS;
}

// ---------------------------------------------------------------------------
// Identity and registers
// ---------------------------------------------------------------------------

uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalGetModuleNumber == nullptr) {
    return 0xFFFFFFFFu;
  }
  return Slots(Handle).NalGetModuleNumber(Handle);
}

uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return 0;
  }
  if (Slots(Handle).NalGetLanPort == nullptr) {
    return NalLocationFunction(Record(Handle)->Location.Address);
  }
  return Slots(Handle).NalGetLanPort(Handle);
}

uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalGetMediaType == nullptr) {
    return kMediaTypeNone;
  }
  return Slots(Handle).NalGetMediaType(Handle);
}

NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Mask == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalGetSupportedPhysicalLayer, Mask);
}

NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalSetAdapterLed, On);
}

uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalGetRegisterSetAddress == nullptr) {
    return 0;
  }
  return Slots(Handle).NalGetRegisterSetAddress(Handle, PhysicalAddress);
}

NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadMacRegister32, Offset, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(kMaskRegisterRead, "Read  MAC Register offset 0x%08x = 0x%08x\n", Offset, *Value);
  }
  return status;
}

NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadMacRegister16, Offset, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(kMaskRegisterRead, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", Offset, *Value);
  }
  return status;
}

NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadMacRegister8, Offset, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(kMaskRegisterRead, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, *Value);
  }
  return status;
}

NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteMacRegister32, Offset, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(kMaskRegisterWrite, "Write MAC Register offset 0x%08x = 0x%08x\n", Offset, Value);
  }
  return status;
}

NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalWriteMacRegister16, Offset, Value);
}

NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteMacRegister8, Offset, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(kMaskRegisterWrite, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", Offset, Value);
  }
  return status;
}

NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadIndirectRegister32, Offset, Value);
}

NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteIndirectRegister32, Offset, Value);
}

uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalGetMsiXBarSize == nullptr) {
    return 0;
  }
  return Slots(Handle).NalGetMsiXBarSize(Handle);
}

NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  if (Value == nullptr || static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadMsiXBar32, Index, Value);
}

NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  uint32_t size = NalGetMsiXBarSize(Handle);
  if (size == 0) {
    return NAL_NOT_IMPLEMENTED;
  }
  if (static_cast<uint64_t>(Index) * 4 >= size) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalWriteMsiXBar32, Index, Value);
}

NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadSbIosfRegister, Offset, Target, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyRead, "FAILED to read SB IOSF Register offset 0x%08x\n", Offset);
  } else {
    NalDebugPrint(kMaskPhyRead, "Read SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, *Value);
  }
  return status;
}

NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteSbIosfRegister, Offset, Target, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyWrite, "FAILED to write SB IOSF Register offset 0x%08x\n", Offset);
  } else {
    NalDebugPrint(kMaskPhyWrite, "Written SB IOSF Register offset 0x%08x = 0x%08x\n", Offset, Value);
  }
  return status;
}

NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadAnalogRegister8, Register, Index, Value);
}

NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalWriteAnalogRegister8, Register, Index, Value);
}

bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalIsPciCsrAccessSupported == nullptr) {
    return false;
  }
  return Slots(Handle).NalIsPciCsrAccessSupported(Handle);
}

// ---------------------------------------------------------------------------
// PHY and I2C
// ---------------------------------------------------------------------------

uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalGetPhyAddress == nullptr) {
    return 0xFFFFFFFFu;
  }
  return Slots(Handle).NalGetPhyAddress(Handle);
}

NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalSetPhyAddress, Address);
}

NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  if (!NAL_IS_HANDLE_VALID(Handle) || PhyId == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalGetPhyId, PhyId);
}

NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadPhyRegister16, Register, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyRead, "FAILED to read PHY Register offset 0x%08x\n", Register);
  } else {
    NalDebugPrint(kMaskPhyRead, "Read PHY Register offset 0x%08x = 0x%04x\n", Register, *Value);
  }
  return status;
}

NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReadPhyRegister16Ex, Page, Register, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyRead, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
  } else {
    NalDebugPrint(kMaskPhyRead, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register, *Value);
  }
  return status;
}

NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWritePhyRegister16, Register, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyWrite, "FAILED to Write PHY Register offset 0x%08x\n", Register);
  } else {
    NalDebugPrint(kMaskPhyWrite, "Write PHY Register offset 0x%08x = 0x%04x\n", Register, Value);
  }
  return status;
}

NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWritePhyRegister16Ex, Page, Register, Value);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyWrite, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", Page, Register);
  } else {
    NalDebugPrint(kMaskPhyWrite, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", Page, Register, Value);
  }
  return status;
}

NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalWriteMphyRegister, Register, Value, Flag);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kMaskPhyWrite, "FAILED to Write mPHY Register offset 0x%08x\n", Register);
  } else {
    NalDebugPrint(kMaskPhyWrite, "Write mPHY Register offset 0x%08x = 0x%04x\n", Register, Value);
  }
  return status;
}

NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kMaskEntry, "Enter NalSetMphyGbeMode function\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalSetMphyGbeMode);
}

NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Record(Handle)->PhyInterfaceOwnershipHeld) {
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalAcquirePhyInterfaceOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->PhyInterfaceOwnershipHeld = 1;
  }
  return status;
}

NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!Record(Handle)->PhyInterfaceOwnershipHeld) {
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReleasePhyInterfaceOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->PhyInterfaceOwnershipHeld = 0;
  }
  return status;
}

NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld) {
    NalDebugPrint(kMaskFlash, "Warning! Trying to reacquire PHY FLASH ownership!\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalAcquirePhyFlashOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld = 1;
  }
  return status;
}

NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (!Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld) {
    NalDebugPrint(kMaskFlash, "Warning! Trying to release FLASH ownership that was not acquired!\n");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = NAL_CALL_SLOT(Handle, NalReleasePhyFlashOwnership);
  if (status == NAL_SUCCESS) {
    Record(Handle)->ExternalPhy.PhyFlashOwnershipHeld = 0;
  }
  return status;
}

NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Mode == nullptr) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalGetFecMode, Mode);
}

NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadI2CEeprom8, Address, Value);
}

NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadI2CByte, Device, Register, Value);
}

NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Value == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReadI2CCombined, Register, Value, DeviceAddress);
}

NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalWriteI2CCombined, Register, Value, DeviceAddress);
}

// ---------------------------------------------------------------------------
// Admin and control queues
// ---------------------------------------------------------------------------

NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (RingLength == 0) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalInitializeAdminQ, RingLength);
}

NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalShutdownAdminQ);
}

NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                            uint32_t DataSize, uint8_t WithCookie) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Descriptor == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalSendAdminQCmd, Descriptor, DescriptorSize, Data, DataSize, WithCookie);
}

NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalCleanAdminQ);
}

NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data,
                               uint32_t DataSize, uint32_t *Pending) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Descriptor == nullptr || DescriptorSize == 0 || (Data != nullptr && DataSize == 0)) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReceiveAdminQCmd, Descriptor, DescriptorSize, Data, DataSize, Pending);
}

NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (RingLength == 0) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalInitializeControlQ, QueueType, RingLength);
}

NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalShutdownControlQ, QueueType);
}

NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                              uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Descriptor == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalSendControlQCmd, QueueType, Descriptor, DescriptorSize, Data, DataSize, WithCookie);
}

NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalCleanControlQ, QueueType);
}

NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor,
                                 uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Descriptor == nullptr || DescriptorSize == 0 || (Data != nullptr && DataSize == 0)) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalReceiveControlQCmd, QueueType, Descriptor, DescriptorSize, Data, DataSize, Pending);
}

bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalIsControlQSupported == nullptr) {
    return false;
  }
  return Slots(Handle).NalIsControlQSupported(Handle, QueueType);
}

// ---------------------------------------------------------------------------
// Link
// ---------------------------------------------------------------------------

NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (LinkState == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalGetLinkState, LinkState);
}

NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (LinkSettings == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  return NAL_CALL_SLOT(Handle, NalGetLinkSettings, LinkSettings);
}

NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Capabilities == nullptr) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalGetLinkCapabilities, Capabilities);
}

bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle) || Slots(Handle).NalIsLinkStateChanged == nullptr) {
    return false;
  }
  return Slots(Handle).NalIsLinkStateChanged(Handle);
}

namespace {

constexpr uint32_t kLinkModeEntries = 128;
constexpr uint32_t kLinkModeTextSize = 128;

struct LinkModeEntry {
  uint8_t Used;
  uint32_t Code;
  char Text[kLinkModeTextSize];
};

constinit LinkModeEntry gLinkModes[kLinkModeEntries] = {};

constexpr uint32_t kLinkModeUnknown = 0;
constexpr uint32_t kLinkModeFiber = 1;
constexpr uint32_t kLinkModeCopper = 2;
constexpr uint32_t kLinkModeSerDes = 4;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaSerDes = 3;

}  // namespace

uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text) {
  for (uint32_t i = 0; i < kLinkModeEntries; i++) {
    if (gLinkModes[i].Used && gLinkModes[i].Code == Code) {
      return Code;
    }
  }
  for (uint32_t i = 0; i < kLinkModeEntries; i++) {
    if (!gLinkModes[i].Used) {
      gLinkModes[i].Used = 1;
      gLinkModes[i].Code = Code;
      gLinkModes[i].Text[0] = '\0';
      if (Text != nullptr) {
        strncpy(gLinkModes[i].Text, Text, kLinkModeTextSize - 1);
        gLinkModes[i].Text[kLinkModeTextSize - 1] = '\0';
      }
      break;
    }
  }
  return Code;
}

uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  NalRegisterLinkMode(kLinkModeUnknown, "Unknown");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return kLinkModeUnknown;
  }
  uint32_t mode = Slots(Handle).NalGetLinkMode != nullptr ? Slots(Handle).NalGetLinkMode(Handle) : kLinkModeUnknown;
  if (mode != kLinkModeUnknown) {
    return mode;
  }
  switch (NalGetMediaType(Handle)) {
    case kMediaCopper:
      return NalRegisterLinkMode(kLinkModeCopper, "Copper");
    case kMediaFiber:
      return NalRegisterLinkMode(kLinkModeFiber, "Fiber");
    case kMediaSerDes:
      return NalRegisterLinkMode(kLinkModeSerDes, "SerDes");
    default:
      return kLinkModeUnknown;
  }
}

NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalRestartPhyLink);
}

NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  return NAL_CALL_SLOT(Handle, NalClearMacControlBit);
}

// ---------------------------------------------------------------------------
// DMA memory for an adapter
// ---------------------------------------------------------------------------

namespace {
constinit uint32_t gLastDmaAllocationLine = 0;
}

void *NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment,
                                 uint64_t *PhysicalAddress, const char *File, uint32_t Line) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return nullptr;
  }
  if (Line != gLastDmaAllocationLine) {
    NalDebugPrint(kMaskDma, "Device DMA memory allocation called from file %s line %d\n", File ? File : "",
                  (int)Line);
    gLastDmaAllocationLine = Line;
  }
  NAL_PHYSICAL_ADDRESS device = 0;
  void *address = _NalAllocateDeviceDmaMemoryOs(Handle, Size, Alignment, PhysicalAddress ? &device : nullptr);
  if (address == nullptr) {
    NalDebugPrint(kMaskDma, "Allocation failed\n");
    return nullptr;
  }
  if (PhysicalAddress != nullptr) {
    *PhysicalAddress = device;
  }
  NalDebugPrint(kMaskDma, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d\n",
                (uint32_t)(device >> 32), (uint32_t)device, address, (int)Size, (int)Alignment);
  return address;
}

void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line) {
  if (Handle == 0 || Address == nullptr) {
    return;
  }
  NalDebugPrint(kMaskDma, "File %s, Line %d, Freeing virtual address %p\n", File ? File : "", (int)Line, Address);
  _NalFreeDeviceDmaMemoryOs(Handle, Address);
}
