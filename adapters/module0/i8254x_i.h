// NAL module 0: the 1-gigabit family's adapter-interface block and the
// routines behind its operation slots.
#pragma once
#include <stdint.h>

#include "adapters/module0/e1000_hw.h"
#include "adapters/module0/e1000_regs.h"
#include "src/adapter_i.h"
#include "src/device_timesync.h"

// NAL MAC types of the family (module 0, so the family index itself), in
// the order of the shared-code types they come from (i8254x_mactype.cpp);
// code compares them by that order. A family with several types numbers them
// in order after the family name.
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82542 = 1;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82543 = 3;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82543_2 = 6;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82540 = 7;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82540_2 = 8;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82541 = 11;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82541_2 = 13;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82571 = 20;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82571_2 = 30;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82574 = 31;  // also the 82583
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_80003ES2LAN = 40;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_1 = 50;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_2 = 51;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_3 = 52;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_4 = 53;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_5 = 54;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_6 = 55;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_7 = 57;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_8 = 58;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_9 = 59;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_ICH_PCH_10 = 60;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82575 = 61;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82576 = 62;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82576_VF = 63;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_82580 = 64;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I350 = 65;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I354 = 67;  // also the I350 virtual function
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I210 = 68;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I211 = 69;
constexpr NAL_MAC_TYPE NAL_MAC_TYPE_I225 = 70;
constexpr uint32_t NAL_I8254X_MODULE_NUMBER = 0;

// The ICH/PCH parts (chipset LAN).
constexpr bool _NalI8254xIsIchPch(NAL_MAC_TYPE Type) {
  return Type >= NAL_MAC_TYPE_ICH_PCH_1 && Type <= NAL_MAC_TYPE_ICH_PCH_10;
}
// The 82574 and the 82575 family and later: the parts with an MSI-X BAR and
// the manageability veto on resets.
constexpr bool _NalI8254xHasMsiX(NAL_MAC_TYPE Type) { return Type == NAL_MAC_TYPE_82574 || Type >= NAL_MAC_TYPE_82575; }

constexpr uint32_t NAL_I8254X_REGISTER_WINDOW = 0x20000;
constexpr uint32_t NAL_I8254X_MSIX_WINDOW = 16384;
constexpr uint32_t NAL_I8254X_QUEUE_RECORD_SIZE = 72;
constexpr uint32_t NAL_I8254X_STATISTICS_SIZE = 672;
constexpr uint32_t NAL_I8254X_NVM_SLOT_DELAY_US = 100;

// EEPROM kinds of NAL_EEPROM_INFO.Type.
constexpr uint32_t NAL_EEPROM_TYPE_MICROWIRE = 0;
constexpr uint32_t NAL_EEPROM_TYPE_SPI = 1;
constexpr uint32_t NAL_EEPROM_TYPE_FLASH = 2;
constexpr uint32_t NAL_EEPROM_TYPE_NONE = 3;

// What the NVM detection learned beside the size and kind that
// NAL_EEPROM_INFO holds.
typedef struct {
  uint16_t AddressBits;
  uint16_t PageSize;
  uint8_t Identified;
  uint8_t DetectionDone;  // set when detection starts: nested size queries answer the size copied so far
  uint8_t TypeDetermined;
  // The shadow-RAM words written through the write-word slot since the last
  // flash update that proved them (I210 with flash): what the flash must
  // hold after the next update.
  uint16_t Written[E1000_SHADOW_RAM_WORDS];
  uint8_t WrittenSet[E1000_SHADOW_RAM_WORDS / 8];
} NAL_I8254X_NVM_STATE;

typedef struct {
  e1000_hw Hw;
  uint32_t TxQueueCount;
  uint32_t RxQueueCount;
  uint8_t *TxQueues;  // TxQueueCount records; the packet path that fills them is not part of this system
  uint8_t *RxQueues;
  uint8_t Statistics[NAL_I8254X_STATISTICS_SIZE];
  NAL_I8254X_NVM_STATE Nvm;
  uint8_t HardwareInitialized;  // set by the hardware initialisation, cleared by a reset
  uint8_t TxOffload[36];        // the transmit offload record last set
  uint8_t NewTxOffloadContext;  // set when that record changed
  NAL_TIME_VALUE ClockPeriod;   // the IEEE 1588 clock's period
  // The bytes of flash its window decodes: what the BAR holding the window
  // covers from the window's start (0: no window, the sequencer serves).
  uint64_t FlashWindowBytes;
} NAL_I8254X_ADAPTER_INTERFACE;

