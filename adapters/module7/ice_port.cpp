// Per-port discovery: MAC addresses, PHY capabilities, link information and
// the media type derived from the PHY type.
#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_osdep.h"

namespace {

// An entry holds the logical port in byte 0, the address type in byte 1 and the six address bytes
// from byte 2.
constexpr uint32_t kMacEntrySize = 8;
constexpr uint8_t kMacAddrTypeLan = 0;
constexpr uint8_t kMacValidFlag = 0x10;
constexpr uint16_t kLinkAnswerSize = 32;

// Reads from the highest byte down, so byte 0 ends up lowest whatever the host's byte order or the
// pointer's alignment.
uint64_t LoadLe64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

uint16_t LoadLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// Media classes of the PHY type bits (low word 0-63, high word 64-127).
// clang-format off
constexpr uint8_t kMediaLow[64] = {
    // 0-15
    2, 0, 2, 1, 1, 3, 0, 2, 3, 3, 2, 3, 2, 4, 1, 1,
    // 16-31
    3, 1, 1, 2, 4, 4, 4, 1, 1, 3, 3, 3, 1, 5, 4, 1,
    // 32-47
    1, 3, 1, 5, 4, 1, 1, 3, 1, 5, 1, 5, 4, 1, 1, 1,
    // 48-63
    3, 1, 5, 4, 1, 1, 3, 1, 5, 1, 5, 4, 3, 4, 1, 1,
};
// clang-format on
constexpr uint8_t kMediaHigh[5] = {3, 1, 5, 1, 5};

}  // namespace

ice_status ice_aq_read_mac_addrs(ice_hw *hw, void *buf, uint16_t buf_size, ice_sq_cd *cd) {
  if (!hw->port_info) return ICE_ERR_NOT_READY;
  // The multi-port answer needs room for 21 entries, 168 bytes; otherwise one entry of 8 bytes is
  // enough.
  uint16_t needed = hw->multi_lport ? 21 * kMacEntrySize : kMacEntrySize;
  if (buf_size < needed) return ICE_ERR_BUF_TOO_SHORT;

  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_manage_mac_read);
  if (hw->multi_lport) {
    ice_desc_set_u8(&desc, 19, 1);
    ice_desc_set_u8(&desc, 18, 0xFF);
  }
  ice_status status = ice_aq_submit(hw, &desc, buf, buf_size, cd);
  if (status) return status;
  // The submit call writes the firmware's answer back into desc, so from here on its bytes are
  // results and no longer the request.
  if (!(ice_desc_u8(&desc, 16) & kMacValidFlag)) {
    ice_debug(hw, ICE_DBG_LINK, "got invalid MAC address\n");
    return ICE_ERR_CFG;
  }

  // The entry count is the firmware's: never read past the buffer or past
  // the data it returned.
  uint32_t count = ice_desc_u8(&desc, 20);
  // An 8-byte buffer limits the count to 1 even if the firmware reports 4.
  if (count > buf_size / kMacEntrySize) count = buf_size / kMacEntrySize;
  // A zero datalen is not taken as a limit; the buffer size alone then bounds the loop.
  if (desc.datalen && count > desc.datalen / kMacEntrySize) count = desc.datalen / kMacEntrySize;

  const uint8_t *entries = (const uint8_t *)buf;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *e = entries + i * kMacEntrySize;
    if (e[1] != kMacAddrTypeLan) continue;
    // With a single port the first LAN entry goes to record 0, and the port number in the entry is
    // not compared.
    if (!hw->multi_lport) {
      memcpy(hw->port_info[0].mac_lan_addr, e + 2, 6);
      memcpy(hw->port_info[0].mac_perm_addr, e + 2, 6);
      break;
    }
    // The entry goes to the first enabled record with the same logical port. Both bounds are
    // needed: the enable mask covers ICE_MAX_PORTS, but fewer records may have been allocated. An
    // entry without a matching record is skipped and the call still succeeds.
    for (uint8_t p = 0; p < ICE_MAX_PORTS && p < hw->num_port_records_allocated; p++) {
      if (!(hw->ena_lports & (1u << p)) || hw->port_info[p].lport != e[0]) continue;
      memcpy(hw->port_info[p].mac_lan_addr, e + 2, 6);
      memcpy(hw->port_info[p].mac_perm_addr, e + 2, 6);
      break;
    }
  }
  return ICE_SUCCESS;
}

