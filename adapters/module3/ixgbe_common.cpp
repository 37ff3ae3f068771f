// Generic NVM machinery of the 10-gigabit controllers: EEPROM parameters from
// EEC, EERD/EEWR word access, the bit-banged SPI EEPROM, the generic checksum,
// the software semaphore and SW_FW_SYNC, and the host-interface transport.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kSmbiAttempts = 2000;
constexpr uint32_t kSemaphoreStepUs = 50;
constexpr uint32_t kSwFwAttempts = 200;
constexpr uint32_t kSwFwStepMs = 5;
constexpr uint32_t kEerdStepUs = 5;
constexpr uint32_t kSpiPageWriteMs = 10;
// A 16-bit-address SPI part reaches byte address 0xFFFF, so 32768 words.
constexpr uint32_t kSpiMaxWords = 0x8000;
// The page-size probe writes one page of this many words.
constexpr uint16_t kPageProbeWords = 128;

uint32_t Eec(ixgbe_hw *hw) { return IXGBE_MVAL(hw, IXGBE_EEC_IDX); }

// ---- bit-banged SPI ---------------------------------------------------------------------

void ixgbe_raise_eeprom_clk(ixgbe_hw *hw, uint32_t *eec) {
  *eec |= IXGBE_EEC_SK;
  IXGBE_WRITE_REG(hw, Eec(hw), *eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
}

void ixgbe_lower_eeprom_clk(ixgbe_hw *hw, uint32_t *eec) {
  *eec &= ~IXGBE_EEC_SK;
  IXGBE_WRITE_REG(hw, Eec(hw), *eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
}

void ixgbe_shift_out_eeprom_bits(ixgbe_hw *hw, uint16_t data, uint16_t count) {
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  uint32_t mask = 1u << (count - 1);
  for (uint16_t i = 0; i < count; i++) {
    if (data & mask)
      eec |= IXGBE_EEC_DI;
    else
      eec &= ~IXGBE_EEC_DI;
    IXGBE_WRITE_REG(hw, Eec(hw), eec);
    IXGBE_WRITE_FLUSH(hw);
    usec_delay(1);
    ixgbe_raise_eeprom_clk(hw, &eec);
    ixgbe_lower_eeprom_clk(hw, &eec);
    mask >>= 1;
  }
  eec &= ~IXGBE_EEC_DI;
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  IXGBE_WRITE_FLUSH(hw);
}

uint16_t ixgbe_shift_in_eeprom_bits(ixgbe_hw *hw, uint16_t count) {
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  eec &= ~(IXGBE_EEC_DO | IXGBE_EEC_DI);
  uint16_t data = 0;
  for (uint16_t i = 0; i < count; i++) {
    data = (uint16_t)(data << 1);
    ixgbe_raise_eeprom_clk(hw, &eec);
    eec = IXGBE_READ_REG(hw, Eec(hw));
    eec &= ~IXGBE_EEC_DI;
    if (eec & IXGBE_EEC_DO) data |= 1;
    ixgbe_lower_eeprom_clk(hw, &eec);
  }
  return data;
}

void ixgbe_standby_eeprom(ixgbe_hw *hw) {
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  eec |= IXGBE_EEC_CS;
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
  eec &= ~IXGBE_EEC_CS;
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
}

int32_t ixgbe_acquire_eeprom(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_acquire_eeprom");
  if (ixgbe_acquire_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  IXGBE_WRITE_REG(hw, Eec(hw), eec | IXGBE_EEC_REQ);
  uint32_t i = 0;
  for (; i < IXGBE_EEPROM_GRANT_ATTEMPTS; i++) {
    eec = IXGBE_READ_REG(hw, Eec(hw));
    if (eec & IXGBE_EEC_GNT) break;
    usec_delay(5);
  }
  if (!(eec & IXGBE_EEC_GNT)) {
    eec &= ~IXGBE_EEC_REQ;
    IXGBE_WRITE_REG(hw, Eec(hw), eec);
    ERROR_REPORT("%s: Could not acquire EEPROM grant\n");
    ixgbe_release_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM);
    return IXGBE_ERR_EEPROM;
  }
  eec &= ~(IXGBE_EEC_CS | IXGBE_EEC_SK);
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
  return IXGBE_SUCCESS;
}

void ixgbe_release_eeprom(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_release_eeprom");
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  eec |= IXGBE_EEC_CS;
  eec &= ~IXGBE_EEC_SK;
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
  eec &= ~IXGBE_EEC_REQ;
  IXGBE_WRITE_REG(hw, Eec(hw), eec);
  ixgbe_release_swfw_semaphore(hw, IXGBE_GSSR_EEP_SM);
  msec_delay(hw->eeprom.semaphore_delay);
}

// The part answers its status register until the write cycle ends.
int32_t ixgbe_ready_eeprom(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_ready_eeprom");
  for (uint32_t waited = 0; waited < IXGBE_EEPROM_MAX_RETRY_SPI; waited += 5) {
    ixgbe_shift_out_eeprom_bits(hw, IXGBE_EEPROM_RDSR_OPCODE_SPI, IXGBE_EEPROM_OPCODE_BITS);
    uint8_t status = (uint8_t)ixgbe_shift_in_eeprom_bits(hw, 8);
    if (!(status & IXGBE_EEPROM_STATUS_RDY_SPI)) return IXGBE_SUCCESS;
    usec_delay(5);
    ixgbe_standby_eeprom(hw);
  }
  ERROR_REPORT("%s: SPI EEPROM Status error\n");
  return IXGBE_ERR_EEPROM;
}

uint8_t SpiOpcode(const ixgbe_hw *hw, uint8_t opcode, uint32_t word) {
  // On 8-bit-address parts the ninth address bit rides in the opcode.
  if (hw->eeprom.address_bits == 8 && word >= 128) opcode |= IXGBE_EEPROM_A8_OPCODE_SPI;
  return opcode;
}

int32_t ixgbe_read_eeprom_buffer_bit_bang(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eeprom_buffer_bit_bang");
  int32_t status = ixgbe_acquire_eeprom(hw);
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_ready_eeprom(hw);
  if (status == IXGBE_SUCCESS) {
    for (uint16_t i = 0; i < words; i++) {
      uint32_t word = (uint32_t)offset + i;
      ixgbe_standby_eeprom(hw);
      ixgbe_shift_out_eeprom_bits(hw, SpiOpcode(hw, IXGBE_EEPROM_READ_OPCODE_SPI, word), IXGBE_EEPROM_OPCODE_BITS);
      ixgbe_shift_out_eeprom_bits(hw, (uint16_t)(word * 2), hw->eeprom.address_bits);
      uint16_t value = ixgbe_shift_in_eeprom_bits(hw, 16);
      data[i] = (uint16_t)((value >> 8) | (value << 8));
    }
  }
  ixgbe_release_eeprom(hw);
  return status;
}

int32_t ixgbe_write_eeprom_buffer_bit_bang(ixgbe_hw *hw, uint16_t offset, uint16_t words, const uint16_t *data) {
  DEBUGFUNC("ixgbe_write_eeprom_buffer_bit_bang");
  int32_t status = ixgbe_acquire_eeprom(hw);
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_ready_eeprom(hw);
  if (status == IXGBE_SUCCESS) {
    uint16_t page = hw->eeprom.word_page_size;
    uint16_t i = 0;
    while (i < words) {
      uint32_t word = (uint32_t)offset + i;
      ixgbe_standby_eeprom(hw);
      ixgbe_shift_out_eeprom_bits(hw, IXGBE_EEPROM_WREN_OPCODE_SPI, IXGBE_EEPROM_OPCODE_BITS);
      ixgbe_standby_eeprom(hw);
      ixgbe_shift_out_eeprom_bits(hw, SpiOpcode(hw, IXGBE_EEPROM_WRITE_OPCODE_SPI, word), IXGBE_EEPROM_OPCODE_BITS);
      ixgbe_shift_out_eeprom_bits(hw, (uint16_t)(word * 2), hw->eeprom.address_bits);
      do {
        uint16_t value = data[i];
        ixgbe_shift_out_eeprom_bits(hw, (uint16_t)((value >> 8) | (value << 8)), 16);
        i++;
      } while (page != 0 && i < words && ((uint32_t)offset + i) % page != 0);
      ixgbe_standby_eeprom(hw);
      msec_delay(kSpiPageWriteMs);
    }
  }
  ixgbe_release_eeprom(hw);
  return status;
}

// The span [offset, offset + words) must lie inside the part.
int32_t CheckSpan(ixgbe_hw *hw, const char *caller, uint16_t offset, uint16_t words) {
  if (words == 0) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid EEPROM words\n", caller);
    return IXGBE_ERR_INVALID_ARGUMENT;
  }
  if ((uint32_t)offset + words > hw->eeprom.word_size) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid EEPROM offset\n", caller);
    return IXGBE_ERR_EEPROM;
  }
  return IXGBE_SUCCESS;
}

