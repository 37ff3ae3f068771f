// Register offsets, register bits and NVM layout words of the 1-gigabit
// controllers, named once for the family code and its NAL module.
#pragma once
#include <stdint.h>

// ---- registers (byte offsets in the register BAR) ----------------------------
constexpr uint32_t E1000_CTRL = 0x00000;
constexpr uint32_t E1000_STATUS = 0x00008;
constexpr uint32_t E1000_EECD = 0x00010;
constexpr uint32_t E1000_EERD = 0x00014;
constexpr uint32_t E1000_CTRL_EXT = 0x00018;
constexpr uint32_t E1000_MDIC = 0x00020;
constexpr uint32_t E1000_MDICNFG = 0x00E04;
constexpr uint32_t E1000_EEWR = 0x0102C;
constexpr uint32_t E1000_RAL0 = 0x05400;
constexpr uint32_t E1000_RAH0 = 0x05404;
constexpr uint32_t E1000_SWSM = 0x05B50;
constexpr uint32_t E1000_FWSM = 0x05B54;
constexpr uint32_t E1000_SW_FW_SYNC = 0x05B5C;
constexpr uint32_t E1000_FLASH_PRESENCE_82580 = 0x05BBC;
constexpr uint32_t E1000_FLASH_PRESENCE = 0x05BFC;
constexpr uint32_t E1000_SRWR = 0x12018;
constexpr uint32_t E1000_FLASH_ID_I210 = 0x12068;
constexpr uint32_t E1000_INVM_DATA = 0x12120;  // + 4 * dword index
constexpr uint32_t E1000_INVM_SIZE = 64;       // dwords

// ---- STATUS -------------------------------------------------------------------
constexpr uint32_t E1000_STATUS_FUNC_SHIFT = 2;
constexpr uint32_t E1000_STATUS_FUNC_MASK = 0x3u << E1000_STATUS_FUNC_SHIFT;

// ---- EECD -------------------------------------------------------------------------
constexpr uint32_t E1000_EECD_SK = 1u << 0;
constexpr uint32_t E1000_EECD_CS = 1u << 1;
constexpr uint32_t E1000_EECD_DI = 1u << 2;
constexpr uint32_t E1000_EECD_DO = 1u << 3;
constexpr uint32_t E1000_EECD_REQ = 1u << 6;
constexpr uint32_t E1000_EECD_GNT = 1u << 7;
constexpr uint32_t E1000_EECD_PRES = 1u << 8;
constexpr uint32_t E1000_EECD_ADDR_BITS = 1u << 10;
constexpr uint32_t E1000_EECD_SIZE_EX_SHIFT = 11;
constexpr uint32_t E1000_EECD_SIZE_EX_MASK = 0xFu << E1000_EECD_SIZE_EX_SHIFT;
constexpr uint32_t E1000_EECD_ADDR_SIZE_8 = 1u << 15;   // also the first bit-bang error flag of the I350
constexpr uint32_t E1000_EECD_ADDR_SIZE_16 = 1u << 16;
constexpr uint32_t E1000_EECD_ERROR_FLAGS_I350 = 0x7u << 15;
constexpr uint32_t E1000_EECD_ERROR_CLR = 1u << 18;
constexpr uint32_t E1000_EECD_FLASH_DETECTED_I210 = 1u << 19;
constexpr uint32_t E1000_EECD_FLUPD_I210 = 1u << 23;
constexpr uint32_t E1000_EECD_FLUDONE_I210 = 1u << 26;

// ---- EERD / EEWR / SRWR -----------------------------------------------------------
constexpr uint32_t E1000_NVM_RW_REG_START = 1u << 0;
constexpr uint32_t E1000_NVM_RW_REG_DONE = 1u << 1;
constexpr uint32_t E1000_NVM_RW_ADDR_SHIFT = 2;
constexpr uint32_t E1000_NVM_RW_REG_DATA = 16;
constexpr uint32_t E1000_NVM_POLL_READ = 0;
constexpr uint32_t E1000_NVM_POLL_WRITE = 1;

// ---- CTRL_EXT ---------------------------------------------------------------------
constexpr uint32_t E1000_CTRL_EXT_SPD_BYPS = 1u << 3;   // cleared at NVM initialisation
constexpr uint32_t E1000_CTRL_EXT_SDP3_DATA = 1u << 7;  // I2C off while SFP/SGMII is probed
constexpr uint32_t E1000_CTRL_EXT_EE_RST = 1u << 13;    // reload the NVM
constexpr uint32_t E1000_CTRL_EXT_I2C_ENA = 1u << 25;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_SHIFT = 22;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_MASK = 0x3u << E1000_CTRL_EXT_LINK_MODE_SHIFT;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_GMII = 0;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_1000BASE_KX = 1;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_SGMII = 2;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_PCIE_SERDES = 3;

// ---- MDIC / MDICNFG -------------------------------------------------------------
constexpr uint32_t E1000_MDIC_DEST = 1u << 31;           // SGMII PHY reached over MDIO
constexpr uint32_t E1000_MDICNFG_EXT_MDIO = 1u << 31;
constexpr uint32_t E1000_MDICNFG_PHY_SHIFT = 21;
constexpr uint32_t E1000_MDICNFG_PHY_MASK = 0x1Fu << E1000_MDICNFG_PHY_SHIFT;