// There is no length parameter, so pcaps must point to at least ICE_PHY_CAPS_BUF_SIZE bytes. Any
// report_mode bit outside the two named modes is refused before a command is sent.
ice_status ice_aq_read_phy_caps(ice_port_info *pi, bool qual_mods, uint8_t report_mode, void *pcaps, ice_sq_cd *cd) {
  if (!pi || !pi->hw || !pcaps || (report_mode & ~(ICE_AQC_REPORT_TOPO_CAP | ICE_AQC_REPORT_SW_CFG)))
    return ICE_ERR_PARAM;
  ice_hw *hw = pi->hw;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_phy_caps);
  ice_desc_set_u8(&desc, 18, (uint8_t)(report_mode | (qual_mods ? 1 : 0)));
  if (hw->multi_lport) ice_desc_set_u8(&desc, 16, pi->lport);
  ice_status status = ice_aq_submit(hw, &desc, pcaps, ICE_PHY_CAPS_BUF_SIZE, cd);

  const uint8_t *c = (const uint8_t *)pcaps;
  uint64_t low = LoadLe64(c), high = LoadLe64(c + 8);
  ice_debug(hw, ICE_DBG_LINK, "get phy caps - report_mode = 0x%x\n", report_mode);
  ice_debug(hw, ICE_DBG_LINK, "\tphy_type_low = 0x%llx\n", (unsigned long long)low);
  ice_debug(hw, ICE_DBG_LINK, "\tphy_type_high = 0x%llx\n", (unsigned long long)high);
  ice_debug(hw, ICE_DBG_LINK, "\tcaps = 0x%x\n", c[16]);
  ice_debug(hw, ICE_DBG_LINK, "\tlow_power_ctrl_an = 0x%x\n", c[17]);
  ice_debug(hw, ICE_DBG_LINK, "\teee_cap = 0x%x\n", LoadLe16(c + 18));
  ice_debug(hw, ICE_DBG_LINK, "\teeer_value = 0x%x\n", LoadLe16(c + 20));
  ice_debug(hw, ICE_DBG_LINK, "\tlink_fec_options = 0x%x\n", c[34]);
  ice_debug(hw, ICE_DBG_LINK, "\tmodule_compliance_enforcement = 0x%x\n", c[35]);

  // Only a successful topology report replaces the stored PHY types, from which
  // ice_media_from_phy_type works. Other report modes leave them alone, and media_type is not
  // recomputed here.
  if (!status && report_mode == ICE_AQC_REPORT_TOPO_CAP) {
    pi->phy.phy_type_low = low;
    pi->phy.phy_type_high = high;
  }
  return status;
}

