// The X550EM ports at open: which kind of port a device ID is (media and PHY
// type), the management-interface selection word, the PHY or module
// identification each kind gets (with the retimer check of the 0x15AC
// board), the PHY operations each kind gets, its link capabilities and bus
// information. Nothing on this system's road brings a link up; the set-ups
// the operations point to are in ixgbe_x550em_link.cpp and
// ixgbe_x550em_fwphy.cpp.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t IXGBE_NW_MNG_IF_SEL = 0x11178;
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_PHY_ADDR_VALID = 0x2;
// Looked at only for a KR PHY on an X550EM_a, where it narrows the port to 2.5G.
constexpr uint32_t IXGBE_NW_MNG_IF_SEL_2_5G = 1u << 20;
// X550EM_x: a board whose low-power link the firmware owns.
constexpr uint32_t IXGBE_KRM_LPLU_OWNER = 0x11158;
// Either of the two bits is enough to mark the firmware as owner.
constexpr uint32_t IXGBE_KRM_LPLU_OWNER_MASK = 0xC0;

// A fibre port takes the I2C semaphore and those of both PHYs, where portPhyMask in
// ixgbe_init_phy_ops_X550em names just the port's own.
constexpr uint32_t IXGBE_PHY_MASK_FIBRE = IXGBE_GSSR_I2C_MASK | IXGBE_GSSR_PHY0_SM | IXGBE_GSSR_PHY1_SM;
// ESDP bits of the SFP mux: port 1 drives pin 1 as an output (bit 9) low,
// and both ports release pins 0 (bit 8) and their values (bits 16, 17).
constexpr uint32_t IXGBE_ESDP_SDP1 = 0x2, IXGBE_ESDP_SDP1_DIR = 0x200, IXGBE_ESDP_SDP0_DIR = 0x100;
constexpr uint32_t IXGBE_ESDP_SDP0_NATIVE = 0x10000, IXGBE_ESDP_SDP1_NATIVE = 0x20000;

// How a port kind finds its PHY.
enum class Identify { kFixed, kSfp, kSfpBehindRetimer, kSfpOrUnknown, kExternal, kFirmware, kNone };

// One row for each known device ID. phy_type counts only for kFixed; the other kinds hold 0 there
// and get their type when the port is identified.
struct PortKind {
  uint16_t device;
  uint32_t media;
  Identify identify;
  uint32_t phy_type;  // kFixed
};

// clang-format off
constexpr PortKind kPortKinds[] = {
    {0x15A7, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15AA, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kx4},
    {0x15AB, ixgbe_media_type_backplane, Identify::kFixed, ixgbe_phy_x550em_kr},
    {0x15AC, ixgbe_media_type_fiber, Identify::kSfpBehindRetimer, 0},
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
// clang-format on

const PortKind *FindPortKind(uint16_t device) {
  // A plain search, as the table is short and is consulted only on set-up and query paths. The
  // pointer leads into the constant table, so it stays valid and the caller frees nothing.
  for (const PortKind &kind : kPortKinds)
    if (kind.device == device) return &kind;
  // Callers must expect NULL: the media query turns it into an unknown medium, the identification
  // into ixgbe_phy_none.
  return NULL;
}

// The selection word each board is wired with; other values are reported.
struct ExpectedSelection {
  uint16_t device;
  uint32_t value;
};
// Boards that are not listed here get no message at all about their word.
constexpr ExpectedSelection kExpectedSelections[] = {
    {0x15C2, 0x500}, {0x15C3, 0x500}, {0x15C4, 0x20000001}, {0x15CE, 0x290020FB}};

}  // namespace

// More than a query: for the SGMII ports it also writes hw->phy.type, so a call can change what
// later switches on the PHY type see.
uint32_t ixgbe_get_media_type_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_media_type_X550em");
  const PortKind *kind = FindPortKind(hw->device_id);
  if (!kind) return ixgbe_media_type_unknown;
  // The SGMII backplane ports are known by the media query alone.
  if (kind->phy_type == ixgbe_phy_sgmii) hw->phy.type = ixgbe_phy_sgmii;
  return kind->media;
}