// The time-sync settings the adapter record keeps (NalSetTimesyncConfiguration
// copies NAL_TIMESYNC_SETTINGS_SIZE bytes in). Only this module reads them;
// this is their layout:
//   bytes 0-7    the clock period's value (0: the clock's own base period)
//   bytes 8-11   the clock period's unit exponent (signed; 1 in the defaults)
//   bytes 12-15  the increment form the defaults were made for: 2 for the
//                82580 and later (1-ns clock), 0 before (16-ns clock)
//   byte  16     the time-sync flag: set, the set-up writes 0x5F50 := 0
//                (0xB634 := 0x88F7 on types 31 and 52); clear, 0x100
//                (0x010088F7)
//   bytes 17-55  zero
typedef struct {
  uint64_t PeriodValue;
  int32_t PeriodUnit;
  uint32_t IncrementForm;
  uint8_t Flag;
  uint8_t Reserved[39];
} NAL_I8254X_TIMESYNC_SETTINGS;
static_assert(sizeof(NAL_I8254X_TIMESYNC_SETTINGS) == NAL_TIMESYNC_SETTINGS_SIZE, "time-sync settings layout");

NAL_I8254X_ADAPTER_INTERFACE *_NalI8254xGetInterface(NAL_ADAPTER_HANDLE Handle);  // NULL for a bad handle
e1000_hw *_NalI8254xGetHw(NAL_ADAPTER_HANDLE Handle);

