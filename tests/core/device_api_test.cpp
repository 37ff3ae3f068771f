// The device API's wrapper rule over an adapter whose slots are test
// operations on an in-memory NVM: handle first, then pointers and counts, then
// the slot; the NVM traces under mask 0x40000; the MAC-address fallbacks and
// the composite operations.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_adapter.h"
#include "src/adapter_i.h"

namespace {

using testsupport::TestAdapter;
using testsupport::TestFirmware;

// Fixes the statuses and the trace text of the device API. NvmCases lists the NVM operations as
// rows, and the first three tests run the rows on new TestAdapters with the handle closed, an
// argument missing or the slot emptied; later tests fill slots and look at the arguments and
// results that pass through. The firmware runs with this mask so that traces reach a log, which
// FinishLog closes and strips for comparison. The last two groups use firmware without the mask
// and check stored words, call counts and returned statuses instead.
constexpr uint32_t kNvmMask = 0x40000;

// One NVM operation of the device API, as a table row.
struct WrapperCase {
  // Labels a failing check. It differs from slot where one operation has two rows, one for a zero
  // count and one for a null buffer.
  const char *name;
  const char *slot;                                           // the slot it calls
  std::function<NAL_STATUS(NAL_ADAPTER_HANDLE)> call;         // well-formed arguments
  std::function<NAL_STATUS(NAL_ADAPTER_HANDLE)> bad_pointer;  // NULL output or count 0; empty if none
  std::function<void(NAL_ADAPTER_FUNCTIONS &)> empty_slot;
  const char *empty_trace;  // the failure line for an empty slot, or ""
};

// Shared targets for the row lambdas, which receive nothing but a handle. The row tests look only
// at statuses, so what lands here is not checked. The 16 words of g_buffer match the count of 16
// in the well-formed calls and must not be fewer.
uint16_t g_word;
uint16_t g_buffer[16];
uint32_t g_size;

// Row order matters: the empty-slot test joins the failure lines in this order and compares the
// result with the log. Failure lines for single words print the index in decimal, so a read of
// 0x2F appears as word 47, while buffer lines print the offset in hex.
std::vector<WrapperCase> NvmCases() {
  return {
      {"NalGetEepromSize", "NalGetEepromSize", [](NAL_ADAPTER_HANDLE h) { return NalGetEepromSize(h, &g_size); },
       [](NAL_ADAPTER_HANDLE h) { return NalGetEepromSize(h, nullptr); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalGetEepromSize = nullptr; }, ""},
      {"NalReadEeprom16", "NalReadEeprom16", [](NAL_ADAPTER_HANDLE h) { return NalReadEeprom16(h, 0x2F, &g_word); },
       [](NAL_ADAPTER_HANDLE h) { return NalReadEeprom16(h, 0x2F, nullptr); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalReadEeprom16 = nullptr; },
       "Read from word 47 failed code c86a0003 Not Implemented\n"},
      {"NalReadEepromBuffer16 count 0", "NalReadEepromBuffer16",
       [](NAL_ADAPTER_HANDLE h) { return NalReadEepromBuffer16(h, 0x40, 16, g_buffer); },
       [](NAL_ADAPTER_HANDLE h) { return NalReadEepromBuffer16(h, 0x40, 0, g_buffer); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalReadEepromBuffer16 = nullptr; },
       "Read from offset 0x0040 failed code c86a0003 Not Implemented"},
      {"NalReadEepromBuffer16 NULL", "NalReadEepromBuffer16",
       [](NAL_ADAPTER_HANDLE h) { return NalReadEepromBuffer16(h, 0x40, 16, g_buffer); },
       [](NAL_ADAPTER_HANDLE h) { return NalReadEepromBuffer16(h, 0x40, 16, nullptr); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalReadEepromBuffer16 = nullptr; },
       "Read from offset 0x0040 failed code c86a0003 Not Implemented"},
      {"NalWriteEeprom16", "NalWriteEeprom16", [](NAL_ADAPTER_HANDLE h) { return NalWriteEeprom16(h, 47, 0xABCD); },
       nullptr, [](NAL_ADAPTER_FUNCTIONS &s) { s.NalWriteEeprom16 = nullptr; },
       "Write to word 47 failed code c86a0003 Not Implemented\n"},
      {"NalWriteEepromBuffer16 count 0", "NalWriteEepromBuffer16",
       [](NAL_ADAPTER_HANDLE h) { return NalWriteEepromBuffer16(h, 0x40, 16, g_buffer); },
       [](NAL_ADAPTER_HANDLE h) { return NalWriteEepromBuffer16(h, 0x40, 0, g_buffer); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalWriteEepromBuffer16 = nullptr; },
       "Write buffer from offset 0x0040 failed code c86a0003 Not Implemented"},
      {"NalWriteEepromBuffer16 NULL", "NalWriteEepromBuffer16",
       [](NAL_ADAPTER_HANDLE h) { return NalWriteEepromBuffer16(h, 0x40, 16, g_buffer); },
       [](NAL_ADAPTER_HANDLE h) { return NalWriteEepromBuffer16(h, 0x40, 16, nullptr); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalWriteEepromBuffer16 = nullptr; },
       "Write buffer from offset 0x0040 failed code c86a0003 Not Implemented"},
      {"NalUpdateEepromChecksum", "NalUpdateEepromChecksum",
       [](NAL_ADAPTER_HANDLE h) { return NalUpdateEepromChecksum(h); }, nullptr,
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalUpdateEepromChecksum = nullptr; }, ""},
      {"NalReadAdapterMacAddress", "NalReadAdapterMacAddress",
       [](NAL_ADAPTER_HANDLE h) {
         static uint8_t mac[6];
         return NalReadAdapterMacAddress(h, mac);
       },
       [](NAL_ADAPTER_HANDLE h) { return NalReadAdapterMacAddress(h, nullptr); },
       [](NAL_ADAPTER_FUNCTIONS &s) { s.NalReadAdapterMacAddress = nullptr; }, ""},
  };
}

