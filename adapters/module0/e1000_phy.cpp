// The generic PHY layer of the 1-gigabit hardware code: the PHY operation
// defaults, register access through MDIC, I2CCMD, the paged IGP and GS40G
// forms, the MMD window and the mPHY, identification and discovery, the
// software, hardware and DSP resets, and PHY power. Initialisation reads the
// identifier before any family PHY operation is installed, so the null reads
// give defined zeros.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Moves PHY register values over several buses and builds identification, reset and power control
// on top of them. The MDIC and I2CCMD helpers write a command, poll for the ready bit and then
// test the error bit; the paged forms add a page select and run both MDIC cycles under one hold of
// the PHY. Identification, the MMD window, the software and DSP resets and power control go
// through hw->phy.ops, so they work over whichever access form is installed. That table must
// therefore be filled before they run. Discovery leaves its result in hw->phy.addr, which later
// MDIC and I2CCMD register accesses put in their commands.
constexpr uint32_t PHY_REVISION_MASK = 0xFFFFFFF0;
constexpr uint32_t kMdicStepUs = 50;
constexpr uint32_t kI2cStepUs = 50;
constexpr uint32_t kPhyResetPolls = 10000;
constexpr uint16_t E1000_I350_PHY_ID_1410CD0_REG24 = 0x4104;
constexpr uint32_t kMphyReadyTries = 2;

// The null operations ignore their arguments and report success, so a caller cannot tell from the
// return value that a slot does nothing.
int32_t e1000_null_set_page(e1000_hw *, uint16_t) {
  DEBUGFUNC("e1000_null_set_page");
  return E1000_SUCCESS;
}

int32_t e1000_null_write_reg(e1000_hw *, uint32_t, uint16_t) {
  DEBUGFUNC("e1000_null_write_reg");
  return E1000_SUCCESS;
}

int32_t e1000_null_lplu_state(e1000_hw *, bool) {
  DEBUGFUNC("e1000_null_lplu_state");
  return E1000_SUCCESS;
}

int32_t e1000_read_i2c_byte_null(e1000_hw *, uint8_t, uint8_t, uint8_t *data) {
  DEBUGFUNC("e1000_read_i2c_byte_null");
  if (data) *data = 0;
  return E1000_SUCCESS;
}

int32_t e1000_write_i2c_byte_null(e1000_hw *, uint8_t, uint8_t, uint8_t) {
  DEBUGFUNC("e1000_write_i2c_byte_null");
  return E1000_SUCCESS;
}

// One MDIC cycle; `read` fills *data.
int32_t MdicCycle(e1000_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  const uint32_t op = read ? E1000_MDIC_OP_READ : E1000_MDIC_OP_WRITE;
  uint32_t mdic = (offset << E1000_MDIC_REG_SHIFT) | (hw->phy.addr << E1000_MDIC_PHY_SHIFT) | op;
  // For a write the value shares the command word with the register, the PHY address and the
  // opcode; a read leaves those bits clear.
  if (!read) mdic |= *data;
  E1000_WRITE_REG(hw, E1000_MDIC, mdic);
  // This PHY on device revisions below 3 gets an extra 10 ms before the first poll.
  if (hw->phy.type == e1000_phy_82577 && hw->revision_id < 3) msec_delay(10);
  uint32_t i = 0;
  // The delay comes before each read, so the hardware has at least 50 microseconds before its
  // first answer is looked at.
  for (; i < E1000_GEN_POLL_TIMEOUT; i++) {
    usec_delay(kMdicStepUs);
    mdic = E1000_READ_REG(hw, E1000_MDIC);
    if (mdic & E1000_MDIC_READY) break;
  }
  if (!(mdic & E1000_MDIC_READY)) {
    if (read)
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: MDI Read did not complete\n", "e1000_read_phy_reg_mdic");
    else
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: MDI Write did not complete\n", "e1000_write_phy_reg_mdic");
    return E1000_ERR_PHY;
  }
  // The error bit is tested only once the ready bit is seen; before that the cycle has not
  // finished and its status means nothing yet.
  if (mdic & E1000_MDIC_ERROR) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: MDI Error\n", read ? "e1000_read_phy_reg_mdic" : "e1000_write_phy_reg_mdic");
    return E1000_ERR_PHY;
  }
  // The register number is read back from the answer. If it differs from the one requested, the
  // data belongs to another register and must not reach the caller.
  const uint32_t answered = (mdic & E1000_MDIC_REG_MASK) >> E1000_MDIC_REG_SHIFT;
  if (answered != offset) {
    if (read)
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: MDI Read offset error - requested %d, returned %d\n",
                    "e1000_read_phy_reg_mdic", offset, answered);
    else
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: MDI Write offset error - requested %d, returned %d\n",
                    "e1000_write_phy_reg_mdic", offset, answered);
    return E1000_ERR_PHY;
  }
  // The caller's value changes only after all three checks pass, so on failure it still holds what
  // it held before.
  if (read) *data = static_cast<uint16_t>(mdic & E1000_MDIC_DATA_MASK);
  // On this MAC type the extra wait follows each successful cycle and so spaces it from the next
  // one.
  if (hw->mac.type == e1000_ich_pch_5) usec_delay(100);
  return E1000_SUCCESS;
}

