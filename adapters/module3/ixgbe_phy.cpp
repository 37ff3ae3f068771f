// The generic PHY layer of the 10-gigabit controllers as the open uses it:
// clause-45 MDIO, PHY discovery, copper capabilities, the bit-banged I2C
// master with its combined 16-bit transfers, and SFP+/QSFP+ module
// identification.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Reaches PHYs over MDIO and pluggable modules over bit-banged I2C, and turns what they report
// into phy.type, phy.sfp_type and the speed fields of ixgbe_hw. ixgbe_init_phy_ops_generic has to
// fill the operation table first, because identification calls through it. Register access runs
// from the generic wrappers, which hold the PHY semaphore, down to single MDIO commands. Module
// identification goes through the EEPROM readers to RunI2cTransfer, which locks, retries and
// clears the bus around the start, byte, acknowledge and stop steps. PHY identification sets the
// semaphore mask that both paths use.
constexpr uint8_t IXGBE_I2C_EEPROM_DEV_ADDR = 0xA0;
// Device addresses are kept in their 8-bit form with the read bit clear; a read sets bit 0, so
// 0xA0 goes out as 0xA1 and 0xA2 as 0xA3.
constexpr uint8_t IXGBE_I2C_EEPROM_DEV_ADDR2 = 0xA2;
// Polls of the clock line, one microsecond apart, before RaiseI2cClk stops waiting for a device
// that holds the clock low.
constexpr uint32_t kI2cClockStretchAttempts = 500;
constexpr uint32_t kI2cAckSamples = 10;
constexpr uint8_t kSfpIdentifierSfp = 0x3;
constexpr uint32_t IXGBE_MMNGC_MNG_VETO = 0x1;
constexpr uint8_t kSfpIdentifierQsfpPlus = 0x0D;
constexpr uint32_t kOwnVendorOui = 0x001B21;
// QSFP+ identification bytes (upper page 0).
constexpr uint8_t IXGBE_SFF_IDENTIFIER = 0;
constexpr uint8_t IXGBE_SFF_QSFP_CONNECTOR = 130;
constexpr uint8_t IXGBE_SFF_QSFP_10GBE_COMP = 131;
constexpr uint8_t IXGBE_SFF_QSFP_1GBE_COMP = 134;
constexpr uint8_t IXGBE_SFF_QSFP_CABLE_LENGTH = 146;
constexpr uint8_t IXGBE_SFF_QSFP_DEVICE_TECH = 147;
constexpr uint8_t IXGBE_SFF_QSFP_VENDOR_OUI_BYTE0 = 165;
constexpr uint8_t IXGBE_SFF_QSFP_CONNECTOR_NOT_SEPARABLE = 0x23;
constexpr uint8_t IXGBE_SFF_QSFP_DA_ACTIVE_CABLE = 0x1;
constexpr uint8_t IXGBE_SFF_QSFP_DA_PASSIVE_CABLE = 0x8;
constexpr uint8_t IXGBE_SFF_10GBASESR_CAPABLE = 0x10;
constexpr uint8_t IXGBE_SFF_10GBASELR_CAPABLE = 0x20;
// These module types are the values for port 0; identification adds 1 on the other port. A passive
// cable is therefore 3 or 4 and an SR/LR module 5 or 6, so a new base value must leave the number
// after it free.
constexpr uint32_t kSfpTypePassiveDa = 3;
constexpr uint32_t kSfpTypeActiveDa = 7;
constexpr uint32_t kSfpTypeSrLr = 5;
constexpr uint32_t kSfpType10gOther = 15;
constexpr uint32_t kSfpType1gCu = 9;
constexpr uint32_t kSfpType1gSx = 11;
constexpr uint32_t kSfpType1gLx = 13;

// Pairs an identifier with the value stored in hw->phy.type. The lookup compares whole
// identifiers, so a row matches only when its low four bits agree as well.
struct PhyIdRow {
  uint32_t Id;
  uint32_t Type;
};
// clang-format off
constexpr PhyIdRow kPhyIds[] = {
    {0xA19410, ixgbe_phy_tn},          {0x1540200, ixgbe_phy_aq},         {0x1540220, ixgbe_phy_aq},
    {0x1540221, ixgbe_phy_aq},         {0x1540223, ixgbe_phy_aq},         {0x3A1B420, ixgbe_phy_aq},
    {0x1540240, ixgbe_phy_x550em_ext_t}, {0x1540241, ixgbe_phy_x550em_ext_t}, {0x1540242, ixgbe_phy_x550em_ext_t},
    {0x1540250, ixgbe_phy_x550em_ext_t}, {0x1540251, ixgbe_phy_x550em_ext_t}, {0x1540252, ixgbe_phy_x550em_ext_t},
    {0x1410DD0, 8},                    {0x1410EA0, 8},                    {0x43A400, ixgbe_phy_qt},
    {0x3429050, ixgbe_phy_nl},
};
// clang-format on

uint32_t GetPhyTypeFromId(uint32_t id) {
  // The first equal row wins. An identifier without a row gives ixgbe_phy_unknown, which ProbePhy
  // then refines from the PHY's ability register.
  for (const PhyIdRow &row : kPhyIds)
    if (row.Id == id) return row.Type;
  return ixgbe_phy_unknown;
}

// Starts one MDIO command and waits for the hardware to clear the command bit, polling every 10
// microseconds up to IXGBE_MDIO_COMMAND_TIMEOUT times. It takes no lock, so the caller must keep
// others off the MDIO registers for the whole sequence.
int32_t MdiCommand(ixgbe_hw *hw, uint32_t command, const char *what) {
  IXGBE_WRITE_REG(hw, IXGBE_MSCA, command);
  for (uint32_t i = 0; i < IXGBE_MDIO_COMMAND_TIMEOUT; i++) {
    usec_delay(10);
    if (!(IXGBE_READ_REG(hw, IXGBE_MSCA) & IXGBE_MSCA_MDI_COMMAND)) return IXGBE_SUCCESS;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: %s\n\n", "ixgbe_read_phy_reg_mdi", what);
  return IXGBE_ERR_PHY;
}

// Builds the part of the command word that both clause-45 cycles share. The command bit is already
// in it, so writing the result to MSCA starts the operation; the PHY address comes from
// hw->phy.addr, which must be set beforehand.
uint32_t MdiAddress(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type) {
  return (reg_addr << IXGBE_MSCA_NP_ADDR_SHIFT) | (device_type << IXGBE_MSCA_DEV_TYPE_SHIFT) |
         (hw->phy.addr << IXGBE_MSCA_PHY_ADDR_SHIFT) | IXGBE_MSCA_MDI_COMMAND;
}

// Clause 45: an address cycle, then the operation on that address.
// IXGBE_ERR_PHY when either command does not complete.
int32_t Clause45Cycle(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t operation,
                      const char *address_text, const char *operation_text) {
  const uint32_t command = MdiAddress(hw, reg_addr, device_type);
  // The address cycle has to finish first, because the read or write that follows acts on the
  // register address it latched in the PHY.
  if (MdiCommand(hw, command | IXGBE_MSCA_ADDR_CYCLE, address_text) != IXGBE_SUCCESS) return IXGBE_ERR_PHY;
  if (MdiCommand(hw, command | operation, operation_text) != IXGBE_SUCCESS) return IXGBE_ERR_PHY;
  return IXGBE_SUCCESS;
}

// Tests whether a PHY answers at an address by reading the high half of its identifier. The
// address is stored in hw->phy.addr because register access takes it from there, and it stays
// stored when the test fails.
bool ValidatePhyAddr(ixgbe_hw *hw, uint32_t phy_addr) {
  hw->phy.addr = phy_addr;
  // Starting from zero makes a read that fails without storing a value count as no PHY, since 0
  // and 0xFFFF are both rejected below.
  uint16_t id = 0;
  hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_ID_HIGH, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &id);
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: PHY ID HIGH is 0x%04X\n", "ixgbe_validate_phy_addr", id);
  if (id != 0 && id != 0xFFFF) return true;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Unable to validate PHY address 0x%04X\n", "ixgbe_validate_phy_addr",
                phy_addr);
  return false;
}