class DeviceApi : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on firmware that
  // did not start.
  void SetUp() override { ASSERT_TRUE(firmware_.ok()) << firmware_.error(); }
  // The log's runtime messages as written, prefixes removed: a failure line
  // without a line end runs on into the next message.
  std::string FinishLog() {
    // Stopping comes first so that the closing line is in the log too. Tests call this last, once
    // their API calls are done.
    firmware_.Stop();
    std::stringstream in(firmware_.Log());
    std::string line, text;
    while (std::getline(in, line)) {
      // Finding the text at position 0 means that the line starts with it. A closing line that was
      // glued to an unterminated message does not start its line, so it survives here and has to
      // be part of the expected text.
      if (line.rfind("-------------", 0) == 0 || line.rfind("ffffffff: ", 0) == 0) continue;
      text += line + "\n";
    }
    // The prefix is eight hex digits, five decimal digits and their colons. It is removed wherever
    // it stands, because a message that ran on leaves the next prefix in the middle of a line.
    return std::regex_replace(text, std::regex("[0-9a-f]{8}:[0-9]{5}: "), "");
  }
  TestFirmware firmware_{kNvmMask};
};

TEST_F(DeviceApi, ReleasedHandleAnswersInvalidHandleAndLogsNothing) {
  for (const WrapperCase &c : NvmCases()) {
    TestAdapter adapter(0x100);
    // Copied before the close, so that the call below gets a value that was valid once and no
    // longer is.
    NAL_ADAPTER_HANDLE handle = adapter.handle();
    adapter.Close();
    EXPECT_EQ(c.call(handle), NAL_INVALID_ADAPTER_HANDLE) << c.name;
  }
  // An empty log shows that the handle is rejected before any tracing, even for rows with a
  // failure line of their own.
  EXPECT_EQ(FinishLog(), "");
}

TEST_F(DeviceApi, MissingPointerOrCountAnswersOneWithoutCallingTheSlot) {
  for (const WrapperCase &c : NvmCases()) {
    // An empty std::function converts to false. The single-word write and the checksum update have
    // no pointer or count to get wrong.
    if (!c.bad_pointer) continue;
    TestAdapter adapter(0x100);
    EXPECT_EQ(c.bad_pointer(adapter.handle()), 1u) << c.name;
    EXPECT_EQ(adapter.calls(c.slot), 0u) << c.name;
  }
  EXPECT_EQ(FinishLog(), "") << "the parameter check traces nothing";
}

