// Device-API operations beyond the NVM: reset with its delay and callbacks,
// link reset, start and stop, register access and its traces, the getters
// that answer a value of their own, the ownership flags, and the flash mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/nal_test_adapter.h"
#include "src/device_i.h"
#include "src/nalflash.h"

namespace {

using nal_test::TestAdapter;
using nal_test::TestFirmware;

// Shared notebook of the fake slot functions below. A fake appends its name and arguments to
// `calls`, so one vector comparison checks which slots ran, with what arguments and in what order.
struct SlotLog {
  std::vector<std::string> calls;
  // Returned by the named fakes, so a test sets it between two calls to make the next one fail or
  // succeed.
  NAL_STATUS result = 0;
  uint64_t context_seen = 0;
  uint32_t last_offset = 0;
  uint32_t last_value = 0;
  uint8_t last_mode = 0xFF;
};
// Global because the fakes are free functions with no pointer to the fixture. SetUp has to reset
// it for that reason.
SlotLog g_slots;

class DeviceOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what the previous test left. RegisterAccessAndItsTraces, for one, ends with `result`
    // set to NAL_HARDWARE_FAILURE, which would otherwise make the next test's fakes fail.
    g_slots = SlotLog();
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
    ASSERT_TRUE(adapter_.ok());
  }
  // Reads the platform clock of the test firmware. Tests subtract two readings and expect exact
  // figures, so the clock must move only by the waits that the called code asks for.
  uint64_t Now() { return firmware_.platform().clock().NowMicroseconds(); }
  // Stops the firmware before reading its log, so call this as the last step of a test, after the
  // device calls and the checks on them.
  std::vector<std::string> Messages() {
    firmware_.Stop();
    return firmware_.LogMessages();
  }
  // Declared before the adapter so that it is constructed first and destroyed last. Swapping the
  // two members would reverse both orders.
  TestFirmware firmware_{0x00010800 | 0x1000 | 0x2 | 0x4 | 0x80000};
  TestAdapter adapter_{0x40};
};

NAL_STATUS RecordReset(NAL_ADAPTER_HANDLE) {
  g_slots.calls.push_back("reset");
  return g_slots.result;
}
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
// Writes into the same list as the resets and starts, which lets a test prove that the callback
// came after the slot call and not just that it ran.
void RecordCallback(uint64_t context) {
  g_slots.calls.push_back("callback");
  g_slots.context_seen = context;
}

// The delay is set in milliseconds and the clock counts microseconds, so a delay of 250 shows up
// as 250000. It is waited although the slot reports a failure.
TEST_F(DeviceOps, ResetWaitsTheDelayAlsoAfterAFailedReset) {
  adapter_.slots().NalResetAdapter = RecordReset;
  EXPECT_EQ(NalSetResetDelay(adapter_.handle(), 250), 0u);
  EXPECT_EQ(NalSetResetDelay(0x1000, 250), 1u);
  g_slots.result = NAL_ADAPTER_RESET_FAILED;
  uint64_t before = Now();
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), NAL_ADAPTER_RESET_FAILED);
  EXPECT_EQ(Now() - before, 250000u);

  before = Now();
  // A bad handle is turned away before the slot and before the wait: the clock stands still, and
  // `calls` holds two resets for three NalResetAdapter calls.
  EXPECT_EQ(NalResetAdapter(0x1000), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(Now() - before, 0u);

  // With no delay set nothing is waited.
  NalSetResetDelay(adapter_.handle(), 0);
  g_slots.result = 0;
  before = Now();
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), 0u);
  EXPECT_EQ(Now() - before, 0u);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"reset", "reset"}));
  // The failed reset logs its "completed" line as the successful one does. The bad handle logs
  // only "Entering", which is why two such lines stand together in the middle.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Entering NalResetAdapter",
                            "NalResetAdapter completed",
                            "Entering NalResetAdapter",
                            "Entering NalResetAdapter",
                            "NalResetAdapter completed",
                        }));
}

