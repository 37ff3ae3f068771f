// Generic device functions of the data path: the transmit-buffer pool's
// allocation against the simulated firmware's DMA memory (with allocations
// that fail), usable buffers per queue, descriptor copies and their log
// lines, and the offload defaults with the IPsec rows.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/naldevice_generic.h"
#include "tests/support/test_adapter.h"

namespace {

// Each test sets up simulated firmware, an adapter record or both, calls the functions under test,
// and reads results from return values, the record or the firmware's log. The driver slots take
// plain functions, so what those answer is held in file-level variables that a test sets before
// its call. The IPsec tests also pass input through an environment variable, which outlives a test
// and is therefore removed at its end. The handle 0x1234 stands for one that belongs to no
// adapter.
constexpr uint32_t kMaskDma = 0x200000;
constexpr uint32_t kMaskDescriptor = 0x20;

// A machine with one plain PCI function whose DMA allocations fail from the
// (granted + 1)th on; 0 granted = none fails.
nlohmann::json MachineGranting(uint32_t granted, uint32_t requested) {
  nlohmann::json machine = testsupport::TestFirmware::EmptyMachine();
  machine["functions"].push_back(sim::bench::Function("0000:01:00.0", "pci", 0x8086, 0x1533, 0x8086, 0, 0));
  if (granted != 0) {
    machine["faults"] = nlohmann::json::array();
    // One fault per allocation number, so everything after the granted ones fails: granted 20 of
    // 32 gives faults for the 21st to the 32nd, twelve in all.
    for (uint32_t nth = granted + 1; nth <= requested; nth++) {
      machine["faults"].push_back({{"kind", "alloc-fail"}, {"nth", nth}, {"memory", "dma"}});
    }
  }
  return machine;
}

// The cases with 8 and 7 granted stand on both sides of the limit: 8 buffers stay in the pool
// under a "partially allocated" status, while 7 end as a failure with no entries and a count of 0.
TEST(TransmitPool, AllocationKeepsAPartialPoolOfEightOrMore) {
  struct Case {
    const char *name;
    uint32_t granted;  // 0: all of them
    NAL_STATUS expected;
    uint32_t count;
    bool partial_message;
  };
  // clang-format off
  const Case cases[] = {
      {"every buffer", 0, 0u, 32, false},
      {"twenty of them", 20, NAL_RESOURCE_PARTIALLY_ALLOCATED, 20, true},
      {"eight of them", 8, NAL_RESOURCE_PARTIALLY_ALLOCATED, 8, true},
      {"seven of them", 7, NAL_RESOURCE_ALLOCATION_FAILED, 0, false},
      {"five of them", 5, NAL_RESOURCE_ALLOCATION_FAILED, 0, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case keeps the faults and log lines of one case out of the next. The
    // 32 has to match the count requested below, or allocations past the last fault would succeed.
    testsupport::TestFirmware firmware(MachineGranting(c.granted, 32), kMaskDma);
    ASSERT_TRUE(firmware.ok()) << firmware.error();
    testsupport::TestAdapter adapter(16);
    // The address has to name the function that MachineGranting adds, 0000:01:00.0.
    ASSERT_TRUE(adapter.BindToFunction(NalMakeLocationAddress(0, 1, 0, 0)));
    NAL_ADAPTER_STRUCTURE *a = adapter.record();
    EXPECT_EQ(_NalAllocateTransmitBuffers(a, 32, 2048, 64), c.expected);
    const NAL_TRANSMIT_BUFFER_POOL &pool = a->TransmitBufferPool;
    EXPECT_EQ(pool.EntryCount, c.count);
    EXPECT_EQ(pool.Entries == nullptr, c.count == 0);
    // No buffer has been handed out yet, so the free count equals the number of entries.
    EXPECT_EQ(_NalGetFreeTransmitBufferCount(a), c.count);
    for (uint32_t i = 0; i < pool.EntryCount; i++) {
      // A fatal check, because the address is turned into a pointer and read a few lines below.
      ASSERT_NE(pool.Entries[i].VirtualAddress, 0u);
      EXPECT_NE(pool.Entries[i].PhysicalAddress, 0u);
      EXPECT_EQ(pool.Entries[i].VirtualAddress % 64, 0u) << "entry " << i;
      const uint8_t *bytes = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(pool.Entries[i].VirtualAddress));
      // The whole 2048 bytes of a buffer must be zero, not just its start.
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 2048), std::vector<uint8_t>(2048, 0)) << "entry " << i;
    }
    // Entries is null for a failed pool, so its elements may be looked at only when something was
    // kept.
    if (c.count != 0) {
      EXPECT_EQ(pool.BufferSize, 2048u);
      EXPECT_NE(pool.Entries[0].PhysicalAddress, pool.Entries[1].PhysicalAddress);
    }
    std::vector<std::string> log = firmware.LogMessages();
    const std::string partial = "_NalAllocateTransmitBuffers: Buffer allocation partially failed. Only allocated " +
                                std::to_string(c.count) + " buffers";
    EXPECT_EQ(std::count(log.begin(), log.end(), partial), c.partial_message ? 1 : 0);
    // The failure line appears once per call, however many allocations are set to fail; with 20
    // granted the log holds both this line and the partial one.
    EXPECT_EQ(std::count(log.begin(), log.end(), "_NalAllocateTransmitBuffers: Buffer allocation Failed"),
              c.granted != 0 ? 1 : 0);
    // Freeing succeeds for the failed cases too, where the pool has no entries.
    EXPECT_EQ(_NalFreeTransmitBuffers(a), 0u);
    EXPECT_EQ(a->TransmitBufferPool.Entries, nullptr);
    EXPECT_EQ(a->TransmitBufferPool.EntryCount, 0u);
  }
}

