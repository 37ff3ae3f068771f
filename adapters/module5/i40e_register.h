// Register offsets and bits of the X710 family (byte offsets in the 4 MiB
// register window of BAR 0).
#pragma once

#include <stdint.h>

// Admin-queue register sets: the PF set, the Tools set (PF set + 0x40) and the
// set of MAC types 2 and 4.
struct i40e_aq_reg_set {
  uint32_t sq_head, sq_tail, sq_len, sq_bah, sq_bal;
  uint32_t rq_head, rq_tail, rq_len, rq_bah, rq_bal;
};
constexpr i40e_aq_reg_set I40E_PF_AQ_REGS = {0x80300, 0x80400, 0x80200, 0x80100, 0x80000,
                                             0x80380, 0x80480, 0x80280, 0x80180, 0x80080};
constexpr i40e_aq_reg_set I40E_TOOLS_AQ_REGS = {0x80340, 0x80440, 0x80240, 0x80140, 0x80040,
                                                0x803C0, 0x804C0, 0x802C0, 0x801C0, 0x800C0};
constexpr i40e_aq_reg_set I40E_VF_AQ_REGS = {0x6400, 0x8400, 0x6800, 0x7800, 0x7C00,
                                             0x7400, 0x7000, 0x8000, 0x6000, 0x6C00};

constexpr uint32_t I40E_AQ_LEN_ENABLE = 0x80000000u;
constexpr uint32_t I40E_AQ_LEN_CRITICAL = 0x40000000u;     // send len: firmware critical error
constexpr uint32_t I40E_AQ_LEN_ACTIVE_BITS = 0xF0000000u;  // enable and the three error flags
constexpr uint32_t I40E_AQ_RQ_HEAD_MASK = 0x3FF;

constexpr uint32_t I40E_TOOLS_SQ_LEN = 0x80240;
constexpr uint32_t I40E_TOOLS_SQ_BAL = 0x80040;
constexpr uint32_t I40E_TOOLS_SQ_BAH = 0x80140;
constexpr uint32_t I40E_TOOLS_RQ_LEN = 0x802C0;
constexpr uint32_t I40E_PF_SQ_LEN = 0x80200;
constexpr uint32_t I40E_TOOLS_PF_ID = 0x9C4F8;  // bits 0-3: the PF the Tools queue speaks for

// Identity and timing.
constexpr uint32_t I40E_PF_FUNC_RID = 0x9C000;     // bits 2-0 PF number
constexpr uint32_t I40E_PF_NUM_WIDE = 0xBE4A8;     // bit 4: PF number not masked with 7
constexpr uint32_t I40E_PFGEN_PORTNUM = 0x1C0480;  // bits 1-0 port index
constexpr uint32_t I40E_FW_DEBUG = 0x78E8C;        // bit 0 debug firmware
constexpr uint32_t I40E_GLVFGEN_TIMER = 0x881BC;   // free-running microsecond counter
constexpr uint32_t I40E_PFLAN_QALLOC = 0x1C0400;   // bit 31 valid, bits 10-0 first, 26-16 last
constexpr uint32_t I40E_PFLAN_QALLOC_VALID = 0x80000000u;
constexpr uint32_t I40E_MAX_FRAME = 0x1E2140;         // bits 31-16 maximum frame size
constexpr uint32_t I40E_PORT_PRESENT_BASE = 0xB8120;  // four registers; bit 0 clear: a port
constexpr uint32_t I40E_MDIO_PORT_MODE_BASE = 0x881AC;

// Resets.
constexpr uint32_t I40E_GLGEN_RSTCTL = 0xB8180;  // bits 5-0 reset delay in 100 ms
constexpr uint32_t I40E_GLGEN_RSTAT = 0xB8188;   // bits 1-0 reset in progress
constexpr uint32_t I40E_GLGEN_RTRIG = 0xB8190;   // 4 EMP, 2 global, 1 core
constexpr uint32_t I40E_GLNVM_ULD = 0xB6008;     // bits 3 and 4: modules ready
constexpr uint32_t I40E_GLNVM_ULD_READY = 0x18;
constexpr uint32_t I40E_PFGEN_CTRL = 0x92400;  // bit 0 PF software reset
constexpr uint32_t I40E_PFGEN_CTRL_PFSWR = 0x1;
constexpr uint32_t I40E_RTRIG_CORE = 1;
constexpr uint32_t I40E_RTRIG_GLOBAL = 2;
constexpr uint32_t I40E_RTRIG_EMP = 4;

