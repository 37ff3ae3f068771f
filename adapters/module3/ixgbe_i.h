// NAL module 3, the 10-gigabit family: the adapter-interface block and the
// operations the module installs in an adapter's slots.
#pragma once

#include <stdint.h>

#include "adapters/module3/ixgbe_type.h"
#include "src/adapter_i.h"

constexpr NAL_MODULE_ID NAL_IXGBE_MODULE_NUMBER = 3;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_82598 = 0x30001;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_82599 = 0x30002;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_X540 = 0x30003;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_X550 = 0x30004;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_X550EM_X = 0x30005;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_X550EM_A = 0x30006;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_IXGBE_VF = 0x30064;

// The boards whose external copper PHY the module reaches itself: its
// overheating check, its flash and its own LED.
constexpr uint16_t NAL_IXGBE_AQUANTIA_PHY_DEVICES[] = {0x15AD, 0x15C8};

// Order tests by MAC type: the virtual-function type is larger than every
// physical one but none of these families, so each test has an upper bound.
inline bool _NalIxgbeIsX540OrLater(NAL_MAC_TYPE t) {
  return t >= NAL_MAC_TYPE_IXGBE_X540 && t <= NAL_MAC_TYPE_IXGBE_X550EM_A;
}
inline bool _NalIxgbeIsX550Family(NAL_MAC_TYPE t) {
  return t >= NAL_MAC_TYPE_IXGBE_X550 && t <= NAL_MAC_TYPE_IXGBE_X550EM_A;
}

// What the NAL keeps of the EEPROM beyond NAL_EEPROM_INFO's size and type.
struct NAL_IXGBE_EEPROM_STATE {
  uint16_t AddressBits;
  uint8_t ReadAccess;
  uint8_t WriteAccess;
  uint8_t Detected;
};

// The word ranges written since the last commit, read back from the flash
// once the commit reports success; past the last range every word is.
constexpr uint32_t NAL_IXGBE_PENDING_RANGES = 8;
struct NAL_IXGBE_PENDING_WORDS {
  uint32_t Count;
  bool Overflow;
  uint32_t First[NAL_IXGBE_PENDING_RANGES];
  uint32_t Words[NAL_IXGBE_PENDING_RANGES];
};

struct NAL_IXGBE_QUEUE {
  void *Descriptors;
  uint32_t DescriptorBytes;
  void *HeadWriteBack;
  void **Buffers;
  uint32_t BufferCount;
  // Transmit: the entry of the adapter's transmit-buffer pool that each
  // descriptor's packet sits in (0xFFFFFFFF: none), one per descriptor.
  uint32_t *TransmitBuffers;
  uint32_t TransmitBufferCount;
};

// The accumulated hardware counters kept in the interface block; the device
// API hands them out as 1600 bytes.
constexpr uint32_t NAL_IXGBE_STATISTICS_COUNT = 200;
constexpr uint32_t NAL_IXGBE_STATISTICS_BYTES = NAL_IXGBE_STATISTICS_COUNT * sizeof(uint64_t);

// The register map of a bypass board's second port: for each of its three
// bypass controls the two bits it drives and the register that holds them.
constexpr uint32_t NAL_IXGBE_BYPASS_CONTROLS = 3;
struct NAL_IXGBE_BYPASS_MAP {
  uint32_t Bits[NAL_IXGBE_BYPASS_CONTROLS][2];
  uint32_t Register[NAL_IXGBE_BYPASS_CONTROLS];
};

// The module's own writer of one page of the external PHY's flash.
typedef NAL_STATUS (*NAL_IXGBE_PHY_FLASH_PAGE_WRITER)(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer,
                                                      uint32_t TotalLength, uint32_t Offset);

