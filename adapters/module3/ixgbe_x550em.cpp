// The X550EM ports at open: which kind of port a device ID is (media and PHY
// type), the management-interface selection word, the PHY or module
// identification each kind gets, its link capabilities and bus information.
// The link set-ups themselves (sideband, retimer, firmware link) are not
// built: nothing on this system's road brings a link up.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t IXGBE_NW_MNG_IF_SEL = 0x11178;
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_PHY_ADDR_VALID = 0x2;
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_2_5G = 1u << 20;
constexpr uint32_t IXGBE_PHY_MASK_FIBRE = IXGBE_GSSR_I2C_MASK | IXGBE_GSSR_PHY0_SM | IXGBE_GSSR_PHY1_SM;
// ESDP bits of the SFP mux: port 1 drives pin 1 as an output (bit 9) low,
// and both ports release pins 0 (bit 8) and their values (bits 16, 17).
constexpr uint32_t IXGBE_ESDP_SDP1 = 0x2, IXGBE_ESDP_SDP1_DIR = 0x200, IXGBE_ESDP_SDP0_DIR = 0x100;
constexpr uint32_t IXGBE_ESDP_SDP0_NATIVE = 0x10000, IXGBE_ESDP_SDP1_NATIVE = 0x20000;

// Firmware PHY activity (host-interface command 0x05): 24 bytes, the answer's
// data words big-endian at bytes 4-19.
constexpr uint8_t FW_PHY_ACT_REQ_CMD = 0x05;
constexpr uint8_t FW_PHY_ACT_RESERVED = 0xFF;
constexpr uint8_t FW_PHY_ACT_REQ_LEN = 20;
constexpr uint16_t FW_PHY_ACT_GET_PHY_INFO = 7;
constexpr uint32_t FW_PHY_ACT_ATTEMPTS = 50;
constexpr uint32_t FW_PHY_ACT_RETRY_US = 20;
constexpr uint32_t FW_PHY_INFO_SPEED_MASK = 0xFFF;
constexpr uint32_t FW_PHY_INFO_ID_HI_MASK = 0xFFFF0000;
constexpr uint32_t FW_PHY_INFO_ID_LO_MASK = 0xFFF0;
constexpr uint32_t FW_PHY_INFO_REV_MASK = 0xF;

// Firmware speed bit -> link-speed bit.
struct FwSpeed {
  uint32_t fw, link;
};
constexpr FwSpeed kFwSpeeds[] = {
    {0x1, IXGBE_LINK_SPEED_10_FULL},    {0x2, IXGBE_LINK_SPEED_100_FULL},   {0x4, IXGBE_LINK_SPEED_1GB_FULL},
    {0x8, IXGBE_LINK_SPEED_2_5GB_FULL}, {0x10, IXGBE_LINK_SPEED_5GB_FULL}, {0x20, IXGBE_LINK_SPEED_10GB_FULL},
};

constexpr uint32_t ixgbe_phy_x550em_kr = 4, ixgbe_phy_x550em_kx4 = 5, ixgbe_phy_x550em_xfi = 6,
                   ixgbe_phy_ext_1g_t = 8, ixgbe_phy_sgmii = 27, ixgbe_phy_fw = 28, ixgbe_phy_sfp_unknown = 26;

// How a port kind finds its PHY.
enum class Identify { kFixed, kSfp, kSfpOrUnknown, kExternal, kFirmware, kNone };

struct PortKind {
  uint16_t device;
  uint32_t media;
  Identify identify;
  uint32_t phy_type;  // kFixed
};

constexpr PortKind kPortKinds[] = {
    {0x15A7, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15AA, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kx4},
    {0x15AB, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15AC, ixgbe_media_type_fiber, Identify::kSfp, 0},
    {0x15AD, ixgbe_media_type_copper, Identify::kExternal, 0},
    {0x15AE, ixgbe_media_type_copper, Identify::kFixed, ixgbe_phy_ext_1g_t},
    {0x15B0, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_xfi},
    {0x15C2, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15C3, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15C4, ixgbe_media_type_fiber, Identify::kSfp, 0},
    {0x15C6, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_sgmii},
    {0x15C7, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_sgmii},
    {0x15C8, ixgbe_media_type_copper, Identify::kExternal, 0},
    {0x15CA, ixgbe_media_type_fiber, Identify::kNone, 0},
    {0x15CC, ixgbe_media_type_fiber, Identify::kNone, 0},
    {0x15CE, ixgbe_media_type_fiber, Identify::kSfpOrUnknown, 0},
    {0x15E4, ixgbe_media_type_copper, Identify::kFirmware, 0},
    {0x15E5, ixgbe_media_type_copper, Identify::kFirmware, 0},
};

const PortKind *FindPortKind(uint16_t device) {
  for (const PortKind &kind : kPortKinds)
    if (kind.device == device) return &kind;
  return NULL;
}

// The selection word each board is wired with; other values are reported.
struct ExpectedSelection {
  uint16_t device;
  uint32_t value;
};
constexpr ExpectedSelection kExpectedSelections[] = {
    {0x15C2, 0x500}, {0x15C3, 0x500}, {0x15C4, 0x20000001}, {0x15CE, 0x290020FB}};