// What every buffer entry checks first: the parameters read, the span inside
// the part and, for the EERD/EEWR registers, below the end of their address
// field.
int32_t PrepareSpan(ixgbe_hw *hw, const char *caller, uint16_t offset, uint16_t words, bool registerField) {
  hw->eeprom.ops.init_params(hw);
  int32_t status = CheckSpan(hw, caller, offset, words);
  if (status != IXGBE_SUCCESS) return status;
  // A higher offset would spill into the data field and hit another word.
  if (registerField && (uint32_t)offset + words - 1 > IXGBE_EEPROM_RW_MAX_OFFSET) return IXGBE_ERR_EEPROM;
  return IXGBE_SUCCESS;
}

// A bit-banged transfer in pieces the part's buffer holds.
template <typename Transfer>
int32_t BitBangInPieces(ixgbe_hw *hw, const char *caller, uint16_t offset, uint16_t words, uint16_t *data,
                        Transfer transfer) {
  int32_t status = PrepareSpan(hw, caller, offset, words, false);
  if (status != IXGBE_SUCCESS) return status;
  for (uint32_t done = 0; done < words;) {
    uint16_t chunk =
        (uint16_t)(words - done > IXGBE_EEPROM_RD_BUFFER_MAX_COUNT ? IXGBE_EEPROM_RD_BUFFER_MAX_COUNT : words - done);
    status = transfer(hw, (uint16_t)(offset + done), chunk, data + done);
    if (status != IXGBE_SUCCESS) return status;
    done += chunk;
  }
  return IXGBE_SUCCESS;
}

}  // namespace

