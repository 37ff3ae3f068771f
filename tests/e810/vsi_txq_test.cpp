// VSI transmit-queue bookkeeping of the hardware code against the simulated
// E810's scheduler: the port tree of a full start, the VSI's node per traffic
// class, queue contexts, enabling and disabling queues, suspending and
// resuming scheduler elements, and the failures the firmware and the
// bookkeeping report.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_sched.h"
#include "adapters/module7/ice_switch.h"
#include "sim/models/e810/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr uint16_t kVsi = 0;
constexpr uint16_t kMaxQueues = 4;
// The transmit-queue context of a 256-entry ring at 0x12345680: the ring's
// address / 128 in bytes 0-7, its length in bytes 8-9, PF 0 and VSI 0.
const std::vector<uint8_t> kContext = {0xAD, 0x68, 0x24, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class VsiTxqTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 public:  // the case tables' lambdas work on the fixture
  // Opens the adapter for transmit and receive (init flag bit 31: the port's
  // scheduler tree is built), stops it so that the start's own VSI goes, and
  // sets up VSI 0 with four LAN queue contexts on TC 0, as a start would.
  void SetUpPort() {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(GetParam());
    layout.extra["queues"] = 16;
    Boot(layout);
    h_ = Open(0, kNvmFlags | 0x80000000u);
    ASSERT_NE(h_, 0u);
    hw_ = Hw(h_);
    ASSERT_EQ(NalStopAdapter(h_), 0u);
    ASSERT_EQ(_NalIceAcquireToolsAq(h_), 0u);
    pi_ = _NalIceGetPortInfo(hw_);
    ASSERT_NE(pi_, nullptr);
    ASSERT_NE(pi_->root, nullptr);
    ASSERT_EQ(ice_add_vsi_ctx(hw_, kVsi, hw_->pf_id), ICE_SUCCESS);
    const uint16_t max[ICE_MAX_TRAFFIC_CLASS] = {kMaxQueues};
    ASSERT_EQ(ice_cfg_vsi_lan(pi_, kVsi, 0x1, max), ICE_SUCCESS);
  }
  void TearDown() override {
    if (hw_) _NalIceReleaseToolsAq(h_);
    E810Test::TearDown();
  }
  // A one-group, one-queue buffer for queue number `queue` whose context is
  // kContext: a 256-entry ring at 0x12345680.
  static std::vector<uint8_t> Group(uint16_t queue) {
    std::vector<uint8_t> buf(8 + 48, 0);
    buf[4] = 1;
    buf[8] = static_cast<uint8_t>(queue);
    buf[9] = static_cast<uint8_t>(queue >> 8);
    std::copy(kContext.begin(), kContext.end(), buf.begin() + 16);
    return buf;
  }
  ice_status Enable(uint16_t handle, uint16_t queue, uint8_t tc = 0) {
    std::vector<uint8_t> buf = Group(queue);
    return ice_ena_vsi_txq(pi_, kVsi, tc, handle, 1, buf.data(), static_cast<uint16_t>(buf.size()), nullptr);
  }
  ice_status Disable(uint16_t handle, uint16_t queue, uint32_t teid) {
    return ice_dis_vsi_txq(pi_, kVsi, 0, 1, &handle, &queue, &teid, 0, 0, nullptr);
  }
  const std::map<uint32_t, sim::e810::SchedulerFirmware::TxQueue> &ModelQueues() {
    return static_cast<sim::e810::Controller *>(Model())->scheduler().tx_queues();
  }
  ice_sched_node *VsiNode() { return ice_get_vsi_ctx(hw_, kVsi)->vsi_node[0]; }
  void Fault(const json &fault) { AddFault(fault); }

  NAL_ADAPTER_HANDLE h_ = 0;
  ice_hw *hw_ = nullptr;
  ice_port_info *pi_ = nullptr;
};

