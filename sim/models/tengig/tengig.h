// The simulated 10-gigabit controllers: model names "82599" (82599 and X520
// device IDs), "x540" and "x550" (X550 and, by device ID, X550EM_x/X550EM_a).
// One controller object serves the functions (ports) of one controller.
//
// What each does (sim/models/tengig/tengig_controller.h has the register map):
//  - 82599: a serial SPI EEPROM behind EEC bits 0-3 (request bit 6, grant
//    bit 7), read by EERD and bit by bit, written only bit by bit, persistent
//    at once; generic SW_FW_SYNC semaphores.
//  - X540: a shadow RAM read by EERD and written by EEWR, made persistent in
//    the flash by the EEC bit-23 commit (done bit 26); X540-style semaphores
//    with REGSMP.
//  - X540 and X550: a 512 KiB SPI flash part (SpiFlashChip, JEDEC 1F 44 01)
//    behind FLA bits 0-3 (request bit 4, grant bit 5) holding the committed
//    NVM image from byte 0, low byte first; commits write it, and what
//    software programs or erases in it is the committed image. The window
//    after the registers reads it and, while EEC bits 5:4 are 10b, programs
//    the bytes written to it.
//  - X550: the host-interface firmware (HICR, command RAM at 0x15800):
//    shadow-RAM read 0x31, write 0x33, flash update 0x36, flash information
//    0x37, PHY token 0x0A, PHY activity 0x05; EERD reads the shadow RAM as
//    on the X540 (software uses it only to probe the configuration window).
//
// Model-specific keys of a machine.json function entry (all optional):
//   "nvm_size_code": 6      EEC size code: 1 << (code + 6) NVM words (82599
//                           and X540 4-9, X550 5-9)
//   "eeprom_address_bits": 16   the 82599 EEPROM's address width (8: the
//                           ninth bit rides in the opcode; EEC bit 10 clear)
//   "page_bytes": 32        the 82599 EEPROM's page (WRITE wraps within it)
//   "write_cycle_us": 5000  the 82599 EEPROM's internal write cycle
//   "nvm_present": true     EEC bit 8 (the X550: flash mode)
//   "flash_present": true   the flash configuration register shows a flash
//   "fw_valid": true        X550 FWSM bit 15
//   "flash_mode_zero": false  X550 FLA bit 6 (flash mode 0)
//   "flash_config": "0xDC"  the flash configuration register (0x110F4, the
//                           X550's 0x11048) in place of the personality's
//   "commit_ms": 20         how long an X540 commit keeps done clear
//   "io_bar": false         no I/O BAR
//   "bars": [...]           BAR layout instead of the family's (pci_model.h;
//                           default: BAR 0 the registers followed by the
//                           flash window, 2 I/O, 4 the MSI-X table)
//   "probe_writable": true  the X540's register 0x5010 keeps what is written
//   "mac_order_bit": false  the factory image's MAC order bit (82599 word
//                           0x192 bit 3, X540 word 0x244 bit 3, X550 word 0x01
//                           bit 15) set: port 0's address at the other place
//   "module": "sfp-sr"      what the cage holds (tengig_i2c_devices.cpp):
//                           none, sfp-sr, sfp-lr, sfp-da, sfp-1g-sx,
//                           qsfp-sr4, qsfp-lr4, qsfp-da, qsfp-active,
//                           qsfp-active-no-length; refused without a cage;
//                           sfp-dual-sr takes 10 Gb/s and 1 Gb/s
//   "link_partner": "10g,1g"  the speeds the far end of each port takes
//                           (10g, 1g, 100m, or none) and the pause it
//                           advertises (pause, asm-pause); 82599 links, the
//                           copper PHYs and the 0x15AC board's SFP+ link
//                           (tengig_82599_link.h, tengig_copper_phy.h,
//                           tengig_x550em_sfp_link.h)
// Faults: sim/models/common/register_faults.h, plus these kinds:
//   status-all-ones, mdio-busy, no-i2c-ack, phy-abilities-zero,
//   eec-grant-withheld, fla-busy, fla-grant-withheld, swsm-busy MASK [COUNT],
//   second-commit (EEC bit 25 reads set), hicr-disabled, hicr-no-status,
//   no-reply-header, token-retry, register-bar-dead (the memory BAR's
//   registers read all ones and ignore writes; the configuration-space
//   window and the I/O BAR still reach them), i2c-grant-withheld (the
//   shared QSFP+ bus is never granted), retimer-silent, retimer-resetting
//   [COUNT], retimer-eeprom-not-loaded (tengig_i2c_devices.h),
//   sideband-error (tengig_sideband.h), phy-overtemp (the firmware-managed
//   PHY reports over-temperature, tengig_hostif.cpp, and so do the PHYs on
//   the MDIO bus, tengig_copper_phy.h, and the X540/X550 thermal sensor in
//   STATUS bit 20), phy-device-fault and
//   phy-reset-stuck (tengig_copper_phy.h),
//   {"kind": "hang", "register": "0x0"} (a CTRL link or device reset never
//   completes), an-state-stuck and kr-no-link (the 82599 link,
//   tengig_82599_link.h); on the flash part
//   (X540, X550) flash-busy (a started program or erase never completes),
//   {"kind": "stuck-byte", "offset": "0x1000"} (a byte that never changes)
//   and {"kind": "stuck-bit", "offset": "0x1000", "bit": 3, "level": 0} (one
//   bit that always reads that level).
//
// Statistics (besides the common ones): "eerd_reads", "eewr_writes",
// "commits" (X540 commits and X550 flash updates), "eeprom_requests" (EEC
// request bit set), "i2c_clock_pulses", host-interface commands by opcode,
// the SPI part's and the semaphores' counters (spi_part.h,
// nvm_semaphores.h), "nvm_accesses_unheld" and "nvm_hold_most_writes"
// (Controller::NoteNvmAccess), "flash_window_writes" (bytes written through
// the flash window), "ctrl_resets" (CTRL link or device resets done: the
// port's MAC registers start over), "ext_phy_resets" (tengig_copper_phy.h),
// "flash_accesses_unheld" (flash wire or window driven
// without the SW_FW_SYNC EEPROM bit), "fla_clock_pulses" (rising edges of
// the FLA clock bit that software wrote), and at the end of a run "swfw_sync_left" and
// "swsm_left": the software bits left set.
//
// Where the hardware's behaviour is open, the models choose:
//  - SMBI and REGSMP are taken by reading them (a read returns the old value
//    and sets the bit); software writes set and clear them as written.
//  - EERD/EEWR: the start write clears done; done sets when the access ran
//    (EERD at the next read, EEWR 10 us later) and reads 1 while idle.
//  - EEC bit 23 self-clears; a commit keeps bit 26 clear for "commit_ms" and
//    raises no SW_FW_SYNC bit; a second bit-23 write during a commit is
//    ignored; bit 25 reads set only with the "second-commit" fault.
//  - Register 0x5010 reads a constant and ignores writes ("probe_writable"
//    changes that); STATUS shows the LAN ID and link up; LINKS the link up
//    at 10 Gb/s (1 Gb/s on the SGMII and 1 Gb/s copper X550EM ports); FWSM is 0 (X550:
//    firmware valid); FLOP starts at 0.
//  - RAL0/RAH0 load from the port's NVM MAC words at power-on (RAH bit 31,
//    address valid, set).
//  - Fibre 82599 device IDs (0x10FB and kin) and the X550EM fibre ports
//    (0x15AC, 0x15C4, 0x15CE) have an SFP+ 10GBASE-SR module in the cage
//    of each port; the 0x1558 82599 one QSFP+ 40GBASE-SR4 module that both
//    ports reach over one bus: a port requests it with ESDP bit 0 and holds
//    it while bit 1 (an input) reads set; the module answers only the port
//    holding it. On 0x15AC the CS4227 retimer (0xBE) and its port expander
//    (0xE0) answer on both ports' wires, and port 1's module answers only
//    while port 1 drives its pin SDP1 high (ESDP bits 9 and 1: the mux). The
//    retimer's status word is 0 at power-on, so the first open resets it;
//    the X540, the X550 and the X550EM copper ports 0x15AD (identifier
//    0x1540240) and 0x15C8 (0x1410DD0) have a copper PHY at MDIO address 0;
//    no PHY answers 0xFFFF at once. The 82599 0x151C has the TNX copper PHY
//    (identifier 0xA19410) at address 0; an 82599 fibre port's SFP+ module
//    has its diagnostics page at 0xA2 (tengig_sfp.h). On 0x15E4/0x15E5 the firmware manages the
//    PHY and answers PHY activity 7 (tengig_hostif.cpp).
//  - The X550EM ports' sideband bus (tengig_sideband.h) is a register file
//    that starts at 0.
//  - The X550 firmware refuses (status 0) reads and writes past the shadow
//    RAM, writes of a read-only word, reads of more than 512 words and
//    unknown commands; it does not check the request's checksum byte; a
//    flash update takes 20 ms, other commands 100 us; 0x15F0C is stored.
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

std::unique_ptr<ControllerModel> Create82599Controller(const std::vector<FunctionConfig> &functions,
                                                       const ModelContext &context);
std::unique_ptr<ControllerModel> CreateX540Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);
std::unique_ptr<ControllerModel> CreateX550Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context);

}  // namespace sim
