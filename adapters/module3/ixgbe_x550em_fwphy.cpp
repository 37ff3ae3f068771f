// The firmware-managed copper PHY of the X550EM_a (0x15E4, 0x15E5): the PHY
// activity command and what the open and the link set-up ask of it.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Firmware PHY activity (host-interface command 0x05): 24 bytes, the answer's
// data words big-endian at bytes 4-19.
constexpr uint8_t FW_PHY_ACT_REQ_CMD = 0x05;
// 20 counts the bytes after the 4-byte header: 24 - 4. The request and the answer use the same
// buffer, but their data words start at different offsets in it.
constexpr uint8_t FW_PHY_ACT_REQ_LEN = 20;
constexpr uint16_t FW_PHY_ACT_INIT_PHY = 1;
constexpr uint16_t FW_PHY_ACT_SETUP_LINK = 2;
constexpr uint16_t FW_PHY_ACT_GET_LINK_INFO = 3;
constexpr uint16_t FW_PHY_ACT_FORCE_LINK_DOWN = 4;
constexpr uint16_t FW_PHY_ACT_PHY_SW_RESET = 5;
constexpr uint16_t FW_PHY_ACT_GET_PHY_INFO = 7;
constexpr uint32_t FW_PHY_ACT_FORCE_LINK_DOWN_OFF = 1;
// Set-up word of activity 2.
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_PAUSE_RX = 0x20000;
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_PAUSE_TX = 0x10000;
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_PAUSE_RXTX = 0x30000;
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_HP_AN = 0x480000;
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_EEE = 0x100000;
constexpr uint32_t FW_PHY_ACT_SETUP_LINK_RSP_DOWN = 1;
// Link state word of activity 3.
constexpr uint32_t FW_PHY_ACT_GET_LINK_INFO_TEMP = 1u << 25;
// Only a command the firmware answers without success is retried. With 20 us after each try, the
// delays add at most 50 * 20 = 1000 us to the time the commands take.
constexpr uint32_t FW_PHY_ACT_ATTEMPTS = 50;
constexpr uint32_t FW_PHY_ACT_RETRY_US = 20;
// Activity 7 packs several values into two words: word 0 has the speeds in bits 11:0 and the upper
// half of the PHY id in bits 31:16, word 1 has id bits 15:4 and the revision in bits 3:0.
constexpr uint32_t FW_PHY_INFO_SPEED_MASK = 0xFFF;
constexpr uint32_t FW_PHY_INFO_ID_HI_MASK = 0xFFFF0000;
constexpr uint32_t FW_PHY_INFO_ID_LO_MASK = 0xFFF0;
constexpr uint32_t FW_PHY_INFO_REV_MASK = 0xF;

// Firmware speed bit -> link-speed bit.
struct FwSpeed {
  // The table is read both ways: firmware to link bits when the PHY is identified, link to
  // firmware bits when the link is set up.
  uint32_t fw, link;
};
// clang-format off
constexpr FwSpeed kFwSpeeds[] = {
    {0x1, IXGBE_LINK_SPEED_10_FULL},    {0x2, IXGBE_LINK_SPEED_100_FULL},   {0x4, IXGBE_LINK_SPEED_1GB_FULL},
    {0x8, IXGBE_LINK_SPEED_2_5GB_FULL}, {0x10, IXGBE_LINK_SPEED_5GB_FULL}, {0x20, IXGBE_LINK_SPEED_10GB_FULL},
};
// clang-format on

uint32_t ToBigEndian(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

}  // namespace