uint32_t g_descriptors = 0;
NAL_STATUS g_descriptor_status = 0;
uint32_t g_descriptor_queue = 0;

// The count is written even when the status is a failure, so the test can tell whether a failed
// slot's number leaks through to the caller.
NAL_STATUS DescriptorsOnQueue(NAL_ADAPTER_HANDLE, uint32_t queue, uint32_t *count) {
  g_descriptor_queue = queue;
  *count = g_descriptors;
  return g_descriptor_status;
}

TEST(TransmitPool, UsableBuffersAreTheSmallerOfFreeDescriptorsAndFreeBuffers) {
  testsupport::TestFirmware firmware;
  testsupport::TestAdapter adapter(16);
  NAL_TRANSMIT_BUFFER_ENTRY entries[16] = {};
  // Three of the sixteen entries are marked as taken, which leaves 13 free: 7 descriptors limit
  // the result to 7, and 20 descriptors limit it to 13.
  for (uint32_t i = 0; i < 3; i++) entries[i] = {0, 0, 1, 1};
  adapter.record()->TransmitBufferPool.Entries = entries;
  adapter.record()->TransmitBufferPool.EntryCount = 16;
  struct Case {
    const char *name;
    bool slot;
    uint32_t descriptors;
    NAL_STATUS slot_status;
    NAL_STATUS expected;
    uint32_t usable;
  };
  // clang-format off
  const Case cases[] = {
      {"fewer descriptors than buffers", true, 7, 0u, 0u, 7},
      {"fewer buffers than descriptors", true, 20, 0u, 0u, 13},
      {"the queue's count fails", true, 20, NAL_INVALID_MAC_REGISTER, NAL_INVALID_MAC_REGISTER, 99},
      {"no slot", false, 0, 0u, NAL_NOT_IMPLEMENTED, 99},
  };
  // clang-format on
  for (const Case &c : cases) {
    adapter.slots()._NalGetTransmitDescriptorCountOnQueue = c.slot ? DescriptorsOnQueue : nullptr;
    g_descriptors = c.descriptors;
    g_descriptor_status = c.slot_status;
    // 99 is a marker: a failing slot or a missing one must leave the caller's variable as it was.
    uint32_t usable = 99;
    EXPECT_EQ(_NalGetUsableTransmitBufferCount(adapter.handle(), 2, &usable), c.expected) << c.name;
    EXPECT_EQ(usable, c.usable) << c.name;
  }
  // The slot must receive the queue number the caller passed.
  EXPECT_EQ(g_descriptor_queue, 2u);
  // The last case left the slot null, so this status shows that the output pointer is checked
  // before the slot is.
  EXPECT_EQ(_NalGetUsableTransmitBufferCount(adapter.handle(), 2, nullptr), NAL_INVALID_PARAMETER);
  uint32_t count = 99;
  EXPECT_EQ(_NalGetUsableTransmitBufferCount(0x1234, 2, &count), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalGetTransmitDescriptorCountOnQueue(0x1234, 2, &count), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(count, 0u) << "a bad handle has no descriptors";
  // The entries are a local array that is destroyed before the adapter, so the record has to let
  // go of them first.
  adapter.record()->TransmitBufferPool.Entries = nullptr;
  adapter.record()->TransmitBufferPool.EntryCount = 0;
}

// ---- Descriptors --------------------------------------------------------------------

TEST(Descriptors, ReadAndPutCopyTheTypesSizeUnlessUsedInPlace) {
  struct Case {
    uint32_t type;
    uint8_t in_place;
    size_t bytes;  // copied; 0 = the ring is used in place
  };
  // Types 0 and 3 copy 16 bytes, types 4 and 9 copy 32. Only an in-place value of exactly 1 avoids
  // the copy; the last case passes 2 and still gets its 32 bytes.
  const Case cases[] = {{0, 0, 16}, {3, 0, 16}, {4, 0, 32}, {9, 0, 32}, {0, 1, 0}, {4, 1, 0}, {4, 2, 32}};
  for (const Case &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", in place " + std::to_string(c.in_place));
    // The buffers are 16 bytes longer than the largest copy, and each has its own pattern, so a
    // copy that runs too far shows up in the tail.
    std::vector<uint8_t> ring(48), local(48, 0xEE), source(48, 0x5A);
    for (size_t i = 0; i < ring.size(); i++) ring[i] = static_cast<uint8_t>(i + 1);
    const std::vector<uint8_t> original = ring;
    void *read = _NalGetDescriptorForRead(ring.data(), local.data(), c.type, c.in_place);
    if (c.bytes == 0) {
      EXPECT_EQ(read, ring.data());
      EXPECT_EQ(local, std::vector<uint8_t>(48, 0xEE));
    } else {
      EXPECT_EQ(read, local.data());
      // For type 0, bytes 0 to 15 come from the ring and bytes 16 to 47 keep the 0xEE filler.
      for (size_t i = 0; i < local.size(); i++) EXPECT_EQ(local[i], i < c.bytes ? ring[i] : 0xEE) << "byte " << i;
    }
    // The return value tells the two ways apart: 1 when the ring is used in place and nothing is
    // written, 0 when the source was copied.
    EXPECT_EQ(_NalPutDescriptor(ring.data(), source.data(), c.type, c.in_place), c.bytes == 0 ? 1 : 0);
    for (size_t i = 0; i < ring.size(); i++) EXPECT_EQ(ring[i], i < c.bytes ? 0x5A : original[i]) << "byte " << i;
  }
  uint8_t ring[32] = {};
  // Without a local buffer or a source there is nothing to copy: the read answers null and the put
  // answers 0.
  EXPECT_EQ(_NalGetDescriptorForRead(ring, nullptr, 0, 0), nullptr);
  EXPECT_EQ(_NalPutDescriptor(ring, nullptr, 0, 0), 0);
}

