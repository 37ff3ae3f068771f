// The data path of an E810 adapter opened with transmit and receive (init
// flag bit 31) against the simulated E810: rings in DMA memory registered
// with the firmware and the receive contexts, transmit with its write-back,
// receive through the port's MAC loopback, the queue slots of the device API,
// stop, and the failures of the set-up.
#include <string>
#include <vector>

#include "adapters/module7/ice_aq_cmds.h"
#include "sim/models/e810/e810_controller.h"
#include "src/naldevice_generic.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

constexpr NAL_INIT_FLAGS kTxRxFlags = kNvmFlags | 0x80000000u;
// Valid queue numbers are 0 and 1, so kQueues itself serves below as the first number out of
// range.
constexpr uint32_t kQueues = 2;

// Byte i is seed + 31 * i modulo 256: seed 1 gives 1, 32, 63 and so on. Two frames of one size
// with different seeds differ in every byte, so a stale or swapped frame cannot pass for the
// expected one.
std::vector<uint8_t> Frame(size_t size, uint8_t seed) {
  std::vector<uint8_t> f(size);
  for (size_t i = 0; i < size; ++i) f[i] = static_cast<uint8_t>(seed + i * 31);
  return f;
}

class DataPathTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  // Boots a controller with two queues and opens function 0 with traffic enabled. Faults go in
  // with the layout, so they are already in force during the opening. The status is checked here,
  // the handle by the caller.
  NAL_ADAPTER_HANDLE BootAndOpen(json faults = json::array(), NAL_STATUS expected = 0) {
    ControllerLayout layout = E810Layout();
    // The revision is what selects the transport the test parameter asks for.
    layout.revision = RevisionOf(GetParam());
    layout.extra["queues"] = kQueues;
    layout.faults = faults;
    Boot(layout);
    // Counted after the boot and before the opening, so a later equal count means the adapter gave
    // back all the pool memory it took.
    blocks_ = platform_->PoolBlocksOutstanding();
    NAL_STATUS status = 0;
    NAL_ADAPTER_HANDLE h = Open(0, kTxRxFlags, &status);
    EXPECT_EQ(status, expected);
    return h;
  }
  sim::e810::Controller &Ctl() { return *static_cast<sim::e810::Controller *>(Model()); }
  // Reads the register from the model, not through the adapter under test, so it shows the
  // device's state and not the driver's idea of it.
  uint32_t Register(uint32_t offset) { return static_cast<uint32_t>(Model()->Function(0)->MemRead(0, offset, 4)); }
  NAL_STATUS Send(NAL_ADAPTER_HANDLE h, uint32_t queue, std::vector<uint8_t> frame) {
    return NalTransmitDataOnQueueAndConfirm(h, queue, frame.data(), static_cast<uint32_t>(frame.size()), 0, 0);
  }
  // The size goes in as the buffer's capacity, 16384, which is more than the largest frame sent
  // here, and comes back as the frame's length. On failure the output is left empty, so an old
  // frame cannot be mistaken for a new one.
  NAL_STATUS Receive(NAL_ADAPTER_HANDLE h, uint32_t queue, std::vector<uint8_t> *out) {
    out->assign(16384, 0);
    uint32_t size = static_cast<uint32_t>(out->size());
    NAL_STATUS s = NalReceiveDataOnQueue(h, queue, out->data(), &size, 0);
    out->resize(s == 0 ? size : 0);
    return s;
  }
  size_t blocks_ = 0;
};

