// The 1-gigabit module's queue-side slots against the models: supported
// offloads, the transmit offload record, receive addresses, the RSS set-up,
// the IEEE 1588 stamps and clock period, and the descriptor cache read
// through its paged windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "adapters/module0/e1000_regs.h"
#include "src/device_filter.h"
#include "src/device_timesync.h"
#include "tests/onegig/port_harness.h"

namespace onegigtest {
namespace {

class OneGigQueues : public OneGigPortTest {
 protected:
  NAL_ADAPTER_FUNCTIONS &Slots() { return ((NAL_ADAPTER_STRUCTURE *)handle_)->Functions; }
};

TEST_F(OneGigQueues, SupportedOffloadsFollowTheMacType) {
  struct Case {
    const char *model;
    uint32_t modes;
  } cases[] = {{"i350", 0x0D652055}, {"i210", 0x0D612055}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_NE(OpenPort(c.model), nullptr);
    EXPECT_EQ(NalGetOffloadCapabilities(handle_), 0u) << "an open without transmit and receive sets none";
    ASSERT_EQ(_NalI8254xSetOffloadCapabilities(handle_), 0u);
    EXPECT_EQ(NalGetOffloadCapabilities(handle_), c.modes);
    Stop();
  }
}

TEST_F(OneGigQueues, ANewTransmitOffloadRecordFlagsANewContext) {
  ASSERT_NE(OpenPort("i210"), nullptr);
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(handle_);
  uint8_t record[36] = {};
  record[0] = 0x11;
  record[35] = 0x22;
  ASSERT_EQ(NalSetTxOffloadParameters(handle_, (uint64_t)(uintptr_t)record), 0u);
  EXPECT_EQ(block->NewTxOffloadContext, 1);
  EXPECT_EQ(std::memcmp(block->TxOffload, record, sizeof record), 0);
  block->NewTxOffloadContext = 0;  // the transmit path took the context
  ASSERT_EQ(NalSetTxOffloadParameters(handle_, (uint64_t)(uintptr_t)record), 0u);
  EXPECT_EQ(block->NewTxOffloadContext, 0) << "the same record needs no new context";
  record[35] = 0x23;
  ASSERT_EQ(NalSetTxOffloadParameters(handle_, (uint64_t)(uintptr_t)record), 0u);
  EXPECT_EQ(block->NewTxOffloadContext, 1);
}

TEST_F(OneGigQueues, ReceiveAddressesAreSetWithinThePartsTable) {
  struct Case {
    const char *model;
    uint32_t count;  // entries of the part
    uint32_t last;   // the last entry a caller may set
  } cases[] = {{"i350", 32, 23}, {"i210", 16, 15}};
  uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_NE(OpenPort(c.model), nullptr);
    EXPECT_EQ(NalGetReceiveAddressCount(handle_), c.count);
    ASSERT_EQ(NalSetAdapterMacAddress(handle_, c.last, mac), 0u);
    const uint32_t ral = c.last < 16 ? 0x5400 + 8 * c.last : 0x54E0 + 8 * (c.last - 16);
    EXPECT_EQ(Register(ral), 0xAB211B00u);
    EXPECT_EQ(Register(ral + 4), 0x8000EFCDu);
    // The entry past the last: refused, and (on the I210) the registers
    // where a seventeenth entry would be stay untouched.
    EXPECT_EQ(NalSetAdapterMacAddress(handle_, c.last + 1, mac), 1u);
    EXPECT_EQ(Register(0x54E0 + 8 * (c.last + 1 - 16)), 0u);
    Stop();
  }
}

// The membership query reads the entries the part holds: a valid entry with
// the address answers for any queue (the module sets up no pools, so every
// queue falls in pool 0); an entry written invalid, or past the part's
// entries, does not.
TEST_F(OneGigQueues, AnAddressIsInTheTableOnlyWhileAValidEntryHoldsIt) {
  struct Case {
    const char *model;
    uint32_t entry;  // the last entry of the part
  } cases[] = {{"i350", 23}, {"i210", 15}};
  // Byte 0 of an address in the low bits of the query's value.
  constexpr uint64_t kPortAddress = 0x0002'109F'36A0ull;  // A0-36-9F-10-02-00, loaded from the NVM
  constexpr uint64_t kSetAddress = 0xEFCD'AB21'1B00ull;   // 00-1B-21-AB-CD-EF
  uint8_t set[6] = {0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF};
  uint8_t zero[6] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_NE(OpenPort(c.model), nullptr);
    EXPECT_TRUE(NalIsAddressInRarTable(handle_, kPortAddress, 0)) << "entry 0 holds the port's address";
    EXPECT_FALSE(NalIsAddressInRarTable(handle_, kSetAddress, 0));
    ASSERT_EQ(NalSetAdapterMacAddress(handle_, c.entry, set), 0u);
    for (uint32_t queue : {0u, 1u, 7u}) {
      EXPECT_TRUE(NalIsAddressInRarTable(handle_, kSetAddress, queue)) << "queue " << queue;
    }
    EXPECT_FALSE(NalIsAddressInRarTable(handle_, kSetAddress ^ 0x010000000000ull, 0)) << "byte 5 differs";
    EXPECT_FALSE(NalIsAddressInRarTable(handle_, kSetAddress >> 8, 0));
    ASSERT_EQ(NalSetAdapterMacAddress(handle_, c.entry, zero), 0u);
    EXPECT_EQ(Register(c.entry < 16 ? 0x5404 + 8 * c.entry : 0x54E4 + 8 * (c.entry - 16)), 0u)
        << "the cleared entry is no longer valid";
    EXPECT_FALSE(NalIsAddressInRarTable(handle_, kSetAddress, 0));
    EXPECT_FALSE(NalIsAddressInRarTable(handle_, 0, 0)) << "an invalid all-zero entry holds no address";
    // The address in the registers past the part's entries (valid bit set)
    // is not in its table.
    const uint32_t past = c.entry + 1 < 16 ? 0x5400 + 8 * (c.entry + 1) : 0x54E0 + 8 * (c.entry + 1 - 16);
    if (std::string(c.model) == "i210") {
      ASSERT_EQ(NalWriteMacRegister32(handle_, past, 0xAB211B00u), 0u);
      ASSERT_EQ(NalWriteMacRegister32(handle_, past + 4, 0x8000EFCDu), 0u);
      EXPECT_FALSE(NalIsAddressInRarTable(handle_, kSetAddress, 0));
    }
    Stop();
  }
  EXPECT_FALSE(NalIsAddressInRarTable(0x1234, kPortAddress, 0)) << "a bad handle";
}

