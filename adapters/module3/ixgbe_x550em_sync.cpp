// The X550EM semaphore variants: on the X550EM_x an I2C resource also
// switches port 1's I2C mux; on the X550EM_a the PHY is shared through a
// token the firmware hands out (bit 30 of a mask, never a SW_FW_SYNC bit),
// which its PHY register access takes.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Wraps the X540 semaphore functions with the extra step each board needs. On the X550EM_x the I2C
// mux is switched after the semaphore is taken and switched back before it is released. On the
// X550EM_a the token bit is split from the mask: the semaphore is taken first, the token is then
// requested from the firmware, and they are given back in the reverse order. The PHY register
// functions at the end hold both around a single MDI access.
constexpr uint32_t IXGBE_ESDP_SDP1 = 0x2;
constexpr uint8_t FW_PHY_TOKEN_REQ_LEN = 2;
constexpr uint8_t FW_PHY_TOKEN_REQ = 0;
constexpr uint8_t FW_PHY_TOKEN_REL = 1;
constexpr uint8_t FW_PHY_TOKEN_RETRY = 0x80;
// Bounds how often a busy token is asked for again; the loop has no pause of its own, so its
// length depends on how long the firmware commands take.
constexpr uint32_t FW_PHY_TOKEN_RETRIES = 999;

// One token command (8 bytes): header, port, request or release.
int32_t TokenCommand(ixgbe_hw *hw, uint8_t request, uint8_t *response) {
  // Eight bytes: a four-byte header, the port in byte 4 and the request in byte 5, which is why
  // the data length is 2. The firmware's verdict is read from byte 2, which the request sends as
  // zero.
  uint32_t buffer[2];
  uint8_t *bytes = (uint8_t *)buffer;
  FillPortCommand(hw, bytes, sizeof(buffer), FW_PHY_TOKEN_REQ_CMD, FW_PHY_TOKEN_REQ_LEN);
  bytes[5] = request;
  int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
  *response = bytes[2];
  return status;
}

}  // namespace

void ixgbe_set_mux(ixgbe_hw *hw, uint8_t state) {
  // Port 0 needs no switching, so its ESDP register is left untouched.
  if (!hw->bus.lan_id) return;
  uint32_t esdp = IXGBE_READ_REG(hw, IXGBE_ESDP);
  if (state)
    esdp |= IXGBE_ESDP_SDP1;
  else
    esdp &= ~IXGBE_ESDP_SDP1;
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, esdp);
  // The flush pushes the write out to the device, so the mux has been told to switch before I2C
  // traffic or a release follows.
  IXGBE_WRITE_FLUSH(hw);
}

int32_t ixgbe_acquire_swfw_sync_X550em(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_acquire_swfw_sync_X550em");
  int32_t status = ixgbe_acquire_swfw_sync_X540(hw, mask);
  // The mux moves only once the semaphore is held; switching it earlier could cut into a transfer
  // of the current holder.
  if (status == IXGBE_SUCCESS && (mask & IXGBE_GSSR_I2C_MASK)) ixgbe_set_mux(hw, 1);
  return status;
}

void ixgbe_release_swfw_sync_X550em(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_release_swfw_sync_X550em");
  // The mux goes back while the semaphore is still held, so the next holder finds it in the state
  // for port 0.
  if (mask & IXGBE_GSSR_I2C_MASK) ixgbe_set_mux(hw, 0);
  ixgbe_release_swfw_sync_X540(hw, mask);
}

// Two results have to be told apart: the status says whether the command ran, and the response
// whether the token was granted. Only IXGBE_ERR_TOKEN_RETRY means that asking again is worthwhile.
int32_t ixgbe_get_phy_token(ixgbe_hw *hw) {
  uint8_t response = 0;
  int32_t status = TokenCommand(hw, FW_PHY_TOKEN_REQ, &response);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Issuing host interface command failed with Status = %d\n",
                  "ixgbe_get_phy_token", (int)status);
    return status;
  }
  if (response == FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_SUCCESS;
  if (response == FW_PHY_TOKEN_RETRY) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Returning  IXGBE_ERR_TOKEN_RETRY\n", "ixgbe_get_phy_token");
    return IXGBE_ERR_TOKEN_RETRY;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                "%s: Host interface command returned 0x%08x , returning IXGBE_ERR_FW_RESP_INVALID\n",
                "ixgbe_get_phy_token", (unsigned)response);
  return IXGBE_ERR_FW_RESP_INVALID;
}