// The word is kept in hw->phy.nw_mng_if_sel, where the link capabilities, the physical layer and
// the copper ports' internal-PHY test look for it. This has to run before any of them.
int32_t ixgbe_read_mng_if_sel_x550em(ixgbe_hw *hw) {
  hw->phy.nw_mng_if_sel = IXGBE_READ_REG(hw, IXGBE_NW_MNG_IF_SEL);
  // Bit 1 says that bits 7:3 hold the PHY's address. On an X550EM_a, 0x290020FB has bit 1 set and
  // gives (word >> 3) & 0x1F = 0x1F; 0x500 has it clear, so the address stays as it was.
  if (hw->mac.type == ixgbe_mac_X550EM_a && (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_PHY_ADDR_VALID))
    hw->phy.addr = (hw->phy.nw_mng_if_sel >> 3) & 0x1F;
  for (const ExpectedSelection &e : kExpectedSelections) {
    if (e.device != hw->device_id) continue;
    // A mismatch changes only the debug message; the word is kept and the function still succeeds.
    if (hw->phy.nw_mng_if_sel != e.value)
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid NW_MNG_IF_SEL: 0x%08X for device: 0x%04X\n",
                    "ixgbe_read_mng_if_sel_x550em", hw->phy.nw_mng_if_sel, (unsigned)hw->device_id);
    else
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: NW_MNG_IF_SEL value: 0x%08X for device: 0x%04X\n",
                    "ixgbe_read_mng_if_sel_x550em", hw->phy.nw_mng_if_sel, (unsigned)hw->device_id);
  }
  return IXGBE_SUCCESS;
}

// Works from the current ESDP value so that other pins keep their state. With 0x30102 in the
// register, port 1 ends at 0x200 (pin 1 an output, driven low) and port 0 at 0x20002 (only pin 0's
// bits cleared).
void ixgbe_setup_mux_ctl(ixgbe_hw *hw) {
  uint32_t esdp = IXGBE_READ_REG(hw, IXGBE_ESDP);
  if (hw->bus.lan_id) {
    esdp &= ~(IXGBE_ESDP_SDP1_NATIVE | IXGBE_ESDP_SDP1);
    esdp |= IXGBE_ESDP_SDP1_DIR;
  }
  esdp &= ~(IXGBE_ESDP_SDP0_NATIVE | IXGBE_ESDP_SDP0_DIR);
  IXGBE_WRITE_REG(hw, IXGBE_ESDP, esdp);
  // Register writes can linger on the way to the device; the flush pushes this one out before the
  // caller turns to what lies behind the mux.
  IXGBE_WRITE_FLUSH(hw);
}

// SFP module types 3/4 are linear (direct attach); 5-8 and 11-14 are served.
int32_t ixgbe_supported_sfp_modules_X550em(ixgbe_hw *hw, bool *linear) {
  // *linear is written on the two successful paths only, so a caller must not use it after an
  // error.
  uint16_t type = hw->phy.sfp_type;
  // Tested ahead of the ranges so that an empty cage gets its own error and is not taken for an
  // unsupported module.
  if (type == ixgbe_sfp_type_not_present) return IXGBE_ERR_SFP_NOT_PRESENT;
  if (type == 3 || type == 4) {
    *linear = true;
    return IXGBE_SUCCESS;
  }
  if ((type >= 5 && type <= 8) || (type >= 11 && type <= 14)) {
    *linear = false;
    return IXGBE_SUCCESS;
  }
  // Types between and outside the ranges, such as 9 or 10, end here.
  return IXGBE_ERR_SFP_NOT_SUPPORTED;
}

// The support check works on hw->phy.sfp_type, so the module has to be identified first. Whether
// the module is linear does not matter here and is dropped.
int32_t ixgbe_identify_sfp_module_X550em(ixgbe_hw *hw) {
  int32_t status = ixgbe_identify_module_generic(hw);
  if (status != IXGBE_SUCCESS) return status;
  bool linear = false;
  return ixgbe_supported_sfp_modules_X550em(hw, &linear);
}

