// The 10-gigabit hardware code's view of one controller: ixgbe_hw with its
// operation tables, the register offsets and bits the code uses, and the
// shared code's own result codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/device_types.h"
#include "src/base/naltypes.h"

// Whether device ID `id` is one of `ids` (the per-device rows of the set-ups).
template <size_t N>
constexpr bool ixgbe_device_listed(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t each : ids)
    if (each == id) return true;
  return false;
}

// ---- Result codes of the shared code -----------------------------------------------
constexpr int32_t IXGBE_SUCCESS = 0;
constexpr int32_t IXGBE_ERR_EEPROM = -1;
constexpr int32_t IXGBE_ERR_EEPROM_CHECKSUM = -2;
constexpr int32_t IXGBE_ERR_PHY = -3;
constexpr int32_t IXGBE_ERR_LINK_SETUP = -4;
constexpr int32_t IXGBE_ERR_INVALID_LINK_SETTINGS = -8;
constexpr int32_t IXGBE_ERR_INVALID_MAC_ADDR = -10;
constexpr int32_t IXGBE_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr int32_t IXGBE_ERR_MASTER_REQUESTS_PENDING = -12;
constexpr int32_t IXGBE_ERR_CONFIG = -13;
constexpr int32_t IXGBE_ERR_RESET_FAILED = -15;
constexpr int32_t IXGBE_ERR_SWFW_SYNC = -16;
constexpr int32_t IXGBE_ERR_PHY_ADDR_INVALID = -17;
constexpr int32_t IXGBE_ERR_I2C = -18;
constexpr int32_t IXGBE_ERR_SFP_NOT_SUPPORTED = -19;
constexpr int32_t IXGBE_ERR_SFP_NOT_PRESENT = -20;
constexpr int32_t IXGBE_ERR_NO_SAN_ADDR_PTR = -22;
constexpr int32_t IXGBE_ERR_NO_SPACE = -25;
constexpr int32_t IXGBE_ERR_OVERTEMP = -26;
constexpr int32_t IXGBE_ERR_FC_NOT_NEGOTIATED = -27;
constexpr int32_t IXGBE_ERR_PBA_SECTION = -31;
constexpr int32_t IXGBE_ERR_INVALID_ARGUMENT = -32;
constexpr int32_t IXGBE_ERR_HOST_INTERFACE_COMMAND = -33;
// The firmware answered a shadow-RAM word write with a refusal: it keeps the
// word from software.
constexpr int32_t IXGBE_ERR_EEPROM_PROTECTED_REGION = -35;
constexpr int32_t IXGBE_ERR_FEATURE_NOT_SUPPORTED = -36;
constexpr int32_t IXGBE_ERR_FW_RESP_INVALID = -39;
constexpr int32_t IXGBE_ERR_TOKEN_RETRY = -40;
constexpr int32_t IXGBE_ERR_PARAM = -5;
constexpr int32_t IXGBE_NOT_IMPLEMENTED = 0x7FFFFFFF;

// ---- MAC types (ixgbe_mac_type) ------------------------------------------------------
constexpr uint32_t ixgbe_mac_unknown = 0;
constexpr uint32_t ixgbe_mac_82598EB = 1;
constexpr uint32_t ixgbe_mac_82599EB = 2;
constexpr uint32_t ixgbe_mac_82599_vf = 3;
constexpr uint32_t ixgbe_mac_X540 = 4;
constexpr uint32_t ixgbe_mac_X540_vf = 5;
constexpr uint32_t ixgbe_mac_X550 = 6;
constexpr uint32_t ixgbe_mac_X550EM_x = 7;
constexpr uint32_t ixgbe_mac_X550EM_a = 8;
constexpr uint32_t ixgbe_mac_X550_vf = 9;
constexpr uint32_t ixgbe_mac_X550EM_x_vf = 10;
constexpr uint32_t ixgbe_mac_X550EM_a_vf = 11;

// ---- EEPROM types ----------------------------------------------------------------------
constexpr uint32_t ixgbe_eeprom_uninitialized = 0;
constexpr uint32_t ixgbe_eeprom_spi = 1;
constexpr uint32_t ixgbe_flash = 2;
constexpr uint32_t ixgbe_eeprom_none = 3;

// ---- Media and PHY -------------------------------------------------------------------
constexpr uint32_t ixgbe_media_type_unknown = 0;
constexpr uint32_t ixgbe_media_type_fiber = 1;
constexpr uint32_t ixgbe_media_type_fiber_fixed = 2;
constexpr uint32_t ixgbe_media_type_fiber_qsfp = 3;
constexpr uint32_t ixgbe_media_type_copper = 4;
constexpr uint32_t ixgbe_media_type_backplane = 5;
constexpr uint32_t ixgbe_media_type_cx4 = 6;

constexpr uint32_t ixgbe_phy_unknown = 0;
constexpr uint32_t ixgbe_phy_none = 1;
constexpr uint32_t ixgbe_phy_tn = 2;
constexpr uint32_t ixgbe_phy_aq = 3;
constexpr uint32_t ixgbe_phy_x550em_kr = 4;
constexpr uint32_t ixgbe_phy_x550em_kx4 = 5;
constexpr uint32_t ixgbe_phy_x550em_xfi = 6;
constexpr uint32_t ixgbe_phy_x550em_ext_t = 7;
constexpr uint32_t ixgbe_phy_ext_1g_t = 8;
constexpr uint32_t ixgbe_phy_cu_unknown = 9;
constexpr uint32_t ixgbe_phy_qt = 10;
constexpr uint32_t ixgbe_phy_nl = 12;
constexpr uint32_t ixgbe_phy_sfp_passive_tyco = 13;
constexpr uint32_t ixgbe_phy_sfp_passive_unknown = 14;
constexpr uint32_t ixgbe_phy_sfp_active_unknown = 15;
constexpr uint32_t ixgbe_phy_sfp_avago = 16;
constexpr uint32_t ixgbe_phy_sfp_ftl = 17;
constexpr uint32_t ixgbe_phy_sfp_ftl_active = 18;
constexpr uint32_t ixgbe_phy_sfp_unknown_vendor = 19;
constexpr uint32_t ixgbe_phy_sfp_own = 20;
constexpr uint32_t ixgbe_phy_qsfp_passive_unknown = 21;
constexpr uint32_t ixgbe_phy_qsfp_active_unknown = 22;
constexpr uint32_t ixgbe_phy_qsfp_own = 23;
constexpr uint32_t ixgbe_phy_qsfp_unknown = 24;
constexpr uint32_t ixgbe_phy_sfp_unsupported = 25;
constexpr uint32_t ixgbe_phy_sfp_unknown = 26;
constexpr uint32_t ixgbe_phy_sgmii = 27;
constexpr uint32_t ixgbe_phy_fw = 28;
constexpr uint32_t ixgbe_phy_generic = 29;