TEST_F(DeviceApi, EmptySlotAnswersNotImplementedAndTracesTheFailure) {
  std::string expected;
  for (const WrapperCase &c : NvmCases()) {
    // A new adapter for each row keeps a slot emptied by one row from affecting the next.
    TestAdapter adapter(0x100);
    c.empty_slot(adapter.slots());
    EXPECT_EQ(c.call(adapter.handle()), NAL_NOT_IMPLEMENTED) << c.name;
    expected += c.empty_trace;
  }
  // The unterminated lines run on, the last one into the log's closing line.
  EXPECT_EQ(FinishLog(), expected + "-------------Closing debuglog file-------------\n");
}

TEST_F(DeviceApi, FilledSlotGetsTheArgumentsInOrderAndItsResultIsReturned) {
  TestAdapter adapter(0x100);
  NAL_ADAPTER_HANDLE h = adapter.handle();
  // Each word holds 0x1000 plus its own index, so a value tells where it was read: word 0x2F gives
  // 0x102F.
  for (uint32_t i = 0; i < 0x100; i++) adapter.nvm()[i] = static_cast<uint16_t>(0x1000 + i);

  uint32_t size = 0;
  EXPECT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, 0x100u);

  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x2F, &word), 0u);
  EXPECT_EQ(word, 0x102F);

  uint16_t buffer[4] = {};
  EXPECT_EQ(NalReadEepromBuffer16(h, 0x40, 4, buffer), 0u);
  EXPECT_EQ(buffer[0], 0x1040);
  // The fourth word from 0x40 is word 0x43. Checking both ends shows that the offset and the count
  // arrived in the right places.
  EXPECT_EQ(buffer[3], 0x1043);

  EXPECT_EQ(NalWriteEeprom16(h, 47, 0xABCD), 0u);
  EXPECT_EQ(adapter.nvm()[47], 0xABCD);
  const uint16_t image[3] = {1, 2, 3};
  EXPECT_EQ(NalWriteEepromBuffer16(h, 0x80, 3, image), 0u);
  EXPECT_EQ(adapter.nvm()[0x82], 3);

  // The failure is tied to word 64, and the slot's status must come back unchanged.
  adapter.FailRead(64, NAL_TIMEOUT_ERROR);
  EXPECT_EQ(NalReadEeprom16(h, 64, &word), NAL_TIMEOUT_ERROR);
  adapter.FailWrite(0x90, NAL_EEPROM_WRITE_FAILED);
  EXPECT_EQ(NalWriteEeprom16(h, 0x90, 1), NAL_EEPROM_WRITE_FAILED);
  adapter.SetChecksumStatus(NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_AQ_COMMAND_FAILED);

  // Six lines for nine calls: the size query and the checksum update trace nothing, not even when
  // the update fails. Successful reads print the index in hex and failures print it in decimal, so
  // word 0x90 appears as 144. The text is compared byte for byte, spelling included.
  EXPECT_EQ(FinishLog(),
            "Read 0x102f from word 0x002f\n"
            "Read 0004 words from offset 0x0040\n"
            "Wrote 0xabcd to word 47\n"
            "Writen buffer of 0003 words from offset 0x0080\n"
            "Read from word 64 failed code c86a0004 Timeout Error\n"
            "Write to word 144 failed code c86a200c EEPROM write failure\n");
}

TEST_F(DeviceApi, AFailureWithoutATextStillTracesReadably) {
  TestAdapter adapter(0x100);
  // A status without a text of its own. The trace still has to print a readable line, so the code
  // appears twice, in lower case as the code and in upper case inside the substitute text.
  adapter.FailRead(3, 0xC86A2F05u);
  uint16_t word = 0;
  EXPECT_EQ(NalReadEeprom16(adapter.handle(), 3, &word), 0xC86A2F05u);
  EXPECT_EQ(FinishLog(), "Read from word 3 failed code c86a2f05 Unknown status 0xC86A2F05\n");
}

