// Generic NVM operations of the 1-gigabit hardware code: the null table every
// MAC type starts from, EERD reads, the bit-banged SPI EEPROM behind EECD,
// the single-section checksum and the NVM reload.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

constexpr uint32_t kGrantTries = 1000;
constexpr uint32_t kGrantStepUs = 5;
// 100000 polls 5 us apart bound the wait for one word to about half a second.
constexpr uint32_t kEerdTries = 100000;
constexpr uint32_t kEerdStepUs = 5;
constexpr uint32_t kSpiReadyStepUs = 5;

int32_t e1000_null_led_default(e1000_hw *, uint16_t *data) {
  DEBUGFUNC("e1000_null_led_default");
  if (data) *data = 0;
  return E1000_SUCCESS;
}

// Every word access checks its range before it touches the bus; `name` is
// the caller the message names.
bool WithinNvm(const e1000_hw *hw, uint16_t offset, uint16_t words, const char *name) {
  const e1000_nvm_info *nvm = &hw->nvm;
  // The order matters: the subtraction runs only once offset is known to be below word_size, so it
  // cannot go negative. With 64 words, offset 60 allows 4 words but not 5. Zero words are refused
  // as well.
  if (offset < nvm->word_size && words <= (nvm->word_size - offset) && words != 0) return true;
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: nvm parameter(s) out of bounds\n", name);
  return false;
}

// With 8 address bits a byte address reaches only 255, which is word 127. From word 128 on, the
// ninth address bit travels in the opcode. Word 130 is byte 0x104: 0x04 goes out as the address
// and the 1 through this flag. Writes use the same rule.
uint16_t ReadOpcode(const e1000_hw *hw, uint16_t offset, uint16_t opcode) {
  if (hw->nvm.address_bits == 8 && offset >= 128) opcode |= NVM_A8_OPCODE_SPI;
  return opcode;
}

uint16_t SumWords(const uint16_t *words, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; i++) sum = static_cast<uint16_t>(sum + words[i]);
  return sum;
}

}  // namespace

// Until real functions are installed, reads yield zeros and writes report success without storing
// anything. Reload and the protected-block helpers are working functions from the start.
void e1000_init_nvm_ops_generic(e1000_hw *hw) {
  e1000_nvm_ops *nvm = &hw->nvm.ops;
  DEBUGFUNC("e1000_init_nvm_ops_generic");
  nvm->init_params = e1000_null_ops_generic;
  nvm->acquire = e1000_null_ops_generic;
  nvm->read = e1000_null_read_nvm;
  nvm->release = e1000_null_nvm_generic;
  nvm->reload = e1000_reload_nvm_generic;
  nvm->update = e1000_null_ops_generic;
  nvm->valid_led_default = e1000_null_led_default;
  nvm->validate = e1000_null_ops_generic;
  nvm->write = e1000_null_write_nvm;
  nvm->get_protected_block_size = e1000_get_protected_block_size_generic;
  // Which blocks a device protects is the family's table (its NVM set-up).
  nvm->get_protected_blocks = nullptr;
  nvm->read_protected_blocks = e1000_read_protected_blocks_generic;
  nvm->write_protected_blocks = e1000_write_protected_blocks_generic;
}

int32_t e1000_null_read_nvm(e1000_hw *, uint16_t, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_null_read_nvm");
  // Nothing is read: the caller gets zeros, never stale memory.
  for (uint16_t i = 0; data && i < words; i++) data[i] = 0;
  return E1000_SUCCESS;
}

// Success here does not mean anything was stored.
int32_t e1000_null_write_nvm(e1000_hw *, uint16_t, uint16_t, uint16_t *) {
  DEBUGFUNC("e1000_null_write_nvm");
  return E1000_SUCCESS;
}

void e1000_null_nvm_generic(e1000_hw *) { DEBUGFUNC("e1000_null_nvm_generic"); }