// SFP module types: pairs for port 0 / port 1.
constexpr uint16_t ixgbe_sfp_type_da_cu = 0;
constexpr uint16_t ixgbe_sfp_type_srlr_core0 = 5;
constexpr uint16_t ixgbe_sfp_type_srlr_core1 = 6;
constexpr uint16_t ixgbe_sfp_type_1g_cu_core0 = 9;
constexpr uint16_t ixgbe_sfp_type_1g_lx_core1 = 14;
constexpr uint16_t ixgbe_sfp_type_unknown = 0xFFFF;
constexpr uint16_t ixgbe_sfp_type_not_present = 0xFFFE;

constexpr uint32_t ixgbe_smart_speed_auto = 0;
constexpr uint32_t ixgbe_smart_speed_on = 1;
constexpr uint32_t ixgbe_smart_speed_off = 2;

constexpr uint32_t IXGBE_LINK_SPEED_10_FULL = 0x2;
constexpr uint32_t IXGBE_LINK_SPEED_100_FULL = 0x8;
constexpr uint32_t IXGBE_LINK_SPEED_1GB_FULL = 0x20;
constexpr uint32_t IXGBE_LINK_SPEED_10GB_FULL = 0x80;
constexpr uint32_t IXGBE_LINK_SPEED_2_5GB_FULL = 0x400;
constexpr uint32_t IXGBE_LINK_SPEED_5GB_FULL = 0x800;

// ---- Registers (82599 offsets; table entries move on the X550EM_a) --------------------
constexpr uint32_t IXGBE_CTRL = 0x00000;
constexpr uint32_t IXGBE_STATUS = 0x00008;
constexpr uint32_t IXGBE_CTRL_EXT = 0x00018;
constexpr uint32_t IXGBE_ESDP = 0x00020;
constexpr uint32_t IXGBE_RAL0 = 0x05400;
constexpr uint32_t IXGBE_RAH0 = 0x05404;
constexpr uint32_t IXGBE_EERD = 0x10014;
constexpr uint32_t IXGBE_EEWR = 0x10018;
constexpr uint32_t IXGBE_FLOP = 0x1013C;
constexpr uint32_t IXGBE_X540_PROBE = 0x05010;
constexpr uint32_t IXGBE_FLASH_CONFIG = 0x110F4;
constexpr uint32_t IXGBE_FLASH_CONFIG_X550 = 0x11048;
constexpr uint32_t IXGBE_MSCA = 0x0425C;
constexpr uint32_t IXGBE_MSRWD = 0x04260;
constexpr uint32_t IXGBE_AUTOC = 0x042A0;
constexpr uint32_t IXGBE_LINKS = 0x042A4;
constexpr uint32_t IXGBE_MMNGC = 0x042D0;
constexpr uint32_t IXGBE_MANC = 0x05820;
constexpr uint32_t IXGBE_HICR = 0x15F00;
constexpr uint32_t IXGBE_HI_CTRL2 = 0x15F0C;
constexpr uint32_t IXGBE_HI_RAM = 0x15800;
constexpr uint32_t IXGBE_HI_DATA = 0x1580C;

constexpr uint32_t IXGBE_EEC_SK = 0x1;
constexpr uint32_t IXGBE_EEC_CS = 0x2;
constexpr uint32_t IXGBE_EEC_DI = 0x4;
constexpr uint32_t IXGBE_EEC_DO = 0x8;
constexpr uint32_t IXGBE_EEC_FWE_DIS = 0x10;
constexpr uint32_t IXGBE_EEC_FWE_EN = 0x20;
constexpr uint32_t IXGBE_EEC_REQ = 0x40;
constexpr uint32_t IXGBE_EEC_GNT = 0x80;
constexpr uint32_t IXGBE_EEC_PRES = 0x100;
constexpr uint32_t IXGBE_EEC_ADDR_SIZE = 0x400;
constexpr uint32_t IXGBE_EEC_SIZE_SHIFT = 11;
constexpr uint32_t IXGBE_EEC_SIZE_MASK = 0xF;
constexpr uint32_t IXGBE_EEC_FLUP = 0x800000;
constexpr uint32_t IXGBE_EEC_SEC1VAL = 0x2000000;
constexpr uint32_t IXGBE_EEC_FLUDONE = 0x4000000;
constexpr uint32_t IXGBE_EEPROM_WORD_SIZE_SHIFT = 6;

constexpr uint32_t IXGBE_EEPROM_RW_REG_START = 0x1;
constexpr uint32_t IXGBE_EEPROM_RW_REG_DONE = 0x2;
constexpr uint32_t IXGBE_EEPROM_RW_ADDR_SHIFT = 2;
constexpr uint32_t IXGBE_EEPROM_RW_REG_DATA_SHIFT = 16;
// The address field of EERD and EEWR ends at bit 15.
constexpr uint32_t IXGBE_EEPROM_RW_MAX_OFFSET = 0x3FFF;

constexpr uint32_t IXGBE_SWSM_SMBI = 0x1;
constexpr uint32_t IXGBE_SWSM_SWESMBI = 0x2;
constexpr uint32_t IXGBE_SWFW_REGSMP = 0x80000000u;
constexpr uint32_t IXGBE_GSSR_EEP_SM = 0x1;
constexpr uint32_t IXGBE_GSSR_PHY0_SM = 0x2;
constexpr uint32_t IXGBE_GSSR_PHY1_SM = 0x4;
constexpr uint32_t IXGBE_GSSR_MAC_CSR_SM = 0x8;
constexpr uint32_t IXGBE_GSSR_FLASH_SM = 0x10;
constexpr uint32_t IXGBE_GSSR_SW_MNG_SM = 0x400;
constexpr uint32_t IXGBE_GSSR_I2C_MASK = 0x1800;
constexpr uint32_t IXGBE_GSSR_NVM_PHY_MASK = 0xF;
constexpr uint32_t IXGBE_GSSR_TOKEN_SM = 0x40000000;

constexpr uint32_t IXGBE_FWSM_MODE_MASK = 0xE;
constexpr uint32_t IXGBE_FWSM_FW_MODE_PT = 0x4;
constexpr uint32_t IXGBE_FWSM_FW_VALID = 0x8000;

constexpr uint32_t IXGBE_HICR_EN = 0x1;
constexpr uint32_t IXGBE_HICR_C = 0x2;
constexpr uint32_t IXGBE_HICR_SV = 0x4;
constexpr uint32_t IXGBE_HI_CTRL2_BIT9 = 0x200;
constexpr uint32_t IXGBE_HI_MAX_BLOCK_BYTE_LENGTH = 1792;
constexpr uint32_t IXGBE_HI_COMMAND_TIMEOUT = 500;
constexpr uint8_t FW_CEM_RESP_STATUS_SUCCESS = 1;
// The firmware's answer to a shadow-RAM write of a word it keeps read-only.
constexpr uint8_t FW_CEM_RESP_STATUS_REFUSED = 0;
constexpr uint8_t FW_DEFAULT_CHECKSUM = 0xFF;
constexpr uint8_t FW_READ_SHADOW_RAM_CMD = 0x31;
constexpr uint8_t FW_READ_SHADOW_RAM_LEN = 0x6;
constexpr uint8_t FW_WRITE_SHADOW_RAM_CMD = 0x33;
constexpr uint8_t FW_WRITE_SHADOW_RAM_LEN = 0xA;
constexpr uint8_t FW_SHADOW_RAM_DUMP_CMD = 0x36;
constexpr uint8_t FW_GET_FLASH_INFO_CMD = 0x37;
constexpr uint8_t FW_PHY_TOKEN_REQ_CMD = 0x0A;
constexpr uint8_t FW_NVM_DATA_OFFSET = 3;           // dword index of the read data
constexpr uint32_t FW_MAX_READ_BUFFER_SIZE = 1024;  // bytes per read command

