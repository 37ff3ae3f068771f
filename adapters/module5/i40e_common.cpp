// MAC type, shared-code initialisation, feature flags, capabilities, the MAC
// address and the few admin commands the module's road sends.
#include "adapters/module5/i40e_common.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"

namespace {

constexpr uint16_t kVendor = 0x8086;
constexpr uint16_t kMacBufferSize = 24;
constexpr uint16_t kMacValidLan = 0x10;
constexpr uint32_t kPortRegisters = 4;

uint32_t MacTypeOfDevice(uint16_t d) {
  if (d == 0x0CF8 || d == 0x0D58 || d == 0x101F || d == 0x104E || d == 0x104F || d == 0x154B ||
      (d >= 0x1572 && d <= 0x1574) || (d >= 0x1580 && d <= 0x158B) || d == 0x15FF || d == 0xFAFA)
    return I40E_MAC_XL710;
  if (d == 0x154C || d == 0x1571 || d == 0x1889 || d == 0xFAFB) return I40E_MAC_VF;
  if (d == 0x374C || d == 0x37CC || (d >= 0x37CE && d <= 0x37D3) || d == 0xF0A2) return I40E_MAC_X722;
  if (d == 0x374D || d == 0x37CD || d == 0xF0A3 || d == 0xF0A4) return I40E_MAC_X722_VF;
  return I40E_MAC_GENERIC;
}

bool ApiAtLeast(const i40e_hw *hw, uint16_t major, uint16_t minor) {
  return hw->aq.api_maj_ver > major || (hw->aq.api_maj_ver == major && hw->aq.api_min_ver >= minor);
}

uint32_t CountBits(uint32_t x) {
  uint32_t n = 0;
  for (; x; x &= x - 1) n++;
  return n;
}

}  // namespace

i40e_status i40e_set_mac_type(i40e_hw *hw) {
  i40e_status status = I40E_SUCCESS;
  if (hw->vendor_id == kVendor)
    hw->mac_type = MacTypeOfDevice(hw->device_id);
  else
    status = I40E_ERR_DEVICE_NOT_SUPPORTED;
  i40e_debug(hw, I40E_DEBUG_INIT, "%s: i40e_set_mac_type found mac: %d, returns: %d\n", "i40e_set_mac_type",
             hw->mac_type, status);
  return status;
}

i40e_status i40e_init_shared_code(i40e_hw *hw) {
  i40e_set_mac_type(hw);
  if (hw->mac_type != I40E_MAC_XL710 && hw->mac_type != I40E_MAC_X722) return I40E_ERR_DEVICE_NOT_SUPPORTED;
  hw->refresh_link_info = 1;
  hw->port = (uint8_t)(rd32(hw, I40E_PFGEN_PORTNUM) & 3);
  uint32_t pf = rd32(hw, I40E_PF_FUNC_RID);
  hw->pf_id = (uint8_t)((rd32(hw, I40E_PF_NUM_WIDE) & 0x10) ? pf : (pf & 7));
  hw->long_timeouts = (hw->device_id == 0x154B || hw->device_id == 0x154C || hw->device_id == 0xF0A2 ||
                       hw->device_id == 0xF0A3)
                          ? 1
                          : 0;
  return i40e_init_nvm(hw);
}

void i40e_set_hw_flags(i40e_hw *hw) {
  uint64_t flags = 0;
  if (hw->mac_type == I40E_MAC_XL710) {
    if (ApiAtLeast(hw, 1, 7)) flags |= 0x16;
  } else if (hw->mac_type == I40E_MAC_X722) {
    flags |= 0x09;
    if (ApiAtLeast(hw, 1, 6)) flags |= 0x10;
    if (ApiAtLeast(hw, 1, 9)) flags |= 0x04;
    if (ApiAtLeast(hw, 1, 10)) flags |= 0x100;
  }
  if (ApiAtLeast(hw, 1, 5)) flags |= 0x08;
  if (ApiAtLeast(hw, 1, 8)) flags |= 0xA0;
  if (ApiAtLeast(hw, 1, 9)) flags |= 0x40;
  hw->flags = flags;
}

