// Stub bodies: replaced by the real operations as they land.
#include "device_i.h"

NAL_ADAPTER_HANDLE NalAdapterHandleTable[NAL_MAX_ADAPTERS];

NAL_STATUS _NalAllocateAdapterHandle(NAL_DEVICE_LOCATION Location, NAL_ADAPTER_STRUCTURE **Adapter) { return NAL_NOT_IMPLEMENTED; }
void _NalClearAdapterFunctions(NAL_ADAPTER_STRUCTURE *Adapter) {}
uint64_t _NalMakeAdapterHandleTag(NAL_ADAPTER_STRUCTURE *Adapter) { return 0; }
bool _NalIsAdapterHandleValid(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line) { return false; }
bool _NalCheckAdapterHandleTag(NAL_ADAPTER_HANDLE Handle, const char *File, uint32_t Line) { return false; }
NAL_ADAPTER_STRUCTURE * _NalHandleToStructurePointer(NAL_ADAPTER_HANDLE Handle) { return nullptr; }
void _NalClearAdapterHandleTable(void) {}
NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle) { return 0; }
void * NalGetAdapterInterface(NAL_ADAPTER_HANDLE Handle) { return nullptr; }
void NalSetAdapterContext(NAL_ADAPTER_HANDLE Handle, void *Context) {}
NAL_STATUS NalGetAdapterDeviceIds(NAL_ADAPTER_HANDLE Handle, NAL_DEVICE_IDS *DeviceIds) { return NAL_NOT_IMPLEMENTED; }
uint32_t NalGetResourceCalculationMethod(NAL_ADAPTER_HANDLE Handle, uint8_t Transmit) { return 0; }
NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters) { return NAL_NOT_IMPLEMENTED; }
uint8_t _NalGetSbIosfAccessFlag(NAL_ADAPTER_HANDLE Handle) { return 0; }
NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle, NAL_INIT_FLAGS InitFlags) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalResetAdapter(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag, uint16_t *Output) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t Flag1, uint8_t Flag2, uint16_t *Output) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_EEPROM_INFO * NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle) { return nullptr; }
NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress) { return NAL_NOT_IMPLEMENTED; }
uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle) { return 0; }
uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle) { return 0; }
uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle) { return 0; }
NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On) { return NAL_NOT_IMPLEMENTED; }
uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) { return 0; }
NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) { return 0; }
NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value) { return NAL_NOT_IMPLEMENTED; }
bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle) { return false; }
uint32_t NalGetPhyAddress(NAL_ADAPTER_HANDLE Handle) { return 0; }
NAL_STATUS NalSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalSetMphyGbeMode(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value, uint8_t DeviceAddress) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value, uint8_t DeviceAddress) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalInitializeAdminQ(NAL_ADAPTER_HANDLE Handle, uint32_t RingLength) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalShutdownAdminQ(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalSendAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalCleanAdminQ(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReceiveAdminQCmd(NAL_ADAPTER_HANDLE Handle, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalInitializeControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, uint32_t RingLength) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalShutdownControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalSendControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint8_t WithCookie) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalCleanControlQ(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReceiveControlQCmd(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType, void *Descriptor, uint32_t DescriptorSize, void *Data, uint32_t DataSize, uint32_t *Pending) { return NAL_NOT_IMPLEMENTED; }
bool NalIsControlQSupported(NAL_ADAPTER_HANDLE Handle, uint32_t QueueType) { return false; }
NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) { return NAL_NOT_IMPLEMENTED; }
bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle) { return false; }
uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text) { return 0; }
uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle) { return 0; }
NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode) { return NAL_NOT_IMPLEMENTED; }
NAL_STATUS NalReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle) { return NAL_NOT_IMPLEMENTED; }
uint32_t NalGetFlashMode(NAL_ADAPTER_HANDLE Handle) { return 0; }
void * NalAllocateDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, uint32_t Size, uint32_t Alignment, uint64_t *PhysicalAddress, const char *File, uint32_t Line) { return nullptr; }
void NalFreeDeviceDmaMemory(NAL_ADAPTER_HANDLE Handle, void *Address, const char *File, uint32_t Line) {}