// ---- EEPROM parameters ------------------------------------------------------------------

int32_t ixgbe_init_eeprom_params_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_eeprom_params_generic");
  ixgbe_eeprom_info *eeprom = &hw->eeprom;
  if (eeprom->type != ixgbe_eeprom_uninitialized) return IXGBE_SUCCESS;
  eeprom->type = ixgbe_eeprom_none;
  eeprom->semaphore_delay = 10;
  eeprom->word_page_size = 0;
  uint32_t eec = IXGBE_READ_REG(hw, Eec(hw));
  if (eec & IXGBE_EEC_PRES) {
    eeprom->type = ixgbe_eeprom_spi;
    uint32_t size = 1u << (((eec >> IXGBE_EEC_SIZE_SHIFT) & IXGBE_EEC_SIZE_MASK) + IXGBE_EEPROM_WORD_SIZE_SHIFT);
    eeprom->word_size = size > kSpiMaxWords ? kSpiMaxWords : size;
  }
  eeprom->address_bits = (eec & IXGBE_EEC_ADDR_SIZE) ? 16 : 8;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Eeprom params: type = %d, size = %d, address bits: %d\n",
                "ixgbe_init_eeprom_params_generic", (int)eeprom->type, (int)eeprom->word_size,
                (int)eeprom->address_bits);
  return IXGBE_SUCCESS;
}

// ---- EERD / EEWR --------------------------------------------------------------------------

int32_t ixgbe_poll_eerd_eewr_done(ixgbe_hw *hw, uint32_t ee_reg) {
  uint32_t reg = ee_reg == 0 ? IXGBE_EERD : IXGBE_EEWR;
  for (uint32_t i = 0; i < IXGBE_EERD_EEWR_ATTEMPTS; i++) {
    if (IXGBE_READ_REG(hw, reg) & IXGBE_EEPROM_RW_REG_DONE) return IXGBE_SUCCESS;
    usec_delay(kEerdStepUs);
  }
  ERROR_REPORT("%s: EEPROM read/write done polling timed out\n");
  return IXGBE_ERR_EEPROM;
}

