// The PHY operation defaults of the 1-gigabit hardware code and the PHY
// identifier read. Initialisation reads the identifier before any family
// PHY operation is installed, so the null reads must give defined zeros.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"

namespace {

constexpr uint32_t PHY_ID1 = 0x02;
constexpr uint32_t PHY_ID2 = 0x03;
constexpr uint32_t PHY_REVISION_MASK = 0xFFFFFFF0;

void e1000_null_phy_generic(e1000_hw *) { DEBUGFUNC("e1000_null_phy_generic"); }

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

}  // namespace

int32_t e1000_null_read_reg(e1000_hw *, uint32_t, uint16_t *data) {
  DEBUGFUNC("e1000_null_read_reg");
  if (data) *data = 0;
  return E1000_SUCCESS;
}

void e1000_init_phy_ops_generic(e1000_hw *hw) {
  e1000_phy_operations *phy = &hw->phy.ops;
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
    if (phy->id != 0 && phy->id != PHY_REVISION_MASK) return E1000_SUCCESS;
  }
  return E1000_SUCCESS;
}
