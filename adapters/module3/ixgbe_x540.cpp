// The X540 member of the 10-gigabit hardware code as the NVM uses it: shadow
// RAM through EERD/EEWR under the X540 SW/FW synchronisation, the X540
// checksum rule and the flash commit. The X550 family builds on this set-up.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Reads, writes, checksums and commits the X540 NVM, whose words sit in a shadow RAM until a
// commit moves them to flash. Callers enter through the operation tables that ixgbe_init_ops_X540
// fills. Each word access and checksum walk holds the EEPROM bit of SW_FW_SYNC, and a short
// register semaphore guards changes to that register. An update calculates the checksum, stores
// it, reads it back and starts the commit in one hold of the bit. Code running inside that hold
// must use the generic accessors, since the read and write operations would try to take the bit
// again.
constexpr uint32_t kRegisterSemaphoreAttempts = 10000;
// 10000 tries of 50 microseconds give each of the two semaphore bits about 500 ms, so one failed
// get can take about a second.
constexpr uint32_t kRegisterSemaphoreStepUs = 50;
constexpr uint32_t kSwFwStepMs = 5;
constexpr uint32_t kFlashUpdateAttempts = 20000;
constexpr uint32_t kFlashUpdateStepMs = 5;
// With 20000 attempts, a 5 ms step allows about 100 seconds for a flash update, and the slow step
// of 150 ms about 50 minutes.
constexpr uint32_t kFlashUpdateStepSlowMs = 150;
// 16-bit word offsets reach 65536 words.
constexpr uint32_t kShadowRamMaxWords = 0x10000;

// Takes two bits in a fixed order: SMBI among software drivers, then REGSMP, which guards
// SW_FW_SYNC itself. Success means both are held, or REGSMP alone when skip_eeprom_semaphore is
// set, and must be paired with ixgbe_release_swfw_sync_semaphore. On failure nothing stays held.
int32_t ixgbe_get_swfw_sync_semaphore(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_swfw_sync_semaphore");
  uint32_t swsmReg = IXGBE_MVAL(hw, IXGBE_SWSM_IDX);
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  if (!hw->skip_eeprom_semaphore) {
    uint32_t i = 0;
    for (; i < kRegisterSemaphoreAttempts; i++) {
      // No write sets the bit: the hardware sets it on the read that finds it clear, so that read
      // is the acquisition. An extra read of this register elsewhere could therefore take the
      // semaphore by accident.
      if (!(IXGBE_READ_REG(hw, swsmReg) & IXGBE_SWSM_SMBI)) break;
      usec_delay(kRegisterSemaphoreStepUs);
    }
    if (i == kRegisterSemaphoreAttempts) {
      ERROR_REPORT("%s: Software semaphore SMBI between device drivers not granted.\n\n");
      return IXGBE_ERR_EEPROM;
    }
  }
  for (uint32_t i = 0; i < kRegisterSemaphoreAttempts; i++) {
    if (!(IXGBE_READ_REG(hw, syncReg) & IXGBE_SWFW_REGSMP)) return IXGBE_SUCCESS;
    usec_delay(kRegisterSemaphoreStepUs);
  }
  ERROR_REPORT("%s: REGSMP Software NVM semaphore not granted.\n\n");
  // Only the software semaphore is ours to give back here.
  if (!hw->skip_eeprom_semaphore) IXGBE_WRITE_REG(hw, swsmReg, IXGBE_READ_REG(hw, swsmReg) & ~IXGBE_SWSM_SMBI);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_ERR_EEPROM;
}

// Gives the bits back in the reverse order of taking, so another driver that gets SMBI does not
// then have to wait for this one's REGSMP.
void ixgbe_release_swfw_sync_semaphore(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_release_swfw_sync_semaphore");
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  IXGBE_WRITE_REG(hw, syncReg, IXGBE_READ_REG(hw, syncReg) & ~IXGBE_SWFW_REGSMP);
  if (!hw->skip_eeprom_semaphore) {
    uint32_t swsmReg = IXGBE_MVAL(hw, IXGBE_SWSM_IDX);
    IXGBE_WRITE_REG(hw, swsmReg, IXGBE_READ_REG(hw, swsmReg) & ~IXGBE_SWSM_SMBI);
  }
  IXGBE_WRITE_FLUSH(hw);
}

