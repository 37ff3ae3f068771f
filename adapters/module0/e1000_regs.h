// Register offsets, register bits and NVM layout words of the 1-gigabit
// controllers, named once for the family code and its NAL module.
#pragma once
#include <stdint.h>

// ---- registers (byte offsets in the register BAR) ----------------------------
constexpr uint32_t E1000_CTRL = 0x00000;
// Doubles as the sign of life: the NVM code takes 0xFFFFFFFF here as a controller that stopped
// answering, and then distrusts what other registers returned.
constexpr uint32_t E1000_STATUS = 0x00008;
constexpr uint32_t E1000_EECD = 0x00010;
constexpr uint32_t E1000_EERD = 0x00014;
constexpr uint32_t E1000_CTRL_EXT = 0x00018;
constexpr uint32_t E1000_MDIC = 0x00020;
constexpr uint32_t E1000_MDICNFG = 0x00E04;
constexpr uint32_t E1000_EEWR = 0x0102C;
constexpr uint32_t E1000_RAL0 = 0x05400;
// Receive-address entry n: 0x5400 + 8n for the first 16, 0x5460 + 8n from 16.
constexpr uint32_t E1000_RAL(uint32_t n) { return n < 16 ? 0x05400 + 8 * n : 0x05460 + 8 * n; }
// The high half follows its low half by four bytes. The break in the entry layout carries over:
// entry 15 is at 0x5478 and 0x547C, entry 16 at 0x54E0 and 0x54E4 rather than 0x5480.
constexpr uint32_t E1000_RAH(uint32_t n) { return E1000_RAL(n) + 4; }
constexpr uint32_t E1000_RAH0 = 0x05404;
constexpr uint32_t E1000_SWSM = 0x05B50;
constexpr uint32_t E1000_FWSM = 0x05B54;
constexpr uint32_t E1000_SW_FW_SYNC = 0x05B5C;
constexpr uint32_t E1000_FLASH_PRESENCE_82580 = 0x05BBC;
constexpr uint32_t E1000_FLASH_PRESENCE = 0x05BFC;
constexpr uint32_t E1000_SRWR = 0x12018;
constexpr uint32_t E1000_FLASH_ID_I210 = 0x12068;
constexpr uint32_t E1000_INVM_DATA = 0x12120;  // + 4 * dword index
// The last dword, index 63, is at 0x12120 + 0xFC = 0x1221C; a record walk must stop there.
constexpr uint32_t E1000_INVM_SIZE = 64;       // dwords

// ---- STATUS -------------------------------------------------------------------
constexpr uint32_t E1000_STATUS_FUNC_SHIFT = 2;
// Mask first, then shift: a masked value of 0xC is function 3.
constexpr uint32_t E1000_STATUS_FUNC_MASK = 0x3u << E1000_STATUS_FUNC_SHIFT;

// ---- EECD -------------------------------------------------------------------------
constexpr uint32_t E1000_EECD_SK = 1u << 0;
constexpr uint32_t E1000_EECD_CS = 1u << 1;
constexpr uint32_t E1000_EECD_DI = 1u << 2;
constexpr uint32_t E1000_EECD_DO = 1u << 3;
constexpr uint32_t E1000_EECD_REQ = 1u << 6;
// A bit-banged access sets the request bit and waits for this grant before it drives clock, select
// or data, and drops the request afterwards so that the hardware can reach the NVM again.
constexpr uint32_t E1000_EECD_GNT = 1u << 7;
// For MAC types from the 82571 on, apart from ICH_PCH_3, detection checks this before the
// checksum; clear means the stored settings are not used.
constexpr uint32_t E1000_EECD_PRES = 1u << 8;
constexpr uint32_t E1000_EECD_AUTO_RD = 1u << 9;
constexpr uint32_t E1000_EECD_ADDR_BITS = 1u << 10;
constexpr uint32_t E1000_EECD_SIZE_EX_SHIFT = 11;
constexpr uint32_t E1000_EECD_SIZE_EX_MASK = 0xFu << E1000_EECD_SIZE_EX_SHIFT;
constexpr uint32_t E1000_EECD_ADDR_SIZE_8 = 1u << 15;  // also the first bit-bang error flag of the I350
// Bits 15 and 16 are alternatives for the address width, so a change clears one and sets the other
// in a single write. On the I350 both belong to the error flags below and say nothing about width.
constexpr uint32_t E1000_EECD_ADDR_SIZE_16 = 1u << 16;
constexpr uint32_t E1000_EECD_ERROR_FLAGS_I350 = 0x7u << 15;
constexpr uint32_t E1000_EECD_ERROR_CLR = 1u << 18;
constexpr uint32_t E1000_EECD_FLASH_DETECTED_I210 = 1u << 19;
constexpr uint32_t E1000_EECD_FLUPD_I210 = 1u << 23;
// Reports that an update started with the FLUPD bit has ended. A dead controller reads it as set
// too, which is why the checksum update also checks STATUS and reads the flash back.
constexpr uint32_t E1000_EECD_FLUDONE_I210 = 1u << 26;

