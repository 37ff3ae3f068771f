// Placeholder bodies of the OS layer, replaced file by file by the real ones.
#include "nalos.h"

// Gives OS layer functions fixed answers, so that their callers link without reaching firmware or
// hardware. No body reads a parameter, writes through an output pointer, keeps state or calls
// another, so the order of calls does not matter. Status functions answer NAL_NOT_IMPLEMENTED,
// except the three debug prints, which answer NAL_SUCCESS; other results are 0, false or NULL. A
// caller must therefore test the answer before it uses an output variable, which still holds its
// earlier content. A program may hold just one body of each function, so a body here must go when
// another file defining it is linked.
uint8_t _NalRootBridgeReadPort8(NAL_IO_ADDRESS Port) { return 0; }
uint16_t _NalRootBridgeReadPort16(NAL_IO_ADDRESS Port) { return 0; }
uint32_t _NalRootBridgeReadPort32(NAL_IO_ADDRESS Port) { return 0; }
// False is the header's failure answer for a write, so a caller that tests it learns that Value
// did not reach the port.
bool _NalRootBridgeWritePort8(NAL_IO_ADDRESS Port, uint8_t Value) { return false; }
bool _NalRootBridgeWritePort16(NAL_IO_ADDRESS Port, uint16_t Value) { return false; }
bool _NalRootBridgeWritePort32(NAL_IO_ADDRESS Port, uint32_t Value) { return false; }
// A read has no status beside its value, so the 0 reaches the caller like data from memory.
uint8_t _NalRootBridgeReadMemory8(NAL_PHYSICAL_ADDRESS Address) { return 0; }
uint16_t _NalRootBridgeReadMemory16(NAL_PHYSICAL_ADDRESS Address) { return 0; }
uint32_t _NalRootBridgeReadMemory32(NAL_PHYSICAL_ADDRESS Address) { return 0; }
bool _NalRootBridgeWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value) { return false; }
bool _NalRootBridgeWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value) { return false; }
bool _NalRootBridgeWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) { return false; }
uint8_t _NalDeviceIoReadPort8(NAL_IO_ADDRESS Port) { return 0; }
uint16_t _NalDeviceIoReadPort16(NAL_IO_ADDRESS Port) { return 0; }
uint32_t _NalDeviceIoReadPort32(NAL_IO_ADDRESS Port) { return 0; }
bool _NalDeviceIoWritePort8(NAL_IO_ADDRESS Port, uint8_t Value) { return false; }
bool _NalDeviceIoWritePort16(NAL_IO_ADDRESS Port, uint16_t Value) { return false; }
bool _NalDeviceIoWritePort32(NAL_IO_ADDRESS Port, uint32_t Value) { return false; }
uint8_t _NalDeviceIoReadMemory8(NAL_PHYSICAL_ADDRESS Address) { return 0; }
uint16_t _NalDeviceIoReadMemory16(NAL_PHYSICAL_ADDRESS Address) { return 0; }
uint32_t _NalDeviceIoReadMemory32(NAL_PHYSICAL_ADDRESS Address) { return 0; }
bool _NalDeviceIoWriteMemory8(NAL_PHYSICAL_ADDRESS Address, uint8_t Value) { return false; }
bool _NalDeviceIoWriteMemory16(NAL_PHYSICAL_ADDRESS Address, uint16_t Value) { return false; }
bool _NalDeviceIoWriteMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) { return false; }
uint32_t NalReadPhysicalMemory32(NAL_PHYSICAL_ADDRESS Address) { return 0; }
bool NalWritePhysicalMemory32(NAL_PHYSICAL_ADDRESS Address, uint32_t Value) { return false; }
// Both outputs keep what the caller put there: variables preset to 0 and 255 still read 0 and 255
// afterwards, and variables without a preset stay undefined.
void _NalGetRootBridgeBusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge, uint16_t *LowestBus, uint16_t *HighestBus) {  }
// NULL is also the header's answer for a configuration table without an RSDP, so callers see a
// platform without ACPI tables.
void * _NalFindAcpiRsdpInConfigTable(void) { return NULL; }
// Success lets a caller pass this status on without a dropped message looking like a failure. The
// variable arguments are not fetched, so no va_start and va_end pair is needed, but the caller
// still evaluates each argument expression.
NAL_STATUS NalDebugPrint(NAL_DEBUG_MASK Mask, const char *Format, ...) { return NAL_SUCCESS; }
NAL_STATUS NalDebugPrintFunctionLine(NAL_DEBUG_MASK Mask, const char *Function, uint32_t Line, const char *Format, ...) { return NAL_SUCCESS; }
NAL_STATUS NalDebugPrintUnprefixed(const char *Format, ...) { return NAL_SUCCESS; }
// Level is not written. A caller that later hands it to NalPopDebugMaskIfEnabled must give it a
// value first.
NAL_STATUS NalPushDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, NAL_DEBUG_MASK Mask, uint32_t *Level, uint32_t CombineFlag) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalPopDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, uint32_t Level) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalPushDebugMask(NAL_DEBUG_MASK Mask) { return NAL_NOT_IMPLEMENTED; }
// There is no stack behind this: after a push of 0x10 the pop still answers 0, so the result
// cannot serve to restore a mask.
NAL_DEBUG_MASK _NalPopDebugMask(void) { return 0; }
// False goes with an untouched *Mask, so the mask may be used only after a true answer.
bool _NalGetDebugMaskFromEnvironment(NAL_DEBUG_MASK *Mask) { return false; }
NAL_STATUS _NalOpenDebugLog(void) { return NAL_NOT_IMPLEMENTED; }
void _NalEnableDebugLog(NAL_DEBUG_MASK Mask) {  }
NAL_STATUS _NalCloseDebugLog(void) { return NAL_NOT_IMPLEMENTED; }
void _NalPrintEnvironmentInfo(void) {  }
// Test the result before printing or measuring it; strlen on NULL is undefined.
const char * NalGetOsTypeName(uint32_t OsType) { return NULL; }
// NULL is how fopen reports failure too, so the usual check covers it. There is no stream to
// close, and fclose must not be given this result.
FILE * NalOpenFile(const char *Name, const char *Mode) { return NULL; }
// Returns at once, so a loop that waits 10 times 100 ms for hardware uses up its tries with almost
// no time passing.
void NalDelayMilliseconds(uint32_t Milliseconds) {  }
void NalDelayMicroseconds(uint32_t Microseconds) {  }
// Time stands still here: the difference of two stamps is 0, and a loop that waits for the stamp
// to exceed an earlier one does not end.
uint64_t NalReadTimeStamp(void) { return 0; }
// A deadline of 50 ms becomes 0 + 50 * 0 = 0, so a test for "now >= deadline" holds at once. The
// rate must not be used as a divisor without a check for 0.
uint64_t NalGetTimeStampTicksPerMillisecond(void) { return 0; }
// Leaves NalOsState alone; the rate reported above is fixed and does not depend on this call.
void _NalCalibrateTimeStamp(void) {  }
// The status is the one the header gives for a platform without a base driver. Buffer is not
// filled, so its content means nothing after the call.
NAL_STATUS _NalBaseDriverReadFlashEx(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, void *Buffer) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverReceiveDescriptor(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverSendCommand(NAL_ADAPTER_HANDLE Handle, void *Command, uint32_t Size) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
// Text does not even receive a terminator; print it only after a success status.
NAL_STATUS NalGetBaseDriverVersionById(uint32_t DriverId, char *Text, uint32_t TextSize) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverReadFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBaseDriverWriteFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) { return NAL_NOT_IMPLEMENTED; }
// Agrees with the header's fixed answer for this platform.
bool _NalIsQvDriverVersionCorrect(void) { return false; }
// *Count keeps its input value: a capacity of 32 still reads 32 and is not a number of functions
// found. Test the status before looping up to it.
NAL_STATUS NalScanPciBus(NAL_DEVICE_LOCATION *Locations, uint32_t *Count) { return NAL_NOT_IMPLEMENTED; }
// Does not go through NalScanPciBus. The 0 is the header's failure answer and also looks like an
// empty bus, so a loop over the count does nothing.
uint32_t NalGetPciDeviceCount(void) { return 0; }
NAL_STATUS _NalScanPciIoHandles(NAL_DEVICE_LOCATION *Locations, uint32_t *Count) { return NAL_NOT_IMPLEMENTED; }
// Device is not cleared, so a record reused from an earlier call still shows the earlier adapter.
NAL_STATUS NalGetDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBuildDeviceInformation(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device) { return NAL_NOT_IMPLEMENTED; }
// The header uses 0 for "no such BAR", so check it before adding an offset: 0 + 0x100 would look
// like a usable address.
uint64_t NalGetDeviceBarAddress(const NAL_DEVICE *Device, uint32_t Index, uint32_t Type) { return 0; }
// Each device is turned down whatever its record holds, so a caller that filters with this ends up
// with an empty list.
bool NalIsNalDevice(const NAL_DEVICE *Device) { return false; }
bool NalIsNalDeviceLocation(NAL_DEVICE_LOCATION Location) { return false; }
NAL_STATUS NalGetPciDeviceFromNalDevice(const NAL_DEVICE *Device, PCI_DEVICE *PciDevice) { return NAL_NOT_IMPLEMENTED; }
// Location is not copied to Resolved, so the caller must keep using its own location after the
// failure.
NAL_STATUS NalResolveDeviceLocation(const NAL_DEVICE_LOCATION *Location, NAL_DEVICE_LOCATION *Resolved) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalFindScannedLocation(uint32_t Address, NAL_DEVICE_LOCATION *Location) { return NAL_NOT_IMPLEMENTED; }
// *Value is not set to all ones, so a check for an absent device must look at the status; the
// value would only show the caller's own preset.
NAL_STATUS NalReadPciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePciConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
// The mask is not applied either, so bytes that are not enabled are not cleared in *Value.
NAL_STATUS NalReadPciConfigDwordMasked(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePciConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
// With no status and an untouched Buffer, a caller cannot tell from the call that nothing was
// read. Filling Buffer with a known pattern beforehand makes it visible.
void NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) {  }
// An *Index preset to 0 would look like the first root bridge, so only the status tells whether a
// bridge was found.
NAL_STATUS _NalGetRootBridgeIndex(uint32_t Segment, uint32_t Bus, uint32_t *Index) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalReadPciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalWritePciConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalWritePciConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t ByteEnableMask, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
void _NalReadPciConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) {  }
// The extended accessors from here on answer alike for each offset, so an offset in the first 256
// bytes gets no other treatment than one above them.
NAL_STATUS NalReadPciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePciExConfigDword(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalWritePciExConfig32(NAL_DEVICE_LOCATION Location, uint32_t DwordIndex, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPciExConfigBytes(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPciExConfigspace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, void *Buffer) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePciExConfigWord(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePCiExConfigSpace(NAL_DEVICE_LOCATION Location, uint32_t ByteOffset, uint32_t Length, const void *Buffer) { return NAL_NOT_IMPLEMENTED; }
// Buffer keeps its old contents, which for 1024 dwords is 4096 bytes the caller must not take for
// configuration data.
NAL_STATUS _NalReadPciExConfigDwords(NAL_DEVICE_LOCATION Location, uint32_t *Buffer, uint32_t DwordCount) { return NAL_NOT_IMPLEMENTED; }
// *Address stays unset and must not be mapped or read after this status.
NAL_STATUS _NalGetPciExpressConfigAddress(NAL_DEVICE_LOCATION Location, NAL_PHYSICAL_ADDRESS *Address) { return NAL_NOT_IMPLEMENTED; }
// NULL reads as "capability absent". *Offset is not written, so decide by the pointer and not by
// the offset.
uint8_t * _NalFindPciCapability(uint8_t *ConfigurationImage, uint8_t CapabilityId, uint32_t *Offset) { return NULL; }
// No OS record is created and the adapter's fields stay as they were, so nothing from this call
// needs releasing.
NAL_STATUS _NalInitializeAdapterOs(NAL_DEVICE_LOCATION Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE Adapter, NAL_INIT_FLAGS InitFlags) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalUpdateAdapterOs(NAL_ADAPTER_HANDLE Adapter) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalReleaseAdapterOs(NAL_ADAPTER_HANDLE Adapter) { return NAL_NOT_IMPLEMENTED; }
// The PciIo field of OsData keeps its earlier value, so the status must be tested before calling
// through it.
NAL_STATUS _NalBindPciIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalBindDeviceIoProtocol(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_OS_DATA *OsData) { return NAL_NOT_IMPLEMENTED; }
// Stop is not looked at: the answer is the same for stopping and starting, and no driver changes
// state.
NAL_STATUS _NalStopStartNetworkDrivers(EFI_HANDLE ImageHandle, bool Stop) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalStopNetworkDrivers(NAL_ADAPTER_HANDLE Adapter) { return NAL_NOT_IMPLEMENTED; }
uint8_t _NalPciIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint16_t _NalPciIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint32_t _NalPciIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
// The write variants report failure while the reads beside them give a plain 0, so only a write
// shows a caller that the adapter was not reached.
bool _NalPciIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) { return false; }
bool _NalPciIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) { return false; }
bool _NalPciIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) { return false; }
uint8_t _NalPciIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint16_t _NalPciIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint32_t _NalPciIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
bool _NalPciIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) { return false; }
bool _NalPciIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) { return false; }
bool _NalPciIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) { return false; }
uint8_t _NalDeviceIoReadAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint16_t _NalDeviceIoReadAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint32_t _NalDeviceIoReadAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
bool _NalDeviceIoWriteAdapterPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) { return false; }
bool _NalDeviceIoWriteAdapterPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) { return false; }
bool _NalDeviceIoWriteAdapterPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) { return false; }
uint8_t _NalDeviceIoReadAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint16_t _NalDeviceIoReadAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint32_t _NalDeviceIoReadAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
bool _NalDeviceIoWriteAdapterMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) { return false; }
bool _NalDeviceIoWriteAdapterMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) { return false; }
bool _NalDeviceIoWriteAdapterMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) { return false; }
// The header also gives 0 for port reads when port I/O is not allowed, so callers see that case
// here.
uint8_t NalReadPort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint16_t NalReadPort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
uint32_t NalReadPort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port) { return 0; }
bool NalWritePort8(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint8_t Value) { return false; }
bool NalWritePort16(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint16_t Value) { return false; }
bool NalWritePort32(NAL_ADAPTER_HANDLE Handle, NAL_IO_ADDRESS Port, uint32_t Value) { return false; }
// A poll for a set bit does not succeed, since 0 & 1 is 0, while a poll for a cleared bit succeeds
// at its first read.
uint8_t NalReadMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint16_t NalReadMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
uint32_t NalReadMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address) { return 0; }
bool NalWriteMappedMemory8(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint8_t Value) { return false; }
bool NalWriteMappedMemory16(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint16_t Value) { return false; }
// Nothing is remembered between calls: reading 0, setting bit 2 and writing 4 returns false, and
// the next read gives 0 again.
bool NalWriteMappedMemory32(NAL_ADAPTER_HANDLE Handle, uint64_t Address, uint32_t Value) { return false; }
// Test the host pointer first: *DeviceAddress is not written on this path and must not be
// programmed into a device.
void * _NalAllocateDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment, NAL_PHYSICAL_ADDRESS *DeviceAddress) { return NULL; }
// Matches the allocator above, which hands out no block, so there is nothing to give back.
void _NalFreeDeviceDmaMemoryOs(NAL_ADAPTER_HANDLE Handle, void *Address) {  }
// The header's answer for an address outside a mapped DMA block, which fits here because no block
// exists.
NAL_PHYSICAL_ADDRESS NalGetPhysicalAddress(const void *Address) { return 0; }
NAL_STATUS _NalIsPciMemoryExclusiveOs(const NAL_DEVICE *Device, bool *Exclusive) { return NAL_NOT_IMPLEMENTED; }
// Present is an output like the others and stays unwritten, so test the status before reading it
// as yes or no.
NAL_STATUS _NalGenericGetMsiCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *CapabilityOffset, uint8_t *Present) { return NAL_NOT_IMPLEMENTED; }
// None of the five outputs is set, so a table address must not be built from TableBarAddress and
// TableOffset after this status.
NAL_STATUS _NalGenericGetMsiXCapability(NAL_ADAPTER_HANDLE Handle, uint32_t *VectorMask, uint64_t *TableBarAddress, uint32_t *TableOffset, uint32_t *CapabilityOffset, uint8_t *Present) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalGenericReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalGenericWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t DwordIndex, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
// *Value keeps its old content, so a read, change and write sequence must stop at the failed read.
NAL_STATUS _NalGenericReadPhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS _NalGenericWritePhyRegisterPage16(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }

