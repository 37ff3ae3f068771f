// Device and function capability discovery and its parser.
#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/naladminq_caps.h"

namespace {

// Asks the firmware what the device and this function can do and stores the answers in dev_caps
// and func_caps of the hardware block. ice_read_caps makes both queries; for each, ice_list_caps
// provides the buffer, ice_aq_list_caps sends the command and ice_store_caps parses what came
// back. The parser looks up every element by its ID in kCapRows, where a row either names a field
// to fill or a handler for values that need work. The device answer has to be stored first,
// because parsing the function answer reads dev_caps.
constexpr uint32_t kFirstCapCount = 40;
constexpr uint32_t kCapElemSize = sizeof(ice_aqc_list_caps_elem);

bool Bit(uint32_t v, int n) { return (v >> n) & 1; }

}  // namespace

// Accepts just the two capability opcodes. On success, and when the firmware reports ENOMEM,
// cap_count receives the firmware's element count, so a caller can size a larger buffer; other
// failures leave it alone. It may be null.
ice_status ice_aq_list_caps(ice_hw *hw, void *buf, uint16_t buf_size, uint32_t *cap_count, uint16_t opcode,
                            ice_sq_cd *cd) {
  if (opcode != ice_aqc_opc_list_func_caps && opcode != ice_aqc_opc_list_dev_caps) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  ice_status status = ice_aq_submit(hw, &desc, buf, buf_size, cd);
  // Read before the status is looked at, because the ENOMEM path needs the count as well.
  uint32_t count = ice_desc_u32(&desc, 20);
  if (!status) {
    // The element count is the firmware's word; the buffer and the data it
    // actually returned bound what is parsed.
    uint32_t room = buf_size / kCapElemSize;
    uint32_t returned = desc.datalen / kCapElemSize;
    // The smallest of the three numbers wins. With room for 40 elements, a count of 50 and data
    // for 30, 30 are parsed, while cap_count still gets 50.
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

// Starts with room for 40 elements. If the firmware answers ENOMEM, count now holds the number it
// asked for and the loop runs once more with a buffer of that size; a second ENOMEM is returned to
// the caller.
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
    // The narrowing of size to 16 bits relies on the length limit checked above.
    status = ice_aq_list_caps(hw, buf, (uint16_t)size, &count, opcode, nullptr);
    ice_free(hw, buf);
    // Only ENOMEM earns the second attempt; success and every other failure end the loop here.
    if (!status || hw->adminq.sq_last_status != ICE_AQ_RC_ENOMEM) break;
  }
  return status;
}

// A failed device query returns at once, so the function answer is not parsed against device data
// that did not arrive.
ice_status ice_read_caps(ice_hw *hw) {
  ice_status status = ice_list_caps(hw, ice_aqc_opc_list_dev_caps);
  if (status) return status;
  return ice_list_caps(hw, ice_aqc_opc_list_func_caps);
}

// Prints just the pins that are set. The bound of 12 has to agree with the one Pin applies to
// LEDs, and the 8 in ice_dump_sdp_caps with the one for SDP pins.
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