// Joins the two identifier words and splits off the revision. With high 0x0154 and low 0x0223,
// phy.id becomes 0x01540220 and phy.revision becomes 3, so different revisions of one PHY share a
// table row.
int32_t GetPhyId(ixgbe_hw *hw) {
  uint16_t high = 0, low = 0;
  int32_t status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_ID_HIGH, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &high);
  if (status == IXGBE_SUCCESS) {
    hw->phy.id = (uint32_t)high << 16;
    status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_ID_LOW, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &low);
    hw->phy.id |= (uint32_t)low & 0xFFF0;
    hw->phy.revision = low & 0xF;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: PHY_ID_HIGH 0x%04X, PHY_ID_LOW 0x%04X\n", "ixgbe_get_phy_id", high, low);
  return status;
}

// Tries one address completely: presence, identifier, then type. Any failure is reported as an
// invalid address, which lets the scan in ixgbe_identify_phy_generic move on to the next one.
int32_t ProbePhy(ixgbe_hw *hw, uint32_t phy_addr) {
  if (!ValidatePhyAddr(hw, phy_addr)) return IXGBE_ERR_PHY_ADDR_INVALID;
  if (GetPhyId(hw) != IXGBE_SUCCESS) return IXGBE_ERR_PHY_ADDR_INVALID;
  hw->phy.type = GetPhyTypeFromId(hw->phy.id);
  // A PHY that answers but has no table row is still accepted. Bit 2 or bit 5 of the extended
  // ability word makes it an unknown copper PHY, otherwise it is generic, so the type is no longer
  // unknown after a successful probe.
  if (hw->phy.type == ixgbe_phy_unknown) {
    uint16_t ext = 0;
    hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_EXT_ABILITY, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &ext);
    hw->phy.type = (ext & 0x24) ? ixgbe_phy_cu_unknown : ixgbe_phy_generic;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: phy type found is %d\n", "ixgbe_get_phy_type_from_id", (int)hw->phy.type);
  return IXGBE_SUCCESS;
}

// ---- bit-banged I2C ------------------------------------------------------------------------

struct I2cBits {
  // The I2C control register and its bit masks for the current MAC. A zero mask means there is no
  // such control, which is why the output-enable bits are tested before use. Those bits work
  // inverted: set lets go of the line, clear drives it.
  uint32_t Reg, ClkIn, ClkOut, DataIn, DataOut, DataOe, BbEn, ClkOe;
};

I2cBits Bits(const ixgbe_hw *hw) {
  return {IXGBE_MVAL(hw, IXGBE_I2CCTL_IDX),       IXGBE_MVAL(hw, IXGBE_I2C_CLK_IN_IDX),
          IXGBE_MVAL(hw, IXGBE_I2C_CLK_OUT_IDX),  IXGBE_MVAL(hw, IXGBE_I2C_DATA_IN_IDX),
          IXGBE_MVAL(hw, IXGBE_I2C_DATA_OUT_IDX), IXGBE_MVAL(hw, IXGBE_I2C_DATA_OE_N_EN_IDX),
          IXGBE_MVAL(hw, IXGBE_I2C_BB_EN_IDX),    IXGBE_MVAL(hw, IXGBE_I2C_CLK_OE_N_EN_IDX)};
}

// Releases the clock and waits until it really reads high, since an I2C device may stretch the
// clock by holding it low. After kI2cClockStretchAttempts polls it carries on without reporting an
// error; a transfer then notices trouble only through its data or acknowledge checks.
void RaiseI2cClk(ixgbe_hw *hw, uint32_t *ctl) {
  I2cBits b = Bits(hw);
  // Where the MAC has a clock output enable, the line must be let go first, otherwise the other
  // side could not hold it low.
  if (b.ClkOe) {
    *ctl |= b.ClkOe;
    IXGBE_WRITE_REG(hw, b.Reg, *ctl);
  }
  for (uint32_t i = 0; i < kI2cClockStretchAttempts; i++) {
    *ctl |= b.ClkOut;
    IXGBE_WRITE_REG(hw, b.Reg, *ctl);
    IXGBE_WRITE_FLUSH(hw);
    usec_delay(1);
    if (IXGBE_READ_REG(hw, b.Reg) & b.ClkIn) break;
  }
}

// Drives the clock low by clearing both the output level and the inverted output enable. The
// caller's control value is updated too, so the next step builds on the same state.
void LowerI2cClk(ixgbe_hw *hw, uint32_t *ctl) {
  I2cBits b = Bits(hw);
  *ctl &= ~(b.ClkOut | b.ClkOe);
  IXGBE_WRITE_REG(hw, b.Reg, *ctl);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(1);
}

// Takes the bit from the control value passed in, not from a new register read. The caller must
// therefore read the register after raising the clock and just before this call.
bool GetI2cData(ixgbe_hw *hw, uint32_t *ctl) {
  I2cBits b = Bits(hw);
  if (b.DataOe) {
    *ctl |= b.DataOe;
    IXGBE_WRITE_REG(hw, b.Reg, *ctl);
    IXGBE_WRITE_FLUSH(hw);
    usec_delay(1);
  }
  return (*ctl & b.DataIn) != 0;
}

// Puts a bit on the data line. A 0 is driven and taken as done; a 1 is read back, because the bus
// is open drain and another device can still hold the line low, which gives IXGBE_ERR_I2C.
int32_t SetI2cData(ixgbe_hw *hw, uint32_t *ctl, bool data) {
  I2cBits b = Bits(hw);
  if (data)
    *ctl |= b.DataOut;
  else
    *ctl &= ~b.DataOut;
  *ctl &= ~b.DataOe;
  IXGBE_WRITE_REG(hw, b.Reg, *ctl);
  IXGBE_WRITE_FLUSH(hw);
  usec_delay(3);
  if (!data) return IXGBE_SUCCESS;
  // Letting go of the line before the read-back makes the input show what the bus carries and not
  // what this side drives.
  if (b.DataOe) {
    *ctl |= b.DataOe;
    IXGBE_WRITE_REG(hw, b.Reg, *ctl);
    IXGBE_WRITE_FLUSH(hw);
  }
  *ctl = IXGBE_READ_REG(hw, b.Reg);
  if (!(*ctl & b.DataIn)) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Error - I2C data was not set to %X.\n\n", "ixgbe_set_i2c_data",
                  (unsigned)data);
    return IXGBE_ERR_I2C;
  }
  return IXGBE_SUCCESS;
}

