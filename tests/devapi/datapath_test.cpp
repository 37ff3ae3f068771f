// The device API's data-path operations with logic of their own (the
// one-line wrappers are the slot templates' test): queue selection and
// checks, the receive flush, packet loading, the offload modes and the
// generated tuple and flow-director filters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/devapi/slot_recorder.h"

namespace devapi_test {
namespace {

uint8_t g_buffer[1024];

// An adapter with four queues of each kind.
void FourQueues(NAL_ADAPTER_STRUCTURE *a) {
  // The adapter's slots are plain function pointers, so a lambda without captures can stand in for
  // one. A count of 4 makes 0 to 3 the valid queue numbers.
  a->Functions.NalGetTxQueueCount = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 4; };
  a->Functions.NalGetRxQueueCount = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 4; };
  // This stored size counts only until a NalGetMaxPacketSize slot overwrites it, as the
  // packet-loading test does.
  a->MaxPacketSize = 1514;
}

class DataPath : public DeviceApiTest {
 protected:
  DataPath() : DeviceApiTest(0x10800) {}
};

// The first four calls run with no select slot, where queue 0 succeeds and queue 1 is not
// implemented. The later ones go through a recording slot that returns g_answer, which shows how
// the API turns a family's answer into its own.
TEST_F(DataPath, QueueZeroCanAlwaysBeSelected) {
  EXPECT_EQ(NalSetCurrentTxQueue(h(), 0), 0u);
  EXPECT_EQ(NalSetCurrentTxQueue(h(), 1), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalSetCurrentRxQueue(h(), 0), 0u);
  EXPECT_EQ(NalSetCurrentRxQueue(h(), 1), NAL_NOT_IMPLEMENTED);
  Install<&F::NalSetCurrentTxQueue>(adapter_.slots());
  g_answer = NAL_NOT_IMPLEMENTED;
  EXPECT_EQ(NalSetCurrentTxQueue(h(), 0), 0u) << "the family cannot select, but queue 0 is the one in use";
  EXPECT_EQ(NalSetCurrentTxQueue(h(), 2), NAL_NOT_IMPLEMENTED);
  g_answer = NAL_INVALID_PARAMETER;
  EXPECT_EQ(NalSetCurrentTxQueue(h(), 0), NAL_INVALID_PARAMETER) << "only 'Not Implemented' is forgiven";
  // Only the three calls made after the slot was installed are recorded. Both calls for queue 0
  // are among them, so the API asks the family first and forgives the answer afterwards.
  EXPECT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(NalSetCurrentTxQueue(0x1000, 0), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_F(DataPath, QueueNumbersAreCheckedAgainstTheQueueCount) {
  FourQueues(adapter_.record());
  Install<&F::NalTransmitData>(adapter_.slots());
  Install<&F::NalReceiveData>(adapter_.slots());
  Install<&F::NalGetReceiveResourceCount>(adapter_.slots());
  uint8_t packet[64] = {};
  uint32_t size = sizeof(packet);
  uint32_t count = 0;
  // The cases sit on both sides of the limit: 3 is the last of four queues and 4 the first one
  // past them. The largest 32-bit value would pass a check that treated the number as signed.
  struct {
    uint32_t queue;
    bool reaches_family;
  } const cases[] = {{0, true}, {3, true}, {4, false}, {0xFFFFFFFF, false}};
  for (const auto &c : cases) {
    g_calls.clear();
    // The API reports a bad queue number in two ways: transmit and receive answer as for a bad
    // handle, the count query as for a bad parameter. Callers may tell them apart, so the two must
    // not be merged.
    NAL_STATUS expected_transmit = c.reaches_family ? 0 : NAL_INVALID_ADAPTER_HANDLE;
    NAL_STATUS expected_count = c.reaches_family ? 0 : NAL_INVALID_PARAMETER;
    EXPECT_EQ(NalTransmitDataOnQueue(h(), c.queue, packet, 64, nullptr), expected_transmit) << c.queue;
    EXPECT_EQ(NalReceiveDataOnQueue(h(), c.queue, packet, &size, 0), expected_transmit) << c.queue;
    EXPECT_EQ(NalGetReceiveResourceCountOnQueue(h(), c.queue, &count), expected_count) << c.queue;
    // Each of the three operations reaches its slot once for a valid queue. For a bad one nothing
    // is recorded, so the check comes before the family is called.
    EXPECT_EQ(g_calls.size(), c.reaches_family ? 3u : 0u) << c.queue;
  }
  // Without a queue-count slot the adapter has queue 0 only.
  adapter_.slots().NalGetTxQueueCount = nullptr;
  EXPECT_EQ(NalTransmitDataOnQueue(h(), 1, packet, 64, nullptr), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalTransmitDataOnQueue(h(), 0, packet, 64, nullptr), 0u);
}

// The plain operations take no queue number; they ask the current-queue slot and pass its answer
// on. Transmit answers 2 and receive 1, so a mix-up of the two directions would show.
TEST_F(DataPath, PlainOperationsUseTheCurrentQueue) {
  adapter_.slots().NalGetCurrentTxQueue = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 2; };
  adapter_.slots().NalGetCurrentRxQueue = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 1; };
  Install<&F::NalTransmitDataAndConfirm>(adapter_.slots());
  Install<&F::NalGetReceiveResourceCount>(adapter_.slots());
  uint32_t count = 0;
  EXPECT_EQ(NalTransmitDataAndConfirm(h(), g_buffer, 60, 25, 0), 0u);
  EXPECT_EQ(NalGetReceiveResourceCount(h(), &count), 0u);
  ASSERT_EQ(g_calls.size(), 2u);
  // Recorded arguments are compared as text, with the looked-up queue number in front of the
  // caller's own arguments.
  EXPECT_EQ(g_calls[0].arguments, Arguments(2, static_cast<void *>(g_buffer), 60, 25, 0));
  EXPECT_EQ(g_calls[1].arguments, Arguments(1, &count));
}