int32_t ixgbe_read_eerd_buffer_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eerd_buffer_generic");
  int32_t status = PrepareSpan(hw, __func__, offset, words, true);
  if (status != IXGBE_SUCCESS) return status;
  for (uint16_t i = 0; i < words; i++) {
    uint32_t eerd = (((uint32_t)offset + i) << IXGBE_EEPROM_RW_ADDR_SHIFT) | IXGBE_EEPROM_RW_REG_START;
    IXGBE_WRITE_REG(hw, IXGBE_EERD, eerd);
    status = ixgbe_poll_eerd_eewr_done(hw, 0);
    if (status != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: Eeprom read timed out\n");
      return status;
    }
    data[i] = (uint16_t)(IXGBE_READ_REG(hw, IXGBE_EERD) >> IXGBE_EEPROM_RW_REG_DATA_SHIFT);
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_read_eerd_generic(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  return ixgbe_read_eerd_buffer_generic(hw, offset, 1, data);
}

int32_t ixgbe_write_eewr_buffer_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_write_eewr_buffer_generic");
  int32_t status = PrepareSpan(hw, __func__, offset, words, true);
  if (status != IXGBE_SUCCESS) return status;
  for (uint16_t i = 0; i < words; i++) {
    uint32_t eewr = ((uint32_t)data[i] << IXGBE_EEPROM_RW_REG_DATA_SHIFT) |
                    (((uint32_t)offset + i) << IXGBE_EEPROM_RW_ADDR_SHIFT) | IXGBE_EEPROM_RW_REG_START;
    // Done before the start (the register is idle) and after it.
    for (int step = 0; step < 2; step++) {
      if (step == 1) IXGBE_WRITE_REG(hw, IXGBE_EEWR, eewr);
      status = ixgbe_poll_eerd_eewr_done(hw, 1);
      if (status != IXGBE_SUCCESS) {
        ERROR_REPORT("%s: Eeprom write EEWR timed out\n");
        return status;
      }
    }
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_write_eewr_generic(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  return ixgbe_write_eewr_buffer_generic(hw, offset, 1, &data);
}

// ---- bit-banged entries -------------------------------------------------------------------

int32_t ixgbe_read_eeprom_buffer_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_eeprom_buffer_bit_bang_generic");
  return BitBangInPieces(hw, __func__, offset, words, data, ixgbe_read_eeprom_buffer_bit_bang);
}

int32_t ixgbe_read_eeprom_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  return ixgbe_read_eeprom_buffer_bit_bang_generic(hw, offset, 1, data);
}

// One 128-word page of the words 0..127 at the target: the part wraps each
// write inside its own page, so its first word ends up holding the last
// multiple of the page size below 128. The target is 128-word aligned and
// its words are the caller's to overwrite next.
int32_t ixgbe_detect_eeprom_page_size_generic(ixgbe_hw *hw, uint16_t offset) {
  DEBUGFUNC("ixgbe_detect_eeprom_page_size_generic");
  uint16_t pattern[kPageProbeWords];
  for (uint16_t i = 0; i < kPageProbeWords; i++) pattern[i] = i;
  hw->eeprom.word_page_size = kPageProbeWords;
  int32_t status = ixgbe_write_eeprom_buffer_bit_bang(hw, offset, kPageProbeWords, pattern);
  hw->eeprom.word_page_size = 0;
  if (status != IXGBE_SUCCESS) return status;
  uint16_t first = 0;
  status = ixgbe_read_eeprom_buffer_bit_bang(hw, offset, 1, &first);
  if (status != IXGBE_SUCCESS) return status;
  // Anything but a word of the pattern means the page never went in: one
  // word per command stays the safe choice.
  if (first >= kPageProbeWords) {
    ERROR_REPORT("%s: EEPROM page size not detected (word reads 0x%x)\n", first);
    return IXGBE_ERR_EEPROM;
  }
  hw->eeprom.word_page_size = (uint16_t)(kPageProbeWords - first);
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Detected EEPROM page size = %d words.",
                "ixgbe_detect_eeprom_page_size_generic", (int)hw->eeprom.word_page_size);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_write_eeprom_buffer_bit_bang_generic(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_write_eeprom_buffer_bit_bang_generic");
  int32_t status = PrepareSpan(hw, __func__, offset, words, false);
  if (status != IXGBE_SUCCESS) return status;
  if (words > kPageProbeWords && hw->eeprom.word_page_size == 0) {
    // The probe's page wraps inside the part's own page, which may start
    // before the target: it goes to the first 128-word boundary from which
    // it stays inside the words about to be written, or it is left out. A
    // failed or skipped detection leaves one word per command: slower, never
    // wrong.
    uint32_t probe = ((uint32_t)offset + kPageProbeWords - 1) & ~(uint32_t)(kPageProbeWords - 1);
    if (probe + kPageProbeWords <= (uint32_t)offset + words) ixgbe_detect_eeprom_page_size_generic(hw, (uint16_t)probe);
  }
  return BitBangInPieces(hw, __func__, offset, words, data, ixgbe_write_eeprom_buffer_bit_bang);
}

