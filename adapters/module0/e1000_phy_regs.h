// PHY registers, bits and identifiers of the 1-gigabit PHYs, named once for
// the PHY, link and slot code.
#pragma once
#include <stdint.h>

// ---- identifiers (revision bits clear) --------------------------------------------
constexpr uint32_t M88E1000_E_PHY_ID = 0x01410C50;
constexpr uint32_t M88E1111_I_PHY_ID = 0x01410CC0;
constexpr uint32_t M88E1112_E_PHY_ID = 0x01410C90;
constexpr uint32_t M88E1000_SPECIAL_PHY_ID = 0x01410CD0;  // takes register 24 := 0x4104 on the special parts
constexpr uint32_t I347AT4_E_PHY_ID = 0x01410DC0;
constexpr uint32_t M88E1340M_E_PHY_ID = 0x01410DF0;
constexpr uint32_t M88E1512_E_PHY_ID = 0x01410DD0;
constexpr uint32_t M88E1543_E_PHY_ID = 0x01410EA0;
constexpr uint32_t BME1000_E_PHY_ID_R2 = 0x01410CB1;
constexpr uint32_t IGP03E1000_E_PHY_ID = 0x02A80390;
// Differs from the IGP03E1000 value in bit 0 alone. A comparison that masks off the low four
// revision bits turns 0x02A80391 into 0x02A80390 and can no longer tell the two apart.
constexpr uint32_t IGP04E1000_E_PHY_ID = 0x02A80391;
constexpr uint32_t I82580_I_PHY_ID = 0x015403A0;
constexpr uint32_t I350_I_PHY_ID = 0x015403B0;
constexpr uint32_t I210_I_PHY_ID = 0x01410C00;
constexpr uint32_t I225_I_PHY_ID = 0x67C9DC00;
// 0x01410CC0 >> 16 gives 0x0141. The I210's internal PHY (0x01410C00) has the same high word, so a
// match here does not by itself prove an external SGMII PHY.
constexpr uint16_t M88_VENDOR = 0x0141;  // identifier high word of the SGMII PHYs