// Issues one I2CCMD command and waits for its answer, which *i2ccmd receives.
int32_t I2cCommand(e1000_hw *hw, uint32_t command, uint32_t *i2ccmd, const char *timeout_text, const char *name) {
  // Writing the register starts the command. The same register then carries the ready bit, the
  // error bit and the data, which is why the whole word is handed back and callers pick out their
  // part after checking the return value.
  E1000_WRITE_REG(hw, E1000_I2CCMD, command);
  uint32_t i = 0;
  for (; i < E1000_I2CCMD_PHY_TIMEOUT; i++) {
    usec_delay(kI2cStepUs);
    *i2ccmd = E1000_READ_REG(hw, E1000_I2CCMD);
    if (*i2ccmd & E1000_I2CCMD_READY) break;
  }
  if (!(*i2ccmd & E1000_I2CCMD_READY)) {
    // The text is used as the format string, so it must contain exactly one %s, which takes the
    // name.
    NalDebugPrint(E1000_DEBUG_ERROR, timeout_text, name);
    return E1000_ERR_PHY;
  }
  if (*i2ccmd & E1000_I2CCMD_ERROR) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: I2CCMD Error bit set\n", name);
    return E1000_ERR_PHY;
  }
  return E1000_SUCCESS;
}

// The I2CCMD data field carries a PHY register's two bytes in the opposite order to the value
// callers use: 0x1234 becomes 0x3412. Swapping twice restores the value, so reads and writes share
// this helper.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

// The module's two pages of 256 bytes are all an SFP byte access can reach.
bool SfpOffsetValid(uint16_t offset, const char *name) {
  if (offset <= E1000_I2CCMD_SFP_DATA_ADDR(511)) return true;
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: I2CCMD command address exceeds upper limit\n", name);
  return false;
}

// Common path of the IGP reads and writes. With locked set the caller already holds the PHY and
// keeps it; otherwise it is acquired and released here. The page select and the access must sit
// under one hold, or another user could change the page between them.
int32_t IgpAccess(e1000_hw *hw, uint32_t offset, uint16_t *data, bool locked, bool read) {
  if (!locked) {
    // With no acquire operation nothing is accessed: the call reports success and leaves *data as
    // it was.
    if (!hw->phy.ops.acquire) return E1000_SUCCESS;
    const int32_t ret = hw->phy.ops.acquire(hw);
    if (ret) return ret;
  }
  int32_t ret = E1000_SUCCESS;
  // Lower offsets skip the page select and go straight to the access cycle.
  if (offset > MAX_PHY_MULTI_PAGE_REG) {
    // The full offset goes to the page-select register, so 0x2F5B is written there as it is; the
    // mask below then reduces it to the register address within the page.
    uint16_t page = static_cast<uint16_t>(offset);
    ret = MdicCycle(hw, IGP01E1000_PHY_PAGE_SELECT, &page, false);
  }
  if (!ret) ret = MdicCycle(hw, MAX_PHY_REG_ADDRESS & offset, data, read);
  // Also reached when a cycle failed, so an acquire made here is matched by a release.
  if (!locked) hw->phy.ops.release(hw);
  return ret;
}