TEST(Descriptors, PrintLogsTheDwordsInAscendingOrder) {
  testsupport::TestFirmware firmware(kMaskDescriptor);
  uint32_t dwords[8];
  // Dword i repeats the digit i + 1, so each logged value shows which index it was read from.
  for (uint32_t i = 0; i < 8; i++) dwords[i] = 0x11111111u * (i + 1);
  _NalPrintDescriptor(dwords, 2);
  _NalPrintDescriptor(dwords, 5);
  // A null descriptor logs nothing; the comparison below covers the whole log and has no line for
  // it.
  _NalPrintDescriptor(nullptr, 5);
  EXPECT_EQ(firmware.LogMessages(), (std::vector<std::string>{
                                        " LowPart.LowDword:\t11111111 LowPart.HighDword:\t22222222",
                                        " HighPart.LowDword:\t33333333 HighPart.HighDword:\t44444444",
                                        " PartOne.LowDword:\t11111111 LowPart.HighDword:\t22222222",
                                        " PartTwo.LowDword:\t33333333 HighPart.HighDword:\t44444444",
                                        " PartThree.LowDword:\t55555555 PartThree.HighDword:\t66666666",
                                        " PartFour.LowDword:\t77777777 PartFour.HighDword:\t88888888",
                                    }));
}

// ---- Offload defaults and IPsec -------------------------------------------------------

uint32_t g_max_rows = 0;
uint32_t MaxRows(NAL_ADAPTER_HANDLE) { return g_max_rows; }

class IpSec : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set again for every test, since one of them changes it to 0 and the variable outlives the
    // fixture.
    g_max_rows = 4;
    adapter_.slots().NalGetMaxIpSecSaCount = MaxRows;
  }
  NAL_ADAPTER_HANDLE h() { return adapter_.handle(); }
  NAL_ADAPTER_STRUCTURE *a() { return adapter_.record(); }
  // Usable only after a call has stored a table, because Rows is null until then.
  const NAL_IPSEC_SA_ROW &row(uint32_t i) {
    return static_cast<const NAL_IPSEC_SA_ROW *>(a()->IpSecConfiguration.Rows)[i];
  }
  // Declared before the adapter, so it is constructed first and destroyed last.
  testsupport::TestFirmware firmware_;
  testsupport::TestAdapter adapter_{16};
};