// ---- Open, release, slots -------------------------------------------------------------
NAL_STATUS _NalI8254xReleaseAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
bool _NalI8254xIsVirtualFunction(uint16_t DeviceId);
// The NAL MAC type of a configuration image (0: not this family's); Hw may be
// NULL.
NAL_MAC_TYPE _NalI8254xGetMacIdFromPci(PCI_DEVICE *PciDevice, e1000_hw *Hw);
NAL_STATUS _NalI8254xInitializeSharedCode(NAL_ADAPTER_STRUCTURE *Adapter, NAL_INIT_FLAGS InitFlags);
void _NalI8254xInstallPhyOperations(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalI8254xSetQueueCounts(NAL_ADAPTER_STRUCTURE *Adapter, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI8254xStoreFlashAddress(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_DEVICE *Device);
NAL_STATUS _NalI8254xFreeTransmitResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xFreeReceiveResources(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue);
NAL_STATUS _NalI8254xGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities);
void _NalI8254xSetDriverLoadBit(NAL_ADAPTER_HANDLE Handle, bool On);

// ---- What an open with transmit and receive (init flag bit 31) adds -------------------
// The I354's PHY mode from its PHY (page 2, register 16) before the link
// settings are made.
NAL_STATUS _NalI8254xApplyI354PhyMode(NAL_ADAPTER_HANDLE Handle);
// The driver-loaded bit, the packet-buffer split, the offloads and their
// defaults, and the I354's PHY power; none of them fails the open.
void _NalI8254xPrepareTxRx(NAL_ADAPTER_HANDLE Handle);
// The release's half: stop, PHY and hardware reset, driver-loaded bit off.
void _NalI8254xReleaseTxRx(NAL_ADAPTER_HANDLE Handle);

// ---- The register and flash windows, flash identification and slots, re-mapping -------
void _NalI8254xMapRegisterSet(NAL_ADAPTER_STRUCTURE *Adapter, const NAL_DEVICE *Device);
NAL_STATUS _NalI8254xMapAndIdFlash(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalI8254xSetupFlashSlots(NAL_ADAPTER_STRUCTURE *Adapter, NAL_INIT_FLAGS InitFlags);
void _NalI210SetupFlashSlots(NAL_ADAPTER_STRUCTURE *Adapter);
NAL_STATUS _NalI8254xIdentifyFlashAtInit(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI8254xForceAccessToFlashByRegisters(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags);
NAL_STATUS _NalI8254xSetRegisterAccessMode(NAL_ADAPTER_HANDLE Handle, uint32_t AccessMode, uint32_t FlashMode);
NAL_STATUS _NalI8254xSetRegisterAccessModeSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
// True when the flash window lies in a BAR that decodes its first Bytes bytes.
bool _NalI8254xFlashWindowCovers(const NAL_ADAPTER_STRUCTURE *Adapter, uint64_t Bytes);
// Words of the I210's flash (not its shadow RAM) from ByteOffset (even) on,
// through whichever path reaches the flash with the registers in use.
NAL_STATUS _NalI210ReadFlashWords(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t ByteOffset, uint32_t Words,
                                  uint16_t *Buffer);

// ---- The EEPROM's type and size (no trial writes) -------------------------------------
void _NalI8254xSetEepromType(NAL_ADAPTER_STRUCTURE *Adapter, uint32_t Kind, uint16_t AddressBits);
void _NalI8254xUpdateEecdForEepromType(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalI8254xGetSpiEepromSize(NAL_ADAPTER_STRUCTURE *Adapter);

// ---- Registers, the MAC address and identity answers ----------------------------------
NAL_STATUS _NalI8254xReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI8254xWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalI8254xReadMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI8254xWriteMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
// The configuration-space register window: set up (types 64 and up and
// 54-60), and whether STATUS reads sensibly through it.
NAL_STATUS _NalI8254xConfigureCsrViaPciIo(NAL_ADAPTER_HANDLE Handle);
bool _NalI8254xIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle);
bool _NalI8254xHasCsrWindow(NAL_MAC_TYPE Type);
uint64_t _NalI8254xGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress);
uint16_t _NalI8254xGetPortIoBase(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress);
uint32_t _NalI8254xGetModuleNumber(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
// The packet path's CSR access: plain registers on every part that is
// opened (the ICH/PCH parts' command window answers "Not Implemented").
NAL_STATUS _NalI8254xReadPchCsr(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);
NAL_STATUS _NalI8254xWritePchCsr(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Value);

// ---- NVM words, checksum, detection and part number -----------------------------------
// A shared-code NVM result as a NAL status: 0 is success, the NVM semaphore
// the firmware keeps is a busy resource, anything else `Failure`; wherever
// the controller no longer answers (all ones), that is named instead.
NAL_STATUS _NalI8254xNvmStatus(e1000_hw *hw, int32_t Result, NAL_STATUS Failure);
NAL_STATUS _NalI8254xControllerStatus(e1000_hw *hw, NAL_STATUS Failure);
NAL_STATUS _NalI8254xGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size);
NAL_STATUS _NalI8254xReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value);
NAL_STATUS _NalI8254xReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer);
// The words a power cycle keeps: an EEPROM's own words; the I210's flash
// (never its shadow RAM), read as the update's proof reads it; a flash-less
// part's iNVM as its autoload gives it. Every word asked for or a failure.
NAL_STATUS _NalI8254xReadCommittedEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count,
                                                 uint16_t *Buffer);
NAL_STATUS _NalI8254xWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value);
NAL_STATUS _NalI8254xUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xVerifyEepromChecksum(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xCalculateEepromChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum);
NAL_STATUS _NalI8254xManuallyDetectEeprom(NAL_ADAPTER_HANDLE Handle);
uint8_t _NalI8254xIsEepromPresentBit(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetEepromKind(NAL_ADAPTER_HANDLE Handle);
void _NalI8254xInitializeNvm(NAL_ADAPTER_STRUCTURE *Adapter);
void _NalI8254xDetectAndIdEeprom(NAL_ADAPTER_STRUCTURE *Adapter, uint8_t IgnoreStoredSettings);
void _NalI8254xReloadEeprom(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size);

// ---- Whole NVM images: the size word, merges, image and shadow-RAM writes -------------
NAL_STATUS _NalI8254xCalculateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Word, const uint16_t *Image,
                                             uint32_t ImageWords);