constexpr uint32_t IXGBE_MSCA_NP_ADDR_SHIFT = 0;
constexpr uint32_t IXGBE_MSCA_DEV_TYPE_SHIFT = 16;
constexpr uint32_t IXGBE_MSCA_PHY_ADDR_SHIFT = 21;
constexpr uint32_t IXGBE_MSCA_ADDR_CYCLE = 0x0;
constexpr uint32_t IXGBE_MSCA_WRITE = 0x04000000;
constexpr uint32_t IXGBE_MSCA_READ = 0x0C000000;
constexpr uint32_t IXGBE_MSCA_READ_AUTOINC = 0x08000000;
constexpr uint32_t IXGBE_MSCA_OLD_PROTOCOL = 0x10000000;
constexpr uint32_t IXGBE_MSCA_MDI_COMMAND = 0x40000000;
constexpr uint32_t IXGBE_MDIO_COMMAND_TIMEOUT = 100;
constexpr uint32_t IXGBE_MDIO_PMA_PMD_DEV_TYPE = 0x1;
constexpr uint32_t IXGBE_MDIO_PHY_ID_HIGH = 0x2;
constexpr uint32_t IXGBE_MDIO_PHY_ID_LOW = 0x3;
constexpr uint32_t IXGBE_MDIO_PHY_SPEED_ABILITY = 0x4;
constexpr uint32_t IXGBE_MDIO_PHY_EXT_ABILITY = 0xB;
// Bits of the extended abilities register (device 1 register 0xB).
constexpr uint16_t IXGBE_MDIO_PHY_10GBASET_ABILITY = 0x4;
constexpr uint16_t IXGBE_MDIO_PHY_1000BASET_ABILITY = 0x20;
constexpr uint16_t IXGBE_MDIO_PHY_100BASETX_ABILITY = 0x80;
constexpr uint32_t IXGBE_MAX_PHY_ADDR = 32;

// The SPI EEPROM's opcodes and timing.
constexpr uint8_t IXGBE_EEPROM_READ_OPCODE_SPI = 0x03;
constexpr uint8_t IXGBE_EEPROM_WRITE_OPCODE_SPI = 0x02;
constexpr uint8_t IXGBE_EEPROM_A8_OPCODE_SPI = 0x08;
constexpr uint8_t IXGBE_EEPROM_WREN_OPCODE_SPI = 0x06;
constexpr uint8_t IXGBE_EEPROM_RDSR_OPCODE_SPI = 0x05;
constexpr uint8_t IXGBE_EEPROM_STATUS_RDY_SPI = 0x01;
constexpr uint32_t IXGBE_EEPROM_OPCODE_BITS = 8;
constexpr uint32_t IXGBE_EEPROM_MAX_RETRY_SPI = 5000;
constexpr uint32_t IXGBE_EEPROM_GRANT_ATTEMPTS = 1000;
constexpr uint32_t IXGBE_EERD_EEWR_ATTEMPTS = 100000;
constexpr uint32_t IXGBE_EEPROM_RD_BUFFER_MAX_COUNT = 256;

constexpr uint16_t IXGBE_EEPROM_CHECKSUM = 0x3F;
constexpr uint16_t IXGBE_EEPROM_SUM = 0xBABA;
constexpr uint16_t IXGBE_PCIE_ANALOG_PTR = 0x03;
constexpr uint16_t IXGBE_FW_PTR = 0x0F;
// The last pointer word whose block a checksum covers: the firmware-section
// pointer (word 0x0F) lies outside every checksum rule.
constexpr uint16_t IXGBE_LAST_CHECKSUM_PTR = 0x0E;
constexpr uint16_t IXGBE_PHY_PTR = 0x04;
constexpr uint16_t IXGBE_OPTION_ROM_PTR = 0x05;
constexpr uint16_t IXGBE_PCIE_GENERAL_PTR = 0x06;
constexpr uint16_t IXGBE_PCIE_CONFIG0_PTR = 0x07;
constexpr uint16_t IXGBE_PCIE_CONFIG1_PTR = 0x08;
constexpr uint16_t IXGBE_EEPROM_LAST_WORD = 0x41;
constexpr uint16_t IXGBE_LAN0_PTR = 0x09;  // the LAN blocks: the address after the first word
constexpr uint16_t IXGBE_LAN1_PTR = 0x0A;
constexpr uint16_t IXGBE_PORT_TABLE_PTR = 0x37;  // three words per port
constexpr uint16_t IXGBE_DEVICE_CAPS = 0x2C;

