// MAC type, shared-code initialisation, feature flags, capabilities, the MAC
// address and the few admin commands the module's road sends.
#include "adapters/module5/i40e_common.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/naladminq_caps.h"

namespace {

// Identifies the controller, then turns admin queue answers into fields of i40e_hw. The device ID
// gives the MAC type, on which the register reads, the feature flags and the port count depend. A
// capability answer goes from i40e_aq_list_caps to i40e_store_caps, which runs each element
// against kCapRows; a row either names a field to fill or a handler, and an ID may have several
// rows. The port and partition numbers are worked out last, because they need the stored function
// mask and the PF number set at initialisation. The remaining functions each fill one descriptor
// and send it.
constexpr uint16_t kVendor = 0x8086;
// Length given to the firmware for the address answer, so a buffer passed to
// i40e_aq_read_mac_addr_raw must hold at least this many bytes.
constexpr uint16_t kMacBufferSize = 24;
// Flag in the answer that must be set before the first six bytes are taken as the address.
constexpr uint16_t kMacValidLan = 0x10;
constexpr uint32_t kPortRegisters = 4;

// Each round clears the lowest set bit, so the loop runs once per set bit: 0x0B goes to 0x0A, 0x08
// and 0, giving 3. Zero gives 0.
uint32_t CountBits(uint32_t x) {
  uint32_t n = 0;
  for (; x; x &= x - 1) n++;
  return n;
}

}  // namespace

// Success means only that the vendor matched: an ID without a row still succeeds, with
// I40E_MAC_GENERIC. For another vendor hw->mac_type keeps the value it had.
i40e_status i40e_set_mac_type(i40e_hw *hw) {
  i40e_status status = I40E_SUCCESS;
  if (hw->vendor_id == kVendor)
    hw->mac_type = i40e_mac_type_of_device(hw->device_id);
  else
    status = I40E_ERR_DEVICE_NOT_SUPPORTED;
  i40e_debug(hw, I40E_DEBUG_INIT, "%s: i40e_set_mac_type found mac: %d, returns: %d\n", "i40e_set_mac_type",
             hw->mac_type, status);
  return status;
}

i40e_status i40e_init_shared_code(i40e_hw *hw) {
  i40e_set_mac_type(hw);
  // Only the two physical-function types go on; VF types and I40E_MAC_GENERIC stop here, before
  // any register is read.
  if (hw->mac_type != I40E_MAC_XL710 && hw->mac_type != I40E_MAC_X722) return I40E_ERR_DEVICE_NOT_SUPPORTED;
  hw->refresh_link_info = 1;
  hw->port = (uint8_t)(rd32(hw, I40E_PFGEN_PORTNUM) & 3);
  uint32_t pf = rd32(hw, I40E_PF_FUNC_RID);
  // Bit 0x10 of the second register tells whether the function number takes the whole low byte or
  // just three bits: a value of 0x2B gives PF 0x2B when it is set and PF 3 when it is clear.
  hw->pf_id = (uint8_t)((rd32(hw, I40E_PF_NUM_WIDE) & 0x10) ? pf : (pf & 7));
  hw->long_timeouts = i40e_board_has(hw->device_id, I40E_BOARD_LONG_TIMEOUTS) ? 1 : 0;
  return i40e_init_nvm(hw);
}

// Builds the mask from zero on each call, so the MAC type and the firmware's API version must be
// known by then. The API steps add up: an XL710 at API 1.8 gets 0x16, 0x08 and 0xA0, together
// 0xBE, and an X722 at the same API gets 0xB9.
void i40e_set_hw_flags(i40e_hw *hw) {
  uint64_t flags = 0;
  if (hw->mac_type == I40E_MAC_XL710) {
    if (i40e_aq_api_at_least(hw, 1, 7)) flags |= 0x16;
  } else if (hw->mac_type == I40E_MAC_X722) {
    flags |= 0x09;
    if (i40e_aq_api_at_least(hw, 1, 6)) flags |= 0x10;
    if (i40e_aq_api_at_least(hw, 1, 9)) flags |= 0x04;
    if (i40e_aq_api_at_least(hw, 1, 10)) flags |= 0x100;
  }
  // From here on the steps hold for every MAC type; an X722 already has this bit from its fixed
  // 0x09.
  if (i40e_aq_api_at_least(hw, 1, 5)) flags |= 0x08;
  if (i40e_aq_api_at_least(hw, 1, 8)) flags |= 0xA0;
  if (i40e_aq_api_at_least(hw, 1, 9)) flags |= 0x40;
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
  // Set before the status is looked at, so the caller gets the descriptor's length after a failed
  // command too.
  if (data_size) *data_size = desc.datalen;
  if (status == I40E_SUCCESS) {
    // Never more elements than the buffer holds, whatever the count says.
    uint32_t count = ice_desc_u32(&desc, 20);
    // The division drops a partial element at the end of the buffer.
    uint32_t room = size / I40E_AQ_CAP_ELEMENT_SIZE;
    i40e_store_caps(hw, buffer, count < room ? count : room, opcode);
  }
  return status;
}