// The four words of data are both request and answer. They are overwritten only on success, so a
// caller must not reuse the array as a fresh request afterwards; on failure they still hold what
// was asked.
int32_t ixgbe_fw_phy_activity(ixgbe_hw *hw, uint16_t activity, uint32_t (*data)[4]) {
  for (uint32_t attempt = 0; attempt < FW_PHY_ACT_ATTEMPTS; attempt++) {
    // Built anew on each try, because the answer lands in the same buffer and replaces the
    // request.
    uint32_t buffer[6];
    uint8_t *bytes = (uint8_t *)buffer;
    FillPortCommand(hw, bytes, sizeof(buffer), FW_PHY_ACT_REQ_CMD, FW_PHY_ACT_REQ_LEN);
    // The activity number goes low byte first, unlike the data words: activity 7 is sent as 07 00.
    bytes[6] = (uint8_t)activity;
    bytes[7] = (uint8_t)(activity >> 8);
    // Request data starts at word 2 (byte 8), answer data at word 1 (byte 4). A set-up word of
    // 0x00480007 becomes 0x07004800 here, which a little-endian host stores as the bytes 00 48 00
    // 07.
    for (int i = 0; i < 4; i++) buffer[2 + i] = ToBigEndian((*data)[i]);
    int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
    // A failure of the host interface itself ends the call at once, with its own status and no
    // retry.
    if (status != IXGBE_SUCCESS) return status;
    if (bytes[2] == FW_CEM_RESP_STATUS_SUCCESS) {
      for (int i = 0; i < 4; i++) (*data)[i] = ToBigEndian(buffer[1 + i]);
      return IXGBE_SUCCESS;
    }
    usec_delay(FW_PHY_ACT_RETRY_US);
  }
  return IXGBE_ERR_HOST_INTERFACE_COMMAND;
}

int32_t ixgbe_identify_phy_fw(ixgbe_hw *hw) {
  // The type and semaphore mask are set before the firmware is asked, so they stand even when the
  // query fails.
  hw->phy.type = ixgbe_phy_fw;
  hw->phy.phy_semaphore_mask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  uint32_t info[4] = {0, 0, 0, 0};
  int32_t status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_GET_PHY_INFO, &info);
  if (status != IXGBE_SUCCESS) return status;
  hw->phy.speeds_supported = 0;
  for (const FwSpeed &s : kFwSpeeds)
    if (info[0] & FW_PHY_INFO_SPEED_MASK & s.fw) hw->phy.speeds_supported |= s.link;
  // Fills in only an empty mask, so a choice of speeds made earlier survives a new identification.
  if (!hw->phy.autoneg_advertised) hw->phy.autoneg_advertised = hw->phy.speeds_supported;
  // With info[0] = 0x12340007 and info[1] = 0x5673 the id is 0x12345670, the revision 3, and the
  // speeds are 10 Mb/s, 100 Mb/s and 1 Gb/s.
  hw->phy.id = (info[0] & FW_PHY_INFO_ID_HI_MASK) | (info[1] & FW_PHY_INFO_ID_LO_MASK);
  hw->phy.revision = info[1] & FW_PHY_INFO_REV_MASK;
  // All id bits clear or all set (0xFFFFFFF0, as the revision bits are masked out) means no usable
  // PHY answered.
  if (hw->phy.id == 0 || hw->phy.id == (FW_PHY_INFO_ID_HI_MASK | FW_PHY_INFO_ID_LO_MASK))
    return IXGBE_ERR_PHY_ADDR_INVALID;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_setup_fw_link(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_setup_fw_link");
  // A blocked or disabled reset counts as success: nothing is sent and the link stays as it is.
  if (hw->phy.reset_disable || ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  if (hw->fc.strict_ieee && hw->fc.requested_mode == ixgbe_fc_rx_pause) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: ixgbe_fc_rx_pause not valid in strict IEEE mode\n\n",
                  "ixgbe_setup_fw_link");
    return IXGBE_ERR_CONFIG;
  }
  uint32_t setup[4] = {0, 0, 0, 0};
  // Pause, speed and option bits share word 0. Full pause with 100 Mb/s and 1 Gb/s gives 0x30000 |
  // 0x6 | 0x480000 = 0x4B0006, and 0x5B0006 with EEE. Other modes, ixgbe_fc_default among them,
  // add no pause bits.
  switch (hw->fc.requested_mode) {
    case ixgbe_fc_full:
      setup[0] |= FW_PHY_ACT_SETUP_LINK_PAUSE_RXTX;
      break;
    case ixgbe_fc_rx_pause:
      setup[0] |= FW_PHY_ACT_SETUP_LINK_PAUSE_RX;
      break;
    case ixgbe_fc_tx_pause:
      setup[0] |= FW_PHY_ACT_SETUP_LINK_PAUSE_TX;
      break;
    default:
      break;
  }
  for (const FwSpeed &s : kFwSpeeds)
    if (hw->phy.autoneg_advertised & s.link) setup[0] |= s.fw;
  setup[0] |= FW_PHY_ACT_SETUP_LINK_HP_AN;
  if (hw->phy.eee_speeds_advertised) setup[0] |= FW_PHY_ACT_SETUP_LINK_EEE;
  int32_t status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_SETUP_LINK, &setup);
  if (status != IXGBE_SUCCESS) return status;
  // setup now holds the answer, not the request. The whole word must equal 1 for the link to count
  // as held down, which is reported as overheating.
  if (setup[0] == FW_PHY_ACT_SETUP_LINK_RSP_DOWN) return IXGBE_ERR_OVERTEMP;
  return IXGBE_SUCCESS;
}

