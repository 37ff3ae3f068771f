// The 82575 family's PHY side: the PHY parameter set-up (operations and type
// chosen by the PHY identifier), the PHY semaphore, SGMII PHY access over
// I2C or MDIO, the PHY identifier and address of SGMII ports, the SGMII PHY
// reset, low-power link-up, the configuration-done wait and the M88E1512 and
// M88E1543 start-up scripts.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_phy_regs.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Caps the wait in e1000_get_cfg_done_82575: with a 1 ms delay after every unsuccessful read, the
// loop gives up after roughly 100 ms.
constexpr uint32_t kCfgDonePolls = 100;  // 1 ms apart
// Pause between clearing the SDP3 bit and the first I2C probe in e1000_get_phy_id_82575.
constexpr uint32_t kSgmiiSettleMs = 300;
constexpr uint32_t kPhyResetDelayUs = 100;

// Acquire and release both derive their mask here, so hw->bus.func must not change while the
// semaphore is held, or a different bit would be released. Function 0 and values above 3 share the
// PHY0 bit.
uint16_t PhySemaphoreMask(const e1000_hw *hw) {
  switch (hw->bus.func) {
    case 1:
      return E1000_SWFW_PHY1_SM;
    case 2:
      return E1000_SWFW_PHY2_SM;
    case 3:
      return E1000_SWFW_PHY3_SM;
    default:
      return E1000_SWFW_PHY0_SM;
  }
}

// Common body of the SGMII read and write. The range check comes before the acquire, so a rejected
// offset never touches the semaphore. Once the semaphore is taken it is released whether or not
// the transfer worked, and the transfer's own result is returned. On a read, data is the output;
// on a write it is only the source.
int32_t SgmiiAccess(e1000_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  if (offset > E1000_MAX_SGMII_PHY_REG_ADDR) {
    NalDebugPrint(E1000_DEBUG_ERROR,
                  read ? "%s: PHY Address %u is out of range\n" : "%s: PHY Address %d is out of range\n",
                  read ? "e1000_read_phy_reg_sgmii_82575" : "e1000_write_phy_reg_sgmii_82575", offset);
    return E1000_ERR_PARAM;
  }
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret) return ret;
  ret = read ? e1000_read_phy_reg_i2c(hw, offset, data) : e1000_write_phy_reg_i2c(hw, offset, *data);
  hw->phy.ops.release(hw);
  return ret;
}

// MDIC counterpart of SgmiiAccess, with the same acquire, transfer, release bracket. The semaphore
// is reached through phy.ops rather than called directly, so the null operations installed for
// manageability_only take effect here too.
int32_t MdicLocked(e1000_hw *hw, uint32_t offset, uint16_t *data, bool read) {
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret) return ret;
  ret = read ? e1000_read_phy_reg_mdic(hw, offset, data) : e1000_write_phy_reg_mdic(hw, offset, *data);
  hw->phy.ops.release(hw);
  return ret;
}

// A PHY write of a script: page register 22 or a register.
struct ScriptStep {
  // The order of steps matters: a write to the page register decides which page the following
  // register writes land on.
  uint32_t reg;
  uint16_t value;
};

// Stops at the first failing write and returns its error. Writes already made stay in effect, page
// selection included, so a failed script can leave the PHY on a page other than 0. A count of 0
// succeeds without any access.
int32_t RunScript(e1000_hw *hw, const ScriptStep *steps, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    const int32_t ret = hw->phy.ops.write_reg(hw, steps[i].reg, steps[i].value);
    if (ret) return ret;
  }
  return E1000_SUCCESS;
}