namespace {

// What a capability's handler reaches: the hardware block and the record
// the answer fills.
struct CapContext {
  i40e_hw *hw;
  // Points at hw->dev_caps or hw->func_caps, as the opcode chose in i40e_store_caps, so one set of
  // handlers serves both answers.
  i40e_hw_capabilities *p;
};
using CapRow = NAL_AQ_CAP_ROW<CapContext>;

using namespace nalaqcap;
constexpr const char *kCapPrefix = "HW Capability";
#define CAP(member) NAL_AQ_CAP_PLACE_OF(i40e_hw_capabilities, member)

// Protocols over MCTP came with version 2 of the management element.
void MctpProtocols(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t l = e.word[kL];
  // An older element stores 0 here, whatever its word holds.
  c.p->mng_protocols_over_mctp = e.major >= 2 ? l : 0;
  if (e.major >= 2) i40e_debug(c.hw, 1, "HW Capability: Protocols over MCTP = %d\n", l);
}

// The WoL proxy's filter count and VSI belong to the hardware block, not to
// one answer.
void WolProxy(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t ph = e.word[kP];
  c.hw->num_wol_proxy_filters = e.word[kN];
  c.hw->wol_proxy_vsi_seid = (uint16_t)e.word[kL];
  // Three separate bits of one word: a value of 5 means APM wake and the ACPI method, without
  // proxy support.
  c.p->apm_wol_support = (uint8_t)(ph & 1);
  c.p->acpi_prog_method = (uint8_t)((ph >> 2) & 1);
  c.p->proxy_support = (uint8_t)((ph >> 1) & 1);
  i40e_debug(c.hw, 1, "HW Capability: WOL proxy filters = %d\n", e.word[kN]);
}

// DCB's map and class count only count when DCB is on.
void Dcb(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t l = e.word[kL], ph = e.word[kP];
  // With any other value the three fields keep what they held, while the log below still prints
  // the element's own map and class count.
  if (e.word[kN] == 1) {
    c.p->dcb = 1;
    c.p->enabled_tcmap = l;
    c.p->maxtc = ph;
  }
  i40e_debug(c.hw, 1, "HW Capability: DCB = %d\n", c.p->dcb);
  i40e_debug(c.hw, 1, "HW Capability: TC Mapping = %d\n", l);
  i40e_debug(c.hw, 1, "HW Capability: TC Max = %d\n", ph);
}

// Listed at all, RSS and the flow director are there.
void Rss(CapContext &c, const NAL_AQ_CAP_ELEMENT &) {
  // The element's numbers are stored by the two further 0x40 rows of kCapRows.
  c.p->rss = 1;
  i40e_debug(c.hw, 1, "HW Capability: RSS = %d\n", c.p->rss);
}

void FlowDirector(CapContext &c, const NAL_AQ_CAP_ELEMENT &) {
  c.p->fd = 1;
  i40e_debug(c.hw, 1, "HW Capability: Flow Director = 1\n");
}

// One element per LED or SDP pin; the physical ID is the pin.
void Pin(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  bool led = e.id == 0x61;
  uint32_t pin = e.word[kP];
  // The pin number comes from the firmware, so the bound keeps the write within the first 30
  // entries; a higher pin is only logged.
  if (pin < 30) (led ? c.p->led : c.p->sdp)[pin] = 1;
  i40e_debug(c.hw, 1, led ? "HW Capability: LED - PIN %d\n" : "HW Capability: SDP - PIN %d\n", pin);
}

// The MDIO port and its mode only count when the interface is there.
void Mdio(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  if (e.word[kN] == 1) {
    c.p->mdio_port_num = e.word[kP];
    c.p->mdio_port_mode = e.word[kL];
  }
  i40e_debug(c.hw, 1, "HW Capability: MDIO port number = %d\n", c.p->mdio_port_num);
  i40e_debug(c.hw, 1, "HW Capability: MDIO port mode = %d\n", c.p->mdio_port_mode);
}

void CsrProtection(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t n = e.word[kN];
  // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. An
  // upper word of 1 and a lower word of 2 give 0x100000002.
  c.p->wr_csr_prot = ((uint64_t)e.word[kL] << 32) | n;
  i40e_debug(c.hw, 1, "HW Capability: wr_csr_prot = 0x%llX\n\n", (unsigned long long)(n & 0xFFFF));
}

void UnusedPorts(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  c.p->dis_unused_ports = (uint8_t)e.word[kN];
  i40e_debug(c.hw, 1, "HW Capability: dis_unused_ports = %d\n\n", c.p->dis_unused_ports);
}

// Version 1 of the Flex10 element says enabled and capable in one value;
// later versions give each its bit.
void Flex10(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t n = e.word[kN];
  // In version 1 only the exact value 1 sets both fields, so 3 clears them. In the other form 3
  // sets both, and 2 means capable but not enabled.
  if (e.major == 1) {
    c.p->flex10_enable = c.p->flex10_capable = n == 1;
  } else {
    c.p->flex10_enable = (uint8_t)(n & 1);
    c.p->flex10_capable = (uint8_t)((n >> 1) & 1);
  }
  c.p->flex10_mode = e.word[kL];
  c.p->flex10_status = e.word[kP];
  i40e_debug(c.hw, 1, "HW Capability: Flex10 mode = %d\n", e.word[kL]);
  i40e_debug(c.hw, 1, "HW Capability: Flex10 status = %d\n", e.word[kP]);
}

// The firmware lockdown bits came with version 2 of the CEM element.
void CemLockdown(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  c.p->mgmt_cem = e.word[kN] == 1;
  i40e_debug(c.hw, 1, "HW Capability: CEM = %d\n", c.p->mgmt_cem);
  // For an older element the lockdown fields are left as they were, not cleared.
  if (e.major >= 2) {
    uint32_t l = e.word[kL];
    c.p->fw_lockdown_support = (uint8_t)(l & 1);
    c.p->fw_lockdown_status = (uint8_t)((l >> 1) & 1);
    i40e_debug(c.hw, 1, "HW Capability: FW Lockdown support = %d\n", c.p->fw_lockdown_support);
    i40e_debug(c.hw, 1, "HW Capability: FW Lockdown status = %d\n", c.p->fw_lockdown_status);
  }
}

// clang-format off
constexpr CapRow kCapRows[] = {
    {0x01, {CAP(switch_mode), kN, kWhole, "Switch mode"}},
    {0x02, {}, MctpProtocols},
    {0x02, {CAP(management_mode), kN, kWhole, "Management Mode"}},
    {0x03, {CAP(npar_enable), kN, kWhole, "NPAR enable"}},
    {0x04, {CAP(os2bmc), kN, kWhole, "OS2BMC"}},
    {0x05, {CAP(valid_functions), kN, kWhole, "Valid Functions"}},
    {0x08, {}, WolProxy},
    {0x12, {CAP(sr_iov_1_1), kN, kIsOne, "SR-IOV"}},
    {0x13, {CAP(num_vfs), kN, kWhole, "VF count"}},
    {0x13, {CAP(vf_base_id), kL, kWhole, "VF base_id"}},
    {0x14, {CAP(vmdq), kN, kIsOne, "VMDQ"}},
    {0x15, {CAP(evb_802_1_qbg), kN, kIsOne, "802.1Qbg", kLogWord}},
    {0x16, {CAP(evb_802_1_qbh), kN, kIsOne, "802.1Qbh", kLogWord}},
    {0x17, {CAP(num_vsis), kN, kWhole, "VSI count"}},
    {0x18, {}, Dcb},
    {0x21, {CAP(fcoe), kN, kIsOne, "FCOE"}},
    {0x22, {CAP(iscsi), kN, kIsOne, "iSCSI"}},
    {0x40, {}, Rss},
    {0x40, {CAP(rss_table_size), kN, kWhole, "RSS table size"}},
    {0x40, {CAP(rss_table_entry_width), kL, kWhole, "RSS table width"}},
    {0x41, {CAP(num_rx_qp), kN, kWhole, "Rx QP"}},
    {0x41, {CAP(base_queue), kP, kWhole, "base_queue"}},
    {0x42, {CAP(num_tx_qp), kN, kWhole, "Tx QP"}},
    {0x42, {CAP(base_queue), kP, kWhole, "base_queue"}},
    {0x43, {CAP(num_msix_vectors), kN, kWhole, "MSIX vector count"}},
    {0x44, {CAP(num_msix_vectors_vf), kN, kWhole, "MSIX VF vector count"}},
    {0x45, {}, FlowDirector},
    {0x45, {CAP(fd_filters_guaranteed), kN, kWhole, "Guaranteed FD filters"}},
    {0x45, {CAP(fd_filters_best_effort), kL, kWhole}},
    {0x46, {CAP(ieee_1588), kN, kIsOne, "IEEE 1588"}},
    {0x51, {CAP(iwarp), kN, kIsOne, "iWARP"}},
    {0x61, {}, Pin},
    {0x62, {}, Pin},
    {0x63, {}, Mdio},
    {0x64, {}, CsrProtection},
    {0x67, {}, UnusedPorts},
    {0x80, {CAP(sec_rev_disabled), kN, NalAqCapBit(0)}},
    {0x80, {CAP(update_disabled), kN, NalAqCapBit(1)}},
    {0xF1, {}, Flex10},
    {0xF2, {}, CemLockdown},
};
// clang-format on

#undef CAP

}  // namespace

