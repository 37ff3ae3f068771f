// The device and function capabilities as the X710 hardware block keeps them:
// what an opening takes from the firmware's answer, and what each capability
// element fills, by the element's version where the layout changed.
#include "adapters/module5/i40e_common.h"
#include "sim/models/common/aq_firmware.h"
#include "tests/support/field_table.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

using sim::aq::Capability;

// Expands to two items, the field's name as text and a lambda reading it widened to uint64_t, so
// {DEV(num_vfs), 128} becomes a row of name, reader and expected value. Array elements work too:
// DEV(led[7]) reads one entry.
#define DEV(f) #f, [](const i40e_hw *hw) -> uint64_t { return hw->dev_caps.f; }
// The text is the bare field name, as with DEV: a row for num_vsis carries the same label whether
// it reads dev_caps or func_caps.
#define FUNC(f) #f, [](const i40e_hw *hw) -> uint64_t { return hw->func_caps.f; }
// For fields that sit in i40e_hw itself. Clearing dev_caps or func_caps does not reset them.
#define HW(f) #f, [](const i40e_hw *hw) -> uint64_t { return hw->f; }

class CapabilitiesTest : public X710Test {
 protected:
  // Feeds hand-made elements straight to the parser, with no firmware command in between, so a
  // test chooses every number, version and order. The opcode decides which structure is filled:
  // the device list goes to dev_caps, the function list to func_caps.
  void Store(i40e_hw *hw, uint16_t opcode, const std::vector<Capability> &caps) {
    // Held in a named vector because the parser gets a bare pointer, which must stay valid for the
    // whole call.
    std::vector<uint8_t> elements = sim::aq::CapabilityElements(caps);
    // The count is in capability elements, not in bytes of the encoded buffer.
    i40e_store_caps(hw, elements.data(), static_cast<uint32_t>(caps.size()), opcode);
  }
};

TEST_F(CapabilitiesTest, AnOpeningKeepsTheFirmwaresAnswerForTheDeviceAndItsFunction) {
  // Four ports make the shares visible: the device's 1536 receive queues and 384 VSIs are four
  // times the function's 384 and 96.
  Boot(X710Layout().WithPorts(4));
  // Opening the last port rather than the first gives base_queue a value other than zero: 3 * 384
  // = 1152.
  NAL_ADAPTER_HANDLE h = Open(3);
  ASSERT_NE(h, 0u);
  // Device and function rows are checked side by side, so an answer stored in the wrong structure
  // shows: num_vsis must be 384 in one and 96 in the other.
  testsupport::ExpectFields<i40e_hw>(Hw(h), {
                                                {DEV(valid_functions), 0xF},
                                                {DEV(sr_iov_1_1), 1},
                                                {DEV(num_vfs), 128},
                                                {DEV(num_vsis), 384},
                                                {DEV(rss), 1},
                                                {DEV(rss_table_size), 512},
                                                {DEV(num_rx_qp), 1536},
                                                {DEV(num_msix_vectors), 129},
                                                {DEV(fd), 1},
                                                {DEV(fd_filters_guaranteed), 8192},
                                                {DEV(mdio_port_mode), 1},
                                                {DEV(led[7]), 1},
                                                {DEV(led[8]), 0},
                                                {DEV(wol_type), 5},
                                                {FUNC(num_vsis), 96},
                                                {FUNC(num_rx_qp), 384},
                                                {FUNC(num_tx_qp), 384},
                                                {FUNC(base_queue), 1152},
                                                {FUNC(fd_filters_guaranteed), 512},
                                                {FUNC(led[0]), 0},
                                                {HW(num_ports), 4},
                                                {HW(partition_id), 1},
                                                {HW(num_partitions), 1},
                                            });
}