// Both PHYs share one script: they differ in two values, and the M88E1543 gets two extra writes on
// page 1. The writes use phy.ops.write_reg, so the accessors must be installed first. The SGMII
// and 82580 accessors take the semaphore per write, so it is not held across the whole script.
int32_t M88E15xxStartUp(e1000_hw *hw, bool is_1543) {
  const uint16_t reg17 = is_1543 ? 0xDC0C : 0xCC0C;
  const uint16_t fb7 = is_1543 ? 0xC00D : 0x000D;
  // clang-format off
  const ScriptStep steps[] = {
      {E1000_M88E1543_PAGE_ADDR, 0x00FF}, {E1000_M88E1512_CFG_REG_2, 0x214B}, {E1000_M88E1512_CFG_REG_1, 0x2144},
      {E1000_M88E1512_CFG_REG_2, 0x0C28}, {E1000_M88E1512_CFG_REG_1, 0x2146}, {E1000_M88E1512_CFG_REG_2, 0xB233},
      {E1000_M88E1512_CFG_REG_1, 0x214D}, {E1000_M88E1512_CFG_REG_2, reg17},  {E1000_M88E1512_CFG_REG_1, 0x2159},
      {E1000_M88E1543_PAGE_ADDR, 0x00FB}, {E1000_M88E1512_CFG_REG_3, fb7},   {E1000_M88E1543_PAGE_ADDR, 0x0012},
      {E1000_M88E1512_MODE, 0x8001},
  };
  // clang-format on
  int32_t ret = RunScript(hw, steps, sizeof(steps) / sizeof(steps[0]));
  if (ret) return ret;
  if (is_1543) {
    const ScriptStep fiber[] = {{E1000_M88E1543_PAGE_ADDR, 0x0001}, {E1000_M88E1543_EEE_CTRL_1, 0x9140}};
    ret = RunScript(hw, fiber, 2);
    if (ret) return ret;
  }
  // The script leaves page 0x0012 selected, or 0x0001 on the M88E1543. Going back to page 0 comes
  // before the commit, so that the commit and later plain register accesses do not land on the
  // script's page.
  ret = hw->phy.ops.write_reg(hw, E1000_M88E1543_PAGE_ADDR, 0);
  if (ret) return ret;
  ret = hw->phy.ops.commit(hw);
  if (ret) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Error committing the PHY changes\n",
                  is_1543 ? "e1000_initialize_M88E1543_phy" : "e1000_initialize_M88E1512_phy");
    return ret;
  }
  // Reached only after a successful commit; it blocks the caller for a full second before the PHY
  // is used again.
  msec_delay(1000);
  return E1000_SUCCESS;
}

// What each PHY of the family brings: its kind and the operations that
// read and drive it. An empty operation keeps the one set before.
struct PhyKind {
  // The key InstallPhyKind compares. The templates below carry 0 here and get their real
  // identifier from WithId.
  uint32_t id;
  uint32_t type;
  int32_t (*check_polarity)(e1000_hw *);
  int32_t (*get_info)(e1000_hw *);
  int32_t (*get_cable_length)(e1000_hw *);
  int32_t (*force_speed_duplex)(e1000_hw *);
  // Null for both M88 templates, so those PHYs keep whatever low-power link-up operations the
  // tables held before.
  int32_t (*set_d0_lplu_state)(e1000_hw *, bool);
  int32_t (*set_d3_lplu_state)(e1000_hw *, bool);
};

constexpr PhyKind kM88Gen2 = {0,
                              e1000_phy_m88,
                              e1000_check_polarity_m88,
                              e1000_get_phy_info_m88,
                              e1000_get_cable_length_m88_gen2,
                              e1000_phy_force_speed_duplex_m88,
                              nullptr,
                              nullptr};
// Differs from kM88Gen2 only in how the cable length is measured.
constexpr PhyKind kM88 = {0,
                          e1000_phy_m88,
                          e1000_check_polarity_m88,
                          e1000_get_phy_info_m88,
                          e1000_get_cable_length_m88,
                          e1000_phy_force_speed_duplex_m88,
                          nullptr,
                          nullptr};