// A receive queue that reports packets waiting, drained by the flush.
struct ScriptedQueue {
  std::vector<uint32_t> counts;  // successive answers of the count query
  // This is also the index of the next answer in counts, so it has to start at zero for each
  // script.
  uint32_t count_queries = 0;
  uint32_t receives = 0;
  NAL_STATUS receive_status = 0;
  // Once set it stays set, so a single receive with a buffer is enough to fail the case.
  bool buffer_given = false;
};
ScriptedQueue g_queue;

NAL_STATUS ScriptedCount(NAL_ADAPTER_HANDLE, uint32_t, uint32_t *count) {
  uint32_t i = g_queue.count_queries++;
  // A script that has run out fails the query and leaves the output unwritten. An empty list
  // therefore means that the very first query fails.
  if (i >= g_queue.counts.size()) return NAL_HARDWARE_FAILURE;
  *count = g_queue.counts[i];
  return NAL_SUCCESS;
}
NAL_STATUS ScriptedReceive(NAL_ADAPTER_HANDLE, uint32_t, void *buffer, uint32_t *, uint64_t) {
  // A receive does not lower the count; what the next query answers comes from the script alone.
  // That lets a case pretend that packets keep arriving.
  g_queue.receives++;
  g_queue.buffer_given |= buffer != nullptr;
  return g_queue.receive_status;
}