TEST_P(VsiTxqTest, EnableAndDisableKeepTreeContextAndFirmwareInStep) {
  SetUpPort();
  ice_sched_node *tc = ice_sched_get_tc_node(pi_, 0);
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(ice_sched_get_tc_node(pi_, 1), nullptr);
  ASSERT_NE(VsiNode(), nullptr);
  EXPECT_EQ(VsiNode()->parent, tc);
  EXPECT_EQ(ice_sched_node_type(VsiNode()), ICE_AQC_ELEM_TYPE_SE_GENERIC);

  ASSERT_EQ(Enable(2, 17), ICE_SUCCESS);
  ice_q_ctx *q = ice_get_lan_q_ctx(hw_, kVsi, 0, 2);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->q_handle, 2);
  ASSERT_EQ(ModelQueues().count(17), 1u);
  const auto &model = ModelQueues().at(17);
  EXPECT_EQ(q->q_teid, model.teid);
  EXPECT_EQ(model.parent, ice_sched_node_teid(VsiNode()));
  EXPECT_EQ(model.context, kContext);
  ice_sched_node *leaf = ice_sched_find_node_by_teid(pi_->root, q->q_teid);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->parent, VsiNode());
  EXPECT_EQ(ice_sched_node_type(leaf), ICE_AQC_ELEM_TYPE_LEAF);

  // More queue contexts later keep the enabled one; the new ones hold none.
  const uint16_t more[ICE_MAX_TRAFFIC_CLASS] = {8};
  ASSERT_EQ(ice_cfg_vsi_lan(pi_, kVsi, 0x1, more), ICE_SUCCESS);
  q = ice_get_lan_q_ctx(hw_, kVsi, 0, 2);
  EXPECT_EQ(q->q_handle, 2);
  EXPECT_EQ(q->q_teid, ModelQueues().at(17).teid);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 7)->q_handle, ICE_INVAL_Q_HANDLE);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 8), nullptr);

  const uint32_t teid = q->q_teid;
  ASSERT_EQ(Disable(2, 17, teid), ICE_SUCCESS);
  EXPECT_EQ(ModelQueues().count(17), 0u);
  EXPECT_EQ(q->q_handle, ICE_INVAL_Q_HANDLE);
  EXPECT_EQ(ice_sched_find_node_by_teid(pi_->root, teid), nullptr);
  EXPECT_EQ(VsiNode()->num_children, 0);
  // The queue number is free again.
  EXPECT_EQ(Enable(3, 17), ICE_SUCCESS);
}

TEST_P(VsiTxqTest, EnableFailuresChangeNothing) {
  SetUpPort();
  struct Case {
    const char *name;
    std::function<ice_status(VsiTxqTest &)> run;
    ice_status status;
    // clang-format off
  } cases[] = {
      {"scheduler not ready",
       [](VsiTxqTest &t) {
         t.pi_->sched_ready = 0;
         ice_status s = t.Enable(0, 5);
         t.pi_->sched_ready = 1;
         return s;
       },
       ICE_ERR_CFG},
      {"two groups",
       [](VsiTxqTest &t) {
         std::vector<uint8_t> buf = Group(5);
         return ice_ena_vsi_txq(t.pi_, kVsi, 0, 0, 2, buf.data(), static_cast<uint16_t>(buf.size()), nullptr);
       },
       ICE_ERR_MAX_LIMIT},
      {"two queues in the group",
       [](VsiTxqTest &t) {
         std::vector<uint8_t> buf = Group(5);
         buf.resize(buf.size() + 48);
         buf[4] = 2;
         return ice_ena_vsi_txq(t.pi_, kVsi, 0, 0, 1, buf.data(), static_cast<uint16_t>(buf.size()), nullptr);
       },
       ICE_ERR_MAX_LIMIT},
      {"buffer shorter than a group",
       [](VsiTxqTest &t) {
         std::vector<uint8_t> buf = Group(5);
         ice_status s = ice_ena_vsi_txq(t.pi_, kVsi, 0, 0, 1, buf.data(), 40, nullptr);
         EXPECT_EQ(buf[41], 0) << "written before the size was checked";
         return s;
       },
       ICE_ERR_PARAM},
      {"unknown VSI handle",
       [](VsiTxqTest &t) {
         std::vector<uint8_t> buf = Group(5);
         return ice_ena_vsi_txq(t.pi_, 5, 0, 0, 1, buf.data(), static_cast<uint16_t>(buf.size()), nullptr);
       },
       ICE_ERR_PARAM},
      {"queue handle beyond the contexts", [](VsiTxqTest &t) { return t.Enable(kMaxQueues, 5); }, ICE_ERR_PARAM},
      {"traffic class without queues", [](VsiTxqTest &t) { return t.Enable(0, 5, 1); }, ICE_ERR_PARAM},
      {"firmware refuses the queue",
       [](VsiTxqTest &t) {
         t.Fault({{"kind", "aq-error"}, {"opcode", "0x0C30"}, {"retval", 14}, {"count", 1}});
         return t.Enable(0, 5);
       },
       ICE_ERR_AQ_ERROR},
      {"queue number beyond the device", [](VsiTxqTest &t) { return t.Enable(0, 2048); }, ICE_ERR_AQ_ERROR},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(*this), c.status);
    EXPECT_TRUE(ModelQueues().empty());
    EXPECT_EQ(VsiNode()->num_children, 0);
    for (uint16_t h = 0; h < kMaxQueues; ++h)
      EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, h)->q_handle, ICE_INVAL_Q_HANDLE);
  }
  // A queue number already enabled is refused by the firmware.
  ASSERT_EQ(Enable(0, 9), ICE_SUCCESS);
  EXPECT_EQ(Enable(1, 9), ICE_ERR_AQ_ERROR);
  EXPECT_EQ(hw_->adminq.sq_last_status, 13);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 1)->q_handle, ICE_INVAL_Q_HANDLE);
  EXPECT_EQ(VsiNode()->num_children, 1);
}