struct NAL_IXGBE_ADAPTER_INTERFACE {
  ixgbe_hw Hw;
  uint32_t TxQueueCount;
  uint32_t RxQueueCount;
  uint32_t CurrentTxQueue;
  uint32_t CurrentRxQueue;
  uint32_t FirstPacketBufferSize;
  uint32_t SecondPacketBufferSize;
  uint32_t InternalMemorySize[2];
  NAL_IXGBE_QUEUE *TxQueues;
  NAL_IXGBE_QUEUE *RxQueues;
  uint64_t Statistics[NAL_IXGBE_STATISTICS_COUNT];
  uint32_t FlowControlClass;  // the class whose pause time the pause-time slots reach
  NAL_IXGBE_EEPROM_STATE Eeprom;
  NAL_IXGBE_PENDING_WORDS Pending;
  bool FlashMapped;         // the flash-size getter identified the flash once
  bool FlashSemaphoreHeld;  // the flash ownership holds SW/FW sync mask 1
  bool FlashHookOwnership;  // the before-access hook took the ownership itself
  bool FlashGrantMissed;    // a bit-banged access went on without the FLA grant
  bool BypassAdapter;
  NAL_IXGBE_BYPASS_MAP Bypass;
  uint8_t ExternalPhyKind;  // NAL_IXGBE_EXTERNAL_PHY_*: the board's PHY with a store of its own
  // NULL on boards without that flash.
  NAL_IXGBE_PHY_FLASH_PAGE_WRITER WritePhyFlashPage;
};

constexpr uint8_t NAL_IXGBE_EXTERNAL_PHY_NONE = 0;
constexpr uint8_t NAL_IXGBE_EXTERNAL_PHY_CORTINA = 1;
constexpr uint8_t NAL_IXGBE_EXTERNAL_PHY_AQUANTIA = 2;

// The interface block of a valid handle, or NULL.
NAL_IXGBE_ADAPTER_INTERFACE *_NalIxgbeGetInterface(NAL_ADAPTER_HANDLE Handle);
ixgbe_hw *_NalIxgbeGetHw(NAL_ADAPTER_HANDLE Handle);

// ---- Initialisation, release, slots ---------------------------------------------------
NAL_STATUS _NalIxgbeSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalIxgbeReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
bool _NalIxgbeIsVfDeviceId(uint16_t DeviceId);
bool _NalIxgbeIsVirtualDevice(const NAL_DEVICE_LOCATION *Location);
NAL_STATUS _NalIxgbeForceAccessToFlashByRegisters(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
// Whether the registers answer through the configuration-space window (X540
// and later): the window is set up and probed with two EERD reads.
bool _NalIxgbeIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle);
NAL_MAC_TYPE _NalIxgbeGetMacTypeFromSharedCode(ixgbe_hw *hw);
// The NAL MAC type of a configuration image (0: not this family's).
NAL_MAC_TYPE _NalIxgbeGetMacTypeFromPci(PCI_DEVICE *PciDevice);
bool _NalIxgbeGetMacTypeFromAdapter(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
// The mapped register window (and its physical address when asked) and the
// size of the mapped MSI-X window (0 when none is mapped).
uint64_t _NalIxgbeGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
uint32_t _NalIxgbeGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetTxQueueCount(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetRxQueueCount(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeFreeTransmitResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeFreeReceiveResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
// The slots of the boards whose external PHY has a store of its own (the
// Cortina PHY of 0x15AC/0x15CE, the copper PHY of 0x15AD/0x15C8); the
// last stores of the slot set-up.
void _NalIxgbeSetupExternalPhyFunctions(NAL_ADAPTER_HANDLE Handle);
// Programs the 256 bytes of Buffer from Offset (bytes at or past TotalLength
// as 0xFF) into the copper PHY's flash at the address its NVR interface
// counts from, and waits for the flash to finish: NAL_RESOURCE_BUSY without
// the PHY semaphore, NAL_INVALID_PHY_REGISTER when an NVR register cannot be
// reached, NAL_TIMEOUT_ERROR when a command or the flash stays busy.
NAL_STATUS _NalIxgbeWriteAquantiaPhyFlashPage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t TotalLength,
                                              uint32_t Offset);
// The open's steps by name: the register window (dropped when register 0x8
// reads all ones), the MSI-X window, the configuration-space CSR window, the
// driver-loaded bit, the offload modes the adapter offers.
bool _NalIxgbeTestRegisterAccess(NAL_ADAPTER_HANDLE Handle);
void _NalIxgbeMapRegisterSet(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device);
void _NalIxgbeMapMsiXBar(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device);
void _NalIxgbeConfigureCsrViaPciIo(NAL_ADAPTER_HANDLE Handle);
void _NalIxgbeSetDriverLoadBit(NAL_ADAPTER_HANDLE Handle);
void _NalIxgbeSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle);
// One transmit queue's descriptor ring, head write-back memory and buffers.
void _NalIxgbeFreeTransmitQueueResources(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
void _NalIxgbeResetTransmitQueueRecords(NAL_ADAPTER_HANDLE Handle);
// Marks the second port of an 82599 or X540 bypass board and fills its map.
void _NalIxgbeDetectBypassAdapter(NAL_ADAPTER_HANDLE Handle);

// ---- Register, PHY and I2C access; MAC address, firmware status, interrupts, stop -----
NAL_STATUS _NalIxgbeReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalIxgbeWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalIxgbeReadMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalIxgbeWriteMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
uint16_t _NalIxgbeGetPortIoBase(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
NAL_STATUS _NalIxgbeGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status);
uint32_t _NalIxgbeGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
NAL_STATUS _NalIxgbeGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
NAL_STATUS _NalIxgbeReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalIxgbeReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalIxgbeWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalIxgbeWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value);
NAL_STATUS _NalIxgbeReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Offset, uint8_t *Value);
NAL_STATUS _NalIxgbeWriteI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Offset, uint8_t Value);
NAL_STATUS _NalIxgbeReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Offset, uint8_t *Value);
NAL_STATUS _NalIxgbeWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Offset, uint8_t Value);
NAL_STATUS _NalIxgbeReadI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t *Value,
                                    uint8_t DeviceAddress);
