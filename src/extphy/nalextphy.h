// External-PHY helpers of the NAL core: the flash behind an Aquantia PHY's NVR
// interface, the Cortina PHY found over MDIO or I2C, the firmware version
// words of the Cortina and Coppervale PHYs, the UVL PHY's EEPROM behind its
// I2C/MDIO bridge, and the global reset of an external PHY.
//
// Every register access goes through the device API's PHY operations
// (NalReadPhyRegister16Ex/NalWritePhyRegister16Ex with an MMD device and a
// register, NalReadI2CCombined/NalWriteI2CCombined for I2C), so a family
// installs these functions in its slots and provides the transport.
#pragma once

#include <stdint.h>

#include "src/adapter_i.h"

// MMD devices and registers the helpers use.
constexpr uint32_t NAL_EXTPHY_MMD_PMA = 1;
constexpr uint32_t NAL_EXTPHY_MMD_VENDOR = 0x1E;
constexpr uint32_t NAL_EXTPHY_MMD_VENDOR2 = 0x1F;

constexpr uint32_t NAL_AQ_PHY_NVR_CONTROL = 0x100;
constexpr uint32_t NAL_AQ_PHY_NVR_DATA_HIGH = 0x104;
constexpr uint32_t NAL_AQ_PHY_NVR_DATA_LOW = 0x105;
constexpr uint32_t NAL_AQ_PHY_FIRMWARE_VERSION = 0x20;
constexpr uint32_t NAL_AQ_PHY_NVR_CONFIG_1 = 0xC450;
constexpr uint32_t NAL_AQ_PHY_PROVISIONING_2 = 0xC451;
constexpr uint32_t NAL_AQ_PHY_PROVISIONING_3 = 0xC452;
constexpr uint32_t NAL_AQ_PHY_GLOBAL_CONTROL_2 = 0xC001;
constexpr uint32_t NAL_AQ_PHY_GLOBAL_RESET_CONTROL = 0xC006;
constexpr uint32_t NAL_EXTPHY_STANDARD_CONTROL = 0;

constexpr uint16_t NAL_AQ_NVR_BUSY = 0x0100;
constexpr uint16_t NAL_AQ_NVR_COMMAND_BUSY = 0x8000;
constexpr uint16_t NAL_AQ_NVR_PROVISION = 0x2000;
constexpr uint16_t NAL_AQ_NVR_READ_ID = 0x809F;
constexpr uint16_t NAL_AQ_NVR_READ_STATUS = 0x8005;
constexpr uint16_t NAL_AQ_NVR_READ_STATUS_2400 = 0x80D7;
constexpr uint16_t NAL_AQ_NVR_SET_PAGE_SIZE = 0xC03D;
constexpr uint32_t NAL_AQ_FLASH_ID_2400 = 0x2400;

constexpr uint32_t NAL_CORTINA_ID_REGISTER = 0;
constexpr uint32_t NAL_CORTINA_FIRMWARE_REGISTER = 36;
constexpr uint16_t NAL_CORTINA_ID = 997;
constexpr uint8_t NAL_CORTINA_I2C_ADDRESS = 0xBE;
constexpr uint32_t NAL_CORTINA_EEPROM_SIZE = 0xFFFF;

constexpr uint32_t NAL_COPPERVALE_VERSION_B = 0xC885;
constexpr uint32_t NAL_COPPERVALE_VERSION_C = 0xC88F;

constexpr uint32_t NAL_UVL_BRIDGE_CONTROL = 0xF848;
constexpr uint32_t NAL_UVL_BRIDGE_ADDRESS = 0xF849;
constexpr uint32_t NAL_UVL_BRIDGE_STATUS = 0xF84A;
constexpr uint32_t NAL_UVL_EEPROM_STATUS = 0xF428;
constexpr uint16_t NAL_UVL_START_READ = 0x0100;
constexpr uint16_t NAL_UVL_HIGH_PAGE = 0x0800;
constexpr uint16_t NAL_UVL_EEPROM_STATUS_NO_PROBE = 0x0002;
constexpr uint32_t NAL_UVL_EEPROM_SIZE = 0x20000;