constexpr PhyKind k82580 = {0,
                            e1000_phy_82580,
                            e1000_check_polarity_82577,
                            e1000_get_phy_info_82577,
                            e1000_get_cable_length_82577,
                            e1000_phy_force_speed_duplex_82577,
                            e1000_set_d0_lplu_state_82580,
                            e1000_set_d3_lplu_state_82580};
// The D0 low-power operation here works through a PHY register, while the 82580 and I210 entries
// use the PHPM register of the controller. The type set here is also what e1000_get_cfg_done_82575
// tests before running the igp3 script.
constexpr PhyKind kIgp3 = {0,
                           e1000_phy_igp_3,
                           e1000_check_polarity_igp,
                           e1000_get_phy_info_igp,
                           e1000_get_cable_length_igp_2,
                           e1000_phy_force_speed_duplex_igp,
                           e1000_set_d0_lplu_state_82575,
                           e1000_set_d3_lplu_state_generic};

// Works on a by-value copy, so one template can serve several identifiers. M88E1112 and M88E1543,
// for example, both start from kM88Gen2 and differ only in id.
constexpr PhyKind WithId(PhyKind kind, uint32_t id) {
  kind.id = id;
  return kind;
}

// clang-format off
constexpr PhyKind kPhyKinds[] = {
    {I210_I_PHY_ID, e1000_phy_i210, e1000_check_polarity_m88, e1000_get_phy_info_m88,
     e1000_get_cable_length_m88_gen2, e1000_phy_force_speed_duplex_m88, e1000_set_d0_lplu_state_82580,
     e1000_set_d3_lplu_state_82580},
    WithId(kM88Gen2, M88E1112_E_PHY_ID),
    WithId(kM88Gen2, I347AT4_E_PHY_ID),
    WithId(kM88Gen2, M88E1512_E_PHY_ID),
    WithId(kM88Gen2, M88E1340M_E_PHY_ID),
    WithId(kM88Gen2, M88E1543_E_PHY_ID),
    WithId(kM88, M88E1111_I_PHY_ID),
    WithId(kM88, M88E1000_SPECIAL_PHY_ID),
    WithId(k82580, I82580_I_PHY_ID),
    WithId(k82580, I350_I_PHY_ID),
    WithId(kIgp3, IGP03E1000_E_PHY_ID),
    WithId(kIgp3, IGP04E1000_E_PHY_ID),
    {I225_I_PHY_ID, e1000_phy_i225, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

// Installs the operations of the PHY with `id`; false for a PHY the family
// does not carry.
bool InstallPhyKind(e1000_phy_info *phy, uint32_t id) {
  // The first row with a matching id wins, so identifiers must be unique in kPhyKinds. Without a
  // match nothing in phy is changed. The type is set even when the row has no operations, as with
  // the I225 row, which changes the type alone.
  for (const PhyKind &kind : kPhyKinds) {
    if (kind.id != id) continue;
    phy->type = kind.type;
    if (kind.check_polarity) phy->ops.check_polarity = kind.check_polarity;
    if (kind.get_info) phy->ops.get_info = kind.get_info;
    if (kind.get_cable_length) phy->ops.get_cable_length = kind.get_cable_length;
    if (kind.force_speed_duplex) phy->ops.force_speed_duplex = kind.force_speed_duplex;
    if (kind.set_d0_lplu_state) phy->ops.set_d0_lplu_state = kind.set_d0_lplu_state;
    if (kind.set_d3_lplu_state) phy->ops.set_d3_lplu_state = kind.set_d3_lplu_state;
    return true;
  }
  return false;
}

}  // namespace

bool e1000_sgmii_active_82575(e1000_hw *hw) { return hw->dev_spec.sgmii_active; }

// The flag sits in MDIC on the 82575 and 82576 and in MDICNFG on the later types. False is also
// the answer for types not listed, and e1000_init_phy_params_82575 takes false on an active SGMII
// port to mean I2C access.
bool e1000_sgmii_uses_mdio_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_sgmii_uses_mdio_82575");
  switch (hw->mac.type) {
    case e1000_82575:
    case e1000_82576:
      return (E1000_READ_REG(hw, E1000_MDIC) & E1000_MDIC_DEST) != 0;
    case e1000_82580:
    case e1000_i350:
    case e1000_i354:
    case e1000_i210:
    case e1000_i211:
      return (E1000_READ_REG(hw, E1000_MDICNFG) & E1000_MDICNFG_EXT_MDIO) != 0;
    default:
      return false;
  }
}