TEST_F(DeviceOps, ResetCallbackRunsOnlyAfterASuccessfulReset) {
  adapter_.slots().NalResetAdapterEx = RecordResetEx;
  // The pair is the function and the context value handed back to it. Seeing 0x77 in the fake
  // shows that the registered value arrives unchanged.
  adapter_.record()->ResetCallback = {RecordCallback, 0x77};
  g_slots.result = NAL_ADAPTER_RESET_FAILED;
  EXPECT_EQ(NalResetAdapterEx(adapter_.handle(), 3), NAL_ADAPTER_RESET_FAILED);
  g_slots.result = 0;
  EXPECT_EQ(NalResetAdapterEx(adapter_.handle(), 5), 0u);
  // "resetex 5" directly follows "resetex 3", so the failed reset ran no callback.
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"resetex 3", "resetex 5", "callback"}));
  EXPECT_EQ(g_slots.context_seen, 0x77u);
  // Only the Ex slot is filled. The plain reset has a slot of its own and does not fall back on
  // the other.
  EXPECT_EQ(NalResetAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
}

TEST_F(DeviceOps, LinkResetLogsTheDelayOnlyWhenThereIsOne) {
  adapter_.slots().NalResetLink = RecordResetLink;
  EXPECT_EQ(NalResetLink(adapter_.handle(), 1, 2), 0u);
  NalSetResetDelay(adapter_.handle(), 20);
  uint64_t before = Now();
  EXPECT_EQ(NalResetLink(adapter_.handle(), 3, 4), 0u);
  EXPECT_EQ(Now() - before, 20000u);
  // This call logs its "Entering" line but no delay line, although 20 ms are still set on the real
  // adapter, and it does not reach the slot.
  EXPECT_EQ(NalResetLink(0x1000, 3, 4), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"link 1 2", "link 3 4"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Entering NalResetLink",
                            "Entering NalResetLink",
                            "Delaying 20 milliseconds requested by NalSetResetDelay",
                            "Entering NalResetLink",
                        }));
}

