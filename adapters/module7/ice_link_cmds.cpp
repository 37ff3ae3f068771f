// The firmware's link and PHY commands: PHY configuration, autonegotiation
// restart, link-event mask, MAC loopback, PHY interface ownership, port LEDs,
// I2C and MDIO through the link topology, the module EEPROM; and the port's
// link state and link-override record built on them.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"

namespace {

// This constant is the buffer length handed to ice_aq_submit with the set-PHY command, so it
// follows the structure by itself when the structure changes.
constexpr uint16_t kPhyCfgSize = sizeof(ice_aqc_set_phy_cfg_data);
// The clause flags sit above the five bits that a device number of 0 to 31 needs, so both fit in
// one byte: device 3 gives 0x43 with clause 45 and 0x23 with clause 22.
constexpr uint8_t kMdioClause45 = 0x40;
constexpr uint8_t kMdioClause22 = 0x20;
constexpr uint8_t kMaxMdioDevice = 31;
// The low four bits of the I2C params byte are the byte count, so a read copies at most 15 bytes
// out of the descriptor's parameter area.
constexpr uint8_t kI2cLengthMask = 0x0F;
// Write data starts at descriptor offset 28 and the descriptor ends after offset 31, which leaves
// room for four bytes.
constexpr uint8_t kI2cMaxWrite = 4;
constexpr uint8_t kLinkInfoMediaAvailable = 0x40;
constexpr uint16_t kLinkOverrideTlv = 0x134;
// Ten words per port are one word of options, one of FEC options and eight of PHY types, as
// ice_read_link_override reads them.
constexpr uint16_t kLinkOverrideWordsPerPort = 10;

// The topology address fills offsets 16 to 21 for the I2C and MDIO commands alike. Callers place
// their own fields from offset 22 on, so this layout must not grow.
void FillTopo(ice_aq_desc *desc, const ice_aqc_link_topo_addr *topo) {
  for (int i = 0; i < 4; i++) ice_desc_set_u8(desc, 16 + i, topo->bytes[i]);
  ice_desc_set_u16(desc, 20, topo->handle);
}

// The bus address comes in its 8-bit form, with the read/write bit lowest, and the shift drops
// that bit: 0xA0 goes out as 0x50. Offset 28 onward stays free for the bytes of a write.
void FillI2c(ice_aq_desc *desc, const ice_aqc_link_topo_addr *topo, uint16_t bus_addr, uint16_t mem_addr,
             uint8_t params) {
  FillTopo(desc, topo);
  ice_desc_set_u16(desc, 22, mem_addr);
  ice_desc_set_u8(desc, 24, params);
  ice_desc_set_u16(desc, 26, (uint16_t)((bus_addr >> 1) & 0x7FFF));
}

// Building the value from the highest byte down works for unaligned input and on a host of either
// byte order. Bytes 01 02 followed by six zeros give 0x0201.
uint64_t LoadLe64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// The six bytes go out in the order given, so a caller must arrange them first, as
// _NalIceSetAdapterMacAddressAq does. The port number is sent just when multi_lport is set,
// together with flag 0x04.
ice_status ice_aq_write_mac_addr(ice_hw *hw, const uint8_t *mac, uint8_t lport, uint8_t flags, ice_sq_cd *cd) {
  if (!mac) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_manage_mac_write);
  ice_desc_set_u8(&desc, 17, flags);
  if (hw->multi_lport) {
    ice_desc_set_u8(&desc, 16, lport);
    ice_desc_set_u8(&desc, 17, (uint8_t)(flags | 0x04));
  }
  for (int i = 0; i < 6; i++) ice_desc_set_u8(&desc, 18 + i, mac[i]);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

ice_status ice_aq_cmd_0203(ice_hw *hw, uint16_t vsi, bool flag1, bool flag2, bool flag3, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_0203);
  ice_desc_set_u16(&desc, 18, vsi);
  // Each flag takes one bit, flag1 the lowest: flag1 and flag3 set with flag2 clear give 5.
  ice_desc_set_u8(&desc, 16, (uint8_t)(4 * flag3 + 2 * flag2 + flag1));
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

// On success the configuration is also saved in pi->phy.curr_user_phy_cfg, which stays as it was
// on a failure. The caller's caps field may be changed on the way.
ice_status ice_aq_set_phy_cfg(ice_hw *hw, ice_port_info *pi, ice_aqc_set_phy_cfg_data *cfg, ice_sq_cd *cd) {
  // In slow mode the call reports success before it looks at its arguments: nothing is sent and
  // the saved configuration does not change.
  if (hw->slow_mode) return ICE_SUCCESS;
  if (!cfg || !pi) return ICE_ERR_PARAM;
  if (cfg->caps & ~ICE_AQ_PHY_ENA_VALID_MASK) {
    ice_debug(hw, ICE_DBG_PHY, "Invalid bit is set in ice_aqc_set_phy_cfg_data->caps : 0x%x\n", cfg->caps);
    // Unknown bits are cleared in the caller's own record, so the caller, the firmware and the
    // saved copy all hold the same caps value.
    cfg->caps &= ICE_AQ_PHY_ENA_VALID_MASK;
  }
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_phy_cfg);
  // The RD flag marks the buffer as data that the firmware reads from the host.
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u8(&desc, 16, pi->lport);
  ice_debug(hw, ICE_DBG_LINK, "set phy cfg\n");
  ice_debug(hw, ICE_DBG_LINK, "\tphy_type_low = 0x%llx\n", (unsigned long long)cfg->phy_type_low);
  ice_debug(hw, ICE_DBG_LINK, "\tphy_type_high = 0x%llx\n", (unsigned long long)cfg->phy_type_high);
  ice_debug(hw, ICE_DBG_LINK, "\tcaps = 0x%x\n", cfg->caps);
  ice_debug(hw, ICE_DBG_LINK, "\tlow_power_ctrl_an = 0x%x\n", cfg->low_power_ctrl_an);
  ice_debug(hw, ICE_DBG_LINK, "\teee_cap = 0x%x\n", cfg->eee_cap);
  ice_debug(hw, ICE_DBG_LINK, "\teeer_value = 0x%x\n", cfg->eeer_value);
  ice_debug(hw, ICE_DBG_LINK, "\tlink_fec_opt = 0x%x\n", cfg->link_fec_opt);
  // The firmware reads the buffer only; the copy keeps the caller's record
  // from being touched by what comes back.
  ice_aqc_set_phy_cfg_data sent = *cfg;
  ice_status status = ice_aq_submit(hw, &desc, &sent, kPhyCfgSize, cd);
  // This return code means the firmware took the configuration, although the submit reports it as
  // an error. It has to be checked before another command on the queue replaces sq_last_status.
  if (status && hw->adminq.sq_last_status == ICE_AQ_RC_PHY_CFG_ACCEPTED) status = ICE_SUCCESS;
  // The saved copy comes from cfg and not from sent, because sent was the command's buffer and may
  // have been written to.
  if (!status) pi->phy.curr_user_phy_cfg = *cfg;
  return status;
}

