// The device API: the operations a caller runs on an opened adapter through
// its NAL_ADAPTER_HANDLE. Each reaches the family module through the adapter
// record's operation slots (src/adapter_i.h, which callers above the NAL
// never include); an empty slot answers NAL_NOT_IMPLEMENTED.
#pragma once

#include "src/device_types.h"

// ---- Record accessors ------------------------------------------------------
NAL_MAC_TYPE NalGetMacType(NAL_ADAPTER_HANDLE Handle);
void *NalGetAdapterInterface(NAL_ADAPTER_HANDLE Handle);
void NalSetAdapterContext(NAL_ADAPTER_HANDLE Handle, void *Context);
NAL_STATUS NalGetAdapterDeviceIds(NAL_ADAPTER_HANDLE Handle, NAL_DEVICE_IDS *DeviceIds);
uint32_t NalGetResourceCalculationMethod(NAL_ADAPTER_HANDLE Handle, uint8_t Transmit);
NAL_STATUS NalSetDiagnosticParameters(NAL_ADAPTER_HANDLE Handle, const uint32_t *Parameters);

// ---- Initialisation, release and lifecycle ----------------------------------
// Device may be NULL, a NAL_DEVICE or a PCI_DEVICE image. On every failure the
// handle written back is 0.
NAL_STATUS NalInitializeAdapter(NAL_DEVICE_LOCATION Location, void *Device, NAL_ADAPTER_HANDLE *Handle,
                                NAL_INIT_FLAGS InitFlags);
NAL_STATUS NalReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalResetAdapterEx(NAL_ADAPTER_HANDLE Handle, uint32_t ResetType);
NAL_STATUS NalResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Argument1, uint64_t Argument2);
NAL_STATUS NalSetResetDelay(NAL_ADAPTER_HANDLE Handle, uint32_t Milliseconds);

// ---- NVM operations ------------------------------------------------------------
// Offsets and counts are in 16-bit words.
NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer);
NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle);
// The words as the NVM keeps them across a power cycle: on an NVM written in
// place (an EEPROM) the words themselves; on a shadow RAM with a commit the
// committed copy, read from the flash through the family's own path, never
// from the shadow RAM. A copy that cannot be read answers the read's status;
// "Not Implemented" (an empty slot) is never a copy.
NAL_STATUS NalReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS NalVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS NalCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS NalUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize, uint8_t *Changed);
NAL_STATUS NalVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t KeepFlag,
                               uint16_t *Output);
NAL_STATUS NalWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                     uint8_t Flag1, uint8_t Flag2, uint16_t *Output);
NAL_STATUS NalReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS NalUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalVerifyFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize);
NAL_STATUS NalReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS NalReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *Buffer, uint32_t Size);
NAL_STATUS NalUpdateAllEepromChecksums(NAL_ADAPTER_HANDLE Handle);
NAL_EEPROM_INFO *NalGetEepromInfo(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
NAL_STATUS NalWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const uint8_t *MacAddress);

// ---- Identity and registers ---------------------------------------------------
uint32_t NalGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetLanPort(NAL_ADAPTER_HANDLE Handle);
uint32_t NalGetMediaType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask);
NAL_STATUS NalSetAdapterLed(NAL_ADAPTER_HANDLE Handle, bool On);
uint64_t NalGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
NAL_STATUS NalReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalReadMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS NalReadMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS NalWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS NalWriteMacRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS NalWriteMacRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS NalReadIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS NalWriteIndirectRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint32_t NalGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS NalWriteMsiXBar32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS NalReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value);
NAL_STATUS NalWriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value);
NAL_STATUS NalReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t *Value);
NAL_STATUS NalWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Index, uint8_t Value);
bool NalIsPciCsrAccessSupported(NAL_ADAPTER_HANDLE Handle);

// The device API beyond the record and the NVM, one header per seam; kept
// here too so that a family module sees the whole API through one include.
#include "src/device_adminq.h"
#include "src/device_dma.h"
#include "src/device_filter.h"
#include "src/device_firmware.h"
#include "src/device_flash.h"
#include "src/device_link.h"
#include "src/device_offload.h"
#include "src/device_phy.h"
#include "src/device_phystore.h"
#include "src/device_power.h"
#include "src/device_queue.h"
#include "src/device_timesync.h"
#include "src/device_transmit.h"
