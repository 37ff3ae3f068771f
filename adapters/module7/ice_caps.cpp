// Device and function capability discovery and its parser.
#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"

namespace {

constexpr uint32_t kFirstCapCount = 40;
constexpr uint32_t kCapElemSize = sizeof(ice_aqc_list_caps_elem);

bool Bit(uint32_t v, int n) { return (v >> n) & 1; }

}  // namespace

ice_status ice_aq_list_caps(ice_hw *hw, void *buf, uint16_t buf_size, uint32_t *cap_count, uint16_t opcode,
                            ice_sq_cd *cd) {
  if (opcode != ice_aqc_opc_list_func_caps && opcode != ice_aqc_opc_list_dev_caps) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  ice_status status = ice_aq_submit(hw, &desc, buf, buf_size, cd);
  uint32_t count = ice_desc_u32(&desc, 20);
  if (!status) {
    // The element count is the firmware's word; the buffer and the data it
    // actually returned bound what is parsed.
    uint32_t room = buf_size / kCapElemSize;
    uint32_t returned = desc.datalen / kCapElemSize;
    uint32_t parse = count;
    if (parse > room) parse = room;
    if (parse > returned) parse = returned;
    if (cap_count) *cap_count = count;
    ice_store_caps(hw, buf, parse, opcode);
  } else if (hw->adminq.sq_last_status == ICE_AQ_RC_ENOMEM && cap_count) {
    *cap_count = count;
  }
  return status;
}

ice_status ice_list_caps(ice_hw *hw, uint16_t opcode) {
  uint32_t count = kFirstCapCount;
  ice_status status = ICE_SUCCESS;
  for (int attempt = 0; attempt < 2; attempt++) {
    uint32_t size = count * kCapElemSize;
    // A count no send buffer can carry ends the discovery with the failure
    // that asked for it.
    if (size == 0 || size > ICE_AQ_MAX_BUF_LEN) break;
    void *buf = ice_malloc(hw, size);
    if (!buf) return ICE_ERR_NO_MEMORY;
    status = ice_aq_list_caps(hw, buf, (uint16_t)size, &count, opcode, nullptr);
    ice_free(hw, buf);
    if (!status || hw->adminq.sq_last_status != ICE_AQ_RC_ENOMEM) break;
  }
  return status;
}

ice_status ice_read_caps(ice_hw *hw) {
  ice_status status = ice_list_caps(hw, ice_aqc_opc_list_dev_caps);
  if (status) return status;
  return ice_list_caps(hw, ice_aqc_opc_list_func_caps);
}

void ice_dump_led_caps(ice_hw *hw, const ice_hw_common_caps *caps, const char *prefix) {
  ice_debug(hw, ICE_DBG_INIT, "%s: led_pin_num = %d\n", prefix, caps->led_pin_num);
  for (int i = 0; i < 12; i++)
    if (caps->led[i]) ice_debug(hw, ICE_DBG_INIT, "%s: led[%d] = %d\n", prefix, i, caps->led[i]);
}

void ice_dump_sdp_caps(ice_hw *hw, const ice_hw_common_caps *caps, const char *prefix) {
  ice_debug(hw, ICE_DBG_INIT, "%s: sdp_pin_num = %d\n", prefix, caps->sdp_pin_num);
  for (int i = 0; i < 8; i++)
    if (caps->sdp[i]) ice_debug(hw, ICE_DBG_INIT, "%s: sdp[%d] = %d\n", prefix, i, caps->sdp[i]);
}