// Splits the offset into a page in its upper bits and a register in its lower bits. Unlike the IGP
// form it writes the page on every access, and it has no variant for a caller that already holds
// the PHY.
int32_t Gs40gAccess(e1000_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  uint16_t page = static_cast<uint16_t>(offset >> GS40G_PAGE_SHIFT);
  const uint32_t reg = offset & GS40G_OFFSET_MASK;
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret) return ret;
  ret = MdicCycle(hw, GS40G_PAGE_SELECT, &page, false);
  if (!ret) ret = MdicCycle(hw, reg, data, read);
  hw->phy.ops.release(hw);
  return ret;
}

}  // namespace

void e1000_null_phy_generic(e1000_hw *) { DEBUGFUNC("e1000_null_phy_generic"); }

// Storing 0 matters to identification: e1000_get_phy_id then builds an identifier of 0, which
// matches no known type, instead of using an unset value.
int32_t e1000_null_read_reg(e1000_hw *, uint32_t, uint16_t *data) {
  DEBUGFUNC("e1000_null_read_reg");
  if (data) *data = 0;
  return E1000_SUCCESS;
}

// Overwrites the slots listed here, so it has to run before a family installs its own operations;
// slots the family leaves alone keep the null behaviour.
void e1000_init_phy_ops_generic(e1000_hw *hw) {
  e1000_phy_ops *phy = &hw->phy.ops;
  DEBUGFUNC("e1000_init_phy_ops_generic");
  phy->init_params = e1000_null_ops_generic;
  phy->acquire = e1000_null_ops_generic;
  phy->check_polarity = e1000_null_ops_generic;
  phy->check_reset_block = e1000_null_ops_generic;
  phy->commit = e1000_null_ops_generic;
  phy->force_speed_duplex = e1000_null_ops_generic;
  phy->get_cfg_done = e1000_null_ops_generic;
  phy->get_cable_length = e1000_null_ops_generic;
  phy->get_info = e1000_null_ops_generic;
  phy->set_page = e1000_null_set_page;
  phy->read_reg = e1000_null_read_reg;
  phy->read_reg_locked = e1000_null_read_reg;
  phy->read_reg_page = e1000_null_read_reg;
  phy->release = e1000_null_phy_generic;
  phy->reset = e1000_null_ops_generic;
  phy->set_d0_lplu_state = e1000_null_lplu_state;
  phy->set_d3_lplu_state = e1000_null_lplu_state;
  phy->write_reg = e1000_null_write_reg;
  phy->write_reg_locked = e1000_null_write_reg;
  phy->write_reg_page = e1000_null_write_reg;
  phy->power_up = e1000_null_phy_generic;
  phy->power_down = e1000_null_phy_generic;
  phy->read_i2c_byte = e1000_read_i2c_byte_null;
  phy->write_i2c_byte = e1000_write_i2c_byte_null;
  phy->cfg_on_link_up = e1000_null_ops_generic;
}

// Takes no hold of the PHY itself. Where the bus is shared, the caller must have acquired it, as
// the paged helpers do around MdicCycle.
int32_t e1000_read_phy_reg_mdic(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_mdic");
  return MdicCycle(hw, offset, data, true);
}

int32_t e1000_write_phy_reg_mdic(e1000_hw *hw, uint32_t offset, uint16_t data) {
  DEBUGFUNC("e1000_write_phy_reg_mdic");
  return MdicCycle(hw, offset, &data, false);
}

int32_t e1000_read_phy_reg_i2c(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_i2c");
  const uint32_t i2ccmd = (offset << E1000_I2CCMD_REG_ADDR_SHIFT) | (hw->phy.addr << E1000_I2CCMD_PHY_ADDR_SHIFT) |
                          E1000_I2CCMD_OPCODE_READ;
  uint32_t answer = 0;
  const int32_t ret = I2cCommand(hw, i2ccmd, &answer, "%s: I2CCMD Read did not complete\n", "e1000_read_phy_reg_i2c");
  if (ret) return ret;
  *data = Swap16(static_cast<uint16_t>(answer));
  return E1000_SUCCESS;
}