// ---- Generic MAC: stop, master disable, LEDs, receive path, flow control ---------------
constexpr uint32_t IXGBE_CTRL_GIO_DIS = 0x4;         // PCIe master disable
constexpr uint32_t IXGBE_STATUS_GIO = 0x80000;       // PCIe master still enabled
constexpr uint32_t IXGBE_CTRL_EXT_NS_DIS = 0x10000;  // set at start
constexpr uint32_t IXGBE_EIMC = 0x00888;
constexpr uint32_t IXGBE_EICR = 0x00800;
constexpr uint32_t IXGBE_LEDCTL = 0x00200;
constexpr uint32_t IXGBE_LED_MODE_MASK_BASE = 0xF;
constexpr uint32_t IXGBE_LED_BLINK_BASE = 0x80;
constexpr uint32_t IXGBE_LED_LINK_ACTIVE = 0x4;
constexpr uint32_t IXGBE_LED_ON = 0xE;
constexpr uint32_t IXGBE_LED_OFF = 0xF;
constexpr uint32_t IXGBE_LED_MAX_INDEX = 3;
constexpr uint32_t IXGBE_AUTOC_FLU = 0x1;  // force link up
constexpr uint32_t IXGBE_AUTOC_AN_RESTART = 0x1000;
constexpr uint32_t IXGBE_AUTOC_SYM_PAUSE = 0x10000000;
constexpr uint32_t IXGBE_AUTOC_ASM_PAUSE = 0x20000000;
constexpr uint32_t IXGBE_ANLP1 = 0x042B0;
constexpr uint32_t IXGBE_ANLP1_SYM_PAUSE = 0x400;
constexpr uint32_t IXGBE_ANLP1_ASM_PAUSE = 0x800;
constexpr uint32_t IXGBE_LINKS2 = 0x04324;
constexpr uint32_t IXGBE_LINKS2_AN_SUPPORTED = 0x40;
constexpr uint32_t IXGBE_LINKS_KX_AN_COMP = 0x80000000;
constexpr uint32_t IXGBE_PCS1GLCTL = 0x04208;
constexpr uint32_t IXGBE_PCS1GLCTL_AN_1G_TIMEOUT_EN = 0x40000;
constexpr uint32_t IXGBE_PCS1GLSTA = 0x0420C;
constexpr uint32_t IXGBE_PCS1GLSTA_AN_COMPLETE = 0x10000;
constexpr uint32_t IXGBE_PCS1GLSTA_AN_TIMED_OUT = 0x40000;
constexpr uint32_t IXGBE_PCS1GANA = 0x04218;
constexpr uint32_t IXGBE_PCS1GANA_SYM_PAUSE = 0x80;
constexpr uint32_t IXGBE_PCS1GANA_ASM_PAUSE = 0x100;
constexpr uint32_t IXGBE_PCS1GANLP = 0x0421C;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_DEV_TYPE = 0x7;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_ADVT = 0x10;
constexpr uint32_t IXGBE_MDIO_AUTO_NEG_LP = 0x13;
constexpr uint32_t IXGBE_TAF_SYM_PAUSE = 0x400;
constexpr uint32_t IXGBE_TAF_ASM_PAUSE = 0x800;
constexpr uint32_t IXGBE_MFLCN = 0x04294;
constexpr uint32_t IXGBE_MFLCN_PMCF = 0x2;
constexpr uint32_t IXGBE_MFLCN_RFCE = 0x8;
constexpr uint32_t IXGBE_FCCFG = 0x03D00;
constexpr uint32_t IXGBE_FCCFG_TFCE_802_3X = 0x8;
constexpr uint32_t IXGBE_FCTTV0 = 0x03200;  // four timers, two classes each
constexpr uint32_t IXGBE_FCRTV = 0x032A0;
constexpr uint32_t IXGBE_FCRTL0 = 0x03220;
constexpr uint32_t IXGBE_FCRTH0 = 0x03260;
constexpr uint32_t IXGBE_FCRTL_XONE = 0x80000000u;
constexpr uint32_t IXGBE_FCRTH_FCEN = 0x80000000u;
constexpr uint32_t IXGBE_RXPBSIZE0 = 0x03C00;
constexpr uint32_t IXGBE_TXPBSIZE0 = 0x0CC00;
constexpr uint32_t IXGBE_TXPBTHRESH0 = 0x04950;
constexpr uint32_t IXGBE_RXCTRL = 0x03000;
constexpr uint32_t IXGBE_RXCTRL_RXEN = 0x1;
constexpr uint32_t IXGBE_PFDTXGSWC = 0x08220;
constexpr uint32_t IXGBE_PFDTXGSWC_VT_LBEN = 0x1;
constexpr uint32_t IXGBE_SECRXCTRL = 0x08D00;
constexpr uint32_t IXGBE_SECRXCTRL_RX_DIS = 0x2;
constexpr uint32_t IXGBE_SECRXSTAT = 0x08D04;
constexpr uint32_t IXGBE_SECRXSTAT_SECRX_RDY = 0x1;
constexpr uint32_t IXGBE_HLREG0 = 0x04240;
constexpr uint32_t IXGBE_HLREG0_LPBK = 0x8000;
constexpr uint32_t IXGBE_GCR_EXT = 0x11050;
constexpr uint32_t IXGBE_GCR_EXT_BUFFERS_CLEAR = 0x40000000;
constexpr uint32_t IXGBE_PCI_DEVICE_STATUS = 0xAA;
constexpr uint32_t IXGBE_PCI_DEVICE_STATUS_TRANSACTION_PENDING = 0x20;
constexpr uint32_t IXGBE_PCI_LINK_STATUS = 0xB2;
constexpr uint32_t IXGBE_PCI_DEVICE_CONTROL2 = 0xC8;
// Per-queue registers: Tx and Rx control, DCA control.
inline uint32_t IXGBE_TXDCTL(uint32_t q) { return 0x06028 + 0x40 * q; }
inline uint32_t IXGBE_RXDCTL(uint32_t q) { return q < 64 ? 0x01028 + 0x40 * q : 0x0D028 + 0x40 * (q - 64); }
inline uint32_t IXGBE_DCA_TXCTRL(uint32_t q) { return 0x0600C + 0x40 * q; }
inline uint32_t IXGBE_DCA_RXCTRL(uint32_t q) {
  return q < 16 ? 0x02200 + 4 * q : q < 64 ? 0x0100C + 0x40 * q : 0x0D00C + 0x40 * (q - 64);
}
constexpr uint32_t IXGBE_TXDCTL_SWFLSH = 0x4000000;
constexpr uint32_t IXGBE_RXDCTL_ENABLE = 0x2000000;
constexpr uint32_t IXGBE_RXDCTL_SWFLSH = 0x4000000;
constexpr uint32_t IXGBE_DCA_TXCTRL_DESC_WRO_EN = 0x800;
constexpr uint32_t IXGBE_DCA_RXCTRL_DATA_WRO_EN = 0x2000;
constexpr uint32_t IXGBE_DCA_RXCTRL_HEAD_WRO_EN = 0x8000;
// The second-generation start: each transmit queue's rate limiter, reached
// by selecting the queue first; and what the 82599's revision 0 start writes
// besides (an internal register, and completion time-out range 5 in PCIe
// device control 2).
constexpr uint32_t IXGBE_RTTDQSEL = 0x04904;
constexpr uint32_t IXGBE_RTTBCNRC = 0x04984;
constexpr uint32_t IXGBE_82599_REV0_REG_2F08 = 0x02F08;
constexpr uint16_t IXGBE_PCI_DEVICE_CONTROL2_REV0_BITS = 0x5;

// Board information words: part number, SAN MAC address, FCoE.
constexpr uint16_t IXGBE_PBANUM0_PTR = 0x15;
constexpr uint16_t IXGBE_PBANUM1_PTR = 0x16;
constexpr uint16_t IXGBE_PBANUM_PTR_GUARD = 0xFAFA;  // word 0x15: the part number is a string section
constexpr uint32_t IXGBE_PBANUM_NUMERIC_BYTES = 11;  // "XXXXYY-0ZZ" and its NUL
constexpr uint16_t IXGBE_ISCSI_FCOE_BLK_PTR = 0x17;
constexpr uint16_t IXGBE_ALT_SAN_MAC_ADDR_BLK_PTR = 0x27;
constexpr uint16_t IXGBE_SAN_MAC_ADDR_PTR = 0x28;
constexpr uint16_t IXGBE_FCOE_FEATURES_WORD = 0x33;
constexpr uint16_t IXGBE_FCOE_FEATURES_OFFLOAD = 0x20;
constexpr uint32_t IXGBE_SAN_MAC_ADDR_PORT1_OFFSET = 3;
constexpr uint16_t IXGBE_ALT_SAN_MAC_ADDR_CAPS_ALTWWN = 0x1;
constexpr uint16_t IXGBE_ALT_SAN_MAC_ADDR_WWNN_OFFSET = 7;
constexpr uint16_t IXGBE_ALT_SAN_MAC_ADDR_WWPN_OFFSET = 8;
constexpr uint16_t IXGBE_FCOE_IBA_CAPS_FCOE = 0x1;
constexpr uint16_t IXGBE_FCOE_BOOT_STATUS_DISABLED = 0;
constexpr uint16_t IXGBE_FCOE_BOOT_STATUS_ENABLED = 1;
constexpr uint16_t IXGBE_FCOE_BOOT_STATUS_UNAVAILABLE = 0xFFFF;