ice_status ice_aq_cmd_0605(ice_port_info *pi, bool ena_link, ice_sq_cd *cd) {
  if (!pi || !pi->hw) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_restart_an);
  ice_desc_set_u8(&desc, 16, pi->lport);
  // Value 2 is present in both cases, and ena_link adds 4 to it, which makes 6.
  ice_desc_set_u8(&desc, 18, ena_link ? 6 : 2);
  return ice_aq_submit(pi->hw, &desc, nullptr, 0, cd);
}

ice_status ice_aq_cmd_0613(ice_hw *hw, uint8_t port, uint16_t mask, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_event_mask);
  ice_desc_set_u8(&desc, 16, port);
  ice_desc_set_u16(&desc, 24, mask);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

ice_status ice_aq_cmd_0620(ice_hw *hw, bool enable, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_mac_lb);
  // Disabling writes nothing here and relies on the default descriptor having zeroed parameter
  // bytes.
  if (enable) ice_desc_set_u8(&desc, 16, 1);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

// The arguments do not land in their own order: a goes to offset 16, c to 18 and b to 19. Offset
// 17 tells the firmware whether the device runs with multi_lport.
ice_status ice_aq_cmd_0622(ice_hw *hw, uint8_t a, uint8_t b, uint8_t c, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_phy_interface);
  ice_desc_set_u8(&desc, 16, a);
  ice_desc_set_u8(&desc, 17, hw->multi_lport ? 1 : 0);
  ice_desc_set_u8(&desc, 18, c);
  ice_desc_set_u8(&desc, 19, b);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