int32_t e1000_write_phy_reg_i2c(e1000_hw *hw, uint32_t offset, uint16_t data) {
  DEBUGFUNC("e1000_write_phy_reg_i2c");
  // Only addresses 1 to 7 are accepted for a write. The test comes before any command is issued,
  // and it returns a configuration error so that callers can tell it from a bus failure.
  if (hw->phy.addr == 0 || hw->phy.addr > 7) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: PHY I2C Address %d is out of range.\n", "e1000_write_phy_reg_i2c",
                  hw->phy.addr);
    return E1000_ERR_CONFIG;
  }
  // The value is swapped on the way out as it is on the way in, so 0x1234 travels as 0x3412 and
  // reads back as 0x1234.
  const uint32_t i2ccmd = (offset << E1000_I2CCMD_REG_ADDR_SHIFT) | (hw->phy.addr << E1000_I2CCMD_PHY_ADDR_SHIFT) |
                          E1000_I2CCMD_OPCODE_WRITE | Swap16(data);
  uint32_t answer = 0;
  return I2cCommand(hw, i2ccmd, &answer, "%s: I2CCMD Write did not complete\n", "e1000_write_phy_reg_i2c");
}

int32_t e1000_read_sfp_data_byte(e1000_hw *hw, uint16_t offset, uint8_t *data) {
  DEBUGFUNC("e1000_read_sfp_data_byte");
  if (!SfpOffsetValid(offset, "e1000_read_sfp_data_byte")) return E1000_ERR_PHY;
  uint32_t answer = 0;
  // No PHY address goes into this command; the offset alone selects the byte. Only the low 8 bits
  // of the answer are used, so no byte swap is needed.
  const int32_t ret = I2cCommand(hw, ((uint32_t)offset << E1000_I2CCMD_REG_ADDR_SHIFT) | E1000_I2CCMD_OPCODE_READ,
                                 &answer, "%s: I2CCMD SFP Read did not complete\n", "e1000_read_sfp_data_byte");
  if (ret) return ret;
  *data = static_cast<uint8_t>(answer);
  return E1000_SUCCESS;
}

int32_t e1000_write_sfp_data_byte(e1000_hw *hw, uint16_t offset, uint8_t data) {
  DEBUGFUNC("e1000_write_sfp_data_byte");
  if (!SfpOffsetValid(offset, "e1000_write_sfp_data_byte")) return E1000_ERR_PHY;
  // Read the byte's word first; once the read completes the write goes out
  // with the other byte kept, which clears the read opcode.
  E1000_WRITE_REG(hw, E1000_I2CCMD, ((uint32_t)offset << E1000_I2CCMD_REG_ADDR_SHIFT) | E1000_I2CCMD_OPCODE_READ);
  uint32_t i2ccmd = 0;
  // One loop serves both halves of the operation, so the read and the write that follows share a
  // single poll budget.
  for (uint32_t i = 0; i < E1000_I2CCMD_PHY_TIMEOUT; i++) {
    usec_delay(kI2cStepUs);
    i2ccmd = E1000_READ_REG(hw, E1000_I2CCMD);
    if (!(i2ccmd & E1000_I2CCMD_READY)) continue;
    if (i2ccmd & E1000_I2CCMD_ERROR) break;
    // The opcode bit tells the two halves apart. While it is set the finished command is the read,
    // and the write is sent: an answer ending in 0xAB12 with data 0x34 sends 0xAB34. Once it is
    // clear, a ready answer means the write is done.
    if (i2ccmd & E1000_I2CCMD_OPCODE_READ) {
      E1000_WRITE_REG(hw, E1000_I2CCMD, ((uint32_t)offset << E1000_I2CCMD_REG_ADDR_SHIFT) | (i2ccmd & 0xFF00) | data);
      continue;
    }
    return E1000_SUCCESS;
  }
  // Picks the log text only; both paths return E1000_ERR_PHY.
  if (!(i2ccmd & E1000_I2CCMD_READY)) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: I2CCMD Write did not complete\n", "e1000_write_sfp_data_byte");
    return E1000_ERR_PHY;
  }
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: I2CCMD Error bit set\n", "e1000_write_sfp_data_byte");
  return E1000_ERR_PHY;
}