// Picks the bits that software sets in SW_FW_SYNC to claim the resources in the mask; other mask
// bits are dropped.
uint32_t SoftwareBits(uint32_t mask) {
  return (mask & IXGBE_GSSR_NVM_PHY_MASK) | (mask & IXGBE_GSSR_SW_MNG_SM) | (mask & IXGBE_GSSR_I2C_MASK);
}
// Gives the bits that show the same resources in use by firmware or hardware. A software NVM or
// PHY bit pairs with the one five places higher, so bit 1 pairs with bit 6, and an I2C bit pairs
// with the one two places higher. These bits are only tested, never set by the acquire.
uint32_t OtherBits(uint32_t mask) {
  uint32_t fw = (mask & IXGBE_GSSR_NVM_PHY_MASK) << 5;
  uint32_t hw = (mask & IXGBE_GSSR_EEP_SM) ? IXGBE_GSSR_FLASH_SM : 0;
  uint32_t fwI2c = (mask & IXGBE_GSSR_I2C_MASK) << 2;
  return fw | hw | fwI2c;
}

// One shadow-RAM access with the EEPROM SW/FW bit held around it; the bit
// is given back whatever the access answered.
template <typename Access>
int32_t UnderEepromSync(ixgbe_hw *hw, Access access) {
  // If the bit can't be had, the access never runs and nothing is released. Nesting would fail
  // here too: the inner acquire would see the outer claim, wait out its tries and return an error.
  if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_EEP_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  int32_t status = access();
  hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_EEP_SM);
  return status;
}

// A checksum walk: word 0 read through the read operation first (it sizes
// the shadow RAM), then the calculation under the EEPROM bit, and `use` of
// its value while the bit is still held. A failed calculation is a failed
// walk, with the semaphore given back.
template <typename Use>
int32_t ChecksumWalk(ixgbe_hw *hw, const char *caller, Use use) {
  uint16_t word = 0;
  // This read must stay outside UnderEepromSync, because the read operation takes the EEPROM bit
  // itself.
  int32_t status = hw->eeprom.ops.read(hw, 0, &word);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: EEPROM read failed\n", caller);
    return status;
  }
  return UnderEepromSync(hw, [hw, use] {
    int32_t checksum = hw->eeprom.ops.calc_checksum(hw);
    // Errors are negative while a checksum lies between 0 and 0xFFFF, so the sign tells them apart
    // before the value is narrowed to 16 bits.
    return checksum < 0 ? checksum : use((uint16_t)checksum);
  });
}

int32_t ixgbe_read_eerd_X540(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eerd_X540");
  return UnderEepromSync(hw, [=] { return ixgbe_read_eerd_generic(hw, offset, data); });
}

int32_t ixgbe_read_eerd_buffer_X540(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eerd_buffer_X540");
  // One hold covers the whole block, so another user that honours the bit can't change words
  // halfway through, as it could between single-word reads.
  return UnderEepromSync(hw, [=] { return ixgbe_read_eerd_buffer_generic(hw, offset, words, data); });
}

int32_t ixgbe_write_eewr_X540(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  DEBUGFUNC("ixgbe_write_eewr_X540");
  // Changes the shadow RAM only. The word reaches flash with the commit at the end of
  // ixgbe_update_eeprom_checksum_X540.
  return UnderEepromSync(hw, [=] { return ixgbe_write_eewr_generic(hw, offset, data); });
}

int32_t ixgbe_write_eewr_buffer_X540(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_write_eewr_buffer_X540");
  return UnderEepromSync(hw, [=] { return ixgbe_write_eewr_buffer_generic(hw, offset, words, data); });
}

int32_t ixgbe_validate_eeprom_checksum_X540(ixgbe_hw *hw, uint16_t *checksum_val) {
  DEBUGFUNC("ixgbe_validate_eeprom_checksum_X540");
  return ChecksumWalk(hw, __func__, [hw, checksum_val](uint16_t checksum) {
    uint16_t stored = 0;
    int32_t status = ixgbe_read_eerd_generic(hw, IXGBE_EEPROM_CHECKSUM, &stored);
    if (status != IXGBE_SUCCESS) return status;
    // The caller gets the calculated value, not the stored one, and gets it on a mismatch as well.
    // After a failed read the output is left untouched.
    if (checksum_val) *checksum_val = checksum;
    if (stored == checksum) return (int32_t)IXGBE_SUCCESS;
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid EEPROM checksum\n", "ixgbe_validate_eeprom_checksum_X540");
    return (int32_t)IXGBE_ERR_EEPROM_CHECKSUM;
  });
}

