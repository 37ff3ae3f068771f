// Start, stop and reset of an E810 adapter and the transmit/receive set-up of
// init flag bit 31, against the simulated E810's reset and queue registers.
#include <string>

#include "sim/models/e810/e810_controller.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr NAL_INIT_FLAGS kStartTxRxFlags = 0x80000000u;

class StartResetTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen(json extra = json::object(), NAL_INIT_FLAGS flags = kNvmFlags,
                                 NAL_STATUS expected = 0) {
    ControllerLayout layout = E810Layout();
    layout.revision = RevisionOf(GetParam());
    for (auto it = extra.begin(); it != extra.end(); ++it) layout.extra[it.key()] = it.value();
    Boot(layout);
    NAL_STATUS status = 0;
    NAL_ADAPTER_HANDLE h = Open(0, flags, &status);
    EXPECT_EQ(status, expected);
    return h;
  }
  // How many registers of the transmit/receive set-up block (0x480000 up to
  // 0x482000) hold `value`.
  uint32_t SetUpBlockHolding(uint32_t value) {
    uint32_t n = 0;
    for (uint32_t reg = 0x480000; reg < 0x482000; reg += 4)
      n += static_cast<uint32_t>(Model()->Function(0)->MemRead(0, reg, 4)) == value;
    return n;
  }
  // The adapter still reaches its NVM through the firmware.
  void ExpectNvmReadable(NAL_ADAPTER_HANDLE h) {
    uint16_t word = 0;
    EXPECT_EQ(NalReadEeprom16(h, 0x18, &word), 0u);
    EXPECT_EQ(word, LiveWord(0x18));
  }
};

TEST_P(StartResetTest, StartAndStopOnlyMoveTheStartedMarkOnTheNvmRoad) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ice_hw *hw = Hw(h);
  uint64_t commands = Commands("0x0603");
  EXPECT_EQ(NalStartAdapter(h), 0u);
  EXPECT_EQ(hw->tx_rx_started, 1);
  EXPECT_EQ(NalStartAdapter(h), 0u);
  EXPECT_EQ(NalStopAdapter(h), 0u);
  EXPECT_EQ(hw->tx_rx_started, 0);
  EXPECT_EQ(Commands("0x0603"), commands);
  EXPECT_EQ(SetUpBlockHolding(0), 0x800u);  // only a transmit/receive set-up writes it
}

TEST_P(StartResetTest, ResetsRunAndTheQueuesComeBack) {
  struct Case {
    const char *name;
    uint32_t type;  // 0: the default reset of NalResetAdapter
    const char *counter;
    // clang-format off
  } cases[] = {
      {"default (PF reset)", 0, "pf_resets"},
      {"PF reset", 7, "pf_resets"},
      {"core reset", 6, "core_resets"},
      {"global reset", 5, "global_resets"},
      {"EMP reset", 4, "emp_resets"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    EXPECT_EQ(NalStartAdapter(h), 0u);
    EXPECT_EQ(c.type ? NalResetAdapterEx(h, c.type) : NalResetAdapter(h), 0u);
    EXPECT_EQ(Extra(c.counter), 1u);
    EXPECT_EQ(Hw(h)->tx_rx_started, 0);
    ExpectNvmReadable(h);
    Stop();
  }
}

TEST_P(StartResetTest, ResetFailures) {
  struct Case {
    const char *name;
    uint32_t type;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"PF reset never completes", 7, NAL_ADAPTER_RESET_FAILED},
      {"core reset never completes", 6, NAL_ADAPTER_RESET_FAILED},
      {"unknown reset type", 3, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    AddFault({{"kind", "reset-hang"}});
    uint64_t start = Now();
    EXPECT_EQ(NalResetAdapterEx(h, c.type), c.status);
    // Every wait is bounded: 10 polls of 100 ms for a controller reset, and
    // the PF reset's own poll budget.
    EXPECT_LT(Now() - start, 2100000000u);
    Model()->ClearFaults();
    Stop();
  }
}

TEST_P(StartResetTest, ResetWithoutAccessLevelOnlyRequestsIt) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(json::object(), 0);
  EXPECT_EQ(NalResetAdapterEx(h, 6), 0u);
  EXPECT_EQ(Extra("core_resets"), 1u);
  EXPECT_EQ(NalResetAdapterEx(h, 3), 1u);
}

TEST_P(StartResetTest, TransmitReceiveSetUpNeedsQueuesOfThePf) {
  struct Case {
    const char *name;
    json extra;
    NAL_STATUS status;
    uint64_t lldp_stops;
    // clang-format off
  } cases[] = {
      // No queues: bit 31 is dropped and the opening fails as configured.
      {"no queues", {{"queues", 0}}, NAL_CONFIGURATION_FAILED, 0},
      // With queues the adapter starts with its rings.
      {"queues", {{"queues", 16}}, 0, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t blocks = 0;
    {
      ControllerLayout layout = E810Layout();
      layout.revision = RevisionOf(GetParam());
      for (auto it = c.extra.begin(); it != c.extra.end(); ++it) layout.extra[it.key()] = it.value();
      Boot(layout);
      blocks = platform_->PoolBlocksOutstanding();
    }
    NAL_STATUS status = 0;
    NAL_ADAPTER_HANDLE h = Open(0, kNvmFlags | kStartTxRxFlags, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Commands("0x0A05"), c.lldp_stops);
    // Every register of the set-up block got 0x100 before the queues were
    // looked at.
    EXPECT_EQ(SetUpBlockHolding(0x100), 0x800u);
    if (h) {
      EXPECT_EQ(Hw(h)->tx_rx_started, 1);
      Close(h);
    }
    EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks);
    Stop();
  }
}

// A firmware activation (reset type 9) on an adapter opened for transmit and
// receive: the EMP reset leaves the firmware with its default scheduler
// topology, so the port's tree is asked for again and built anew before the
// adapter starts; a topology that cannot be had fails the reset. (On the CSR
// mailbox the activation ends the reset.)
class FirmwareActivationTest : public E810Test {};

TEST_F(FirmwareActivationTest, RebuildsThePortSchedulerBeforeTheStart) {
  struct Case {
    const char *name;
    json fault;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"topology read", json(), 0},
      {"topology refused", json{{"kind", "aq-error"}, {"opcode", "0x0400"}, {"retval", 5}}, NAL_ADAPTER_RESET_FAILED},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ControllerLayout layout = E810Layout();
    layout.extra["queues"] = 16;
    Boot(layout);
    NAL_STATUS status = 0;
    NAL_ADAPTER_HANDLE h = Open(0, kNvmFlags | kStartTxRxFlags, &status);
    ASSERT_EQ(status, 0u);
    const uint64_t topologies = Commands("0x0400");
    if (!c.fault.is_null()) AddFault(c.fault);
    EXPECT_EQ(NalResetAdapterEx(h, 9), c.status);
    EXPECT_EQ(Extra("emp_resets"), 1u);
    EXPECT_EQ(Commands("0x0400"), topologies + 1);
    EXPECT_EQ(Hw(h)->tx_rx_started, c.status == 0 ? 1 : 0);
    EXPECT_EQ(_NalIceGetPortInfo(Hw(h))->root != nullptr, c.status == 0);
    Model()->ClearFaults();
    Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, StartResetTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