// ---- EERD / EEWR / SRWR -----------------------------------------------------------
constexpr uint32_t E1000_NVM_RW_REG_START = 1u << 0;
constexpr uint32_t E1000_NVM_RW_REG_DONE = 1u << 1;
// A read command for word 0x3F is (0x3F << 2) | 1 = 0xFD. The data are valid in the upper 16 bits
// once the done bit is set, not before.
constexpr uint32_t E1000_NVM_RW_ADDR_SHIFT = 2;
constexpr uint32_t E1000_NVM_RW_REG_DATA = 16;
constexpr uint32_t E1000_NVM_POLL_READ = 0;
// With the constant above, a selector telling a poll routine which register to watch, not a
// register bit.
constexpr uint32_t E1000_NVM_POLL_WRITE = 1;

// ---- CTRL_EXT ---------------------------------------------------------------------
constexpr uint32_t E1000_CTRL_EXT_SPD_BYPS = 1u << 3;   // cleared at NVM initialisation
constexpr uint32_t E1000_CTRL_EXT_SDP3_DATA = 1u << 7;  // I2C off while SFP/SGMII is probed
constexpr uint32_t E1000_CTRL_EXT_EE_RST = 1u << 13;    // reload the NVM
constexpr uint32_t E1000_CTRL_EXT_I2C_ENA = 1u << 25;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_SHIFT = 22;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_MASK = 0x3u << E1000_CTRL_EXT_LINK_MODE_SHIFT;
// The four modes are values after shifting down by 22. SGMII in the register is 2 << 22 =
// 0x00800000, so an unshifted comparison with 2 does not match.
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_GMII = 0;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_1000BASE_KX = 1;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_SGMII = 2;
constexpr uint32_t E1000_CTRL_EXT_LINK_MODE_PCIE_SERDES = 3;

// ---- MDIC / MDICNFG -------------------------------------------------------------
constexpr uint32_t E1000_MDIC_DEST = 1u << 31;  // SGMII PHY reached over MDIO
// Same bit number as E1000_MDIC_DEST but in another register, MDICNFG; the two cannot stand in for
// each other.
constexpr uint32_t E1000_MDICNFG_EXT_MDIO = 1u << 31;
constexpr uint32_t E1000_MDICNFG_PHY_SHIFT = 21;
constexpr uint32_t E1000_MDICNFG_PHY_MASK = 0x1Fu << E1000_MDICNFG_PHY_SHIFT;

// ---- SWSM / SW_FW_SYNC / FWSM ------------------------------------------------------
constexpr uint32_t E1000_SWSM_SMBI = 1u << 0;
// Two stages, in order: SMBI settles which software agent may go on, then this bit is written and
// read back to win against the firmware. Reading SWSM with SMBI clear already takes SMBI, so even
// a read for diagnosis must be followed by a release.
constexpr uint32_t E1000_SWSM_SWESMBI = 1u << 1;
constexpr uint16_t E1000_SWFW_EEP_SM = 0x1;
// The firmware's claims are the software masks moved up by 16: the EEPROM is 0x1 for software and
// 0x10000 for firmware. Both must be clear before software sets its own, under the SWSM semaphore.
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
// ORed into the opcode when the byte address passes 255. Word 200 is byte 400 = 0x190: the read
// opcode becomes 0x03 | 0x08 = 0x0B and the address byte 0x90. Without it the access would land on
// byte 0x90.
constexpr uint16_t NVM_A8_OPCODE_SPI = 0x08;  // ninth address bit of 8-bit parts
// Needed ahead of each write command, because the part drops its write-enable latch when a write
// cycle ends and ignores a write sent without it.
constexpr uint16_t NVM_WREN_OPCODE_SPI = 0x06;
constexpr uint16_t NVM_RDSR_OPCODE_SPI = 0x05;
// Despite the name, set means a write cycle is still running; the part is ready when the bit reads
// zero.
constexpr uint16_t NVM_STATUS_RDY_SPI = 0x01;
constexpr uint16_t NVM_MAX_RETRY_SPI = 5000;