TEST_P(VsiTxqTest, DisableFailuresKeepTheQueue) {
  SetUpPort();
  ASSERT_EQ(Enable(1, 30), ICE_SUCCESS);
  const uint32_t teid = ice_get_lan_q_ctx(hw_, kVsi, 0, 1)->q_teid;
  struct Case {
    const char *name;
    std::function<ice_status(VsiTxqTest &)> run;
    ice_status status;
    // clang-format off
  } cases[] = {
      {"no queues and no reset source",
       [](VsiTxqTest &t) { return ice_dis_vsi_txq(t.pi_, kVsi, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr); },
       ICE_ERR_CFG},
      {"handle that does not match", [teid](VsiTxqTest &t) { return t.Disable(2, 30, teid); },
       ICE_ERR_DOES_NOT_EXIST},
      {"handle beyond the contexts", [teid](VsiTxqTest &t) { return t.Disable(kMaxQueues, 30, teid); },
       ICE_ERR_DOES_NOT_EXIST},
      {"TEID without a node", [teid](VsiTxqTest &t) { return t.Disable(1, 30, teid + 100); },
       ICE_ERR_DOES_NOT_EXIST},
      {"firmware refuses",
       [teid](VsiTxqTest &t) {
         t.Fault({{"kind", "aq-error"}, {"opcode", "0x0C31"}, {"retval", 14}, {"count", 1}});
         return t.Disable(1, 30, teid);
       },
       ICE_ERR_AQ_ERROR},
      {"queue number the firmware does not know", [teid](VsiTxqTest &t) { return t.Disable(1, 31, teid); },
       ICE_ERR_AQ_ERROR},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(*this), c.status);
    EXPECT_EQ(ModelQueues().count(30), 1u);
    EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 1)->q_handle, 1);
    EXPECT_NE(ice_sched_find_node_by_teid(pi_->root, teid), nullptr);
  }
  // The reset-source form goes to the firmware without a buffer.
  EXPECT_EQ(ice_dis_vsi_txq(pi_, kVsi, 0, 0, nullptr, nullptr, nullptr, 1, 3, nullptr), ICE_SUCCESS);
  EXPECT_EQ(Disable(1, 30, teid), ICE_SUCCESS);
}