uint32_t ToBigEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

uint32_t ixgbe_get_media_type_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_media_type_X550em");
  const PortKind *kind = FindPortKind(hw->device_id);
  if (!kind) return ixgbe_media_type_unknown;
  // The SGMII backplane ports are known by the media query alone.
  if (kind->phy_type == ixgbe_phy_sgmii) hw->phy.type = ixgbe_phy_sgmii;
  return kind->media;
}

int32_t ixgbe_read_mng_if_sel_x550em(ixgbe_hw *hw) {
  hw->phy.nw_mng_if_sel = IXGBE_READ_REG(hw, IXGBE_NW_MNG_IF_SEL);
  if (hw->mac.type == ixgbe_mac_X550EM_a && (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_PHY_ADDR_VALID))
    hw->phy.addr = (hw->phy.nw_mng_if_sel >> 3) & 0x1F;
  for (const ExpectedSelection &e : kExpectedSelections) {
    if (e.device != hw->device_id) continue;
    if (hw->phy.nw_mng_if_sel != e.value)
      NalDebugPrint(0x40, "%s: Invalid NW_MNG_IF_SEL: 0x%08X for device: 0x%04X\n", "ixgbe_read_mng_if_sel_x550em",
                    hw->phy.nw_mng_if_sel, (unsigned)hw->device_id);
    else
      NalDebugPrint(0x40, "%s: NW_MNG_IF_SEL value: 0x%08X for device: 0x%04X\n", "ixgbe_read_mng_if_sel_x550em",
                    hw->phy.nw_mng_if_sel, (unsigned)hw->device_id);
  }
  return IXGBE_SUCCESS;
}

void ixgbe_setup_mux_ctl(ixgbe_hw *hw) {
  uint32_t esdp = IXGBE_READ_REG(hw, IXGBE_ESDP);
  if (hw->bus.lan_id) {
    esdp &= ~(IXGBE_ESDP_SDP1_NATIVE | IXGBE_ESDP_SDP1);
    esdp |= IXGBE_ESDP_SDP1_DIR;
  }
  esdp &= ~(IXGBE_ESDP_SDP0_NATIVE | IXGBE_ESDP_SDP0_DIR);
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, esdp);
  IXGBE_WRITE_FLUSH(hw);
}