TEST_F(DeviceApi, ETrackIdTraces) {
  TestAdapter adapter(0x100);
  uint32_t etrack = 0;
  // The null pointer is rejected without a trace, so the log below starts with the line for the
  // empty slot in the next call.
  EXPECT_EQ(NalReadETrackId(adapter.handle(), nullptr), 1u);
  EXPECT_EQ(NalReadETrackId(adapter.handle(), &etrack), NAL_NOT_IMPLEMENTED);
  adapter.slots().NalReadETrackId = [](NAL_ADAPTER_HANDLE, uint32_t *value) -> NAL_STATUS {
    *value = 0x80001234u;
    return 0;
  };
  EXPECT_EQ(NalReadETrackId(adapter.handle(), &etrack), 0u);
  EXPECT_EQ(etrack, 0x80001234u);
  EXPECT_EQ(FinishLog(),
            "Read ETrackId failed code c86a0003 Not Implemented\n"
            "Read ETrackId: 0x80001234\n");
}

// ---- MAC-address fallbacks ------------------------------------------------

class MacFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
    // Each word holds two address bytes, the lower one first: 0x1100 stands for 00 11, and the
    // three words together give 00:11:22:33:44:55.
    adapter_.nvm()[0] = 0x1100;
    adapter_.nvm()[1] = 0x3322;
    adapter_.nvm()[2] = 0x5544;
  }
  // Declared before the adapter so that it is constructed first and destroyed last. The adapter
  // lives within the firmware's lifetime.
  TestFirmware firmware_;
  TestAdapter adapter_{0x40};
};

TEST_F(MacFallback, ReadBuildsTheAddressFromWordsZeroToTwo) {
  uint8_t mac[6] = {};
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 0, mac), 0u);
  const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  // Without a slot, only index 0 can be answered from the words. Index 1 and index 2 are refused
  // with different statuses, so callers can tell the two cases apart.
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 1, mac), NAL_FEATURE_NOT_SUPPORTED);
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 2, mac), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 0, nullptr), 1u);
  EXPECT_EQ(NalReadMacAddressFromEeprom(0x1000, 0, mac), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_F(MacFallback, ReadStopsAtTheFirstFailingWord) {
  struct Case {
    uint32_t failing_word;
    uint32_t reads;
  };
  for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
    // A new adapter starts its call count at zero and has just one failing word. The reads are
    // then the failing index plus one, for example two reads when word 1 fails.
    TestAdapter adapter(0x40);
    adapter.FailRead(c.failing_word, NAL_TIMEOUT_ERROR);
    uint8_t mac[6] = {};
    EXPECT_EQ(NalReadMacAddressFromEeprom(adapter.handle(), 0, mac), NAL_TIMEOUT_ERROR) << c.failing_word;
    EXPECT_EQ(adapter.calls("NalReadEeprom16"), c.reads) << c.failing_word;
  }
}

TEST_F(MacFallback, AFilledSlotAnswersUnlessItIsNotImplemented) {
  // A filled slot takes over completely: it answers index 1, which the fallback refuses, and no
  // word is read.
  adapter_.slots().NalReadMacAddressFromEeprom = [](NAL_ADAPTER_HANDLE, uint32_t, uint8_t *mac) -> NAL_STATUS {
    std::memset(mac, 0xEE, 6);
    return 0;
  };
  uint8_t mac[6] = {};
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 1, mac), 0u);
  EXPECT_EQ(mac[5], 0xEE);
  EXPECT_EQ(adapter_.calls("NalReadEeprom16"), 0u);
  // Not-implemented from a filled slot counts as if the slot were empty, and the fallback runs.
  // The buffer still holds 0xEE from the first call, so the bytes checked below must come from the
  // words.
  adapter_.slots().NalReadMacAddressFromEeprom = [](NAL_ADAPTER_HANDLE, uint32_t, uint8_t *) -> NAL_STATUS {
    return NAL_NOT_IMPLEMENTED;
  };
  EXPECT_EQ(NalReadMacAddressFromEeprom(adapter_.handle(), 0, mac), 0u);
  EXPECT_EQ(mac[0], 0x00);
  EXPECT_EQ(mac[5], 0x55);
}