TEST_F(OneGigQueues, RssSpreadsTheTableOverTheQueuesWithTheVerificationKey) {
  struct Case {
    const char *model;
    uint32_t second_register;  // entries 4-7
  } cases[] = {{"i350", 0x07060504}, {"i210", 0x03020100}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_NE(OpenPort(c.model, {{"registers", {{"0x5000", "0x300"}}}}), nullptr);
    auto setup = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, bool))Slots().NalSetupRss;
    ASSERT_NE(setup, nullptr);
    const uint64_t start = Now();
    ASSERT_EQ(setup(handle_, true), 0u);
    EXPECT_GE(Now() - start, 100000u) << "the table settles before hashing starts";
    EXPECT_EQ(Register(0x5C00), 0x03020100u);
    EXPECT_EQ(Register(0x5C04), c.second_register);
    EXPECT_EQ(Register(0x5C7C), c.second_register) << "entries 124-127";
    EXPECT_EQ(Register(0x5818), 0x330002u);
    EXPECT_EQ(Register(0x5C80), 0xDA565A6Du);
    EXPECT_EQ(Register(0x5CA4), 0xFA01ACBEu);
    EXPECT_EQ(Register(0x5000), 0x2300u);
    ASSERT_EQ(setup(handle_, false), 0u);
    EXPECT_EQ(Register(0x5818), 0u);
    EXPECT_EQ(Register(0x5000), 0x300u);
    Stop();
  }
}