NAL_STATUS _NalIxgbeWriteI2CCombined(NAL_ADAPTER_HANDLE Handle, uint16_t Register, uint16_t Value,
                                     uint8_t DeviceAddress);
NAL_STATUS _NalIxgbeSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalIxgbeStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeResetPhy(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version);
// Analog registers by bank (82599 and later; the 82598 ignores the bank).
NAL_STATUS _NalIxgbeReadAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Bank, uint32_t Register, uint8_t *Value);
NAL_STATUS _NalIxgbeWriteAnalogRegister8(NAL_ADAPTER_HANDLE Handle, uint32_t Bank, uint32_t Register, uint8_t Value);
// The analog operations themselves, without bank or semaphore; the shared
// code's result unchanged.
int32_t _NalIxgbeReadAnalogRegister8Direct(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint8_t *Value);
int32_t _NalIxgbeWriteAnalogRegister8Direct(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint8_t Value);

// ---- EEPROM words, checksum and size word ---------------------------------------------
NAL_STATUS _NalIxgbeGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIxgbeReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalIxgbeReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
NAL_STATUS _NalIxgbeWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalIxgbeWriteEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                        const uint16_t *Buffer);
NAL_STATUS _NalIxgbeUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                uint16_t *Buffer);
NAL_STATUS _NalIxgbeVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalIxgbeCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS _NalIxgbeUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageSize,
                                         uint8_t *Changed);