// Sets hw->phy.type by the port's kind. The SFP kinds call through phy.ops.identify_sfp, so
// ixgbe_init_phy_ops_X550em must have installed that operation before this runs.
int32_t ixgbe_identify_phy_x550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_identify_phy_x550em");
  const PortKind *kind = FindPortKind(hw->device_id);
  if (!kind) {
    // An unlisted device is no error: it succeeds with no PHY, and the later switches on the type
    // take their default branch.
    hw->phy.type = ixgbe_phy_none;
    return IXGBE_SUCCESS;
  }
  switch (kind->identify) {
    case Identify::kFixed:
      hw->phy.type = kind->phy_type;
      return IXGBE_SUCCESS;
    case Identify::kSfpBehindRetimer:
      // The mux pins are set before the retimer and the module are accessed; both calls below
      // depend on that order.
      ixgbe_setup_mux_ctl(hw);
      ixgbe_check_cs4227(hw);
      return hw->phy.ops.identify_sfp(hw);
    case Identify::kSfp:
      return hw->phy.ops.identify_sfp(hw);
    case Identify::kSfpOrUnknown: {
      int32_t status = hw->phy.ops.identify_sfp(hw);
      // The failure is still returned, but the type is given a definite value, so that code which
      // goes on after the error does not act on a stale one.
      if (status != IXGBE_SUCCESS) hw->phy.type = ixgbe_phy_sfp_unknown;
      return status;
    }
    case Identify::kExternal:
      return ixgbe_identify_phy_generic(hw);
    case Identify::kFirmware:
      return ixgbe_identify_phy_fw(hw);
    case Identify::kNone:
      // No identification is attempted for these ports, and success is returned with the type left
      // open.
      hw->phy.type = ixgbe_phy_unknown;
      return IXGBE_SUCCESS;
  }
  return IXGBE_SUCCESS;
}