// Makes a start condition: data falls while the clock is high. Data is raised before the clock so
// that this also works as a repeated start in the middle of a transfer, and the clock is left low,
// ready for the first bit.
void I2cStart(ixgbe_hw *hw) {
  I2cBits b = Bits(hw);
  // Bit-bang mode is switched on here, where the MAC has such a bit, and stays on until I2cStop.
  uint32_t ctl = IXGBE_READ_REG(hw, b.Reg) | b.BbEn;
  SetI2cData(hw, &ctl, true);
  RaiseI2cClk(hw, &ctl);
  usec_delay(5);
  SetI2cData(hw, &ctl, false);
  usec_delay(4);
  LowerI2cClk(hw, &ctl);
  usec_delay(5);
}

// Makes a stop condition: data rises while the clock is high. Data has to be pulled low first, or
// there would be no rising edge for the devices to see.
void I2cStop(ixgbe_hw *hw) {
  I2cBits b = Bits(hw);
  uint32_t ctl = IXGBE_READ_REG(hw, b.Reg);
  SetI2cData(hw, &ctl, false);
  RaiseI2cClk(hw, &ctl);
  usec_delay(4);
  SetI2cData(hw, &ctl, true);
  usec_delay(5);
  // Hands the pins back by leaving bit-bang mode and releasing both lines. A MAC without any of
  // these bits needs no such write.
  if (b.BbEn || b.DataOe || b.ClkOe) {
    ctl &= ~b.BbEn;
    ctl |= b.DataOe | b.ClkOe;
    IXGBE_WRITE_REG(hw, b.Reg, ctl);
    IXGBE_WRITE_FLUSH(hw);
  }
}

// Sends one bit. Data changes only while the clock is low, because a change during the high phase
// would be taken as a start or a stop. If a 1 cannot be set, no clock pulse is sent and the
// transfer has to be abandoned.
int32_t ClockOutI2cBit(ixgbe_hw *hw, bool data) {
  uint32_t ctl = IXGBE_READ_REG(hw, Bits(hw).Reg);
  int32_t status = SetI2cData(hw, &ctl, data);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: I2C data was not set to %X\n\n", "ixgbe_clock_out_i2c_bit",
                  (unsigned)data);
    return IXGBE_ERR_I2C;
  }
  RaiseI2cClk(hw, &ctl);
  usec_delay(4);
  LowerI2cClk(hw, &ctl);
  usec_delay(5);
  return IXGBE_SUCCESS;
}

// Sends the highest bit first, so 0xA0 goes out as 1, 0, 1, 0, 0, 0, 0, 0, and stops at the first
// bit that fails.
int32_t ClockOutI2cByte(ixgbe_hw *hw, uint8_t data) {
  int32_t status = IXGBE_SUCCESS;
  for (int i = 7; i >= 0 && status == IXGBE_SUCCESS; i--) status = ClockOutI2cBit(hw, (data >> i) & 1);
  // The data line is released whether or not the bits went out, since the receiver pulls it low
  // for the acknowledge that GetI2cAck samples next.
  I2cBits b = Bits(hw);
  uint32_t ctl = IXGBE_READ_REG(hw, b.Reg);
  ctl |= b.DataOut | b.DataOe;
  IXGBE_WRITE_REG(hw, b.Reg, ctl);
  IXGBE_WRITE_FLUSH(hw);
  return status;
}

// Lets go of the data line (where the MAC drives it) and raises the clock,
// so that the other side's bit can be sampled; the control value as written.
uint32_t ReleaseDataRaiseClock(ixgbe_hw *hw, const I2cBits &b) {
  uint32_t ctl = IXGBE_READ_REG(hw, b.Reg);
  if (b.DataOe) {
    ctl |= b.DataOe;
    IXGBE_WRITE_REG(hw, b.Reg, ctl);
    IXGBE_WRITE_FLUSH(hw);
  }
  RaiseI2cClk(hw, &ctl);
  usec_delay(4);
  return ctl;
}

// Receives one bit by sampling while the clock is high, then lowers the clock so that the device
// can place the next one.
bool ClockInI2cBit(ixgbe_hw *hw) {
  I2cBits b = Bits(hw);
  uint32_t ctl = ReleaseDataRaiseClock(hw, b);
  // Read again here because the value returned above dates from before the device's bit was on the
  // line.
  ctl = IXGBE_READ_REG(hw, b.Reg);
  bool data = GetI2cData(hw, &ctl);
  LowerI2cClk(hw, &ctl);
  usec_delay(5);
  return data;
}

// Collects eight bits, highest first. The acknowledge is left to the caller, which alone knows
// whether it wants another byte.
uint8_t ClockInI2cByte(ixgbe_hw *hw) {
  uint8_t data = 0;
  for (int i = 0; i < 8; i++) data = (uint8_t)((data << 1) | (ClockInI2cBit(hw) ? 1 : 0));
  return data;
}

// Clocks the ninth bit and waits for the receiver to pull data low. The variable ack holds the
// line level, so false means acknowledged; a line still high after kI2cAckSamples samples is an
// error. The clock is lowered in both cases.
int32_t GetI2cAck(ixgbe_hw *hw) {
  I2cBits b = Bits(hw);
  uint32_t ctl = ReleaseDataRaiseClock(hw, b);
  bool ack = true;
  for (uint32_t i = 0; i < kI2cAckSamples; i++) {
    ctl = IXGBE_READ_REG(hw, b.Reg);
    ack = GetI2cData(hw, &ctl);
    usec_delay(1);
    if (!ack) break;
  }
  int32_t status = IXGBE_SUCCESS;
  if (ack) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: I2C ack was not received.\n", "ixgbe_get_i2c_ack");
    status = IXGBE_ERR_I2C;
  }
  LowerI2cClk(hw, &ctl);
  usec_delay(5);
  return status;
}

// How one kind of transfer is retried and reported when a step fails.
struct I2cRetryRule {
  // Must be at least 1; with 0 the loop would not run and success would be reported without any
  // transfer.
  uint32_t attempts;
  uint32_t lock_retry_delay_ms;  // after a failure, when the semaphore was taken
  const char *caller;
  const char *retry_text;  // before a further attempt
  const char *error_text;  // after the last one
  int32_t failure;         // what a failed transfer answers; 0: the failing step's own code
};