// A successful acquire must be paired with e1000_release_phy_82575. The lock itself belongs to the
// MAC operations, so acquire_swfw_sync has to be installed before the first PHY access.
int32_t e1000_acquire_phy_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_acquire_phy_82575");
  return hw->mac.ops.acquire_swfw_sync(hw, PhySemaphoreMask(hw));
}

void e1000_release_phy_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_release_phy_82575");
  hw->mac.ops.release_swfw_sync(hw, PhySemaphoreMask(hw));
}

int32_t e1000_read_phy_reg_sgmii_82575(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_sgmii_82575");
  return SgmiiAccess(hw, offset, data, true);
}

// The address of the by-value parameter is handed down; that suffices because the transfer ends
// before this function returns.
int32_t e1000_write_phy_reg_sgmii_82575(e1000_hw *hw, uint32_t offset, uint16_t data) {
  DEBUGFUNC("e1000_write_phy_reg_sgmii_82575");
  return SgmiiAccess(hw, offset, &data, false);
}

int32_t e1000_read_phy_reg_82580(e1000_hw *hw, uint32_t offset, uint16_t *data) {
  DEBUGFUNC("e1000_read_phy_reg_82580");
  return MdicLocked(hw, offset, data, true);
}

int32_t e1000_write_phy_reg_82580(e1000_hw *hw, uint32_t offset, uint16_t data) {
  DEBUGFUNC("e1000_write_phy_reg_82580");
  return MdicLocked(hw, offset, &data, false);
}

// Finds the PHY address where needed, then reads the identifier. Without SGMII the current
// phy->addr is used; SGMII over MDIO takes the address from a register; SGMII over I2C scans for
// it. The register accessors must be installed before the call, since the scan and the semaphore
// go through phy.ops.
int32_t e1000_get_phy_id_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_phy_id_82575");
  e1000_phy_info *phy = &hw->phy;
  // The i354 gets an extra identifier read whose result is dropped; the returned status comes from
  // one of the paths below.
  if (hw->mac.type == e1000_i354) e1000_get_phy_id(hw);
  if (!e1000_sgmii_active_82575(hw)) return e1000_get_phy_id(hw);
  if (e1000_sgmii_uses_mdio_82575(hw)) {
    uint32_t mdic = 0;
    switch (hw->mac.type) {
      case e1000_82575:
      case e1000_82576:
        mdic = E1000_READ_REG(hw, E1000_MDIC);
        break;
      case e1000_82580:
      case e1000_i350:
      case e1000_i354:
      case e1000_i210:
      case e1000_i211:
        mdic = E1000_READ_REG(hw, E1000_MDICNFG);
        break;
      default:
        // e1000_sgmii_uses_mdio_82575 returns true only for the types listed above, so this is
        // reached only if the two switches stop agreeing. A new type must be added to both.
        return E1000_ERR_PHY;
    }
    // The same mask and shift extract the address from either register, MDIC or MDICNFG.
    phy->addr = (mdic & E1000_MDICNFG_PHY_MASK) >> E1000_MDICNFG_PHY_SHIFT;
    return e1000_get_phy_id(hw);
  }
  // Over I2C: the first address 1-7 that answers with the PHY maker's word.
  const uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  // SDP3 is held low for the duration of the scan, and the saved ctrl_ext is written back at the
  // end. The flush pushes the write out to the device before the settle time starts; otherwise
  // part of the delay could pass before the pin changes.
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext & ~E1000_CTRL_EXT_SDP3_DATA);
  E1000_WRITE_FLUSH(hw);
  msec_delay(kSgmiiSettleMs);
  int32_t ret = E1000_ERR_PHY;
  // phy->addr itself is the loop variable because the register read takes no address argument.
  // With the PHY at address 3, reads at 1 and 2 fail or return another word, 3 matches and the
  // break leaves addr at 3. An address that answers with a different vendor word does not end the
  // scan.
  for (phy->addr = 1; phy->addr < 8; phy->addr++) {
    uint16_t vendor = 0;
    if (e1000_read_phy_reg_sgmii_82575(hw, PHY_ID1, &vendor) == E1000_SUCCESS) {
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: Vendor ID 0x%08X read at address %u\n", "e1000_get_phy_id_82575", vendor,
                    phy->addr);
      if (vendor == M88_VENDOR) {
        ret = e1000_get_phy_id(hw);
        break;
      }
    } else {
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: PHY address %u was unreadable\n", "e1000_get_phy_id_82575", phy->addr);
    }
  }
  // Only a scan that ran out reaches 8; a match at address 7 breaks out with 7. If the vendor
  // matched but reading the full identifier failed, that error is returned and the address found
  // is kept.
  if (phy->addr == 8) {
    phy->addr = 0;
    ret = E1000_ERR_PHY;
  }
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext);
  return ret;
}