// ---- clause-22 registers ------------------------------------------------------------
constexpr uint32_t PHY_CONTROL = 0x00;
// The link bit of this register latches low: after a drop, the first read still reports it even if
// the link is back. Read twice and use the second value for the present state.
constexpr uint32_t PHY_STATUS = 0x01;
constexpr uint32_t PHY_ID1 = 0x02;
// Low half of the identifier, with PHY_ID1 as the high half: 0x0141 and 0x0CC2 combine to
// 0x01410CC2. Its low four bits are the revision and must be cleared before comparing with most of
// the constants above.
constexpr uint32_t PHY_ID2 = 0x03;
constexpr uint32_t PHY_AUTONEG_ADV = 0x04;
constexpr uint32_t PHY_LP_ABILITY = 0x05;
constexpr uint32_t PHY_1000T_CTRL = 0x09;
constexpr uint32_t PHY_1000T_STATUS = 0x0A;
constexpr uint32_t E1000_MMDAC = 13;
constexpr uint32_t E1000_MMDAAD = 14;
// Clause-45 registers are reached in four steps: device number to register 13, register address to
// 14, device number with this bit to 13, then the data through 14. For device 7, address 60, that
// is 7, 60, 0x4007, data. Without the third step, register 14 still means the address.
constexpr uint16_t E1000_MMDAC_FUNC_DATA = 0x4000;
constexpr uint32_t M88E1000_PHY_SPEC_CTRL = 0x10;
constexpr uint32_t M88E1000_PHY_SPEC_STATUS = 0x11;
constexpr uint32_t M88E1000_EXT_PHY_SPEC_CTRL = 0x14;
constexpr uint32_t M88E1000_PHY_PAGE_SELECT = 0x1D;
constexpr uint32_t M88E1000_PHY_GEN_CONTROL = 0x1E;
constexpr uint32_t M88E1543_PAGE_ADDR = 0x16;
// The IGP and M88 PHYs use numbers 0x10 and 0x11 for different registers, so the PHY must be
// identified before either is touched.
constexpr uint32_t IGP01E1000_PHY_PORT_CONFIG = 0x10;
constexpr uint32_t IGP01E1000_PHY_PORT_STATUS = 0x11;
constexpr uint32_t IGP01E1000_PHY_PORT_CTRL = 0x12;
constexpr uint32_t IGP01E1000_PHY_LINK_HEALTH = 0x13;
constexpr uint32_t IGP02E1000_PHY_POWER_MGMT = 0x19;
constexpr uint32_t IGP01E1000_PHY_PAGE_SELECT = 0x1F;
constexpr uint32_t IGP01E1000_PHY_PCS_INIT_REG = 0x00B4;
// Decimal 22 is 0x16, the number the M88 and GS40G parts use for page selection. A page write sent
// to this PHY class would overwrite its configuration instead.
constexpr uint32_t I82577_CFG_REG = 22;
constexpr uint32_t I82577_PHY_CTRL_2 = 18;
constexpr uint32_t I82577_PHY_STATUS_2 = 26;
constexpr uint32_t I82577_PHY_DIAG_STATUS = 31;
constexpr uint32_t E1000_M88E1543_PAGE_ADDR = 0x16;
constexpr uint32_t E1000_M88E1543_EEE_CTRL_1 = 0x0;
constexpr uint32_t E1000_M88E1512_CFG_REG_1 = 0x0010;
constexpr uint32_t E1000_M88E1512_CFG_REG_2 = 0x0011;
constexpr uint32_t E1000_M88E1512_CFG_REG_3 = 0x0007;
constexpr uint32_t E1000_M88E1512_MODE = 0x0014;
constexpr uint32_t E1000_EEE_ADV_DEV_I354 = 7;
constexpr uint32_t E1000_EEE_ADV_ADDR_I354 = 60;
constexpr uint16_t E1000_EEE_ADV_100_SUPPORTED = 1u << 1;
constexpr uint16_t E1000_EEE_ADV_1000_SUPPORTED = 1u << 2;
constexpr uint32_t SGMII_PHY_RESET_REG = 27;  // the SGMII PHY's software reset
constexpr uint16_t SGMII_PHY_RESET_VALUE = 0x8084;

// Also the mask of the five register bits an MDIC command can carry. A larger number needs a page
// selected first: IGP01E1000_PHY_PCS_INIT_REG, 0x00B4, leaves 0x14 after masking.
constexpr uint32_t MAX_PHY_REG_ADDRESS = 0x1F;
constexpr uint32_t MAX_PHY_MULTI_PAGE_REG = 0xF;

// GS40G paging (the I210 internal PHY): page in the bits from 16 up
constexpr uint32_t GS40G_PAGE_SELECT = 0x16;
constexpr uint32_t GS40G_PAGE_SHIFT = 16;
// Splits a combined register number: 0x70015 gives page 0x70015 >> 16 = 7 and register 0x70015 &
// 0xFFFF = 0x15.
constexpr uint32_t GS40G_OFFSET_MASK = 0xFFFF;
constexpr uint32_t I347AT4_PAGE_SELECT = 0x16;
constexpr uint32_t I347AT4_PCDL = 0x10;  // page 7: cable length of PHY address 0 (+ address)
constexpr uint32_t I347AT4_PCDC = 0x15;  // page 7: bit 10 set: the length is in metres
// With this bit clear the length is in centimetres and has to be divided by 100 before it is
// reported in metres.
constexpr uint16_t I347AT4_PCDC_CABLE_LENGTH_UNIT = 0x0400;
constexpr uint32_t M88E1112_VCT_DSP_DISTANCE = 0x001A;
constexpr uint32_t I210_CABLE_LENGTH_PAGE_REG = 0x70010;  // + PHY address
constexpr uint32_t I210_CABLE_LENGTH_UNIT_REG = 0x70015;
constexpr uint32_t I225_PHY_2500_CTRL = 0x70020;
// A bit of the PHY's own register 0x70020. It equals ADVERTISE_2500_FULL in value, but that one
// belongs to the software mask; the two are not interchangeable by design of either register.
constexpr uint16_t I225_ADVERTISE_2500_FULL = 0x0080;