// ---- NVM words and checksum --------------------------------------------------------
constexpr uint16_t NVM_SUM = 0xBABA;
// This word makes words 0 to 0x3F sum to NVM_SUM modulo 65536. If words 0 to 0x3E sum to 0xC000,
// it is 0xBABA - 0xC000 = 0xFABA. Any change to an earlier word has to be followed by a checksum
// update.
constexpr uint16_t NVM_CHECKSUM_REG = 0x003F;
constexpr uint16_t NVM_VERSION = 0x0005;
constexpr uint16_t NVM_ID_LED_SETTINGS = 0x0004;
constexpr uint16_t NVM_INIT_CONTROL3_PORT_A = 0x0024;
// Detection trusts this word only if bits 15:14 are 01 and the low nibble is nonzero, plus bit 4
// on parts such as the 82575. Bits 13:10 plus 6 are the power of two: 0x6011 has field 8, so 1 <<
// 14 = 16384 words. Fields from 9 up give 32768.
constexpr uint16_t NVM_SIZE_WORD = 0x0012;
// Start of a port's own section: ports 0 to 3 give 0, 0x80, 0xC0 and 0x100. The gap after port 0
// means 0x40 * lan would be wrong. Add a word's number to it: port 1 keeps its checksum at 0x80 +
// 0x3F = 0xBF.
constexpr uint16_t NVM_82580_LAN_FUNC_OFFSET(uint16_t lan) {
  return lan ? static_cast<uint16_t>(0x40 + 0x40 * lan) : 0;
}
constexpr uint16_t NVM_COMPAT = 0x0003;
// Set in the compatibility word when the 82580 image carries a checksum per port section; with it
// clear, only the first section is checked.
constexpr uint16_t NVM_COMPATIBILITY_BIT_MASK = 0x8000;
constexpr uint32_t E1000_MAX_LAN_SECTIONS = 4;
// Limits the tracking of written words as well: words from 2048 up are not recorded, and the
// read-back after a flash update goes no further.
constexpr uint32_t E1000_SHADOW_RAM_WORDS = 2048;
// Longer transfers are split so that the firmware can get the semaphore in between: 2048 words
// take four holds.
constexpr uint16_t E1000_EERD_EEWR_MAX_COUNT = 512;  // shadow-RAM words per semaphore hold

// iNVM record types and fields.
constexpr uint32_t INVM_DWORD_TO_RECORD_TYPE(uint32_t d) { return d & 0x7; }
// For 0x12340A01 the type is 1, the word address (0x0A00 >> 9) = 5 and the data 0x1234. Seven
// address bits reach word 0x7F; later words cannot have a record.
constexpr uint32_t INVM_DWORD_TO_WORD_ADDRESS(uint32_t d) { return (d & 0x0000FE00) >> 9; }
constexpr uint32_t INVM_DWORD_TO_WORD_DATA(uint32_t d) { return (d & 0xFFFF0000) >> 16; }
// Marks the end of the used records, so a search stops here instead of reading unprogrammed
// dwords.
constexpr uint32_t E1000_INVM_UNINITIALIZED_STRUCTURE = 0;
constexpr uint32_t E1000_INVM_WORD_AUTOLOAD_STRUCTURE = 1;
constexpr uint32_t E1000_INVM_CSR_AUTOLOAD_STRUCTURE = 2;
constexpr uint32_t E1000_INVM_RSA_KEY_SHA256_STRUCTURE = 4;
constexpr uint32_t E1000_INVM_CSR_AUTOLOAD_DATA_SIZE_IN_DWORDS = 1;
// Payload dwords after the record header. A walk has to skip them, or key data would be decoded as
// further records.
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
// Reads the same as a word from a controller without power, so the read slot checks STATUS
// whenever a word comes back as 0xFFFF.
constexpr uint16_t NVM_RESERVED_WORD = 0xFFFF;