NAL_STATUS _NalI8254xUpdateEepromSizeWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                          uint8_t *Changed);
NAL_STATUS _NalI8254xSizeWordNotNeeded(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSizeWordValueNotNeeded(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS _NalI8254xMergeMacAddressesIntoImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI8254xWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                      uint8_t KeepFlag, uint16_t *Previous);
NAL_STATUS _Nal82580WriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                     uint8_t KeepFlag, uint16_t *Previous);
NAL_STATUS _NalI8254xWriteEepromImageToBuffer(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                              uint8_t KeepFlag, uint16_t *Buffer, uint32_t BufferWords);
NAL_STATUS _NalI8254xMergeProtectedBlocks(NAL_ADAPTER_STRUCTURE *Adapter, e1000_nvm_protected_block *Blocks,
                                          uint32_t *Count, uint16_t *Image, uint32_t ImageWords);
NAL_STATUS _NalI8254xWriteEepromImageKeepConfig(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                                uint8_t Write, uint16_t *Current, uint32_t KindMask,
                                                e1000_nvm_protected_block *Table, uint32_t TableCount);
NAL_STATUS _NalI210WriteShadowRamWord(NAL_ADAPTER_HANDLE Handle, uint32_t Word, uint16_t Value);
NAL_STATUS _NalI8254xWriteShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t Bytes);

// ---- NVM data: LAN port, NVM MAC addresses, versions, ETrack, firmware checksums ------
uint32_t _NalI8254xGetLanPort(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress);
NAL_STATUS _NalI8254xWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress);
NAL_STATUS _Nal82580ReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress);
NAL_STATUS _Nal82580WriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress);
NAL_STATUS _NalI8254xGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text);  // Text holds 64 characters
NAL_STATUS _NalI210GetInvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text);
NAL_STATUS _NalI8254xReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId);
NAL_STATUS _NalI8254xWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId);
NAL_STATUS _NalI8254xUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update);
NAL_STATUS _Nal82575UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update);
NAL_STATUS _Nal82580UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update);
NAL_STATUS _NalI350UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update);

// ---- The I210 OTP (iNVM rows) ---------------------------------------------------------
NAL_STATUS _NalI210InitializeOtp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI210IsOtpAvailable(NAL_ADAPTER_HANDLE Handle, uint8_t *Available);
NAL_STATUS _NalI210ReadOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value);
NAL_STATUS _NalI210WriteOtp32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value);
NAL_STATUS _NalI210GetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value);
NAL_STATUS _NalI210SetOtpLockBit(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value);
NAL_STATUS _NalI210GetOtpProtectionStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Protected);
// Polls the OTP control register until (value & Mask) == Expected, every
// StepUs for at most LimitUs: 0 or NAL_OTP_ACCESS_FAILED.
NAL_STATUS _NalI210WaitForOtpReady(NAL_ADAPTER_HANDLE Handle, uint32_t Mask, uint32_t Expected, uint32_t LimitUs,
                                   uint32_t StepUs);

// ---- PHY registers, the I354's mPHY, the I2C EEPROM, PHY reset ------------------------
NAL_STATUS _NalI8254xInitPhyParams(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address);
NAL_STATUS _NalI8254xGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId);
NAL_STATUS _NalI8254xReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI8254xWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalI8254xReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI8254xWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Page, uint32_t Register, uint16_t Value);
// Which register selects the PHY's page, and the page of a value written to it.
bool _NalI8254xIsPhyPageRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalI354ReadMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t *Value, uint8_t Flag);
NAL_STATUS _NalI354WriteMphyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint32_t Value, uint8_t Flag);
// The mPHY writes NVM word 0x27 names (address and data records); the last
// write's status, 0 when there is none.
NAL_STATUS _NalI354ApplyNvmInitSequence(NAL_ADAPTER_HANDLE Handle);
// GbE mode (the device API's slot), then the mPHY write of 0x600770 to
// 0x40000004 and MPHY_ADDR_CTRL := 0x50000000; the first failure is the
// answer.
NAL_STATUS _NalI354InitializeMphy(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value);
NAL_STATUS _NalI8254xWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t Value);
// The wake-up (800) and host wake-up (801) pages of the PHY, through page 769.
NAL_STATUS _NalI8254xAccessPhyWakeupRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value, bool Read,
                                             bool Host);
NAL_STATUS _NalI8254xResetPhy(NAL_ADAPTER_HANDLE Handle);
// Fills the PHY slots, the PHY reset among them.
void _NalI8254xSetupPhySlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);

