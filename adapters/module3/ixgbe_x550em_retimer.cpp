// The X550EM_x SFP+ board's on-board I2C devices: the port expander whose
// pin 1 holds the CS4227 retimer in reset, and the retimer check of the open.
// The retimer's status word is how the two ports' drivers agree on who
// resets it.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Brings the retimer out of reset once for both ports and confirms that its EEPROM loaded.
// ixgbe_check_cs4227 reads a scratch word in the retimer under the SW/FW semaphore: a done mark
// ends the check, a pending mark makes it wait, and anything else makes it call
// ixgbe_reset_cs4227. That pulses the expander pin through SetPeBit1 and then polls the retimer.
// The bus accesses use the unlocked operations, so the semaphore mask must be held around them,
// and ixgbe_check_cs4227 alone takes and releases it. A failure is logged and not returned.
constexpr uint8_t IXGBE_PE = 0xE0;
constexpr uint8_t IXGBE_PE_OUTPUT = 1;
constexpr uint8_t IXGBE_PE_CONFIG = 3;
constexpr uint8_t IXGBE_PE_BIT1 = 0x2;

constexpr uint16_t IXGBE_CS4227_GLOBAL_ID_LSB = 0x0002;
// The scratch word shares the register of the global ID, so a retimer no driver has marked reads
// as neither mark and is reset.
constexpr uint16_t IXGBE_CS4227_SCRATCH = IXGBE_CS4227_GLOBAL_ID_LSB;
constexpr uint16_t IXGBE_CS4227_RESET_COMPLETE = 0x0181;
constexpr uint16_t IXGBE_CS4227_EEPROM_STATUS = 0x5001;
constexpr uint16_t IXGBE_CS4227_EEPROM_LOAD_OK = 0x0001;
constexpr uint16_t IXGBE_CS4227_RESET_PENDING = 0x1357;
constexpr uint16_t IXGBE_CS4227_RESET_DONE = 0x5AA5;
// Used for two loops, the wait for the semaphore or the other port and the wait for reset
// completion; each sleeps at most 15 x 30 = 450 ms.
constexpr uint32_t IXGBE_CS4227_RETRIES = 15;
constexpr uint32_t IXGBE_CS4227_CHECK_DELAY_MS = 30;
constexpr uint32_t IXGBE_CS4227_RESET_HOLD_US = 500;
constexpr uint32_t IXGBE_CS4227_RESET_DELAY_MS = 450;
constexpr uint32_t IXGBE_CS4227_HANDOVER_DELAY_MS = 10;

int32_t ixgbe_read_pe(ixgbe_hw *hw, uint8_t reg, uint8_t *value) {
  int32_t status = hw->phy.ops.read_i2c_byte_unlocked(hw, reg, IXGBE_PE, value);
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: port expander access failed with %d\n\n", "ixgbe_read_pe", (int)status);
  return status;
}

int32_t ixgbe_write_pe(ixgbe_hw *hw, uint8_t reg, uint8_t value) {
  int32_t status = hw->phy.ops.write_i2c_byte_unlocked(hw, reg, IXGBE_PE, value);
  if (status != IXGBE_SUCCESS)
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: port expander access failed with %d\n\n", "ixgbe_write_pe",
                  (int)status);
  return status;
}

// Read-modify-write of one expander register's bit 1.
int32_t SetPeBit1(ixgbe_hw *hw, uint8_t reg, bool set) {
  uint8_t value = 0;
  int32_t status = ixgbe_read_pe(hw, reg, &value);
  if (status != IXGBE_SUCCESS) return status;
  // Only bit 1 changes, so the other expander pins keep their state: 0xFD becomes 0xFF when set,
  // and 0xFF becomes 0xFD when cleared.
  value = set ? (uint8_t)(value | IXGBE_PE_BIT1) : (uint8_t)(value & ~IXGBE_PE_BIT1);
  return ixgbe_write_pe(hw, reg, value);
}