namespace {

// What a capability's handler reaches: the hardware block, the record the
// answer fills, which answer it is and the prefix of its debug lines.
struct CapContext {
  ice_hw *hw;
  // The common part of either dev_caps or func_caps, so that one row table serves both answers.
  ice_hw_common_caps *caps;
  bool dev;
  const char *prefix;
};
using CapRow = NAL_AQ_CAP_ROW<CapContext>;

using namespace nalaqcap;
#define CAP(member) NAL_AQ_CAP_PLACE_OF(ice_hw_common_caps, member)

void CountFunctions(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  // The word is a bitmap with one bit per function, so 0x0F gives 4. The function answer leaves
  // num_funcs as the device answer set it.
  if (c.dev) c.hw->dev_caps.num_funcs = ice_count_bits32(e.word[kN]);
}

// The device answer counts the VSIs the host may have; a function is
// guaranteed its share of them among the device's functions.
void Vsis(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  ice_hw *hw = c.hw;
  uint32_t n = e.word[kN];
  if (c.dev) {
    hw->dev_caps.num_vsi_allocd_to_host = n;
    ice_debug(hw, ICE_DBG_INIT, "%s: num_vsi_allocd_to_host = %d\n", c.prefix, n);
  } else {
    // The share comes from the device answer's function bitmap: 0x03 means 2 functions and 384
    // VSIs each, 0xFF means 8 and 96 each. An empty bitmap gives 0 instead of a division by zero.
    // The firmware's own number is only logged.
    uint32_t funcs = ice_count_bits8(hw->dev_caps.common_cap.valid_functions);
    hw->func_caps.guar_num_vsi = funcs ? 768 / funcs : 0;
    ice_debug(hw, ICE_DBG_INIT, "%s: guar_num_vsi (fw) = %d\n", c.prefix, n);
    ice_debug(hw, ICE_DBG_INIT, "%s: guar_num_vsi = %d\n", c.prefix, hw->func_caps.guar_num_vsi);
  }
}

// The time-sync capability lays its number word out differently in the
// device and in the function answer.
void TimeSync(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  uint32_t n = e.word[kN];
  if (c.dev) {
    // Here the enable flag is bit 24. As an example, 0x01000059 gives ieee_1588 = 1, bits2_0 = 1,
    // bit3 = 1, bits6_4 = 5 and bit7 = 0.
    c.caps->ieee_1588 = Bit(n, 24);
    ice_ts_dev_info *ts = &c.hw->dev_caps.ts_dev_info;
    ts->logical_id = e.word[kL];
    ts->physical_id = e.word[kP];
    ts->bits2_0 = n & 7;
    ts->bit3 = Bit(n, 3);
    ts->bits6_4 = (n >> 4) & 7;
    ts->bit7 = Bit(n, 7);
    ts->bit24 = Bit(n, 24);
    ts->bit25 = Bit(n, 25);
    ts->bit26 = Bit(n, 26);
  } else {
    // In the function answer the enable flag is bit 0. As an example, 0x00050003 gives ieee_1588 =
    // 1, bit1 = 1 and bits18_16 = 5.
    c.caps->ieee_1588 = Bit(n, 0);
    ice_ts_func_info *ts = &c.hw->func_caps.ts_func_info;
    ts->bit0 = Bit(n, 0);
    ts->bit1 = Bit(n, 1);
    ts->bit2 = Bit(n, 2);
    ts->bit4 = Bit(n, 4);
    ts->bit20 = Bit(n, 20);
    ts->bits18_16 = (n >> 16) & 7;
    ts->bit24 = Bit(n, 24);
  }
  ice_debug(c.hw, ICE_DBG_INIT, "%s: ieee_1588 = %d\n", c.prefix, c.caps->ieee_1588);
}

// An activated bank waiting for a reset is listed, whatever its words say.
void UpdatePending(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  const char *bank = "nvm ";
  if (e.id == 0x0049) {
    c.caps->nvm_update_pending_nvm = 1;
  } else if (e.id == 0x004B) {
    c.caps->nvm_update_pending_orom = 1;
    bank = "orom ";
  } else {
    // This branch stands for 0x004D, the one remaining ID whose row names this handler. A further
    // ID routed here would be taken for the netlist as well unless it gets its own branch.
    c.caps->nvm_update_pending_netlist = 1;
    bank = "netlist ";
  }
  ice_debug(c.hw, ICE_DBG_INIT, "%s: update_pending: %s\n", c.prefix, bank);
}

// One element per LED or SDP pin; the physical ID is the pin.
void Pin(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  bool led = e.id == 0x0061;
  uint32_t pin = e.word[kP];
  // The pin number comes from the firmware and indexes a fixed array, so one beyond the 12 LEDs or
  // 8 SDP pins is dropped without being counted.
  if (pin < (led ? 12u : 8u)) {
    (led ? c.caps->led : c.caps->sdp)[pin] = 1;
    (led ? c.caps->led_pin_num : c.caps->sdp_pin_num)++;
  }
}

void CsrProtection(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  // The logical ID word is the upper half: words 0x1 and 0x2 give 0x100000002. The cast must come
  // before the shift, since a 32-bit value cannot be shifted by 32.
  c.caps->wr_csr_prot = ((uint64_t)e.word[kL] << 32) | e.word[kN];
  ice_debug(c.hw, ICE_DBG_INIT, "%s: wr_csr_prot = 0x%llX\n", c.prefix, (unsigned long long)c.caps->wr_csr_prot);
}

// The logical ports: their count, the bitmap of the enabled ones and the
// groups of four they fall in.
void LogicalPorts(CapContext &c, const NAL_AQ_CAP_ELEMENT &e) {
  ice_hw *hw = c.hw;
  uint32_t l = e.word[kL];
  hw->num_lports = (uint8_t)e.word[kN];
  hw->ena_lports = l;
  // Rebuilt from zero on each call. With ports 0, 1 and 5 enabled the bitmap is 0x23, the groups
  // are 0, 0 and 1, and lport_groups becomes 0x03. Bits from 20 upwards do not count towards a
  // group.
  hw->lport_groups = 0;
  for (int port = 0; port < 20; port++)
    if (Bit(l, port)) hw->lport_groups |= (uint8_t)(1u << (port >> 2));
  ice_debug(hw, ICE_DBG_INIT, "%s: num_lports = %d\n", c.prefix, hw->num_lports);
  ice_debug(hw, ICE_DBG_INIT, "%s: ena_lports (bitmap) = 0x%x\n", c.prefix, l);
}

// clang-format off
constexpr CapRow kCapRows[] = {
    {0x0001, {CAP(switching_mode), kN, kWhole, "switching_mode"}},
    {0x0002, {CAP(mgmt_mode), kN, kWhole, "mgmt_mode"}},
    {0x0002, {CAP(mgmt_protocols_mctp), kL, kWhole, "mgmt_protocols_mctp"}},
    {0x0004, {CAP(os2bmc), kN, kWhole, "os2bmc"}},
    {0x0005, {CAP(valid_functions), kN, kWhole, "valid_functions (bitmap)"}, CountFunctions},
    {0x0008, {CAP(num_wol_proxy_fltr), kN, kWhole, "num_wol_proxy_fltr"}},
    {0x0008, {CAP(wol_proxy_vsi_seid), kL, kWhole, "wol_proxy_vsi_seid"}},
    {0x0008, {CAP(apm_wol_support), kP, NalAqCapBit(0)}},
    {0x0008, {CAP(acpi_prog_mthd), kP, NalAqCapBit(1)}},
    {0x0008, {CAP(proxy_support), kP, NalAqCapBit(2)}},
    {0x0015, {CAP(evb_802_1_qbg), kN, kIsOne, "evb_802_1_qbg", kLogWord}},
    {0x0016, {CAP(evb_802_1_qbh), kN, kIsOne, "evb_802_1_qbh", kLogWord}},
    {0x0017, {}, Vsis},
    {0x0018, {CAP(dcb), kN, kIsOne, "dcb"}},
    {0x0018, {CAP(active_tc_bitmap), kL, kWhole, "active_tc_bitmap"}},
    {0x0018, {CAP(maxtc), kP, kWhole, "maxtc"}},
    {0x0022, {CAP(iscsi), kN, kIsOne, "iscsi"}},
    {0x0040, {CAP(rss_table_size), kN, kWhole, "rss_table_size"}},
    {0x0040, {CAP(rss_table_entry_width), kL, kWhole, "rss_table_entry_width"}},
    {0x0041, {CAP(num_rxq), kN, kWhole, "num_rxq"}},
    {0x0041, {CAP(rxq_first_id), kP, kWhole, "rxq_first_id"}},
    {0x0042, {CAP(num_txq), kN, kWhole, "num_txq"}},
    {0x0042, {CAP(txq_first_id), kP, kWhole, "txq_first_id"}},
    {0x0043, {CAP(num_msix_vectors), kN, kWhole, "num_msix_vectors"}},
    {0x0043, {CAP(msix_vector_first_id), kP, kWhole, "msix_vector_first_id"}},
    {0x0046, {}, TimeSync},
    {0x0047, {CAP(max_mtu), kN, kWhole, "max_mtu"}},
    {0x0048, {}},
    {0x0049, {}, UpdatePending},
    {0x004B, {}, UpdatePending},
    {0x004D, {}, UpdatePending},
    {0x0061, {}, Pin},
    {0x0062, {}, Pin},
    {0x0064, {}, CsrProtection},
    {0x0070, {CAP(inline_ipsec), kN, kIsOne, "inline_ipsec"}},
    {0x0072, {}, LogicalPorts},
    {0x0080, {CAP(cap80_bit0), kN, NalAqCapBit(0)}},
    {0x0080, {CAP(cap80_bit1), kN, NalAqCapBit(1)}},
    {0x0080, {CAP(cap80_bit3), kN, NalAqCapBit(3)}},
    {0x00F2, {CAP(mgmt_cem), kN, kIsOne, "mgmt_cem"}},
    {0x00F2, {CAP(fw_lockdown_support), kL, NalAqCapBit(0), "fw_lockdown_support"}},
    {0x00F2, {CAP(fw_lockdown_status), kL, NalAqCapBit(1), "fw_lockdown_status"}},
};
// clang-format on

#undef CAP

}  // namespace

