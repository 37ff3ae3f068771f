// The device and function capabilities as the E810 hardware block keeps them:
// what an opening takes from the firmware's answer, and what each capability
// element fills, down to the bits of the words that carry flags.
#include "adapters/module7/ice_common.h"
#include "sim/models/common/aq_firmware.h"
#include "tests/support/field_table.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

using sim::aq::Capability;

// Each macro expands to two initializers, the field's name as text and a captureless lambda that
// reads it widened to 64 bits, so a table row only adds the expected value. DEV and FUNC read the
// part that device and function capabilities share, DEVX and FUNCX the fields outside it, and HW a
// field of ice_hw itself. DEV(maxtc) and FUNC(maxtc) both carry the name "maxtc", so the name
// alone does not tell which structure a row read.
#define DEV(f) #f, [](const ice_hw *hw) -> uint64_t { return hw->dev_caps.common_cap.f; }
#define DEVX(f) #f, [](const ice_hw *hw) -> uint64_t { return hw->dev_caps.f; }
#define FUNC(f) #f, [](const ice_hw *hw) -> uint64_t { return hw->func_caps.common_cap.f; }
#define FUNCX(f) #f, [](const ice_hw *hw) -> uint64_t { return hw->func_caps.f; }
#define HW(f) #f, [](const ice_hw *hw) -> uint64_t { return hw->f; }

class CapabilitiesTest : public E810Test {
 protected:
  // Hands a made-up answer straight to ice_store_caps, without a firmware command. The opcode
  // selects whether the device or the function capabilities are filled, and the count passed is of
  // elements, not bytes.
  void Store(ice_hw *hw, uint16_t opcode, const std::vector<Capability> &caps) {
    std::vector<uint8_t> elements = sim::aq::CapabilityElements(caps);
    ice_store_caps(hw, elements.data(), static_cast<uint32_t>(caps.size()), opcode);
  }
};

// Nothing is stored by hand here: the values come from what Open itself asked the simulated
// firmware. Opening function 2 of four, rather than function 0, makes the function's own mask and
// first queue numbers differ from zero and from the device's values.
TEST_F(CapabilitiesTest, AnOpeningKeepsTheFirmwaresAnswerForTheDeviceAndItsFunction) {
  Boot(E810Layout().WithPorts(4));
  NAL_ADAPTER_HANDLE h = Open(2);
  ASSERT_NE(h, 0u);
  // The function's shares follow from its number. Its queues start at 2 * 256 = 512 and its
  // interrupt vectors at 2 * 64 = 128, its mask is bit 2 alone, and its guaranteed VSIs are the
  // device's 768 over four functions, 192. The device mask 0xF has four bits set, which is the
  // num_funcs of 4.
  testsupport::ExpectFields<ice_hw>(Hw(h), {
                                               {DEV(valid_functions), 0xF},
                                               {DEVX(num_funcs), 4},
                                               {DEVX(num_vsi_allocd_to_host), 768},
                                               {DEV(rss_table_size), 2048},
                                               {DEV(rss_table_entry_width), 7},
                                               {DEV(num_rxq), 2048},
                                               {DEV(num_txq), 2048},
                                               {DEV(num_msix_vectors), 2048},
                                               {DEV(max_mtu), 9728},
                                               {DEV(cap80_bit0), 1},
                                               {DEV(cap80_bit1), 0},
                                               {FUNC(valid_functions), 1u << 2},
                                               {FUNCX(guar_num_vsi), 192},
                                               {FUNC(rss_table_size), 512},
                                               {FUNC(num_rxq), 256},
                                               {FUNC(rxq_first_id), 512},
                                               {FUNC(num_txq), 256},
                                               {FUNC(txq_first_id), 512},
                                               {FUNC(num_msix_vectors), 64},
                                               {FUNC(msix_vector_first_id), 128},
                                               {FUNC(nvm_update_pending_nvm), 0},
                                           });
}