TEST_F(OneGigQueues, TimeStampsUnlatchWhenReadAndTheCheckSeesMissingOnes) {
  ASSERT_NE(OpenPort("i350", {{"registers", {{"0xB614", "0x11"}, {"0xB618", "0x1111"}, {"0xB61C", "0x2222"}}}}),
            nullptr);
  uint64_t stamp = 0;
  ASSERT_EQ(NalGetTxTimestamp(handle_, &stamp), 0u);
  EXPECT_EQ(stamp, 0x0000222200001111ull);
  EXPECT_EQ(Register(0xB614) & 1, 0u) << "reading the high half let the stamp go";
  EXPECT_EQ(NalClearTxTimestamp(handle_), NAL_NO_TIMESTAMP);
  EXPECT_EQ(NalGetRxTimestamp(handle_, &stamp), NAL_NO_TIMESTAMP);
  EXPECT_EQ(NalCheckTimesyncTimestamps(handle_), NAL_REGISTER_TEST_FAILED);
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0xB614, 0x11), 0u);
  EXPECT_EQ(Register(0xB614) & 1, 0u) << "software cannot latch a stamp";
  Stop();
  // Both latched, both non-zero: the check passes, and reads both away.
  ASSERT_NE(OpenPort("i350", {{"registers",
                               {{"0xB614", "0x11"}, {"0xB61C", "0x2222"}, {"0xB620", "0x11"}, {"0xB624", "0x5"}}}}),
            nullptr);
  EXPECT_EQ(NalCheckTimesyncTimestamps(handle_), 0u);
  EXPECT_EQ(NalCheckTimesyncTimestamps(handle_), NAL_REGISTER_TEST_FAILED) << "the check read both stamps away";
  Stop();
  // A clear lets a latched receive stamp go.
  ASSERT_NE(OpenPort("i350", {{"registers", {{"0xB620", "0x11"}}}}), nullptr);
  EXPECT_EQ(NalClearRxTimestamp(handle_), 0u);
  EXPECT_EQ(Register(0xB620) & 1, 0u);
}

TEST_F(OneGigQueues, TheClockPeriodSetsTheIncrement) {
  struct Case {
    uint64_t value;
    int32_t unit;
    uint32_t timinca;
    // clang-format off
  } cases[] = {
      {8, 2, 0x01000002},     // 16 ns in 8 ns steps
      {4000, 1, 0x01000004},  // the same in a finer unit
      {16, 2, 0x01000001},
      {32, 2, 0x01000001},    // slower than the clock: its own period
      {0, 2, 0x01000001},
  };
  // clang-format on
  ASSERT_NE(OpenPort("i210"), nullptr);
  auto set = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, const NAL_TIME_VALUE *))Slots().NalSetTimesyncClockPeriod;
  ASSERT_NE(set, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    const NAL_TIME_VALUE period = {c.value, c.unit};
    ASSERT_EQ(set(handle_, &period), 0u);
    EXPECT_EQ(Register(0xB608), c.timinca);
  }
}

TEST_F(OneGigQueues, BcnIsThe82576s) {
  ASSERT_NE(OpenPort("i350"), nullptr);
  EXPECT_EQ(_NalI8254xSetupBcn(handle_, true), NAL_FEATURE_NOT_SUPPORTED);
  EXPECT_EQ(_NalI8254xSetupBcn(handle_, false), 0u);
  EXPECT_EQ(Register(E1000_CTRL_EXT) & (1u << 29), 0u);
  Stop();
  Controller c;
  c.device = 0x10C9;  // an 82576
  c.ports = 1;
  c.extra = {{"registers", {{"0x35A4", "0x80000004"}, {"0xB200", "0x00000001"}}}};
  Boot(c);
  handle_ = Open(0);
  ASSERT_NE(handle_, 0u);
  ASSERT_EQ(_NalI8254xSetupBcn(handle_, true), 0u);
  EXPECT_EQ(Register(E1000_CTRL_EXT) & (1u << 29), 1u << 29);
  EXPECT_EQ(Register(0x35A4), 0x00000007u);
  EXPECT_EQ(Register(0xB200), 0x88860001u);
  ASSERT_EQ(_NalI8254xSetupBcn(handle_, false), 0u);
  EXPECT_EQ(Register(E1000_CTRL_EXT) & (1u << 29), 0u);
  EXPECT_EQ(Register(0x35A4), 0x00000004u);
}