int32_t ixgbe_write_eeprom_generic(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  return ixgbe_write_eeprom_buffer_bit_bang_generic(hw, offset, 1, &data);
}

// ---- generic checksum -----------------------------------------------------------------------

int32_t ixgbe_calc_eeprom_checksum_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_calc_eeprom_checksum_generic");
  uint16_t checksum = 0, word = 0;
  for (uint16_t i = 0; i < IXGBE_EEPROM_CHECKSUM; i++) {
    if (hw->eeprom.ops.read(hw, i, &word) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    checksum = (uint16_t)(checksum + word);
  }
  for (uint16_t i = IXGBE_PCIE_ANALOG_PTR; i <= IXGBE_LAST_CHECKSUM_PTR; i++) {
    uint16_t pointer = 0, length = 0;
    if (hw->eeprom.ops.read(hw, i, &pointer) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    if (pointer == 0 || pointer == 0xFFFF) continue;
    if (hw->eeprom.ops.read(hw, pointer, &length) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: EEPROM read failed\n");
      return IXGBE_ERR_EEPROM;
    }
    if (length == 0 || length == 0xFFFF) continue;
    for (uint32_t j = (uint32_t)pointer + 1; j <= (uint32_t)pointer + length; j++) {
      // A block that runs past the part is a read failure, not a wrap.
      if (j > 0xFFFF || hw->eeprom.ops.read(hw, (uint16_t)j, &word) != IXGBE_SUCCESS) {
        ERROR_REPORT("%s: EEPROM read failed\n");
        return IXGBE_ERR_EEPROM;
      }
      checksum = (uint16_t)(checksum + word);
    }
  }
  return (uint16_t)(IXGBE_EEPROM_SUM - checksum);
}

namespace {

// Word 0 read through the read operation first (it sizes the part), then
// the checksum the rule gives, or the failure.
int32_t CalculateAfterFirstRead(ixgbe_hw *hw, const char *caller) {
  uint16_t word = 0;
  if (hw->eeprom.ops.read(hw, 0, &word) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: EEPROM read failed\n", caller);
    return IXGBE_ERR_EEPROM;
  }
  return hw->eeprom.ops.calc_checksum(hw);
}

}  // namespace

int32_t ixgbe_validate_eeprom_checksum_generic(ixgbe_hw *hw, uint16_t *checksum_val) {
  DEBUGFUNC("ixgbe_validate_eeprom_checksum_generic");
  int32_t status = CalculateAfterFirstRead(hw, __func__);
  if (status < 0) return status;
  uint16_t checksum = (uint16_t)status;
  uint16_t stored = 0;
  if (hw->eeprom.ops.read(hw, IXGBE_EEPROM_CHECKSUM, &stored) != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: EEPROM read failed\n");
    return IXGBE_ERR_EEPROM;
  }
  status = stored == checksum ? IXGBE_SUCCESS : IXGBE_ERR_EEPROM_CHECKSUM;
  if (checksum_val) *checksum_val = checksum;
  return status;
}

int32_t ixgbe_update_eeprom_checksum_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_update_eeprom_checksum_generic");
  int32_t status = CalculateAfterFirstRead(hw, __func__);
  if (status < 0) return status;
  return hw->eeprom.ops.write(hw, IXGBE_EEPROM_CHECKSUM, (uint16_t)status);
}

// ---- software semaphore and SW_FW_SYNC -----------------------------------------------------