// The test association's key pattern and salt come from the setting.
void SetTestAssociation(const char *value) {
  // Null removes the variable, which is a different case from setting it to an empty string.
  if (value) {
    setenv("TESSALINE_IPSEC_TEST_ASSOCIATION", value, 1);
  } else {
    unsetenv("TESSALINE_IPSEC_TEST_ASSOCIATION");
  }
}

TEST_F(IpSec, DefaultStoresATestAssociationWithTheSettingsKeyAndSalt) {
  SetTestAssociation("0x0A0B0C0D:0x13572468");
  ASSERT_EQ(_NalSetDefaultIpSecConfiguration(h()), 0u);
  // A reference into the record, so the checks after the second call see the new state.
  const NAL_IPSEC_CONFIGURATION &header = a()->IpSecConfiguration;
  ASSERT_NE(header.Rows, nullptr);
  EXPECT_EQ(a()->IpSecRowCount, 4u);
  EXPECT_EQ(header.Setting, 1);
  EXPECT_EQ(header.CurrentRow, 0);
  EXPECT_EQ(std::vector<uint8_t>(header.Settings, header.Settings + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
  // The 32-bit key value is stored lowest byte first and repeated four times to fill 16 bytes.
  const uint8_t key[16] = {0x0D, 0x0C, 0x0B, 0x0A, 0x0D, 0x0C, 0x0B, 0x0A,
                           0x0D, 0x0C, 0x0B, 0x0A, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(std::memcmp(row(0).Key, key, 16), 0);
  EXPECT_EQ(row(0).Salt, 0x13572468u);
  EXPECT_EQ(row(0).Fields[0], 0xFFFFFFFFu);
  EXPECT_EQ(row(0).Fields[1], 1u);
  EXPECT_EQ(row(0).Fields[2], 0u);
  // The checks above cover 32 bytes: 16 of key, 4 of salt and three fields of 4. The other 24
  // complete the 56-byte row.
  const uint8_t *rest = reinterpret_cast<const uint8_t *>(&row(0)) + 32;
  EXPECT_EQ(std::vector<uint8_t>(rest, rest + 24), std::vector<uint8_t>(24, 0)) << "both u8 fields and the tail are 0";
  for (uint32_t i = 1; i < 4; i++) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&row(i));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 56), std::vector<uint8_t>(56, 0)) << "row " << i;
  }
  // Another key (decimal salt) replaces the first row in the same table.
  void *table = header.Rows;
  SetTestAssociation("0x01020304:7");
  ASSERT_EQ(_NalSetDefaultIpSecConfiguration(h()), 0u);
  EXPECT_EQ(header.Rows, table);
  EXPECT_EQ(row(0).Key[0], 0x04);
  EXPECT_EQ(row(0).Salt, 7u);
  SetTestAssociation(nullptr);
}

// Without a usable setting nothing is stored and the step answers "Not
// Implemented"; an adapter without associations needs no setting.
TEST_F(IpSec, DefaultWithoutTheSettingOrWithoutAssociationsStoresNothing) {
  // The setting needs exactly two numbers around one colon, without sign or space, each within 32
  // bits; 0x100000000 is one too large. The cast gives the list a single element type.
  for (const char *value : {(const char *)nullptr, "", "0x1234", "0x1:0x2:0x3", "0x1:", ":0x2", "0x1:-2",
                            "0x100000000:1", "0x1: 2", "key:salt"}) {
    SCOPED_TRACE(value ? value : "(none)");
    SetTestAssociation(value);
    EXPECT_EQ(_NalSetDefaultIpSecConfiguration(h()), NAL_NOT_IMPLEMENTED);
    EXPECT_EQ(a()->IpSecConfiguration.Rows, nullptr);
    EXPECT_EQ(a()->IpSecConfiguration.Setting, 0);
  }
  // Even a valid setting stores nothing when the adapter reports room for 0 associations, and the
  // call still succeeds.
  SetTestAssociation("1:2");
  g_max_rows = 0;
  EXPECT_EQ(_NalSetDefaultIpSecConfiguration(h()), 0u);
  EXPECT_EQ(a()->IpSecConfiguration.Rows, nullptr);
  EXPECT_EQ(a()->IpSecConfiguration.Setting, 0);
  EXPECT_EQ(_NalSetDefaultIpSecConfiguration(0x1234), NAL_INVALID_ADAPTER_HANDLE);
  SetTestAssociation(nullptr);
}