TEST_P(DataPathTest, OpenRegistersTheRingsAndLoopbackCarriesFrames) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Hw(h)->tx_rx_started, 1);
  EXPECT_EQ(NalGetTxQueueCount(h), kQueues);
  EXPECT_EQ(NalGetRxQueueCount(h), kQueues);
  // Every transmit queue is the firmware's, every receive queue enabled.
  const auto &txqs = Ctl().scheduler().tx_queues();
  // The size together with the lookup of 0 and 1 below proves the firmware holds exactly these
  // queues.
  ASSERT_EQ(txqs.size(), kQueues);
  for (uint32_t q = 0; q < kQueues; ++q) {
    EXPECT_EQ(txqs.count(q), 1u);
    EXPECT_TRUE(NalIsQueueEnabled(h, q, true));
    EXPECT_TRUE(NalIsQueueEnabled(h, q, false));
    EXPECT_EQ(Register(ICE_QRX_CTRL(q)) & ICE_QRX_CTRL_QENA_STAT, ICE_QRX_CTRL_QENA_STAT);
  }
  EXPECT_EQ(Ctl().scheduler().promiscuous(0), 7);

  // Without loopback a frame leaves on the wire and nothing comes back.
  std::vector<uint8_t> got;
  EXPECT_EQ(Send(h, 0, Frame(64, 1)), 0u);
  EXPECT_EQ(Extra("tx_packets"), 1u);
  EXPECT_EQ(Receive(h, 0, &got), NAL_NO_RECEIVE_PENDING);

  ASSERT_TRUE(_NalIceSetLoopbackMode(h, 1));
  struct Case {
    const char *name;
    uint32_t queue;
    size_t size;
  } cases[] = {{"short frame", 0, 60}, {"one buffer exactly", 1, 2048}, {"jumbo frame over five buffers", 0, 9000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> frame = Frame(c.size, static_cast<uint8_t>(c.size));
    ASSERT_EQ(Send(h, c.queue, frame), 0u);
    uint32_t waiting = 0;
    EXPECT_EQ(NalGetReceiveResourceCountOnQueue(h, c.queue, &waiting), 0u);
    // Frames are counted, not buffers: the 9000-byte frame fills four buffers of 2048 and part of
    // a fifth, and still counts as one.
    EXPECT_EQ(waiting, 1u);
    ASSERT_EQ(Receive(h, c.queue, &got), 0u);
    EXPECT_EQ(got, frame);
    // An empty queue after one receive shows that no piece of a longer frame was left behind.
    EXPECT_EQ(Receive(h, c.queue, &got), NAL_NO_RECEIVE_PENDING);
  }
  // The transmit ring wraps: more frames than descriptors, each confirmed.
  for (int i = 0; i < 150; ++i) {
    // 150 frames through a ring of 64 pass its end at least twice. Receiving each at once keeps
    // the receive ring from filling.
    ASSERT_EQ(Send(h, 1, Frame(100, static_cast<uint8_t>(i))), 0u) << i;
    ASSERT_EQ(Receive(h, 1, &got), 0u) << i;
    ASSERT_EQ(got, Frame(100, static_cast<uint8_t>(i))) << i;
  }
  uint32_t free_descriptors = 0;
  EXPECT_EQ(NalGetTransmitResourceCountOnQueue(h, 1, &free_descriptors), 0u);
  // All descriptors are back; 63 is the most a ring of 64 can offer, since one always stays
  // unused.
  EXPECT_EQ(free_descriptors, 63u);
}

TEST_P(DataPathTest, AFullReceiveRingDropsAndRecovers) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(_NalIceSetLoopbackMode(h, 1));
  // 63 descriptors are the device's; the 64th frame finds none.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(Send(h, 0, Frame(80, static_cast<uint8_t>(i))), 0u);
  EXPECT_EQ(Extra("rx_dropped"), 1u);
  std::vector<uint8_t> got;
  // The frames that arrived first are kept, in order; the one lost is the last, i = 63.
  for (int i = 0; i < 63; ++i) {
    ASSERT_EQ(Receive(h, 0, &got), 0u) << i;
    EXPECT_EQ(got, Frame(80, static_cast<uint8_t>(i))) << i;
  }
  EXPECT_EQ(Receive(h, 0, &got), NAL_NO_RECEIVE_PENDING);
  // Passes only if the receives above gave their descriptors back to the device.
  ASSERT_EQ(Send(h, 0, Frame(80, 99)), 0u);
  ASSERT_EQ(Receive(h, 0, &got), 0u);
  EXPECT_EQ(got, Frame(80, 99));
  // A flush drops what waits.
  ASSERT_EQ(Send(h, 0, Frame(80, 1)), 0u);
  NalFlushReceiveQueue(h, 0);
  EXPECT_EQ(Receive(h, 0, &got), NAL_NO_RECEIVE_PENDING);
}

TEST_P(DataPathTest, QueueSlotsCheckTheirArguments) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> frame = Frame(64, 0), got;
  // A queue out of range answers as a bad handle would, while a length of 0 or one too large gives
  // plain status 1.
  EXPECT_EQ(NalTransmitDataOnQueue(h, kQueues, frame.data(), 64, nullptr), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalTransmitDataOnQueue(h, 0, frame.data(), 0, nullptr), 1u);
  EXPECT_EQ(NalTransmitDataOnQueue(h, 0, frame.data(), 20000, nullptr), 1u);
  EXPECT_EQ(Receive(h, kQueues, &got), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalSetCurrentTxQueue(h, 1), 0u);
  EXPECT_EQ(NalGetCurrentTxQueue(h), 1u);
  // A refused queue number leaves the earlier choice of queue 1 in place.
  EXPECT_EQ(NalSetCurrentTxQueue(h, kQueues), 1u);
  EXPECT_EQ(NalGetCurrentTxQueue(h), 1u);
  ASSERT_TRUE(_NalIceSetLoopbackMode(h, 1));
  EXPECT_EQ(NalTransmitData(h, frame.data(), 64, nullptr), 0u);  // on the current queue, 1
  EXPECT_EQ(Receive(h, 1, &got), 0u);
}

