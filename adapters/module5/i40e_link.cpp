/*
 * Builds the admin-queue commands for a port's link, PHY, MAC and LLDP settings and turns the
 * replies into the state cached in hw->phy. A command starts as a default direct descriptor, takes
 * its arguments at fixed byte offsets from 16 on and goes out through i40e_aq_send_with_recovery.
 * Callers that only want to know whether the link is up use i40e_get_link_status, which asks the
 * firmware only while hw->refresh_link_info is set. i40e_aq_get_link_info clears that flag once
 * the cache is renewed. The media type comes from the PHY type code, with the hw->phy_types bitmap
 * as the fallback.
 */
#include "adapters/module5/i40e_link.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_osdep.h"

namespace {

constexpr uint16_t kOpGetPhyAbilities = 0x0600;
constexpr uint16_t kOpSetPhyConfig = 0x0601;
constexpr uint16_t kOpSetMacConfig = 0x0603;
constexpr uint16_t kOpGetLinkInfo = 0x0607;
constexpr uint16_t kOpSetEventMask = 0x0613;
constexpr uint16_t kOpSetLoopback = 0x0618;
constexpr uint16_t kOpSetPhyDebug = 0x0622;
constexpr uint16_t kOpClearPxe = 0x0110;
constexpr uint16_t kOpStopLldp = 0x0A05;
constexpr uint32_t kPxeRegister = 0x12A500;
// Upper bound on the attempts of i40e_aq_read_phy_caps: with 1 ms after each busy answer, about
// half a second plus the time of the commands.
constexpr uint32_t kPhyCapsTries = 500;
constexpr uint16_t I40E_AQ_RC_EIO = 5;

// The minor number counts only when the majors match: 4.33 is before 4.40, 5.0 is not.
bool FirmwareBefore(const i40e_hw *hw, uint16_t major, uint16_t minor) {
  return hw->aq.fw_maj_ver < major || (hw->aq.fw_maj_ver == major && hw->aq.fw_min_ver < minor);
}

// A code outside the list gives 0xFFFFFFFF rather than I40E_MEDIA_UNKNOWN, which tells the caller
// to fall back on the bitmap.
uint32_t MediaOfType(uint32_t t) {
  switch (t) {
    case 25:
    case 26:
    case 27:
    case 28:
    case 20:
    case 21:
    case 33:
    case 34:
      return I40E_MEDIA_FIBER;
    case 17:
    case 18:
    case 19:
    case 48:
    case 49:
      return I40E_MEDIA_BASET;
    case 1:
    case 2:
    case 3:
    case 4:
    case 30:
    case 31:
      return I40E_MEDIA_BACKPLANE;
    case 10:
    case 11:
    case 12:
    case 13:
    case 22:
    case 23:
    case 24:
    case 32:
    case 35:
    case 36:
      return I40E_MEDIA_DA;
    default:
      return 0xFFFFFFFFu;
  }
}

}  // namespace

uint32_t i40e_media_from_phy_type(i40e_hw *hw) {
  const uint32_t media = MediaOfType(hw->phy.link_info.phy_type);
  if (media != 0xFFFFFFFFu) return media;
  // By the PHY-type bitmap: the first class that has bits wins, once its
  // bits are taken out nothing may be left.
  struct Class {
    uint64_t bits;
    uint32_t media;
  };
  // The masks do not overlap, so the order of the rows does not change the result. Above bit 31
  // the bitmap is not numbered like the type codes: code 33 is fiber, while bit 33 lies in the DA
  // mask.
  static constexpr Class kClasses[] = {{0xC1E300000ull, I40E_MEDIA_FIBER},
                                       {0xC0000E0000ull, I40E_MEDIA_BASET},
                                       {0x3201C03C00ull, I40E_MEDIA_DA},
                                       {0x14000001Eull, I40E_MEDIA_BACKPLANE}};
  uint64_t types = hw->phy_types;
  for (const Class &c : kClasses) {
    if (!(types & c.bits)) continue;
    types &= ~c.bits;
    // Leftover bits mean a second class or an unlisted type, so no single medium can be named.
    // 0x60000 is cleared entirely by the BASET mask; 0x60002 leaves bit 1, a backplane bit, and
    // gives unknown.
    return types ? I40E_MEDIA_UNKNOWN : c.media;
  }
  return I40E_MEDIA_UNKNOWN;
}