NAL_STATUS _NalIxgbeVerifyEepromSizeWord(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeManuallyDetectEeprom(NAL_ADAPTER_HANDLE Handle);

// ---- Flash: window, identification, ownership, modules, slots -------------------------
NAL_STATUS _NalIxgbeStoreFlashAddress(NAL_ADAPTER_HANDLE Handle);
void _NalIxgbeSetupFlashAccess(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeMapAndIdFlash(NAL_ADAPTER_HANDLE Handle);
void _NalIxgbeUnmapFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetFlashSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalIxgbeGetFlashInfo(NAL_ADAPTER_HANDLE Handle, NAL_FLASH_INFO *Info);
NAL_STATUS _NalIxgbeFlashWriteEnable(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeFlashWriteDisable(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeAcquireFlashOwnership(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
NAL_STATUS _NalIxgbeReleaseFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeFlashOwnershipStub(NAL_ADAPTER_HANDLE Handle, uint8_t Mode);
NAL_STATUS _NalIxgbeFlashReleaseStub(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalX550GetFlashMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetFlashAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *Mapped, uint64_t *Physical);
NAL_STATUS _NalIxgbeGetFlashId(NAL_ADAPTER_HANDLE Handle, uint16_t *FlashId);
// The flash size the NVM's own words allow, in bytes.
uint32_t _NalIxgbeGetFlashSizeFromEeprom(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalX540AdjustFlashImageOffset(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Size,
                                          uint32_t *Offset);
NAL_STATUS _NalX550GetFlashModulePointer(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *PointerWord);
NAL_STATUS _NalX550GetFlashModuleSize(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Size);
// The flash slots of the module table, in its order of conditional stores.
void _NalIxgbeSetupFlashSlots(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
void _NalX550SetupFlashFunctions(NAL_ADAPTER_HANDLE Handle);

// ---- Start, reset, the adapter's answers, the packet buffer and internal memory -------
NAL_STATUS NalIxgbeStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeResetAdapter(NAL_ADAPTER_HANDLE Handle);
// The PHY's own set-up, then its identification: what every link query runs first.
void _NalIxgbeRunPhyInit(ixgbe_hw *hw);
void _NalIxgbeSetDefaultLinkSettings(NAL_ADAPTER_HANDLE Handle);
bool _NalIxgbeGetHwFlag(NAL_ADAPTER_HANDLE Handle, uint32_t Flag);
NAL_STATUS _NalIxgbeSetRegisterAccessMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
NAL_STATUS _NalIxgbeGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
uint32_t _NalIxgbeGetMsiXVectorMask(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetFifoSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetInternalMemoryRegionRange(NAL_ADAPTER_HANDLE Handle, uint32_t Region, uint32_t *Start,
                                                 uint32_t *End);
uint32_t _NalIxgbeGetInternalMemorySize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetInternalMemoryRange(NAL_ADAPTER_HANDLE Handle, uint32_t Section, uint32_t *Start, uint32_t *End);
bool _NalIxgbeIsOffloadBit17Supported(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalIxgbe82598ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalIxgbeWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _NalIxgbe82598WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _NalIxgbeReadInternalMemory32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalIxgbe82598ReadInternalMemory32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
uint32_t _NalIxgbeGetInternalArraySize(uint32_t Array);
uint32_t _NalIxgbeReadInternalArray(ixgbe_hw *hw, uint32_t Index, uint32_t Array);

// ---- Link, loopback, media and flow control -------------------------------------------
NAL_STATUS NalIxgbeGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState);
NAL_STATUS NalIxgbeResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t LinkState);
NAL_STATUS _NalIxgbeGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings);
NAL_STATUS _NalIxgbeGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
bool _NalIxgbeHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode);
NAL_STATUS _NalIxgbeSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
NAL_STATUS _NalIxgbeSetPhyLoopback(NAL_ADAPTER_HANDLE Handle, bool Enable);
uint32_t _NalIxgbeGetMediaType(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetSfpType(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Layers);
NAL_STATUS _NalIxgbeGetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t *PauseTime);
NAL_STATUS _NalIxgbeSetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t PauseTime);

// ---- Statistics -----------------------------------------------------------------------
NAL_STATUS _NalIxgbeGetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
NAL_STATUS _NalIxgbe82598GetAdapterStatistics(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size);
NAL_STATUS _NalIxgbeClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeUpdatePacketCounters(NAL_ADAPTER_HANDLE Handle, uint8_t Transmitted, uint8_t Received);
uint32_t _NalIxgbeGetHwStatFailures(NAL_ADAPTER_HANDLE Handle);

// ---- Receive addresses ----------------------------------------------------------------
NAL_STATUS _NalIxgbeSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
uint32_t _NalIxgbeGetRarEntryCount(NAL_ADAPTER_HANDLE Handle);

// ---- LEDs, part number and firmware build information ---------------------------------
NAL_STATUS _NalIxgbeSetLed(NAL_ADAPTER_HANDLE Handle, bool On);
// Toggles the LED every IntervalMs for the seconds asked, then gives the LEDs
// back; an interval of 0 is NAL_INVALID_PARAMETER.
NAL_STATUS _NalIxgbeBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs);
// The device API's blink slot: the LED changes every 500 ms.
NAL_STATUS _NalIxgbeBlinkLedsSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds);
NAL_STATUS _NalIxgbeReadPbaNumber(NAL_ADAPTER_HANDLE Handle, uint32_t *PbaNumber);
// Too small a buffer gives NAL_NOT_ENOUGH_SPACE with the size the part number needs.
NAL_STATUS _NalIxgbeReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size);
// The firmware build information the MAC keeps in two registers: the raw
// value and its fields, each bit-reversed as the build tools store them.
struct NAL_IXGBE_FIRMWARE_BUILD_INFO {
  uint64_t Raw;
  uint32_t Field[8];
  uint8_t Flag[3];
  uint8_t Valid;
};
NAL_STATUS _NalIxgbeGetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record);
NAL_STATUS _NalIxgbe82598GetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record);