// The caller's copy of EECD is updated along with the register, so the next pin change builds on
// the right state. The flush makes the write reach the device before the delay starts, which keeps
// the clock phase long enough.
void e1000_raise_eec_clk(e1000_hw *hw, uint32_t *eecd) {
  *eecd |= E1000_EECD_SK;
  E1000_WRITE_REG(hw, E1000_EECD, *eecd);
  E1000_WRITE_FLUSH(hw);
  usec_delay(hw->nvm.delay_usec);
}

void e1000_lower_eec_clk(e1000_hw *hw, uint32_t *eecd) {
  *eecd &= ~E1000_EECD_SK;
  E1000_WRITE_REG(hw, E1000_EECD, *eecd);
  E1000_WRITE_FLUSH(hw);
  usec_delay(hw->nvm.delay_usec);
}

// Sends the lowest `count` bits, highest first; count must be 1 to 16. Value 0x05 with count 8
// goes out as 0,0,0,0,0,1,0,1.
void e1000_shift_out_eec_bits(e1000_hw *hw, uint16_t data, uint16_t count) {
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  DEBUGFUNC("e1000_shift_out_eec_bits");
  uint32_t mask = 1u << (count - 1);
  if (hw->nvm.type == e1000_nvm_eeprom_microwire)
    eecd &= ~E1000_EECD_DO;
  else if (hw->nvm.type == e1000_nvm_eeprom_spi)
    eecd |= E1000_EECD_DO;
  do {
    // The data bit is set and given time to settle while the clock is low, then held through the
    // whole clock pulse.
    eecd &= ~E1000_EECD_DI;
    if (data & mask) eecd |= E1000_EECD_DI;
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    E1000_WRITE_FLUSH(hw);
    usec_delay(hw->nvm.delay_usec);
    e1000_raise_eec_clk(hw, &eecd);
    e1000_lower_eec_clk(hw, &eecd);
    mask >>= 1;
  } while (mask);
  // The data line is left low, so the next transfer starts from a known state.
  eecd &= ~E1000_EECD_DI;
  E1000_WRITE_REG(hw, E1000_EECD, eecd);
}

// Collects bits highest first: 1, 0, 1 builds up as 1, 2, 5.
uint16_t e1000_shift_in_eec_bits(e1000_hw *hw, uint16_t count) {
  DEBUGFUNC("e1000_shift_in_eec_bits");
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  eecd &= ~(E1000_EECD_DO | E1000_EECD_DI);
  uint16_t data = 0;
  for (uint32_t i = 0; i < count; i++) {
    data = static_cast<uint16_t>(data << 1);
    e1000_raise_eec_clk(hw, &eecd);
    // The device's output is sampled while the clock is high. The fresh value also becomes the
    // base for lowering the clock.
    eecd = E1000_READ_REG(hw, E1000_EECD);
    eecd &= ~E1000_EECD_DI;
    if (eecd & E1000_EECD_DO) data |= 1;
    e1000_lower_eec_clk(hw, &eecd);
  }
  return data;
}

// Any ee_reg other than E1000_NVM_POLL_READ polls the write register.
int32_t e1000_poll_eerd_eewr_done(e1000_hw *hw, int ee_reg) {
  DEBUGFUNC("e1000_poll_eerd_eewr_done");
  for (uint32_t i = 0; i < kEerdTries; i++) {
    const uint32_t reg = E1000_READ_REG(hw, ee_reg == E1000_NVM_POLL_READ ? E1000_EERD : E1000_EEWR);
    if (reg & E1000_NVM_RW_REG_DONE) return E1000_SUCCESS;
    usec_delay(kEerdStepUs);
  }
  return E1000_ERR_NVM;
}