// Switching the tuple filters off clears each receive filter, keeps only
// bits 17-27 of its interrupt control and clears bits 0-18 of its flex
// control; the registers past the last filter, and every register on a flag
// other than 0 or 1, stay as they were.
TEST_F(OneGigQueues, TupleFiltersOffClearEveryReceiveFilter) {
  Controller c;
  c.ports = 1;
  json registers = json::object();
  for (uint32_t n = 0; n <= 8; n++) {
    char at[3][8];
    std::snprintf(at[0], sizeof at[0], "0x%04X", 0x59E0 + 4 * n);
    std::snprintf(at[1], sizeof at[1], "0x%04X", 0x5A80 + 4 * n);
    std::snprintf(at[2], sizeof at[2], "0x%04X", 0x5AA0 + 4 * n);
    registers[at[0]] = "0x12345678";
    registers[at[1]] = "0xFFFFFFFF";
    registers[at[2]] = "0xFFFFFFFF";
  }
  c.extra = {{"registers", registers}};
  Boot(c);
  handle_ = Open(0);
  ASSERT_NE(handle_, 0u);
  EXPECT_EQ(_NalI8254xSetupTupleFilters(handle_, 2), NAL_INITIALIZATION_FAILED);
  EXPECT_EQ(Register(0x59E0), 0x12345678u);
  ASSERT_EQ(_NalI8254xSetupTupleFilters(handle_, 0), 0u);
  for (uint32_t n = 0; n < 8; n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Register(0x59E0 + 4 * n), 0u);
    EXPECT_EQ(Register(0x5A80 + 4 * n), 0x0FFE0000u);
    EXPECT_EQ(Register(0x5AA0 + 4 * n), 0xFFF80000u);
  }
  // (0x5A80 + 32 is filter 0's flex control.)
  EXPECT_EQ(Register(0x59E0 + 32), 0x12345678u);
  EXPECT_EQ(Register(0x5AA0 + 32), 0xFFFFFFFFu);
}

// Port 1 of an I350 sees its own part of the cache: 768 dwords further on,
// through the page the slot selects.
TEST_F(OneGigQueues, TheDescriptorCacheIsReadThroughItsPagedWindows) {
  Controller c;
  c.ports = 2;
  Boot(c);
  handle_ = Open(1);
  ASSERT_NE(handle_, 0u);
  EXPECT_EQ(NalGetDescriptorCacheSize(handle_), 8u * 384 + 8u * 256);
  uint32_t start = 0, end = 0;
  ASSERT_EQ(NalGetDescriptorCacheRange(handle_, 0, &start, &end), 0u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 512u);
  ASSERT_EQ(NalGetDescriptorCacheRange(handle_, 1, &start, &end), 0u);
  EXPECT_EQ(start, 512u);
  EXPECT_EQ(end, 1280u);
  // Fill two dwords by hand: receive dword 778 (page 0) and transmit dword
  // 1068 (page 1, 44 into it).
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x25FC, 0), 0u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x6000 + 4 * 778, 0xCAFE0001), 0u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x35FC, 1), 0u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x7000 + 4 * 44, 0xCAFE0002), 0u);
  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x35FC, 0), 0u);
  uint32_t value = 0;
  ASSERT_EQ(_NalI8254xReadInternalMemoryByAddress(handle_, 10, &value), 0u);
  EXPECT_EQ(value, 0xCAFE0001u);
  ASSERT_EQ(_NalI8254xReadInternalMemoryByAddress(handle_, 512 + 300, &value), 0u);
  EXPECT_EQ(value, 0xCAFE0002u);
  EXPECT_EQ(Register(0x35FC), 1u) << "the slot selected the transmit page";
  EXPECT_EQ(_NalI8254xReadInternalMemoryByAddress(handle_, 1280, &value), 1u);
}

}  // namespace
}  // namespace onegigtest
