// Dispatch of the registry over the ten modules: order, numbers above 9 and
// the signature check, with stand-in modules in the registry's table.
#include <gtest/gtest.h>

#include <vector>

#include "src/module_i.h"
#include "src/nalstatus.h"

namespace {

// Stand-in modules: module m accepts a device when bit m of its device ID is
// set, and records who was asked.
std::vector<uint32_t> g_asked;
// Each fake signature function returns its slot here. SetUp fills the slots with the table's own
// signatures, so the check passes until a test alters one.
uint32_t g_signatureOverride[NAL_MODULE_COUNT];
NAL_STATUS g_initializeAnswer = 0;
// 99 is no module's number, so finding it after a call shows that no initialiser ran.
NAL_MODULE_ID g_initialized = 99;

// The module number is a template argument, so each M yields a separate function that knows its
// number without an extra parameter.
template <uint32_t M>
bool FakeIsDeviceSupported(NAL_DEVICE_LOCATION Location) {
  // Recorded before the answer is worked out, so a module that refuses shows up in the order too.
  g_asked.push_back(M);
  // With Address 0x28 (bits 3 and 5), M = 3 gives 5 & 1 = 1 and accepts; M = 4 gives 2 & 1 = 0 and
  // refuses.
  return (Location.Address >> M) & 1;
}
template <uint32_t M>
bool FakeIsDeviceIdSupported(const NAL_DEVICE_IDS *Ids) {
  g_asked.push_back(M);
  return (Ids->DeviceId >> M) & 1;
}
// Ignores its arguments, which is why the tests can pass null for the device and the handle.
template <uint32_t M>
NAL_STATUS FakeInitializeAdapter(NAL_DEVICE_LOCATION, NAL_DEVICE *, NAL_ADAPTER_HANDLE *, NAL_INIT_FLAGS) {
  g_initialized = M;
  return g_initializeAnswer;
}
template <uint32_t M>
NAL_STATUS FakeGetBrandingString(NAL_DEVICE_LOCATION, char *, uint32_t *) {
  // The result differs per module, so the status alone tells which one answered: module 6 returns
  // 0x106.
  return 0x100 + M;
}
template <uint32_t M>
uint32_t FakeGetSignature(void) {
  return g_signatureOverride[M];
}

template <uint32_t M>
NAL_MODULE_OPERATIONS Fake() {
  // Filled by position, so this order has to match the field order of NAL_MODULE_OPERATIONS.
  return {FakeIsDeviceSupported<M>, FakeIsDeviceIdSupported<M>, FakeInitializeAdapter<M>, FakeGetBrandingString<M>,
          FakeGetSignature<M>};
}

class ModuleDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real operations are kept before any is replaced; TearDown puts them back for tests
    // outside this fixture, which call the real modules.
    for (uint32_t m = 0; m < NAL_MODULE_COUNT; m++) saved_[m] = NalModuleTable[m].Operations;
    const NAL_MODULE_OPERATIONS fakes[NAL_MODULE_COUNT] = {Fake<0>(), Fake<1>(), Fake<2>(), Fake<3>(), Fake<4>(),
                                                           Fake<5>(), Fake<6>(), Fake<7>(), Fake<8>(), Fake<9>()};
    for (uint32_t m = 0; m < NAL_MODULE_COUNT; m++) {
      NalModuleTable[m].Operations = fakes[m];
      // Only Operations is swapped, so Signature still holds the registry's expected value to
      // copy.
      g_signatureOverride[m] = NalModuleTable[m].Signature;
    }
    // These globals outlive a test, so each test has to start from a clean record.
    g_asked.clear();
    g_initializeAnswer = 0;
    g_initialized = 99;
  }
  void TearDown() override {
    for (uint32_t m = 0; m < NAL_MODULE_COUNT; m++) NalModuleTable[m].Operations = saved_[m];
  }
  NAL_MODULE_OPERATIONS saved_[NAL_MODULE_COUNT];
};

// The address serves as a bit mask for the fakes, not as a real location: 0 makes all ten refuse,
// ~0u makes all accept.
NAL_DEVICE_LOCATION LocationAccepting(uint32_t moduleBits) { return {moduleBits, 0, nullptr}; }

