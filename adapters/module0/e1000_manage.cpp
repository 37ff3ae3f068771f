// The manageability checks the link code asks: whether the firmware runs in
// its manageability mode and whether it passes traffic through the port.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

constexpr uint32_t E1000_FWSM_MODE_SHIFT = 1;
constexpr uint32_t E1000_MNG_IAMT_MODE = 0x3;
constexpr uint32_t E1000_MNG_PASS_THRU_MODE = 0x2;
constexpr uint32_t E1000_MANC_ASF_EN = 1u << 1;
constexpr uint32_t E1000_MANC_SMBUS_EN = 1u << 0;
constexpr uint32_t E1000_MANC_RCV_TCO_EN = 1u << 17;
constexpr uint32_t E1000_FACTPS = 0x05B30;
constexpr uint32_t E1000_FACTPS_MNGCG = 1u << 29;
constexpr uint16_t E1000_NVM_INIT_CTRL2_MNGM = 0x6000;

}  // namespace

bool e1000_check_mng_mode_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_mng_mode_generic");
  const uint32_t fwsm = E1000_READ_REG(hw, E1000_FWSM);
  return ((fwsm & E1000_FWSM_MODE_MASK) >> E1000_FWSM_MODE_SHIFT) == E1000_MNG_IAMT_MODE;
}

bool e1000_enable_mng_pass_thru(e1000_hw *hw) {
  DEBUGFUNC("e1000_enable_mng_pass_thru");
  if (!hw->mac.asf_firmware_present) return false;
  const uint32_t manc = E1000_READ_REG(hw, E1000_MANC);
  if (!(manc & E1000_MANC_RCV_TCO_EN)) return false;
  if (hw->mac.has_fwsm) {
    const uint32_t fwsm = E1000_READ_REG(hw, E1000_FWSM);
    const uint32_t factps = E1000_READ_REG(hw, E1000_FACTPS);
    return !(factps & E1000_FACTPS_MNGCG) &&
           ((fwsm & E1000_FWSM_MODE_MASK) >> E1000_FWSM_MODE_SHIFT) == E1000_MNG_PASS_THRU_MODE;
  }
  if (hw->mac.type == 16 || hw->mac.type == 17) {
    uint16_t data = 0;
    const uint32_t factps = E1000_READ_REG(hw, E1000_FACTPS);
    if (hw->nvm.ops.read(hw, NVM_INIT_CONTROL2_REG, 1, &data)) return false;
    return !(factps & E1000_FACTPS_MNGCG) && (data & E1000_NVM_INIT_CTRL2_MNGM) == 0x4000;
  }
  return (manc & E1000_MANC_SMBUS_EN) && !(manc & E1000_MANC_ASF_EN);
}