// ---- Link, media, LEDs, loopback, EEE, thermal and other status answers ---------------
bool _NalI8254xIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *Settings);
NAL_STATUS _NalI8254xGetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t *Value);
NAL_STATUS _NalI8254xSetFlowControlPauseTime(NAL_ADAPTER_HANDLE Handle, uint16_t Value);
uint32_t _NalI8254xGetMediaType(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetSfpType(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetLinkMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSetInterrupts(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalI8254xClearAdapterStatistics(NAL_ADAPTER_HANDLE Handle);
bool _NalI8254xIsMngVetoSet(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSetLed(NAL_ADAPTER_HANDLE Handle, bool On);
NAL_STATUS _NalI8254xBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs);
NAL_STATUS _NalI8254xBlinkLedsEx(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs);
// 0 none, 1 MAC, 2 PHY, 3 transceiver loopback; `SkipPhy` leaves the PHY
// unasked below NAL type 8.
NAL_STATUS _NalI8254xGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode, bool SkipPhy);
NAL_STATUS _NalI8254xSetPhyLoopback(NAL_ADAPTER_HANDLE Handle, bool On);
NAL_STATUS _NalI350SetEee(NAL_ADAPTER_HANDLE Handle, bool Enable);
NAL_STATUS _NalI8254xIsEeeActive(NAL_ADAPTER_HANDLE Handle, uint8_t *Active);
NAL_STATUS _NalI350CheckOverheating(NAL_ADAPTER_HANDLE Handle, uint8_t *Overheated);
NAL_STATUS _NalI350GetThermalState(NAL_ADAPTER_HANDLE Handle, uint32_t *State);
NAL_STATUS _NalI350ReadThermalData(NAL_ADAPTER_HANDLE Handle, e1000_thermal_sensor_data *Data);
NAL_STATUS _NalI210GetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Corrupted);
// Packet-buffer ECC on (1) or off (0); any other argument is 1 and changes
// nothing.
NAL_STATUS _NalI8254xSetPacketBufferEcc(NAL_ADAPTER_HANDLE Handle, uint8_t Enable);
// Link modes by their registered codes ("Copper", "SGMII", "SerDes",
// "1000BASE-KX"): `Count` holds the room in `Codes` and gets the number of
// modes; `Codes` may be NULL to ask the number.
NAL_STATUS _NalI8254xGetSupportedLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Codes, uint32_t *Count);
NAL_STATUS _NalI8254xSetLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t Code);
// Modes 2 and 3 read their PHY register on page 1; any other mode is 1.
NAL_STATUS _NalI8254xSetPhyMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
// Fills the link-side slots: link, LEDs, media, loopback, EEE, thermal.
void _NalI8254xSetupLinkSlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);

// ---- Offloads and receive addresses ---------------------------------------------------
// The offload modes the MAC type supports, into the adapter record.
NAL_STATUS _NalI8254xSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle);
// `Parameters` carries the address of a 36-byte record.
NAL_STATUS _NalI8254xSetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint64_t Parameters);
uint32_t _NalI8254xGetRarEntryCount(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xSetAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint8_t *MacAddress);
// Whether a valid receive-address entry of the queue's pool holds the
// address (byte 0 in the low bits).
bool _NalI8254xIsAddressInRarTable(NAL_ADAPTER_HANDLE Handle, uint64_t MacAddress, uint32_t Queue);
// BCN on the 82576 (others: on NAL_FEATURE_NOT_SUPPORTED, off 0).
NAL_STATUS _NalI8254xSetupBcn(NAL_ADAPTER_HANDLE Handle, bool Enable);
// The tuple filters of the packet path: 0 switches every receive filter off;
// a flag other than 0 or 1 answers NAL_INITIALIZATION_FAILED, 1 "Not Implemented" (no
// entry is ever written into the filters).
NAL_STATUS _NalI8254xSetupTupleFilters(NAL_ADAPTER_HANDLE Handle, uint32_t Enable);
// The defaults an open with transmit and receive stores for each supported
// offload mode (TSO, LinkSec, IPsec, tuple filters, time sync). Each is
// stored on its own; the answer is the first that could not be (LinkSec
// answers "Not Implemented", and so does IPsec without its test association
// setting).
NAL_STATUS _NalI8254xSetOffloadDefaults(NAL_ADAPTER_HANDLE Handle);
// The virtual functions the adapter can offer: 0 on every MAC but the 82576,
// whose count rests on flash VF memory that cannot be found ("Not
// Implemented", as a count).
uint32_t _NalI8254xGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE Handle);
// The LinkSec/IPsec set-up's enables: bit 0 of 0xB430 from the first flag,
// bit 1 from the second; the other bits kept.
NAL_STATUS _NalI8254xSetSecurityEnables(NAL_ADAPTER_HANDLE Handle, bool First, bool Second);
void _NalI8254xSetupOffloadSlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);

