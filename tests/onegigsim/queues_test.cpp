// The queue side of the simulated 1-gigabit ports, driven by hand: the
// descriptor cache the ports share, seen through per-port paged windows, the
// IEEE 1588 stamps that stay latched until their high half is read, and an
// I354 port's mPHY behind its control register's hand-over.
#include "tests/onegigsim/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kRxPage = 0x25FC, kTxPage = 0x35FC, kRxWindow = 0x6000, kTxWindow = 0x7000;
constexpr uint32_t kTsyncTxCtl = 0xB614, kTxStampLow = 0xB618, kTxStampHigh = 0xB61C;

TEST(OnegigQueues, TheDescriptorCacheIsSharedByThePortsAndPaged) {
  Bench b("i350", 2);
  b.Wr(0, kRxPage, 1);
  b.Wr(0, kRxWindow + 8, 0x1234);  // receive dword 1026
  EXPECT_EQ(b.Rd(1, kRxWindow + 8), 0u) << "port 1's window is still on page 0";
  b.Wr(1, kRxPage, 5);
  EXPECT_EQ(b.Rd(1, kRxPage), 1u) << "the page is two bits";
  EXPECT_EQ(b.Rd(1, kRxWindow + 8), 0x1234u);
  EXPECT_EQ(b.Rd(1, kTxWindow + 8), 0u) << "the transmit part is apart";
  b.Wr(1, kTxPage, 3);
  b.Wr(1, kTxWindow + 0xFFC, 0x5678);  // transmit dword 4095
  b.Wr(0, kTxPage, 3);
  EXPECT_EQ(b.Rd(0, kTxWindow + 0xFFC), 0x5678u);
}

TEST(OnegigQueues, AStampStaysLatchedUntilItsHighHalfIsRead) {
  Bench b("i350", 1, {{"registers", {{"0xB614", "0x11"}, {"0xB618", "0x55"}, {"0xB61C", "0x66"}}}});
  EXPECT_EQ(b.Rd(0, kTsyncTxCtl), 0x11u);
  EXPECT_EQ(b.Rd(0, kTxStampLow), 0x55u);
  EXPECT_EQ(b.Rd(0, kTsyncTxCtl), 0x11u) << "the low half alone keeps it";
  EXPECT_EQ(b.Rd(0, kTxStampHigh), 0x66u);
  EXPECT_EQ(b.Rd(0, kTsyncTxCtl), 0x10u);
}

// An I354 port: the same model with the I354's device ID.
class I354Bench : public testsupport::ModelBench<> {
 public:
  I354Bench(nlohmann::json faults = nlohmann::json::array())
      : ModelBench("i350", {{0, 0x1F41, 0}}, OnBus3(nlohmann::json::object(), std::move(faults), "001B21A0B0C0")) {}
};

constexpr uint32_t kMphyControl = 0x24, kMphyData = 0xE10;
constexpr uint32_t kMphyBusy = 1u << 16, kMphyOverride = 1u << 29, kMphyPass = 1u << 30, kMphyHeld = 1u << 31;

TEST(OnegigQueues, AnI354sMphyAnswersOnlyOnceTheWindowIsHandedOver) {
  I354Bench b;
  EXPECT_EQ(b.Rd(0, kMphyControl), kMphyHeld) << "the hardware holds the window at power-on";
  b.Wr(0, kMphyControl, kMphyHeld | 0x15);
  b.Wr(0, kMphyData, 0xAAAA);
  EXPECT_EQ(b.stats.extra["mphy_locked_accesses"], 1u) << "a write while held is dropped";
  EXPECT_EQ(b.Rd(0, kMphyControl) & kMphyBusy, kMphyBusy) << "busy right after an access";
  b.Wait(20);
  EXPECT_EQ(b.Rd(0, kMphyControl) & kMphyBusy, 0u);
  b.Wr(0, kMphyControl, kMphyHeld | kMphyPass | kMphyOverride | 0x15);
  b.Wr(0, kMphyData, 0x12345678);
  b.Wr(0, kMphyControl, kMphyHeld | kMphyPass | 0x15);
  EXPECT_EQ(b.Rd(0, kMphyData), 0x12345678u);
  EXPECT_EQ(b.stats.extra["mphy_writes"], 1u);
  EXPECT_EQ(b.stats.extra["mphy_override_writes"], 1u);
  // An I350 port keeps its 8-bit control register there.
  Bench i350("i350", 1);
  i350.Wr(0, kMphyControl, 0x0105);
  EXPECT_EQ(i350.Rd(0, kMphyControl), 0x80000105u);
}

TEST(OnegigQueues, ABusyMphyStaysBusy) {
  I354Bench b(nlohmann::json::array({{{"kind", "mphy-busy"}}}));
  b.Wait(1000);
  EXPECT_EQ(b.Rd(0, kMphyControl) & kMphyBusy, kMphyBusy);
}

}  // namespace
}  // namespace onegigtest