// Succeeds only when the retimer reports reset complete and its EEPROM load bit is set. The delays
// add up to between about 450 and 900 ms, all with the caller's semaphore held.
int32_t ixgbe_reset_cs4227(ixgbe_hw *hw) {
  // The output level is set high before the configuration bit is cleared to drive the pin;
  // otherwise an old low level could start the reset before the timed pulse.
  int32_t status = SetPeBit1(hw, IXGBE_PE_OUTPUT, true);
  if (status == IXGBE_SUCCESS) status = SetPeBit1(hw, IXGBE_PE_CONFIG, false);
  if (status == IXGBE_SUCCESS) status = SetPeBit1(hw, IXGBE_PE_OUTPUT, false);
  if (status != IXGBE_SUCCESS) return status;
  usec_delay(IXGBE_CS4227_RESET_HOLD_US);
  // Raising the pin ends the reset; if this write fails, the retimer may still be held, so polling
  // it would be pointless.
  status = SetPeBit1(hw, IXGBE_PE_OUTPUT, true);
  if (status != IXGBE_SUCCESS) return status;
  msec_delay(IXGBE_CS4227_RESET_DELAY_MS);

  uint16_t value = 0;
  uint32_t retry = 0;
  // A failed read counts as not ready yet, since the retimer may not answer while it starts. Only
  // a clean read of exactly 1 leaves the loop early.
  for (; retry < IXGBE_CS4227_RETRIES; retry++) {
    status = hw->link.ops.read_link_unlocked(hw, hw->link.addr, IXGBE_CS4227_RESET_COMPLETE, &value);
    if (status == IXGBE_SUCCESS && value == 1) break;
    msec_delay(IXGBE_CS4227_CHECK_DELAY_MS);
  }
  // A break leaves retry below 15, so equality means that no round saw completion.
  if (retry == IXGBE_CS4227_RETRIES) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: CS4227 reset did not complete.\n", "ixgbe_reset_cs4227");
    return IXGBE_ERR_PHY;
  }
  status = hw->link.ops.read_link_unlocked(hw, hw->link.addr, IXGBE_CS4227_EEPROM_STATUS, &value);
  if (status != IXGBE_SUCCESS || !(value & IXGBE_CS4227_EEPROM_LOAD_OK)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: CS4227 EEPROM did not load successfully.\n", "ixgbe_reset_cs4227");
    return IXGBE_ERR_PHY;
  }
  return IXGBE_SUCCESS;
}

}  // namespace

void ixgbe_check_cs4227(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_check_cs4227");
  uint32_t swfw_mask = hw->phy.phy_semaphore_mask;
  bool held = false;
  // Each round takes the mask, looks at the word and gives the mask back before sleeping, so that
  // the other port's driver can get in to finish its work.
  for (uint32_t retry = 0; retry < IXGBE_CS4227_RETRIES; retry++) {
    int32_t status = hw->mac.ops.acquire_swfw_sync(hw, swfw_mask);
    if (status != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: semaphore failed with %d\n", "ixgbe_check_cs4227", (int)status);
      msec_delay(IXGBE_CS4227_CHECK_DELAY_MS);
      continue;
    }
    uint16_t value = 0;
    status = hw->link.ops.read_link_unlocked(hw, hw->link.addr, IXGBE_CS4227_SCRATCH, &value);
    if (status == IXGBE_SUCCESS && value == IXGBE_CS4227_RESET_DONE) {
      hw->mac.ops.release_swfw_sync(hw, swfw_mask);
      msec_delay(hw->eeprom.semaphore_delay);
      return;
    }
    if (status == IXGBE_SUCCESS && value == IXGBE_CS4227_RESET_PENDING) {
      // The other port's driver is resetting it: give it time.
      hw->mac.ops.release_swfw_sync(hw, swfw_mask);
      msec_delay(IXGBE_CS4227_CHECK_DELAY_MS);
      continue;
    }
    // Reached when the read failed or the word holds neither mark. The mask is kept, so no other
    // holder of it can start a reset between this decision and ours.
    held = true;
    break;
  }
  // Only when every round ended without the mask is it taken once more: a
  // round that left the loop still holds it.
  if (!held) {
    int32_t status = hw->mac.ops.acquire_swfw_sync(hw, swfw_mask);
    if (status != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: semaphore failed with %d\n", "ixgbe_check_cs4227", (int)status);
      return;
    }
  }
  // Also reached after 15 rounds of a pending mark: a driver that stopped halfway must not block
  // this port for good.
  int32_t status = ixgbe_reset_cs4227(hw);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: CS4227 reset failed: %d\n", "ixgbe_check_cs4227", (int)status);
    hw->mac.ops.release_swfw_sync(hw, swfw_mask);
    msec_delay(hw->eeprom.semaphore_delay);
    return;
  }
  // The mask is dropped for 10 ms with the pending mark in place, so a driver waiting for it can
  // see that a reset is under way instead of starting its own.
  hw->link.ops.write_link_unlocked(hw, hw->link.addr, IXGBE_CS4227_SCRATCH, IXGBE_CS4227_RESET_PENDING);
  hw->mac.ops.release_swfw_sync(hw, swfw_mask);
  msec_delay(IXGBE_CS4227_HANDOVER_DELAY_MS);
  status = hw->mac.ops.acquire_swfw_sync(hw, swfw_mask);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: semaphore failed with %d\n", "ixgbe_check_cs4227", (int)status);
    // The pending mark stays behind here; a later check waits out its rounds on it and then resets
    // the retimer itself.
    return;
  }
  hw->link.ops.write_link_unlocked(hw, hw->link.addr, IXGBE_CS4227_SCRATCH, IXGBE_CS4227_RESET_DONE);
  hw->mac.ops.release_swfw_sync(hw, swfw_mask);
  msec_delay(hw->eeprom.semaphore_delay);
}