// The first query sets the most packets to drop, and one more query goes ahead of each receive.
// With {5, 2, 1, 0} the limit is 5, the answers 2 and 1 each lead to a receive, and 0 ends the
// flush after two. With {2, 9, 9, 9, 9} the limit of 2 ends it, so steady traffic cannot keep it
// running.
TEST_F(DataPath, FlushDropsWhatWasWaitingAndStopsAtTheFirstFailure) {
  adapter_.slots().NalGetReceiveResourceCount = ScriptedCount;
  adapter_.slots().NalReceiveData = ScriptedReceive;
  struct {
    const char *name;
    std::vector<uint32_t> counts;
    NAL_STATUS receive_status;
    uint32_t receives;
    // clang-format off
  } const cases[] = {
      {"three waiting", {3, 3, 2, 1}, 0, 3},
      {"packets keep arriving: at most what was waiting", {2, 9, 9, 9, 9}, 0, 2},
      {"the queue empties early", {5, 2, 1, 0}, 0, 2},
      {"nothing waiting", {0}, 0, 0},
      {"the count query fails", {}, 0, 0},
      {"the count query fails half way", {4, 4}, 0, 1},
      {"a receive fails", {4, 4, 4}, NAL_HARDWARE_FAILURE, 1},
  };
  // clang-format on
  for (const auto &c : cases) {
    g_queue = ScriptedQueue();
    g_queue.counts = c.counts;
    g_queue.receive_status = c.receive_status;
    NalFlushReceiveQueue(h(), 0);
    EXPECT_EQ(g_queue.receives, c.receives) << c.name;
    // The flush passes a null buffer, so packets are dropped without being copied anywhere.
    EXPECT_FALSE(g_queue.buffer_given) << c.name;
  }
  g_queue = ScriptedQueue();
  g_queue.counts = {2, 2, 2};
  // The script would allow two receives here, so the zero below comes from the queue check and not
  // from an empty queue.
  NalFlushReceiveQueue(h(), 1);
  EXPECT_EQ(g_queue.count_queries, 0u) << "a queue the adapter lacks is not touched";
}

TEST_F(DataPath, LoadPacketsTakesWholePacketsNoLargerThanTheAdapterSends) {
  FourQueues(adapter_.record());
  Install<&F::NalLoadPackets>(adapter_.slots());
  // The slot is a plain function pointer and its lambda can capture nothing, so the size it hands
  // out has to be static.
  static uint32_t refreshed_size = 0;
  adapter_.slots().NalGetMaxPacketSize = [](NAL_ADAPTER_HANDLE handle, uint32_t *) -> NAL_STATUS {
    // The handle is the address of the adapter structure. The slot writes the stored field and
    // ignores its output pointer, so a size the API returns must have been read from that field
    // after the call.
    reinterpret_cast<NAL_ADAPTER_STRUCTURE *>(handle)->MaxPacketSize = refreshed_size;
    return NAL_SUCCESS;
  };
  // This is below the 1514 that FourQueues stored. A packet of 1001 bytes is refused only if the
  // load refreshes the size before checking it.
  refreshed_size = 1000;
  // The total must be a whole, non-zero number of packets: 900 is three times 300, while 1000
  // leaves 100 over and 200 is less than one. A zero packet size or a zero last argument is
  // refused too. 2002 is exactly two packets of 1001, so that case fails on the packet size alone.
  struct {
    uint32_t total;
    uint32_t packet;
    uint64_t last;
    NAL_STATUS expected;
    // clang-format off
  } const cases[] = {
      {900, 300, 1, 0},  {1000, 300, 1, 1}, {300, 300, 1, 0},  {200, 300, 1, 1}, {0, 300, 1, 1},
      {900, 0, 1, 1},    {900, 300, 0, 1},  {2000, 1000, 1, 0}, {2002, 1001, 1, 1},
  };
  // clang-format on
  for (const auto &c : cases) {
    g_calls.clear();
    EXPECT_EQ(NalLoadPackets(h(), 0, g_buffer, c.total, c.packet, c.last), c.expected)
        << c.total << "/" << c.packet << "/" << c.last;
    // Refused loads never get as far as the family's slot.
    EXPECT_EQ(g_calls.size(), c.expected == 0 ? 1u : 0u);
  }
  uint32_t size = 0;
  refreshed_size = 9000;
  EXPECT_EQ(NalGetMaxPacketSize(h(), &size), 0u);
  EXPECT_EQ(size, 9000u) << "the family refreshes the stored size before it is given";
  // With no slot to refresh it, the stored size is returned as it is.
  adapter_.slots().NalGetMaxPacketSize = nullptr;
  adapter_.record()->MaxPacketSize = 1514;
  EXPECT_EQ(NalGetMaxPacketSize(h(), &size), 0u);
  EXPECT_EQ(size, 1514u);
  EXPECT_EQ(NalGetMaxPacketSize(h(), nullptr), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalGetMaxPacketSize(0x1000, &size), NAL_INVALID_ADAPTER_HANDLE);
}