// ---- PHY access, link and MAC registers -------------------------------------------
constexpr uint32_t E1000_FCAL = 0x00028;
constexpr uint32_t E1000_FCAH = 0x0002C;
constexpr uint32_t E1000_FCT = 0x00030;
constexpr uint32_t E1000_SCTL = 0x00024;  // SerDes control (8-bit control register)
// Shares offset 0x24 with E1000_SCTL; the MAC type decides which of the two registers is there.
constexpr uint32_t E1000_MPHY_ADDR_CTRL = 0x00024;
// Reading it clears the pending causes, so a stray read can lose an interrupt.
constexpr uint32_t E1000_ICR = 0x000C0;
constexpr uint32_t E1000_IMS = 0x000D0;
constexpr uint32_t E1000_IMC = 0x000D8;
constexpr uint32_t E1000_RCTL = 0x00100;
constexpr uint32_t E1000_FCTTV = 0x00170;
constexpr uint32_t E1000_TXCW = 0x00178;
constexpr uint32_t E1000_RXCW = 0x00180;
constexpr uint32_t E1000_TCTL = 0x00400;
constexpr uint32_t E1000_TIPG = 0x00404;
constexpr uint32_t E1000_LEDCTL = 0x00E00;
constexpr uint32_t E1000_MPHY_DATA = 0x00E10;
constexpr uint32_t E1000_PHPM = 0x00E14;
constexpr uint32_t E1000_IPCNFG = 0x00E38;
constexpr uint32_t E1000_EEER = 0x00E30;
constexpr uint32_t E1000_EEE_SU = 0x00E34;
constexpr uint32_t E1000_EEMNGCTL = 0x01010;
constexpr uint32_t E1000_I2CCMD = 0x01028;
// Shares offset 0x102C with E1000_EEWR. Writing one where the MAC has the other would start an
// unintended operation.
constexpr uint32_t E1000_I2CPARAMS = 0x0102C;
constexpr uint32_t E1000_FCRTL = 0x02160;
constexpr uint32_t E1000_FCRTH = 0x02168;
constexpr uint32_t E1000_PCS_CFG0 = 0x04200;
constexpr uint32_t E1000_PCS_LCTL = 0x04208;
constexpr uint32_t E1000_PCS_LSTAT = 0x0420C;
constexpr uint32_t E1000_PCS_ANADV = 0x04218;
constexpr uint32_t E1000_PCS_LPAB = 0x0421C;
constexpr uint32_t E1000_MTA = 0x05200;
constexpr uint32_t E1000_VFTA = 0x05600;
constexpr uint32_t E1000_MANC = 0x05820;
constexpr uint32_t E1000_GCR = 0x05B00;
constexpr uint32_t E1000_GIOCTL = 0x05B44;
constexpr uint32_t E1000_CCMCTL = 0x05B48;
constexpr uint32_t E1000_SCCTL = 0x05B4C;
constexpr uint32_t E1000_UTA = 0x0A000;
constexpr uint32_t E1000_THSTAT = 0x08110;
constexpr uint32_t E1000_THMJT = 0x08100;
constexpr uint32_t E1000_THLOWTC = 0x08104;
constexpr uint32_t E1000_THMIDTC = 0x08108;
constexpr uint32_t E1000_THHIGHTC = 0x0810C;
// 128 registers of 32 bits cover the 4096 VLAN identifiers: VLAN 100 is entry 100 >> 5 = 3, bit
// 100 & 31 = 4.
constexpr uint32_t E1000_VFTA_ENTRIES = 128;