int32_t ixgbe_update_eeprom_checksum_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_update_eeprom_checksum_X540");
  return ChecksumWalk(hw, __func__, [hw](uint16_t checksum) {
    int32_t status = ixgbe_write_eewr_generic(hw, IXGBE_EEPROM_CHECKSUM, checksum);
    if (status != IXGBE_SUCCESS) return status;
    // A checksum word the shadow RAM did not take must not be committed:
    // the flash would keep the new words beside the old checksum.
    uint16_t stored = 0;
    status = ixgbe_read_eerd_generic(hw, IXGBE_EEPROM_CHECKSUM, &stored);
    if (status != IXGBE_SUCCESS) return status;
    if (stored != checksum) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: checksum word reads %04x after writing %04x\n",
                    "ixgbe_update_eeprom_checksum_X540", stored, checksum);
      return IXGBE_ERR_EEPROM;
    }
    // The commit runs while the EEPROM bit is still held, so other users of the NVM wait until the
    // flash update finishes or times out.
    return ixgbe_update_flash_X540(hw);
  });
}

// Reads before the first delay, so an idle flash costs no wait. It serves both to wait for an
// earlier update and to await the one just started.
int32_t ixgbe_poll_flash_update_done_X540(ixgbe_hw *hw) {
  uint32_t step = hw->mac.slow_device ? kFlashUpdateStepSlowMs : kFlashUpdateStepMs;
  for (uint32_t i = 0; i < kFlashUpdateAttempts; i++) {
    if (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_FLUDONE) return IXGBE_SUCCESS;
    msec_delay(step);
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flash update status polling timed out\n",
                "ixgbe_poll_flash_update_done_X540");
  return IXGBE_ERR_EEPROM;
}

int32_t CommitOnce(ixgbe_hw *hw) {
  uint32_t eecReg = IXGBE_MVAL(hw, IXGBE_EEC_IDX);
  // FLUP is added to the current register value so that the other EEC settings survive the write.
  IXGBE_WRITE_REG(hw, eecReg, IXGBE_READ_REG(hw, eecReg) | IXGBE_EEC_FLUP);
  int32_t status = ixgbe_poll_flash_update_done_X540(hw);
  if (status == IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flash update complete\n", "ixgbe_update_flash_X540");
  else
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flash update time out\n", "ixgbe_update_flash_X540");
  return status;
}

int32_t ixgbe_get_link_capabilities_X540(ixgbe_hw *hw, uint32_t *speed, bool *autoneg) {
  if (hw->mac.slow_device) {
    *speed = IXGBE_LINK_SPEED_1GB_FULL;
    *autoneg = false;
    return IXGBE_SUCCESS;
  }
  return ixgbe_get_copper_link_capabilities_generic(hw, speed, autoneg);
}

uint32_t ixgbe_get_media_type_X540(ixgbe_hw *) { return ixgbe_media_type_copper; }

}  // namespace

int32_t ixgbe_init_eeprom_params_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_eeprom_params_X540");
  ixgbe_eeprom_info *eeprom = &hw->eeprom;
  // The type doubles as the mark that sizing is done, so later calls return at once and keep the
  // first word_size.
  if (eeprom->type != ixgbe_eeprom_uninitialized) return IXGBE_SUCCESS;
  eeprom->semaphore_delay = 10;
  eeprom->type = ixgbe_flash;
  uint32_t eec = IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX));
  // The size field is a power of two: field plus shift of 16 gives 65536 words, which is kept,
  // while 17 gives 131072, which is cut to 65536 because a 16-bit offset can't reach further.
  uint32_t size = 1u << (((eec >> IXGBE_EEC_SIZE_SHIFT) & IXGBE_EEC_SIZE_MASK) + IXGBE_EEPROM_WORD_SIZE_SHIFT);
  eeprom->word_size = size > kShadowRamMaxWords ? kShadowRamMaxWords : size;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Eeprom params: type = %d, size = %d\n", "ixgbe_init_eeprom_params_X540",
                (int)eeprom->type, (int)eeprom->word_size);
  return IXGBE_SUCCESS;
}