// If the command fails, the cache, its old copy and refresh_link_info are left as they were, so
// the next i40e_get_link_status asks again. A null link only renews the cache.
i40e_status i40e_aq_get_link_info(i40e_hw *hw, bool enable_lse, i40e_link_status *link, i40e_asq_cmd_details *cd) {
  static const char kWho[] = "i40e_aq_get_link_info";
  i40e_link_status *li = &hw->phy.link_info;
  if (hw->long_timeouts) {
    // The FPGA platforms answer nothing: a fixed 40 Gb/s link.
    li->phy_type = 18;
    li->link_speed = 4;
    li->an_info = 0x80;
    hw->phy.media_type = i40e_media_from_phy_type(hw);
    if (link) *link = *li;
    hw->refresh_link_info = 0;
    return I40E_SUCCESS;
  }
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpGetLinkInfo);
  // Bit 1 is set both ways, so the command always states the choice: 3 turns link status events
  // on, 2 turns them off.
  ice_desc_set_u8(&desc, 16, enable_lse ? 3 : 2);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status) return status;
  // Has to precede the assignments below: i40e_update_link_info compares the old link-up bit with
  // the new one to notice a link that just went down.
  hw->phy.link_info_old = *li;
  li->phy_type = ice_desc_u8(&desc, 18);
  hw->phy.media_type = i40e_media_from_phy_type(hw);
  li->link_speed = ice_desc_u8(&desc, 19);
  li->link_info = ice_desc_u8(&desc, 20);
  li->an_info = ice_desc_u8(&desc, 21);
  li->ext_info = ice_desc_u8(&desc, 22);
  li->loopback = (uint8_t)(ice_desc_u8(&desc, 23) & 7);
  li->max_frame_size = ice_desc_u16(&desc, 24);
  const uint8_t b26 = ice_desc_u8(&desc, 26);
  // Byte 26 packs three fields, and pacing is kept unshifted: 0x2D gives fec_info 1, crc_enable 1
  // and pacing 0x28.
  li->fec_info = (uint8_t)(b26 & 3);
  li->crc_enable = (uint8_t)((b26 >> 2) & 1);
  li->pacing = (uint8_t)(b26 & 0x78);
  li->lse_enable = (uint8_t)(ice_desc_u8(&desc, 16) & 1);
  const bool tx = li->an_info & 0x20, rx = li->an_info & 0x40;
  li->an_mode = tx && rx ? 3 : tx ? 2 : rx ? 1 : 0;
  if (hw->mac_type == I40E_MAC_XL710 && FirmwareBefore(hw, 4, 40) && li->phy_type == 14) li->phy_type = 22;
  // The bitmap is 40 bits wide, the low 32 in bytes 27-30 and the top 8 in byte 31. When this
  // condition fails, hw->phy_types keeps its earlier value.
  if ((hw->flags & I40E_HW_FLAG_AQ_PHY_ACCESS_CAPABLE) && hw->mac_type != I40E_MAC_X722)
    hw->phy_types = ((uint64_t)ice_desc_u8(&desc, 31) << 32) | ice_desc_u32(&desc, 27);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: phy_type = 0x%x\n", kWho, li->phy_type);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: media_type = 0x%x\n", kWho, hw->phy.media_type);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: link_speed = 0x%x\n", kWho, li->link_speed);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: link_info = 0x%x\n", kWho, li->link_info);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: an_info = 0x%x\n", kWho, li->an_info);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: ext_info = 0x%x\n", kWho, li->ext_info);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: loopback = 0x%x\n", kWho, li->loopback);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: lse_enable = 0x%x\n", kWho, li->lse_enable);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: max_frame = 0x%x\n", kWho, li->max_frame_size);
  i40e_debug(hw, I40E_DEBUG_LINK, "%s: pacing = 0x%x\n", kWho, li->pacing);
  if (link) *link = *li;
  hw->refresh_link_info = 0;
  return I40E_SUCCESS;
}