ice_status ice_aq_cmd_06e9(ice_port_info *pi, bool on, ice_sq_cd *cd) {
  if (!pi || !pi->hw) return ICE_ERR_PARAM;
  ice_hw *hw = pi->hw;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_port_id_led);
  // The port number counts just with the 1 at offset 17 beside it, so the two are set together or
  // not at all.
  if (hw->multi_lport) {
    ice_desc_set_u8(&desc, 16, pi->lport);
    ice_desc_set_u8(&desc, 17, 1);
  }
  // The field is inverted with respect to the argument: on sends 0 and off sends 1.
  ice_desc_set_u8(&desc, 18, on ? 0 : 1);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

// The caller's buffer must hold as many bytes as the low four bits of params say: 0x42 asks for
// two. It is left untouched when the command fails.
ice_status ice_aq_cmd_06e2(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint16_t bus_addr, uint16_t mem_addr,
                           uint8_t params, uint8_t *data, ice_sq_cd *cd) {
  if (!data || !topo) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_read_i2c);
  FillI2c(&desc, topo, bus_addr, mem_addr, params);
  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, cd);
  // The firmware answers over the parameter bytes.
  if (!status) memcpy(data, desc.params, params & kI2cLengthMask);
  return status;
}

// The data travels inside the descriptor, not in a separate buffer, so a length of 5 or more is
// refused before anything is sent. A null data pointer is refused even for length 0.
ice_status ice_aq_cmd_06e3(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint16_t bus_addr, uint16_t mem_addr,
                           uint8_t params, const uint8_t *data, ice_sq_cd *cd) {
  uint8_t length = params & kI2cLengthMask;
  if (!data || !topo || length > kI2cMaxWrite) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_write_i2c);
  FillI2c(&desc, topo, bus_addr, mem_addr, params);
  for (uint8_t i = 0; i < length; i++) ice_desc_set_u8(&desc, 28 + i, data[i]);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

// The answer comes back in the same descriptor at offset 26, and value is written just on success.
// A device number above 31 would run into the clause flags, so it is refused.
ice_status ice_aq_read_mdio(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint8_t mdio_dev, bool clause45,
                            uint16_t reg, uint16_t *value) {
  if (!value || !topo || mdio_dev > kMaxMdioDevice) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_read_mdio);
  FillTopo(&desc, topo);
  ice_desc_set_u8(&desc, 22, (uint8_t)(mdio_dev | (clause45 ? kMdioClause45 : kMdioClause22)));
  ice_desc_set_u16(&desc, 24, reg);
  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
  if (!status) *value = ice_desc_u16(&desc, 26);
  return status;
}

// The layout matches ice_aq_read_mdio, except that offset 26 carries the value to write where the
// read gets its answer.
ice_status ice_aq_write_mdio(ice_hw *hw, const ice_aqc_link_topo_addr *topo, uint8_t mdio_dev, bool clause45,
                             uint16_t reg, uint16_t value) {
  if (!topo || mdio_dev > kMaxMdioDevice) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_write_mdio);
  FillTopo(&desc, topo);
  ice_desc_set_u8(&desc, 22, (uint8_t)(mdio_dev | (clause45 ? kMdioClause45 : kMdioClause22)));
  ice_desc_set_u16(&desc, 24, reg);
  ice_desc_set_u16(&desc, 26, value);
  return ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}