TEST_F(IpSec, ConfigurationCopiesTheCallersRowsIntoTheAdaptersTable) {
  NAL_IPSEC_SA_ROW rows[4] = {};
  // The salts 0x100 to 0x103 number the rows, so a later read shows which one was copied.
  for (uint32_t i = 0; i < 4; i++) rows[i].Salt = 0x100 + i;
  NAL_IPSEC_CONFIGURATION header{};
  header.Rows = rows;
  header.Setting = 9;
  header.CurrentRow = 1;
  ASSERT_EQ(NalSetIpSecConfiguration(h(), &header), 0u);
  void *table = a()->IpSecConfiguration.Rows;
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table, static_cast<void *>(rows)) << "the adapter keeps its own rows";
  // Changing the caller's array after the call must not reach the adapter's table.
  rows[2].Salt = 0xDEAD;
  EXPECT_EQ(row(2).Salt, 0x102u);
  EXPECT_EQ(a()->IpSecConfiguration.Setting, 9);

  // A header without rows changes the settings and keeps the rows.
  header.Rows = nullptr;
  header.Setting = 3;
  ASSERT_EQ(NalSetIpSecConfiguration(h(), &header), 0u);
  EXPECT_EQ(a()->IpSecConfiguration.Rows, table);
  EXPECT_EQ(a()->IpSecConfiguration.Setting, 3);
  EXPECT_EQ(row(3).Salt, 0x103u);

  NAL_IPSEC_SA_ROW out{};
  EXPECT_EQ(_NalGetCurrentIpSecRow(h(), &out), 1);
  EXPECT_EQ(out.Salt, 0x101u);
  // Selecting a row also copies it out, here row 3 with salt 0x103.
  EXPECT_EQ(_NalSetCurrentIpSecRow(h(), 3, &out), 0u);
  EXPECT_EQ(out.Salt, 0x103u);
  EXPECT_EQ(a()->IpSecConfiguration.CurrentRow, 3);
  // Cleared so that a copy made by the calls below would show; row 0 holds 0x100.
  out.Salt = 0;
  EXPECT_EQ(_NalSetCurrentIpSecRow(h(), 4, &out), NAL_INVALID_PARAMETER) << "past the table";
  EXPECT_EQ(a()->IpSecConfiguration.CurrentRow, 3);
  // The output is optional: null just selects the row.
  EXPECT_EQ(_NalSetCurrentIpSecRow(h(), 0, nullptr), 0u);
  EXPECT_EQ(_NalSetCurrentIpSecRow(0x1234, 0, &out), 0u);
  EXPECT_EQ(out.Salt, 0u) << "nothing copied for a bad handle";

  EXPECT_EQ(NalSetIpSecConfiguration(h(), nullptr), NAL_INVALID_PARAMETER);
  EXPECT_EQ(NalSetIpSecConfiguration(0x1234, &header), NAL_INVALID_PARAMETER);
}

TEST(OffloadDefaults, TsoSettingAndTransmitOffloadParameters) {
  testsupport::TestFirmware firmware;
  testsupport::TestAdapter adapter(16);
  NAL_ADAPTER_STRUCTURE *a = adapter.record();
  EXPECT_EQ(_NalSetDefaultTsoConfiguration(adapter.handle()), 0u);
  EXPECT_EQ(a->TsoSetting, 560u);
  const uint32_t setting = 9000;
  EXPECT_EQ(_NalSetTsoSetting(adapter.handle(), &setting), 0u);
  EXPECT_EQ(a->TsoSetting, 9000u);
  EXPECT_EQ(_NalSetTsoSetting(adapter.handle(), nullptr), NAL_INVALID_PARAMETER);
  // The TSO calls answer a bad handle with "invalid parameter", unlike the parameter read at the
  // end, which has a status of its own for it.
  EXPECT_EQ(_NalSetTsoSetting(0x1234, &setting), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalSetDefaultTsoConfiguration(0x1234), NAL_INVALID_PARAMETER);

  // The values run from 0xC0 to 0xE3 and so never equal the 0xEE filler that marks the four bytes
  // past the 36 copied.
  for (uint8_t i = 0; i < 36; i++) a->TransmitOffloadParameters[i] = static_cast<uint8_t>(0xC0 + i);
  uint8_t out[40];
  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(_NalGetTxOffloadParameters(adapter.handle(), out), 0u);
  for (uint8_t i = 0; i < 40; i++) EXPECT_EQ(out[i], i < 36 ? 0xC0 + i : 0xEE) << "byte " << int(i);
  EXPECT_EQ(_NalGetTxOffloadParameters(0x1234, out), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(_NalGetTxOffloadParameters(adapter.handle(), nullptr), NAL_INVALID_PARAMETER);
}

}  // namespace