// PHY_CONTROL
constexpr uint16_t MII_CR_SPEED_1000 = 0x0040;
constexpr uint16_t MII_CR_COLL_TEST_ENABLE = 0x0080;
constexpr uint16_t MII_CR_FULL_DUPLEX = 0x0100;
constexpr uint16_t MII_CR_RESTART_AUTO_NEG = 0x0200;
constexpr uint16_t MII_CR_ISOLATE = 0x0400;
constexpr uint16_t MII_CR_POWER_DOWN = 0x0800;
constexpr uint16_t MII_CR_AUTO_NEG_EN = 0x1000;
constexpr uint16_t MII_CR_SPEED_SELECT_LSB = 0x2000;
constexpr uint16_t MII_CR_LOOPBACK = 0x4000;
// Clears itself when the reset is finished, so poll for zero before using the PHY; settings
// written while it is still set may be lost.
constexpr uint16_t MII_CR_RESET = 0x8000;
// Speed is split over bits 6 and 13: 0x0040 is 1000, 0x2000 is 100 and neither is 10. Clear both
// before setting a forced speed, because MII_CR_SPEED_10 is zero and ORing it in changes nothing.
constexpr uint16_t MII_CR_SPEED_100 = 0x2000;
constexpr uint16_t MII_CR_SPEED_10 = 0x0000;

// PHY_STATUS
constexpr uint16_t MII_SR_LINK_STATUS = 0x0004;
// The link partner's ability registers are meaningful once this is set; flow control resolved from
// them earlier may use stale bits.
constexpr uint16_t MII_SR_AUTONEG_COMPLETE = 0x0020;

// PHY_AUTONEG_ADV / PHY_LP_ABILITY
constexpr uint16_t NWAY_AR_10T_HD_CAPS = 0x0020;
constexpr uint16_t NWAY_AR_10T_FD_CAPS = 0x0040;
constexpr uint16_t NWAY_AR_100TX_HD_CAPS = 0x0080;
constexpr uint16_t NWAY_AR_100TX_FD_CAPS = 0x0100;
constexpr uint16_t NWAY_AR_PAUSE = 0x0400;
constexpr uint16_t NWAY_AR_ASM_DIR = 0x0800;
// The partner's pause bits sit where the local ones do, so the same masks serve both sides when
// flow control is resolved.
constexpr uint16_t NWAY_LPAR_PAUSE = 0x0400;
constexpr uint16_t NWAY_LPAR_ASM_DIR = 0x0800;

// PHY_1000T_CTRL / STATUS
constexpr uint16_t CR_1000T_HD_CAPS = 0x0100;
constexpr uint16_t CR_1000T_FD_CAPS = 0x0200;
constexpr uint16_t CR_1000T_MS_VALUE = 0x0800;
// The master/slave value counts only while this is set: 0x1800 forces master, 0x1000 forces slave,
// and with it clear the two ends negotiate the role.
constexpr uint16_t CR_1000T_MS_ENABLE = 0x1000;
constexpr uint16_t SR_1000T_REMOTE_RX_STATUS = 0x1000;
constexpr uint16_t SR_1000T_LOCAL_RX_STATUS = 0x2000;

// Advertised speeds (phy.autoneg_advertised)
constexpr uint16_t ADVERTISE_10_HALF = 0x0001;
constexpr uint16_t ADVERTISE_10_FULL = 0x0002;
constexpr uint16_t ADVERTISE_100_HALF = 0x0004;
constexpr uint16_t ADVERTISE_100_FULL = 0x0008;
constexpr uint16_t ADVERTISE_1000_HALF = 0x0010;
constexpr uint16_t ADVERTISE_1000_FULL = 0x0020;
constexpr uint16_t ADVERTISE_2500_HALF = 0x0040;
constexpr uint16_t ADVERTISE_2500_FULL = 0x0080;
// 0x01 + 0x02 + 0x04 + 0x08 + 0x20: 1000 half duplex (0x10) is left out.
constexpr uint16_t E1000_ALL_SPEED_DUPLEX = 0x2F;
constexpr uint16_t E1000_ALL_SPEED_DUPLEX_2500 = 0xAF;
constexpr uint16_t E1000_ALL_NOT_GIG = 0x0F;
constexpr uint16_t E1000_ALL_10_SPEED = 0x03;