// CTRL
constexpr uint32_t E1000_CTRL_FD = 1u << 0;
constexpr uint32_t E1000_CTRL_GIO_MASTER_DISABLE = 1u << 2;
constexpr uint32_t E1000_CTRL_LRST = 1u << 3;
constexpr uint32_t E1000_CTRL_ASDE = 1u << 5;
constexpr uint32_t E1000_CTRL_SLU = 1u << 6;
constexpr uint32_t E1000_CTRL_SPD_SEL = 0x300;
constexpr uint32_t E1000_CTRL_SPD_100 = 0x100;
constexpr uint32_t E1000_CTRL_FRCSPD = 1u << 11;
constexpr uint32_t E1000_CTRL_FRCDPX = 1u << 12;
// Adds up as FD 0x0001, speed 0x0200, FRCSPD 0x0800 and FRCDPX 0x1000. Clear E1000_CTRL_SPD_SEL
// first, or a leftover 0x100 changes the speed.
constexpr uint32_t E1000_CTRL_SPD_1000_FORCED = 0x1A01;  // full duplex, 1000 Mb/s, speed and duplex forced
constexpr uint32_t E1000_CTRL_SWDPIN0 = 1u << 18;
constexpr uint32_t E1000_CTRL_SWDPIN1 = 1u << 19;  // signal detect on fibre
constexpr uint32_t E1000_CTRL_SWDPIO0 = 1u << 22;
constexpr uint32_t E1000_CTRL_RST = 1u << 26;
constexpr uint32_t E1000_CTRL_RFCE = 1u << 27;
constexpr uint32_t E1000_CTRL_TFCE = 1u << 28;
// Resets the whole device, other ports included, while E1000_CTRL_RST covers the one port; its use
// has to be coordinated with whoever drives the other ports.
constexpr uint32_t E1000_CTRL_DEV_RST = 1u << 29;
// Does not clear itself: software sets it, waits, and writes it back to zero to let the PHY out of
// reset.
constexpr uint32_t E1000_CTRL_PHY_RST = 1u << 31;

// STATUS
constexpr uint32_t E1000_STATUS_FD = 1u << 0;
constexpr uint32_t E1000_STATUS_LU = 1u << 1;
constexpr uint32_t E1000_STATUS_SPEED_100 = 1u << 6;
constexpr uint32_t E1000_STATUS_SPEED_1000 = 1u << 7;
constexpr uint32_t E1000_STATUS_PCI66 = 1u << 11;
constexpr uint32_t E1000_STATUS_BUS64 = 1u << 12;
constexpr uint32_t E1000_STATUS_PCIX_MODE = 1u << 13;
constexpr uint32_t E1000_STATUS_PCIX_SPEED = 0x3u << 14;
// After E1000_CTRL_GIO_MASTER_DISABLE is set, wait for this to clear before a reset; otherwise bus
// requests may still be outstanding.
constexpr uint32_t E1000_STATUS_GIO_MASTER_ENABLE = 1u << 19;
constexpr uint32_t E1000_STATUS_DEV_RST_SET = 1u << 20;
// Bits 12 and 13 carry the bus width and PCI-X mode on older parts and the 2.5-gigabit marks on
// others, so test them only after the MAC type.
constexpr uint32_t E1000_STATUS_2P5_SKU = 1u << 12;
constexpr uint32_t E1000_STATUS_2P5_SKU_OVER = 1u << 13;
constexpr uint32_t E1000_STATUS_SPEED_2500 = 1u << 22;

// CTRL_EXT
constexpr uint32_t E1000_CTRL_EXT_PFRSTD = 1u << 14;

// MDIC / MDICNFG
constexpr uint32_t E1000_MDIC_DATA_MASK = 0xFFFF;
constexpr uint32_t E1000_MDIC_REG_SHIFT = 16;
constexpr uint32_t E1000_MDIC_REG_MASK = 0x1Fu << E1000_MDIC_REG_SHIFT;
constexpr uint32_t E1000_MDIC_PHY_SHIFT = 21;
constexpr uint32_t E1000_MDIC_PHY_MASK = 0x1Fu << E1000_MDIC_PHY_SHIFT;
constexpr uint32_t E1000_MDIC_OP_WRITE = 1u << 26;
// A read of PHY_ID1 at PHY address 1 is (2 << 16) | (1 << 21) | (2 << 26) = 0x08220000.
constexpr uint32_t E1000_MDIC_OP_READ = 2u << 26;
constexpr uint32_t E1000_MDIC_READY = 1u << 28;
// Look at this after READY is set and before taking the data bits, which are not valid when it is
// set.
constexpr uint32_t E1000_MDIC_ERROR = 1u << 30;
// 1920 polls of 50 us bound the wait at 96 ms, so a PHY that does not answer ends in a timeout
// instead of a hang.
constexpr uint32_t E1000_GEN_POLL_TIMEOUT = 1920;  // MDIC polls, 50 us apart
constexpr uint32_t E1000_MDICNFG_COM_MDIO = 1u << 30;