// The caller must bound count by its buffer, as i40e_aq_list_caps does. The record is not cleared
// first, so a field whose capability is not listed keeps its earlier value. The port count sends
// further admin commands, so the queue must be working.
void i40e_store_caps(i40e_hw *hw, const void *buffer, uint32_t count, uint16_t opcode) {
  i40e_hw_capabilities *p = opcode == i40e_aqc_opc_list_dev_capabilities ? &hw->dev_caps : &hw->func_caps;
  CapContext c = {hw, p};
  for (uint32_t i = 0; i < count; ++i) _NalAqStoreCapability(kCapRows, c, p, kCapPrefix, _NalAqCapElementAt(buffer, i));
  if (p->fcoe) i40e_debug(hw, 1, "device is FCoE capable\n");
  // Cleared after the log line, so the record never reports FCoE, even when the firmware lists it.
  p->fcoe = 0;

  hw->num_ports = 0;
  for (uint32_t i = 0; i < kPortRegisters; ++i) {
    uint64_t value = 0;
    // A clear low bit counts as a port. The status must be tested first: value starts at 0, so a
    // failed read would otherwise be counted.
    if (i40e_aq_debug_read_register(hw, I40E_PORT_PRESENT_BASE + 4 * i, &value, nullptr) == I40E_SUCCESS &&
        (value & 1) == 0)
      hw->num_ports++;
  }
  // NVM ownership is asked for only on an X722 and released only if it was obtained; when it is
  // refused, the count from the registers stands.
  if (hw->mac_type == I40E_MAC_X722 && i40e_acquire_nvm(hw, I40E_RESOURCE_READ) == I40E_SUCCESS) {
    uint16_t word = 0;
    if (i40e_aq_read_nvm(hw, 0x48, 0x56, 2, &word, true, nullptr) == I40E_SUCCESS && (word & 0x8000)) hw->num_ports = 4;
    i40e_release_nvm(hw);
  }
  uint32_t functions = CountBits(p->valid_functions);
  // Guards the divisions; without ports both partition fields keep their values. With 8 valid
  // functions on 4 ports, PF 5 is in partition 5 / 4 + 1 = 2, and each port has 2 partitions.
  if (hw->num_ports) {
    hw->partition_id = (uint16_t)(hw->pf_id / hw->num_ports + 1);
    hw->num_partitions = (uint16_t)(functions / hw->num_ports);
  }
  p->wol_type = 5;
}