TEST_P(VsiTxqTest, DisablingSeveralQueuesPassesOverTheUnknownOnesAndStopsAtAFailure) {
  SetUpPort();
  const uint16_t queue_of[] = {20, 21, 22};
  for (uint16_t h = 0; h < 3; ++h) ASSERT_EQ(Enable(h, queue_of[h]), ICE_SUCCESS);
  uint32_t teid[3];
  for (uint16_t h = 0; h < 3; ++h) teid[h] = ice_get_lan_q_ctx(hw_, kVsi, 0, h)->q_teid;

  // Three entries name nothing that can be disabled (a TEID without a node,
  // a context that holds no queue, a handle beyond the contexts); the two
  // after them are disabled all the same.
  const uint16_t handles[] = {1, 3, kMaxQueues, 0, 2};
  const uint16_t ids[] = {21, 23, 24, 20, 22};
  const uint32_t teids[] = {teid[1] + 100, teid[1], teid[1], teid[0], teid[2]};
  EXPECT_EQ(ice_dis_vsi_txq(pi_, kVsi, 0, 5, handles, ids, teids, 0, 0, nullptr), ICE_SUCCESS);
  EXPECT_EQ(ModelQueues().count(20), 0u);
  EXPECT_EQ(ModelQueues().count(22), 0u);
  ASSERT_EQ(ModelQueues().count(21), 1u);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 0)->q_handle, ICE_INVAL_Q_HANDLE);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 1)->q_handle, 1);
  EXPECT_EQ(ice_get_lan_q_ctx(hw_, kVsi, 0, 2)->q_handle, ICE_INVAL_Q_HANDLE);
  EXPECT_EQ(VsiNode()->num_children, 1);

  // The firmware refusing the first queue ends the call: the second stays.
  ASSERT_EQ(Enable(0, 20), ICE_SUCCESS);
  const uint32_t again = ice_get_lan_q_ctx(hw_, kVsi, 0, 0)->q_teid;
  Fault({{"kind", "aq-error"}, {"opcode", "0x0C31"}, {"retval", 14}, {"count", 1}});
  const uint16_t two_handles[] = {0, 1};
  const uint16_t two_ids[] = {20, 21};
  const uint32_t two_teids[] = {again, teid[1]};
  EXPECT_EQ(ice_dis_vsi_txq(pi_, kVsi, 0, 2, two_handles, two_ids, two_teids, 0, 0, nullptr), ICE_ERR_AQ_ERROR);
  EXPECT_EQ(ModelQueues().count(20), 1u);
  EXPECT_EQ(ModelQueues().count(21), 1u);
  EXPECT_EQ(VsiNode()->num_children, 2);
}

// Scheduler elements suspended and resumed by TEID: the caller's flag picks
// the command, the firmware's count of elements done decides the outcome; a
// count short of the TEIDs given is a failure, as is a refused command.
TEST_P(VsiTxqTest, SuspendAndResumeElementsByTeid) {
  SetUpPort();
  auto suspended = [&](uint32_t teid) {
    return static_cast<sim::e810::Controller *>(Model())->scheduler().suspended(teid);
  };
  const uint32_t vsi = ice_sched_node_teid(VsiNode());
  const uint32_t tc = ice_sched_node_teid(ice_sched_get_tc_node(pi_, 0));
  const uint32_t both[] = {vsi, tc};
  ASSERT_EQ(ice_sched_suspend_resume_elems(hw_, 2, both, true), ICE_SUCCESS) << hw_->adminq.sq_last_status;
  EXPECT_EQ(Commands("0x0409"), 1u);
  EXPECT_EQ(Commands("0x040A"), 0u);
  EXPECT_TRUE(suspended(vsi));
  EXPECT_TRUE(suspended(tc));

  ASSERT_EQ(ice_sched_suspend_resume_elems(hw_, 1, &tc, false), ICE_SUCCESS);
  EXPECT_EQ(Commands("0x040A"), 1u);
  EXPECT_TRUE(suspended(vsi));
  EXPECT_FALSE(suspended(tc));

  // The firmware stops at a TEID no element has: one of three done.
  const uint32_t unknown[] = {tc, 0xBAD, vsi};
  EXPECT_EQ(ice_sched_suspend_resume_elems(hw_, 3, unknown, true), ICE_ERR_CFG);
  EXPECT_TRUE(suspended(tc));
  EXPECT_EQ(ice_sched_suspend_resume_elems(hw_, 3, unknown, false), ICE_ERR_CFG);
  EXPECT_FALSE(suspended(tc));
  EXPECT_TRUE(suspended(vsi));

  Fault({{"kind", "aq-error"}, {"opcode", "0x040A"}, {"retval", 14}, {"count", 1}});
  EXPECT_EQ(ice_sched_suspend_resume_elems(hw_, 1, &vsi, false), ICE_ERR_AQ_ERROR);
  EXPECT_TRUE(suspended(vsi));
  ASSERT_EQ(ice_sched_suspend_resume_elems(hw_, 1, &vsi, false), ICE_SUCCESS);
  EXPECT_FALSE(suspended(vsi));

  // Nothing to send, or more TEIDs than one command carries: nothing is sent.
  const uint64_t sent = Commands("0x0409");
  std::vector<uint32_t> many(1025, vsi);
  EXPECT_EQ(ice_sched_suspend_resume_elems(hw_, 0, &vsi, true), ICE_ERR_PARAM);
  EXPECT_EQ(ice_sched_suspend_resume_elems(hw_, 1025, many.data(), true), ICE_ERR_PARAM);
  EXPECT_EQ(Commands("0x0409"), sent);
}

INSTANTIATE_TEST_SUITE_P(Transports, VsiTxqTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