// Interrupt and queue registers quiesced before a reset.
constexpr uint32_t I40E_GLPCI_CNF2 = 0xBE494;      // bits 12-2 PF, 23-13 VF interrupt counts
constexpr uint32_t I40E_PF_VT_PFALLOC = 0x1C0500;  // bit 31 valid, bits 15-8 last, 7-0 first VF
constexpr uint32_t I40E_PFINT_ICR0_ENA = 0x38800;
constexpr uint32_t I40E_PFINT_DYN_CTLN = 0x34800;
constexpr uint32_t I40E_PFINT_LNKLST0 = 0x38500;
constexpr uint32_t I40E_PFINT_LNKLSTN = 0x35000;
constexpr uint32_t I40E_VPINT_LNKLST0 = 0x2A800;
constexpr uint32_t I40E_VPINT_LNKLSTN = 0x25000;
constexpr uint32_t I40E_GLLAN_TXPRE_QDIS = 0xE6500;
constexpr uint32_t I40E_TXPRE_QDIS_SET = 0x40000000u;
constexpr uint32_t I40E_QINT_TQCTL = 0x3C000;
constexpr uint32_t I40E_QTX_ENA = 0x100000;
constexpr uint32_t I40E_QINT_RQCTL = 0x3A000;
constexpr uint32_t I40E_QRX_ENA = 0x120000;
constexpr uint32_t I40E_PFQF_HENA_LO = 0x245900;  // hash enables
constexpr uint32_t I40E_PFQF_HENA_HI = 0x245980;

// Shadow RAM.
constexpr uint32_t I40E_GLNVM_GENS = 0xB6100;  // bits 7-5 SR size code
constexpr uint32_t I40E_GLNVM_FLA = 0xB6108;   // flash control (below)
constexpr uint32_t I40E_GLNVM_SRCTL = 0xB6110;
constexpr uint32_t I40E_GLNVM_SRDATA = 0xB6114;
constexpr uint32_t I40E_SRCTL_ADDR_SHIFT = 14;
constexpr uint32_t I40E_SRCTL_WRITE = 0x20000000u;
constexpr uint32_t I40E_SRCTL_START = 0x40000000u;
constexpr uint32_t I40E_SRCTL_DONE = 0x80000000u;
constexpr uint32_t I40E_SRCTL_KEEP = 0xE0003FFFu;  // bits kept from the value read on a write
constexpr uint32_t I40E_SRDATA_RDDATA_SHIFT = 16;

// Flash.
constexpr uint32_t I40E_FLA_CLOCK = 0x1;
constexpr uint32_t I40E_FLA_CHIP_SELECT = 0x2;
constexpr uint32_t I40E_FLA_DATA_OUT = 0x4;
constexpr uint32_t I40E_FLA_DATA_IN = 0x8;
constexpr uint8_t I40E_FLA_DATA_IN_SHIFT = 3;
constexpr uint32_t I40E_FLA_REQUEST = 0x10;
constexpr uint32_t I40E_FLA_GRANT = 0x20;
constexpr uint32_t I40E_FLA_NOT_BLANK = 0x40;
constexpr uint32_t I40E_FLA_SECTOR_SHIFT = 18;
constexpr uint32_t I40E_FLA_SECTOR_ERASE = 0x800;  // in the sector field: bit 29 once shifted
constexpr uint32_t I40E_FLA_BUSY = 0x40000000u;
constexpr uint32_t I40E_FLA_ERASE_ALL = 0x80000000u;
constexpr uint32_t I40E_GLNVM_FLASHID = 0xB6104;
constexpr uint32_t I40E_GLNVM_BAR_CTL = 0xBE484;  // bit 3 exposed; bits 4-5; bits 6-8 window code
constexpr uint32_t I40E_BAR_CTL_EXPOSED = 0x8;
constexpr uint32_t I40E_BAR_CTL_CODE_SHIFT = 6;
constexpr uint32_t I40E_BAR_CTL_CODE_MASK = 0x1C0;
constexpr uint32_t I40E_GLNVM_PROG_CTL = 0xB6120;  // byte programming
constexpr uint32_t I40E_GLNVM_PROG_DATA = 0xB6124;
constexpr uint32_t I40E_PROG_BUSY1 = 0x08000000u;
constexpr uint32_t I40E_PROG_BUSY2 = 0x40000000u;
constexpr uint32_t I40E_PROG_READY = 0x80000000u;
constexpr uint32_t I40E_PROG_BYTE_COMMAND = 0x05000000u;
constexpr uint32_t I40E_GLNVM_FLASH_STATUS_X722 = 0xB7020;
// Read through the configuration-space window to see that the window works
// (a device status: neither 0 nor all ones on a live function).
constexpr uint32_t I40E_CSR_PROBE_REGISTER = 0x1C0AB4;
