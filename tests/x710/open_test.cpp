// Opening and releasing an X710-family adapter against the simulated
// controller: what one open costs the firmware, the Tools queue it leaves
// started and disabled, the port's MAC address, the reference count of the
// Tools queue, and the firmware states that refuse or restrict an open.
#include "adapters/module5/i40e_register.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

using OpenTest = X710Test;

TEST_F(OpenTest, OpenLeavesTheToolsQueueStartedAndDisabled) {
  Boot();
  for (uint32_t function = 0; function < 2; ++function) {
    NAL_ADAPTER_HANDLE h = Open(function);
    ASSERT_NE(h, 0u);
    NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)h;
    EXPECT_EQ(adapter->InitFlags, 0x60000000u);
    EXPECT_EQ(adapter->MacType, 0x50001u);
    i40e_hw *hw = Hw(h);
    EXPECT_TRUE(hw->aq.tools_queue);
    EXPECT_TRUE(hw->aq_up);
    EXPECT_EQ(hw->tools_aq_refs, 0);
    EXPECT_EQ(hw->pf_id, function);
    EXPECT_EQ(hw->nvm.sr_size, 32768u);
    EXPECT_EQ(hw->nvm.version, 0x6001u);
    EXPECT_EQ(hw->nvm.eetrack, 0x80003A2Bu);
    EXPECT_EQ(hw->flags, 0xFEu);  // the model's firmware speaks API 1.9
    EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
    EXPECT_EQ(Reg(h, I40E_TOOLS_RQ_LEN), 0u);
    EXPECT_EQ(Reg(h, I40E_TOOLS_PF_ID) & 0xF, function);
    EXPECT_EQ(hw->num_ports, 2u);
    uint8_t mac[6] = {};
    EXPECT_EQ(NalReadAdapterMacAddress(h, mac), 0u);
    const uint8_t expected[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, (uint8_t)(0xC0 + function)};
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), std::vector<uint8_t>(expected, expected + 6));
    EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
  }
  // Two opens: version, the NVM lock around the bring-up reads plus one more
  // release, two capability lists with their four register reads each, and
  // no queue shutdown (the Tools queue is never shut down).
  EXPECT_EQ(Commands("0x0001"), 2u);
  EXPECT_EQ(Commands("0x0008"), 2u);
  EXPECT_EQ(Commands("0x0009"), 4u);
  EXPECT_EQ(Commands("0x000B"), 2u);
  EXPECT_EQ(Commands("0x000A"), 2u);
  EXPECT_EQ(Commands("0xFF03"), 16u);
  EXPECT_EQ(Commands("0x0107"), 2u);
  EXPECT_EQ(Commands("0x0003"), 0u);
}

TEST_F(OpenTest, ToolsQueueReferencesNest) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const uint64_t contexts = Commands("0x0004");
  EXPECT_EQ(_NalI40eAcquireToolsAq(h, true), 0u);
  EXPECT_EQ(Commands("0x0004"), contexts + 1);
  // Running with our base: taken again without a second PF context.
  EXPECT_EQ(_NalI40eAcquireToolsAq(h, true), 0u);
  EXPECT_EQ(Commands("0x0004"), contexts + 1);
  EXPECT_EQ(Hw(h)->tools_aq_refs, 2);
  EXPECT_EQ(_NalI40eReleaseToolsAq(h), 0u);
  EXPECT_NE(Reg(h, I40E_TOOLS_SQ_LEN) & I40E_AQ_LEN_ENABLE, 0u);
  EXPECT_EQ(_NalI40eReleaseToolsAq(h), 0u);
  EXPECT_EQ(Reg(h, I40E_TOOLS_SQ_LEN), 0u);
  EXPECT_EQ(Hw(h)->tools_aq_refs, 0);
  // Released once too often: refused, and the count stays at 0.
  EXPECT_EQ(_NalI40eReleaseToolsAq(h), NAL_RESOURCE_UNAVAILABLE);
  EXPECT_EQ(Hw(h)->tools_aq_refs, 0);
}

struct OpenFaultCase {
  const char *name;
  json extra;
  json faults;
  NAL_STATUS open;      // what the open answers
  NAL_STATUS nvm_read;  // what a word read then answers (when open)
};

class OpenFaultTest : public X710Test, public ::testing::WithParamInterface<OpenFaultCase> {};

TEST_P(OpenFaultTest, OpenAndFirstRead) {
  const OpenFaultCase &c = GetParam();
  ControllerLayout layout = X710Layout();
  layout.extra = c.extra;
  layout.faults = c.faults;
  Boot(layout);
  NAL_STATUS status = 0;
  NAL_ADAPTER_HANDLE h = Open(0, kNvmFlags, &status);
  EXPECT_EQ(status, c.open);
  if (h) {
    uint16_t word = 0;
    EXPECT_EQ(NalReadEeprom16(h, 0x18, &word), c.nvm_read);
    // The register path: the BAR when it maps, else the configuration window.
    const bool unmapped = c.faults.dump().find("bar0-unmapped") != std::string::npos;
    EXPECT_EQ((_NalHandleToStructurePointer(h)->InitFlags & NAL_INIT_FLAG_PCI_CSR_ACCESS) != 0, unmapped);
  }
  // A failed open leaves nothing behind (checked when the platform stops).
}

// clang-format off
const OpenFaultCase kOpenFaults[] = {
    {"Healthy", json::object(), json::array(), 0, 0},
    {"ApiTwo", json::object(), json::array({{{"kind", "api-version"}, {"major", 2}, {"minor", 0}}}),
     NAL_AQ_API_VERSION_NOT_SUPPORTED, 0},
    {"ApiOneEleven", json::object(), json::array({{{"kind", "api-version"}, {"major", 1}, {"minor", 11}}}), 0, 0},
    {"ForeignToolsQueue", json::object(), json::array({{{"kind", "foreign-tools-queue"}}}), 0,
     NAL_RESOURCE_UNAVAILABLE},
    // Without the register BAR every register goes through configuration space.
    {"RegistersThroughConfigurationSpace", json::object(), json::array({{{"kind", "bar0-unmapped"}}}), 0, 0},
    {"CapabilitiesRefused", json::object(),
     json::array({{{"kind", "aq-error"}, {"opcode", "0x000B"}, {"retval", 5}}}), NAL_ADAPTER_INITIALIZATION_FAILED,
     0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(X710, OpenFaultTest, ::testing::ValuesIn(kOpenFaults),
                         [](const ::testing::TestParamInfo<OpenFaultCase> &info) { return info.param.name; });

}  // namespace
}  // namespace x710test