int32_t __e1000_read_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t *data, bool locked) {
  DEBUGFUNC("__e1000_read_phy_reg_igp");
  return IgpAccess(hw, offset, data, locked, true);
}

// The value arrives by copy, and its address is passed on because the shared helper takes a
// pointer for both directions; a write does not change it.
int32_t __e1000_write_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t data, bool locked) {
  DEBUGFUNC("__e1000_write_phy_reg_igp");
  return IgpAccess(hw, offset, &data, locked, false);
}

// The plain forms acquire and release the PHY around the access. The _locked forms are for callers
// that already hold it, and must not be used without that hold.
int32_t e1000_read_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  return __e1000_read_phy_reg_igp(hw, offset, data, false);
}
int32_t e1000_read_phy_reg_igp_locked(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  return __e1000_read_phy_reg_igp(hw, offset, data, true);
}
int32_t e1000_write_phy_reg_igp(e1000_hw *hw, uint32_t offset, uint16_t data) {
  return __e1000_write_phy_reg_igp(hw, offset, data, false);
}
int32_t e1000_write_phy_reg_igp_locked(e1000_hw *hw, uint32_t offset, uint16_t data) {
  return __e1000_write_phy_reg_igp(hw, offset, data, true);
}

int32_t e1000_read_phy_reg_gs40g(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_gs40g");
  return Gs40gAccess(hw, offset, data, true);
}

int32_t e1000_write_phy_reg_gs40g(e1000_hw *hw, uint32_t offset, uint16_t data) {
  DEBUGFUNC("e1000_write_phy_reg_gs40g");
  return Gs40gAccess(hw, offset, &data, false);
}

// Reaches an MMD register through two ordinary PHY registers: select the device, give the address,
// switch to data mode, move the data, then clear the selection. The steps are separate operations
// with no common hold taken here, so nothing else may use E1000_MMDAC or E1000_MMDAAD until the
// last one is done.
int32_t __e1000_access_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t *data, bool read) {
  DEBUGFUNC("__e1000_access_xmdio_reg");
  int32_t ret = hw->phy.ops.write_reg(hw, E1000_MMDAC, dev_addr);
  if (ret) return ret;
  ret = hw->phy.ops.write_reg(hw, E1000_MMDAAD, address);
  if (ret) return ret;
  // E1000_MMDAAD has two roles. Until this write it takes the register address; afterwards it
  // carries that register's data.
  ret = hw->phy.ops.write_reg(hw, E1000_MMDAC, E1000_MMDAC_FUNC_DATA | dev_addr);
  if (ret) return ret;
  ret = read ? hw->phy.ops.read_reg(hw, E1000_MMDAAD, data) : hw->phy.ops.write_reg(hw, E1000_MMDAAD, *data);
  if (ret) return ret;
  return hw->phy.ops.write_reg(hw, E1000_MMDAC, 0);
}

int32_t e1000_read_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t *data) {
  DEBUGFUNC("e1000_read_xmdio_reg");
  return __e1000_access_xmdio_reg(hw, address, dev_addr, data, true);
}

int32_t e1000_write_xmdio_reg(e1000_hw *hw, uint16_t address, uint8_t dev_addr, uint16_t data) {
  DEBUGFUNC("e1000_write_xmdio_reg");
  return __e1000_access_xmdio_reg(hw, address, dev_addr, &data, false);
}

// Tests the busy bit at most twice, 20 microseconds apart, and logs when it stays set. MphyAccess
// calls it before its register steps and gives up on false.
bool e1000_is_mphy_ready(e1000_hw *hw) {
  for (uint32_t i = 0; i < kMphyReadyTries; i++) {
    if (!(E1000_READ_REG(hw, E1000_MPHY_ADDR_CTRL) & E1000_MPHY_BUSY)) return true;
    usec_delay(20);
  }
  NalDebugPrint(E1000_DEBUG_ERROR, "%s: ERROR READING mPHY control register, phy is busy.\n", "e1000_is_mphy_ready");
  return false;
}