int32_t e1000_initialize_M88E1512_phy(e1000_hw *hw) {
  DEBUGFUNC("e1000_initialize_M88E1512_phy");
  return M88E15xxStartUp(hw, false);
}

int32_t e1000_initialize_M88E1543_phy(e1000_hw *hw) {
  DEBUGFUNC("e1000_initialize_M88E1543_phy");
  return M88E15xxStartUp(hw, true);
}

// Resets the PHY through its own registers, in place of e1000_phy_hw_reset_generic, which is used
// without SGMII. The start-up script has to follow the commit, because a reset would discard its
// settings. It depends on phy.id having been read already, and only the M88E1512 gets its script
// here.
int32_t e1000_phy_hw_reset_sgmii_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_phy_hw_reset_sgmii_82575");
  DEBUGOUT("Soft resetting SGMII attached PHY...\n");
  int32_t ret = hw->phy.ops.write_reg(hw, SGMII_PHY_RESET_REG, SGMII_PHY_RESET_VALUE);
  if (ret) return ret;
  ret = hw->phy.ops.commit(hw);
  if (ret) return ret;
  if (hw->phy.id == M88E1512_E_PHY_ID) ret = e1000_initialize_M88E1512_phy(hw);
  return ret;
}

// Reads the current power-management word and leaves the change to e1000_set_igp_lplu, telling it
// which bit stands for D0. If the read fails, nothing is written.
int32_t e1000_set_d0_lplu_state_82575(e1000_hw *hw, bool active) {
  DEBUGFUNC("e1000_set_d0_lplu_state_82575");
  e1000_phy_info *phy = &hw->phy;
  uint16_t data = 0;
  int32_t ret = phy->ops.read_reg(hw, IGP02E1000_PHY_POWER_MGMT, &data);
  if (ret) return ret;
  return e1000_set_igp_lplu(hw, data, IGP02E1000_PM_D0_LPLU, active);
}