// ---- Mailboxes (the host-interface block slots) ----------------------------------------
// A block for one mailbox: its number, the count of 32-bit words, and the
// words right after this header.
typedef struct {
  uint8_t MailboxNumber;
  uint8_t Reserved;
  uint16_t WordCount;
} NAL_I8254X_MAILBOX_RECORD;
inline uint32_t *_NalI8254xMailboxWords(NAL_I8254X_MAILBOX_RECORD *Record) {
  return reinterpret_cast<uint32_t *>(Record + 1);
}
// The words go through the mailbox; NAL_TIMEOUT_ERROR when they do not.
// A mailbox numbered 32 or more (or no record) answers NAL_INVALID_PARAMETER.
NAL_STATUS _NalI8254xWriteMailbox(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_MAILBOX_RECORD *Record);
// Waits up to 1000 ms for the mailbox's bit in 0xC80, then reads its words;
// NAL_TIMEOUT_ERROR on a time-out or a failed read.
NAL_STATUS _NalI8254xReadMailbox(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_MAILBOX_RECORD *Record);
void _NalI8254xSetupMailboxSlots(NAL_ADAPTER_FUNCTIONS *Functions);

// ---- Firmware version texts and build information -------------------------------------
// The firmware's build information (registers 0x5B7C:0x5B80), each field
// bit-reversed within its width.
typedef struct {
  uint8_t Valid;
  uint64_t Raw;
  uint8_t Field0;       // bits 0-1
  uint8_t BuildKind;    // bits 2-5: 6-12 for a valid record
  uint8_t Field2;       // bits 6-11
  uint16_t Field3;      // bits 12-21
  uint16_t Field4High;  // bits 22-35 without their low four bits
  uint8_t Field4Low;    // the low four bits of bits 22-35
  uint8_t Field5;       // bits 36-42 without their bit 6
  uint8_t Flag5;        // bit 6 of bits 36-42
  uint8_t Field6;       // bits 43-49 without their bit 6
  uint8_t Flag6;
  uint8_t Field7;  // bit 50
} NAL_I8254X_FIRMWARE_BUILD_INFO;
// Texts of at most 30 bytes.
NAL_STATUS _NalI350GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText);
NAL_STATUS _NalI210GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText);
NAL_STATUS _NalI8254xGetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_FIRMWARE_BUILD_INFO *Info);
// Fills the firmware-version and build-information slots.
void _NalI8254xSetupFirmwareSlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);

// ---- The packet buffer and the descriptor cache ---------------------------------------
uint32_t _NalI8254xGetFifoSize(NAL_ADAPTER_HANDLE Handle);
uint32_t _Nal82576GetFifoSize(NAL_ADAPTER_HANDLE Handle);
uint32_t _Nal82580GetFifoSize(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI210GetFifoSize(NAL_ADAPTER_HANDLE Handle);
// Start and end dword of a FIFO region (0 and 4 receive, 1 and 3 transmit).
NAL_STATUS _NalI210GetFifoRegionRange(NAL_ADAPTER_HANDLE Handle, uint32_t Region, uint32_t *Start, uint32_t *End);
NAL_STATUS _NalI8254xReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalI8254xWriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _Nal82576ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _Nal82576WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _Nal82580ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _Nal82580WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
NAL_STATUS _NalI210ReadFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value);
NAL_STATUS _NalI210WriteFifo32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value);
// 0 default, 1 receive minimum, 2 receive maximum.
NAL_STATUS _NalI8254xSetPacketBufferAllocation(NAL_ADAPTER_HANDLE Handle, uint32_t Mode);
// The descriptor cache: its size in bytes, the dword range of its receive
// (0) or transmit (1) part (end exclusive), and one dword by its address.
uint32_t _NalI8254xGetInternalMemorySize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xGetInternalMemoryRange(NAL_ADAPTER_HANDLE Handle, uint32_t Transmit, uint32_t *Start,
                                            uint32_t *End);
