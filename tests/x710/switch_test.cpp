// The switch of the X710 model through the family's code: the switch
// configuration a normal-queue open reads, VSIs, VEBs and their parameters,
// MAC/VLAN, promiscuous and cloud filters, the element configuration
// commands, the switch loopback and start's removal of the port's address.
#include <cstring>

#include "adapters/module5/i40e_switch.h"
#include "sim/models/x710/x710_controller.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

constexpr NAL_INIT_FLAGS kSwitchNormalQueue = 0x30000000u;
// Handles opened with this value are the ones the tests pass to NalStartAdapter; those opened with
// kSwitchNormalQueue are never started.
constexpr NAL_INIT_FLAGS kSwitchStart = 0xA0000000u;

// Tests act through a driver handle and then compare two views: the driver's own fields in Hw(h)
// and the model's switch behind Sw().
class SwitchTest : public X710Test {
 protected:
  sim::x710::Switch &Sw() { return Ctl().switch_model(); }
  // Runs a shared-code command under the Tools queue; its result.
  template <typename F>
  i40e_status Run(NAL_ADAPTER_HANDLE h, F command) {
    // The command's own shared-code status comes back through sc; the result of _NalI40eOnToolsAq
    // itself is not looked at.
    i40e_status sc = I40E_SUCCESS;
    _NalI40eOnToolsAq(h, command, &sc);
    return sc;
  }
  std::array<uint8_t, 8> Entry(const uint8_t *mac) {
    // Bytes 6 and 7 stay zero, so a count() with this key finds only a filter whose last two bytes
    // are zero as well.
    std::array<uint8_t, 8> e{};
    std::memcpy(e.data(), mac, 6);
    return e;
  }
};

TEST_F(SwitchTest, ANormalQueueOpenReadsItsOwnElements) {
  Boot(X710Layout().WithPorts(2));
  NAL_ADAPTER_HANDLE normal = Open(1, kSwitchNormalQueue), tools = Open(0);
  ASSERT_NE(normal, 0u);
  ASSERT_NE(tools, 0u);
  // SEIDs follow the port: the other tests find port 0's main VSI at 512 with uplink 2, so port 1
  // has 513 and 3.
  EXPECT_EQ(Hw(normal)->mac_seid, 3);
  EXPECT_EQ(Hw(normal)->pf_seid, 17);
  EXPECT_EQ(Hw(normal)->main_vsi_seid, 513);
  EXPECT_EQ(Hw(normal)->vsi_seid, 513);
  EXPECT_EQ(Hw(normal)->switch_config_bytes, 3u * 16);
  EXPECT_EQ(Hw(tools)->main_vsi_seid, 0);  // the Tools queue never reads it
}

TEST_F(SwitchTest, VsisAndVebsComeAndGo) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(0, kSwitchNormalQueue);
  ASSERT_NE(h, 0u);
  uint8_t context[I40E_VSI_CONTEXT_SIZE] = {};
  // Bytes 2 and 28 are markers for the update below: 28 lies in the queue section, 2 outside it.
  context[2] = 0x34;
  context[28] = 0x11;
  i40e_switch_answer added = {};
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0210(hw, 2, 0, 0, 0, context, &added, nullptr); }), 0);
  // The literal 528 is used in the rest of the test, so it is pinned here first.
  EXPECT_EQ(added.seid, 528);
  EXPECT_EQ(added.counts[1], 3);  // two main VSIs and this one
  // An update takes only the sections it names.
  uint8_t update[I40E_VSI_CONTEXT_SIZE] = {};
  // Only the queue section is named, so the 0xFF in byte 2 must be ignored (0x34 stays) while byte
  // 28 goes from 0x11 to 0x06.
  update[0] = I40E_VSI_SECTION_QUEUES;
  update[2] = 0xFF;
  update[28] = 0x06;
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0211(hw, 528, update, nullptr, nullptr); }), 0);
  uint8_t read[I40E_VSI_CONTEXT_SIZE] = {};
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0212(hw, 528, read, nullptr, nullptr); }), 0);
  EXPECT_EQ(read[2], 0x34);
  EXPECT_EQ(read[28], 0x06);

  uint16_t veb = 0;
  // The VEB goes in between: VSI 528 hung on uplink 2, and now hangs on the VEB, which hangs on 2.
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0230(hw, 2, 528, 1, false, true, &veb, nullptr); }), 0);
  EXPECT_EQ(Sw().Find(528)->uplink, veb);
  i40e_veb_params params = {};
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0232(hw, veb, &params, nullptr); }), 0);
  EXPECT_FALSE(params.floating);
  EXPECT_EQ(params.used, 1);
  // The configuration read at open predates the VEB, so it is read again before the driver's
  // fields are compared.
  ASSERT_EQ(_NalI40eGetSwitchConfiguration(h), 0u);
  EXPECT_EQ(Hw(h)->veb_seid, veb);
  EXPECT_EQ(Hw(h)->veb_present, 1);
  // Deleting the VEB does not take its VSI along: 528 falls back to the VEB's own uplink, 2.
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0243(hw, veb, nullptr); }), 0);
  EXPECT_EQ(Sw().Find(528)->uplink, 2);
  EXPECT_EQ(Sw().Find(veb), nullptr);

  struct Refusal {
    const char *what;
    std::function<i40e_status(i40e_hw *)> command;
    i40e_status status;
    uint32_t firmware_code;  // 0: nothing sent
  };
  // Counted after the successful add above, so the refused add in the first row must leave the
  // number unchanged.
  const uint64_t sent = Commands("0x0230");
  // clang-format off
  const Refusal refusals[] = {
      {"uplink without downlink", [](i40e_hw *hw) { return i40e_aq_cmd_0230(hw, 2, 0, 1, false, true, nullptr, nullptr); },
       I40E_ERR_PARAM, 0},
      {"the main VSI", [](i40e_hw *hw) { return i40e_aq_cmd_0243(hw, 512, nullptr); }, I40E_ERR_ADMIN_QUEUE_ERROR, 14},
      {"an unknown VEB", [](i40e_hw *hw) { return i40e_aq_cmd_0232(hw, 300, nullptr, nullptr); },
       I40E_ERR_ADMIN_QUEUE_ERROR, 2},
      {"SEID 0", [](i40e_hw *hw) { return i40e_aq_cmd_0243(hw, 0, nullptr); }, I40E_ERR_PARAM, 0},
  };
  // clang-format on
  for (const Refusal &r : refusals) {
    EXPECT_EQ(Run(h, r.command), r.status) << r.what;
    // With nothing sent, asq_last_status says nothing about the row, so it is compared only where
    // the firmware answered.
    if (r.firmware_code) EXPECT_EQ(Hw(h)->aq.asq_last_status, r.firmware_code) << r.what;
  }
  EXPECT_EQ(Commands("0x0230"), sent);
}