// The 82599 board's thermal sensors: STATUS's LAN ID, the sensor block of
// word 0x26 (header: sensor count, reserved bits, caution-to-maximum delta;
// one word per sensor: caution threshold, chip index, location) and the
// sensor chip's I2C address.
constexpr uint32_t IXGBE_STATUS_LAN_ID_1 = 0x4;
constexpr uint16_t IXGBE_ETS_CFG = 0x26;
constexpr uint16_t IXGBE_ETS_NUM_SENSORS_MASK = 0x0007;
constexpr uint16_t IXGBE_ETS_TYPE_MASK = 0x0038;
constexpr uint16_t IXGBE_ETS_LTHRES_DELTA_MASK = 0x07C0;
constexpr uint32_t IXGBE_ETS_LTHRES_DELTA_SHIFT = 6;
constexpr uint16_t IXGBE_ETS_DATA_HTHRESH_MASK = 0x00FF;
constexpr uint16_t IXGBE_ETS_DATA_INDEX_MASK = 0x0300;
constexpr uint32_t IXGBE_ETS_DATA_INDEX_SHIFT = 8;
constexpr uint16_t IXGBE_ETS_DATA_LOC_MASK = 0x3C00;
constexpr uint32_t IXGBE_ETS_DATA_LOC_SHIFT = 10;
constexpr uint8_t IXGBE_I2C_THERMAL_SENSOR_ADDR = 0xF8;
constexpr uint32_t IXGBE_MAX_SENSORS = 3;

// The driver-information message of host-interface command 0xDD.
constexpr uint8_t FW_CEM_CMD_DRIVER_INFO = 0xDD;
constexpr uint8_t FW_CEM_CMD_DRIVER_INFO_LEN = 0x5;  // data bytes after the header
constexpr uint32_t FW_CEM_HDR_LEN = 4;
constexpr uint32_t FW_CEM_DRIVER_INFO_MESSAGE_BYTES = 12;
// ---- 82599 link machinery: AUTOC/AUTOC2, LINKS, ANLP1, pins, reset -------------------
constexpr uint32_t IXGBE_AUTOC2 = 0x042A8;
constexpr uint32_t IXGBE_CORECTL = 0x014F00;
constexpr uint32_t IXGBE_AUTOC_LMS_MASK = 0xE000;
constexpr uint32_t IXGBE_AUTOC_LMS_1G_LINK_NO_AN = 0x0000;
constexpr uint32_t IXGBE_AUTOC_LMS_10G_LINK_NO_AN = 0x2000;
constexpr uint32_t IXGBE_AUTOC_LMS_1G_AN = 0x4000;
constexpr uint32_t IXGBE_AUTOC_LMS_10G_SERIAL = 0x6000;
constexpr uint32_t IXGBE_AUTOC_LMS_KX4_KX_KR = 0x8000;
constexpr uint32_t IXGBE_AUTOC_LMS_KX4_AN_1G_AN = 0xA000;
constexpr uint32_t IXGBE_AUTOC_LMS_KX4_KX_KR_1G_AN = 0xC000;
constexpr uint32_t IXGBE_AUTOC_LMS_KX4_KX_KR_SGMII = 0xE000;
constexpr uint32_t IXGBE_AUTOC_KX4_SUPP = 0x80000000u;
constexpr uint32_t IXGBE_AUTOC_KX_SUPP = 0x40000000u;
constexpr uint32_t IXGBE_AUTOC_KR_SUPP = 0x10000;
constexpr uint32_t IXGBE_AUTOC_PIPELINE_TOGGLE = 0x8000;  // bit 15: inverted once by the pipeline reset
constexpr uint32_t IXGBE_AUTOC_1G_PMA_PMD_MASK = 0x200;
constexpr uint32_t IXGBE_AUTOC_10G_PMA_PMD_MASK = 0x180;
constexpr uint32_t IXGBE_AUTOC_10G_XAUI = 0x0;
constexpr uint32_t IXGBE_AUTOC_10G_KX4 = 0x80;
constexpr uint32_t IXGBE_AUTOC_10G_CX4 = 0x100;
constexpr uint32_t IXGBE_AUTOC2_10G_SERIAL_PMA_PMD_MASK = 0x30000;
constexpr uint32_t IXGBE_AUTOC2_10G_SFI = 0x20000;
constexpr uint32_t IXGBE_AUTOC2_LINK_DISABLE_MASK = 0x70000000;
constexpr uint32_t IXGBE_AUTOC2_UPPER_MASK = 0xFFFF0000u;
constexpr uint32_t IXGBE_ANLP1_AN_STATE_MASK = 0x000F0000;
constexpr uint32_t IXGBE_CTRL_LNK_RST = 0x8;
constexpr uint32_t IXGBE_CTRL_RST = 0x4000000;
constexpr uint32_t IXGBE_CTRL_RST_MASK = IXGBE_CTRL_LNK_RST | IXGBE_CTRL_RST;
constexpr uint32_t IXGBE_ESDP_SDP3 = 0x8;  // the SFP+ Tx laser: set turns it off
constexpr uint32_t IXGBE_ESDP_SDP5 = 0x20;
constexpr uint32_t IXGBE_ESDP_SDP5_DIR = 0x2000;
constexpr uint32_t IXGBE_MANC_RCV_TCO_EN = 0x20000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_UNKNOWN = 0;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_T = 0x1;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_1000BASE_T = 0x2;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_100BASE_TX = 0x4;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_SFP_PLUS_CU = 0x8;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_LR = 0x10;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_SR = 0x40;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_KX4 = 0x80;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_CX4 = 0x100;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_1000BASE_KX = 0x200;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_1000BASE_BX = 0x400;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_KR = 0x800;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10GBASE_XAUI = 0x1000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_SFP_ACTIVE_DA = 0x2000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_1000BASE_SX = 0x4000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_10BASE_T = 0x8000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_2500BASE_KX = 0x10000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_2500BASE_T = 0x20000;
constexpr uint64_t IXGBE_PHYSICAL_LAYER_5GBASE_T = 0x40000;
// The X540 (and X550) MAC's own pieces: MACC, whose force-link-up bits keep
// a blinking LED lit without a link; FWSM bit 0, which says the PHY's
// temperature sensor is there; the sensor's registers in the PHY's vendor
// device (temperature and the two provisioned limits, each in bits 15:8).
constexpr uint32_t IXGBE_MACC = 0x04330;
constexpr uint32_t IXGBE_MACC_FLU = 0x1;
constexpr uint32_t IXGBE_MACC_FSV_10G = 0x30000;
constexpr uint32_t IXGBE_MACC_FS = 0x40000;
constexpr uint32_t IXGBE_FWSM_TS_ENABLED = 0x1;
constexpr uint32_t IXGBE_X540_RXPBSIZE0_KB384 = 0x60000;
constexpr uint32_t IXGBE_X540_PHY_VENDOR_DEV_TYPE = 0x1E;
constexpr uint32_t IXGBE_TEMP_STATUS_ADDR_X540 = 0xC820;
constexpr uint32_t IXGBE_TEMP_PROV_2_ADDR_X540 = 0xC421;
constexpr uint32_t IXGBE_TEMP_PROV_4_ADDR_X540 = 0xC423;
constexpr int32_t IXGBE_ERR_AUTONEG_NOT_COMPLETE = -14;
constexpr int32_t IXGBE_ERR_SFP_NO_INIT_SEQ_PRESENT = -21;
constexpr int32_t IXGBE_ERR_SFP_SETUP_NOT_COMPLETE = -30;
// NVM words of the link set-up: the module list pointer and the firmware
// pointer chain that tells whether the firmware manages the link (LESM).
constexpr uint16_t IXGBE_PHY_INIT_OFFSET_NL = 0x002B;
constexpr uint16_t IXGBE_FW_PASSTHROUGH_PATCH_CONFIG_PTR = 0x2;
constexpr uint16_t IXGBE_FW_LESM_STATE_1 = 0x1;
constexpr uint16_t IXGBE_FW_LESM_STATE_ENABLED = 0x8000;