TEST_F(ModuleDispatch, LowestAcceptingModuleWinsAndLaterOnesAreNotAsked) {
  NAL_MODULE_ID module = 99;
  // Modules 3 and 5 both accept.
  EXPECT_TRUE(_NalFindModuleForLocation(LocationAccepting((1u << 3) | (1u << 5)), &module));
  EXPECT_EQ(module, 3u);
  EXPECT_EQ(g_asked, (std::vector<uint32_t>{0, 1, 2, 3}));

  // The record accumulates across searches, so it is emptied before the second one.
  g_asked.clear();
  const NAL_DEVICE_IDS ids = {0x8086, (uint16_t)((1u << 5) | (1u << 9)), 0, 0, 0};
  EXPECT_TRUE(_NalFindModuleForDeviceIds(&ids, &module));
  EXPECT_EQ(module, 5u);
  EXPECT_EQ(g_asked, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ModuleDispatch, NoAcceptingModuleAsksAllTenInOrder) {
  // A failed search must leave the caller's number as it was.
  NAL_MODULE_ID module = 42;
  EXPECT_FALSE(_NalFindModuleForLocation(LocationAccepting(0), &module));
  EXPECT_EQ(module, 42u);
  EXPECT_EQ(g_asked, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const NAL_DEVICE_IDS ids = {0x8086, 0, 0, 0, 0};
  EXPECT_FALSE(_NalFindModuleForDeviceIds(&ids, nullptr));
  EXPECT_FALSE(_NalFindModuleForDeviceIds(nullptr, &module));
}

TEST_F(ModuleDispatch, ModuleOutputIsOptional) {
  EXPECT_TRUE(_NalFindModuleForLocation(LocationAccepting(1u << 9), nullptr));
  const NAL_DEVICE_IDS ids = {0x8086, 1u << 9, 0, 0, 0};
  EXPECT_TRUE(_NalFindModuleForDeviceIds(&ids, nullptr));
}

TEST_F(ModuleDispatch, NumbersAboveNineAnswerNoSupportNoSignatureAndWrongModule) {
  char buffer[8];
  uint32_t size = sizeof(buffer);
  // Every device ID bit is set, so any fake reached would accept; a refusal can only come from the
  // module number.
  const NAL_DEVICE_IDS ids = {0x8086, 0xFFFF, 0, 0, 0};
  EXPECT_FALSE(_NalIsDeviceSupportedByModule(LocationAccepting(~0u), 10));
  EXPECT_FALSE(_NalIsDeviceIdSupportedByModule(&ids, 10));
  EXPECT_EQ(_NalGetModuleSignature(10), 0u);
  EXPECT_EQ(_NalGetModuleBrandingString(LocationAccepting(~0u), buffer, &size, 10), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(~0u), nullptr, nullptr, 0, 10),
            NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(~0u), nullptr, nullptr, 0, 0xFFFFFFFF),
            NAL_WRONG_MODULE_FOR_DEVICE);
  // Only the two support checks write to this record, so it speaks for them and not for branding
  // or initialisation.
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(ModuleDispatch, DispatchReachesTheNumberedModule) {
  char buffer[8];
  uint32_t size = sizeof(buffer);
  // The location accepts no module, so these calls show that the number alone selects the target.
  EXPECT_EQ(_NalGetModuleBrandingString(LocationAccepting(0), buffer, &size, 6), 0x106u);
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(0), nullptr, nullptr, 0, 7), 0u);
  EXPECT_EQ(g_initialized, 7u);
  // An initialiser's own refusal has the same status as an out-of-range number; g_initialized
  // shows that module 5 really ran.
  g_initializeAnswer = NAL_WRONG_MODULE_FOR_DEVICE;
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(0), nullptr, nullptr, 0, 5), NAL_WRONG_MODULE_FOR_DEVICE);
  EXPECT_EQ(g_initialized, 5u);
}

TEST_F(ModuleDispatch, SignatureMismatchRefusesWithoutRunningTheInitialiser) {
  // Flipping the lowest bit gives a value that differs from the right signature whatever that is.
  g_signatureOverride[3] = NalModuleTable[3].Signature ^ 1;
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(~0u), nullptr, nullptr, 0, 3),
            NAL_INVALID_MODULE_SIGNATURE);
  EXPECT_EQ(g_initialized, 99u);
  // Another module's signature is still right.
  EXPECT_EQ(_NalInitializeAdapterByModule(LocationAccepting(~0u), nullptr, nullptr, 0, 4), 0u);
  EXPECT_EQ(g_initialized, 4u);
}

// The real modules answer their table entries, and the entries tell the
// modules apart.
TEST(ModuleSignatures, EachModuleAnswersItsOwnEntry) {
  for (uint32_t m = 0; m < NAL_MODULE_COUNT; m++) {
    EXPECT_EQ(_NalGetModuleSignature(m), NalModuleTable[m].Signature) << m;
    // Starting n below m compares each pair once, 45 pairs for ten modules.
    for (uint32_t n = 0; n < m; n++) EXPECT_NE(NalModuleTable[m].Signature, NalModuleTable[n].Signature);
  }
}

TEST(DriverlessMode, IsNeverOn) { EXPECT_FALSE(NalIsDriverlessMode()); }

}  // namespace