// One command serves both directions: bit 15 of the address word selects a write, and data is then
// the source instead of the destination. Memory offsets are limited to 0xFF, one 256-byte page,
// and page and bank choose which one.
ice_status ice_aq_cmd_06ee(ice_hw *hw, uint16_t lport, uint16_t bus_addr, uint16_t mem_addr, uint8_t page, uint8_t bank,
                           uint8_t *data, uint8_t length, bool write, ice_sq_cd *cd) {
  if (!data || mem_addr > 0xFF) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_sff_eeprom);
  desc.flags |= ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_RD;
  ice_desc_set_u8(&desc, 16, (uint8_t)lport);
  // The port number is split: its low byte goes to offset 16 and bit 8 to offset 17, so 0x101 is
  // sent as 1 and 1.
  ice_desc_set_u8(&desc, 17, (uint8_t)((lport >> 8) & 1));
  // The bank takes bits 11 and 12 above the 7-bit bus address. Bank 1 with bus address 0xA0 gives
  // 0x0850, and a write makes it 0x8850.
  uint16_t addr = (uint16_t)(((bank & 3) << 11) | (bus_addr >> 1));
  if (write) addr |= 0x8000;
  ice_desc_set_u16(&desc, 18, addr);
  ice_desc_set_u16(&desc, 20, mem_addr);
  // The page belongs in the high byte of this word: page 3 is sent as 0x0300.
  ice_desc_set_u16(&desc, 22, (uint16_t)(page << 8));
  return ice_aq_submit(hw, &desc, data, length, cd);
}

ice_status ice_aq_cmd_0900(ice_hw *hw, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_0900);
  ice_desc_set_u32(&desc, 16, a);
  ice_desc_set_u32(&desc, 20, b);
  ice_desc_set_u32(&desc, 24, c);
  ice_desc_set_u32(&desc, 28, d);
  return ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}

// Inputs and answers alternate in the descriptor: a and c go in at 16 and 24, and b and d come
// back at 20 and 28. The pointer b is required and d may be null; neither target is written on
// failure.
ice_status ice_aq_cmd_0902(ice_hw *hw, uint32_t a, uint32_t *b, uint32_t c, uint32_t *d) {
  if (!b) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_0902);
  ice_desc_set_u32(&desc, 16, a);
  ice_desc_set_u32(&desc, 24, c);
  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
  if (!status) {
    *b = ice_desc_u32(&desc, 20);
    if (d) *d = ice_desc_u32(&desc, 28);
  }
  return status;
}

// The answer comes from the cached link info, which is refreshed first when get_link_info is set.
// If that refresh fails, link_up keeps its old value.
ice_status ice_get_link_status(ice_port_info *pi, bool *link_up) {
  if (!pi || !link_up) return ICE_ERR_PARAM;
  if (pi->phy.get_link_info) {
    ice_status status = ice_update_link_info(pi);
    if (status) {
      ice_debug(pi->hw, ICE_DBG_LINK, "get link status error, status = %d\n", status);
      return status;
    }
  }
  *link_up = pi->phy.link_info.link_info & 1;
  return ICE_SUCCESS;
}

// Link info is read first because its media bit decides whether there is a module to ask about. If
// the later steps fail, the error is returned although the link info itself may already be new.
ice_status ice_update_link_info(ice_port_info *pi) {
  if (!pi) return ICE_ERR_PARAM;
  ice_status status = ice_aq_read_link_info(pi, true, nullptr, nullptr);
  if (status) return status;
  if (pi->phy.link_info.link_info & kLinkInfoMediaAvailable) {
    uint8_t *caps = (uint8_t *)ice_malloc(pi->hw, ICE_PHY_CAPS_BUF_SIZE);
    if (!caps) return ICE_ERR_NO_MEMORY;
    status = ice_aq_read_phy_caps(pi, false, ICE_AQC_REPORT_TOPO_CAP, caps, nullptr);
    // The module type is the three bytes at offsets 37 to 39 of the capabilities reply.
    if (!status) memcpy(pi->phy.link_info.module_type, caps + 37, 3);
    ice_free(pi->hw, caps);
  }
  return status;
}