int32_t ixgbe_put_phy_token(ixgbe_hw *hw) {
  uint8_t response = 0;
  int32_t status = TokenCommand(hw, FW_PHY_TOKEN_REL, &response);
  if (status != IXGBE_SUCCESS) return status;
  if (response == FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Put PHY Token host interface command failed", "ixgbe_put_phy_token");
  return IXGBE_ERR_FW_RESP_INVALID;
}

// Takes either everything in the mask or nothing. With the token bit and 0x2 set, 0x2 goes to the
// X540 semaphore first; if the token then cannot be had, 0x2 is released before the error is
// returned.
int32_t ixgbe_acquire_swfw_sync_X550a(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_acquire_swfw_sync_X550a");
  // The token bit must be removed, because the X540 functions would treat it as a SW_FW_SYNC bit.
  uint32_t hmask = mask & ~IXGBE_GSSR_TOKEN_SM;
  if (hmask) {
    int32_t status = ixgbe_acquire_swfw_sync_X540(hw, hmask);
    if (status != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Could not acquire SWFW semaphore, Status = %d\n",
                    "ixgbe_acquire_swfw_sync_X550a", (int)status);
      return status;
    }
  }
  if (!(mask & IXGBE_GSSR_TOKEN_SM)) return IXGBE_SUCCESS;
  for (uint32_t attempt = 0; attempt < FW_PHY_TOKEN_RETRIES; attempt++) {
    int32_t status = ixgbe_get_phy_token(hw);
    if (status == IXGBE_SUCCESS) return IXGBE_SUCCESS;
    // Any failure other than a busy token ends the loop at once, since repeating the command is
    // not expected to help.
    if (status != IXGBE_ERR_TOKEN_RETRY) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Retry acquiring the PHY token failed, Status = %d\n",
                    "ixgbe_acquire_swfw_sync_X550a", (int)status);
      if (hmask) ixgbe_release_swfw_sync_X540(hw, hmask);
      return status;
    }
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Could not acquire PHY token, Status = %d\n",
                  "ixgbe_acquire_swfw_sync_X550a", (int)status);
  }
  if (hmask) ixgbe_release_swfw_sync_X540(hw, hmask);
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Semaphore acquisition retries failed!: PHY ID = 0x%08X\n",
                "ixgbe_acquire_swfw_sync_X550a", hw->phy.id);
  return IXGBE_ERR_TOKEN_RETRY;
}

void ixgbe_release_swfw_sync_X550a(ixgbe_hw *hw, uint32_t mask) {
  DEBUGFUNC("ixgbe_release_swfw_sync_X550a");
  // The token goes back before the semaphore that was taken ahead of it. Its result is dropped, so
  // the semaphore is released even when the firmware refuses.
  if (mask & IXGBE_GSSR_TOKEN_SM) ixgbe_put_phy_token(hw);
  uint32_t hmask = mask & ~IXGBE_GSSR_TOKEN_SM;
  if (hmask) ixgbe_release_swfw_sync_X540(hw, hmask);
}

// PHY registers of the X550EM_a under the PHY token with the port's PHY bit.
int32_t ixgbe_read_phy_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t *phy_data) {
  uint32_t mask = hw->phy.phy_semaphore_mask | IXGBE_GSSR_TOKEN_SM;
  // Every failure to acquire is reported as IXGBE_ERR_SWFW_SYNC, so callers cannot tell a busy
  // token from a busy semaphore; the log holds the detail.
  if (hw->mac.ops.acquire_swfw_sync(hw, mask) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  // The MDI operation runs with the mask already held, and its status is kept across the release,
  // which follows a failed read too.
  int32_t status = hw->phy.ops.read_reg_mdi(hw, reg_addr, device_type, phy_data);
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}

int32_t ixgbe_write_phy_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint16_t phy_data) {
  uint32_t mask = hw->phy.phy_semaphore_mask | IXGBE_GSSR_TOKEN_SM;
  if (hw->mac.ops.acquire_swfw_sync(hw, mask) != IXGBE_SUCCESS) return IXGBE_ERR_SWFW_SYNC;
  int32_t status = hw->phy.ops.write_reg_mdi(hw, reg_addr, device_type, phy_data);
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}