// Read-modify-write of a controller register, so no PHY access or semaphore is involved and the
// result is success. Low-power link-up and SmartSpeed are kept exclusive: enabling the first
// clears the SPD bit. When disabling, SPD follows phy.smart_speed, and a setting that is neither
// on nor off leaves the bit as it was read.
int32_t e1000_set_d0_lplu_state_82580(e1000_hw *hw, bool active) {
  DEBUGFUNC("e1000_set_d0_lplu_state_82580");
  uint32_t data = E1000_READ_REG(hw, E1000_PHPM);
  if (active) {
    data |= E1000_82580_PM_D0_LPLU;
    data &= ~E1000_82580_PM_SPD;
  } else {
    data &= ~E1000_82580_PM_D0_LPLU;
    if (hw->phy.smart_speed == e1000_smart_speed_on)
      data |= E1000_82580_PM_SPD;
    else if (hw->phy.smart_speed == e1000_smart_speed_off)
      data &= ~E1000_82580_PM_SPD;
  }
  E1000_WRITE_REG(hw, E1000_PHPM, data);
  return E1000_SUCCESS;
}

// Unlike the D0 version, enabling is conditional: the advertised mask must equal one of three sets
// exactly. With any other mask, such as gigabit alone, PHPM is written back unchanged and the call
// still returns success, so success does not prove that the bit was set. Disabling applies
// regardless of the mask.
int32_t e1000_set_d3_lplu_state_82580(e1000_hw *hw, bool active) {
  DEBUGFUNC("e1000_set_d3_lplu_state_82580");
  uint32_t data = E1000_READ_REG(hw, E1000_PHPM);
  const uint16_t adv = hw->phy.autoneg_advertised;
  if (!active) {
    data &= ~E1000_82580_PM_D3_LPLU;
    if (hw->phy.smart_speed == e1000_smart_speed_on)
      data |= E1000_82580_PM_SPD;
    else if (hw->phy.smart_speed == e1000_smart_speed_off)
      data &= ~E1000_82580_PM_SPD;
  } else if (adv == E1000_ALL_SPEED_DUPLEX || adv == E1000_ALL_NOT_GIG || adv == E1000_ALL_10_SPEED) {
    data |= E1000_82580_PM_D3_LPLU;
    data &= ~E1000_82580_PM_SPD;
  }
  E1000_WRITE_REG(hw, E1000_PHPM, data);
  return E1000_SUCCESS;
}

int32_t e1000_get_cfg_done_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cfg_done_82575");
  // Each port has its own done bit, counted up from port 0: function 2 waits on the port 0 bit
  // shifted left by two.
  const uint32_t mask = E1000_NVM_CFG_DONE_PORT_0 << hw->bus.func;
  uint32_t i = 0;
  for (; i < kCfgDonePolls; i++) {
    if (E1000_READ_REG(hw, E1000_EEMNGCTL) & mask) break;
    msec_delay(1);
  }
  // i equals kCfgDonePolls only if every read missed the bit; success on the last read leaves it
  // at 99. A timeout is reported but is not an error, so the caller's reset carries on.
  if (i == kCfgDonePolls) DEBUGOUT("MNG configuration cycle has not completed.\n");
  // With no NVM present there is no stored configuration to load into the PHY, so the igp3 script
  // supplies it. Its result does not affect the return value.
  if (!(E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_PRES) && hw->phy.type == e1000_phy_igp_3)
    e1000_phy_init_script_igp3(hw);
  return E1000_SUCCESS;
}

void e1000_power_down_phy_copper_82575(e1000_hw *hw) {
  // The PHY stays up while manageability may need it or its reset is blocked.
  if (!hw->mac.ops.check_mng_mode(hw) && !hw->phy.ops.check_reset_block(hw)) e1000_power_down_phy_copper(hw);
}