int32_t ixgbe_fw_phy_activity(ixgbe_hw *hw, uint16_t activity, uint32_t (*data)[4]) {
  for (uint32_t attempt = 0; attempt < FW_PHY_ACT_ATTEMPTS; attempt++) {
    uint32_t buffer[6] = {};
    uint8_t *bytes = (uint8_t *)buffer;
    bytes[0] = FW_PHY_ACT_REQ_CMD;
    bytes[1] = FW_PHY_ACT_REQ_LEN;
    bytes[3] = FW_PHY_ACT_RESERVED;
    bytes[4] = (uint8_t)hw->bus.lan_id;
    bytes[6] = (uint8_t)activity;
    bytes[7] = (uint8_t)(activity >> 8);
    for (int i = 0; i < 4; i++) buffer[2 + i] = ToBigEndian((*data)[i]);
    int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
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
  hw->phy.type = ixgbe_phy_fw;
  hw->phy.phy_semaphore_mask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  uint32_t info[4] = {0, 0, 0, 0};
  int32_t status = ixgbe_fw_phy_activity(hw, FW_PHY_ACT_GET_PHY_INFO, &info);
  if (status != IXGBE_SUCCESS) return status;
  hw->phy.speeds_supported = 0;
  for (const FwSpeed &s : kFwSpeeds)
    if (info[0] & FW_PHY_INFO_SPEED_MASK & s.fw) hw->phy.speeds_supported |= s.link;
  if (!hw->phy.autoneg_advertised) hw->phy.autoneg_advertised = hw->phy.speeds_supported;
  hw->phy.id = (info[0] & FW_PHY_INFO_ID_HI_MASK) | (info[1] & FW_PHY_INFO_ID_LO_MASK);
  hw->phy.revision = info[1] & FW_PHY_INFO_REV_MASK;
  if (hw->phy.id == 0 || hw->phy.id == (FW_PHY_INFO_ID_HI_MASK | FW_PHY_INFO_ID_LO_MASK))
    return IXGBE_ERR_PHY_ADDR_INVALID;
  return IXGBE_SUCCESS;
}

// SFP module types 3/4 are linear (direct attach); 5-8 and 11-14 are served.
int32_t ixgbe_supported_sfp_modules_X550em(ixgbe_hw *hw, bool *linear) {
  uint16_t type = hw->phy.sfp_type;
  if (type == ixgbe_sfp_type_not_present) return IXGBE_ERR_SFP_NOT_PRESENT;
  if (type == 3 || type == 4) {
    *linear = true;
    return IXGBE_SUCCESS;
  }
  if ((type >= 5 && type <= 8) || (type >= 11 && type <= 14)) {
    *linear = false;
    return IXGBE_SUCCESS;
  }
  return IXGBE_ERR_SFP_NOT_SUPPORTED;
}

int32_t ixgbe_identify_sfp_module_X550em(ixgbe_hw *hw) {
  int32_t status = ixgbe_identify_module_generic(hw);
  if (status != IXGBE_SUCCESS) return status;
  bool linear = false;
  return ixgbe_supported_sfp_modules_X550em(hw, &linear);
}

int32_t ixgbe_identify_phy_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_phy_x550em");
  const PortKind *kind = FindPortKind(hw->device_id);
  if (!kind) {
    hw->phy.type = ixgbe_phy_none;
    return IXGBE_SUCCESS;
  }
  switch (kind->identify) {
    case Identify::kFixed:
      hw->phy.type = kind->phy_type;
      return IXGBE_SUCCESS;
    case Identify::kSfp:
      return hw->phy.ops.identify_sfp(hw);
    case Identify::kSfpOrUnknown: {
      int32_t status = hw->phy.ops.identify_sfp(hw);
      if (status != IXGBE_SUCCESS) hw->phy.type = ixgbe_phy_sfp_unknown;
      return status;
    }
    case Identify::kExternal:
      return ixgbe_identify_phy_generic(hw);
    case Identify::kFirmware:
      return ixgbe_identify_phy_fw(hw);
    case Identify::kNone:
      hw->phy.type = ixgbe_phy_unknown;
      return IXGBE_SUCCESS;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_init_phy_ops_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_phy_ops_X550em");
  hw->mac.ops.set_lan_id(hw);
  ixgbe_read_mng_if_sel_x550em(hw);
  if (hw->mac.ops.get_media_type(hw) == ixgbe_media_type_fiber) {
    hw->phy.phy_semaphore_mask = IXGBE_PHY_MASK_FIBRE;
    ixgbe_setup_mux_ctl(hw);
    hw->phy.ops.identify_sfp = ixgbe_identify_sfp_module_X550em;
  }
  if (hw->device_id == 0x15C8 || hw->device_id == 0x15CE || hw->device_id == 0x15E4 || hw->device_id == 0x15E5)
    hw->phy.phy_semaphore_mask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  int32_t status = ixgbe_identify_phy_x550em(hw);
  if (hw->phy.sfp_type != ixgbe_sfp_type_unknown) hw->phy.ops.reset = NULL;
  // Internal port kinds have no MDIO-reachable PHY registers.
  if (hw->phy.type == ixgbe_phy_x550em_kr || hw->phy.type == ixgbe_phy_x550em_kx4 ||
      hw->phy.type == ixgbe_phy_x550em_xfi) {
    hw->phy.ops.read_reg = NULL;
    hw->phy.ops.write_reg = NULL;
  }
  if (hw->phy.type == ixgbe_phy_ext_1g_t) hw->phy.ops.reset = NULL;
  return status;
}

int32_t ixgbe_get_link_capabilities_X550em(ixgbe_hw *hw, uint32_t *speed, bool *autoneg) {
  DEBUGFUNC("ixgbe_get_link_capabilities_X550em");
  if (hw->mac.slow_device) {
    *speed = IXGBE_LINK_SPEED_1GB_FULL;
    *autoneg = false;
    return IXGBE_SUCCESS;
  }
  if (hw->phy.type == ixgbe_phy_fw) {
    *autoneg = true;
    *speed = hw->phy.speeds_supported;
    return IXGBE_SUCCESS;
  }
  if (hw->mac.ops.get_media_type(hw) == ixgbe_media_type_fiber) {
    *autoneg = false;
    uint16_t type = hw->phy.sfp_type;
    if (type >= 11 && type <= 14) {
      *speed = IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
    }
    *speed = IXGBE_LINK_SPEED_10GB_FULL;
    if (hw->phy.multispeed_fiber) *speed |= IXGBE_LINK_SPEED_1GB_FULL;
    return IXGBE_SUCCESS;
  }
  *autoneg = true;
  switch (hw->phy.type) {
    case ixgbe_phy_x550em_kr:
      if (hw->mac.type == ixgbe_mac_X550EM_a) {
        if (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_2_5G) {
          *speed = IXGBE_LINK_SPEED_2_5GB_FULL;
          return IXGBE_SUCCESS;
        }
        if (hw->device_id == 0x15C3) {
          *speed = IXGBE_LINK_SPEED_1GB_FULL;
          return IXGBE_SUCCESS;
        }
      }
      *speed = IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
    case ixgbe_phy_x550em_kx4:
      *speed = IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_2_5GB_FULL | IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
    case ixgbe_phy_ext_1g_t:
    case ixgbe_phy_sgmii:
      *speed = IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
    default:
      *speed = IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
  }
}

int32_t ixgbe_get_bus_info_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_bus_info_X550em");
  hw->bus.speed = 0;
  hw->bus.width = 0;
  hw->mac.ops.set_lan_id(hw);
  return IXGBE_SUCCESS;
}