i40e_status i40e_aq_list_caps(i40e_hw *hw, void *buffer, uint16_t size, uint16_t *data_size, uint16_t opcode,
                              i40e_asq_cmd_details *cd) {
  if (opcode != i40e_aqc_opc_list_func_capabilities && opcode != i40e_aqc_opc_list_dev_capabilities)
    return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= ICE_AQ_FLAG_BUF;
  if (size > ICE_AQ_LG_BUF) desc.flags |= ICE_AQ_FLAG_LB;
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, buffer, size, cd);
  if (data_size) *data_size = desc.datalen;
  if (status == I40E_SUCCESS) {
    // Never more elements than the buffer holds, whatever the count says.
    uint32_t count = ice_desc_u32(&desc, 20);
    uint32_t room = size / I40E_AQ_CAP_ELEMENT_SIZE;
    i40e_store_caps(hw, buffer, count < room ? count : room, opcode);
  }
  return status;
}

void i40e_store_caps(i40e_hw *hw, const void *buffer, uint32_t count, uint16_t opcode) {
  i40e_hw_capabilities *p =
      opcode == i40e_aqc_opc_list_dev_capabilities ? &hw->dev_caps : &hw->func_caps;
  const uint8_t *e = (const uint8_t *)buffer;
  for (uint32_t i = 0; i < count; ++i, e += I40E_AQ_CAP_ELEMENT_SIZE) {
    uint16_t id = (uint16_t)(e[0] | (e[1] << 8));
    uint8_t major = e[2];
    uint32_t n, l, ph;
    memcpy(&n, e + 4, 4);
    memcpy(&l, e + 8, 4);
    memcpy(&ph, e + 12, 4);
    switch (id) {
      case 0x01: p->switch_mode = n; i40e_debug(hw, 1, "HW Capability: Switch mode = %d\n", n); break;
      case 0x02:
        p->management_mode = n;
        p->mng_protocols_over_mctp = major >= 2 ? l : 0;
        if (major >= 2) i40e_debug(hw, 1, "HW Capability: Protocols over MCTP = %d\n", l);
        i40e_debug(hw, 1, "HW Capability: Management Mode = %d\n", n);
        break;
      case 0x03: p->npar_enable = n; i40e_debug(hw, 1, "HW Capability: NPAR enable = %d\n", n); break;
      case 0x04: p->os2bmc = n; i40e_debug(hw, 1, "HW Capability: OS2BMC = %d\n", n); break;
      case 0x05: p->valid_functions = n; i40e_debug(hw, 1, "HW Capability: Valid Functions = %d\n", n); break;
      case 0x08:
        hw->num_wol_proxy_filters = n;
        hw->wol_proxy_vsi_seid = (uint16_t)l;
        p->apm_wol_support = (uint8_t)(ph & 1);
        p->acpi_prog_method = (uint8_t)((ph >> 2) & 1);
        p->proxy_support = (uint8_t)((ph >> 1) & 1);
        i40e_debug(hw, 1, "HW Capability: WOL proxy filters = %d\n", n);
        break;
      case 0x12: p->sr_iov_1_1 = n == 1; i40e_debug(hw, 1, "HW Capability: SR-IOV = %d\n", p->sr_iov_1_1); break;
      case 0x13:
        p->num_vfs = n;
        p->vf_base_id = l;
        i40e_debug(hw, 1, "HW Capability: VF count = %d\n", n);
        i40e_debug(hw, 1, "HW Capability: VF base_id = %d\n", l);
        break;
      case 0x14: p->vmdq = n == 1; i40e_debug(hw, 1, "HW Capability: VMDQ = %d\n", p->vmdq); break;
      case 0x15: p->evb_802_1_qbg = n == 1; i40e_debug(hw, 1, "HW Capability: 802.1Qbg = %d\n", n); break;
      case 0x16: p->evb_802_1_qbh = n == 1; i40e_debug(hw, 1, "HW Capability: 802.1Qbh = %d\n", n); break;
      case 0x17: p->num_vsis = n; i40e_debug(hw, 1, "HW Capability: VSI count = %d\n", n); break;
      case 0x18:
        if (n == 1) {
          p->dcb = 1;
          p->enabled_tcmap = l;
          p->maxtc = ph;
        }
        i40e_debug(hw, 1, "HW Capability: DCB = %d\n", p->dcb);
        i40e_debug(hw, 1, "HW Capability: TC Mapping = %d\n", l);
        i40e_debug(hw, 1, "HW Capability: TC Max = %d\n", ph);
        break;
      case 0x21: p->fcoe = n == 1; i40e_debug(hw, 1, "HW Capability: FCOE = %d\n", p->fcoe); break;
      case 0x22: p->iscsi = n == 1; i40e_debug(hw, 1, "HW Capability: iSCSI = %d\n", p->iscsi); break;
      case 0x40:
        p->rss = 1;
        p->rss_table_size = n;
        p->rss_table_entry_width = l;
        i40e_debug(hw, 1, "HW Capability: RSS = %d\n", p->rss);
        i40e_debug(hw, 1, "HW Capability: RSS table size = %d\n", n);
        i40e_debug(hw, 1, "HW Capability: RSS table width = %d\n", l);
        break;
      case 0x41:
      case 0x42:
        if (id == 0x41) p->num_rx_qp = n; else p->num_tx_qp = n;
        p->base_queue = ph;
        i40e_debug(hw, 1, id == 0x41 ? "HW Capability: Rx QP = %d\n" : "HW Capability: Tx QP = %d\n", n);
        i40e_debug(hw, 1, "HW Capability: base_queue = %d\n", ph);
        break;
      case 0x43: p->num_msix_vectors = n; i40e_debug(hw, 1, "HW Capability: MSIX vector count = %d\n", n); break;
      case 0x44:
        p->num_msix_vectors_vf = n;
        i40e_debug(hw, 1, "HW Capability: MSIX VF vector count = %d\n", n);
        break;
      case 0x45:
        p->fd = 1;
        p->fd_filters_guaranteed = n;
        p->fd_filters_best_effort = l;
        i40e_debug(hw, 1, "HW Capability: Flow Director = 1\n");
        i40e_debug(hw, 1, "HW Capability: Guaranteed FD filters = %d\n", n);
        break;
      case 0x46: p->ieee_1588 = n == 1; i40e_debug(hw, 1, "HW Capability: IEEE 1588 = %d\n", p->ieee_1588); break;
      case 0x51: p->iwarp = n == 1; i40e_debug(hw, 1, "HW Capability: iWARP = %d\n", p->iwarp); break;
      case 0x61:
        if (ph < 30) p->led[ph] = 1;
        i40e_debug(hw, 1, "HW Capability: LED - PIN %d\n", ph);
        break;
      case 0x62:
        if (ph < 30) p->sdp[ph] = 1;
        i40e_debug(hw, 1, "HW Capability: SDP - PIN %d\n", ph);
        break;
      case 0x63:
        if (n == 1) {
          p->mdio_port_num = ph;
          p->mdio_port_mode = l;
        }
        i40e_debug(hw, 1, "HW Capability: MDIO port number = %d\n", p->mdio_port_num);
        i40e_debug(hw, 1, "HW Capability: MDIO port mode = %d\n", p->mdio_port_mode);
        break;
      case 0x64:
        p->wr_csr_prot = ((uint64_t)l << 32) | n;
        i40e_debug(hw, 1, "HW Capability: wr_csr_prot = 0x%llX\n\n", (unsigned long long)(n & 0xFFFF));
        break;
      case 0x67:
        p->dis_unused_ports = (uint8_t)n;
        i40e_debug(hw, 1, "HW Capability: dis_unused_ports = %d\n\n", p->dis_unused_ports);
        break;
      case 0x80:
        p->sec_rev_disabled = (uint8_t)(n & 1);
        p->update_disabled = (uint8_t)((n >> 1) & 1);
        break;
      case 0xF1:
        if (major == 1) {
          p->flex10_enable = p->flex10_capable = n == 1;
        } else {
          p->flex10_enable = (uint8_t)(n & 1);
          p->flex10_capable = (uint8_t)((n >> 1) & 1);
        }
        p->flex10_mode = l;
        p->flex10_status = ph;
        i40e_debug(hw, 1, "HW Capability: Flex10 mode = %d\n", l);
        i40e_debug(hw, 1, "HW Capability: Flex10 status = %d\n", ph);
        break;
      case 0xF2:
        p->mgmt_cem = n == 1;
        i40e_debug(hw, 1, "HW Capability: CEM = %d\n", p->mgmt_cem);
        if (major >= 2) {
          p->fw_lockdown_support = (uint8_t)(l & 1);
          p->fw_lockdown_status = (uint8_t)((l >> 1) & 1);
          i40e_debug(hw, 1, "HW Capability: FW Lockdown support = %d\n", p->fw_lockdown_support);
          i40e_debug(hw, 1, "HW Capability: FW Lockdown status = %d\n", p->fw_lockdown_status);
        }
        break;
      default:
        break;
    }
  }
  if (p->fcoe) i40e_debug(hw, 1, "device is FCoE capable\n");
  p->fcoe = 0;

  hw->num_ports = 0;
  for (uint32_t i = 0; i < kPortRegisters; ++i) {
    uint64_t value = 0;
    if (i40e_aq_debug_read_register(hw, I40E_PORT_PRESENT_BASE + 4 * i, &value, nullptr) == I40E_SUCCESS &&
        (value & 1) == 0)
      hw->num_ports++;
  }
  if (hw->mac_type == I40E_MAC_X722 && i40e_acquire_nvm(hw, I40E_RESOURCE_READ) == I40E_SUCCESS) {
    uint16_t word = 0;
    if (i40e_aq_read_nvm(hw, 0x48, 0x56, 2, &word, true, nullptr) == I40E_SUCCESS && (word & 0x8000))
      hw->num_ports = 4;
    i40e_release_nvm(hw);
  }
  uint32_t functions = CountBits(p->valid_functions);
  if (hw->num_ports) {
    hw->partition_id = (uint16_t)(hw->pf_id / hw->num_ports + 1);
    hw->num_partitions = (uint16_t)(functions / hw->num_ports);
  }
  p->wol_type = 5;
}