namespace {

int32_t MphyAccess(e1000_hw *hw, uint32_t address, uint32_t *data, bool read, bool line_override) {
  if (!e1000_is_mphy_ready(hw)) return E1000_ERR_PHY;
  uint32_t mphy_ctrl = E1000_READ_REG(hw, E1000_MPHY_ADDR_CTRL);
  bool locked = false;
  if (mphy_ctrl & E1000_MPHY_ENA_ACCESS) {
    locked = true;
    if (!e1000_is_mphy_ready(hw)) return E1000_ERR_PHY;
    mphy_ctrl |= E1000_MPHY_DIS_ACCESS;
    E1000_WRITE_REG(hw, E1000_MPHY_ADDR_CTRL, mphy_ctrl);
  }
  if (!e1000_is_mphy_ready(hw)) return E1000_ERR_PHY;
  // Replaces only the address field and clears the override flag, so a flag left by an earlier
  // access cannot leak into this one; the remaining control bits are kept.
  mphy_ctrl =
      (mphy_ctrl & ~E1000_MPHY_ADDRESS_MASK & ~E1000_MPHY_ADDRESS_FNC_OVERRIDE) | (address & E1000_MPHY_ADDRESS_MASK);
  // The override applies to writes only; the read entry point passes false.
  if (!read && line_override) mphy_ctrl |= E1000_MPHY_ADDRESS_FNC_OVERRIDE;
  E1000_WRITE_REG(hw, E1000_MPHY_ADDR_CTRL, mphy_ctrl);
  // The address has to be taken in before the data register is touched, or the transfer could
  // concern the previous address.
  if (!e1000_is_mphy_ready(hw)) return E1000_ERR_PHY;
  if (read)
    *data = E1000_READ_REG(hw, E1000_MPHY_DATA);
  else
    E1000_WRITE_REG(hw, E1000_MPHY_DATA, *data);
  if (locked && !e1000_is_mphy_ready(hw)) return E1000_ERR_PHY;
  E1000_WRITE_REG(hw, E1000_MPHY_ADDR_CTRL, E1000_MPHY_ENA_ACCESS);
  return E1000_SUCCESS;
}

}  // namespace

int32_t e1000_read_phy_reg_mphy(e1000_hw *hw, uint32_t address, uint32_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_mphy");
  return MphyAccess(hw, address, data, true, false);
}

int32_t e1000_write_phy_reg_mphy(e1000_hw *hw, uint32_t address, uint32_t data, bool line_override) {
  DEBUGFUNC("e1000_write_phy_reg_mphy");
  return MphyAccess(hw, address, &data, false, line_override);
}

// Reports a block when the management control register forbids PHY resets.
// e1000_phy_hw_reset_generic turns that into a success without resetting anything.
int32_t e1000_check_reset_block_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_reset_block");
  const uint32_t manc = E1000_READ_REG(hw, E1000_MANC);
  return (manc & E1000_MANC_BLK_PHY_RST_ON_IDE) ? E1000_BLK_PHY_RESET : E1000_SUCCESS;
}

// Builds the identifier from two 16-bit registers: the first fills the upper half, the second the
// lower half less its last 4 bits, which go to phy->revision. An answer of all zeros or all ones
// counts as no PHY and is tried once more. Success is returned even if the second try is no
// better, so callers must judge phy->id themselves.
int32_t e1000_get_phy_id(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_phy_id");
  e1000_phy_info *phy = &hw->phy;
  if (!phy->ops.read_reg) return E1000_SUCCESS;
  for (int retry = 0; retry < 2; retry++) {
    uint16_t high = 0;
    uint16_t low = 0;
    int32_t ret = phy->ops.read_reg(hw, PHY_ID1, &high);
    if (ret) return ret;
    phy->id = (uint32_t)high << 16;
    usec_delay(20);
    ret = phy->ops.read_reg(hw, PHY_ID2, &low);
    if (ret) return ret;
    phy->id |= (uint32_t)low & PHY_REVISION_MASK;
    phy->revision = (uint32_t)low & ~PHY_REVISION_MASK;
    // Two reads of 0xFFFF give 0xFFFFFFF0 once the revision bits are masked off, which equals the
    // mask itself.
    if (phy->id != 0 && phy->id != PHY_REVISION_MASK) return E1000_SUCCESS;
  }
  return E1000_SUCCESS;
}

