// The I210's NVM through the NAL slots, against the simulated controller: the
// shadow RAM read and written under the semaphores, the checksum update with
// the flash update that commits it, a flash-less part's iNVM word map, and the
// faults of the semaphores, the shadow-RAM write and the flash update.
#include "adapters/module0/e1000_api.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kShadowWords = 2048;

Controller I210(json faults = json::array(), json extra = json::object(), uint16_t device = kI210) {
  Controller c;
  c.model = "i210";
  c.device = device;
  c.ports = 1;
  c.faults = std::move(faults);
  c.extra = std::move(extra);
  return c;
}

Controller FlashLess(json faults = json::array(), uint16_t device = kI210) {
  return I210(std::move(faults), json{{"flashless", true}}, device);
}

class I210Nvm : public OneGigTest {};

TEST_F(I210Nvm, OpensAsI210WithItsShadowRam) {
  Boot(I210());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetMacType(h), 68u);
  uint32_t size = 0;
  ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
  EXPECT_EQ(size, kShadowWords);
  EXPECT_EQ(WordsWritten(), 0u);
  uint16_t value = 0;
  ASSERT_EQ(NalReadEeprom16(h, 0x05, &value), 0u);
  EXPECT_EQ(value, CommittedWord(0x05));
}

TEST_F(I210Nvm, AWriteStaysInTheShadowRamUntilTheChecksumUpdateCommitsIt) {
  Boot(I210());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t capability = CommittedWord(0x0A);
  ASSERT_EQ(NalWriteEeprom16(h, 0x0A, capability | 0x1000), 0u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, 0x05F8), 0u);
  EXPECT_EQ(LiveWord(0x2F), 0x05F8);
  EXPECT_NE(CommittedWord(0x2F), 0x05F8);
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  Model()->PowerCycle();
  const std::vector<uint16_t> flash = Words(0, 64, true);
  EXPECT_EQ(flash[0x2F], 0x05F8);
  EXPECT_EQ(flash[0x0A], capability | 0x1000);
  EXPECT_EQ(Sum(flash, 0, 64), 0xBABA);
  EXPECT_EQ(Words(0, kShadowWords, false), Words(0, kShadowWords, true));
}

TEST_F(I210Nvm, WithoutTheChecksumUpdateAPowerCycleDropsTheWrite) {
  Boot(I210());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t before = CommittedWord(0x5F8);
  ASSERT_EQ(NalWriteEeprom16(h, 0x5F8, static_cast<uint16_t>(before ^ 0xFFFF)), 0u);
  Model()->PowerCycle();
  EXPECT_EQ(LiveWord(0x5F8), before);
}

