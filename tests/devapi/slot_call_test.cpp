// The device API's one shape, tested once for every wrapper written as one
// line of it (_NalCallSlot, _NalCallSlotAndReport, _NalQuerySlot,
// _NalQuerySlotOr): the handle is checked first, then the arguments the
// operation needs; an empty slot answers without a call; a filled slot is
// called once, with the handle first and the caller's arguments in order and
// unchanged, and its answer comes back. The wrappers with logic of their own
// have their tests beside their concern.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/devapi/slot_recorder.h"

namespace devapi_test {
namespace {

// Answers of a wrapper's own, where the defaults do not serve it.
constexpr NAL_STATUS kOwnBadHandle = NAL_INVALID_PARAMETER;
constexpr NAL_STATUS kOwnBadArguments = NAL_INVALID_ADAPTER_HANDLE;
constexpr NAL_ADAPTER_HANDLE kNotAHandle = 0x1234;

class SlotCall : public DeviceApiTest {
 protected:
  SlotCall() : DeviceApiTest(0) {}
  void SetUp() override {
    DeviceApiTest::SetUp();
    g_answer = 0x5A5A;
  }
};

TEST_F(SlotCall, ChecksTheHandleThenTheArgumentsThenCallsTheSlot) {
  const uint16_t port = 0x12B5;
  const uint8_t type = 2;
  const uint64_t argument = 0x8000000100000002ull;
  auto call = [&](NAL_ADAPTER_HANDLE h, bool given) {
    return _NalCallSlot<&F::NalAddUdpTunnel>(h, given, port, type, argument);
  };

  EXPECT_EQ(call(h(), true), NAL_NOT_IMPLEMENTED) << "empty slot";
  EXPECT_TRUE(g_calls.empty());

  Install<&F::NalAddUdpTunnel>(adapter_.slots());
  EXPECT_EQ(call(h(), true), 0x5A5Au) << "the slot's answer comes back";
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handle, h());
  EXPECT_EQ(g_calls[0].arguments, Arguments(port, type, argument));

  g_calls.clear();
  EXPECT_EQ(call(h(), false), NAL_INVALID_PARAMETER) << "arguments missing";
  EXPECT_EQ(call(kNotAHandle, true), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(call(kNotAHandle, false), NAL_INVALID_ADAPTER_HANDLE) << "the handle is checked first";
  EXPECT_EQ(
      (_NalCallSlot<&F::NalAddUdpTunnel, kOwnBadHandle, kOwnBadArguments>(kNotAHandle, true, port, type, argument)),
      kOwnBadHandle);
  EXPECT_EQ((_NalCallSlot<&F::NalAddUdpTunnel, kOwnBadHandle, kOwnBadArguments>(h(), false, port, type, argument)),
            kOwnBadArguments);
  EXPECT_TRUE(g_calls.empty()) << "a refused call never reaches the family";

  const NAL_ADAPTER_HANDLE released = h();
  adapter_.Close();
  EXPECT_EQ(call(released, true), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(SlotCall, PointersReachTheSlotAsGiven) {
  uint16_t value = 0;
  Install<&F::NalReadI2CCombined>(adapter_.slots());
  EXPECT_EQ(_NalCallSlot<&F::NalReadI2CCombined>(h(), true, uint16_t{0x1234}, &value, uint8_t{0xBE}), 0x5A5Au);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].arguments, Arguments(uint16_t{0x1234}, &value, uint8_t{0xBE}));
}

TEST_F(SlotCall, TheReportHearsEveryCallPastTheChecks) {
  std::vector<NAL_STATUS> reported;
  auto call = [&](NAL_ADAPTER_HANDLE h, bool given) {
    return _NalCallSlotAndReport<&F::NalWriteMacRegister32>(
        h, given, [&](NAL_STATUS status) { reported.push_back(status); }, uint32_t{0x100}, uint32_t{0xCAFEF00D});
  };
  EXPECT_EQ(call(kNotAHandle, true), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(call(h(), false), NAL_INVALID_PARAMETER);
  EXPECT_TRUE(reported.empty());

  EXPECT_EQ(call(h(), true), NAL_NOT_IMPLEMENTED);
  Install<&F::NalWriteMacRegister32>(adapter_.slots());
  EXPECT_EQ(call(h(), true), 0x5A5Au);
  EXPECT_EQ(reported, (std::vector<NAL_STATUS>{NAL_NOT_IMPLEMENTED, 0x5A5Au}));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].handle, h());
  EXPECT_EQ(g_calls[0].arguments, Arguments(0x100, 0xCAFEF00D));
}

TEST_F(SlotCall, QueriesAnswerTheirDefaultsWithoutTheFamily) {
  const uint32_t bad_handle = 7, empty_slot = 9;
  EXPECT_EQ(_NalQuerySlotOr<&F::_NalGetRssRedirectionTableEntry>(bad_handle, empty_slot, kNotAHandle, 17u), bad_handle);
  EXPECT_EQ(_NalQuerySlotOr<&F::_NalGetRssRedirectionTableEntry>(bad_handle, empty_slot, h(), 17u), empty_slot);
  EXPECT_EQ(_NalQuerySlot<&F::_NalGetRssRedirectionTableEntry>(bad_handle, kNotAHandle, 17u), bad_handle);
  EXPECT_EQ(_NalQuerySlot<&F::_NalGetRssRedirectionTableEntry>(bad_handle, h(), 17u), bad_handle);
  EXPECT_TRUE(g_calls.empty());

  Install<&F::_NalGetRssRedirectionTableEntry>(adapter_.slots());
  g_answer = 0x77;
  EXPECT_EQ(_NalQuerySlotOr<&F::_NalGetRssRedirectionTableEntry>(bad_handle, empty_slot, h(), 17u), 0x77u);
  EXPECT_EQ(_NalQuerySlot<&F::_NalGetRssRedirectionTableEntry>(bad_handle, h(), 18u), 0x77u);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].handle, h());
  EXPECT_EQ(g_calls[0].arguments, Arguments(17));
  EXPECT_EQ(g_calls[1].arguments, Arguments(18));
  EXPECT_EQ(_NalQuerySlot<&F::_NalGetRssRedirectionTableEntry>(bad_handle, kNotAHandle, 17u), bad_handle);
  EXPECT_EQ(g_calls.size(), 2u);
}

}  // namespace
}  // namespace devapi_test