TEST_P(DataPathTest, StopTakesTheQueuesFromTheDevice) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalStopAdapter(h), 0u);
  EXPECT_EQ(Hw(h)->tx_rx_started, 0);
  EXPECT_TRUE(Ctl().scheduler().tx_queues().empty());
  // The whole register must be zero, not only the enabled bit that the opening test looks at.
  for (uint32_t q = 0; q < kQueues; ++q) EXPECT_EQ(Register(ICE_QRX_CTRL(q)), 0u);
  EXPECT_EQ(Ctl().scheduler().promiscuous(0), 0);
  std::vector<uint8_t> frame = Frame(64, 0);
  EXPECT_EQ(NalTransmitDataOnQueue(h, 0, frame.data(), 64, nullptr), NAL_ADAPTER_START_REQUIRED);
  // A start brings them back.
  EXPECT_EQ(NalStartAdapter(h), 0u);
  EXPECT_EQ(Ctl().scheduler().tx_queues().size(), kQueues);
  ASSERT_TRUE(_NalIceSetLoopbackMode(h, 1));
  std::vector<uint8_t> got;
  ASSERT_EQ(Send(h, 0, frame), 0u);
  ASSERT_EQ(Receive(h, 0, &got), 0u);
  EXPECT_EQ(got, frame);
  // Closed while still started: the close has to take the queues from the firmware itself, and
  // free the rings and buffers.
  Close(h);
  EXPECT_TRUE(Ctl().scheduler().tx_queues().empty());
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks_);
}

TEST_P(DataPathTest, FreeingTransmitResourcesTakesEveryQueueFromTheDevicePastAnUnusedOne) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalStopAdapter(h), 0u);
  // Only the second queue gets a ring, and the firmware takes it.
  ASSERT_EQ(NalAllocateTransmitResources(h, 64, 1), 0u);
  ASSERT_EQ(_NalIceSetupDefaultVsi(h), 0u);
  ASSERT_EQ(_NalIceSetupRings(h), 0u);
  ASSERT_EQ(Ctl().scheduler().tx_queues().size(), 1u);
  EXPECT_EQ(Ctl().scheduler().tx_queues().count(1), 1u);
  // The walk over the queues has to go on past queue 0. Were it to end at the first queue without
  // a ring, queue 1 would stay registered with the firmware after its memory was freed.
  EXPECT_EQ(NalFreeTransmitResources(h), 0u);
  EXPECT_TRUE(Ctl().scheduler().tx_queues().empty());
  Close(h);
  EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks_);
}

// The NAL's usable-buffer count is the fewer of the queue's free descriptors
// (the ring) and the pool's free buffers.
TEST_P(DataPathTest, UsableTransmitBuffersAreTheFewerOfDescriptorsAndBuffers) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  NAL_ADAPTER_STRUCTURE *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h);
  uint32_t descriptors = 0, usable = 0;
  ASSERT_EQ(_NalGetTransmitDescriptorCountOnQueue(h, 1, &descriptors), 0u);
  EXPECT_EQ(descriptors, 63u);  // a ring of 64 keeps one descriptor between its ends
  ASSERT_EQ(_NalGetFreeTransmitBufferCount(adapter), 64u);
  ASSERT_EQ(_NalGetUsableTransmitBufferCount(h, 1, &usable), 0u);
  // The ring is the limit here: 63 descriptors against 64 buffers.
  EXPECT_EQ(usable, 63u);
  // Buffers held elsewhere leave fewer than there are descriptors.
  std::vector<uint32_t> held;
  for (int i = 0; i < 10; ++i) held.push_back(_NalAcquireTransmitBuffer(adapter, 0));
  ASSERT_EQ(_NalGetUsableTransmitBufferCount(h, 1, &usable), 0u);
  // Now the pool is the limit: 64 - 10 = 54 buffers against 63 descriptors.
  EXPECT_EQ(usable, 54u);
  for (uint32_t &idx : held) EXPECT_EQ(_NalReleaseTransmitBuffer(adapter, &idx, 0), 0u);
  EXPECT_EQ(_NalGetUsableTransmitBufferCount(h, kQueues, &usable), 1u);
}