TEST_F(CapabilitiesTest, EachCapabilityFillsItsFields) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  i40e_hw *hw = Hw(h);
  // The opening has already filled dev_caps. Without this, a row such as rss or num_msix_vectors
  // could pass on the firmware's earlier answer instead of the element stored below.
  hw->dev_caps = {};
  // Each row is the capability id, its number, two further values and, where given, the element's
  // version. Order matters: 0x41 and 0x42 both set base_queue, to 64 and then 32. Some numbers are
  // chosen to be refused, such as the 2 in 0x12 and 0x16, which leaves sr_iov_1_1 and
  // evb_802_1_qbh at 0.
  Store(
      hw, i40e_aqc_opc_list_dev_capabilities,
      {
          {0x01, 3, 0, 0},       {0x02, 2, 5, 0, 2},   {0x03, 1, 0, 0},         {0x04, 1, 0, 0},     {0x05, 0x3F, 0, 0},
          {0x08, 7, 9, 0x5},     {0x12, 2, 0, 0},      {0x13, 64, 16, 0},       {0x14, 1, 0, 0},     {0x15, 1, 0, 0},
          {0x16, 2, 0, 0},       {0x17, 384, 0, 0},    {0x18, 1, 0x3, 8},       {0x21, 1, 0, 0},     {0x22, 1, 0, 0},
          {0x40, 512, 7, 0},     {0x41, 1536, 0, 64},  {0x42, 768, 0, 32},      {0x43, 129, 0, 0},   {0x44, 5, 0, 0},
          {0x45, 8192, 4096, 0}, {0x46, 1, 0, 0},      {0x51, 2, 0, 0},         {0x61, 1, 0, 29},    {0x61, 1, 0, 30},
          {0x62, 1, 0, 4},       {0x63, 1, 2, 3},      {0x64, 0x1234, 0xAB, 0}, {0x67, 0x1FF, 0, 0}, {0x80, 0x2, 0, 0},
          {0xF1, 3, 6, 7, 2},    {0xF2, 1, 0x3, 0, 2}, {0x99, 1, 1, 1},
      });
  // Several values are assembled or cut down. For 0x64, 0xAB goes above the low 32 bits and 0x1234
  // below, giving 0xAB00001234; the 0x1FF of 0x67 is kept as 0xFF; the 2 of 0x80 has only bit 1
  // set, so update_disabled is 1 and sec_rev_disabled 0.
  testsupport::ExpectFields<i40e_hw>(hw, {
                                             {DEV(switch_mode), 3},
                                             {DEV(management_mode), 2},
                                             {DEV(mng_protocols_over_mctp), 5},
                                             {DEV(npar_enable), 1},
                                             {DEV(os2bmc), 1},
                                             {DEV(valid_functions), 0x3F},
                                             {HW(num_wol_proxy_filters), 7},
                                             {HW(wol_proxy_vsi_seid), 9},
                                             {DEV(apm_wol_support), 1},
                                             {DEV(acpi_prog_method), 1},
                                             {DEV(proxy_support), 0},
                                             {DEV(sr_iov_1_1), 0},
                                             {DEV(num_vfs), 64},
                                             {DEV(vf_base_id), 16},
                                             {DEV(vmdq), 1},
                                             {DEV(evb_802_1_qbg), 1},
                                             {DEV(evb_802_1_qbh), 0},
                                             {DEV(num_vsis), 384},
                                             {DEV(dcb), 1},
                                             {DEV(enabled_tcmap), 3},
                                             {DEV(maxtc), 8},
                                             {DEV(fcoe), 0},  // offered or not, the tool never runs FCoE
                                             {DEV(iscsi), 1},
                                             {DEV(rss), 1},
                                             {DEV(rss_table_size), 512},
                                             {DEV(rss_table_entry_width), 7},
                                             {DEV(num_rx_qp), 1536},
                                             {DEV(num_tx_qp), 768},
                                             {DEV(base_queue), 32},  // the transmit element came last
                                             {DEV(num_msix_vectors), 129},
                                             {DEV(num_msix_vectors_vf), 5},
                                             {DEV(fd), 1},
                                             {DEV(fd_filters_guaranteed), 8192},
                                             {DEV(fd_filters_best_effort), 4096},
                                             {DEV(ieee_1588), 1},
                                             {DEV(iwarp), 0},
                                             {DEV(led[29]), 1},
                                             {DEV(sdp[4]), 1},
                                             {DEV(mdio_port_num), 3},
                                             {DEV(mdio_port_mode), 2},
                                             {DEV(wr_csr_prot), 0xAB00001234ull},
                                             {DEV(dis_unused_ports), 0xFF},
                                             {DEV(sec_rev_disabled), 0},
                                             {DEV(update_disabled), 1},
                                             {DEV(flex10_enable), 1},
                                             {DEV(flex10_capable), 1},
                                             {DEV(flex10_mode), 6},
                                             {DEV(flex10_status), 7},
                                             {DEV(mgmt_cem), 1},
                                             {DEV(fw_lockdown_support), 1},
                                             {DEV(fw_lockdown_status), 1},
                                             {DEV(wol_type), 5},
                                         });
}

TEST_F(CapabilitiesTest, FirstVersionElementsAndRefusedValuesLeaveTheirFields) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  i40e_hw *hw = Hw(h);
  // Zeroed so that a field still at 0 afterwards was not filled by the elements below.
  hw->func_caps = {};
  // The two seeds differ both from zero and from what the elements carry (8 and 3), so a field
  // left alone can be told from one cleared or overwritten.
  hw->func_caps.maxtc = 4;
  hw->func_caps.mdio_port_num = 2;
  // No row gives a version, unlike 0x02, 0xF1 and 0xF2 in the device test. The 0x18 and 0x63 rows
  // carry numbers other than 1, so their remaining values must be ignored too.
  Store(hw, i40e_aqc_opc_list_func_capabilities,
        {
            {0x02, 1, 5, 0},
            {0x18, 2, 0x3, 8},
            {0x63, 0, 2, 3},
            {0xF1, 1, 6, 7},
            {0xF2, 0, 0x3, 0},
        });
  // In a first-version 0xF1 the number 1 turns on both flex10_enable and flex10_capable, though
  // its bit 1 is clear. wol_type is 5 although func_caps was cleared and no row here supplies it,
  // so storing the list fills it by itself.
  testsupport::ExpectFields<i40e_hw>(hw, {
                                             {FUNC(management_mode), 1},
                                             {FUNC(mng_protocols_over_mctp), 0},
                                             {FUNC(dcb), 0},
                                             {FUNC(enabled_tcmap), 0},
                                             {FUNC(maxtc), 4},
                                             {FUNC(mdio_port_num), 2},
                                             {FUNC(mdio_port_mode), 0},
                                             {FUNC(flex10_enable), 1},
                                             {FUNC(flex10_capable), 1},
                                             {FUNC(flex10_mode), 6},
                                             {FUNC(flex10_status), 7},
                                             {FUNC(mgmt_cem), 0},
                                             {FUNC(fw_lockdown_support), 0},
                                             {FUNC(fw_lockdown_status), 0},
                                             {FUNC(wol_type), 5},
                                         });
  // Stored over the previous result without clearing. In version 2 the number is read as bits: 2
  // has bit 0 clear and bit 1 set, so flex10_enable must fall from 1 to 0 while flex10_capable is
  // 1.
  Store(hw, i40e_aqc_opc_list_func_capabilities, {{0xF1, 2, 0, 0, 2}});
  testsupport::ExpectFields<i40e_hw>(hw, {{FUNC(flex10_enable), 0}, {FUNC(flex10_capable), 1}});
}

#undef DEV
#undef FUNC
#undef HW

}  // namespace
}  // namespace x710test