// I2CCMD and the bit-banged I2C wire (I2CPARAMS)
constexpr uint32_t E1000_I2CCMD_REG_ADDR_SHIFT = 16;
constexpr uint32_t E1000_I2CCMD_PHY_ADDR_SHIFT = 24;
constexpr uint32_t E1000_I2CCMD_OPCODE_READ = 1u << 27;
constexpr uint32_t E1000_I2CCMD_OPCODE_WRITE = 0;
constexpr uint32_t E1000_I2CCMD_READY = 1u << 29;
constexpr uint32_t E1000_I2CCMD_ERROR = 1u << 31;
constexpr uint32_t E1000_I2CCMD_SFP_DATA_ADDR(uint32_t a) { return 0x0000 + a; }
constexpr uint32_t E1000_I2CCMD_PHY_TIMEOUT = 200;
constexpr uint32_t E1000_MAX_SGMII_PHY_REG_ADDR = 255;
constexpr uint32_t E1000_I2C_CLK_OUT = 1u << 9;
constexpr uint32_t E1000_I2C_DATA_OUT = 1u << 10;
// Active low, like the clock's enable: clear it to drive the line and set it to release the line,
// which must happen before a device's acknowledge or data can be read.
constexpr uint32_t E1000_I2C_DATA_OE_N = 1u << 11;
constexpr uint32_t E1000_I2C_DATA_IN = 1u << 12;
constexpr uint32_t E1000_I2C_CLK_OE_N = 1u << 13;
constexpr uint32_t E1000_I2C_CLK_IN = 1u << 14;

// MPHY
constexpr uint32_t E1000_MPHY_BUSY = 1u << 16;
constexpr uint32_t E1000_MPHY_ADDRESS_FNC_OVERRIDE = 1u << 29;
constexpr uint32_t E1000_MPHY_DIS_ACCESS = 1u << 30;
constexpr uint32_t E1000_MPHY_ENA_ACCESS = 1u << 31;
constexpr uint32_t E1000_MPHY_ADDRESS_MASK = 0xFFFF;

// PHPM (0xE14)
constexpr uint32_t E1000_82580_PM_SPD = 1u << 0;
constexpr uint32_t E1000_82580_PM_D0_LPLU = 1u << 1;
constexpr uint32_t E1000_82580_PM_D3_LPLU = 1u << 2;
constexpr uint32_t E1000_PHY_RST_COMP = 1u << 8;

// MANC
constexpr uint32_t E1000_MANC_BLK_PHY_RST_ON_IDE = 1u << 18;

// PCS
constexpr uint32_t E1000_PCS_CFG_PCS_EN = 1u << 3;
constexpr uint32_t E1000_PCS_LCTL_FLV_LINK_UP = 1u << 0;
constexpr uint32_t E1000_PCS_LCTL_FSV_100 = 1u << 2;
constexpr uint32_t E1000_PCS_LCTL_FSV_1000 = 1u << 2;
constexpr uint32_t E1000_PCS_LCTL_FDV_FULL = 1u << 3;
constexpr uint32_t E1000_PCS_LCTL_FSD = 1u << 4;
constexpr uint32_t E1000_PCS_LCTL_FORCE_LINK = 1u << 5;
constexpr uint32_t E1000_PCS_LCTL_FORCE_FCTRL = 1u << 7;
constexpr uint32_t E1000_PCS_LCTL_AN_ENABLE = 1u << 16;
constexpr uint32_t E1000_PCS_LCTL_AN_RESTART = 1u << 17;
constexpr uint32_t E1000_PCS_LCTL_AN_TIMEOUT = 1u << 18;
constexpr uint32_t E1000_PCS_LSTS_LINK_OK = 1u << 0;
constexpr uint32_t E1000_PCS_LSTS_SPEED_100 = 1u << 1;
constexpr uint32_t E1000_PCS_LSTS_SPEED_1000 = 1u << 2;
constexpr uint32_t E1000_PCS_LSTS_DUPLEX_FULL = 1u << 3;
constexpr uint32_t E1000_PCS_LSTS_AN_COMPLETE = 1u << 16;
constexpr uint32_t E1000_TXCW_PAUSE_MASK = 0x180;
constexpr uint32_t E1000_TXCW_ASM_DIR = 1u << 8;
constexpr uint32_t E1000_TXCW_PAUSE = 1u << 7;