// Claims the resources in the mask by setting their software bits. It retries while either side
// holds them, then takes one last look that decides between taking over from firmware and clearing
// stale software bits.
int32_t ixgbe_acquire_swfw_sync_X540(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_acquire_swfw_sync_X540");
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  uint32_t swmask = SoftwareBits(mask);
  uint32_t other = OtherBits(mask);
  // With 5 ms between tries, this is about 1 second of waiting for X540 and 5 seconds from X550
  // on, besides time spent on the register semaphore.
  uint32_t tries = hw->mac.type >= ixgbe_mac_X550 ? 1000 : 200;
  for (uint32_t i = 0; i < tries; i++) {
    if (ixgbe_get_swfw_sync_semaphore(hw) != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                    "%s: Failed to get NVM access and register semaphore, returning IXGBE_ERR_SWFW_SYNC\n",
                    "ixgbe_acquire_swfw_sync_X540");
      return IXGBE_ERR_SWFW_SYNC;
    }
    uint32_t sync = IXGBE_READ_REG(hw, syncReg);
    // The test and the write happen under one hold of the register semaphore; otherwise two
    // drivers could both see the bits clear and both claim them.
    if (!(sync & (swmask | other))) {
      IXGBE_WRITE_REG(hw, syncReg, sync | swmask);
      ixgbe_release_swfw_sync_semaphore(hw);
      return IXGBE_SUCCESS;
    }
    // The semaphore must be dropped before sleeping, because the current holder needs it to clear
    // its own bits.
    ixgbe_release_swfw_sync_semaphore(hw);
    msec_delay(kSwFwStepMs);
  }
  if (ixgbe_get_swfw_sync_semaphore(hw) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                  "%s: Failed to get NVM sempahore and register semaphore while forcefully ignoring FW sempahore "
                  "bit(s) and setting SW semaphore bit(s), returning IXGBE_ERR_SWFW_SYNC\n",
                  "ixgbe_acquire_swfw_sync_X540");
    return IXGBE_ERR_SWFW_SYNC;
  }
  uint32_t sync = IXGBE_READ_REG(hw, syncReg);
  // Firmware bits are tested before software bits, so if both are set the takeover applies. The
  // firmware bits themselves stay set in the register.
  if (sync & other) {
    // Firmware is taken to have failed: the resource is taken over.
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: taking over SW_FW_SYNC 0x%x from firmware bits 0x%x\n",
                  "ixgbe_acquire_swfw_sync_X540", swmask, sync & other);
    IXGBE_WRITE_REG(hw, syncReg, sync | swmask);
    ixgbe_release_swfw_sync_semaphore(hw);
    msec_delay(kSwFwStepMs);
    return IXGBE_SUCCESS;
  }
  // The software bits outlasted every try, so they count as abandoned. The whole NVM, PHY and
  // SW_MNG groups are cleared, not just the requested bits, and I2C only if asked for. This call
  // still fails, but a later one can find the bits clear.
  if (sync & swmask) {
    uint32_t clear = IXGBE_GSSR_NVM_PHY_MASK | IXGBE_GSSR_SW_MNG_SM;
    if (mask & IXGBE_GSSR_I2C_MASK) clear |= IXGBE_GSSR_I2C_MASK;
    IXGBE_WRITE_REG(hw, syncReg, sync & ~clear);
    ixgbe_release_swfw_sync_semaphore(hw);
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Resource not released by other SW, returning IXGBE_ERR_SWFW_SYNC\n",
                  "ixgbe_acquire_swfw_sync_X540");
    return IXGBE_ERR_SWFW_SYNC;
  }
  ixgbe_release_swfw_sync_semaphore(hw);
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Returning error IXGBE_ERR_SWFW_SYNC\n", "ixgbe_acquire_swfw_sync_X540");
  return IXGBE_ERR_SWFW_SYNC;
}

// Clears only bits named in the mask, so other claims stay in place. Pass the mask that was given
// to the acquire.
void ixgbe_release_swfw_sync_X540(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_release_swfw_sync_X540");
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  ixgbe_get_swfw_sync_semaphore(hw);
  uint32_t sync = IXGBE_READ_REG(hw, syncReg);
  IXGBE_WRITE_REG(hw, syncReg, sync & ~((mask & 0x40F) | (mask & IXGBE_GSSR_I2C_MASK)));
  ixgbe_release_swfw_sync_semaphore(hw);
}