// The buffer must hold at least cap_count elements, which ice_aq_list_caps ensures by bounding the
// count. The opcode selects the record to fill; any other opcode is logged and nothing is parsed.
void ice_store_caps(ice_hw *hw, const void *buf, uint32_t cap_count, uint16_t opcode) {
  CapContext c = {hw, nullptr, opcode == ice_aqc_opc_list_dev_caps, nullptr};
  if (c.dev) {
    memset(&hw->dev_caps, 0, sizeof(hw->dev_caps));
    c.caps = &hw->dev_caps.common_cap;
    c.prefix = "dev cap";
  } else if (opcode == ice_aqc_opc_list_func_caps) {
    c.caps = &hw->func_caps.common_cap;
    c.prefix = "func cap";
  } else {
    ice_debug(hw, ICE_DBG_INIT, "wrong opcode\n");
    return;
  }

  for (uint32_t i = 0; i < cap_count; i++) {
    NAL_AQ_CAP_ELEMENT e = _NalAqCapElementAt(buf, i);
    // An ID the table does not know is logged and skipped, so firmware that reports more
    // capabilities does not make discovery fail.
    if (!_NalAqStoreCapability(kCapRows, c, c.caps, c.prefix, e))
      ice_debug(hw, ICE_DBG_INIT, "%s: unknown capability[%d]: 0x%x\n", c.prefix, i, e.id);
  }

  ice_dump_led_caps(hw, c.caps, c.prefix);
  ice_dump_sdp_caps(hw, c.caps, c.prefix);
  // Done after the loop because the function count and maxtc come from different elements, whose
  // order then does not matter. With more than four functions, maxtc becomes 4 whatever its
  // element said; the function answer uses the device's count too.
  if (hw->dev_caps.num_funcs > 4) {
    c.caps->maxtc = 4;
    ice_debug(hw, ICE_DBG_INIT, "%s: maxtc = %d (based on #ports)\n", c.prefix, c.caps->maxtc);
  }
}