TEST_F(MacFallback, WriteStoresThreeLittleEndianWords) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  // SetUp already stored the values this write should produce. Without clearing them, a write that
  // did nothing would pass.
  adapter_.nvm()[0] = adapter_.nvm()[1] = adapter_.nvm()[2] = 0;
  EXPECT_EQ(NalWriteMacAddressToEeprom(adapter_.handle(), 0, mac), 0u);
  EXPECT_EQ(adapter_.nvm()[0], 0x1100);
  EXPECT_EQ(adapter_.nvm()[1], 0x3322);
  EXPECT_EQ(adapter_.nvm()[2], 0x5544);
  // Writing index 1 gives not-implemented, where reading the same index gives
  // feature-not-supported.
  EXPECT_EQ(NalWriteMacAddressToEeprom(adapter_.handle(), 1, mac), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalWriteMacAddressToEeprom(adapter_.handle(), 0, nullptr), 1u);
}

TEST_F(MacFallback, WriteStopsAtTheFirstFailingWord) {
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  adapter_.FailWrite(1, NAL_EEPROM_WRITE_FAILED);
  EXPECT_EQ(NalWriteMacAddressToEeprom(adapter_.handle(), 0, mac), NAL_EEPROM_WRITE_FAILED);
  // The list has only the write that succeeded; the failed attempt at word 1 is not in it.
  const std::vector<std::pair<uint32_t, uint16_t>> expected = {{0, 0x1100}};
  EXPECT_EQ(adapter_.writes(), expected) << "word 2 is not written after word 1 failed";
}

// ---- Composite operations -------------------------------------------------------

struct FirmwareChecksumCall {
  uint16_t *image;
  uint32_t size;
  uint8_t update;
  int count;
};
// Global because the slot is a plain function pointer, and a lambda used for it can't capture a
// local to record into.
FirmwareChecksumCall g_firmware_checksum;

TEST(Composites, UpdateAllChecksumsIgnoresTheFirmwareSections) {
  TestFirmware firmware;
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  TestAdapter adapter(0x40);
  adapter.SetChecksumStatus(NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(NalUpdateAllEepromChecksums(adapter.handle()), NAL_AQ_COMMAND_FAILED);
  EXPECT_EQ(adapter.calls("NalUpdateEepromChecksum"), 1u);

  g_firmware_checksum = {};
  adapter.slots().NalUpdateFirmwareChecksums = [](NAL_ADAPTER_HANDLE, uint16_t *image, uint32_t size,
                                                  uint8_t update) -> NAL_STATUS {
    // The braces are evaluated before the assignment, so the old count is read and raised before
    // the record is overwritten.
    g_firmware_checksum = {image, size, update, g_firmware_checksum.count + 1};
    return NAL_HARDWARE_FAILURE;
  };
  adapter.SetChecksumStatus(0);
  // The firmware slot is called and fails, yet the result is 0: only the status of the NVM
  // checksum update reaches the caller.
  EXPECT_EQ(NalUpdateAllEepromChecksums(adapter.handle()), 0u);
  EXPECT_EQ(g_firmware_checksum.count, 1);
  EXPECT_EQ(g_firmware_checksum.image, nullptr);
  EXPECT_EQ(g_firmware_checksum.size, 0u);
  // The same slot serves both operations. Updating passes a null image, size 0 and flag 1, while
  // verifying passes the caller's image with flag 0 and does return the slot's status.
  EXPECT_EQ(g_firmware_checksum.update, 1);
  uint16_t image[2] = {};
  EXPECT_EQ(NalVerifyFirmwareChecksums(adapter.handle(), image, 2), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(g_firmware_checksum.update, 0);
  EXPECT_EQ(g_firmware_checksum.image, image);
}

TEST(Composites, EepromInfoAsksTheSizeOnce) {
  TestFirmware firmware;
  ASSERT_TRUE(firmware.ok()) << firmware.error();
  TestAdapter adapter(0x400);
  EXPECT_EQ(NalGetEepromInfo(0x1000), nullptr);
  NAL_EEPROM_INFO *info = NalGetEepromInfo(adapter.handle());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Size, 0x400u);
  // The second call returns the same pointer and does not ask for the size again, so the
  // information is kept with the adapter and not built for each call.
  EXPECT_EQ(NalGetEepromInfo(adapter.handle()), info);
  EXPECT_EQ(adapter.calls("NalGetEepromSize"), 1u);
}

}  // namespace