TEST_F(DeviceOps, StartCallsTheStartCallbackOnSuccess) {
  // The slot is still empty here, so this call must leave no entry in `calls` and no message in
  // the log.
  EXPECT_EQ(NalStartAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
  adapter_.slots().NalStartAdapter = RecordStart;
  adapter_.record()->StartCallback = {RecordCallback, 9};
  EXPECT_EQ(NalStartAdapter(adapter_.handle()), 0u);
  // Start and stop have separate slots, so filling the one for start leaves stop unimplemented.
  EXPECT_EQ(NalStopAdapter(adapter_.handle()), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalStopAdapter(0x1000), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"start", "callback"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Calling user-registered start event callback."}));
}

// Stores the value even when `result` makes it report a failure. The MSI-X test uses it too, and
// there `offset` receives the register index.
NAL_STATUS ReadRegister(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t *value) {
  g_slots.last_offset = offset;
  *value = 0x12345678;
  return g_slots.result;
}
NAL_STATUS WriteRegister(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
  g_slots.last_offset = offset;
  g_slots.last_value = value;
  return g_slots.result;
}

TEST_F(DeviceOps, RegisterAccessAndItsTraces) {
  adapter_.slots().NalReadMacRegister32 = ReadRegister;
  adapter_.slots().NalWriteMacRegister32 = WriteRegister;
  uint32_t value = 0;
  NAL_ADAPTER_HANDLE released = 0x1000;
  EXPECT_EQ(NalReadMacRegister32(released, 8, &value), 1u) << "a read with a bad handle answers 1";
  // The null pointer has to be caught before the slot is called, since the fake writes through it
  // unchecked.
  EXPECT_EQ(NalReadMacRegister32(adapter_.handle(), 8, nullptr), 1u);
  EXPECT_EQ(NalWriteMacRegister32(released, 8, 1), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalReadMacRegister32(adapter_.handle(), 8, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(NalWriteMacRegister32(adapter_.handle(), 0x100, 0xCAFE), 0u);
  EXPECT_EQ(g_slots.last_value, 0xCAFEu);
  // From here on the handle and arguments are good and the slot is reached, but it fails. Its
  // status must come back unchanged.
  g_slots.result = NAL_HARDWARE_FAILURE;
  EXPECT_EQ(NalReadMacRegister32(adapter_.handle(), 0xC, &value), NAL_HARDWARE_FAILURE);
  EXPECT_EQ(NalWriteMacRegister32(adapter_.handle(), 0xC, 1), NAL_HARDWARE_FAILURE);
  // Seven accesses leave two traces, because only the successful ones are logged. Offset and value
  // are padded to eight lower-case hex digits: 0xCAFE is printed as 0x0000cafe.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Read  MAC Register offset 0x00000008 = 0x12345678",
                            "Write MAC Register offset 0x00000100 = 0x0000cafe",
                        }));
}

TEST_F(DeviceOps, GettersAnswerTheirOwnValueWithoutASlot) {
  NAL_ADAPTER_HANDLE h = adapter_.handle();
  // The last argument is the one that NalGetLanPort answers, here 3.
  adapter_.record()->Location.Address = NalMakeLocationAddress(0, 5, 0, 3);
  EXPECT_EQ(NalGetLanPort(h), 3u);
  EXPECT_EQ(NalGetLanPort(0x1000), 0u);
  // The answer for an empty slot differs by getter: 32 one-bits here and for the module number, 16
  // for the media type, and 0 for the MSI-X BAR size.
  EXPECT_EQ(NalGetPhyAddress(h), 0xFFFFFFFFu);
  EXPECT_EQ(NalGetMediaType(h), 0xFFFFu);
  EXPECT_EQ(NalGetModuleNumber(h), 0xFFFFFFFFu);
  EXPECT_EQ(NalGetMsiXBarSize(h), 0u);
  EXPECT_EQ(NalGetRegisterSetAddress(h, nullptr), 0u);
  EXPECT_FALSE(NalIsPciCsrAccessSupported(h));
  EXPECT_FALSE(NalIsLinkStateChanged(h));
  EXPECT_FALSE(NalIsControlQSupported(h, 1));
  uint32_t value = 0;
  EXPECT_EQ(NalReadMsiXBar32(h, 0, &value), NAL_NOT_IMPLEMENTED) << "no MSI-X BAR";
  uint32_t mode = 0;
  // A null result pointer is answered with the bad-handle status although the handle is good. The
  // pointer is checked before the slot, as the next call gets NAL_NOT_IMPLEMENTED.
  EXPECT_EQ(NalGetFecMode(h, nullptr), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalGetFecMode(h, &mode), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalGetLinkCapabilities(h, nullptr), NAL_INVALID_ADAPTER_HANDLE);
  EXPECT_EQ(NalInitializeAdminQ(h, 0), 1u);
  EXPECT_EQ(NalInitializeAdminQ(h, 32), NAL_NOT_IMPLEMENTED);
  uint8_t descriptor[32] = {};
  uint8_t data[16] = {};
  // Data with a length of 0 is refused, and so is a descriptor size of 0 in the next call. Only
  // the third call passes the argument checks and gets as far as the empty slot.
  EXPECT_EQ(NalReceiveAdminQCmd(h, descriptor, 32, data, 0, nullptr), 1u);
  EXPECT_EQ(NalReceiveAdminQCmd(h, descriptor, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(NalReceiveAdminQCmd(h, descriptor, 32, data, 16, nullptr), NAL_NOT_IMPLEMENTED);
}

// The size is in bytes and the index counts 32-bit registers: 64 / 4 = 16 registers, so 15 is the
// last valid index and 16 is refused.
TEST_F(DeviceOps, MsiXBarIndexIsBoundedByTheBarSize) {
  adapter_.slots().NalGetMsiXBarSize = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 64; };
  adapter_.slots().NalReadMsiXBar32 = ReadRegister;
  uint32_t value = 0;
  EXPECT_EQ(NalReadMsiXBar32(adapter_.handle(), 16, &value), 1u);
  EXPECT_EQ(NalReadMsiXBar32(adapter_.handle(), 15, nullptr), 1u);
  EXPECT_EQ(NalReadMsiXBar32(adapter_.handle(), 15, &value), 0u);
  // The slot gets the index as it was passed, 15, and not the byte offset 60.
  EXPECT_EQ(g_slots.last_offset, 15u);
  EXPECT_EQ(NalWriteMsiXBar32(adapter_.handle(), 16, 0), 1u);
  // Index 0 is within the bound, so this write gets as far as its empty slot, while index 16 above
  // was refused with 1 first.
  EXPECT_EQ(NalWriteMsiXBar32(adapter_.handle(), 0, 0), NAL_NOT_IMPLEMENTED);
}

// Without a link mode slot the mode is derived from the media type: 0 gives 2, 1 gives 1 and 3
// gives 4. An empty media type slot answers 0xFFFF, which gives 0.
TEST_F(DeviceOps, LinkModeFallsBackOnTheMediaType) {
  EXPECT_EQ(NalGetLinkMode(0x1000), 0u);
  EXPECT_EQ(NalGetLinkMode(adapter_.handle()), 0u) << "no slot and no media type";
  adapter_.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 0; };
  EXPECT_EQ(NalGetLinkMode(adapter_.handle()), 2u);
  adapter_.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 1; };
  EXPECT_EQ(NalGetLinkMode(adapter_.handle()), 1u);
  adapter_.slots().NalGetMediaType = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 3; };
  EXPECT_EQ(NalGetLinkMode(adapter_.handle()), 4u);
  // The media type slot still answers 3, which would give 4, so a 9 shows that the link mode slot
  // takes precedence.
  adapter_.slots().NalGetLinkMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 9; };
  EXPECT_EQ(NalGetLinkMode(adapter_.handle()), 9u);
  EXPECT_EQ(NalRegisterLinkMode(9, "Nine"), 9u);
}