// Runs in a fixed order: port number, selection word, media type, register access by device,
// identification, then the operations that depend on the PHY type found. Each step uses what the
// earlier ones stored in hw.
int32_t ixgbe_init_phy_ops_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_phy_ops_X550em");
  ixgbe_phy_operations *phy = &hw->phy.ops;
  // The semaphore choice and the mux set-up below both read bus.lan_id, so it must be known first.
  hw->mac.ops.set_lan_id(hw);
  ixgbe_read_mng_if_sel_x550em(hw);
  uint32_t portPhyMask = hw->bus.lan_id ? IXGBE_GSSR_PHY1_SM : IXGBE_GSSR_PHY0_SM;
  // identify_sfp is put in place here because phy->identify, further down, calls it for the SFP
  // kinds.
  if (hw->mac.ops.get_media_type(hw) == ixgbe_media_type_fiber) {
    hw->phy.phy_semaphore_mask = IXGBE_PHY_MASK_FIBRE;
    ixgbe_setup_mux_ctl(hw);
    phy->identify_sfp = ixgbe_identify_sfp_module_X550em;
  }
  // Register access goes by device ID, since the PHY type is not known yet, and is installed ahead
  // of phy->identify so that the identification can use it.
  switch (hw->device_id) {
    case 0x15AE:
      phy->read_reg_mdi = ixgbe_read_phy_reg_mdi_22;
      phy->write_reg_mdi = ixgbe_write_phy_reg_mdi_22;
      break;
    case 0x15C8:
    case 0x15CE:
      phy->read_reg = ixgbe_read_phy_reg_x550a;
      phy->write_reg = ixgbe_write_phy_reg_x550a;
      // For 0x15CE, a fibre port, this replaces the wider fibre mask set above with the semaphore
      // of its own port.
      hw->phy.phy_semaphore_mask = portPhyMask;
      break;
    case 0x15E4:
    case 0x15E5:
      phy->read_reg_mdi = ixgbe_read_phy_reg_mdi_22;
      phy->write_reg_mdi = ixgbe_write_phy_reg_mdi_22;
      phy->read_reg = ixgbe_read_phy_reg_x550a;
      phy->write_reg = ixgbe_write_phy_reg_x550a;
      phy->check_overtemp = ixgbe_check_overtemp_fw;
      hw->phy.phy_semaphore_mask = portPhyMask;
      break;
    default:
      break;
  }
  // A failed identification does not stop the set-up: the status is held and returned at the end,
  // after the remaining operations have been filled in.
  int32_t status = phy->identify(hw);
  ixgbe_init_mac_link_ops_X550em(hw);
  // Comes before the switch on purpose: the external 10GBASE-T and firmware PHYs put their own
  // reset back below, which this line would otherwise wipe out.
  if (hw->phy.sfp_type != ixgbe_sfp_type_unknown) phy->reset = NULL;
  // The internal port kinds have no PHY registers to reach.
  switch (hw->phy.type) {
    case ixgbe_phy_x550em_kr:
      phy->setup_link = ixgbe_setup_kr_x550em;
      // Stubs take the place of the register operations, so a caller gets an error code instead of
      // a call that could reach no register.
      phy->read_reg = ixgbe_phy_reg_not_supported;
      phy->write_reg = ixgbe_phy_reg_not_supported_write;
      break;
    case ixgbe_phy_x550em_kx4:
      phy->setup_link = ixgbe_setup_kx4_x550em;
      phy->read_reg = ixgbe_phy_reg_not_supported;
      phy->write_reg = ixgbe_phy_reg_not_supported_write;
      break;
    case ixgbe_phy_x550em_xfi:
      phy->setup_link = NULL;
      phy->read_reg = ixgbe_phy_reg_not_supported;
      phy->write_reg = ixgbe_phy_reg_not_supported_write;
      break;
    case ixgbe_phy_x550em_ext_t:
      phy->setup_internal_link = ixgbe_setup_internal_phy_t_x550em;
      // The owner register is read on the X550EM_x only, thanks to the short-circuit. A value of
      // 0x40 there leaves enter_lplu as it was, while 0 installs it; other MAC types get it in any
      // case.
      if (hw->mac.type != ixgbe_mac_X550EM_x || !(IXGBE_READ_REG(hw, IXGBE_KRM_LPLU_OWNER) & IXGBE_KRM_LPLU_OWNER_MASK))
        phy->enter_lplu = ixgbe_enter_lplu_t_x550em;
      phy->handle_lasi = ixgbe_handle_lasi_ext_t_x550em;
      phy->reset = ixgbe_reset_phy_t_X550em;
      break;
    case ixgbe_phy_ext_1g_t:
      phy->setup_link = NULL;
      phy->reset = NULL;
      break;
    case ixgbe_phy_sgmii:
      phy->setup_link = NULL;
      break;
    case ixgbe_phy_fw:
      phy->setup_link = ixgbe_setup_fw_link;
      phy->reset = ixgbe_reset_phy_fw;
      break;
    default:
      break;
  }
  return status;
}

// The tests run from the strongest limit down: a slow device, a firmware PHY, the fibre media,
// then the PHY type. The first that applies settles both outputs.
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
    // The module decides: types 11-14 run at 1G alone, the others at 10G, with 1G added when the
    // port is marked multispeed.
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
        // The selection word is asked before the board table, so a port with bit 20 set reports
        // 2.5G even if its board is also listed as 1G. ixgbe_get_supported_physical_layer_X550em
        // keeps the same order.
        if (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_2_5G) {
          *speed = IXGBE_LINK_SPEED_2_5GB_FULL;
          return IXGBE_SUCCESS;
        }
        if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_KX_1G)) {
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
    // Among others the external 10GBASE-T and XFI types end here.
    default:
      *speed = IXGBE_LINK_SPEED_10GB_FULL | IXGBE_LINK_SPEED_1GB_FULL;
      return IXGBE_SUCCESS;
  }
}