uint32_t e1000_get_phy_type_from_id(uint32_t phy_id) {
  struct Row {
    uint32_t id;
    uint32_t type;
  };
  // clang-format off
  static constexpr Row kTypes[] = {
      {0x01410C20, e1000_phy_m88},      {0x01410C30, e1000_phy_m88},      {0x01410C50, e1000_phy_m88},
      {0x01410C90, e1000_phy_m88},      {0x01410CC0, e1000_phy_m88},      {0x01410CD0, e1000_phy_m88},
      {0x01410DC0, e1000_phy_m88},      {0x01410DD0, e1000_phy_m88},      {0x01410DF0, e1000_phy_m88},
      {0x01410EA0, e1000_phy_m88},      {0x02A80380, e1000_phy_igp_2},    {0x01410CA0, e1000_phy_gg82563},
      {0x02A80390, e1000_phy_igp_3},    {0x001378E0, e1000_phy_ife},      {0x02A80310, e1000_phy_ife},
      {0x02A80320, e1000_phy_ife},      {0x02A80330, e1000_phy_ife},      {0x01410CB0, e1000_phy_bm},
      {0x01410CB1, e1000_phy_bm},       {0x004DD040, e1000_phy_82578},    {0x004DD041, e1000_phy_82578},
      {0x004DD042, e1000_phy_82578},    {0x004DD3A0, e1000_phy_82578},    {0x01540050, e1000_phy_82577},
      {0x01540051, e1000_phy_82577},    {0x01540052, e1000_phy_82577},    {0x01540053, e1000_phy_82577},
      {0x01540090, e1000_phy_82579},    {0x015400A0, e1000_phy_i217},     {0x015403A0, e1000_phy_82580},
      {0x01410C00, e1000_phy_i210},     {0x67C9DC00, e1000_phy_i225},
  };
  // clang-format on
  for (const Row &row : kTypes)
    if (row.id == phy_id) return row.type;
  // The match is on the whole value, so the revision bits must already be removed: 0x01410DD0 is
  // found, while 0x01410DD1 ends here.
  return e1000_phy_unknown;
}

// Tries addresses 0 to 7, ten times each with 1 ms between tries, and stops at the first whose
// identifier has a known type. Success leaves addr, id and type set in hw->phy; failure leaves
// addr at 7.
int32_t e1000_determine_phy_address(e1000_hw *hw) {
  DEBUGFUNC("e1000_determine_phy_address");
  hw->phy.id = 0;
  for (uint32_t address = 0; address < 8; address++) {
    hw->phy.addr = address;
    for (uint32_t tries = 0; tries < 10; tries++) {
      // The return value can be ignored because a failed read leaves an identifier that matches no
      // table row, which simply leads to the next try.
      e1000_get_phy_id(hw);
      if (e1000_get_phy_type_from_id(hw->phy.id) != e1000_phy_unknown) {
        hw->phy.type = e1000_get_phy_type_from_id(hw->phy.id);
        return E1000_SUCCESS;
      }
      msec_delay(1);
    }
  }
  return E1000_ERR_PHY_TYPE;
}

// Two writes to the same register, first the reset pattern and then 0 to end it. If the first
// fails, the second is not sent.
int32_t e1000_phy_reset_dsp_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_reset_dsp_generic");
  if (!hw->phy.ops.write_reg) return E1000_SUCCESS;
  int32_t ret = hw->phy.ops.write_reg(hw, M88E1000_PHY_GEN_CONTROL, 0xC1);
  if (ret) return ret;
  return hw->phy.ops.write_reg(hw, M88E1000_PHY_GEN_CONTROL, 0);
}

// Reads the control register first so that setting the reset bit keeps the other settings. It
// waits 1 microsecond but does not poll for the reset to finish.
int32_t e1000_phy_sw_reset_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_sw_reset_generic");
  if (!hw->phy.ops.read_reg) return E1000_SUCCESS;
  uint16_t ctrl = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, PHY_CONTROL, &ctrl);
  if (ret) return ret;
  ctrl |= MII_CR_RESET;
  ret = hw->phy.ops.write_reg(hw, PHY_CONTROL, ctrl);
  if (ret) return ret;
  usec_delay(1);
  return ret;
}