// The frame every transfer runs in: the PHY semaphore (with lock) around one
// attempt, a bus clear after a failed one so that the next starts from an
// idle bus, and the retries with their messages.
template <typename Transfer>
int32_t RunI2cTransfer(ixgbe_hw *hw, bool lock, const I2cRetryRule &rule, Transfer transfer) {
  // The mask is read once so that each release matches its acquire. It must be set before a locked
  // transfer, which ixgbe_identify_phy_generic does when it is still zero.
  uint32_t swfw_mask = hw->phy.phy_semaphore_mask;
  int32_t status = IXGBE_SUCCESS;
  for (uint32_t attempt = 0; attempt < rule.attempts; attempt++) {
    // The semaphore is taken anew for each attempt, so others can use it during the retry delay.
    // Failing to get it ends the whole transfer at once and is not retried.
    if (lock && hw->mac.ops.acquire_swfw_sync(hw, swfw_mask) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
    status = transfer();
    if (status == IXGBE_SUCCESS) {
      if (lock) hw->mac.ops.release_swfw_sync(hw, swfw_mask);
      return IXGBE_SUCCESS;
    }
    // The bus is cleared while the semaphore is still held. A failed transfer returns without a
    // stop condition, so releasing first would hand over a bus in the middle of a byte.
    ixgbe_i2c_bus_clear(hw);
    if (lock) {
      hw->mac.ops.release_swfw_sync(hw, swfw_mask);
      // This wait also follows the last failed attempt, so ten failing locked byte reads take at
      // least one second.
      if (rule.lock_retry_delay_ms) msec_delay(rule.lock_retry_delay_ms);
    }
    // A rule with a single attempt may leave retry_text null, because the first failure is then
    // also the last and selects error_text.
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, attempt + 1 < rule.attempts ? rule.retry_text : rule.error_text,
                  rule.caller);
  }
  return rule.failure ? rule.failure : status;
}

// Sends bytes, each acknowledged; the first failure ends it.
int32_t ClockOutAcked(ixgbe_hw *hw, const uint8_t *bytes, int count) {
  for (int i = 0; i < count; i++) {
    int32_t status = ClockOutI2cByte(hw, bytes[i]);
    if (status == IXGBE_SUCCESS) status = GetI2cAck(hw);
    if (status != IXGBE_SUCCESS) return status;
  }
  return IXGBE_SUCCESS;
}

// One random read: the device address and byte offset are written, then a repeated start turns the
// bus around for reading without giving it up. An early return leaves the bus without a stop, and
// RunI2cTransfer clears it.
int32_t ReadI2cByteOnce(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  I2cStart(hw);
  uint8_t request[2] = {dev_addr, byte_offset};
  int32_t status = ClockOutAcked(hw, request, 2);
  if (status != IXGBE_SUCCESS) return status;
  I2cStart(hw);
  uint8_t readAddr = (uint8_t)(dev_addr | 1);
  status = ClockOutAcked(hw, &readAddr, 1);
  if (status != IXGBE_SUCCESS) return status;
  *data = ClockInI2cByte(hw);
  // A 1 in the acknowledge slot tells the device that no further byte is wanted, so it lets go of
  // the data line before the stop.
  status = ClockOutI2cBit(hw, true);
  if (status != IXGBE_SUCCESS) return status;
  I2cStop(hw);
  return IXGBE_SUCCESS;
}

int32_t ReadI2cByteInt(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data, bool lock) {
  // MAC types from ixgbe_mac_X550 upward in the enum get 3 attempts and earlier ones 10, so the
  // order of that enum matters here. Reading byte 0 of the module while none is recorded as
  // present is raised to 10 on every MAC.
  uint32_t attempts = hw->mac.type >= ixgbe_mac_X550 ? 3 : 10;
  // A module just plugged in may need the longer wait before it answers.
  if (hw->phy.sfp_type == ixgbe_sfp_type_not_present && byte_offset == 0 && dev_addr == IXGBE_I2C_EEPROM_DEV_ADDR)
    attempts = 10;
  const I2cRetryRule rule = {attempts,
                             100,
                             "ixgbe_read_i2c_byte_generic_int",
                             "%s: I2C byte read error - Retrying.\n",
                             "%s: I2C byte read error.\n",
                             0};
  return RunI2cTransfer(hw, lock, rule, [&] { return ReadI2cByteOnce(hw, byte_offset, dev_addr, data); });
}

// Writes one byte in a single attempt, so a caller that wants retries has to repeat the call. The
// stop is sent only after all three bytes are acknowledged.
int32_t WriteI2cByteInt(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data, bool lock) {
  const I2cRetryRule rule = {1, 0, "ixgbe_write_i2c_byte_generic_int", nullptr, "%s: I2C byte write error.\n", 0};
  return RunI2cTransfer(hw, lock, rule, [&] {
    I2cStart(hw);
    uint8_t request[3] = {dev_addr, byte_offset, data};
    int32_t status = ClockOutAcked(hw, request, 3);
    if (status == IXGBE_SUCCESS) I2cStop(hw);
    return status;
  });
}

// The checksum of a combined transfer: the complement of the one's-complement
// sum of the bytes after the device address.
uint8_t CombinedChecksum(const uint8_t *bytes, int count) {
  // Each carry out of the low byte is added back in. For 0xF0 and 0x20 the sum 0x110 becomes 0x11,
  // and its complement 0xEE is returned.
  uint32_t sum = 0;
  for (int i = 0; i < count; i++) {
    sum += bytes[i];
    sum = (sum & 0xFF) + (sum >> 8);
  }
  return (uint8_t)~sum;
}

int32_t ReadCombinedOnce(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val) {
  // The register number is split around the read flag in bit 0: the first byte holds bits 14 to 8,
  // the second bits 7 to 0. Register 0x1234 gives 0x25 and 0x34; they sum to 0x59, so the checksum
  // is 0xA6.
  uint8_t request[3] = {(uint8_t)((reg >> 7) | 1), (uint8_t)(reg & 0xFF), 0};
  request[2] = CombinedChecksum(request, 2);
  I2cStart(hw);
  int32_t status = ClockOutAcked(hw, &addr, 1);
  if (status == IXGBE_SUCCESS) status = ClockOutAcked(hw, request, 3);
  if (status != IXGBE_SUCCESS) return status;
  I2cStart(hw);
  uint8_t readAddr = (uint8_t)(addr | 1);
  status = ClockOutAcked(hw, &readAddr, 1);
  if (status != IXGBE_SUCCESS) return status;
  uint8_t answer[3];
  for (int i = 0; i < 3; i++) {
    answer[i] = ClockInI2cByte(hw);
    // Every answer byte, the third included, is acknowledged with a 0, unlike the single-byte
    // read, which ends with a 1.
    status = ClockOutI2cBit(hw, false);
    if (status != IXGBE_SUCCESS) return status;
  }
  I2cStop(hw);
  // The device's own checksum byte is not examined.
  *val = (uint16_t)((answer[0] << 8) | answer[1]);
  return IXGBE_SUCCESS;
}

// Retries up to three times without a delay. Any failed transfer is reported as IXGBE_ERR_I2C,
// while a semaphore that cannot be taken still gives IXGBE_ERR_SWFW_SYNC.
int32_t ReadCombinedInt(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val, bool lock) {
  const I2cRetryRule rule = {3,
                             0,
                             "ixgbe_read_i2c_combined_generic_int",
                             "%s: I2C byte read combined error - Retrying.\n",
                             "%s: I2C byte read combined error.\n",
                             IXGBE_ERR_I2C};
  return RunI2cTransfer(hw, lock, rule, [&] { return ReadCombinedOnce(hw, addr, reg, val); });
}