void ice_store_caps(ice_hw *hw, const void *buf, uint32_t cap_count, uint16_t opcode) {
  ice_hw_common_caps *caps;
  const char *prefix;
  bool dev = opcode == ice_aqc_opc_list_dev_caps;
  if (dev) {
    memset(&hw->dev_caps, 0, sizeof(hw->dev_caps));
    caps = &hw->dev_caps.common_cap;
    prefix = "dev cap";
  } else if (opcode == ice_aqc_opc_list_func_caps) {
    caps = &hw->func_caps.common_cap;
    prefix = "func cap";
  } else {
    ice_debug(hw, ICE_DBG_INIT, "wrong opcode\n");
    return;
  }

  const uint8_t *bytes = (const uint8_t *)buf;
  for (uint32_t i = 0; i < cap_count; i++) {
    ice_aqc_list_caps_elem e;
    memcpy(&e, bytes + i * kCapElemSize, sizeof(e));
    uint32_t n = e.number, l = e.logical_id, p = e.phys_id;
    switch (e.cap) {
      case 0x0001:
        caps->switching_mode = n;
        ice_debug(hw, ICE_DBG_INIT, "%s: switching_mode = %d\n", prefix, n);
        break;
      case 0x0002:
        caps->mgmt_mode = n;
        caps->mgmt_protocols_mctp = l;
        ice_debug(hw, ICE_DBG_INIT, "%s: mgmt_mode = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: mgmt_protocols_mctp = %d\n", prefix, l);
        break;
      case 0x0004:
        caps->os2bmc = n;
        ice_debug(hw, ICE_DBG_INIT, "%s: os2bmc = %d\n", prefix, n);
        break;
      case 0x0005:
        caps->valid_functions = n;
        if (dev) hw->dev_caps.num_funcs = ice_count_bits32(n);
        ice_debug(hw, ICE_DBG_INIT, "%s: valid_functions (bitmap) = %d\n", prefix, n);
        break;
      case 0x0008:
        caps->num_wol_proxy_fltr = n;
        caps->wol_proxy_vsi_seid = l;
        caps->apm_wol_support = Bit(p, 0);
        caps->acpi_prog_mthd = Bit(p, 1);
        caps->proxy_support = Bit(p, 2);
        ice_debug(hw, ICE_DBG_INIT, "%s: num_wol_proxy_fltr = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: wol_proxy_vsi_seid = %d\n", prefix, l);
        break;
      case 0x0015:
        caps->evb_802_1_qbg = n == 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: evb_802_1_qbg = %d\n", prefix, n);
        break;
      case 0x0016:
        caps->evb_802_1_qbh = n == 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: evb_802_1_qbh = %d\n", prefix, n);
        break;
      case 0x0017:
        if (dev) {
          hw->dev_caps.num_vsi_allocd_to_host = n;
          ice_debug(hw, ICE_DBG_INIT, "%s: num_vsi_allocd_to_host = %d\n", prefix, n);
        } else {
          uint32_t funcs = ice_count_bits8(hw->dev_caps.common_cap.valid_functions);
          hw->func_caps.guar_num_vsi = funcs ? 768 / funcs : 0;
          ice_debug(hw, ICE_DBG_INIT, "%s: guar_num_vsi (fw) = %d\n", prefix, n);
          ice_debug(hw, ICE_DBG_INIT, "%s: guar_num_vsi = %d\n", prefix, hw->func_caps.guar_num_vsi);
        }
        break;
      case 0x0018:
        caps->dcb = n == 1;
        caps->active_tc_bitmap = l;
        caps->maxtc = p;
        ice_debug(hw, ICE_DBG_INIT, "%s: dcb = %d\n", prefix, caps->dcb);
        ice_debug(hw, ICE_DBG_INIT, "%s: active_tc_bitmap = %d\n", prefix, l);
        ice_debug(hw, ICE_DBG_INIT, "%s: maxtc = %d\n", prefix, p);
        break;
      case 0x0022:
        caps->iscsi = n == 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: iscsi = %d\n", prefix, caps->iscsi);
        break;
      case 0x0040:
        caps->rss_table_size = n;
        caps->rss_table_entry_width = l;
        ice_debug(hw, ICE_DBG_INIT, "%s: rss_table_size = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: rss_table_entry_width = %d\n", prefix, l);
        break;
      case 0x0041:
        caps->num_rxq = n;
        caps->rxq_first_id = p;
        ice_debug(hw, ICE_DBG_INIT, "%s: num_rxq = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: rxq_first_id = %d\n", prefix, p);
        break;
      case 0x0042:
        caps->num_txq = n;
        caps->txq_first_id = p;
        ice_debug(hw, ICE_DBG_INIT, "%s: num_txq = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: txq_first_id = %d\n", prefix, p);
        break;
      case 0x0043:
        caps->num_msix_vectors = n;
        caps->msix_vector_first_id = p;
        ice_debug(hw, ICE_DBG_INIT, "%s: num_msix_vectors = %d\n", prefix, n);
        ice_debug(hw, ICE_DBG_INIT, "%s: msix_vector_first_id = %d\n", prefix, p);
        break;
      case 0x0046:
        if (dev) {
          caps->ieee_1588 = Bit(n, 24);
          ice_ts_dev_info *ts = &hw->dev_caps.ts_dev_info;
          ts->logical_id = l;
          ts->physical_id = p;
          ts->bits2_0 = n & 7;
          ts->bit3 = Bit(n, 3);
          ts->bits6_4 = (n >> 4) & 7;
          ts->bit7 = Bit(n, 7);
          ts->bit24 = Bit(n, 24);
          ts->bit25 = Bit(n, 25);
          ts->bit26 = Bit(n, 26);
        } else {
          caps->ieee_1588 = Bit(n, 0);
          ice_ts_func_info *ts = &hw->func_caps.ts_func_info;
          ts->bit0 = Bit(n, 0);
          ts->bit1 = Bit(n, 1);
          ts->bit2 = Bit(n, 2);
          ts->bit4 = Bit(n, 4);
          ts->bit20 = Bit(n, 20);
          ts->bits18_16 = (n >> 16) & 7;
          ts->bit24 = Bit(n, 24);
        }
        ice_debug(hw, ICE_DBG_INIT, "%s: ieee_1588 = %d\n", prefix, caps->ieee_1588);
        break;
      case 0x0047:
        caps->max_mtu = n;
        ice_debug(hw, ICE_DBG_INIT, "%s: max_mtu = %d\n", prefix, n);
        break;
      case 0x0048:
        break;
      case 0x0049:
        caps->nvm_update_pending_nvm = 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: update_pending: %s\n", prefix, "nvm ");
        break;
      case 0x004B:
        caps->nvm_update_pending_orom = 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: update_pending: %s\n", prefix, "orom ");
        break;
      case 0x004D:
        caps->nvm_update_pending_netlist = 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: update_pending: %s\n", prefix, "netlist ");
        break;
      case 0x0061:
        if (p < 12) {
          caps->led[p] = 1;
          caps->led_pin_num++;
        }
        break;
      case 0x0062:
        if (p < 8) {
          caps->sdp[p] = 1;
          caps->sdp_pin_num++;
        }
        break;
      case 0x0064:
        caps->wr_csr_prot = ((uint64_t)l << 32) | n;
        ice_debug(hw, ICE_DBG_INIT, "%s: wr_csr_prot = 0x%llX\n", prefix, (unsigned long long)caps->wr_csr_prot);
        break;
      case 0x0070:
        caps->inline_ipsec = n == 1;
        ice_debug(hw, ICE_DBG_INIT, "%s: inline_ipsec = %d\n", prefix, caps->inline_ipsec);
        break;
      case 0x0072:
        hw->num_lports = (uint8_t)n;
        hw->ena_lports = l;
        hw->lport_groups = 0;
        for (int port = 0; port < 20; port++)
          if (Bit(l, port)) hw->lport_groups |= (uint8_t)(1u << (port >> 2));
        ice_debug(hw, ICE_DBG_INIT, "%s: num_lports = %d\n", prefix, hw->num_lports);
        ice_debug(hw, ICE_DBG_INIT, "%s: ena_lports (bitmap) = 0x%x\n", prefix, l);
        break;
      case 0x0080:
        caps->cap80_bit0 = Bit(n, 0);
        caps->cap80_bit1 = Bit(n, 1);
        caps->cap80_bit3 = Bit(n, 3);
        break;
      case 0x00F2:
        caps->mgmt_cem = n == 1;
        caps->fw_lockdown_support = Bit(l, 0);
        caps->fw_lockdown_status = Bit(l, 1);
        ice_debug(hw, ICE_DBG_INIT, "%s: mgmt_cem = %d\n", prefix, caps->mgmt_cem);
        ice_debug(hw, ICE_DBG_INIT, "%s: fw_lockdown_support = %d\n", prefix, caps->fw_lockdown_support);
        ice_debug(hw, ICE_DBG_INIT, "%s: fw_lockdown_status = %d\n", prefix, caps->fw_lockdown_status);
        break;
      default:
        ice_debug(hw, ICE_DBG_INIT, "%s: unknown capability[%d]: 0x%x\n", prefix, i, e.cap);
        break;
    }
  }

  ice_dump_led_caps(hw, caps, prefix);
  ice_dump_sdp_caps(hw, caps, prefix);
  if (hw->dev_caps.num_funcs > 4) {
    caps->maxtc = 4;
    ice_debug(hw, ICE_DBG_INIT, "%s: maxtc = %d (based on #ports)\n", prefix, caps->maxtc);
  }
}