// A word the shadow RAM refuses fails its write; a caller that goes past it
// (the capability word) still commits the rest, and the update's proof is
// judged on the words the shadow RAM took: the flash keeps the refused word
// as it was and takes the others.
TEST_F(I210Nvm, ARefusedWordIsNotPartOfTheUpdatesProof) {
  Boot(I210(json::array({{{"kind", "readonly"}, {"word", "0x0A"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t capability = CommittedWord(0x0A);
  const uint16_t pointer = static_cast<uint16_t>(CommittedWord(0x2F) ^ 0x00FF);
  EXPECT_EQ(NalWriteEeprom16(h, 0x0A, capability | 0x1000), NAL_EEPROM_WRITE_FAILED);
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, pointer), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
  Model()->PowerCycle();
  const std::vector<uint16_t> flash = Words(0, 64, true);
  EXPECT_EQ(flash[0x0A], capability);
  EXPECT_EQ(flash[0x2F], pointer);
  EXPECT_EQ(Sum(flash, 0, 64), 0xBABA);
}

struct Fault {
  const char *name;
  json fault;         // one fault, or an array of them
  NAL_STATUS status;  // what the write or the update answers
};

// The write or the commit fails; the flash keeps what it held, and the time
// spent stays bounded.
class I210Faults : public I210Nvm, public ::testing::WithParamInterface<Fault> {};

TEST_P(I210Faults, TheUpdateFailsAndTheFlashKeepsItsImage) {
  const json &fault = GetParam().fault;
  Boot(I210(fault.is_array() ? fault : json::array({fault})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint16_t> before = Words(0, kShadowWords, true);
  const uint64_t start = Now();
  // A word of the checksummed section: the checksum word changes too.
  const NAL_STATUS write = NalWriteEeprom16(h, 0x2F, static_cast<uint16_t>(before[0x2F] ^ 0xFFFF));
  const NAL_STATUS update = NalUpdateEepromChecksum(h);
  EXPECT_EQ(write != 0u ? write : update, GetParam().status) << write << " " << update;
  EXPECT_LT(Now() - start, 10ull * 1000000);
  Model()->PowerCycle();
  EXPECT_EQ(Words(0, kShadowWords, true), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, I210Faults,
    ::testing::Values(
        Fault{"FlashUpdateNeverDone", {{"kind", "hang"}, {"register", "0x10"}}, NAL_EEPROM_WRITE_FAILED},
        Fault{"ShadowWriteNeverDone", {{"kind", "hang"}, {"register", "0x12018"}}, NAL_EEPROM_WRITE_FAILED},
        Fault{"ShadowReadNeverDone", {{"kind", "hang"}, {"register", "0x14"}}, NAL_EEPROM_WRITE_FAILED},
        Fault{"FirmwareHoldsTheNvm", {{"kind", "busy"}, {"resource", "0x10000"}}, NAL_RESOURCE_BUSY},
        Fault{"SmbiStuck", {{"kind", "swsm-busy"}, {"mask", 1}}, NAL_RESOURCE_BUSY},
        Fault{"PowerLost", {{"kind", "power-loss"}, {"writes", 0}}, NAL_REGISTERS_INACCESSIBLE},
        // The shadow RAM takes the word but not the checksum.
        Fault{"ChecksumWordLost", {{"kind", "power-loss"}, {"writes", 1}}, NAL_REGISTERS_INACCESSIBLE},
        Fault{"ChecksumWordReadOnly", {{"kind", "readonly"}, {"word", "0x3F"}}, NAL_EEPROM_WRITE_FAILED},
        // Word and checksum are in the shadow RAM, but the flash
        // never takes them although the update reports done.
        Fault{"CommitLost", {{"kind", "lost-writes"}, {"writes", 2}}, NAL_NVM_UPDATE_FAILED},
        // The power goes at the flash update: nothing answers.
        Fault{"PowerGoneAtTheCommit", {{"kind", "power-loss"}, {"writes", 2}}, NAL_REGISTERS_INACCESSIBLE},
        // The same lost commit with the registers reached through
        // the configuration window, then through I/O ports: the
        // flash window does not decode, the proof still reads the
        // flash.
        Fault{"CommitLostThroughTheWindow",
              json::array({{{"kind", "register-bar-dead"}}, {{"kind", "lost-writes"}, {"writes", 2}}}),
              NAL_NVM_UPDATE_FAILED},
        Fault{"CommitLostThroughPorts",
              json::array({{{"kind", "register-bar-dead"}},
                           {{"kind", "config-read-error"}, {"offset", "0x9C"}},
                           {{"kind", "lost-writes"}, {"writes", 2}}}),
              NAL_NVM_UPDATE_FAILED}),
    [](const ::testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

// The flash update ran and reported done, but with the register BAR dead the
// flash is reached only through the sequencer, which never gets ready: the
// update is not proven and says so by the failed read, and nothing is set
// back behind the caller's back (the shadow RAM keeps the written word, the
// flash took it).
class I210UnprovenUpdate : public I210Nvm, public ::testing::WithParamInterface<Fault> {};

TEST_P(I210UnprovenUpdate, TheFailedReadBackIsTheAnswerAndNothingIsSetBack) {
  Boot(I210(GetParam().fault));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const uint16_t pointer = static_cast<uint16_t>(CommittedWord(0x2F) ^ 0xFFFF);
  ASSERT_EQ(NalWriteEeprom16(h, 0x2F, pointer), 0u);
  EXPECT_EQ(NalUpdateEepromChecksum(h), GetParam().status);
  EXPECT_EQ(LiveWord(0x2F), pointer);
  Model()->PowerCycle();
  const std::vector<uint16_t> flash = Words(0, 64, true);
  EXPECT_EQ(flash[0x2F], pointer);
  EXPECT_EQ(Sum(flash, 0, 64), 0xBABA);
}

INSTANTIATE_TEST_SUITE_P(Faults, I210UnprovenUpdate,
                         ::testing::Values(Fault{"ThroughTheWindow",
                                                 json::array({{{"kind", "register-bar-dead"}},
                                                              {{"kind", "hang"}, {"register", "0x12048"}}}),
                                                 NAL_FLASH_READ_FAILED},
                                           Fault{"ThroughPorts",
                                                 json::array({{{"kind", "register-bar-dead"}},
                                                              {{"kind", "config-read-error"}, {"offset", "0x9C"}},
                                                              {{"kind", "hang"}, {"register", "0x12048"}}}),
                                                 NAL_FLASH_READ_FAILED}),
                         [](const ::testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

// The semaphore a previous owner left set is cleared once; a stuck one makes
// a read fail with the family's own answer.
TEST_F(I210Nvm, ASemaphoreLeftSetIsClearedOnceAndAStuckOneFailsTheRead) {
  Boot(I210(json::array({{{"kind", "smbi-set"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t value = 0;
  EXPECT_EQ(NalReadEeprom16(h, 0x05, &value), 0u);
  EXPECT_EQ(value, CommittedWord(0x05));

  Boot(I210(json::array({{{"kind", "swsm-busy"}, {"mask", 1}}})));
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_NE(NalReadEeprom16(h, 0x05, &value), 0u);
}

TEST_F(I210Nvm, AFlashLessPartShowsItsWordMapAndRefusesWrites) {
  Boot(FlashLess());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  struct Expected {
    uint32_t word;
    uint16_t value;
  };
  for (const Expected &e :
       {Expected{0x0D, kI210}, Expected{0x0E, 0x8086}, Expected{0x05, 0xFFFF}, Expected{0x0F, 0x7243},
        Expected{0x13, 0x00C1}, Expected{0x1C, 0x0184}, Expected{0x1F, 0x200C}, Expected{0x0A, 0xFFFF}}) {
    uint16_t value = 0;
    ASSERT_EQ(NalReadEeprom16(h, e.word, &value), 0u) << e.word;
    EXPECT_EQ(value, e.value) << "word " << e.word;
  }
  uint16_t mac[3] = {};
  ASSERT_EQ(NalReadEepromBuffer16(h, 0, 3, mac), 0u);
  EXPECT_EQ(mac[0], 0x36A0);
  // The refusal says why: the iNVM is programmed once.
  EXPECT_EQ(NalWriteEeprom16(h, 0x2F, 0x05F8), NAL_NVM_ONE_TIME_PROGRAMMABLE);
  EXPECT_EQ(NalUpdateEepromChecksum(h), NAL_NVM_ONE_TIME_PROGRAMMABLE);
  EXPECT_EQ(WordsWritten(), 0u);
}

TEST_F(I210Nvm, AFlashLessPartWithoutMacRecordsFailsTheMacRead) {
  Boot(FlashLess(json::array({{{"kind", "invm-missing-mac"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  uint16_t value = 0;
  // Named as a failed read, not passed up as the shared code's own number.
  EXPECT_EQ(NalReadEeprom16(h, 0, &value), NAL_EEPROM_READ_FAILED);
}

TEST_F(I210Nvm, TheI211OpensAsItsOwnType) {
  Boot(FlashLess(json::array(), kI211));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(NalGetMacType(h), 69u);
}

struct PllCase {
  const char *name;
  json faults;
  int32_t result;
  uint64_t reloads;  // power-management cycles the workaround took
};

class I210Pll : public OneGigTest, public ::testing::WithParamInterface<PllCase> {};

// A flash-less part whose PHY PLL came up unconfigured is cycled through D3
// with the PLL bit in its autoload word until the PLL reads configured, at
// most five times; what it changed on the way is put back.
TEST_P(I210Pll, TheWorkaroundCyclesThePartUntilThePllIsConfigured) {
  Boot(FlashLess(GetParam().faults));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  ASSERT_NE(hw, nullptr);
  uint32_t wuc = 0, mdicnfg = 0;
  ASSERT_EQ(NalWriteMacRegister32(h, 0x5800, 0x12), 0u);
  ASSERT_EQ(NalReadMacRegister32(h, 0x5800, &wuc), 0u);
  ASSERT_EQ(NalReadMacRegister32(h, 0xE04, &mdicnfg), 0u);
  const uint64_t start = Now();
  EXPECT_EQ(e1000_pll_workaround_i210(hw), GetParam().result);
  EXPECT_EQ(Extra("pll_reloads"), GetParam().reloads);
  EXPECT_LT(Now() - start, 1000000u);
  uint32_t value = 0;
  ASSERT_EQ(NalReadMacRegister32(h, 0x5800, &value), 0u);
  EXPECT_EQ(value, wuc);
  ASSERT_EQ(NalReadMacRegister32(h, 0xE04, &value), 0u);
  EXPECT_EQ(value, mdicnfg);
  if (GetParam().reloads > 0) {
    // The autoload word is the iNVM's (word 0x0A absent: 0x202F) again.
    ASSERT_EQ(NalReadMacRegister32(h, 0x12024, &value), 0u);
    EXPECT_EQ(value, (0x202Fu << 16) | 0xA0u);
  }
  // The hardware initialisation of a flash-less part stops at a PLL that
  // stays unconfigured.
  if (GetParam().result != 0) EXPECT_EQ(e1000_init_hw_i210(hw), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(OneGig, I210Pll,
                         ::testing::Values(PllCase{"Configured", json::array(), 0, 0},
                                           PllCase{"TwoCycles",
                                                   json::array({{{"kind", "pll-unconfigured"}, {"count", 2}}}), 0, 2},
                                           PllCase{"Never", json::array({{{"kind", "pll-unconfigured"}}}), -2, 5}),
                         [](const ::testing::TestParamInfo<PllCase> &info) { return std::string(info.param.name); });

// The configuration-done wait answers 0 whether the bit comes or not.
TEST_F(I210Nvm, TheConfigurationDoneWaitIsBoundedAndAnswersZero) {
  Boot(I210());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  const uint64_t start = Now();
  EXPECT_EQ(e1000_get_cfg_done_i210(hw), 0);
  EXPECT_LT(Now() - start, 2000u);  // the bit is set: no wait
}

}  // namespace
}  // namespace onegigtest