// Sets the request bit and waits up to about 5 ms for the grant. After success the caller must
// release; after failure it must not, as the request is already withdrawn.
int32_t e1000_acquire_nvm_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_acquire_nvm_generic");
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  E1000_WRITE_REG(hw, E1000_EECD, eecd | E1000_EECD_REQ);
  eecd = E1000_READ_REG(hw, E1000_EECD);
  for (uint32_t timeout = kGrantTries; timeout; timeout--) {
    if (eecd & E1000_EECD_GNT) return E1000_SUCCESS;
    usec_delay(kGrantStepUs);
    eecd = E1000_READ_REG(hw, E1000_EECD);
  }
  // A request left standing could still be granted later, with nobody there to release it.
  eecd &= ~E1000_EECD_REQ;
  E1000_WRITE_REG(hw, E1000_EECD, eecd);
  DEBUGOUT("Could not acquire NVM grant\n");
  return E1000_ERR_NVM;
}

// Ends the current command by deselecting the chip, then selects it again so the next opcode
// starts cleanly. Chip select is active high on Microwire and active low on SPI, hence the
// opposite sequences.
void e1000_standby_nvm(e1000_hw *hw) {
  DEBUGFUNC("e1000_standby_nvm");
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  if (hw->nvm.type == e1000_nvm_eeprom_microwire) {
    eecd &= ~(E1000_EECD_CS | E1000_EECD_SK);
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    E1000_WRITE_FLUSH(hw);
    usec_delay(hw->nvm.delay_usec);
    e1000_raise_eec_clk(hw, &eecd);
    eecd |= E1000_EECD_CS;
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    E1000_WRITE_FLUSH(hw);
    usec_delay(hw->nvm.delay_usec);
    e1000_lower_eec_clk(hw, &eecd);
  } else if (hw->nvm.type == e1000_nvm_eeprom_spi) {
    eecd |= E1000_EECD_CS;
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    E1000_WRITE_FLUSH(hw);
    usec_delay(hw->nvm.delay_usec);
    eecd &= ~E1000_EECD_CS;
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    E1000_WRITE_FLUSH(hw);
    usec_delay(hw->nvm.delay_usec);
  }
}

void e1000_stop_nvm(e1000_hw *hw) {
  DEBUGFUNC("e1000_stop_nvm");
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  if (hw->nvm.type == e1000_nvm_eeprom_spi) {
    eecd |= E1000_EECD_CS;
    // The chip select change reaches the register here too, because this call writes the whole of
    // eecd.
    e1000_lower_eec_clk(hw, &eecd);
  } else if (hw->nvm.type == e1000_nvm_eeprom_microwire) {
    eecd &= ~(E1000_EECD_CS | E1000_EECD_DI);
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    e1000_raise_eec_clk(hw, &eecd);
    e1000_lower_eec_clk(hw, &eecd);
  }
}

// The chip is deselected while the bus is still owned; only then is the request dropped. EECD is
// read again because e1000_stop_nvm has changed it.
void e1000_release_nvm_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_release_nvm_generic");
  e1000_stop_nvm(hw);
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  E1000_WRITE_REG(hw, E1000_EECD, eecd & ~E1000_EECD_REQ);
}

// Selects the chip and, for SPI, waits until its write cycle is over. On SPI success the chip is
// still inside the status command, so callers go through e1000_standby_nvm before sending another
// opcode.
int32_t e1000_ready_nvm_eeprom(e1000_hw *hw) {
  DEBUGFUNC("e1000_ready_nvm_eeprom");
  uint32_t eecd = E1000_READ_REG(hw, E1000_EECD);
  if (hw->nvm.type == e1000_nvm_eeprom_microwire) {
    eecd &= ~(E1000_EECD_DI | E1000_EECD_SK);
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    eecd |= E1000_EECD_CS;
    E1000_WRITE_REG(hw, E1000_EECD, eecd);
    return E1000_SUCCESS;
  }
  if (hw->nvm.type != e1000_nvm_eeprom_spi) return E1000_SUCCESS;
  eecd &= ~(E1000_EECD_CS | E1000_EECD_SK);
  E1000_WRITE_REG(hw, E1000_EECD, eecd);
  E1000_WRITE_FLUSH(hw);
  usec_delay(1);
  for (uint32_t tries = 0; tries < NVM_MAX_RETRY_SPI; tries++) {
    e1000_shift_out_eec_bits(hw, NVM_RDSR_OPCODE_SPI, hw->nvm.opcode_bits);
    const uint8_t status = static_cast<uint8_t>(e1000_shift_in_eec_bits(hw, 8));
    // The status bit is set while the EEPROM is busy, so a clear bit means ready.
    if (!(status & NVM_STATUS_RDY_SPI)) return E1000_SUCCESS;
    usec_delay(kSpiReadyStepUs);
    // Closes this status command so the next pass can send the opcode again.
    e1000_standby_nvm(hw);
  }
  DEBUGOUT("SPI NVM Status error\n");
  return E1000_ERR_NVM;
}