// A reset of an adapter started with traffic starts it again with a pool
// whose buffers are all free and handed out from the first.
TEST_P(DataPathTest, AResetStartsThePoolFromItsFirstBuffer) {
  struct Case {
    const char *name;
    bool stop_first;  // the pool was allocated while the adapter stood stopped
  } cases[] = {{"started with traffic", false}, {"resources allocated while stopped", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootAndOpen();
    ASSERT_NE(h, 0u);
    NAL_ADAPTER_STRUCTURE *adapter = reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(h);
    // A reference, so the checks after the reset read the pool as it is then and not a copy from
    // before.
    const NAL_TRANSMIT_BUFFER_POOL &pool = adapter->TransmitBufferPool;
    if (c.stop_first) {
      ASSERT_EQ(NalStopAdapter(h), 0u);
      ASSERT_EQ(NalAllocateTransmitResources(h, 0, 0xFFFFFFFF), 0u);
      // Taken and not released on purpose, to leave the pool with buffers in use and its next
      // index at 5.
      for (int i = 0; i < 5; ++i) _NalAcquireTransmitBuffer(adapter, 0);
    } else {
      // Sent without confirming, which moves the next index to 5 by way of real traffic.
      for (int i = 0; i < 5; ++i) ASSERT_EQ(NalTransmitDataOnQueue(h, 0, Frame(64, 1).data(), 64, nullptr), 0u);
    }
    ASSERT_EQ(pool.NextIndex, 5u);
    ASSERT_EQ(NalResetAdapter(h), 0u);
    EXPECT_EQ(Extra("pf_resets"), 1u);
    // Holds in both cases: the adapter that was stopped before the reset also comes out of it
    // started.
    EXPECT_EQ(Hw(h)->tx_rx_started, 1);
    EXPECT_EQ(pool.NextIndex, 0u);
    EXPECT_EQ(_NalGetFreeTransmitBufferCount(adapter), pool.EntryCount);
    std::vector<uint8_t> frame = Frame(64, 7);
    ASSERT_EQ(NalTransmitDataOnQueue(h, 1, frame.data(), 64, nullptr), 0u);
    // The owner is recorded as the queue number plus one, so queue 1 shows as 2. The buffer is
    // entry 0, the first of the pool.
    EXPECT_EQ(pool.Entries[0].Owner, 2u);  // queue 1
    EXPECT_EQ(pool.NextIndex, 1u);
    Close(h);
    EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks_);
    Stop();
  }
}

// Each fault refuses a different firmware command of the set-up, so the opening breaks off at
// different points and has a different amount to undo.
TEST_P(DataPathTest, SetUpFailuresFailTheOpeningAndLeaveNothing) {
  struct Case {
    const char *name;
    json faults;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"firmware refuses a transmit queue",
       {{{"kind", "aq-error"}, {"opcode", "0x0C30"}, {"retval", 14}}},
       NAL_AQ_COMMAND_FAILED},
      {"firmware refuses the VSI node",
       {{{"kind", "aq-error"}, {"opcode", "0x0401"}, {"retval", 16}}},
       NAL_AQ_COMMAND_FAILED},
      {"firmware refuses promiscuous mode",
       {{{"kind", "aq-error"}, {"opcode", "0x0203"}, {"retval", 14}}},
       NAL_AQ_COMMAND_FAILED},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The opening must give both the expected status and a zero handle, so there is nothing for
    // the caller to close.
    EXPECT_EQ(BootAndOpen(c.faults, c.status), 0u);
    EXPECT_TRUE(Ctl().scheduler().tx_queues().empty());
    // Neither direction may stay live in the device: a receive queue left enabled could write into
    // ring memory already freed.
    for (uint32_t q = 0; q < kQueues; ++q) EXPECT_EQ(Register(ICE_QRX_CTRL(q)), 0u);
    EXPECT_EQ(platform_->PoolBlocksOutstanding(), blocks_);
    Stop();
  }
}

TEST_P(DataPathTest, WithoutBit31TheDataPathSlotsStayEmpty) {
  ControllerLayout layout = E810Layout();
  layout.revision = RevisionOf(GetParam());
  Boot(layout);
  // Opened with the default flags rather than through BootAndOpen, which would set bit 31.
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  std::vector<uint8_t> frame = Frame(64, 0);
  uint32_t size = 64;
  EXPECT_EQ(NalTransmitData(h, frame.data(), 64, nullptr), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalReceiveData(h, frame.data(), &size, 0), NAL_NOT_IMPLEMENTED);
  // Allocation is refused as well, so rings cannot be added afterwards to an adapter opened
  // without the flag.
  EXPECT_EQ(NalAllocateTransmitResources(h, 0, 0xFFFFFFFF), NAL_NOT_IMPLEMENTED);
  uint32_t usable = 0;
  EXPECT_EQ(_NalGetUsableTransmitBufferCount(h, 0, &usable), NAL_NOT_IMPLEMENTED);
}

// Each test runs once per transport, with the transport's name as the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Transports, DataPathTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