NAL_STATUS AcquireFlash(NAL_ADAPTER_HANDLE, uint8_t mode) {
  g_slots.calls.push_back("acquire " + std::to_string(mode));
  g_slots.last_mode = mode;
  return g_slots.result;
}
NAL_STATUS ReleaseFlash(NAL_ADAPTER_HANDLE) {
  g_slots.calls.push_back("release");
  return g_slots.result;
}

// Mode 0 takes read ownership and mode 1 write ownership. The flags in FlashInfo decide whether
// the family slot is called at all, so they must change only when a slot call has succeeded.
TEST_F(DeviceOps, FlashOwnershipFlags) {
  NAL_ADAPTER_HANDLE h = adapter_.handle();
  NAL_FLASH_INFO &flash = adapter_.record()->FlashInfo;
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), NAL_NOT_IMPLEMENTED) << "empty slot";
  EXPECT_EQ(flash.ReadOwnershipHeld, 0);
  // Succeeds although the release slot is empty too, because the flags are looked at before the
  // slot.
  EXPECT_EQ(NalReleaseFlashOwnership(h), 0u) << "nothing held: warning only";

  adapter_.slots().NalAcquireFlashOwnership = AcquireFlash;
  adapter_.slots().NalReleaseFlashOwnership = ReleaseFlash;
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), 0u);
  EXPECT_EQ(NalAcquireFlashOwnership(h, 0), 0u) << "held already: no family call";
  EXPECT_EQ(NalAcquireFlashOwnership(h, 1), 0u) << "read is given back before write is taken";
  EXPECT_EQ(flash.ReadOwnershipHeld, 0);
  EXPECT_EQ(flash.WriteOwnershipHeld, 1);

  g_slots.result = NAL_RESOURCE_BUSY;
  EXPECT_EQ(NalReleaseFlashOwnership(h), NAL_RESOURCE_BUSY);
  EXPECT_EQ(flash.WriteOwnershipHeld, 1) << "a failed release keeps the flag";
  g_slots.result = 0;
  EXPECT_EQ(NalReleaseFlashOwnership(h), 0u);
  EXPECT_EQ(flash.WriteOwnershipHeld, 0);
  EXPECT_EQ(NalAcquireFlashOwnership(0x1000, 0), NAL_INVALID_ADAPTER_HANDLE);
  // The first acquire gives one entry, the change from read to write gives "release" and "acquire
  // 1", and the failed and the repeated release give one each. The second read acquire adds
  // nothing.
  EXPECT_EQ(g_slots.calls, (std::vector<std::string>{"acquire 0", "release", "acquire 1", "release", "release"}));
  // The change from read to write logs the reacquire warning as well, and its inner release goes
  // through NalReleaseFlashOwnership. That accounts for the first of the three release lines in a
  // row.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Entering NalAcquireFlashOwnership",
                            "Entering NalReleaseFlashOwnership",
                            "Warning! Trying to release FLASH ownership that was not acquired!",
                            "Entering NalAcquireFlashOwnership",
                            "Entering NalAcquireFlashOwnership",
                            "Warning! Trying to reacquire FLASH ownership!",
                            "Entering NalAcquireFlashOwnership",
                            "Warning! Trying to reacquire FLASH ownership!",
                            "Entering NalReleaseFlashOwnership",
                            "Entering NalReleaseFlashOwnership",
                            "Entering NalReleaseFlashOwnership",
                            "Entering NalAcquireFlashOwnership",
                        }));
}