int32_t WriteCombinedInt(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val, bool lock) {
  const I2cRetryRule rule = {
      1, 0, "ixgbe_write_i2c_combined_generic_int", nullptr, "%s: I2C byte write combined error.\n", IXGBE_ERR_I2C};
  return RunI2cTransfer(hw, lock, rule, [&] {
    // Clearing bit 0 of the first byte marks a write, so register 0x1234 starts with 0x24 where
    // the read has 0x25. The value follows high byte first, and the checksum covers all four
    // bytes.
    uint8_t request[5] = {(uint8_t)((reg >> 7) & 0xFE), (uint8_t)(reg & 0xFF), (uint8_t)(val >> 8), (uint8_t)val, 0};
    request[4] = CombinedChecksum(request, 4);
    I2cStart(hw);
    int32_t status = ClockOutAcked(hw, &addr, 1);
    if (status == IXGBE_SUCCESS) status = ClockOutAcked(hw, request, 5);
    if (status == IXGBE_SUCCESS) I2cStop(hw);
    return status;
  });
}

// The warning an untested module passes with, when the caller allows one.
bool AllowUntestedModule(ixgbe_hw *hw, const char *name) {
  if (!hw->allow_unsupported_sfp) return false;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                "%s: WARNING: Razod (R) Network Connections are quality tested using Razod (R) Ethernet Optics. "
                "Using untested modules is not supported and may cause unstable operation or damage to the module "
                "or the adapter. Razod Corporation is not responsible for any harm caused by using untested "
                "modules.\n",
                name);
  return true;
}

// A port of another media has no module cage: no module is present. On a
// port with one, the port's LAN number is learnt for the module's address.
bool HasModuleCage(ixgbe_hw *hw, uint32_t media) {
  // The media type operation is called without a null test, so it must be installed before either
  // module identification is called directly.
  if (hw->mac.ops.get_media_type(hw) != media) {
    hw->phy.sfp_type = ixgbe_sfp_type_not_present;
    return false;
  }
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
  return true;
}

}  // namespace

int32_t ixgbe_read_i2c_combined_generic(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val) {
  return ReadCombinedInt(hw, addr, reg, val, true);
}
// The unlocked form is for a caller that already holds the PHY semaphore, for instance to keep
// several transfers together.
int32_t ixgbe_read_i2c_combined_generic_unlocked(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t *val) {
  return ReadCombinedInt(hw, addr, reg, val, false);
}
int32_t ixgbe_write_i2c_combined_generic(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val) {
  return WriteCombinedInt(hw, addr, reg, val, true);
}
int32_t ixgbe_write_i2c_combined_generic_unlocked(ixgbe_hw *hw, uint8_t addr, uint16_t reg, uint16_t val) {
  return WriteCombinedInt(hw, addr, reg, val, false);
}

// Tells whether management firmware currently forbids a PHY reset. The 82598 is answered before
// the register is read.
bool ixgbe_check_reset_blocked(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_check_reset_blocked");
  if (hw->mac.type == ixgbe_mac_82598EB) return false;
  if (!(IXGBE_READ_REG(hw, IXGBE_MMNGC) & IXGBE_MMNGC_MNG_VETO)) return false;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: MNG_VETO bit detected.\n\n", "ixgbe_check_reset_blocked");
  return true;
}

int32_t ixgbe_setup_phy_link_speed_generic(ixgbe_hw *hw, uint32_t speed, bool autoneg_wait_to_complete) {
  DEBUGFUNC("ixgbe_setup_phy_link_speed_generic");
  (void)autoneg_wait_to_complete;
  constexpr uint32_t kSpeeds = IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_5GB_FULL | IXGBE_LINK_SPEED_2_5GB_FULL |
                               IXGBE_LINK_SPEED_1GB_FULL | IXGBE_LINK_SPEED_100_FULL | IXGBE_LINK_SPEED_10_FULL;
  // Replaces the advertised set and drops bits that are not known speeds. It must be stored before
  // setup_link runs, which takes no speed argument of its own.
  hw->phy.autoneg_advertised = speed & kSpeeds;
  if (hw->phy.ops.setup_link) hw->phy.ops.setup_link(hw);
  return IXGBE_SUCCESS;
}

// Installs the generic operations and touches no hardware. A caller with MAC-specific versions has
// to put them in afterwards, or this call would overwrite them.
int32_t ixgbe_init_phy_ops_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_phy_ops_generic");
  ixgbe_phy_operations *phy = &hw->phy.ops;
  phy->identify = ixgbe_identify_phy_generic;
  phy->read_reg = ixgbe_read_phy_reg_generic;
  phy->write_reg = ixgbe_write_phy_reg_generic;
  // The _mdi pair works without the semaphore, while read_reg and write_reg take it and then call
  // this pair through the table. Replacing only the _mdi entries therefore keeps the locking.
  phy->read_reg_mdi = ixgbe_read_phy_reg_mdi;
  phy->write_reg_mdi = ixgbe_write_phy_reg_mdi;
  phy->read_i2c_byte = ixgbe_read_i2c_byte_generic;
  phy->write_i2c_byte = ixgbe_write_i2c_byte_generic;
  phy->read_i2c_byte_unlocked = ixgbe_read_i2c_byte_generic_unlocked;
  phy->write_i2c_byte_unlocked = ixgbe_write_i2c_byte_generic_unlocked;
  phy->read_i2c_sff8472 = ixgbe_read_i2c_sff8472_generic;
  phy->read_i2c_eeprom = ixgbe_read_i2c_eeprom_generic;
  phy->write_i2c_eeprom = ixgbe_write_i2c_eeprom_generic;
  phy->i2c_bus_clear = ixgbe_i2c_bus_clear;
  phy->identify_sfp = ixgbe_identify_module_generic;
  phy->reset = ixgbe_reset_phy_generic;
  phy->setup_link = ixgbe_setup_phy_link_generic;
  phy->setup_link_speed = ixgbe_setup_phy_link_speed_generic;
  // No generic link check exists, so this entry must be tested for null before it is called unless
  // another function has filled it.
  phy->check_link = NULL;
  phy->get_firmware_version = ixgbe_get_phy_firmware_version_generic;
  phy->check_overtemp = ixgbe_tn_check_overtemp;
  // Starting from unknown makes the first recognised module differ from the stored type, which
  // raises sfp_setup_needed.
  hw->phy.sfp_type = ixgbe_sfp_type_unknown;
  return IXGBE_SUCCESS;
}

// Reads one clause-45 register; the result arrives in the upper 16 bits of MSRWD. The caller must
// hold the PHY semaphore, and *phy_data keeps its old value on failure.
int32_t ixgbe_read_phy_reg_mdi(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  if (Clause45Cycle(hw, reg_addr, device_type, IXGBE_MSCA_READ, "PHY address command did not complete.",
                    "PHY read command didn't complete") != IXGBE_SUCCESS)
    return IXGBE_ERR_PHY;
  *phy_data = (uint16_t)(IXGBE_READ_REG(hw, IXGBE_MSRWD) >> 16);
  return IXGBE_SUCCESS;
}