// TXCW / RXCW
constexpr uint32_t E1000_TXCW_ANE = 1u << 31;
constexpr uint32_t E1000_RXCW_IV = 1u << 27;
constexpr uint32_t E1000_RXCW_C = 1u << 29;
constexpr uint32_t E1000_RXCW_SYNCH = 1u << 30;

// TCTL
constexpr uint32_t E1000_TCTL_PSP = 1u << 3;
constexpr uint32_t E1000_TCTL_COLD = 0x3FFu << 12;
constexpr uint32_t E1000_COLLISION_DISTANCE = 63;
// 63 << 12 = 0x3F000 goes into TCTL after E1000_TCTL_COLD is cleared; ORing alone would mix in the
// old distance.
constexpr uint32_t E1000_COLD_SHIFT = 12;

// FCRTL
constexpr uint32_t E1000_FCRTL_XONE = 1u << 31;

// EEMNGCTL configuration-done bit of port 0 (ports 1-3 follow)
constexpr uint32_t E1000_NVM_CFG_DONE_PORT_0 = 1u << 18;

// GCR
constexpr uint32_t E1000_GCR_CMPL_TMOUT_MASK = 0xFu << 12;
constexpr uint32_t E1000_GCR_CMPL_TMOUT_10ms = 1u << 12;
constexpr uint32_t E1000_GCR_CMPL_TMOUT_RESEND = 1u << 16;
// Tells where the completion timeout is set: with this clear, in the GCR field above; with it set,
// in the PCI Express capability's second device control register.
constexpr uint32_t E1000_GCR_CAP_VER2 = 1u << 18;
constexpr uint32_t PCIE_NO_SNOOP_ALL = 0x3F;

// 8-bit control registers
constexpr uint32_t E1000_GEN_CTL_READY = 1u << 31;
// Address and data share one write: register 2 with data 0x55 is (2 << 8) | 0x55 = 0x0255. Then
// poll the ready bit before the next access.
constexpr uint32_t E1000_GEN_CTL_ADDRESS_SHIFT = 8;
constexpr uint32_t E1000_GEN_POLL_TIMEOUT_8BIT = 640;

// SW_FW_SYNC masks of the PHYs of ports 0-3 and the device reset
constexpr uint16_t E1000_SWFW_PHY0_SM = 0x2;
constexpr uint16_t E1000_SWFW_PHY1_SM = 0x4;
constexpr uint16_t E1000_SWFW_PHY2_SM = 0x20;
// The masks do not follow from the port number by one shift, as ports 2 and 3 jump to 0x20 and
// 0x40. Choose them by port; shifting 0x2 by 2 would give 0x8, another resource's bit.
constexpr uint16_t E1000_SWFW_PHY3_SM = 0x40;
constexpr uint16_t E1000_SWFW_PWRTS_SM = 0x100;

// NVM words of the link code
constexpr uint16_t NVM_INIT_CONTROL2_REG = 0x000F;
constexpr uint16_t NVM_WORD0F_PAUSE_MASK = 0x3000;
// Compare within the two-bit pause mask: zero is no flow control, this value alone is transmit
// pause only, and the rest is full flow control.
constexpr uint16_t NVM_WORD0F_ASM_DIR = 0x2000;
// Holds a pointer, not an address: the word offset at which the alternate addresses start. 0x0000
// and 0xFFFF mean there are none and must not be followed.
constexpr uint16_t NVM_ALT_MAC_ADDR_PTR = 0x0037;
constexpr uint16_t NVM_ETS_CFG = 0x003E;