// The caller's buffer must hold I40E_PHY_ABILITIES_SIZE bytes. With report_init the PHY-type
// bitmap in hw is renewed as well.
i40e_status i40e_aq_read_phy_caps(i40e_hw *hw, bool qualified_modules, bool report_init, uint8_t *abilities,
                                  i40e_asq_cmd_details *cd) {
  if (!abilities) return I40E_ERR_PARAM;
  i40e_status status = I40E_ERR_TIMEOUT;
  for (uint32_t i = 0; i < kPhyCapsTries; ++i) {
    ice_aq_desc desc;
    ice_fill_default_direct_desc(&desc, kOpGetPhyAbilities);
    // The reply buffer is larger than 512 bytes, so the large-buffer flag must go with the buffer
    // flag.
    desc.flags |= (uint16_t)(ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_LB);
    ice_desc_set_u8(&desc, 16, (uint8_t)((qualified_modules ? 1 : 0) | (report_init ? 2 : 0)));
    status = i40e_aq_send_with_recovery(hw, &desc, abilities, I40E_PHY_ABILITIES_SIZE, cd);
    if (status == I40E_SUCCESS) break;
    if (hw->aq.asq_last_status == I40E_AQ_RC_EIO) return I40E_NOT_SUPPORTED;
    if (hw->aq.asq_last_status != I40E_AQ_RC_EAGAIN) return status;
    // Only a busy answer gets here; when the attempts run out the caller sees a timeout, not the
    // last busy status.
    status = I40E_ERR_TIMEOUT;
    i40e_msec_delay(hw, 1);
  }
  if (status || !report_init) return status;
  // Here the bitmap is left to the link query, whose failure becomes the result even though
  // abilities is already filled. Otherwise it is put together from abilities: bytes 0-3 are the
  // low 32 bits, byte 13 is bits 32-39.
  if (hw->mac_type == I40E_MAC_XL710 && i40e_aq_api_at_least(hw, 1, 7)) {
    status = i40e_aq_get_link_info(hw, true, nullptr, nullptr);
  } else {
    uint32_t low;
    memcpy(&low, abilities, 4);
    hw->phy_types = ((uint64_t)abilities[13] << 32) | low;
  }
  return status;
}

i40e_status i40e_update_link_info(i40e_hw *hw) {
  i40e_status status = i40e_aq_get_link_info(hw, true, nullptr, nullptr);
  if (status) return status;
  const i40e_link_status *li = &hw->phy.link_info;
  const bool down = !(li->link_info & I40E_AQ_LINK_UP);
  const bool was_up = hw->phy.link_info_old.link_info & I40E_AQ_LINK_UP;
  // Without a module, or when the link has just dropped, the abilities are not read, and the
  // requested FEC and module type keep their previous values.
  if ((li->link_info & I40E_AQ_MEDIA_AVAILABLE) && !(down && was_up)) {
    uint8_t abilities[I40E_PHY_ABILITIES_SIZE] = {};
    status = i40e_aq_read_phy_caps(hw, false, false, abilities, nullptr);
    if (status) return status;
    // Bit 4 counts as both request bits (8 + 4 = 12); without it bits 2 and 3 are taken as they
    // are, so 0x14 gives 12 and 0x04 gives 4.
    hw->phy.link_info.req_fec_info = (abilities[14] & 0x10) ? 12 : (uint8_t)(abilities[14] & 0x0C);
    memcpy(hw->phy.link_info.module_type, abilities + 15, 3);
  }
  return I40E_SUCCESS;
}

