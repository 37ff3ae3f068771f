// The PF mailbox parameters the open sets, and the clearing of one VF's
// mailbox memory; the PF/VF messaging itself is not part of this system, so
// the message operations stay empty.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"

namespace {
constexpr uint16_t IXGBE_VFMAILBOX_SIZE = 16;
constexpr uint32_t IXGBE_PFMBMEM_BASE = 0x13000;
constexpr uint32_t IXGBE_PFMBMEM_STRIDE = 64;
constexpr uint16_t IXGBE_MAX_VF = 63;
}  // namespace

int32_t ixgbe_clear_mbx_pf(ixgbe_hw *hw, uint16_t vf_number) {
  if (vf_number > IXGBE_MAX_VF) return IXGBE_ERR_PARAM;
  for (uint16_t i = 0; i < hw->mbx.size; i++)
    IXGBE_WRITE_REG(hw, IXGBE_PFMBMEM_BASE + vf_number * IXGBE_PFMBMEM_STRIDE + 4u * i, 0);
  return IXGBE_SUCCESS;
}

void ixgbe_init_mbx_params_pf(ixgbe_hw *hw) {
  switch (hw->mac.type) {
    case ixgbe_mac_82599EB:
    case ixgbe_mac_X540:
    case ixgbe_mac_X550:
    case ixgbe_mac_X550EM_x:
    case ixgbe_mac_X550EM_a:
      hw->mbx.size = IXGBE_VFMAILBOX_SIZE;
      hw->mbx.timeout = 0;
      hw->mbx.usec_delay = 0;
      hw->mbx.ops.clear = ixgbe_clear_mbx_pf;
      memset(&hw->mbx.stats, 0, sizeof(hw->mbx.stats));
      break;
    default:
      break;
  }
}