TEST_F(SwitchTest, FiltersAndPromiscuousFlagsOfAVsi) {
  Boot(X710Layout().WithExtra({{"api_version", "1.9"}}));
  NAL_ADAPTER_HANDLE h = Open(0, kSwitchNormalQueue);
  ASSERT_NE(h, 0u);
  uint8_t own[6] = {};
  ASSERT_EQ(NalReadAdapterMacAddress(h, own), 0u);
  sim::x710::Vsi *vsi = Sw().VsiOf(512);
  ASSERT_NE(vsi, nullptr);
  EXPECT_EQ(vsi->macvlan.count(Entry(own)), 1u);

  // Two 16-byte entries, the port's address at 0 and the multicast one at 16. The removals pass a
  // count of 1 and so touch only the first.
  uint8_t entries[2 * I40E_MACVLAN_ENTRY_SIZE] = {};
  const uint8_t multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  std::memcpy(entries, own, 6);
  std::memcpy(entries + 16, multicast, 6);
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0251(hw, 512, entries, 1, nullptr); }), 0);
  EXPECT_EQ(vsi->macvlan.count(Entry(own)), 0u);
  // The filter went with the first removal, so the same request now fails in the firmware.
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0251(hw, 512, entries, 1, nullptr); }),
            I40E_ERR_ADMIN_QUEUE_ERROR);
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0250(hw, 512, entries, 2, nullptr); }), 0);
  EXPECT_EQ(entries[8], 0x00);  // a unicast entry keeps its flags
  // The add writes into the caller's buffer: the multicast entry, whose first address byte is odd,
  // gets 0x10 in its flags byte.
  EXPECT_EQ(entries[16 + 8], 0x10);
  EXPECT_EQ(vsi->macvlan.size(), 2u);

  struct Promisc {
    std::function<i40e_status(i40e_hw *)> command;
    uint16_t flags;
  };
  // clang-format off
  const Promisc steps[] = {
      {[](i40e_hw *hw) { return i40e_aq_cmd_0254_v1(hw, 512, true, true, nullptr); }, 0x8001},
      {[](i40e_hw *hw) { return i40e_aq_cmd_0254_v2(hw, 512, true, nullptr); }, 0x8003},
      {[](i40e_hw *hw) { return i40e_aq_cmd_0254_v4(hw, 512, true, nullptr); }, 0x8007},
      {[](i40e_hw *hw) { return i40e_aq_cmd_0254_v1(hw, 512, false, false, nullptr); }, 0x0006},
      {[](i40e_hw *hw) { return i40e_aq_cmd_0254_v2(hw, 512, false, nullptr); }, 0x0004},
  };
  // clang-format on
  for (const Promisc &p : steps) {
    ASSERT_EQ(Run(h, p.command), 0);
    EXPECT_EQ(vsi->promiscuous, p.flags);
  }

  uint8_t filters[2 * I40E_CLOUD_FILTER_SIZE] = {};
  filters[23] = 0x04;  // tenant kind: its ID goes a byte up on the wire
  filters[24] = 0x12;
  // The second filter's kind byte stays 0, so its ID must arrive at byte 24, while the first one's
  // moves to 25.
  filters[32 + 24] = 0x12;
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_025c(hw, 512, filters, 2, nullptr); }), 0);
  // The same array is sent again for the removal; had the move been made in place, the ID would be
  // shifted twice and match nothing.
  EXPECT_EQ(filters[24], 0x12);  // the caller's filters are left as they were
  ASSERT_EQ(vsi->cloud_filters.size(), 2u);
  EXPECT_EQ(vsi->cloud_filters[0][25], 0x12);
  EXPECT_EQ(vsi->cloud_filters[1][24], 0x12);
  // Sent again, the same filters: both removed, a third time nothing is there.
  ASSERT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_025d(hw, 512, filters, 2, nullptr); }), 0);
  EXPECT_TRUE(vsi->cloud_filters.empty());
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_025d(hw, 512, filters, 1, nullptr); }),
            I40E_ERR_ADMIN_QUEUE_ERROR);

  uint8_t config[64] = {};
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b02(hw, 0x0B04, 512, true, config, nullptr); }), 0);
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b03(hw, 0x0B05, 512, false, config, 8, nullptr); }), 0);
  // The refusal for SEID 700 is the firmware's answer, not the I40E_ERR_PARAM of a command that
  // was never sent.
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0b03(hw, 0x0B03, 700, false, config, 8, nullptr); }),
            I40E_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(Run(h, [&](i40e_hw *hw) { return i40e_aq_cmd_0203(hw, 512, true, false, true, nullptr); }), 0);
}