// ---- SWSM / SW_FW_SYNC / FWSM ------------------------------------------------------
constexpr uint32_t E1000_SWSM_SMBI = 1u << 0;
constexpr uint32_t E1000_SWSM_SWESMBI = 1u << 1;
constexpr uint16_t E1000_SWFW_EEP_SM = 0x1;
constexpr uint32_t E1000_SWFW_FW_SHIFT = 16;
constexpr uint32_t E1000_FWSM_MODE_MASK = 0xEu;  // bits 3:1: a manageability firmware runs

// ---- RAH -------------------------------------------------------------------------------
constexpr uint32_t E1000_RAH_AV = 1u << 31;

// ---- flash presence (0x5BBC / 0x5BFC) ----------------------------------------------
constexpr uint32_t E1000_FLASH_PRESENCE_SIZE_MASK = 0x7u << 8;
constexpr uint32_t E1000_FLASH_PRESENCE_FLAG = 1u << 13;
constexpr uint32_t E1000_FLASH_WINDOW_OFFSET = 0x20000;

// ---- SPI EEPROM --------------------------------------------------------------------
constexpr uint16_t NVM_READ_OPCODE_SPI = 0x03;
constexpr uint16_t NVM_WRITE_OPCODE_SPI = 0x02;
constexpr uint16_t NVM_A8_OPCODE_SPI = 0x08;  // ninth address bit of 8-bit parts
constexpr uint16_t NVM_WREN_OPCODE_SPI = 0x06;
constexpr uint16_t NVM_RDSR_OPCODE_SPI = 0x05;
constexpr uint16_t NVM_STATUS_RDY_SPI = 0x01;
constexpr uint16_t NVM_MAX_RETRY_SPI = 5000;

// ---- NVM words and checksum --------------------------------------------------------
constexpr uint16_t NVM_SUM = 0xBABA;
constexpr uint16_t NVM_CHECKSUM_REG = 0x003F;
constexpr uint16_t NVM_VERSION = 0x0005;
constexpr uint16_t NVM_ID_LED_SETTINGS = 0x0004;
constexpr uint16_t NVM_INIT_CONTROL3_PORT_A = 0x0024;
constexpr uint16_t NVM_SIZE_WORD = 0x0012;
constexpr uint16_t NVM_82580_LAN_FUNC_OFFSET(uint16_t lan) { return lan ? static_cast<uint16_t>(0x40 + 0x40 * lan) : 0; }
constexpr uint16_t NVM_COMPAT = 0x0003;
constexpr uint16_t NVM_COMPATIBILITY_BIT_MASK = 0x8000;
constexpr uint32_t E1000_MAX_LAN_SECTIONS = 4;
constexpr uint32_t E1000_SHADOW_RAM_WORDS = 2048;
constexpr uint16_t E1000_EERD_EEWR_MAX_COUNT = 512;  // shadow-RAM words per semaphore hold

// iNVM record types and fields.
constexpr uint32_t INVM_DWORD_TO_RECORD_TYPE(uint32_t d) { return d & 0x7; }
constexpr uint32_t INVM_DWORD_TO_WORD_ADDRESS(uint32_t d) { return (d & 0x0000FE00) >> 9; }
constexpr uint32_t INVM_DWORD_TO_WORD_DATA(uint32_t d) { return (d & 0xFFFF0000) >> 16; }
constexpr uint32_t E1000_INVM_UNINITIALIZED_STRUCTURE = 0;
constexpr uint32_t E1000_INVM_WORD_AUTOLOAD_STRUCTURE = 1;
constexpr uint32_t E1000_INVM_CSR_AUTOLOAD_STRUCTURE = 2;
constexpr uint32_t E1000_INVM_RSA_KEY_SHA256_STRUCTURE = 4;
constexpr uint32_t E1000_INVM_CSR_AUTOLOAD_DATA_SIZE_IN_DWORDS = 1;
constexpr uint32_t E1000_INVM_RSA_KEY_SHA256_DATA_SIZE_IN_DWORDS = 8;
// Defaults of the iNVM word map for words without a record.
constexpr uint16_t NVM_INIT_CTRL_2 = 0x000F;
constexpr uint16_t NVM_INIT_CTRL_4 = 0x0013;
constexpr uint16_t NVM_LED_1_CFG = 0x001C;
constexpr uint16_t NVM_LED_0_2_CFG = 0x001F;
constexpr uint16_t NVM_SUB_DEV_ID = 0x000B;
constexpr uint16_t NVM_SUB_VEN_ID = 0x000C;
constexpr uint16_t NVM_DEV_ID = 0x000D;
constexpr uint16_t NVM_VEN_ID = 0x000E;
constexpr uint16_t NVM_INIT_CTRL_2_DEFAULT_I211 = 0x7243;
constexpr uint16_t NVM_INIT_CTRL_4_DEFAULT_I211 = 0x00C1;
constexpr uint16_t NVM_LED_1_CFG_DEFAULT_I211 = 0x0184;
constexpr uint16_t NVM_LED_0_2_CFG_DEFAULT_I211 = 0x200C;
constexpr uint16_t NVM_RESERVED_WORD = 0xFFFF;