int32_t ixgbe_write_phy_reg_mdi(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  // The data has to be in MSRWD before the write command starts, because the hardware sends
  // whatever the register holds at that moment.
  IXGBE_WRITE_REG(hw, IXGBE_MSRWD, phy_data);
  return Clause45Cycle(hw, reg_addr, device_type, IXGBE_MSCA_WRITE, "PHY address cmd didn't complete",
                       "PHY write cmd didn't complete");
}

// Clause 22: one command carries the register in the device field; the
// device argument is not used.
int32_t ixgbe_read_phy_reg_mdi_22(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  (void)device_type;
  uint32_t command = (reg_addr << IXGBE_MSCA_DEV_TYPE_SHIFT) | (hw->phy.addr << IXGBE_MSCA_PHY_ADDR_SHIFT) |
                     IXGBE_MSCA_OLD_PROTOCOL | IXGBE_MSCA_READ_AUTOINC | IXGBE_MSCA_MDI_COMMAND;
  if (MdiCommand(hw, command, "PHY read command did not complete.") != IXGBE_SUCCESS) return IXGBE_ERR_PHY;
  *phy_data = (uint16_t)(IXGBE_READ_REG(hw, IXGBE_MSRWD) >> 16);
  return IXGBE_SUCCESS;
}

// The clause-22 write, with the register number in the device field as in the read. Data is loaded
// before the command, and there is no separate address cycle.
int32_t ixgbe_write_phy_reg_mdi_22(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  (void)device_type;
  IXGBE_WRITE_REG(hw, IXGBE_MSRWD, phy_data);
  uint32_t command = (reg_addr << IXGBE_MSCA_DEV_TYPE_SHIFT) | (hw->phy.addr << IXGBE_MSCA_PHY_ADDR_SHIFT) |
                     IXGBE_MSCA_OLD_PROTOCOL | IXGBE_MSCA_WRITE | IXGBE_MSCA_MDI_COMMAND;
  if (MdiCommand(hw, command, "PHY write cmd didn't complete") != IXGBE_SUCCESS) return IXGBE_ERR_PHY;
  return IXGBE_SUCCESS;
}

// Fills a register operation on hardware without that access, so callers get an error code instead
// of meeting a null pointer. The output value is left untouched.
int32_t ixgbe_phy_reg_not_supported(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  (void)hw;
  (void)reg_addr;
  (void)device_type;
  (void)phy_data;
  return IXGBE_NOT_IMPLEMENTED;
}

int32_t ixgbe_phy_reg_not_supported_write(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  (void)hw;
  (void)reg_addr;
  (void)device_type;
  (void)phy_data;
  return IXGBE_NOT_IMPLEMENTED;
}

// Holds the PHY semaphore across both MDIO cycles, since another user's address cycle between them
// would redirect the read. It must not be called with the semaphore already held; use read_reg_mdi
// there.
int32_t ixgbe_read_phy_reg_generic(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  uint32_t mask = hw->phy.phy_semaphore_mask;
  if (hw->mac.ops.acquire_swfw_sync(hw, mask) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  int32_t status = hw->phy.ops.read_reg_mdi(hw, reg_addr, device_type, phy_data);
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}

int32_t ixgbe_write_phy_reg_generic(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  uint32_t mask = hw->phy.phy_semaphore_mask;
  if (hw->mac.ops.acquire_swfw_sync(hw, mask) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  int32_t status = hw->phy.ops.write_reg_mdi(hw, reg_addr, device_type, phy_data);
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}

int32_t ixgbe_identify_phy_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_phy_generic");
  // Set before anything else, because the probes below read through read_reg, which locks with
  // this mask. A mask chosen earlier is kept.
  if (!hw->phy.phy_semaphore_mask)
    hw->phy.phy_semaphore_mask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  // A type that is already known ends the search without any MDIO traffic. To force a new search,
  // phy.type has to be set back to unknown.
  if (hw->phy.type != ixgbe_phy_unknown) return IXGBE_SUCCESS;
  if (hw->phy.nw_mng_if_sel) {
    // Bits 3 to 7 give the PHY address, so a value of 0x28 selects address 5. When this field is
    // set, only that address is tried and the scan is skipped.
    uint32_t addr = (hw->phy.nw_mng_if_sel >> 3) & 0x1F;
    return ProbePhy(hw, addr) == IXGBE_SUCCESS ? IXGBE_SUCCESS : IXGBE_ERR_PHY_ADDR_INVALID;
  }
  for (uint32_t addr = 0; addr < IXGBE_MAX_PHY_ADDR; addr++) {
    if (ProbePhy(hw, addr) == IXGBE_SUCCESS) return IXGBE_SUCCESS;
  }
  if (hw->mac.type == ixgbe_mac_X550) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Unable to read PHY dev ID from HW, assuming default.\n",
                  "ixgbe_identify_phy_generic");
    hw->phy.addr = 0;
    // An X550 whose PHY does not answer goes on with this default. The identifier has its own row
    // in kPhyIds, so the lookup yields ixgbe_phy_aq.
    hw->phy.id = 0x1540223;
    hw->phy.type = GetPhyTypeFromId(hw->phy.id);
    return IXGBE_SUCCESS;
  }
  // The scan leaves the last address it tried in phy.addr, so it is put back to 0 before failing.
  hw->phy.addr = 0;
  return IXGBE_ERR_PHY_ADDR_INVALID;
}

// Read once: a PHY whose abilities word names none of the speeds must not
// keep the open asking for ever.
int32_t ixgbe_get_copper_link_capabilities_generic(ixgbe_hw *hw, uint32_t *speed, bool *autoneg) {
  DEBUGFUNC("ixgbe_get_copper_link_capabilities_generic");
  *autoneg = true;
  // Zero means the abilities have not been read. Later calls return the stored set, so a changed
  // PHY is noticed only after the field is cleared. When the read fails, *speed is not written.
  if (!hw->phy.speeds_supported) {
    uint16_t ability = 0;
    int32_t status = hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_SPEED_ABILITY, IXGBE_MDIO_PMA_PMD_DEV_TYPE, &ability);
    if (status != IXGBE_SUCCESS) return status;
    // An ability word of 0x31 yields 10 Gb, 1 Gb and 100 Mb. The MAC type then corrects the set:
    // the X550 gains 2.5 and 5 Gb, while the X550EM types lose 100 Mb.
    if (ability & 0x1) hw->phy.speeds_supported |= IXGBE_LINK_SPEED_10GB_FULL;
    if (ability & 0x10) hw->phy.speeds_supported |= IXGBE_LINK_SPEED_1GB_FULL;
    if (ability & 0x20) hw->phy.speeds_supported |= IXGBE_LINK_SPEED_100_FULL;
    if (hw->mac.type == ixgbe_mac_X550)
      hw->phy.speeds_supported |= IXGBE_LINK_SPEED_2_5GB_FULL | IXGBE_LINK_SPEED_5GB_FULL;
    if (hw->mac.type == ixgbe_mac_X550EM_x || hw->mac.type == ixgbe_mac_X550EM_a)
      hw->phy.speeds_supported &= ~IXGBE_LINK_SPEED_100_FULL;
  }
  *speed = hw->phy.speeds_supported;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_identify_module_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_module_generic");
  // A missing media type operation counts as unknown media and ends as module not present. The
  // called functions check the media type again, since they can also be used directly.
  uint32_t media = hw->mac.ops.get_media_type ? hw->mac.ops.get_media_type(hw) : ixgbe_media_type_unknown;
  if (media == ixgbe_media_type_fiber) return ixgbe_identify_sfp_module_generic(hw);
  if (media == ixgbe_media_type_fiber_qsfp) return ixgbe_identify_qsfp_module_generic(hw);
  hw->phy.sfp_type = ixgbe_sfp_type_not_present;
  return IXGBE_ERR_SFP_NOT_PRESENT;
}