// ---- Register-offset table entries -------------------------------------------------------
enum ixgbe_mac_reg_index : uint32_t {
  IXGBE_EEC_IDX = 0,
  IXGBE_FLA_IDX,
  IXGBE_GRC_IDX,
  IXGBE_SRAMREL_IDX,
  IXGBE_FACTPS_IDX,
  IXGBE_SWSM_IDX,
  IXGBE_SWFW_SYNC_IDX,
  IXGBE_FWSM_IDX,
  IXGBE_SDP0_GPIEN_IDX,
  IXGBE_SDP1_GPIEN_IDX,
  IXGBE_SDP2_GPIEN_IDX,
  IXGBE_EICR_GPI_SDP0_IDX,
  IXGBE_EICR_GPI_SDP1_IDX,
  IXGBE_EICR_GPI_SDP2_IDX,
  IXGBE_CIAA_IDX,
  IXGBE_CIAD_IDX,
  IXGBE_I2C_CLK_IN_IDX,
  IXGBE_I2C_CLK_OUT_IDX,
  IXGBE_I2C_DATA_IN_IDX,
  IXGBE_I2C_DATA_OUT_IDX,
  IXGBE_I2C_DATA_OE_N_EN_IDX,
  IXGBE_I2C_BB_EN_IDX,
  IXGBE_I2C_CLK_OE_N_EN_IDX,
  IXGBE_I2CCTL_IDX,
  IXGBE_MAC_REG_COUNT
};
typedef uint32_t ixgbe_mac_reg_offsets[IXGBE_MAC_REG_COUNT];

struct ixgbe_hw;

// One block of NVM words that an image update keeps from the device.
struct ixgbe_nvm_protected_block {
  uint32_t word_offset;  // the pointer word when `pointer` is set
  uint32_t unit;         // 128, 512 or 4096: how the block's length is stored
  uint8_t pointer;
  uint32_t pointer_adjustment;
  uint32_t length;  // words; 0 until computed
  uint16_t mask;    // the bits of each word the block's data replaces
  uint16_t *data;
};

// ---- Operation tables ------------------------------------------------------------------
struct ixgbe_mac_operations {
  int32_t (*init_hw)(ixgbe_hw *);
  int32_t (*reset_hw)(ixgbe_hw *);
  int32_t (*start_hw)(ixgbe_hw *);
  int32_t (*clear_hw_cntrs)(ixgbe_hw *);
  void (*enable_relaxed_ordering)(ixgbe_hw *);
  uint32_t (*get_media_type)(ixgbe_hw *);
  uint64_t (*get_supported_physical_layer)(ixgbe_hw *);
  int32_t (*get_mac_addr)(ixgbe_hw *, uint8_t *);
  int32_t (*get_san_mac_addr)(ixgbe_hw *, uint8_t *);
  int32_t (*set_san_mac_addr)(ixgbe_hw *, uint8_t *);
  int32_t (*get_device_caps)(ixgbe_hw *, uint16_t *);
  int32_t (*get_wwn_prefix)(ixgbe_hw *, uint16_t *, uint16_t *);
  int32_t (*get_fcoe_boot_status)(ixgbe_hw *, uint16_t *);
  int32_t (*stop_adapter)(ixgbe_hw *);
  int32_t (*get_bus_info)(ixgbe_hw *);
  void (*set_lan_id)(ixgbe_hw *);
  int32_t (*read_analog_reg8)(ixgbe_hw *, uint32_t, uint8_t *);
  int32_t (*write_analog_reg8)(ixgbe_hw *, uint32_t, uint8_t);
  int32_t (*setup_sfp)(ixgbe_hw *);
  int32_t (*enable_rx_dma)(ixgbe_hw *, uint32_t);
  int32_t (*disable_sec_rx_path)(ixgbe_hw *);
  int32_t (*enable_sec_rx_path)(ixgbe_hw *);
  int32_t (*acquire_swfw_sync)(ixgbe_hw *, uint32_t);
  void (*release_swfw_sync)(ixgbe_hw *, uint32_t);
  void (*init_swfw_sync)(ixgbe_hw *);
  int32_t (*prot_autoc_read)(ixgbe_hw *, bool *, uint32_t *);
  int32_t (*prot_autoc_write)(ixgbe_hw *, uint32_t, bool);
  void (*disable_tx_laser)(ixgbe_hw *);
  void (*enable_tx_laser)(ixgbe_hw *);
  void (*flap_tx_laser)(ixgbe_hw *);
  int32_t (*setup_link)(ixgbe_hw *, uint32_t, bool);
  int32_t (*setup_mac_link)(ixgbe_hw *, uint32_t, bool);
  int32_t (*check_link)(ixgbe_hw *, uint32_t *, bool *, bool);
  int32_t (*get_link_capabilities)(ixgbe_hw *, uint32_t *, bool *);
  void (*set_rate_select_speed)(ixgbe_hw *, uint32_t);
  void (*setup_rx_packet_buffers)(ixgbe_hw *, int32_t, uint32_t, int32_t);
  int32_t (*led_on)(ixgbe_hw *, uint32_t);
  int32_t (*led_off)(ixgbe_hw *, uint32_t);
  int32_t (*blink_led_start)(ixgbe_hw *, uint32_t);
  int32_t (*blink_led_stop)(ixgbe_hw *, uint32_t);
  int32_t (*init_led_link_active)(ixgbe_hw *);
  // Receive-address, multicast, VLAN-filter, anti-spoofing and rate-limit
  // operations (set_rar .. set_queue_rate_limit): packet filters, not built.
  // set_rar is named for the set-MAC-address slot, which answers Not
  // Implemented while it stays empty.
  int32_t (*set_rar)(ixgbe_hw *, uint32_t, uint8_t *, uint32_t, uint32_t);
  void *clear_rar_insert_mac_addr[2];
  int32_t (*set_vmdq)(ixgbe_hw *, uint32_t, uint32_t);  // receive-address entry, pool
  void *set_vmdq_san_mac;
  int32_t (*clear_vmdq)(ixgbe_hw *, uint32_t, uint32_t);  // receive-address entry, pool
  void *rx_addrs_and_multicast[5];                        // init_rx_addrs .. disable_mc
  int32_t (*clear_vfta)(ixgbe_hw *);
  void *set_vfta_vlvf[2];
  int32_t (*init_uta_tables)(ixgbe_hw *);
  void *anti_spoofing_and_rate_limit[3];
  int32_t (*fc_enable)(ixgbe_hw *);
  int32_t (*setup_fc)(ixgbe_hw *);
  void (*fc_autoneg)(ixgbe_hw *);
  // Version major, minor, build, sub, then the driver's name (length, text)
  // where the firmware takes one.
  int32_t (*set_fw_drv_ver)(ixgbe_hw *, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t, const char *);
  int32_t (*get_thermal_sensor_data)(ixgbe_hw *);
  int32_t (*init_thermal_sensor_thresh)(ixgbe_hw *);
  void *bypass[4];  // bypass control: not built
  void *get_user_priority_map;
  void (*disable_rx)(ixgbe_hw *);
  void (*enable_rx)(ixgbe_hw *);
  // Source-address pruning, ethertype anti-spoofing and the DMA-coalescing
  // operations: not built.
  void *pruning_and_dmac[5];
  int32_t (*setup_eee)(ixgbe_hw *, bool);
  int32_t (*read_iosf_sb_reg)(ixgbe_hw *, uint32_t, uint32_t, uint32_t *);
  int32_t (*write_iosf_sb_reg)(ixgbe_hw *, uint32_t, uint32_t, uint32_t);
  void *mdd[4];  // malicious-driver detection: not built
};