// Speed and width are reported as 0 together with success, so a caller that prints or compares
// them must allow for zero. Only the port number is really looked up.
int32_t ixgbe_get_bus_info_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_bus_info_X550em");
  hw->bus.speed = 0;
  hw->bus.width = 0;
  hw->mac.ops.set_lan_id(hw);
  return IXGBE_SUCCESS;
}

uint64_t ixgbe_get_supported_physical_layer_X550em(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_get_supported_physical_layer_X550em");
  // Identifies again so that the answer fits the present PHY or module. On 0x15AC this also sets
  // the mux pins and checks the retimer once more. The status is not used; the switch goes by the
  // type that is left.
  hw->phy.ops.identify(hw);
  switch (hw->phy.type) {
    case ixgbe_phy_x550em_kr:
      if (hw->mac.type == ixgbe_mac_X550EM_a) {
        if (hw->phy.nw_mng_if_sel & IXGBE_NW_MNG_IF_SEL_2_5G) return IXGBE_PHYSICAL_LAYER_2500BASE_KX;
        if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_KX_1G)) return IXGBE_PHYSICAL_LAYER_1000BASE_KX;
      }
      return IXGBE_PHYSICAL_LAYER_10GBASE_KR | IXGBE_PHYSICAL_LAYER_1000BASE_KX;
    case ixgbe_phy_x550em_kx4:
      return IXGBE_PHYSICAL_LAYER_10GBASE_KX4 | IXGBE_PHYSICAL_LAYER_1000BASE_KX;
    case ixgbe_phy_x550em_xfi:
      return IXGBE_PHYSICAL_LAYER_10GBASE_KR | IXGBE_PHYSICAL_LAYER_1000BASE_KX;
    case ixgbe_phy_x550em_ext_t: {
      // With no read operation, or after a failed read, no ability bit is looked at and the layer
      // stays unknown.
      uint16_t ability = 0;
      uint64_t layer = IXGBE_PHYSICAL_LAYER_UNKNOWN;
      if (hw->phy.ops.read_reg && hw->phy.ops.read_reg(hw, IXGBE_MDIO_PHY_EXT_ABILITY, IXGBE_MDIO_PMA_PMD_DEV_TYPE,
                                                       &ability) == IXGBE_SUCCESS) {
        if (ability & IXGBE_MDIO_PHY_10GBASET_ABILITY) layer |= IXGBE_PHYSICAL_LAYER_10GBASE_T;
        if (ability & IXGBE_MDIO_PHY_1000BASET_ABILITY) layer |= IXGBE_PHYSICAL_LAYER_1000BASE_T;
      }
      return layer;
    }
    case ixgbe_phy_ext_1g_t:
      return IXGBE_PHYSICAL_LAYER_1000BASE_T;
    case ixgbe_phy_sgmii:
      return IXGBE_PHYSICAL_LAYER_1000BASE_KX;
    case ixgbe_phy_fw: {
      uint64_t layer = IXGBE_PHYSICAL_LAYER_UNKNOWN;
      // Each speed the firmware reported adds its copper layer. Only 1G, 100M and 10M are
      // translated; another speed in the mask adds nothing.
      if (hw->phy.speeds_supported & IXGBE_LINK_SPEED_1GB_FULL) layer |= IXGBE_PHYSICAL_LAYER_1000BASE_T;
      if (hw->phy.speeds_supported & IXGBE_LINK_SPEED_100_FULL) layer |= IXGBE_PHYSICAL_LAYER_100BASE_TX;
      if (hw->phy.speeds_supported & IXGBE_LINK_SPEED_10_FULL) layer |= IXGBE_PHYSICAL_LAYER_10BASE_T;
      return layer;
    }
    default:
      // The fibre ports answer with their module's layer.
      if (hw->mac.ops.get_media_type(hw) == ixgbe_media_type_fiber)
        return ixgbe_get_supported_phy_sfp_layer_generic(hw);
      return IXGBE_PHYSICAL_LAYER_UNKNOWN;
  }
}