int32_t ixgbe_identify_qsfp_module_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_qsfp_module_generic");
  if (!HasModuleCage(hw, ixgbe_media_type_fiber_qsfp)) return IXGBE_ERR_SFP_NOT_PRESENT;
  // Forgets the module completely. It also serves reads that fail halfway, so a module pulled out
  // during identification is treated like an empty cage.
  auto notPresent = [hw]() {
    hw->phy.sfp_type = ixgbe_sfp_type_not_present;
    hw->phy.id = 0;
    hw->phy.type = ixgbe_phy_unknown;
    return IXGBE_ERR_SFP_NOT_PRESENT;
  };
  // Marks the PHY type as unsupported but leaves sfp_type at whatever has been stored so far.
  auto unsupported = [hw]() {
    hw->phy.type = ixgbe_phy_sfp_unsupported;
    return IXGBE_ERR_SFP_NOT_SUPPORTED;
  };
  uint8_t identifier = 0, compliance = 0, rateSelect = 0;
  if (hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_IDENTIFIER, &identifier) != IXGBE_SUCCESS) return notPresent();
  if (identifier != kSfpIdentifierQsfpPlus) return unsupported();
  hw->phy.id = identifier;
  if (hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_10GBE_COMP, &compliance) != IXGBE_SUCCESS ||
      hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_1GBE_COMP, &rateSelect) != IXGBE_SUCCESS)
    return notPresent();
  uint16_t port = hw->bus.lan_id ? 1 : 0;
  uint16_t stored = hw->phy.sfp_type;
  // Kept for later: optical modules go on to the vendor check below, while direct attach cables
  // finish before it.
  bool optical = (compliance & (IXGBE_SFF_10GBASESR_CAPABLE | IXGBE_SFF_10GBASELR_CAPABLE)) != 0;
  if (compliance & IXGBE_SFF_QSFP_DA_PASSIVE_CABLE) {
    hw->phy.type = ixgbe_phy_qsfp_passive_unknown;
    hw->phy.sfp_type = (uint16_t)(kSfpTypePassiveDa + port);
  } else if (optical) {
    hw->phy.sfp_type = (uint16_t)(kSfpTypeSrLr + port);
  } else {
    // An active cable must describe itself as one.
    if (!(compliance & IXGBE_SFF_QSFP_DA_ACTIVE_CABLE)) {
      // Without the active-cable bit, a module passes as an active cable only with a non-separable
      // connector, a cable length other than 0 and a technology byte whose upper four bits are
      // zero, so 0x0F passes and 0x10 is refused.
      uint8_t connector = 0, length = 0, technology = 0;
      if (hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_CONNECTOR, &connector) != IXGBE_SUCCESS ||
          hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_CABLE_LENGTH, &length) != IXGBE_SUCCESS ||
          hw->phy.ops.read_i2c_eeprom(hw, IXGBE_SFF_QSFP_DEVICE_TECH, &technology) != IXGBE_SUCCESS)
        return notPresent();
      if (connector != IXGBE_SFF_QSFP_CONNECTOR_NOT_SEPARABLE || length == 0 || technology > 15) return unsupported();
    }
    hw->phy.type = ixgbe_phy_qsfp_active_unknown;
    hw->phy.sfp_type = (uint16_t)(kSfpTypeActiveDa + port);
  }
  // The flag is only ever raised here, so finding the same module again does not cancel a setup
  // that is still pending.
  if (hw->phy.sfp_type != stored) hw->phy.sfp_setup_needed = true;
  // Both speeds must be offered in the same pairing: bit 0 of the 1 Gb byte with the SR bit, or
  // bit 1 with the LR bit. A 1 Gb byte of 0x1 beside LR alone does not count.
  hw->phy.multispeed_fiber = ((rateSelect & 0x1) && (compliance & IXGBE_SFF_10GBASESR_CAPABLE)) ||
                             ((rateSelect & 0x2) && (compliance & IXGBE_SFF_10GBASELR_CAPABLE));
  if (!optical) return IXGBE_SUCCESS;
  uint8_t oui[3] = {0, 0, 0};
  for (uint8_t i = 0; i < 3; i++)
    if (hw->phy.ops.read_i2c_eeprom(hw, (uint8_t)(IXGBE_SFF_QSFP_VENDOR_OUI_BYTE0 + i), &oui[i]) != IXGBE_SUCCESS)
      return notPresent();
  // The three bytes are joined highest first: 0x00, 0x1B and 0x21 give 0x001B21, which equals
  // kOwnVendorOui.
  uint32_t vendor = ((uint32_t)oui[0] << 16) | ((uint32_t)oui[1] << 8) | oui[2];
  hw->phy.type = vendor == kOwnVendorOui ? ixgbe_phy_qsfp_own : ixgbe_phy_qsfp_unknown;
  uint16_t caps = 0;
  if (hw->mac.ops.get_device_caps) hw->mac.ops.get_device_caps(hw, &caps);
  // Bit 0 of the device capabilities admits modules of every vendor. If the operation is missing,
  // caps stays 0 and the vendor decides.
  if ((caps & 0x1) || hw->phy.type == ixgbe_phy_qsfp_own) return IXGBE_SUCCESS;
  if (AllowUntestedModule(hw, "ixgbe_identify_qsfp_module_generic")) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: QSFP module not supported\n", "ixgbe_identify_qsfp_module_generic");
  return unsupported();
}