// Forced speed and duplex (mac.forced_speed_duplex)
constexpr uint8_t E1000_FORCED_10H = 0x1;
constexpr uint8_t E1000_FORCED_10F = 0x2;
constexpr uint8_t E1000_FORCED_100H = 0x4;
constexpr uint8_t E1000_FORCED_100F = 0x8;

// Speeds and duplex as reported
constexpr uint16_t SPEED_10 = 10;
constexpr uint16_t SPEED_100 = 100;
constexpr uint16_t SPEED_1000 = 1000;
constexpr uint16_t SPEED_2500 = 2500;
// Neither duplex is zero, so compare with the constants; a plain truth test would take half duplex
// for full.
constexpr uint16_t HALF_DUPLEX = 1;
constexpr uint16_t FULL_DUPLEX = 2;

// M88 specific control (16) and status (17)
constexpr uint16_t M88E1000_PSCR_POLARITY_REVERSAL = 0x0002;
constexpr uint16_t M88E1000_PSCR_AUTO_X_MODE = 0x0060;
constexpr uint16_t M88E1000_PSCR_MDI_MANUAL_MODE = 0x0000;
constexpr uint16_t M88E1000_PSCR_MDIX_MANUAL_MODE = 0x0020;
// Part of the two-bit field 0x0060. Manual MDI is zero, so the field has to be cleared before a
// mode is ORed in, or an earlier mode survives.
constexpr uint16_t M88E1000_PSCR_AUTO_X_1000T = 0x0040;
constexpr uint16_t M88E1000_PSCR_ASSERT_CRS_ON_TX = 0x0800;
constexpr uint16_t M88E1000_PSCR_SMART_SPEED = 0x0080;  // on the IGP D3 path register 16 bit 7 is SmartSpeed
constexpr uint16_t M88E1000_PSSR_REV_POLARITY = 0x0002;
constexpr uint16_t M88E1000_PSSR_DOWNSHIFT = 0x0020;
constexpr uint16_t M88E1000_PSSR_MDIX = 0x0040;
constexpr uint16_t M88E1000_PSSR_CABLE_LENGTH = 0x0380;
// Yields a range index from 0 to 7, not metres: a status of 0x0180 gives 0x0180 >> 7 = 3.
constexpr uint16_t M88E1000_PSSR_CABLE_LENGTH_SHIFT = 7;
constexpr uint16_t M88E1000_PSSR_SPEED = 0xC000;
constexpr uint16_t M88E1000_PSSR_1000MBS = 0x8000;
constexpr uint16_t M88E1000_EPSCR_MASTER_DOWNSHIFT_MASK = 0x0C00;
constexpr uint16_t M88E1000_EPSCR_SLAVE_DOWNSHIFT_MASK = 0x0300;
// Overlaps the master and slave downshift masks above, so the two layouts of this register exclude
// each other and the PHY model decides which masks to clear.
constexpr uint16_t M88EC018_EPSCR_DOWNSHIFT_COUNTER_MASK = 0x0E00;
constexpr uint16_t M88EC018_EPSCR_DOWNSHIFT_COUNTER_5X = 0x0800;
constexpr uint16_t M88E1000_EPSCR_DOWNSHIFT_COUNTER_1X = 0x0100;
constexpr uint16_t M88E1000_EPSCR_TX_CLK_25 = 0x0070;
constexpr uint16_t I347AT4_PSCR_DOWNSHIFT_ENABLE = 0x0800;
constexpr uint16_t I347AT4_PSCR_DOWNSHIFT_MASK = 0x7000;
// The field holds the count less one: 0x5000 >> 12 = 5 stands for six attempts. Clear the whole
// mask first.
constexpr uint16_t I347AT4_PSCR_DOWNSHIFT_6X = 0x5000;