TEST_F(SwitchTest, SwitchLoopbackBuildsAVebAndTakesItDown) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kSwitchNormalQueue);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(_NalI40eSetLoopbackMode(h, 3));
  // Copied because leaving loopback zeroes the field, and the SEID is still needed to show that
  // the VEB is gone.
  const uint16_t veb = Hw(h)->loopback_veb_seid;
  ASSERT_NE(Sw().Find(veb), nullptr);
  EXPECT_EQ(Sw().Find(513)->uplink, veb);
  EXPECT_TRUE(Sw().LoopbackAllowed(513));
  uint32_t mode = 0;
  ASSERT_EQ(_NalI40eGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, 3u);
  // Mode 0 undoes each part of the setup: the VEB, the VSI's loopback permission and the stored
  // SEID.
  ASSERT_TRUE(_NalI40eSetLoopbackMode(h, 0));
  EXPECT_EQ(Sw().Find(veb), nullptr);
  EXPECT_FALSE(Sw().LoopbackAllowed(513));
  EXPECT_EQ(Hw(h)->loopback_veb_seid, 0);
  ASSERT_EQ(_NalI40eGetLoopbackMode(h, &mode), 0u);
  EXPECT_EQ(mode, 0u);
}

TEST_F(SwitchTest, StartTakesThePortsOwnAddressOutOfTheFilters) {
  Boot();
  NAL_ADAPTER_HANDLE h = Open(1, kSwitchStart);
  ASSERT_NE(h, 0u);
  uint8_t own[6] = {};
  ASSERT_EQ(NalReadAdapterMacAddress(h, own), 0u);
  // The filter must be there before the start, or its absence afterwards would prove nothing.
  ASSERT_EQ(Sw().VsiOf(513)->macvlan.count(Entry(own)), 1u);
  ASSERT_EQ(NalStartAdapter(h), 0u);
  EXPECT_EQ(Sw().VsiOf(513)->macvlan.count(Entry(own)), 0u);
  EXPECT_EQ(Sw().VsiOf(512)->macvlan.size(), 1u);  // the other port keeps its own
  // Started again: the filter is already gone, and the start says so.
  EXPECT_EQ(NalStartAdapter(h), NAL_AQ_COMMAND_FAILED);
}

TEST_F(SwitchTest, AStartWithPromiscuousModeOpensTheVsiAndTheStopClosesIt) {
  Boot();
  // The added bit is what asks for promiscuous mode at start; the flags become 0xA1000000.
  NAL_ADAPTER_HANDLE h = Open(0, kSwitchStart | 0x01000000u);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalStartAdapter(h), 0u);
  // 0x7 is the three flags 0x1, 0x2 and 0x4 together, set on this port's VSI and not on port 1's.
  EXPECT_EQ(Sw().VsiOf(512)->promiscuous, 0x7);
  EXPECT_EQ(Sw().VsiOf(513)->promiscuous, 0);
  ASSERT_EQ(NalStopAdapter(h), 0u);
  EXPECT_EQ(Sw().VsiOf(512)->promiscuous, 0);
  // Set directly on the stopped adapter, the mode reaches the VSI at once; exactly 0x2 shows that
  // nothing of the earlier 0x7 came back.
  ASSERT_EQ(NalSetPromiscuousMode(h, 2), 0u);
  EXPECT_EQ(Sw().VsiOf(512)->promiscuous, 0x2);
}

}  // namespace
}  // namespace x710test