struct ixgbe_phy_operations {
  int32_t (*identify)(ixgbe_hw *);
  int32_t (*identify_sfp)(ixgbe_hw *);
  int32_t (*init)(ixgbe_hw *);
  int32_t (*reset)(ixgbe_hw *);
  int32_t (*read_reg)(ixgbe_hw *, uint32_t, uint32_t, uint16_t *);
  int32_t (*write_reg)(ixgbe_hw *, uint32_t, uint32_t, uint16_t);
  int32_t (*read_reg_mdi)(ixgbe_hw *, uint32_t, uint32_t, uint16_t *);
  int32_t (*write_reg_mdi)(ixgbe_hw *, uint32_t, uint32_t, uint16_t);
  int32_t (*setup_link)(ixgbe_hw *);
  int32_t (*setup_internal_link)(ixgbe_hw *);
  int32_t (*setup_link_speed)(ixgbe_hw *, uint32_t, bool);
  int32_t (*check_link)(ixgbe_hw *, uint32_t *, bool *);
  int32_t (*get_firmware_version)(ixgbe_hw *, uint16_t *);
  int32_t (*read_i2c_byte)(ixgbe_hw *, uint8_t, uint8_t, uint8_t *);
  int32_t (*write_i2c_byte)(ixgbe_hw *, uint8_t, uint8_t, uint8_t);
  int32_t (*read_i2c_sff8472)(ixgbe_hw *, uint8_t, uint8_t *);
  int32_t (*read_i2c_eeprom)(ixgbe_hw *, uint8_t, uint8_t *);
  int32_t (*write_i2c_eeprom)(ixgbe_hw *, uint8_t, uint8_t);
  void (*i2c_bus_clear)(ixgbe_hw *);
  int32_t (*check_overtemp)(ixgbe_hw *);
  int32_t (*set_phy_power)(ixgbe_hw *, bool);
  int32_t (*enter_lplu)(ixgbe_hw *);
  int32_t (*handle_lasi)(ixgbe_hw *);
  int32_t (*read_i2c_byte_unlocked)(ixgbe_hw *, uint8_t, uint8_t, uint8_t *);
  int32_t (*write_i2c_byte_unlocked)(ixgbe_hw *, uint8_t, uint8_t, uint8_t);
};

struct ixgbe_link_operations {
  int32_t (*read_link)(ixgbe_hw *, uint8_t, uint16_t, uint16_t *);
  int32_t (*read_link_unlocked)(ixgbe_hw *, uint8_t, uint16_t, uint16_t *);
  int32_t (*write_link)(ixgbe_hw *, uint8_t, uint16_t, uint16_t);
  int32_t (*write_link_unlocked)(ixgbe_hw *, uint8_t, uint16_t, uint16_t);
};

struct ixgbe_eeprom_operations {
  int32_t (*init_params)(ixgbe_hw *);
  int32_t (*read)(ixgbe_hw *, uint16_t, uint16_t *);
  int32_t (*read_buffer)(ixgbe_hw *, uint16_t, uint16_t, uint16_t *);
  int32_t (*write)(ixgbe_hw *, uint16_t, uint16_t);
  int32_t (*write_buffer)(ixgbe_hw *, uint16_t, uint16_t, uint16_t *);
  int32_t (*validate_checksum)(ixgbe_hw *, uint16_t *);
  int32_t (*update_checksum)(ixgbe_hw *);
  int32_t (*calc_checksum)(ixgbe_hw *);
  // The image-preserving operations: the protected-block table of a MAC,
  // read from the NVM and written back around an image update.
  int32_t (*get_protected_block_size)(ixgbe_hw *, ixgbe_nvm_protected_block *, uint16_t *, uint32_t);
  int32_t (*get_protected_blocks)(ixgbe_hw *, ixgbe_nvm_protected_block *, uint32_t *, uint32_t, uint16_t *, uint32_t);
  int32_t (*read_protected_blocks)(ixgbe_hw *, ixgbe_nvm_protected_block *, uint32_t, uint16_t *, uint32_t);
  int32_t (*write_protected_blocks)(ixgbe_hw *, ixgbe_nvm_protected_block *, uint32_t, uint16_t *, uint32_t);
};

struct ixgbe_mbx_operations {
  void (*init_params)(ixgbe_hw *);
  // Read, write, their posted forms and the three checks: the PF/VF
  // messages themselves are not part of this system.
  void *messaging[7];
  int32_t (*clear)(ixgbe_hw *, uint16_t);
};

// The NVM version as the shared code reads it (zeroed before filling).
struct ixgbe_nvm_version {
  uint32_t etk_id;
  uint8_t nvm_major;
  uint16_t nvm_minor;
  uint8_t nvm_id;
  bool or_valid;
  uint8_t or_major;
  uint16_t or_build;
  uint8_t or_patch;
  uint8_t nvm2_major;
  uint16_t nvm2_minor;
  uint8_t nvm2_id;
  uint8_t oem_major;
  uint8_t oem_minor;
  uint16_t oem_release;
  uint8_t phy_fw_maj;
  uint8_t phy_fw_min;
};