int32_t ixgbe_get_eeprom_semaphore(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_eeprom_semaphore");
  if (hw->skip_eeprom_semaphore) return IXGBE_SUCCESS;
  uint32_t swsmReg = IXGBE_MVAL(hw, IXGBE_SWSM_IDX);
  bool smbi = false;
  for (uint32_t i = 0; i < kSmbiAttempts; i++) {
    // Reading the register takes SMBI when it was free.
    if (!(IXGBE_READ_REG(hw, swsmReg) & IXGBE_SWSM_SMBI)) {
      smbi = true;
      break;
    }
    usec_delay(kSemaphoreStepUs);
  }
  if (!smbi) {
    ERROR_REPORT("%s: Driver can't access the Eeprom - SMBI Semaphore not granted.\n");
    ixgbe_release_eeprom_semaphore(hw);
    usec_delay(kSemaphoreStepUs);
    if (IXGBE_READ_REG(hw, swsmReg) & IXGBE_SWSM_SMBI) {
      ERROR_REPORT("%s: Software semaphore SMBI between device drivers not granted.\n\n");
      return IXGBE_ERR_EEPROM;
    }
  }
  for (uint32_t i = 0; i < kSmbiAttempts; i++) {
    uint32_t swsm = IXGBE_READ_REG(hw, swsmReg);
    IXGBE_WRITE_REG(hw, swsmReg, swsm | IXGBE_SWSM_SWESMBI);
    if (IXGBE_READ_REG(hw, swsmReg) & IXGBE_SWSM_SWESMBI) return IXGBE_SUCCESS;
    usec_delay(kSemaphoreStepUs);
  }
  ERROR_REPORT("%s: SWESMBI Software EEPROM semaphore not granted.\n\n");
  ixgbe_release_eeprom_semaphore(hw);
  return IXGBE_ERR_EEPROM;
}

void ixgbe_release_eeprom_semaphore(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_release_eeprom_semaphore");
  if (hw->skip_eeprom_semaphore) return;
  uint32_t swsmReg = IXGBE_MVAL(hw, IXGBE_SWSM_IDX);
  uint32_t swsm = IXGBE_READ_REG(hw, swsmReg);
  IXGBE_WRITE_REG(hw, swsmReg, swsm & ~(IXGBE_SWSM_SWESMBI | IXGBE_SWSM_SMBI));
  IXGBE_WRITE_FLUSH(hw);
}

int32_t ixgbe_acquire_swfw_sync(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_acquire_swfw_sync");
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  uint32_t swmask = mask;
  uint32_t fwmask = mask << 5;
  uint32_t gssr = 0;
  for (uint32_t i = 0; i < kSwFwAttempts; i++) {
    if (ixgbe_get_eeprom_semaphore(hw) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
    gssr = IXGBE_READ_REG(hw, syncReg);
    if (!(gssr & (fwmask | swmask))) {
      IXGBE_WRITE_REG(hw, syncReg, gssr | swmask);
      ixgbe_release_eeprom_semaphore(hw);
      return IXGBE_SUCCESS;
    }
    ixgbe_release_eeprom_semaphore(hw);
    msec_delay(kSwFwStepMs);
  }
  // The holder is taken to have died: its bits are cleared so that the next
  // acquire can succeed, but this one still reports the failure.
  if (gssr & (fwmask | swmask)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: clearing SW_FW_SYNC bits 0x%x left set\n", "ixgbe_acquire_swfw_sync",
                  gssr & (fwmask | swmask));
    ixgbe_release_swfw_sync(hw, gssr & (fwmask | swmask));
  }
  msec_delay(kSwFwStepMs);
  return IXGBE_ERR_SWFW_SYNC;
}

void ixgbe_release_swfw_sync(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_release_swfw_sync");
  uint32_t syncReg = IXGBE_MVAL(hw, IXGBE_SWFW_SYNC_IDX);
  ixgbe_get_eeprom_semaphore(hw);
  uint32_t gssr = IXGBE_READ_REG(hw, syncReg);
  IXGBE_WRITE_REG(hw, syncReg, gssr & ~mask);
  ixgbe_release_eeprom_semaphore(hw);
}

// ---- host interface -------------------------------------------------------------------

uint8_t ixgbe_calculate_checksum(const uint8_t *buffer, uint32_t length) {
  if (buffer == NULL || length == 0) return 0;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; i++) sum = (uint8_t)(sum + buffer[i]);
  return (uint8_t)(0 - sum);
}