ice_status ice_aq_read_link_info(ice_port_info *pi, bool ena_lse, ice_link_status *link, ice_sq_cd *cd) {
  if (!pi || !pi->hw) return ICE_ERR_PARAM;
  ice_hw *hw = pi->hw;
  ice_link_status *li = &pi->phy.link_info;

  // Slow mode asks the firmware nothing and uses a fixed PHY type: value 4 is bit 2, and
  // kMediaLow[2] gives media class 2. Fields not set in this branch, such as link_speed, keep
  // their earlier values, and so does link_info_old.
  if (hw->slow_mode) {
    li->phy_type_low = 4;
    li->phy_type_high = 0;
    pi->phy.phy_type_low = 4;
    pi->phy.phy_type_high = 0;
    pi->phy.media_type = ice_media_from_phy_type(pi);
    li->an_info = 0x80;
  } else {
    ice_aq_desc desc;
    ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_link_status);
    ice_desc_set_u8(&desc, 16, pi->lport);
    // Bit 0 carries the ena_lse request; the same bit of the answer is read back into lse_ena
    // below.
    ice_desc_set_u8(&desc, 18, ena_lse ? 3 : 2);
    uint8_t answer[kLinkAnswerSize] = {};
    ice_status status = ice_aq_submit(hw, &desc, answer, sizeof(answer), cd);
    if (status) return status;

    // Saved after the command has succeeded and before the first field changes, so link_info_old
    // holds the complete previous state. A failed command leaves both copies as they were.
    pi->phy.link_info_old = *li;
    li->link_speed = LoadLe16(answer + 10);
    li->phy_type_low = LoadLe64(answer + 16);
    li->phy_type_high = LoadLe64(answer + 24);
    // These must be set before the media lookup, which reads the types from pi->phy and not from
    // link_info.
    pi->phy.phy_type_low = li->phy_type_low;
    pi->phy.phy_type_high = li->phy_type_high;
    pi->phy.media_type = ice_media_from_phy_type(pi);
    li->link_info = answer[2];
    li->an_info = answer[3];
    li->ext_info = answer[4];
    li->max_frame_size = LoadLe16(answer + 6);
    // One byte holds two fields, and pacing stays in its upper five bits unshifted: 0x2B gives
    // pacing 0x28 and fec_info 3.
    li->pacing = answer[8] & 0xF8;
    li->fec_info = answer[8] & 0x07;
    li->topo_media_conflict = answer[0];
    li->lse_ena = ice_desc_u8(&desc, 18) & 1;
    bool b5 = li->an_info & 0x20, b6 = li->an_info & 0x40;
    // Bit 5 weighs 2 and bit 6 weighs 1, the reverse of their order in the byte: an_info 0x60
    // gives 3, 0x20 gives 2 and 0x40 gives 1.
    pi->phy.an_mode = b5 && b6 ? 3 : b5 ? 2 : b6 ? 1 : 0;

    ice_debug(hw, ICE_DBG_LINK, "get link info\n");
    ice_debug(hw, ICE_DBG_LINK, "\tlink_speed = 0x%x\n", li->link_speed);
    ice_debug(hw, ICE_DBG_LINK, "\tphy_type_low = 0x%llx\n", (unsigned long long)li->phy_type_low);
    ice_debug(hw, ICE_DBG_LINK, "\tphy_type_high = 0x%llx\n", (unsigned long long)li->phy_type_high);
    ice_debug(hw, ICE_DBG_LINK, "\tmedia_type = 0x%x\n", pi->phy.media_type);
    ice_debug(hw, ICE_DBG_LINK, "\tlink_info = 0x%x\n", li->link_info);
    ice_debug(hw, ICE_DBG_LINK, "\tan_info = 0x%x\n", li->an_info);
    ice_debug(hw, ICE_DBG_LINK, "\text_info = 0x%x\n", li->ext_info);
    ice_debug(hw, ICE_DBG_LINK, "\tfec_info = 0x%x\n", li->fec_info);
    ice_debug(hw, ICE_DBG_LINK, "\tlse_ena = 0x%x\n", li->lse_ena);
    ice_debug(hw, ICE_DBG_LINK, "\tmax_frame = 0x%x\n", li->max_frame_size);
    ice_debug(hw, ICE_DBG_LINK, "\tpacing = 0x%x\n", li->pacing);
  }
  if (link) *link = *li;
  // Cleared in slow mode as well; an error return above leaves the flag untouched.
  pi->phy.get_link_info = 0;
  return ICE_SUCCESS;
}

// Gives a class only if exactly one PHY type bit is set across both words, and 0 for none or
// several. A low word of 6 has two bits and gives 0. A high word of 4 is bit 2, class 5, which
// still has to be settled by the topology query.
uint32_t ice_media_from_phy_type(ice_port_info *pi) {
  if (!pi) return 0;
  uint64_t low = pi->phy.phy_type_low, high = pi->phy.phy_type_high;
  if (low && high) return 0;
  uint8_t cls = 0;
  if (low) {
    // x & (x - 1) is nonzero when more than one bit is set.
    if (low & (low - 1)) return 0;
    cls = kMediaLow[__builtin_ctzll(low)];
  } else if (high) {
    if (high & (high - 1)) return 0;
    int bit = __builtin_ctzll(high);
    // The high table covers bits 0-4; higher bits have no class.
    cls = bit < 5 ? kMediaHigh[bit] : 0;
  }
  // Class 5 is ambiguous and costs a firmware command, so this is not a pure table lookup. It
  // stays 5 if the port reports a topology and becomes 3 otherwise.
  if (cls == 5) return ice_port_has_topology(pi) ? 5 : 3;
  return cls;
}

// The status alone is the answer. A command that fails for any reason counts as no topology, and
// the returned data is not examined.
bool ice_port_has_topology(ice_port_info *pi) {
  if (!pi || !pi->hw) return false;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_link_topo);
  ice_desc_set_u8(&desc, 16, pi->lport);
  ice_desc_set_u8(&desc, 17, ice_desc_u8(&desc, 17) | 1);
  ice_desc_set_u8(&desc, 18, ice_desc_u8(&desc, 18) | 6);
  return ice_aq_submit(pi->hw, &desc, nullptr, 0, nullptr) == ICE_SUCCESS;
}

ice_status ice_aq_cmd_0603(ice_hw *hw, uint16_t value, ice_sq_cd *cd) {
  if (value == 0) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_0603);
  ice_desc_set_u16(&desc, 16, value);
  // With a single port the low 16 bits of two registers go along in the command. With several
  // ports these bytes keep their default fill.
  if (!hw->multi_lport) {
    ice_desc_set_u16(&desc, 20, (uint16_t)rd32(hw, 0x1E37E0));
    ice_desc_set_u16(&desc, 22, (uint16_t)rd32(hw, 0x1E3900));
  }
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}