// The callback writes to the same list as the recording slots, so one comparison covers the order
// of slot calls and callbacks.
void UnitCallback(uint64_t context) { g_calls.push_back({0, "callback " + std::to_string(context)}); }

TEST_F(DataPath, UnitCallbacksFollowOnlyASuccessfulChange) {
  Install<&F::NalSetTransmitUnit>(adapter_.slots());
  Install<&F::NalSetReceiveUnit>(adapter_.slots());
  // The contexts 7 and 8 show which of the two callbacks ran.
  adapter_.record()->TransmitUnitCallback = {UnitCallback, 7};
  adapter_.record()->ReceiveUnitCallback = {UnitCallback, 8};
  EXPECT_EQ(NalSetTransmitUnit(h(), true), 0u);
  EXPECT_EQ(NalSetReceiveUnit(h(), false), 0u);
  g_answer = NAL_HARDWARE_FAILURE;
  EXPECT_EQ(NalSetTransmitUnit(h(), false), NAL_HARDWARE_FAILURE);
  std::vector<std::string> seen;
  for (const auto &call : g_calls) seen.push_back(call.arguments);
  // In order: transmit on and its callback, receive off and its callback, then the failed transmit
  // change with no callback after it. A callback follows a change in either direction, not only
  // switching on.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "callback 7", "0", "callback 8", "0"}));
  EXPECT_EQ(NalSetReceiveUnit(0x1000, true), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Calling user-registered start event callback.",
                                                  "Calling user-registered start event callback."}));
}