// This compares the firmware API version with 1.5.2, field by field from the major down, for E810
// devices. Versions 1.5.2, 1.6.0 and 2.0.0 pass, while 1.5.1 and 1.4.9 do not.
bool ice_fw_supports_link_override(ice_hw *hw) {
  if (hw->mac_type != ICE_MAC_E810) return false;
  if (hw->api_maj_ver != 1) return hw->api_maj_ver > 1;
  if (hw->api_min_ver != 5) return hw->api_min_ver > 5;
  return hw->api_patch >= 2;
}

// The record is filled as the words arrive, so after an error it can be partly written and must
// not be used.
ice_status ice_read_link_override(ice_port_info *pi, ice_link_default_override_tlv *ldo) {
  if (!pi || !pi->hw || !ldo) return ICE_ERR_PARAM;
  ice_hw *hw = pi->hw;
  uint16_t tlv = 0, tlv_len = 0;
  ice_status status = ice_find_pfa_tlv(hw, &tlv, &tlv_len, kLinkOverrideTlv);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read link override TLV.\n");
    return status;
  }
  // Each port has its own ten words, and the fields start two words into the section. For port 2
  // the section is tlv + 20 and its options word is at tlv + 22.
  uint32_t section = (uint32_t)tlv + kLinkOverrideWordsPerPort * pi->lport;
  uint16_t w = 0;
  status = ice_read_sr_word_locked(hw, (uint16_t)(section + 2), &w);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read override link options.\n");
    return status;
  }
  // One word carries two fields: 0xC105 gives options 5 and phy_config 0xC1.
  ldo->options = (uint8_t)(w & 0x3F);
  ldo->phy_config = (uint8_t)((w >> 8) & 0xC3);
  status = ice_read_sr_word_locked(hw, (uint16_t)(section + 3), &w);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read override phy config.\n");
    return status;
  }
  ldo->fec_options = (uint8_t)w;
  // Both masks must start from zero because the loop ORs the words in.
  ldo->phy_type_low = 0;
  ldo->phy_type_high = 0;
  // The words come lowest first, four for each mask: word 1 fills bits 16 to 31 of phy_type_low,
  // and word 5 the same bits of phy_type_high.
  for (uint32_t i = 0; i < 8; i++) {
    status = ice_read_sr_word_locked(hw, (uint16_t)(section + 4 + i), &w);
    if (status) {
      ice_debug(hw, ICE_DBG_INIT, "Failed to read override link options.\n");
      return status;
    }
    if (i < 4)
      ldo->phy_type_low |= (uint64_t)w << (16 * i);
    else
      ldo->phy_type_high |= (uint64_t)w << (16 * (i - 4));
  }
  return ICE_SUCCESS;
}

// This turns a raw PHY capabilities reply into a configuration that can be sent back with
// ice_aq_set_phy_cfg. The reply must hold at least 36 bytes, since offset 35 is read. With a null
// argument nothing is written.
void ice_caps_to_phy_cfg(ice_port_info *pi, const uint8_t *caps, ice_aqc_set_phy_cfg_data *cfg) {
  if (!pi || !caps || !cfg) return;
  memset(cfg, 0, sizeof(*cfg));
  cfg->phy_type_low = LoadLe64(caps);
  cfg->phy_type_high = LoadLe64(caps + 8);
  cfg->caps = caps[16];
  cfg->low_power_ctrl_an = caps[17];
  cfg->eee_cap = (uint16_t)(caps[18] | (caps[19] << 8));
  cfg->eeer_value = (uint16_t)(caps[20] | (caps[21] << 8));
  cfg->link_fec_opt = caps[34];
  cfg->module_compliance_enforcement = caps[35];
  if (pi->hw && ice_fw_supports_link_override(pi->hw)) {
    ice_link_default_override_tlv ldo = {};
    // Bit 0 of the override options turns enforcement bit 0 on, but a clear bit does not turn it
    // off. An override record that cannot be read is ignored, and the reported capability stands.
    if (ice_read_link_override(pi, &ldo) == ICE_SUCCESS && (ldo.options & 1)) cfg->module_compliance_enforcement |= 1;
  }
}