// ---- Firmware, thermal, ownership, security revision and side band --------------------
NAL_STATUS _NalIxgbeAcquirePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeReleasePhyInterfaceOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalIxgbeCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
NAL_STATUS _NalX550EmTCheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
// One sensor of the thermal record: location, temperature, caution and
// maximum-operating thresholds.
struct NAL_IXGBE_THERMAL_SENSOR {
  uint8_t Location;
  uint8_t Temperature;
  uint8_t CautionThreshold;
  uint8_t MaxOperatingThreshold;
};
constexpr uint32_t NAL_IXGBE_THERMAL_SENSORS = 3;
NAL_STATUS _NalIxgbeReadThermalData(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_THERMAL_SENSOR *Sensors);
NAL_STATUS _NalX540GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText);
NAL_STATUS _NalIxgbeHostInterfaceCommand(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Length);
bool _NalX550IsOptInSupported(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalX550UpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Modules);
NAL_STATUS _NalIxgbeGetMinimalValidRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Revision);
NAL_STATUS _NalX550ReadSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t *Value);
NAL_STATUS _NalX550WriteSbIosfRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Target, uint32_t Value);
NAL_STATUS _NalX550ConfigureVxlanUdpPort(NAL_ADAPTER_HANDLE Handle, uint16_t Port);
bool _NalIxgbeIsMngVetoSet(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalIxgbeGetBaseDriverFlashOffset(NAL_ADAPTER_HANDLE Handle);

// ---- Over an operating-system base driver ---------------------------------------------
// Size bytes from Offset into Buffer through NalReadFlash32, under read
// ownership given back for 5 ms every 4096 dwords; a read past the flash
// size is cut to it.
NAL_STATUS _NalIxgbeBaseDriverReadFlashData(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, uint32_t *Buffer,
                                            NAL_PROGRESS_CALLBACK Progress);
// The whole flash; a size below the flash size is raised to it (NAL_NOT_ENOUGH_SPACE).
NAL_STATUS _NalIxgbeBaseDriverReadFlashImage(NAL_ADAPTER_HANDLE Handle, uint32_t *Buffer, uint32_t *Size,
                                             NAL_PROGRESS_CALLBACK Progress);
// The flash slots, image read and base-driver flash offset of such an adapter.
void _NalIxgbeSetupBaseDriverFunctions(NAL_ADAPTER_HANDLE Handle);

// ---- X550EM_a NVM configuration -------------------------------------------------------
NAL_STATUS _NalIxgbeWriteNvmConfiguration(NAL_ADAPTER_HANDLE Handle, const uint8_t *Data, uint32_t Length,
                                          uint8_t Flag);
NAL_STATUS _NalIxgbeWriteNvmConfigurationWithFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size,
                                                  uint32_t ElementCount);
NAL_STATUS _NalIxgbeWriteNvmConfigurationWithoutFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size,
                                                     uint32_t ElementCount);
