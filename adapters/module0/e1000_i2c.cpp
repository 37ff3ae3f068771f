// The bit-banged I2C bus of the 82575 family (I2CPARAMS): the line
// primitives, start, stop, acknowledge, bits and bytes, the bus clear, and
// the byte read and write with their retries under the PHY-0 semaphore.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Drives a two-wire bus by software through one register. A transfer takes the PHY-0 semaphore,
// sends a start, then moves bytes as single bits with an acknowledge after each, and on failure
// clears the bus and tries again. The line helpers share a copy of the register that the caller
// owns: they change it, write it out and wait for the line to settle. Between bits the clock is
// left low, because a data change while it is high means start or stop.
constexpr int32_t E1000_ERR_I2C = 19;
constexpr uint32_t kI2cTries = 10;
constexpr uint32_t kAckWaitUs = 10;
// Line timings in microseconds.
constexpr uint32_t I2C_T_HD_STA = 4, I2C_T_LOW = 5, I2C_T_HIGH = 4, I2C_T_SU_STA = 5, I2C_T_SU_STO = 4, I2C_T_BUF = 5,
                   I2C_T_RISE = 1, I2C_T_FALL = 1;
constexpr uint32_t I2C_T_DATA_SETTLE = 3;

// Both directions send the device address and the byte offset first. Each step runs only while ret
// is zero, so the first failure skips the rest of the try.
int32_t ByteTransfer(e1000_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data, bool read) {
  const char *retry_text = read ? "%s: I2C byte read error - Retrying.\n" : "%s: I2C byte write error - Retrying.\n";
  const char *fail_text = read ? "%s: I2C byte read error.\n" : "%s: I2C byte write error.\n";
  const char *name = read ? "e1000_read_i2c_byte_generic" : "e1000_write_i2c_byte_generic";
  int32_t ret = E1000_SUCCESS;
  for (uint32_t tries = 1;; tries++) {
    // A semaphore failure is returned at once; only bus errors are retried.
    if (hw->mac.ops.acquire_swfw_sync(hw, E1000_SWFW_PHY0_SM) != E1000_SUCCESS) return E1000_ERR_SWFW_SYNC_I210;
    e1000_i2c_start(hw);
    ret = e1000_clock_out_i2c_byte(hw, dev_addr);
    if (!ret) ret = e1000_get_i2c_ack(hw);
    if (!ret) ret = e1000_clock_out_i2c_byte(hw, byte_offset);
    if (!ret) ret = e1000_get_i2c_ack(hw);
    if (read) {
      if (!ret) {
        // A repeated start turns the bus round without a stop. Bit 0 of the address then asks for
        // a read, so 0xA0 becomes 0xA1; callers pass dev_addr with that bit clear.
        e1000_i2c_start(hw);
        ret = e1000_clock_out_i2c_byte(hw, static_cast<uint8_t>(dev_addr | 0x1));
      }
      if (!ret) ret = e1000_get_i2c_ack(hw);
      if (!ret) {
        e1000_clock_in_i2c_byte(hw, data);
        ret = e1000_clock_out_i2c_bit(hw, true);  // not acknowledged: the last byte
      }
    } else {
      if (!ret) ret = e1000_clock_out_i2c_byte(hw, *data);
      if (!ret) ret = e1000_get_i2c_ack(hw);
    }
    if (!ret) {
      e1000_i2c_stop(hw);
      hw->mac.ops.release_swfw_sync(hw, E1000_SWFW_PHY0_SM);
      return E1000_SUCCESS;
    }
    // Released before the 100 ms pause so that other users are not held up. Ten failed tries
    // therefore take at least one second.
    hw->mac.ops.release_swfw_sync(hw, E1000_SWFW_PHY0_SM);
    msec_delay(100);
    e1000_i2c_bus_clear(hw);
    // Tested after the bus clear, so the bus is cleared after the last failure too.
    if (tries >= kI2cTries) {
      NalDebugPrint(E1000_DEBUG_ERROR, fail_text, name);
      return ret;
    }
    NalDebugPrint(E1000_DEBUG_ERROR, retry_text, name);
  }
}

}  // namespace

// The output enable is active low, so clearing it drives the clock. The flush pushes the write to
// the device before the delay starts, otherwise the delay would not measure the line.
void e1000_raise_i2c_clk(e1000_hw *hw, uint32_t *i2cctl) {
  *i2cctl |= E1000_I2C_CLK_OUT;
  *i2cctl &= ~E1000_I2C_CLK_OE_N;
  E1000_WRITE_REG(hw, E1000_I2CPARAMS, *i2cctl);
  E1000_WRITE_FLUSH(hw);
  usec_delay(I2C_T_RISE);
}

void e1000_lower_i2c_clk(e1000_hw *hw, uint32_t *i2cctl) {
  *i2cctl &= ~E1000_I2C_CLK_OUT;
  *i2cctl &= ~E1000_I2C_CLK_OE_N;
  E1000_WRITE_REG(hw, E1000_I2CPARAMS, *i2cctl);
  E1000_WRITE_FLUSH(hw);
  usec_delay(I2C_T_FALL);
}

// Looks at the copy passed in, not at the register, so the caller must have read it just before.
bool e1000_get_i2c_data(uint32_t *i2cctl) { return (*i2cctl & E1000_I2C_DATA_IN) != 0; }