int32_t e1000_phy_hw_reset_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_hw_reset_generic");
  e1000_phy_info *phy = &hw->phy;
  // A blocked reset is not an error for the caller: nothing is touched and success is returned.
  if (phy->ops.check_reset_block && phy->ops.check_reset_block(hw)) return E1000_SUCCESS;
  int32_t ret = phy->ops.acquire(hw);
  if (ret) return ret;
  (void)E1000_READ_REG(hw, E1000_PHPM);
  const uint32_t ctrl = E1000_READ_REG(hw, E1000_CTRL);
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl | E1000_CTRL_PHY_RST);
  // The flush reads a register so that the posted write reaches the device before the delay
  // starts; otherwise the reset pulse could be shorter than reset_delay_us.
  E1000_WRITE_FLUSH(hw);
  usec_delay(phy->reset_delay_us);
  // Writing back the value saved before the pulse ends the reset and leaves the other control bits
  // unchanged.
  E1000_WRITE_REG(hw, E1000_CTRL, ctrl);
  E1000_WRITE_FLUSH(hw);
  usec_delay(100);
  bool done = false;
  // Polls up to 10000 times with 1 microsecond between polls, so a PHY that stays silent costs at
  // least 10 ms.
  for (uint32_t i = 0; i < kPhyResetPolls && !done; i++) {
    done = (E1000_READ_REG(hw, E1000_PHPM) & E1000_PHY_RST_COMP) != 0;
    if (!done) usec_delay(1);
  }
  usec_delay(100);
  // Released before the outcome is judged, so the failure path does not keep the hold. The
  // register write further down also needs this, because write operations such as the IGP and
  // GS40G forms acquire the PHY themselves.
  phy->ops.release(hw);
  // A PHY that never reports its reset done did not come back: that is a
  // failure, not a reset.
  if (!done) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: PHY reset did not complete\n", "e1000_phy_hw_reset_generic");
    return E1000_ERR_PHY;
  }
  ret = phy->ops.get_cfg_done(hw);
  // This write is made even when get_cfg_done failed. Its own error takes precedence; otherwise
  // the get_cfg_done result is returned.
  if (hw->mac.internal_sku && phy->id == M88E1000_SPECIAL_PHY_ID) {
    const int32_t wr = phy->ops.write_reg(hw, 24, E1000_I350_PHY_ID_1410CD0_REG24);
    if (wr) return wr;
  }
  return ret;
}

// A fixed 10 ms wait with no register polled, so it cannot report a failure.
int32_t e1000_get_cfg_done_generic(e1000_hw *) {
  DEBUGFUNC("e1000_get_cfg_done_generic");
  msec_delay(10);
  return E1000_SUCCESS;
}

// Writes the table strictly in order, which matters because register 0x0000 appears twice: 0x0140
// midway and 0x1340 as the last step. Write results are dropped, so success means only that the
// script ran through.
int32_t e1000_phy_init_script_igp3(e1000_hw *hw) {
  DEBUGOUT("Running IGP 3 PHY init script\n");
  // clang-format off
  static constexpr uint16_t kScript[][2] = {
      {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
      {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
      {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
      {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
      {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
      {0x0014, 0x0045}, {0x0000, 0x1340},
  };
  // clang-format on
  for (const auto &step : kScript) (void)hw->phy.ops.write_reg(hw, step[0], step[1]);
  return E1000_SUCCESS;
}

// Reads, changes and writes back so that only the power-down bit is cleared and the other control
// settings survive.
void e1000_power_up_phy_copper(e1000_hw *hw) {
  uint16_t mii_reg = 0;
  hw->phy.ops.read_reg(hw, PHY_CONTROL, &mii_reg);
  mii_reg &= ~MII_CR_POWER_DOWN;
  hw->phy.ops.write_reg(hw, PHY_CONTROL, mii_reg);
}

void e1000_power_down_phy_copper(e1000_hw *hw) {
  uint16_t mii_reg = 0;
  hw->phy.ops.read_reg(hw, PHY_CONTROL, &mii_reg);
  mii_reg |= MII_CR_POWER_DOWN;
  hw->phy.ops.write_reg(hw, PHY_CONTROL, mii_reg);
  // Gives the PHY 1 ms after the power-down write before the caller goes on.
  msec_delay(1);
}
