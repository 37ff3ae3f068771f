// Receive disable on the X550 family: the firmware stops the receive unit
// (host-interface command 0xDE), so that its own traffic on the port is not
// cut off; only when it cannot does software clear the enable itself.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint8_t FW_DISABLE_RXEN_CMD = 0xDE;
constexpr uint8_t FW_DISABLE_RXEN_LEN = 0x1;

}  // namespace

void ixgbe_disable_rx_x550(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_disable_rx_x550");
  uint32_t rxctrl = IXGBE_READ_REG(hw, IXGBE_RXCTRL);
  if (!(rxctrl & IXGBE_RXCTRL_RXEN)) return;
  ixgbe_hold_vt_loopback(hw);
  uint32_t buffer[2];
  uint8_t *bytes = (uint8_t *)buffer;
  FillPortCommand(hw, bytes, sizeof(buffer), FW_DISABLE_RXEN_CMD, FW_DISABLE_RXEN_LEN);
  int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
  // A firmware that answered without success has not stopped the unit
  // either.
  if (status == IXGBE_SUCCESS && bytes[2] == FW_CEM_RESP_STATUS_SUCCESS) return;
  rxctrl = IXGBE_READ_REG(hw, IXGBE_RXCTRL);
  if (rxctrl & IXGBE_RXCTRL_RXEN) IXGBE_WRITE_REG(hw, IXGBE_RXCTRL, rxctrl & ~IXGBE_RXCTRL_RXEN);
}