int32_t e1000_set_i2c_data(e1000_hw *hw, uint32_t *i2cctl, bool data) {
  if (data)
    *i2cctl |= E1000_I2C_DATA_OUT;
  else
    *i2cctl &= ~E1000_I2C_DATA_OUT;
  *i2cctl &= ~E1000_I2C_DATA_OE_N;
  *i2cctl |= E1000_I2C_CLK_OE_N;
  E1000_WRITE_REG(hw, E1000_I2CPARAMS, *i2cctl);
  E1000_WRITE_FLUSH(hw);
  usec_delay(I2C_T_DATA_SETTLE);
  *i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  // The line is read back after settling. A mismatch means it did not follow, for example because
  // a device holds it low while a 1 is sent.
  if (data != e1000_get_i2c_data(i2cctl)) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Error - I2C data was not set to %X.\n", "e1000_set_i2c_data", data);
    return E1000_ERR_I2C;
  }
  return E1000_SUCCESS;
}

void e1000_i2c_start(e1000_hw *hw) {
  DEBUGFUNC("e1000_i2c_start");
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  e1000_set_i2c_data(hw, &i2cctl, true);
  e1000_raise_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_SU_STA);
  // Data falls while the clock is high, which is the start condition; the clock is then lowered,
  // ready for the first bit.
  e1000_set_i2c_data(hw, &i2cctl, false);
  usec_delay(I2C_T_HD_STA);
  e1000_lower_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_LOW);
}

void e1000_i2c_stop(e1000_hw *hw) {
  DEBUGFUNC("e1000_i2c_stop");
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  e1000_set_i2c_data(hw, &i2cctl, false);
  e1000_raise_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_SU_STO);
  // Data rises while the clock is high, which is the stop condition. The last delay is the idle
  // time needed before the next start.
  e1000_set_i2c_data(hw, &i2cctl, true);
  usec_delay(I2C_T_BUF);
}

// Relies on e1000_clock_out_i2c_byte having let go of the data line, so the device can pull it low
// to acknowledge.
int32_t e1000_get_i2c_ack(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_i2c_ack");
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  e1000_raise_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_HIGH);
  uint32_t i = 0;
  // A device may hold the clock low to gain time; it gets about 10 us more before the transfer
  // fails.
  for (; i < kAckWaitUs; i++) {
    i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
    if (i2cctl & E1000_I2C_CLK_IN) break;
    usec_delay(1);
  }
  if (!(i2cctl & E1000_I2C_CLK_IN)) return E1000_ERR_I2C;
  if (e1000_get_i2c_data(&i2cctl)) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: I2C ack was not received.\n", "e1000_get_i2c_ack");
    e1000_lower_i2c_clk(hw, &i2cctl);
    return E1000_ERR_I2C;
  }
  e1000_lower_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_LOW);
  return E1000_SUCCESS;
}

int32_t e1000_clock_in_i2c_bit(e1000_hw *hw, bool *data) {
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  e1000_raise_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_HIGH);
  // Sampled at the end of the high period, when the device's bit is stable.
  i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  *data = e1000_get_i2c_data(&i2cctl);
  e1000_lower_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_LOW);
  return E1000_SUCCESS;
}

int32_t e1000_clock_out_i2c_bit(e1000_hw *hw, bool data) {
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  // Data is set before the clock rises. If the line does not follow, the bit is never clocked out.
  const int32_t ret = e1000_set_i2c_data(hw, &i2cctl, data);
  if (ret) return ret;
  e1000_raise_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_HIGH);
  e1000_lower_i2c_clk(hw, &i2cctl);
  usec_delay(I2C_T_LOW);
  return E1000_SUCCESS;
}

int32_t e1000_clock_in_i2c_byte(e1000_hw *hw, uint8_t *data) {
  *data = 0;
  // The most significant bit comes first: 1, 0, 1 and five zeros give 0xA0.
  for (int32_t i = 7; i >= 0; i--) {
    bool bit = false;
    e1000_clock_in_i2c_bit(hw, &bit);
    *data = static_cast<uint8_t>(*data | (bit ? 1u << i : 0));
  }
  return E1000_SUCCESS;
}

int32_t e1000_clock_out_i2c_byte(e1000_hw *hw, uint8_t data) {
  int32_t ret = E1000_SUCCESS;
  for (int32_t i = 7; i >= 0 && !ret; i--) ret = e1000_clock_out_i2c_bit(hw, (data >> i) & 1);
  // Let the data line go for the acknowledge.
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  // Done after a failed bit too, so the data line is not left driven.
  i2cctl |= E1000_I2C_DATA_OE_N;
  E1000_WRITE_REG(hw, E1000_I2CPARAMS, i2cctl);
  E1000_WRITE_FLUSH(hw);
  return ret;
}

void e1000_i2c_bus_clear(e1000_hw *hw) {
  DEBUGFUNC("e1000_i2c_bus_clear");
  e1000_i2c_start(hw);
  uint32_t i2cctl = E1000_READ_REG(hw, E1000_I2CPARAMS);
  e1000_set_i2c_data(hw, &i2cctl, true);
  // Nine clocks with data high let a device stuck in the middle of a byte finish its eight bits
  // and the acknowledge; the start and stop that follow return the bus to idle.
  for (uint32_t i = 0; i < 9; i++) {
    e1000_raise_i2c_clk(hw, &i2cctl);
    usec_delay(I2C_T_HIGH);
    e1000_lower_i2c_clk(hw, &i2cctl);
    usec_delay(I2C_T_LOW);
  }
  e1000_i2c_start(hw);
  e1000_i2c_stop(hw);
}

int32_t e1000_read_i2c_byte_generic(e1000_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  DEBUGFUNC("e1000_read_i2c_byte_generic");
  return ByteTransfer(hw, byte_offset, dev_addr, data, true);
}

// ByteTransfer takes a pointer for both directions; here it points at the local parameter and is
// only read.
int32_t e1000_write_i2c_byte_generic(e1000_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  DEBUGFUNC("e1000_write_i2c_byte_generic");
  return ByteTransfer(hw, byte_offset, dev_addr, &data, false);
}