i40e_status i40e_aq_read_mac_addr_raw(i40e_hw *hw, uint16_t *flags, void *buffer, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_mac_address_read);
  desc.flags |= ICE_AQ_FLAG_BUF;
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, buffer, kMacBufferSize, cd);
  if (flags) *flags = ice_desc_u16(&desc, 16);
  return status;
}

i40e_status i40e_aq_read_mac_addr(i40e_hw *hw, uint8_t *mac) {
  uint8_t buffer[kMacBufferSize] = {};
  uint16_t flags = 0;
  i40e_status status = i40e_aq_read_mac_addr_raw(hw, &flags, buffer, nullptr);
  if (status == I40E_SUCCESS && (flags & kMacValidLan)) memcpy(mac, buffer, 6);
  return status;
}

i40e_status i40e_aq_set_pf_context(i40e_hw *hw, uint8_t pf_id, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_set_pf_context);
  ice_desc_set_u8(&desc, 16, pf_id);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_aq_debug_read_register(i40e_hw *hw, uint32_t reg, uint64_t *value, i40e_asq_cmd_details *cd) {
  if (!value) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_debug_read_reg);
  ice_desc_set_u32(&desc, 20, reg);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS) *value = ((uint64_t)ice_desc_u32(&desc, 24) << 32) | ice_desc_u32(&desc, 28);
  return status;
}

i40e_status i40e_aq_nvm_update_in_process(i40e_hw *hw, bool start, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_update_in_process);
  ice_desc_set_u8(&desc, 16, start ? 1 : 0);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}