// The flags are written whatever the status, so a caller must check the status before relying on
// them.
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
  // When the flag is clear the call still returns success and mac keeps what it held.
  if (status == I40E_SUCCESS && (flags & kMacValidLan)) memcpy(mac, buffer, 6);
  return status;
}

i40e_status i40e_aq_set_pf_context(i40e_hw *hw, uint8_t pf_id, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_set_pf_context);
  ice_desc_set_u8(&desc, 16, pf_id);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

// The register address goes out at byte 20, and the value comes back with its high half at byte 24
// and its low half at byte 28. On failure *value is untouched.
i40e_status i40e_aq_debug_read_register(i40e_hw *hw, uint32_t reg, uint64_t *value, i40e_asq_cmd_details *cd) {
  if (!value) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_debug_read_reg);
  ice_desc_set_u32(&desc, 20, reg);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS) *value = ((uint64_t)ice_desc_u32(&desc, 24) << 32) | ice_desc_u32(&desc, 28);
  return status;
}

// Sends 1 for the start and 0 for the end. No state is kept here, so pairing the two calls is up
// to the caller.
i40e_status i40e_aq_nvm_update_in_process(i40e_hw *hw, bool start, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_update_in_process);
  ice_desc_set_u8(&desc, 16, start ? 1 : 0);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}