// Each word is a separate transaction. If one fails, the words already read stay in data and the
// error is returned.
int32_t e1000_read_nvm_eerd(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_read_nvm_eerd");
  if (!WithinNvm(hw, offset, words, __func__)) return E1000_ERR_NVM;
  for (uint32_t i = 0; i < words; i++) {
    // Address and start bit go in one write, which begins the read.
    const uint32_t eerd = ((offset + i) << E1000_NVM_RW_ADDR_SHIFT) + E1000_NVM_RW_REG_START;
    E1000_WRITE_REG(hw, E1000_EERD, eerd);
    const int32_t ret = e1000_poll_eerd_eewr_done(hw, E1000_NVM_POLL_READ);
    if (ret) {
      DEBUGOUT("NVM read error: %d\n", ret);
      return ret;
    }
    data[i] = static_cast<uint16_t>(E1000_READ_REG(hw, E1000_EERD) >> E1000_NVM_RW_REG_DATA);
  }
  return E1000_SUCCESS;
}

// The address is sent once; the EEPROM advances by itself as further words are clocked out.
int32_t e1000_read_nvm_spi(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_read_nvm_spi");
  if (!WithinNvm(hw, offset, words, __func__)) return E1000_ERR_NVM;
  // A failed acquire is a failed read: nothing was transferred.
  int32_t ret = hw->nvm.ops.acquire(hw);
  if (ret) return ret;
  ret = e1000_ready_nvm_eeprom(hw);
  if (!ret) {
    e1000_standby_nvm(hw);
    e1000_shift_out_eec_bits(hw, ReadOpcode(hw, offset, NVM_READ_OPCODE_SPI), hw->nvm.opcode_bits);
    // The EEPROM is addressed in bytes, so word 5 is sent as 10.
    e1000_shift_out_eec_bits(hw, static_cast<uint16_t>(offset * 2), hw->nvm.address_bits);
    for (uint32_t i = 0; i < words; i++) {
      const uint16_t word = e1000_shift_in_eec_bits(hw, 16);
      // The low byte of a word comes first on the wire: bytes 0x34, 0x12 arrive as 0x3412 and are
      // stored as 0x1234.
      data[i] = static_cast<uint16_t>((word >> 8) | (word << 8));
    }
  }
  // Runs after a failed ready check too, as the bus was acquired by then.
  hw->nvm.ops.release(hw);
  return ret;
}