// Clears software bits an earlier user left set: the acquire of every
// resource takes them over (or clears them and fails), and gives them back.
void ixgbe_init_swfw_sync_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_swfw_sync_X540");
  if (ixgbe_get_swfw_sync_semaphore(hw) == IXGBE_SUCCESS) ixgbe_release_swfw_sync_semaphore(hw);
  constexpr uint32_t kEveryResource = IXGBE_GSSR_NVM_PHY_MASK | IXGBE_GSSR_SW_MNG_SM | IXGBE_GSSR_I2C_MASK;
  (void)hw->mac.ops.acquire_swfw_sync(hw, kEveryResource);
  // Runs whatever the acquire answered, since clearing a bit that is already clear changes
  // nothing.
  hw->mac.ops.release_swfw_sync(hw, kEveryResource);
}

namespace {

// A word for the checksum rule: from the shadow RAM through EERD, or from
// where the proof of a commit points the rule.
int32_t ReadChecksumWord(ixgbe_hw *hw, uint16_t offset, uint16_t *word) {
  if (hw->eeprom.checksum_source) return hw->eeprom.checksum_source(hw, offset, 1, word);
  // The generic read is used because ChecksumWalk already holds the EEPROM bit that the read
  // operation would take.
  return ixgbe_read_eerd_generic(hw, offset, word);
}

}  // namespace