TEST_F(DeviceOps, FlashModeAndSize) {
  NAL_ADAPTER_HANDLE h = adapter_.handle();
  EXPECT_EQ(NalGetFlashMode(0x1000), 1u);
  EXPECT_EQ(NalGetFlashMode(h), 3u);
  adapter_.slots().NalGetFlashMode = [](NAL_ADAPTER_HANDLE) -> uint32_t { return 4; };
  EXPECT_EQ(NalGetFlashMode(h), 4u);

  uint32_t size = 0;
  adapter_.record()->FlashInfo.FlashSize = 0x200000;
  adapter_.record()->FlashInfo.FlashId = 0xFFFF;
  // The ID decides whether there is a flash: 0xFFFF means none, even with a size on record. The
  // generic ID 0xFDFD below counts as present.
  EXPECT_EQ(NalGetFlashSize(h, &size), NAL_FLASH_DOES_NOT_EXIST);
  adapter_.record()->FlashInfo.FlashId = 0xFDFD;
  EXPECT_EQ(NalGetFlashSize(h, &size), 0u);
  EXPECT_EQ(size, 0x200000u);
  NAL_FLASH_INFO copy;
  EXPECT_EQ(NalGetFlashInfo(h, &copy), 0u);
  EXPECT_EQ(copy.FlashSize, 0x200000u);
  EXPECT_EQ(NalGetFlashInfo(h, nullptr), 1u);
}

TEST_F(DeviceOps, PhyOwnershipCallsTheFamilyOnce) {
  // Static because the lambda captures nothing and could not reach an ordinary local. It is set to
  // 0 separately, since a static keeps its value when the test is run repeatedly in one process.
  static int acquired = 0;
  acquired = 0;
  adapter_.slots().NalAcquirePhyInterfaceOwnership = [](NAL_ADAPTER_HANDLE) -> NAL_STATUS {
    acquired++;
    return 0;
  };
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(adapter_.handle()), 0u);
  EXPECT_EQ(NalAcquirePhyInterfaceOwnership(adapter_.handle()), 0u);
  // Two successful acquires with one slot call: the second is answered from the ownership already
  // held.
  EXPECT_EQ(acquired, 1);
  EXPECT_EQ(NalReleasePhyInterfaceOwnership(adapter_.handle()), NAL_NOT_IMPLEMENTED);
}

}  // namespace
