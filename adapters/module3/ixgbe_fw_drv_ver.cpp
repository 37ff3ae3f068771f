// Telling the controller's management firmware which driver version runs:
// host-interface command 0xDD, the form every MAC up to the X540 uses.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kAttempts = 4;

}  // namespace

int32_t ixgbe_set_fw_drv_ver_generic(ixgbe_hw *hw, uint8_t maj, uint8_t min, uint8_t build, uint8_t sub) {
  DEBUGFUNC("ixgbe_set_fw_drv_ver_generic");
  // The message: header (command, data length, 0, checksum), the function,
  // the version from its lowest part up, and padding to a whole dword.
  uint8_t message[FW_CEM_DRIVER_INFO_MESSAGE_BYTES] = {};
  message[0] = FW_CEM_CMD_DRIVER_INFO;
  message[1] = FW_CEM_CMD_DRIVER_INFO_LEN;
  message[4] = (uint8_t)hw->bus.lan_id;
  message[5] = sub;
  message[6] = build;
  message[7] = min;
  message[8] = maj;
  message[3] = ixgbe_calculate_checksum(message, FW_CEM_HDR_LEN + FW_CEM_CMD_DRIVER_INFO_LEN);

  uint32_t buffer[FW_CEM_DRIVER_INFO_MESSAGE_BYTES / 4];
  int32_t status = IXGBE_ERR_HOST_INTERFACE_COMMAND;
  for (uint32_t attempt = 0; attempt < kAttempts; attempt++) {
    for (uint32_t i = 0; i < FW_CEM_DRIVER_INFO_MESSAGE_BYTES / 4; i++)
      buffer[i] = (uint32_t)message[4 * i] | (uint32_t)message[4 * i + 1] << 8 |
                  (uint32_t)message[4 * i + 2] << 16 | (uint32_t)message[4 * i + 3] << 24;
    status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
    if (status == IXGBE_SUCCESS) break;
  }
  if (status != IXGBE_SUCCESS) return status;
  // The firmware's answer: the reply header's status byte.
  if ((uint8_t)(buffer[0] >> 16) != FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  return IXGBE_SUCCESS;
}