// Returns the value that brings the 16-bit sum of the covered words up to IXGBE_EEPROM_SUM, or a
// negative error if a word can't be read. The caller must hold the EEPROM bit and have word_size
// set: with a size of 0, every pointed-to section would be skipped.
int32_t ixgbe_calc_eeprom_checksum_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_calc_eeprom_checksum_X540");
  uint32_t size = hw->eeprom.word_size;
  uint16_t checksum = 0, word = 0;
  // Stops just before the checksum word, which would otherwise feed into its own value.
  for (uint16_t i = 0; i < IXGBE_EEPROM_CHECKSUM; i++) {
    if (ReadChecksumWord(hw, i, &word) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    // The sum wraps at 16 bits: 0xFFFF plus 2 gives 1.
    checksum = (uint16_t)(checksum + word);
  }
  for (uint16_t i = IXGBE_PCIE_ANALOG_PTR; i <= IXGBE_LAST_CHECKSUM_PTR; i++) {
    // The sections behind these two pointers are not summed, so changing their contents leaves the
    // checksum valid.
    if (i == IXGBE_PHY_PTR || i == IXGBE_OPTION_ROM_PTR) continue;
    uint16_t pointer = 0, length = 0;
    if (ReadChecksumWord(hw, i, &pointer) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    // 0 and 0xFFFF mark an absent section, and a pointer past the end has nothing to read. These
    // are skipped rather than failing the walk.
    if (pointer == 0xFFFF || pointer == 0 || pointer >= size) continue;
    if (ReadChecksumWord(hw, pointer, &length) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    // The section's last word must lie inside the shadow RAM. With size 0x4000 and pointer 0x3FF0,
    // length 0x0F ends at 0x3FFF and is summed, while 0x10 would reach 0x4000 and is skipped.
    if (length == 0xFFFF || length == 0 || (uint32_t)pointer + length >= size) continue;
    // The length word itself is not summed: pointer 0x100 with length 3 adds words 0x101 to 0x103.
    // The counter is 32 bits wide because a section may end at 0xFFFF, where a 16-bit counter
    // would wrap to 0 and never leave the loop.
    for (uint32_t j = (uint32_t)pointer + 1; j <= (uint32_t)pointer + length; j++) {
      if (ReadChecksumWord(hw, (uint16_t)j, &word) != IXGBE_SUCCESS) {
        ERROR_REPORT("%s: EEPROM read failed\n");
        return IXGBE_ERR_EEPROM;
      }
      checksum = (uint16_t)(checksum + word);
    }
  }
  return (uint16_t)(IXGBE_EEPROM_SUM - checksum);
}

int32_t ixgbe_update_flash_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_update_flash_X540");
  // An update already running must finish first, or its completion could be confused with that of
  // the new one.
  if (ixgbe_poll_flash_update_done_X540(hw) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Flash update time out\n", "ixgbe_update_flash_X540");
    return IXGBE_ERR_EEPROM;
  }
  int32_t status = CommitOnce(hw);
  // Revision 0 of the X540 needs a second commit when SEC1VAL is set after the first. The result
  // of the second then replaces that of the first.
  if (hw->mac.type == ixgbe_mac_X540 && hw->revision_id == 0 &&
      (IXGBE_READ_REG(hw, IXGBE_MVAL(hw, IXGBE_EEC_IDX)) & IXGBE_EEC_SEC1VAL))
    status = CommitOnce(hw);
  return status;
}

// The generic set-up runs first and the X540 entries then overwrite its choices, so moving those
// calls lower would undo them. The status returned is that of the generic set-up, and the tables
// are filled even if it failed.
int32_t ixgbe_init_ops_X540(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_X540");
  ixgbe_init_phy_ops_generic(hw);
  int32_t status = ixgbe_init_ops_generic(hw);
  // Limited to the X540 itself because the X550 family also runs this function. It must come
  // before the link set-up choice below, which depends on it; the flag also selects the longer
  // flash polling step.
  if (hw->mac.type == ixgbe_mac_X540 && ixgbe_board_has(hw->device_id, IXGBE_BOARD_SLOW)) hw->mac.slow_device = true;

  // The checksum walks reach read and calc_checksum through this table, so a family that replaces
  // either one also changes how validate and update work.
  ixgbe_eeprom_operations *eeprom = &hw->eeprom.ops;
  eeprom->init_params = ixgbe_init_eeprom_params_X540;
  eeprom->read = ixgbe_read_eerd_X540;
  eeprom->read_buffer = ixgbe_read_eerd_buffer_X540;
  eeprom->write = ixgbe_write_eewr_X540;
  eeprom->write_buffer = ixgbe_write_eewr_buffer_X540;
  eeprom->validate_checksum = ixgbe_validate_eeprom_checksum_X540;
  eeprom->update_checksum = ixgbe_update_eeprom_checksum_X540;
  eeprom->calc_checksum = ixgbe_calc_eeprom_checksum_X540;
  eeprom->get_protected_blocks = ixgbe_get_protected_blocks_X540;

  hw->phy.ops.reset = NULL;
  hw->phy.ops.init = ixgbe_init_phy_ops_generic;
  hw->phy.ops.set_phy_power = ixgbe_set_copper_phy_power;

  ixgbe_mac_operations *mac = &hw->mac.ops;
  mac->reset_hw = ixgbe_reset_hw_X540;
  mac->start_hw = ixgbe_start_hw_X540;
  mac->get_media_type = ixgbe_get_media_type_X540;
  mac->get_supported_physical_layer = ixgbe_get_supported_physical_layer_X540;
  mac->enable_relaxed_ordering = ixgbe_enable_relaxed_ordering_gen2;
  mac->read_analog_reg8 = NULL;
  mac->write_analog_reg8 = NULL;
  mac->get_san_mac_addr = ixgbe_get_san_mac_addr_generic;
  mac->set_san_mac_addr = ixgbe_set_san_mac_addr_generic;
  mac->get_device_caps = ixgbe_get_device_caps_generic;
  mac->get_wwn_prefix = ixgbe_get_wwn_prefix_generic;
  mac->get_fcoe_boot_status = ixgbe_get_fcoe_boot_status_generic;
  // UnderEepromSync calls this pair through the table, so these entries must be in place before
  // the first NVM access.
  mac->acquire_swfw_sync = ixgbe_acquire_swfw_sync_X540;
  mac->release_swfw_sync = ixgbe_release_swfw_sync_X540;
  mac->init_swfw_sync = ixgbe_init_swfw_sync_X540;
  mac->disable_sec_rx_path = ixgbe_disable_sec_rx_path_generic;
  mac->enable_sec_rx_path = ixgbe_enable_sec_rx_path_generic;
  mac->get_link_capabilities = ixgbe_get_link_capabilities_X540;
  // The slow device's link is fixed at 1 Gb/s: nothing to set up.
  if (!hw->mac.slow_device) mac->setup_link = ixgbe_setup_mac_link_X540;
  mac->check_link = ixgbe_check_mac_link_generic;
  mac->set_fw_drv_ver = ixgbe_set_fw_drv_ver_generic;
  mac->blink_led_start = ixgbe_blink_led_start_X540;
  mac->blink_led_stop = ixgbe_blink_led_stop_X540;
  mac->get_thermal_sensor_data = ixgbe_get_thermal_sensor_data_X540;
  mac->init_thermal_sensor_thresh = ixgbe_init_thermal_sensor_thresh_X540;

  ixgbe_init_mac_sizes(hw, 384);
  hw->mbx.ops.init_params = ixgbe_init_mbx_params_pf;
  return status;
}