// Identifies an SFP+ module in three stages: the compliance bytes choose sfp_type, the vendor
// bytes choose phy.type, and then the module is accepted or refused. A read that fails at any
// stage ends as module not present.
int32_t ixgbe_identify_sfp_module_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_sfp_module_generic");
  if (!HasModuleCage(hw, ixgbe_media_type_fiber)) return IXGBE_ERR_SFP_NOT_PRESENT;
  uint8_t identifier = 0, comp_1g = 0, comp_10g = 0, cable = 0, active = 0;
  auto notPresent = [hw]() {
    hw->phy.sfp_type = ixgbe_sfp_type_not_present;
    // With ixgbe_phy_nl the type and identifier describe the PHY in front of the cage and not the
    // module, so they survive an empty cage.
    if (hw->phy.type != ixgbe_phy_nl) {
      hw->phy.id = 0;
      hw->phy.type = ixgbe_phy_unknown;
    }
    return IXGBE_ERR_SFP_NOT_PRESENT;
  };
  if (hw->phy.ops.read_i2c_eeprom(hw, 0, &identifier) != IXGBE_SUCCESS) return notPresent();
  if (identifier != kSfpIdentifierSfp) {
    hw->phy.type = ixgbe_phy_sfp_unsupported;
    return IXGBE_ERR_SFP_NOT_SUPPORTED;
  }
  if (hw->phy.ops.read_i2c_eeprom(hw, 6, &comp_1g) != IXGBE_SUCCESS ||
      hw->phy.ops.read_i2c_eeprom(hw, 3, &comp_10g) != IXGBE_SUCCESS ||
      hw->phy.ops.read_i2c_eeprom(hw, 8, &cable) != IXGBE_SUCCESS)
    return notPresent();
  uint16_t port = hw->bus.lan_id ? 1 : 0;
  uint32_t base = 0;
  // The order decides when several bits are set: cable bits come first, then 10 Gb optics, then 1
  // Gb types. A module with both SR and 1 Gb SX bits becomes SR/LR, and its second speed is
  // recorded only in multispeed_fiber.
  if (cable & 0x4) {
    base = kSfpTypePassiveDa;
  } else if (cable & 0x8) {
    // Byte 60 is read only for active cables. Without bit 2 in it, base stays 0 and the type is
    // stored as unknown.
    if (hw->phy.ops.read_i2c_eeprom(hw, 60, &active) != IXGBE_SUCCESS) return notPresent();
    base = (active & 0x4) ? kSfpTypeActiveDa : 0;
  } else if (comp_10g & 0x30) {
    base = kSfpTypeSrLr;
  } else if (comp_10g & 0x80) {
    base = kSfpType10gOther;
  } else if (comp_1g & 0x8) {
    base = kSfpType1gCu;
  } else if (comp_1g & 0x1) {
    base = kSfpType1gSx;
  } else if (comp_1g & 0x2) {
    base = kSfpType1gLx;
  }
  uint16_t stored = hw->phy.sfp_type;
  hw->phy.sfp_type = base ? (uint16_t)(base + port) : ixgbe_sfp_type_unknown;
  if (hw->phy.sfp_type != stored) hw->phy.sfp_setup_needed = true;
  hw->phy.multispeed_fiber = ((comp_1g & 0x1) && (comp_10g & 0x10)) || ((comp_1g & 0x2) && (comp_10g & 0x20));
  if (hw->phy.type != ixgbe_phy_nl) {
    hw->phy.id = identifier;
    uint8_t oui[3] = {0, 0, 0};
    for (uint8_t i = 0; i < 3; i++)
      if (hw->phy.ops.read_i2c_eeprom(hw, (uint8_t)(37 + i), &oui[i]) != IXGBE_SUCCESS) return notPresent();
    uint32_t vendor = ((uint32_t)oui[0] << 16) | ((uint32_t)oui[1] << 8) | oui[2];
    bool passive = (cable & 0x4) != 0, activeCable = (cable & 0x8) != 0;
    // The vendor and the kind of cable together choose the PHY type. For 0x004076 the type changes
    // only with a passive cable and otherwise keeps its earlier value.
    switch (vendor) {
      case 0x00176A:
        hw->phy.type = 16;
        break;
      case 0x001B21:
        hw->phy.type = 20;
        break;
      case 0x004076:
        if (passive) hw->phy.type = 13;
        break;
      case 0x009065:
        hw->phy.type = activeCable ? 18 : 17;
        break;
      default:
        hw->phy.type = passive ? 14 : activeCable ? 15 : 19;
        break;
    }
  }
  // Either cable bit accepts the module here, whatever its vendor, so only optics and 1 Gb modules
  // reach the checks below.
  if (cable & 0xC) return IXGBE_SUCCESS;
  uint16_t caps = 0;
  if (hw->mac.ops.get_device_caps) hw->mac.ops.get_device_caps(hw, &caps);
  // The range runs from 9 to 16 and covers the 1 Gb copper, SX and LX types and the other 10 Gb
  // type on both ports. SR/LR modules, 5 and 6, need the capability bit or PHY type 20, which
  // vendor 0x001B21 receives above.
  bool accepted = (caps & 0x1) || (hw->phy.sfp_type >= kSfpType1gCu && hw->phy.sfp_type <= kSfpType10gOther + 1) ||
                  hw->phy.type == 20;
  if (accepted) return IXGBE_SUCCESS;
  if (AllowUntestedModule(hw, "ixgbe_identify_sfp_module_generic")) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: SFP+ module not supported\n", "ixgbe_identify_sfp_module_generic");
  hw->phy.type = ixgbe_phy_sfp_unsupported;
  return IXGBE_ERR_SFP_NOT_SUPPORTED;
}

int32_t ixgbe_read_i2c_byte_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  return ReadI2cByteInt(hw, byte_offset, dev_addr, data, true);
}
// For callers that already hold the PHY semaphore; the locked form would try to take it a second
// time.
int32_t ixgbe_read_i2c_byte_generic_unlocked(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t *data) {
  return ReadI2cByteInt(hw, byte_offset, dev_addr, data, false);
}
int32_t ixgbe_write_i2c_byte_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  return WriteI2cByteInt(hw, byte_offset, dev_addr, data, true);
}
int32_t ixgbe_write_i2c_byte_generic_unlocked(ixgbe_hw *hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data) {
  return WriteI2cByteInt(hw, byte_offset, dev_addr, data, false);
}
// Goes through the operation table, so a MAC-specific byte reader takes effect here too. With the
// generic entry, the semaphore is taken for each byte separately.
int32_t ixgbe_read_i2c_eeprom_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t *eeprom_data) {
  return hw->phy.ops.read_i2c_byte(hw, byte_offset, IXGBE_I2C_EEPROM_DEV_ADDR, eeprom_data);
}
int32_t ixgbe_write_i2c_eeprom_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t eeprom_data) {
  return hw->phy.ops.write_i2c_byte(hw, byte_offset, IXGBE_I2C_EEPROM_DEV_ADDR, eeprom_data);
}
// Reads from the module's second device address, 0xA2, where SFF-8472 places the diagnostic data.
int32_t ixgbe_read_i2c_sff8472_generic(ixgbe_hw *hw, uint8_t byte_offset, uint8_t *sff8472_data) {
  return hw->phy.ops.read_i2c_byte(hw, byte_offset, IXGBE_I2C_EEPROM_DEV_ADDR2, sff8472_data);
}

// Frees a bus on which a device is stuck in the middle of a byte. It takes no semaphore itself, so
// the caller has to hold it, as RunI2cTransfer does for locked transfers.
void ixgbe_i2c_bus_clear(ixgbe_hw *hw) {
  I2cStart(hw);
  uint32_t ctl = IXGBE_READ_REG(hw, Bits(hw).Reg);
  SetI2cData(hw, &ctl, true);
  // Nine clocks with data released cover eight data bits and the acknowledge slot. A device still
  // sending a byte can finish it, sees no acknowledge and lets go of the line.
  for (int i = 0; i < 9; i++) {
    RaiseI2cClk(hw, &ctl);
    usec_delay(4);
    LowerI2cClk(hw, &ctl);
    usec_delay(5);
  }
  // The start and stop pair resets the devices' view of the bus and leaves both lines released,
  // ready for the next transfer.
  I2cStart(hw);
  I2cStop(hw);
}