i40e_status i40e_get_link_status(i40e_hw *hw, bool *link_up) {
  i40e_status status = I40E_SUCCESS;
  if (hw->refresh_link_info) {
    status = i40e_update_link_info(hw);
    if (status) i40e_debug(hw, I40E_DEBUG_LINK, "get link failed: status %d\n", status);
  }
  // Filled from the cache even when the refresh failed, so the status has to be checked as well.
  if (link_up) *link_up = (hw->phy.link_info.link_info & I40E_AQ_LINK_UP) != 0;
  return status;
}

i40e_status i40e_aq_set_phy_config(i40e_hw *hw, const uint8_t *config, i40e_asq_cmd_details *cd) {
  if (!config) return I40E_ERR_PARAM;
  if (hw->long_timeouts) return I40E_SUCCESS;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetPhyConfig);
  memcpy(desc.params, config, 16);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0603(i40e_hw *hw, uint16_t max_frame, bool crc, uint16_t pacing, bool drop,
                             i40e_asq_cmd_details *cd) {
  if (max_frame == 0) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetMacConfig);
  ice_desc_set_u16(&desc, 16, max_frame);
  // Pacing takes bits 3-6 and CRC bit 2: pacing 5 with CRC gives 5 * 8 + 4 = 0x2C. Pacing bits
  // above the low four are dropped.
  uint8_t flags = (uint8_t)((pacing & 0xF) * 8 + (crc ? 4 : 0));
  if (drop) {
    if (hw->flags >= I40E_HW_FLAG_DROP_MODE)
      flags |= 0x80;
    else
      i40e_debug(hw, I40E_DEBUG_LINK, "This FW api version does not support drop mode.\n");
  }
  ice_desc_set_u8(&desc, 18, flags);
  ice_desc_set_u16(&desc, 22, 0x7FFF);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0110(i40e_hw *hw, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpClearPxe);
  ice_desc_set_u8(&desc, 16, 2);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  // Written whatever the command returned; only the command's status is reported.
  wr32(hw, kPxeRegister, 1);
  return status;
}

void i40e_send_0110(i40e_hw *hw) {
  // With long timeouts the register bit is set directly, without a command. Otherwise a dead send
  // ring means that neither the command nor the register write happens.
  if (hw->long_timeouts)
    wr32(hw, kPxeRegister, rd32(hw, kPxeRegister) | 1);
  else if (i40e_aq_send_ring_alive(hw))
    i40e_aq_cmd_0110(hw, nullptr);
}

i40e_status i40e_aq_cmd_0613(i40e_hw *hw, uint16_t mask, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetEventMask);
  ice_desc_set_u16(&desc, 24, mask);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0618(i40e_hw *hw, uint8_t b16, uint8_t b17, uint8_t b18, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetLoopback);
  ice_desc_set_u8(&desc, 16, b16);
  ice_desc_set_u8(&desc, 17, b17);
  ice_desc_set_u8(&desc, 18, b18);
  ice_desc_set_u8(&desc, 19, b18 ? 1 : 0);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_cmd_0622(i40e_hw *hw, uint8_t b16, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpSetPhyDebug);
  ice_desc_set_u8(&desc, 16, b16);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_stop_lldp(i40e_hw *hw, bool shutdown, bool persistent, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, kOpStopLldp);
  // Bit 0 carries shutdown and bit 1 persistence. Persistence the firmware lacks is logged and
  // left out, and the stop command is still sent.
  uint8_t b = shutdown ? 1 : 0;
  if (persistent) {
    if (hw->flags & I40E_HW_FLAG_FW_LLDP_PERSISTENT)
      b |= 2;
    else
      i40e_debug(hw, I40E_DEBUG_LINK, "Persistent Stop LLDP not supported by current FW version.\n");
  }
  ice_desc_set_u8(&desc, 16, b);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}
