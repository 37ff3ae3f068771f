// State of the OS layer shared by its source files (one instance per process,
// constant-initialised: no run-time constructor).
#pragma once

#include "src/efi2/nalos.h"

typedef struct {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge;
  uint16_t HighestBus;
  uint16_t LowestBus;
  uint32_t Segment;
} NAL_OS_ROOT_BRIDGE;

// The twelve platform accessors, bound at start-up to one firmware path.
typedef struct {
  uint8_t (*ReadPort8)(NAL_IO_ADDRESS);
  uint16_t (*ReadPort16)(NAL_IO_ADDRESS);
  uint32_t (*ReadPort32)(NAL_IO_ADDRESS);
  bool (*WritePort8)(NAL_IO_ADDRESS, uint8_t);
  bool (*WritePort16)(NAL_IO_ADDRESS, uint16_t);
  bool (*WritePort32)(NAL_IO_ADDRESS, uint32_t);
  uint8_t (*ReadMemory8)(NAL_PHYSICAL_ADDRESS);
  uint16_t (*ReadMemory16)(NAL_PHYSICAL_ADDRESS);
  uint32_t (*ReadMemory32)(NAL_PHYSICAL_ADDRESS);
  bool (*WriteMemory8)(NAL_PHYSICAL_ADDRESS, uint8_t);
  bool (*WriteMemory16)(NAL_PHYSICAL_ADDRESS, uint16_t);
  bool (*WriteMemory32)(NAL_PHYSICAL_ADDRESS, uint32_t);
} NAL_OS_PLATFORM_ACCESSORS;

// The twelve adapter accessors, bound each time an OS record is set up.
typedef struct {
  uint8_t (*ReadPort8)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS);
  uint16_t (*ReadPort16)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS);
  uint32_t (*ReadPort32)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS);
  bool (*WritePort8)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS, uint8_t);
  bool (*WritePort16)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS, uint16_t);
  bool (*WritePort32)(NAL_ADAPTER_HANDLE, NAL_IO_ADDRESS, uint32_t);
  uint8_t (*ReadMemory8)(NAL_ADAPTER_HANDLE, uint64_t);
  uint16_t (*ReadMemory16)(NAL_ADAPTER_HANDLE, uint64_t);
  uint32_t (*ReadMemory32)(NAL_ADAPTER_HANDLE, uint64_t);
  bool (*WriteMemory8)(NAL_ADAPTER_HANDLE, uint64_t, uint8_t);
  bool (*WriteMemory16)(NAL_ADAPTER_HANDLE, uint64_t, uint16_t);
  bool (*WriteMemory32)(NAL_ADAPTER_HANDLE, uint64_t, uint32_t);
} NAL_OS_ADAPTER_ACCESSORS;

typedef struct {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  uint32_t FirmwareRevision;
  EFI_DEVICE_IO_PROTOCOL *DeviceIo;
  NAL_OS_ROOT_BRIDGE *RootBridges;
  uint64_t RootBridgeCount;
  uint16_t CurrentRootBridge;
  NAL_OS_PLATFORM_ACCESSORS Platform;
  NAL_OS_ADAPTER_ACCESSORS Adapter;
  uint64_t TicksPerMicrosecond;
} NAL_OS_STATE;

extern constinit NAL_OS_STATE NalOsState;

// ---- Accessors of a firmware path that cannot be reached: reads answer all
// ---- ones, writes fail. The platform's and the adapter's tables hold the
// ---- same twelve slots (ports, then memory; reads, then writes; 8, 16 and 32
// ---- bits), so one table serves both; the slots' own types pick the
// ---- arguments.
template <typename T, typename... Where>
T _NalFailingRead(Where...) {
  return (T) ~(T)0;
}

template <typename... Where>
bool _NalFailingWrite(Where...) {
  return false;
}

template <typename Accessors>
constexpr Accessors _NalFailingAccessors(void) {
  return {
      _NalFailingRead<uint8_t>,  _NalFailingRead<uint16_t>, _NalFailingRead<uint32_t>, _NalFailingWrite,
      _NalFailingWrite,          _NalFailingWrite,          _NalFailingRead<uint8_t>,  _NalFailingRead<uint16_t>,
      _NalFailingRead<uint32_t>, _NalFailingWrite,          _NalFailingWrite,          _NalFailingWrite,
  };
}

// ---- One access through a Device I/O interface (firmware older than EFI
// ---- 1.10), for the platform-wide one and for an adapter's own. A missing
// ---- interface or slot, or a failing call, reads all ones and fails a write.
template <typename T>
T _NalDeviceIoAccessRead(EFI_DEVICE_IO_PROTOCOL *DeviceIo, bool Io, uint32_t Width, uint64_t Address) {
  T value = (T) ~(T)0;
  if (DeviceIo == NULL) return value;
  EFI_IO_ACCESS *access = Io ? &DeviceIo->Io : &DeviceIo->Mem;
  if (access->Read == NULL || EFI_ERROR(access->Read(DeviceIo, Width, Address, 1, &value))) return (T) ~(T)0;
  return value;
}

template <typename T>
bool _NalDeviceIoAccessWrite(EFI_DEVICE_IO_PROTOCOL *DeviceIo, bool Io, uint32_t Width, uint64_t Address, T Value) {
  if (DeviceIo == NULL) return false;
  EFI_IO_ACCESS *access = Io ? &DeviceIo->Io : &DeviceIo->Mem;
  return access->Write != NULL && !EFI_ERROR(access->Write(DeviceIo, Width, Address, 1, &Value));
}

// Firmware older than EFI 1.10 reaches the platform through Device I/O.
constexpr uint32_t NAL_OS_ROOT_BRIDGE_MIN_REVISION = 0x1000Au;

inline EFI_BOOT_SERVICES *_NalBootServices(void) {
  return NalOsState.SystemTable != NULL ? NalOsState.SystemTable->BootServices : NULL;
}

// Start-up resets owned by the other files of the layer.
void _NalResetDmaMemoryTable(void);    // every DMA row unused
void _NalResetAdapterAccessors(void);  // adapter accessors back to the failing ones
void _NalResetDebugTimeStamp(void);    // the log's first time stamp forgotten