// IGP
constexpr uint16_t IGP01E1000_PSCR_AUTO_MDIX = 0x1000;
constexpr uint16_t IGP01E1000_PSCR_FORCE_MDI_MDIX = 0x2000;
constexpr uint16_t IGP01E1000_PSCFR_SMART_SPEED = 0x0080;
constexpr uint16_t IGP01E1000_PSSR_POLARITY_REVERSED = 0x0002;
constexpr uint16_t IGP01E1000_PSSR_MDIX = 0x0800;
constexpr uint16_t IGP01E1000_PSSR_SPEED_MASK = 0xC000;
// Here 1000 Mb/s sets both speed bits, whereas the M88 status uses 0x8000. Compare the masked
// field for equality, since a nonzero test would accept other speeds.
constexpr uint16_t IGP01E1000_PSSR_SPEED_1000MBPS = 0xC000;
constexpr uint16_t IGP01E1000_PHY_POLARITY_MASK = 0x0078;
constexpr uint16_t IGP01E1000_PLHR_SS_DOWNGRADE = 0x8000;
constexpr uint16_t IGP02E1000_PM_SPD = 0x0001;
constexpr uint16_t IGP02E1000_PM_D0_LPLU = 0x0002;
constexpr uint16_t IGP02E1000_PM_D3_LPLU = 0x0004;
constexpr uint32_t IGP02E1000_PHY_CHANNEL_NUM = 4;
constexpr uint32_t IGP02E1000_PHY_AGC_A = 0x11B1;
constexpr uint32_t IGP02E1000_PHY_AGC_B = 0x12B1;
constexpr uint32_t IGP02E1000_PHY_AGC_C = 0x14B1;
constexpr uint32_t IGP02E1000_PHY_AGC_D = 0x18B1;
constexpr uint16_t IGP02E1000_AGC_LENGTH_SHIFT = 9;
// Applied after the shift: a reading of 0x1A00 gives (0x1A00 >> 9) & 0x7F = 13, an index for a
// length table rather than a length.
constexpr uint16_t IGP02E1000_AGC_LENGTH_MASK = 0x7F;
constexpr uint16_t IGP02E1000_AGC_RANGE = 15;

// 82577-class (the internal PHY of the 82580 family)
constexpr uint16_t I82577_PHY_CTRL2_MANUAL_MDIX = 0x0200;
constexpr uint16_t I82577_PHY_CTRL2_AUTO_MDI_MDIX = 0x0400;
constexpr uint16_t I82577_PHY_CTRL2_MDIX_CFG_MASK = 0x0600;
constexpr uint16_t I82577_PHY_STATUS2_REV_POLARITY = 0x0400;
constexpr uint16_t I82577_PHY_STATUS2_MDIX = 0x0800;
constexpr uint16_t I82577_PHY_STATUS2_SPEED_MASK = 0x0300;
constexpr uint16_t I82577_PHY_STATUS2_SPEED_1000MBPS = 0x0200;
constexpr uint16_t I82577_DSTATUS_CABLE_LENGTH = 0x03FC;
// The shifted field spans 0 to 0xFF, and its top value equals E1000_CABLE_LENGTH_UNDEFINED: 0x03FC
// >> 2 = 0xFF means no length was measured.
constexpr uint16_t I82577_DSTATUS_CABLE_LENGTH_SHIFT = 2;
constexpr uint16_t I82577_CFG_ASSERT_CRS_ON_TX = 0x8000;
constexpr uint16_t I82577_CFG_ENABLE_DOWNSHIFT = 0x0C00;

// LPLU of the 82575 (IGP register 25 bit 1) and SmartSpeed defaults
constexpr uint16_t E1000_CABLE_LENGTH_UNDEFINED = 0xFF;