NAL_STATUS _NalI8254xReadInternalMemoryByAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value);
// Fills the FIFO and descriptor-cache slots.
void _NalI8254xSetupFifoSlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);

// ---- Start, stop, reset and the link settings they apply ------------------------------
bool _NalI8254xPerformHardwareReset(NAL_ADAPTER_STRUCTURE *Adapter, bool KeepSettings);
bool _NalI8254xInitHardware(NAL_ADAPTER_STRUCTURE *Adapter);
NAL_STATUS _NalI8254xStartAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xStopAdapter(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xResetAdapter(NAL_ADAPTER_HANDLE Handle);
void _NalI8254xSetDefaultLinkSettings(NAL_ADAPTER_STRUCTURE *Adapter, e1000_hw *Hw);
void _NalI8254xApplyLinkSettings(NAL_ADAPTER_STRUCTURE *Adapter, e1000_hw *Hw);

// ---- IEEE 1588, MSI-X, receive filters, RSS and wake-up -------------------------------
bool _NalI8254xIsTimesyncSupported(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xGetSystemTime(NAL_ADAPTER_HANDLE Handle, uint64_t *Time);
NAL_STATUS _NalI8254xGetTxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Stamp);
NAL_STATUS _NalI8254xGetRxTimestamp(NAL_ADAPTER_HANDLE Handle, uint64_t *Stamp);
uint16_t _NalI8254xGetRxSequenceId(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xAdjustSystemTime(NAL_ADAPTER_HANDLE Handle, int64_t OffsetNs);
NAL_STATUS _NalI8254xAdjustTimesyncIncrement(NAL_ADAPTER_HANDLE Handle, uint32_t Base, int32_t Adjustment);
NAL_STATUS _Nal82580AdjustTimesyncIncrement(NAL_ADAPTER_HANDLE Handle, uint32_t Base, int32_t Adjustment);
NAL_STATUS _NalI8254xResetTargetTime(NAL_ADAPTER_HANDLE Handle, bool Flag);
uint32_t _NalI8254xGetMsiXVectorMask(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetRxFilterCount(NAL_ADAPTER_HANDLE Handle, uint32_t Kind);
uint32_t _NalI8254xGetMaxIpSecSaCount(NAL_ADAPTER_HANDLE Handle);
uint32_t _NalI8254xGetUsedIpSecSaCount(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *Queues, uint32_t *TableSize);
uint32_t _NalI8254xGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index);
NAL_STATUS _NalI8254xReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status);
NAL_STATUS _NalI8254xClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xClearTxTimestamp(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalI8254xClearRxTimestamp(NAL_ADAPTER_HANDLE Handle);
// TIMINCA for a clock period no longer than the 16 ns base; a longer (or
// zero) period runs the clock at the base period.
NAL_STATUS _NalI8254xSetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period);
// The 82580-and-later clock runs at its own 1-ns base whatever is asked:
// that becomes the clock period, and TIMINCA := 0.
NAL_STATUS _Nal82580SetTimesyncClockPeriod(NAL_ADAPTER_HANDLE Handle, const NAL_TIME_VALUE *Period);
NAL_STATUS _NalI8254xCheckTimesyncTimestamps(NAL_ADAPTER_HANDLE Handle);
// The time-sync defaults into the adapter record: period 0 in unit 1, the
// increment form of the MAC type, the flag clear.
NAL_STATUS _NalI8254xSetTimesyncDefaults(NAL_ADAPTER_HANDLE Handle);
// Time stamping on or off (types 31, 52, 62 and from 64; others NAL_FEATURE_NOT_SUPPORTED);
// `Reset` first stores the defaults.
NAL_STATUS _NalI8254xSetupTimesync(NAL_ADAPTER_HANDLE Handle, bool On, bool Reset);
NAL_STATUS _NalI8254xSetupRss(NAL_ADAPTER_HANDLE Handle, bool Enable);
// Fills the IEEE 1588, RSS and wake-up slots and the MSI-X BAR size.
void _NalI8254xSetupTimesyncSlots(NAL_ADAPTER_FUNCTIONS *Functions, NAL_MAC_TYPE Type);