// One long device answer is stored over an open adapter, and the fields are then compared in
// roughly the order of its elements. Values differ from what the opening left where possible, such
// as 700 VSIs instead of 768, so a field that was not written again shows up.
TEST_F(CapabilitiesTest, EachDeviceCapabilityFillsItsFields) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  ice_hw *hw = Hw(h);
  // The 9 has to read back as 0 after the store, which tells a cleared structure from one that
  // merely has new values laid over old ones.
  hw->dev_caps.common_cap.switching_mode = 9;  // a device answer starts from nothing
  // Each row is a capability id and three values. In the queue and vector rows the first value is
  // the count and the last the first id: 256 receive queues from 512. The flag word 0x5 of 0x0008
  // is binary 101, so apm_wol_support and proxy_support are set and acpi_prog_mthd is not. Row
  // 0x0046 adds up to 0x070000ED: the low three bits give 5, bit 3 is set, bits 4 to 6 give 6, and
  // bits 7, 24, 25 and 26 are set.
  Store(hw, ice_aqc_opc_list_dev_caps,
        {
            {0x0002, 2, 5, 0},         {0x0004, 1, 0, 0},
            {0x0005, 0x0F, 0, 0},      {0x0008, 7, 9, 0x5},
            {0x0015, 1, 0, 0},         {0x0016, 2, 0, 0},
            {0x0017, 700, 0, 0},       {0x0018, 1, 0x3, 8},
            {0x0022, 2, 0, 0},         {0x0040, 2048, 7, 0},
            {0x0041, 256, 0, 512},     {0x0042, 128, 0, 64},
            {0x0043, 32, 0, 16},       {0x0046, 0x07000005u | (1u << 3) | (6u << 4) | (1u << 7), 2, 3},
            {0x0047, 9728, 0, 0},      {0x0048, 1, 1, 1},
            {0x0049, 1, 0, 0},         {0x004B, 1, 0, 0},
            {0x004D, 1, 0, 0},         {0x0061, 1, 0, 3},
            {0x0061, 1, 0, 12},        {0x0061, 1, 0, 5},
            {0x0062, 1, 0, 7},         {0x0062, 1, 0, 8},
            {0x0064, 0x1234, 0xAB, 0}, {0x0070, 1, 0, 0},
            {0x0072, 4, 0x8011, 0},    {0x0080, 0x9, 0, 0},
            {0x00F2, 1, 0x2, 0},       {0x0099, 1, 1, 1},
        });
  // Repeated ids add up instead of replacing each other, but only within range: of the 0x0061 rows
  // for pins 3, 12 and 5 two are counted, and of the 0x0062 rows for pins 7 and 8 one. The 64-bit
  // wr_csr_prot joins two values, 0xAB as the upper half and 0x1234 as the lower. A group bit in
  // lport_groups stands for four ports, so port 15 falls in group 15 / 4 = 3.
  testsupport::ExpectFields<ice_hw>(hw, {
                                            {DEV(switching_mode), 0},
                                            {DEV(mgmt_mode), 2},
                                            {DEV(mgmt_protocols_mctp), 5},
                                            {DEV(os2bmc), 1},
                                            {DEV(valid_functions), 0xF},
                                            {DEVX(num_funcs), 4},
                                            {DEV(num_wol_proxy_fltr), 7},
                                            {DEV(wol_proxy_vsi_seid), 9},
                                            {DEV(apm_wol_support), 1},
                                            {DEV(acpi_prog_mthd), 0},
                                            {DEV(proxy_support), 1},
                                            {DEV(evb_802_1_qbg), 1},
                                            {DEV(evb_802_1_qbh), 0},
                                            {DEVX(num_vsi_allocd_to_host), 700},
                                            {DEV(dcb), 1},
                                            {DEV(active_tc_bitmap), 3},
                                            {DEV(maxtc), 8},
                                            {DEV(iscsi), 0},
                                            {DEV(rss_table_size), 2048},
                                            {DEV(rss_table_entry_width), 7},
                                            {DEV(num_rxq), 256},
                                            {DEV(rxq_first_id), 512},
                                            {DEV(num_txq), 128},
                                            {DEV(txq_first_id), 64},
                                            {DEV(num_msix_vectors), 32},
                                            {DEV(msix_vector_first_id), 16},
                                            {DEV(ieee_1588), 1},
                                            {DEVX(ts_dev_info.logical_id), 2},
                                            {DEVX(ts_dev_info.physical_id), 3},
                                            {DEVX(ts_dev_info.bits2_0), 5},
                                            {DEVX(ts_dev_info.bit3), 1},
                                            {DEVX(ts_dev_info.bits6_4), 6},
                                            {DEVX(ts_dev_info.bit7), 1},
                                            {DEVX(ts_dev_info.bit24), 1},
                                            {DEVX(ts_dev_info.bit25), 1},
                                            {DEVX(ts_dev_info.bit26), 1},
                                            {DEV(max_mtu), 9728},
                                            {DEV(nvm_update_pending_nvm), 1},
                                            {DEV(nvm_update_pending_orom), 1},
                                            {DEV(nvm_update_pending_netlist), 1},
                                            {DEV(led_pin_num), 2},
                                            {DEV(led[3]), 1},
                                            {DEV(led[4]), 0},
                                            {DEV(led[5]), 1},
                                            {DEV(sdp_pin_num), 1},
                                            {DEV(sdp[7]), 1},
                                            {DEV(wr_csr_prot), 0xAB00001234ull},
                                            {DEV(inline_ipsec), 1},
                                            {HW(num_lports), 4},
                                            {HW(ena_lports), 0x8011},
                                            {HW(lport_groups), 0xB},  // ports 0, 4 and 15: groups 0, 1 and 3
                                            {DEV(cap80_bit0), 1},
                                            {DEV(cap80_bit1), 0},
                                            {DEV(cap80_bit3), 1},
                                            {DEV(mgmt_cem), 1},
                                            {DEV(fw_lockdown_support), 0},
                                            {DEV(fw_lockdown_status), 1},
                                        });
}