// Bit 31 of a firmware version value: the value is valid.
constexpr uint32_t NAL_PHY_VERSION_VALID = 0x80000000u;
constexpr uint32_t NAL_PHY_VERSION_VALUES = 5;

// Aquantia PHY flash behind the NVR interface.
bool _NalAquantiaIsPhyNvrBusy(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaWaitForNvr(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaChangePhyNvrConfig(NAL_ADAPTER_HANDLE Handle, uint8_t A, uint8_t B, uint8_t C);
NAL_STATUS _NalAquantiaAcquirePhyFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaReleasePhyFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaPreparePhyFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaGetPhyFlashControl(NAL_ADAPTER_HANDLE Handle, uint16_t *Status);
NAL_STATUS _NalAquantiaChangePhyFlashPageSize(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaDetectPhyFlash(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalAquantiaGetExternalPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version);

// Cortina PHY.
NAL_STATUS _NalCortinaDetectMdioPhyEeprom(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalCortinaDetectI2CPhyEeprom(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalCortinaReadMdioPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalCortinaWriteMdioPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalCortinaReadI2CPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value);
NAL_STATUS _NalCortinaWriteI2CPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value);
NAL_STATUS _NalCortinaReadI2CPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                             uint16_t *Value);
NAL_STATUS _NalCortinaWriteI2CPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                              uint16_t Value);
uint32_t _NalCortinaGetPhyAddress(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS _NalCortinaGetPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version);
// Versions: NAL_PHY_VERSION_VALUES words.
NAL_STATUS _NalCortinaGetPhyFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Versions);
NAL_STATUS _NalCortinaGetPhyFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, char *Text,
                                                  uint32_t TextSize);

// Coppervale PHY.
NAL_STATUS _NalCoppervaleGetPhyFirmwareVersionEx(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Versions);
NAL_STATUS _NalCoppervaleGetPhyFirmwareVersionString(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, char *Text,
                                                     uint32_t TextSize);

// UVL PHY EEPROM behind the I2C/MDIO bridge. Status, when given, receives
// the bridge status register's low byte (the byte read).
NAL_STATUS _NalUvlWaitForEepromOperationCompletion(NAL_ADAPTER_HANDLE Handle, uint8_t *Status);
NAL_STATUS _NalUvlReadPhyEeprom8(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint8_t *Value);
NAL_STATUS _NalUvlReadPhyEeprom8WithOwnership(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint8_t *Value);
NAL_STATUS _NalUvlDetectPhyEeprom(NAL_ADAPTER_HANDLE Handle);

// Global reset of an external PHY through its vendor registers.
NAL_STATUS _NalExternalPhyGlobalReset(NAL_ADAPTER_HANDLE Handle);

// One PHY register access of these helpers: the device API's clause-45
// operation; on failure Message (when given) is logged under Mask and the
// status returned.
constexpr NAL_DEBUG_MASK NAL_DEBUG_EXTPHY = 0x180;
constexpr NAL_DEBUG_MASK NAL_DEBUG_EXTPHY_WARNING = 0x80180;
NAL_STATUS _NalExtPhyRead(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value,
                          const char *Message, NAL_DEBUG_MASK Mask = NAL_DEBUG_EXTPHY);
NAL_STATUS _NalExtPhyWrite(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value,
                           const char *Message, NAL_DEBUG_MASK Mask = NAL_DEBUG_EXTPHY);
// Reads a register and writes it back as (value AND Keep) OR Set.
NAL_STATUS _NalExtPhyModify(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Keep, uint16_t Set,
                            const char *ReadMessage, const char *WriteMessage, NAL_DEBUG_MASK Mask = NAL_DEBUG_EXTPHY);
void _NalExtPhyEnter(const char *Function);