// Order matters throughout. The media type and SGMII flag must be known on entry, the accessors
// depend on the SGMII and MDIO state, and the identifier read at the end needs the accessors and
// semaphore operations in place. An error return leaves the operations installed so far in the
// table.
int32_t e1000_init_phy_params_82575(e1000_hw *hw) {
  DEBUGFUNC("e1000_init_phy_params_82575");
  e1000_phy_info *phy = &hw->phy;
  phy->ops.read_i2c_byte = e1000_read_i2c_byte_generic;
  phy->ops.write_i2c_byte = e1000_write_i2c_byte_generic;
  // Other media have no copper PHY to identify, so set-up ends in success with only the I2C byte
  // operations installed.
  if (phy->media_type != e1000_media_type_copper) {
    phy->type = e1000_phy_unknown;
    return E1000_SUCCESS;
  }
  phy->ops.power_up = e1000_power_up_phy_copper;
  phy->ops.power_down = e1000_power_down_phy_copper_82575;
  phy->autoneg_mask = hw->mac.type == e1000_i225 ? E1000_ALL_SPEED_DUPLEX_2500 : E1000_ALL_SPEED_DUPLEX;
  phy->reset_delay_us = kPhyResetDelayUs;
  phy->ops.acquire = e1000_acquire_phy_82575;
  phy->ops.check_reset_block = e1000_check_reset_block_generic;
  phy->ops.commit = e1000_phy_sw_reset_generic;
  phy->ops.get_cfg_done = e1000_get_cfg_done_82575;
  phy->ops.release = e1000_release_phy_82575;
  const uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  if (e1000_sgmii_active_82575(hw)) {
    phy->ops.reset = e1000_phy_hw_reset_sgmii_82575;
    // I2C is enabled for any active SGMII port, even one that turns out to use MDIO.
    // e1000_get_phy_id_82575 reads CTRL_EXT afresh later, so the value it restores after its scan
    // includes this bit.
    E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext | E1000_CTRL_EXT_I2C_ENA);
  } else {
    phy->ops.reset = e1000_phy_hw_reset_generic;
    E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext & ~E1000_CTRL_EXT_I2C_ENA);
  }
  E1000_WRITE_FLUSH(hw);
  // Must precede the next test, because on the 82580 e1000_sgmii_uses_mdio_82575 reads its answer
  // from MDICNFG.
  if (hw->mac.type == e1000_82580 && e1000_sgmii_active_82575(hw)) e1000_reset_mdicnfg_82580(hw);
  if (e1000_sgmii_active_82575(hw) && !e1000_sgmii_uses_mdio_82575(hw)) {
    // This case is tested first because SGMII over I2C overrides the choice by controller type.
    phy->ops.read_reg = e1000_read_phy_reg_sgmii_82575;
    phy->ops.write_reg = e1000_write_phy_reg_sgmii_82575;
  } else if (hw->mac.type >= e1000_82580 && hw->mac.type <= e1000_i354) {
    // The range test relies on the order of the MAC type enumerators: a type inserted between
    // e1000_82580 and e1000_i354 would get these accessors as well.
    phy->ops.read_reg = e1000_read_phy_reg_82580;
    phy->ops.write_reg = e1000_write_phy_reg_82580;
  } else if (hw->mac.type == e1000_i210 || hw->mac.type == e1000_i211) {
    phy->ops.read_reg = e1000_read_phy_reg_gs40g;
    phy->ops.write_reg = e1000_write_phy_reg_gs40g;
  } else if (hw->mac.type == e1000_i225) {
    // The I225's own PHY access is not among the served controllers'.
    return E1000_ERR_CONFIG;
  } else {
    phy->ops.read_reg = e1000_read_phy_reg_igp;
    phy->ops.write_reg = e1000_write_phy_reg_igp;
  }
  // Replaces the semaphore operations before the first PHY access below. The accessors look up
  // acquire and release at call time, so they need no change of their own.
  if (hw->manageability_only) {
    phy->ops.acquire = e1000_null_ops_generic;
    phy->ops.release = e1000_null_phy_generic;
  }
  int32_t ret = e1000_get_phy_id_82575(hw);
  if (ret) return ret;
  // A PHY that answers but has no row in kPhyKinds fails the set-up, with phy->id still holding
  // what was read.
  return InstallPhyKind(phy, phy->id) ? E1000_SUCCESS : E1000_ERR_PHY;
}