int32_t ixgbe_setup_fc_sgmii_x550em_a(ixgbe_hw *hw) {
  // The default is resolved in hw itself, so later link set-ups ask for full pause too.
  if (hw->fc.requested_mode == ixgbe_fc_default) hw->fc.requested_mode = ixgbe_fc_full;
  return ixgbe_setup_fw_link(hw);
}

int32_t ixgbe_setup_eee_fw(ixgbe_hw *hw, bool enable) {
  // Compares on and off only, not the set of speeds. The mask has to change before setup_link
  // runs, since ixgbe_setup_fw_link takes its EEE bit from it.
  if ((hw->phy.eee_speeds_advertised != 0) == enable) return IXGBE_SUCCESS;
  hw->phy.eee_speeds_advertised = enable ? hw->phy.eee_speeds_supported : 0;
  return hw->phy.ops.setup_link ? hw->phy.ops.setup_link(hw) : IXGBE_NOT_IMPLEMENTED;
}

int32_t ixgbe_reset_phy_fw(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_reset_phy_fw");
  if (hw->phy.reset_disable || ixgbe_check_reset_blocked(hw)) return IXGBE_SUCCESS;
  uint32_t data[4] = {0, 0, 0, 0};
  int32_t status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_PHY_SW_RESET, &data);
  if (status != IXGBE_SUCCESS) return status;
  // A second zeroed array is needed, as data now holds the reset's answer. Initialisation and link
  // set-up follow only if the step before succeeded, and an IXGBE_ERR_OVERTEMP from the link
  // set-up is passed on unchanged.
  uint32_t init[4] = {0, 0, 0, 0};
  status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_INIT_PHY, &init);
  if (status != IXGBE_SUCCESS) return status;
  return ixgbe_setup_fw_link(hw);
}

int32_t ixgbe_shutdown_fw_phy(ixgbe_hw *hw) {
  uint32_t data[4] = {FW_PHY_ACT_FORCE_LINK_DOWN_OFF, 0, 0, 0};
  return ixgbe_fw_phy_activity(hw, FW_PHY_ACT_FORCE_LINK_DOWN, &data);
}

int32_t ixgbe_check_overtemp_fw(ixgbe_hw *hw) {
  uint32_t data[4] = {0, 0, 0, 0};
  int32_t status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_GET_LINK_INFO, &data);
  if (status != IXGBE_SUCCESS) return status;
  if (data[0] & FW_PHY_ACT_GET_LINK_INFO_TEMP) {
    // The shutdown's result is dropped so that the caller gets the overheating error whether or
    // not the link could be forced down.
    ixgbe_shutdown_fw_phy(hw);
    return IXGBE_ERR_OVERTEMP;
  }
  return IXGBE_SUCCESS;
}