// Each outer pass writes within a single page. With 32-byte pages, 5 words from offset 14 become
// words 14 and 15, then 16 to 18. An error on a later page leaves the earlier pages written.
int32_t e1000_write_nvm_spi(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_write_nvm_spi");
  e1000_nvm_info *nvm = &hw->nvm;
  if (!WithinNvm(hw, offset, words, __func__)) return E1000_ERR_NVM;
  uint16_t widx = 0;
  while (widx < words) {
    int32_t ret = nvm->ops.acquire(hw);
    if (ret) return ret;
    ret = e1000_ready_nvm_eeprom(hw);
    if (ret) {
      nvm->ops.release(hw);
      return ret;
    }
    e1000_standby_nvm(hw);
    // An SPI EEPROM drops its write enable after each write cycle, so it is sent for each page. It
    // must be a command of its own, closed by the standby that follows.
    e1000_shift_out_eec_bits(hw, NVM_WREN_OPCODE_SPI, nvm->opcode_bits);
    e1000_standby_nvm(hw);
    const uint16_t first = static_cast<uint16_t>(offset + widx);
    e1000_shift_out_eec_bits(hw, ReadOpcode(hw, first, NVM_WRITE_OPCODE_SPI), nvm->opcode_bits);
    e1000_shift_out_eec_bits(hw, static_cast<uint16_t>(first * 2), nvm->address_bits);
    while (widx < words) {
      const uint16_t word = data[widx];
      e1000_shift_out_eec_bits(hw, static_cast<uint16_t>((word >> 8) | (word << 8)), 16);
      widx++;
      // widx already points at the next word, so this asks whether that word would start a new
      // page; running on would wrap around inside the current page.
      if ((((offset + widx) * 2) % nvm->page_size) == 0) break;
    }
    // The EEPROM starts its write cycle when chip select rises, so the
    // command ends here, at a page boundary or after the last word, and the
    // page-write delay covers the cycle instead of preceding it.
    e1000_standby_nvm(hw);
    msec_delay(nvm->semaphore_delay);
    nvm->ops.release(hw);
  }
  return E1000_SUCCESS;
}

// The checksum word of a section makes its first NVM_CHECKSUM_REG + 1 words
// sum to NVM_SUM; the whole NVM is the section at 0.
int32_t e1000_validate_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset) {
  // A read error is returned as it came, so a caller can tell it from a sum that does not match
  // only if the codes differ.
  DEBUGFUNC("e1000_validate_nvm_checksum_with_offset");
  uint16_t words[NVM_CHECKSUM_REG + 1];
  for (uint16_t i = 0; i <= NVM_CHECKSUM_REG; i++) {
    const int32_t ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(offset + i), 1, &words[i]);
    if (ret) {
      DEBUGOUT("NVM Read Error\n");
      return ret;
    }
  }
  if (SumWords(words, NVM_CHECKSUM_REG + 1) != NVM_SUM) {
    DEBUGOUT("NVM Checksum Invalid\n");
    return E1000_ERR_NVM;
  }
  return E1000_SUCCESS;
}

// Sums the words before the checksum word and stores what is missing to NVM_SUM. Nothing is
// written if any of the reads fails.
int32_t e1000_update_nvm_checksum_with_offset(e1000_hw *hw, uint16_t offset) {
  DEBUGFUNC("e1000_update_nvm_checksum_with_offset");
  uint16_t words[NVM_CHECKSUM_REG];
  for (uint16_t i = 0; i < NVM_CHECKSUM_REG; i++) {
    const int32_t ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(offset + i), 1, &words[i]);
    if (ret) {
      DEBUGOUT("NVM Read Error while updating checksum.\n");
      return ret;
    }
  }
  // The cast wraps modulo 65536, so a word sum larger than NVM_SUM still yields the right
  // checksum.
  uint16_t checksum = static_cast<uint16_t>(NVM_SUM - SumWords(words, NVM_CHECKSUM_REG));
  const int32_t ret = hw->nvm.ops.write(hw, static_cast<uint16_t>(offset + NVM_CHECKSUM_REG), 1, &checksum);
  if (ret) DEBUGOUT("NVM Write Error while updating checksum.\n");
  return ret;
}

int32_t e1000_validate_nvm_checksum_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_nvm_checksum_generic");
  return e1000_validate_nvm_checksum_with_offset(hw, 0);
}

int32_t e1000_update_nvm_checksum_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_update_nvm_checksum_generic");
  return e1000_update_nvm_checksum_with_offset(hw, 0);
}

// Sets the reset bit and keeps the other bits of the register. It returns straight after the flush
// without waiting for the reload to finish.
void e1000_reload_nvm_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_reload_nvm_generic");
  usec_delay(10);
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) | E1000_CTRL_EXT_EE_RST);
  E1000_WRITE_FLUSH(hw);
}