// The function answer is not self-contained: the guaranteed VSI count is worked out from the
// number of functions in the device answer, so the device capabilities have to be stored first.
TEST_F(CapabilitiesTest, FunctionCapabilitiesReadTheirOwnBitsAndTheDeviceCount) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  ice_hw *hw = Hw(h);
  // 0x1F has five bits set, hence five functions. That is one more than the four with which the
  // previous test kept all 8 traffic classes, and enough to bring maxtc down to 4.
  Store(hw, ice_aqc_opc_list_dev_caps, {{0x0005, 0x1F, 0, 0}, {0x0018, 1, 1, 8}});
  // Drops what the opening stored for the function, so the values checked below come from the next
  // store.
  hw->func_caps = {};
  // The 5 in row 0x0017 is not what guar_num_vsi takes; 768 / 5 rounded down gives 153. The word
  // 0x01150017 splits differently than in a device answer: 0x17 sets bits 0, 1, 2 and 4, and
  // 0x0115 above it sets bits 16, 18, 20 and 24, so bits18_16 reads binary 101, or 5.
  Store(hw, ice_aqc_opc_list_func_caps,
        {
            {0x0005, 0x2, 0, 0},
            {0x0017, 5, 0, 0},
            {0x0018, 1, 0xF, 8},
            {0x0046, 0x01150017u, 4, 5},
            {0x0064, 0xFFFFFFFFu, 1, 0},
        });
  // The all-ones lower half with a 1 above it gives 0x1FFFFFFFF, which shows the halves joined
  // without the lower one spilling into the upper.
  testsupport::ExpectFields<ice_hw>(hw, {
                                            {DEVX(num_funcs), 5},
                                            {DEV(maxtc), 4},  // more than four functions: four classes at most
                                            {FUNC(valid_functions), 2},
                                            {FUNCX(guar_num_vsi), 153},  // 768 over the device's five functions
                                            {FUNC(dcb), 1},
                                            {FUNC(active_tc_bitmap), 0xF},
                                            {FUNC(maxtc), 4},
                                            {FUNC(ieee_1588), 1},
                                            {FUNCX(ts_func_info.bit0), 1},
                                            {FUNCX(ts_func_info.bit1), 1},
                                            {FUNCX(ts_func_info.bit2), 1},
                                            {FUNCX(ts_func_info.bit4), 1},
                                            {FUNCX(ts_func_info.bit20), 1},
                                            {FUNCX(ts_func_info.bits18_16), 5},
                                            {FUNCX(ts_func_info.bit24), 1},
                                            {FUNC(wr_csr_prot), 0x1FFFFFFFFull},
                                        });
}

#undef DEV
#undef DEVX
#undef FUNC
#undef FUNCX
#undef HW

}  // namespace
}  // namespace e810test
