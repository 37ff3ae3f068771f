// The device API's reset, link reset, start and stop: the reset delay (also
// after a failed reset), the user callbacks that follow a success, and their
// log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/device_i.h"
#include "tests/devapi/slot_recorder.h"

namespace {

using devapi_test::DeviceApiTest;

// Slots and callbacks write to the same list, so a test can check their order as well as their
// number. The result field is what every fake slot returns.
struct SlotLog {
  std::vector<std::string> calls;
  NAL_STATUS result = 0;
  uint64_t context_seen = 0;
};
// Slots are plain function pointers with no room for test state, so the fakes reach their log
// through this global.
SlotLog g_slots;

class ResetStart : public DeviceApiTest {
 protected:
  ResetStart() : DeviceApiTest(0x00010800 | 0x1000 | 0x2 | 0x4 | 0x80000, 0x40) {}
  void SetUp() override {
    // The global outlives each test; a fresh log drops the earlier calls and sets the result back
    // to success.
    g_slots = SlotLog();
    DeviceApiTest::SetUp();
  }
  // Reads the test platform's clock, in microseconds. The tests expect exact differences, so the
  // time between two readings must come from the requested delay alone.
  uint64_t Now() { return firmware_.platform().clock().NowMicroseconds(); }
};

NAL_STATUS RecordReset(NAL_ADAPTER_HANDLE) {
  g_slots.calls.push_back("reset");
  return g_slots.result;
}
// The type goes into the recorded text, which shows that the wrapper passes it on unchanged.
NAL_STATUS RecordResetEx(NAL_ADAPTER_HANDLE, uint32_t type) {
  g_slots.calls.push_back("resetex " + std::to_string(type));
  return g_slots.result;
}
NAL_STATUS RecordResetLink(NAL_ADAPTER_HANDLE, uint64_t a, uint64_t b) {
  g_slots.calls.push_back("link " + std::to_string(a) + " " + std::to_string(b));
  return g_slots.result;
}
NAL_STATUS RecordStart(NAL_ADAPTER_HANDLE) {
  g_slots.calls.push_back("start");
  return g_slots.result;
}
// The context is kept so a test can check that the callback gets the value registered beside it.
void RecordCallback(uint64_t context) {
  g_slots.calls.push_back("callback");
  g_slots.context_seen = context;
}

TEST_F(ResetStart, ResetWaitsTheDelayAlsoAfterAFailedReset) {
  adapter_.slots().NalResetAdapter = RecordReset;
  EXPECT_EQ(NalSetResetDelay(adapter_.handle(), 250), 0u);
  // The setter reports a bad handle as 1, while the reset below answers
  // NAL_INVALID_ADAPTER_HANDLE.
  EXPECT_EQ(NalSetResetDelay(0x1000, 250), 1u);
  g_slots.result = NAL_ADAPTER_RESET_FAILED;
  uint64_t before = Now();
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), NAL_ADAPTER_RESET_FAILED);
  // The delay is set in milliseconds: 250 * 1000 = 250000 microseconds, waited although the slot
  // reported a failure.
  EXPECT_EQ(Now() - before, 250000u);

  before = Now();
  EXPECT_EQ(NalResetAdapter(0x1000), NAL_INVALID_ADAPTER_HANDLE);
  // A bad handle is refused before any delay.
  EXPECT_EQ(Now() - before, 0u);

  // With no delay set nothing is waited.
  NalSetResetDelay(adapter_.handle(), 0);
  g_slots.result = 0;
  before = Now();
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), 0u);
  EXPECT_EQ(Now() - before, 0u);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"reset", "reset"}));
  // The lone "Entering" line in the middle belongs to the bad handle. "Completed" means the
  // wrapper ran to its end, since it also follows the failed reset.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Entering NalResetAdapter",
                            "NalResetAdapter completed",
                            "Entering NalResetAdapter",
                            "Entering NalResetAdapter",
                            "NalResetAdapter completed",
                        }));
}

TEST_F(ResetStart, ResetCallbackRunsOnlyAfterASuccessfulReset) {
  adapter_.slots().NalResetAdapterEx = RecordResetEx;
  // The callback is registered straight in the record, as a function and the context it will be
  // given.
  adapter_.record()->ResetCallback = {RecordCallback, 0x77};
  g_slots.result = NAL_ADAPTER_RESET_FAILED;
  EXPECT_EQ(NalResetAdapterEx(adapter_.handle(), 3), NAL_ADAPTER_RESET_FAILED);
  g_slots.result = 0;
  EXPECT_EQ(NalResetAdapterEx(adapter_.handle(), 5), 0u);
  // The failed type 3 reset has no callback after it; the successful type 5 reset is followed by
  // one.
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"resetex 3", "resetex 5", "callback"}));
  EXPECT_EQ(g_slots.context_seen, 0x77u);
  // The plain reset has a slot of its own and does not fall back to the filled Ex slot.
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
}

TEST_F(ResetStart, LinkResetLogsTheDelayOnlyWhenThereIsOne) {
  adapter_.slots().NalResetLink = RecordResetLink;
  EXPECT_EQ(NalResetLink(adapter_.handle(), 1, 2), 0u);
  // Set only after the first link reset, so one call runs without a delay and one with it: 20 ms
  // are 20000 microseconds.
  NalSetResetDelay(adapter_.handle(), 20);
  uint64_t before = Now();
  EXPECT_EQ(NalResetLink(adapter_.handle(), 3, 4), 0u);
  EXPECT_EQ(Now() - before, 20000u);
  EXPECT_EQ(NalResetLink(0x1000, 3, 4), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"link 1 2", "link 3 4"}));
  // Three calls log their entry, the one with the bad handle included, but only the second has a
  // delay to report.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Entering NalResetLink",
                            "Entering NalResetLink",
                            "Delaying 20 milliseconds requested by NalSetResetDelay",
                            "Entering NalResetLink",
                        }));
}

TEST_F(ResetStart, StartCallsTheStartCallbackOnSuccess) {
  // The start slot is still empty here, so the call stops at the wrapper.
  EXPECT_EQ(NalStartAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
  adapter_.slots().NalStartAdapter = RecordStart;
  adapter_.record()->StartCallback = {RecordCallback, 9};
  EXPECT_EQ(NalStartAdapter(adapter_.handle()), 0u);
  EXPECT_EQ(NalStopAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalStopAdapter(0x1000), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"start", "callback"}));
  // Start and stop log no entry line under this mask; the callback notice is the only trace of the
  // four calls.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Calling user-registered start event callback."}));
}

}  // namespace