int32_t ixgbe_hic_unlocked(ixgbe_hw *hw, uint32_t *buffer, uint32_t length, uint32_t timeout) {
  DEBUGFUNC("ixgbe_hic_unlocked");
  if (length == 0 || length > IXGBE_HI_MAX_BLOCK_BYTE_LENGTH) {
    ERROR_REPORT("%s: Buffer length failure buffersize=%d.\n", (int)length);
    return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  }
  IXGBE_WRITE_REG(hw, IXGBE_HI_CTRL2, IXGBE_READ_REG(hw, IXGBE_HI_CTRL2) | IXGBE_HI_CTRL2_BIT9);
  uint32_t hicr = IXGBE_READ_REG(hw, IXGBE_HICR);
  if (!(hicr & IXGBE_HICR_EN)) {
    ERROR_REPORT("%s: IXGBE_HOST_EN bit disabled.\n");
    return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  }
  if (length % 4) {
    ERROR_REPORT("%s: Buffer length failure, not aligned to dword");
    return IXGBE_ERR_INVALID_ARGUMENT;
  }
  for (uint32_t i = 0; i < length / 4; i++) IXGBE_WRITE_REG(hw, IXGBE_HI_RAM + 4 * i, buffer[i]);
  IXGBE_WRITE_REG(hw, IXGBE_HICR, hicr | IXGBE_HICR_C);
  uint32_t polls = 0;
  for (; polls < timeout; polls++) {
    hicr = IXGBE_READ_REG(hw, IXGBE_HICR);
    if (!(hicr & IXGBE_HICR_C)) break;
    msec_delay(1);
  }
  // The firmware never marks this one command's status.
  if ((buffer[0] & 0xFF) == 0x38) return IXGBE_SUCCESS;
  if ((timeout != 0 && polls == timeout) || !(IXGBE_READ_REG(hw, IXGBE_HICR) & IXGBE_HICR_SV)) {
    ERROR_REPORT("%s: Command has failed with no status valid.\n\n");
    return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_host_interface_command(ixgbe_hw *hw, uint32_t *buffer, uint32_t length, uint32_t timeout,
                                     bool return_data) {
  DEBUGFUNC("ixgbe_host_interface_command");
  if (length == 0 || length > IXGBE_HI_MAX_BLOCK_BYTE_LENGTH) {
    ERROR_REPORT("%s: Buffer length failure buffersize=%d.\n", (int)length);
    return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  }
  int32_t status = ixgbe_acquire_swfw_semaphore(hw, IXGBE_GSSR_SW_MNG_SM);
  if (status != IXGBE_SUCCESS) return status;
  status = ixgbe_hic_unlocked(hw, buffer, length, timeout);
  if (status == IXGBE_SUCCESS && return_data) {
    buffer[0] = IXGBE_READ_REG(hw, IXGBE_HI_RAM);
    uint8_t command = (uint8_t)(buffer[0] & 0xFF);
    uint32_t headerDwords = 1;
    uint32_t replyLength = (buffer[0] >> 8) & 0xFF;
    if (command == 0x30 || command == 0x31) {
      headerDwords = 3;
      replyLength |= ((buffer[0] >> 16) & 0xE0) << 3;
      for (uint32_t i = 1; i < headerDwords; i++) buffer[i] = IXGBE_READ_REG(hw, IXGBE_HI_RAM + 4 * i);
    }
    if (replyLength != 0) {
      if (length < headerDwords * 4 + replyLength) {
        ERROR_REPORT("%s: Buffer not large enough for reply message.\n");
        status = IXGBE_ERR_HOST_INTERFACE_COMMAND;
      } else {
        // Exactly the reply's dwords after the header: the caller's buffer
        // holds them since both lengths are whole dwords.
        uint32_t last = headerDwords + (replyLength + 3) / 4;
        for (uint32_t i = headerDwords; i < last; i++) buffer[i] = IXGBE_READ_REG(hw, IXGBE_HI_RAM + 4 * i);
      }
    }
  }
  ixgbe_release_swfw_semaphore(hw, IXGBE_GSSR_SW_MNG_SM);
  return status;
}

int32_t ixgbe_get_hi_status(ixgbe_hw *hw, uint8_t *status) {
  uint32_t header = IXGBE_READ_REG(hw, IXGBE_HI_RAM);
  uint8_t value = (uint8_t)((header >> 16) & 0xFF);
  if (status) *status = value;
  if (value == FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_SUCCESS;
  ERROR_REPORT("%s: Host interface error=%x.\n", value);
  return IXGBE_ERR_HOST_INTERFACE_COMMAND;
}