struct ixgbe_mbx_stats {
  uint32_t msgs_tx;
  uint32_t msgs_rx;
  uint32_t acks;
  uint32_t reqs;
  uint32_t rsts;
};

struct ixgbe_thermal_diode_data {
  uint8_t location;
  uint8_t temp;
  uint8_t caution_thresh;
  uint8_t max_op_thresh;
};

struct ixgbe_thermal_sensor_data {
  ixgbe_thermal_diode_data sensor[IXGBE_MAX_SENSORS];
};

struct ixgbe_mac_info {
  ixgbe_mac_operations ops;
  uint32_t type;
  uint32_t num_rar_entries;
  uint32_t max_tx_queues;
  uint32_t max_rx_queues;
  uint32_t max_msix_vectors;
  uint32_t max_link_up_time;
  ixgbe_thermal_sensor_data thermal_sensor_data;
  uint32_t mcft_size;
  uint32_t vft_size;
  uint32_t rx_pb_size;
  bool arc_subsystem_valid;
  bool autotry_restart;
  bool set_lben;
  bool slow_device;             // longer waits and a fixed 1 Gb/s link
  bool thermal_sensor_enabled;  // the X540 reset found the PHY's sensor (FWSM bit 0)
  uint8_t flags;                // IXGBE_FLAGS_*
  uint8_t led_link_act;         // the LED that shows link activity
  // AUTOC and AUTOC2 as the first reset found them: later resets and the
  // SFP set-up return to them.
  uint32_t orig_autoc;
  uint32_t orig_autoc2;
  bool orig_link_settings_stored;
  uint8_t perm_addr[6];  // the port's address as a reset loads it
  uint8_t san_addr[6];
  uint16_t wwnn_prefix;  // the FCoE name prefixes a reset reads
  uint16_t wwpn_prefix;
};

// mac.flags: the PCIe master did not stop, so the next reset is done twice.
constexpr uint8_t IXGBE_FLAGS_DOUBLE_RESET_REQUIRED = 0x01;

struct ixgbe_phy_info {
  ixgbe_phy_operations ops;
  uint32_t type;
  uint32_t id;
  uint32_t addr;
  uint32_t revision;
  uint32_t media_type;
  uint16_t sfp_type;
  uint32_t smart_speed;  // ixgbe_smart_speed_auto (0) or _on (1); other values turn it off
  bool smart_speed_active;
  bool multispeed_fiber;
  bool sfp_setup_needed;
  bool reset_if_overtemp;
  bool reset_disable;
  bool qsfp_shared_i2c_bus;  // the two ports share one I2C bus (ESDP request/grant)
  uint32_t phy_semaphore_mask;
  uint32_t speeds_supported;
  uint32_t autoneg_advertised;
  uint32_t eee_speeds_supported;
  uint32_t eee_speeds_advertised;
  uint32_t nw_mng_if_sel;
};

struct ixgbe_link_info {
  ixgbe_link_operations ops;
  uint8_t addr;
};

struct ixgbe_eeprom_info {
  ixgbe_eeprom_operations ops;
  uint32_t type;
  uint32_t semaphore_delay;
  // Words; wider than the 16 bits the NVM words need, so that the largest
  // size code of the size field (2^21 words) is held as it is.
  uint32_t word_size;
  uint16_t address_bits;
  uint16_t word_page_size;
  uint16_t ctrl_word_3;
  // Where the X540 and X550 checksum rules read their words: null for the
  // NVM itself. A commit's proof points it at the committed copy in the
  // flash, so that the rule judges what survives a power cycle.
  int32_t (*checksum_source)(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data);
};

struct ixgbe_mbx_info {
  ixgbe_mbx_operations ops;
  ixgbe_mbx_stats stats;
  uint32_t timeout;
  uint32_t usec_delay;
  uint16_t size;
};

struct ixgbe_bus_info {
  uint32_t speed;
  uint32_t width;
  uint32_t type;
  uint16_t func;
  uint16_t lan_id;
  uint16_t instance_id;
};

// Flow-control modes.
constexpr uint32_t ixgbe_fc_none = 0;
constexpr uint32_t ixgbe_fc_rx_pause = 1;
constexpr uint32_t ixgbe_fc_tx_pause = 2;
constexpr uint32_t ixgbe_fc_full = 3;
constexpr uint32_t ixgbe_fc_default = 4;

constexpr uint32_t IXGBE_DCB_MAX_TRAFFIC_CLASS = 8;

struct ixgbe_fc_info {
  bool disable_fc_autoneg;
  bool fc_was_autonegged;
  bool strict_ieee;
  uint32_t requested_mode;
  uint32_t current_mode;
  uint16_t pause_time;
  // Receive-buffer thresholds per traffic class, in KB.
  uint32_t high_water[IXGBE_DCB_MAX_TRAFFIC_CLASS];
  uint32_t low_water[IXGBE_DCB_MAX_TRAFFIC_CLASS];
};

struct ixgbe_hw {
  uint64_t hw_addr;
  NAL_ADAPTER_HANDLE back;
  ixgbe_mac_info mac;
  ixgbe_fc_info fc;
  ixgbe_phy_info phy;
  ixgbe_link_info link;
  ixgbe_eeprom_info eeprom;
  ixgbe_mbx_info mbx;
  ixgbe_bus_info bus;
  const uint32_t *mvals;
  uint16_t device_id;
  uint16_t vendor_id;
  uint16_t subsystem_device_id;
  uint16_t subsystem_vendor_id;
  uint8_t revision_id;
  bool adapter_stopped;
  bool force_full_reset;
  bool allow_unsupported_sfp;
  bool skip_eeprom_semaphore;  // the software semaphore is neither taken nor given back
  bool eeprom_detected;        // the NAL's EEPROM detection has settled the settings
};

// Register access through the adapter's own register slots, so that the
// port-I/O and configuration-window modes serve the shared code too.
uint32_t IXGBE_READ_REG(ixgbe_hw *hw, uint32_t reg);
void IXGBE_WRITE_REG(ixgbe_hw *hw, uint32_t reg, uint32_t value);
inline void IXGBE_WRITE_FLUSH(ixgbe_hw *hw) { (void)IXGBE_READ_REG(hw, IXGBE_STATUS); }
inline uint32_t IXGBE_MVAL(const ixgbe_hw *hw, ixgbe_mac_reg_index index) { return hw->mvals[index]; }
void usec_delay(uint32_t microseconds);
void msec_delay(uint32_t milliseconds);
uint16_t IXGBE_READ_PCIE_WORD(ixgbe_hw *hw, uint32_t offset);
void IXGBE_WRITE_PCIE_WORD(ixgbe_hw *hw, uint32_t offset, uint16_t value);

#define DEBUGFUNC(name) NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", (name))
#define ERROR_REPORT(format, ...) NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, format, __func__, ##__VA_ARGS__)
