// Telling the controller's management firmware which driver version runs:
// host-interface command 0xDD, in the short form every MAC up to the X540
// uses and in the X550 family's form, which carries the driver's name too.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kAttempts = 4;
// The X550 form: header, function, four version bytes, then the text.
constexpr uint32_t kX550MessageBytes = 48;
constexpr uint16_t kX550MaxTextBytes = 39;

// Sends a driver-information message whose checksum is already in, up to
// four times while the send itself fails; the firmware's answer must then
// say success.
int32_t SendDriverInfo(ixgbe_hw *hw, const uint8_t *message, uint32_t bytes) {
  uint32_t buffer[kX550MessageBytes / 4];
  const uint32_t dwords = bytes / 4;
  int32_t status = IXGBE_ERR_HOST_INTERFACE_COMMAND;
  for (uint32_t attempt = 0; attempt < kAttempts; attempt++) {
    for (uint32_t i = 0; i < dwords; i++)
      buffer[i] = (uint32_t)message[4 * i] | (uint32_t)message[4 * i + 1] << 8 | (uint32_t)message[4 * i + 2] << 16 |
                  (uint32_t)message[4 * i + 3] << 24;
    status = ixgbe_host_interface_command(hw, buffer, dwords * 4, IXGBE_HI_COMMAND_TIMEOUT, true);
    if (status == IXGBE_SUCCESS) break;
  }
  if (status != IXGBE_SUCCESS) return status;
  // The firmware's answer: the reply header's status byte.
  if ((uint8_t)(buffer[0] >> 16) != FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  return IXGBE_SUCCESS;
}

// The header and version bytes both forms share, for `function`, with
// `data_length` bytes after the header.
void FillDriverInfo(uint8_t *message, uint8_t data_length, uint8_t function, uint8_t maj, uint8_t min, uint8_t build,
                    uint8_t sub) {
  message[0] = FW_CEM_CMD_DRIVER_INFO;
  message[1] = data_length;
  message[4] = function;
  message[5] = sub;
  message[6] = build;
  message[7] = min;
  message[8] = maj;
}

}  // namespace

int32_t ixgbe_set_fw_drv_ver_generic(ixgbe_hw *hw, uint8_t maj, uint8_t min, uint8_t build, uint8_t sub, uint16_t len,
                                     const char *driver_ver) {
  DEBUGFUNC("ixgbe_set_fw_drv_ver_generic");
  // The short form has no room for the driver's name.
  (void)len;
  (void)driver_ver;
  uint8_t message[FW_CEM_DRIVER_INFO_MESSAGE_BYTES] = {};
  FillDriverInfo(message, FW_CEM_CMD_DRIVER_INFO_LEN, (uint8_t)hw->bus.lan_id, maj, min, build, sub);
  message[3] = ixgbe_calculate_checksum(message, FW_CEM_HDR_LEN + FW_CEM_CMD_DRIVER_INFO_LEN);
  return SendDriverInfo(hw, message, sizeof(message));
}

int32_t ixgbe_set_fw_drv_ver_x550(ixgbe_hw *hw, uint8_t maj, uint8_t min, uint8_t build, uint8_t sub, uint16_t len,
                                  const char *driver_ver) {
  DEBUGFUNC("ixgbe_set_fw_drv_ver_x550");
  if (len == 0 || !driver_ver || len > kX550MaxTextBytes) return IXGBE_ERR_INVALID_ARGUMENT;
  uint8_t message[kX550MessageBytes] = {};
  const uint8_t data_length = (uint8_t)(len + FW_CEM_CMD_DRIVER_INFO_LEN);
  FillDriverInfo(message, data_length, (uint8_t)hw->bus.func, maj, min, build, sub);
  memcpy(&message[FW_CEM_HDR_LEN + FW_CEM_CMD_DRIVER_INFO_LEN], driver_ver, len);
  message[3] = ixgbe_calculate_checksum(message, FW_CEM_HDR_LEN + data_length);
  return SendDriverInfo(hw, message, sizeof(message));
}