NAL_STATUS _NalIxgbeReadNvmConfigurationStub(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                             uint32_t *ElementCount);
// One feature-configuration entry: a 16-bit ID and a 16-bit value, each
// big-endian.
struct NAL_IXGBE_NVM_CONFIG_ENTRY {
  uint8_t Id[2];
  uint8_t Value[2];
};
NAL_STATUS _NalIxgbeReadNvmConfig(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t *Count);
NAL_STATUS _NalIxgbeReadNvmConfigFromBuffer(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t Words,
                                            NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t *Count);
NAL_STATUS _NalIxgbeWriteNvmConfigToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Words,
                                           const NAL_IXGBE_NVM_CONFIG_ENTRY *Entries, uint32_t Count);
NAL_STATUS _NalIxgbePreserveFeatureConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Words);

// ---- MAC addresses in the NVM, LAN port, version, ETrack, word protection -------------
// Address types of the NVM MAC-address slots.
constexpr uint32_t NAL_IXGBE_MAC_LAN = 0;
constexpr uint32_t NAL_IXGBE_MAC_SAN = 1;
constexpr uint32_t NAL_IXGBE_MAC_ALTERNATE = 5;
constexpr uint32_t NAL_IXGBE_MAC_PORT_TABLE = 6;
constexpr uint32_t NAL_IXGBE_EEPROM_ACCESS_TYPE = 2;
NAL_STATUS _NalIxgbeReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress);
NAL_STATUS _NalIxgbeWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress);
NAL_STATUS _NalIxgbeReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Buffer, uint32_t Size);
// Where the alternate address starts in an image (or the device without one).
NAL_STATUS _NalIxgbeGetAlternateMacAddressOffset(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                                 uint32_t *Offset);
NAL_STATUS _NalIxgbeReadAlternateMacAddress(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                            uint8_t *MacAddress);
NAL_STATUS _NalIxgbeWriteAlternateMacAddress(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             const uint8_t *MacAddress);
bool _NalIxgbeIsLanFunctionSelectSet(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords);
uint32_t _NalIxgbeGetLanPort(NAL_ADAPTER_HANDLE Handle);
// The NVM version text (64 bytes).
NAL_STATUS _NalIxgbeGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalIxgbeReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS _NalIxgbeWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId);
bool _NalIxgbeIsEepromWordProtected(NAL_ADAPTER_HANDLE Handle, uint32_t Word);
uint32_t _NalIxgbeGetEepromAccessType(NAL_ADAPTER_HANDLE Handle);
// The device's LAN, alternate, port-table and SAN addresses into an image.
NAL_STATUS _NalIxgbeCopyDeviceAddressesToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);

// ---- Whole images ---------------------------------------------------------------------
NAL_STATUS _NalIxgbeCopyDeviceSettingsToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalIxgbeWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                           uint8_t KeepMac, uint8_t KeepSettings, uint16_t *Previous);
NAL_STATUS _NalIxgbeWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                     uint8_t KeepMac, uint16_t *Previous);
// Keeps the current blocks that the image also has with the same length;
// NAL_EEPROM_MERGE_FAILED when one changed its length.
NAL_STATUS _NalIxgbeMergeProtectedBlocks(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                         ixgbe_nvm_protected_block *Blocks, uint32_t *Count);
NAL_STATUS NalIxgbeWriteEepromImageKeepConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                              uint8_t Write, uint16_t *Source, uint32_t ClassMask,
                                              ixgbe_nvm_protected_block *Blocks, uint32_t BlockCount);
NAL_STATUS _NalIxgbeWriteEepromImageToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             uint8_t KeepMac, uint16_t *Output, uint32_t OutputWords);

// ---- Firmware-section checksums -------------------------------------------------------
// Mode NAL_CHECKSUM_UPDATE rewrites, any other verifies.
NAL_STATUS _NalIxgbeUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                            uint8_t Mode);
NAL_STATUS _NalIxgbeCalculateSectionCrc(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                        const uint16_t *Bank, uint32_t BankWords, uint32_t PointerWord, uint8_t *Crc,
                                        uint16_t *Pointer);
NAL_STATUS _NalIxgbeVerifyOrUpdateSectionCrc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             uint16_t *Bank, uint32_t BankWords, uint32_t PointerWord, uint8_t Mode);