TEST_F(DataPath, OffloadModesFollowTheFamily) {
  NAL_ADAPTER_STRUCTURE *a = adapter_.record();
  Install<&F::NalSetOffloadMode>(adapter_.slots());
  EXPECT_EQ(NalSetOffloadMode(h(), 0), 0u) << "nothing supported, nothing asked";
  EXPECT_TRUE(g_calls.empty());
  // Bits 0, 1 and 20 are supported. A query is true only if every bit asked for is among them: 0x3
  // passes, and 0x7 fails on bit 2.
  a->OffloadModesSupported = 0x100003;
  EXPECT_TRUE(NalIsOffloadCapable(h(), 0x3));
  EXPECT_FALSE(NalIsOffloadCapable(h(), 0x7));
  EXPECT_FALSE(NalIsOffloadCapable(0x1000, 0));
  EXPECT_EQ(NalGetOffloadCapabilities(h()), 0x100003u);
  EXPECT_EQ(NalSetOffloadMode(h(), 0x3), 0u);
  EXPECT_EQ(NalGetOffloadMode(h()), 0x3u);
  EXPECT_EQ(NalSetOffloadMode(h(), 0x3), 0u) << "already enabled: the family is not asked";
  // 0x5 asks for bit 0, which is supported, and bit 2, which is not. The request is refused as a
  // whole and bit 0 is not applied by itself.
  EXPECT_EQ(NalSetOffloadMode(h(), 0x5), 1u) << "bit 2 is not supported";
  EXPECT_EQ(NalGetOffloadMode(h()), 0x3u) << "a refused change keeps the modes";
  g_answer = NAL_HARDWARE_FAILURE;
  EXPECT_EQ(NalSetOffloadMode(h(), 0x1), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(NalGetOffloadMode(h()), 0u) << "after a failed change none counts as enabled";
  // The two calls are the first change to 0x3 and the failed change to 0x1. The repeated 0x3 and
  // the unsupported 0x5 were settled without the family.
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(NalSetOffloadMode(0x1000, 0), 1u);
  EXPECT_EQ(NalGetOffloadMode(0x1000), 0u);
  EXPECT_EQ(NalGetOffloadCapabilities(0x1000), 0u);

  // Data-centre mode switches the DCB offload on and off behind it.
  g_answer = 0;
  // The recording slots share g_answer, so it had to go back to 0 first. The failed change above
  // left no modes enabled, which is why the DCB bit is expected alone.
  Install<&F::NalSetDceMode>(adapter_.slots());
  uint8_t classes = 0;
  EXPECT_EQ(NalSetDceMode(h(), 1, &classes), 0u);
  EXPECT_EQ(NalGetOffloadMode(h()), NAL_OFFLOAD_DCB);
  EXPECT_EQ(NalSetDceMode(h(), 0, &classes), 0u);
  EXPECT_EQ(NalGetOffloadMode(h()), 0u);
}

TEST_F(DataPath, CapabilityQueriesAnswerZeroesWhenTheFamilyCannot) {
  uint32_t pools = 9, queues = 9;
  uint8_t flag = 9;
  // Even for a bad handle this query reports success and gives ones, unlike the MSI queries below.
  // The starting value of 9 shows that each output was really written.
  EXPECT_EQ(NalGetVmdqCapabilities(0x1000, &pools, &queues, &flag), 0u);
  EXPECT_EQ(pools, 1u);
  EXPECT_EQ(queues, 1u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(NalGetVmdqCapabilities(h(), nullptr, &queues, nullptr), 0u) << "only the given outputs are written";

  uint32_t mask = 9, table_offset = 9, capability = 9;
  uint64_t table = 9;
  uint8_t present = 9;
  EXPECT_EQ(NalGetMsiXCapability(h(), &mask, &table, &table_offset, &capability, &present), NAL_NOT_IMPLEMENTED);
  // All five outputs began at 9, so one sum is enough to see that they were cleared.
  EXPECT_EQ(mask + table + table_offset + capability + present, 0u);
  // This slot writes an output and then says it is not implemented. Clearing the outputs before
  // the call would not be enough; the API has to clear them after it as well.
  adapter_.slots().NalGetMsiXCapability = [](NAL_ADAPTER_HANDLE, uint32_t *m, uint64_t *, uint32_t *, uint32_t *,
                                             uint8_t *) -> NAL_STATUS {
    *m = 0xFF;
    return NAL_NOT_IMPLEMENTED;
  };
  EXPECT_EQ(NalGetMsiXCapability(h(), &mask, &table, &table_offset, &capability, &present), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(mask, 0u) << "a family answering 'Not Implemented' leaves nothing behind";

  capability = 9;
  present = 9;
  EXPECT_EQ(NalGetMsiCapability(h(), &capability, &present), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(capability + present, 0u);
  EXPECT_EQ(NalGetMsiCapability(0x1000, nullptr, &present), 1u) << "outputs are checked before the handle";
}

// Tuple filters: the caller's rows, copied into the adapter, and ten entries
// generated around them.
class FilterGeneration : public DataPath {
 protected:
  void SetUp() override {
    DataPath::SetUp();
    // The adapter takes this many rows from the caller, so the row arrays in the tuple test hold
    // four.
    adapter_.slots().NalGetRxFilterCount = [](NAL_ADAPTER_HANDLE, uint32_t) -> uint32_t { return 4; };
  }
  template <typename Configuration>
  std::vector<std::pair<uint32_t, uint32_t>> Ports(const Configuration &c) {
    std::vector<std::pair<uint32_t, uint32_t>> ports;
    for (const auto &e : c.Entries) ports.emplace_back(e.FirstPort, e.SecondPort);
    return ports;
  }
};

TEST_F(FilterGeneration, TupleEntriesAvoidTheCallersPorts) {
  NAL_TUPLE_FILTER_ROW rows[4] = {};
  NAL_TUPLE_FILTER_CONFIGURATION config = {};
  config.Rows = rows;
  config.Settings[0] = 0xAB;
  // The last argument of 1 asks for the rows to be copied and the entries to be generated; with 0
  // the caller's entries are kept.
  EXPECT_EQ(NalSetTupleFilterConfiguration(h(), &config, 1), 0u);
  const NAL_TUPLE_FILTER_CONFIGURATION &kept = adapter_.record()->TupleFilterConfiguration;
  EXPECT_NE(kept.Rows, rows) << "the adapter keeps its own copy of the rows";
  EXPECT_EQ(kept.Settings[0], 0xAB);
  EXPECT_EQ(Ports(kept), (std::vector<std::pair<uint32_t, uint32_t>>{{31, 37},
                                                                     {67, 71},
                                                                     {101, 103},
                                                                     {133, 137},
                                                                     {167, 169},
                                                                     {199, 203},
                                                                     {233, 239},
                                                                     {269, 241},
                                                                     {271, 277},
                                                                     {307, 311}}));
  std::vector<uint32_t> queues;
  for (const auto &e : kept.Entries) {
    queues.push_back(e.Queue);
    EXPECT_EQ(e.FirstAddress, e.FirstPort);
    EXPECT_EQ(e.SecondAddress, e.SecondPort);
  }
  // Entry i goes to queue i modulo 3 for this adapter, so entry 4 goes to queue 1.
  EXPECT_EQ(queues, (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));

  // A caller's row using port 31 first, and one using address 71 second.
  rows[0].FirstPort = 31;
  // This rules out the pair {101, 103}, and port 31 in row 0 rules out {31, 37}. What is left
  // starts with {67, 71} and then {133, 137}. Addresses have to be checked along with ports
  // because a generated entry uses the same number for both.
  rows[3].SecondAddress = 103;
  adapter_.SetMacType(64);
  EXPECT_EQ(NalSetTupleFilterConfiguration(h(), &config, 1), 0u);
  EXPECT_EQ(Ports(kept)[0], (std::pair<uint32_t, uint32_t>{67, 71}));
  EXPECT_EQ(Ports(kept)[1], (std::pair<uint32_t, uint32_t>{133, 137}));
  for (const auto &e : kept.Entries) EXPECT_EQ(e.Queue, 0) << "from MAC type 64 on every entry goes to queue 0";

  // Reading back keeps the caller's row pointer and copies the rows into it.
  NAL_TUPLE_FILTER_ROW read_rows[4] = {};
  NAL_TUPLE_FILTER_CONFIGURATION read = {};
  // The caller has to supply the row array before reading, with room for as many rows as the
  // filter count.
  read.Rows = read_rows;
  EXPECT_EQ(NalGetTupleFilterConfiguration(h(), &read), 0u);
  EXPECT_EQ(read.Rows, read_rows);
  EXPECT_EQ(read_rows[0].FirstPort, 31);
  EXPECT_EQ(read_rows[3].SecondAddress, 103u);
  EXPECT_EQ(read.Entries[0].FirstPort, 67);
  EXPECT_EQ(NalGetTupleFilterConfiguration(h(), nullptr), 1u);
}

TEST_F(FilterGeneration, FlowDirectorEntriesStopAtTheirBaseLimit) {
  // 260 caller rows take the first ports of the first 260 pairs; of the pairs
  // whose base stays below 8000 seven remain, and the last three entries keep
  // the caller's values.
  constexpr uint32_t kRows = 260;
  // It is static so that the slot's lambda can read it without a capture, and variable so that the
  // end of the test can raise the count.
  static uint32_t row_count = kRows;
  adapter_.slots().NalGetRxFilterCount = [](NAL_ADAPTER_HANDLE, uint32_t) -> uint32_t { return row_count; };
  constexpr uint16_t kPrimes[] = {1, 7, 11, 13, 17, 19, 23, 29};
  std::vector<NAL_FLOW_DIRECTOR_ROW> rows(kRows);
  for (uint32_t k = 0; k < kRows; k++) {
    // Pair k starts at 30k + 30 plus one of eight offsets taken in turn. Pair 0 gives 31, pair 1
    // gives 67 and pair 8 gives 271, the same first ports as in the tuple test. Each row thus
    // blocks exactly the pair with its own index.
    rows[k].FirstPort = static_cast<uint16_t>(kPrimes[k % 8] + 30 * k + 30);
  }
  NAL_FLOW_DIRECTOR_CONFIGURATION config = {};
  config.Rows = rows.data();
  // A marker that is no generated port shows which entries the generation left alone.
  for (auto &e : config.Entries) e.FirstPort = 0xEEEE;
  EXPECT_EQ(NalSetFlowDirectorConfiguration(h(), &config, 1), 0u);
  const NAL_FLOW_DIRECTOR_CONFIGURATION &kept = adapter_.record()->FlowDirectorConfiguration;
  std::vector<uint32_t> first_ports;
  for (const auto &e : kept.Entries) first_ports.push_back(e.FirstPort);
  // Pairs 260 to 266: bases 7800 to 7980.
  EXPECT_EQ(first_ports, (std::vector<uint32_t>{7847, 7879, 7913, 7949, 7951, 7987, 8021, 0xEEEE, 0xEEEE, 0xEEEE}));
  for (uint32_t i = 0; i < 7; i++) {
    const NAL_FLOW_DIRECTOR_ROW &e = kept.Entries[i];
    EXPECT_EQ(e.Flag, 1);
    EXPECT_EQ(e.Type, 0x0800);
    EXPECT_EQ(e.Queue, i % 3);
    EXPECT_EQ(e.FirstAddress[3], e.FirstPort) << "the port goes into the address's last dword";
    EXPECT_EQ(e.SecondAddress[3], e.SecondPort);
    EXPECT_EQ(e.FirstAddress[0], 0u);
  }

  // A family that later answers a larger count gets no more rows copied than
  // the adapter's table holds (the sanitizer build catches a copy past it).
  row_count = 4000;
  EXPECT_EQ(NalSetFlowDirectorConfiguration(h(), &config, 1), 0u);
  // The static outlives the test, so a repeated run in the same process would otherwise start with
  // 4000.
  row_count = kRows;
}

// The order of calls matters: the first needs an adapter without a table, the second makes the
// table although it fails, and the later call without row copying succeeds only because that table
// is there.
TEST_F(FilterGeneration, RowTablesAreMadeOnlyWhenRowsAreCopied) {
  NAL_TUPLE_FILTER_CONFIGURATION config = {};
  EXPECT_EQ(NalSetTupleFilterConfiguration(h(), &config, 0), NAL_RESOURCE_ALLOCATION_FAILED)
      << "no table yet and none is made without copying rows";
  EXPECT_EQ(NalSetTupleFilterConfiguration(h(), &config, 1), 1u) << "copying rows needs the caller's rows";
  ASSERT_NE(adapter_.record()->TupleFilterConfiguration.Rows, nullptr) << "the table stays for later calls";
  config.Settings[5] = 0x42;
  config.Entries[0].FirstPort = 0x1234;
  // The caller's row pointer is still null here, which is accepted because no rows are copied.
  EXPECT_EQ(NalSetTupleFilterConfiguration(h(), &config, 0), 0u);
  EXPECT_EQ(adapter_.record()->TupleFilterConfiguration.Settings[5], 0x42);
  EXPECT_EQ(adapter_.record()->TupleFilterConfiguration.Entries[0].FirstPort, 0x1234)
      << "without copying rows nothing is generated";
  EXPECT_EQ(NalSetTupleFilterConfiguration(0x1000, &config, 1), 1u);
  EXPECT_EQ(NalSetFlowDirectorConfiguration(h(), nullptr, 1), 1u);
  // The release frees the table (the sanitizer build reports a leak otherwise).
  adapter_.Close();
}

}  // namespace
}  // namespace devapi_test
