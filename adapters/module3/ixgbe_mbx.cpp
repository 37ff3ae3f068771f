// The PF mailbox parameters the open sets; the PF/VF messaging itself is not
// part of this system, so the message operations stay empty.
#include "adapters/module3/ixgbe_api.h"

namespace {
constexpr uint16_t IXGBE_VFMAILBOX_SIZE = 16;
}  // namespace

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
      break;
    default: break;
  }
}
