// Opening a 1-gigabit adapter with transmit and receive (init flag bit 31)
// against the models: what the controller holds after such an open (the
// driver-loaded bit, the packet-buffer split), the offload modes and their
// defaults in the adapter record, and the stop and resets of its release.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <string>

#include "src/device_filter.h"
#include "src/device_phy.h"
#include "src/device_timesync.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr NAL_INIT_FLAGS kTxRxFlags = 0xA0000000u;  // transmit and receive, NVM access
constexpr uint32_t kCtrlExt = 0x18, kDriverLoaded = 1u << 28, kPba = 0x1000, kRctl = 0x100;

class OneGigTxRx : public OneGigTest {
 protected:
  uint32_t Register(NAL_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(NalReadMacRegister32(h, offset, &value), 0u);
    return value;
  }
  static NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE h) { return (NAL_ADAPTER_STRUCTURE *)h; }
  // A one-port controller: `device` as a part of `model`, with `extra` model keys.
  static Controller OnePort(uint16_t device = kI350, const char *model = "i350", json extra = json::object()) {
    Controller c;
    c.model = model;
    c.device = device;
    c.ports = 1;
    c.extra = std::move(extra);
    return c;
  }
};

TEST_F(OneGigTxRx, TheOpenPreparesTheAdapterAndItsOffloadDefaults) {
  struct Case {
    const char *model;
    uint16_t device;
    uint32_t modes;
    uint32_t increment_form;  // time-sync settings bytes 12-15
  } cases[] = {{"i350", kI350, 0x0D652055, 2}, {"i210", kI210, 0x0D612055, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    Boot(OnePort(c.device, c.model, {{"registers", {{"0x1000", "0x00000022"}}}}));
    const std::vector<uint16_t> before = Words(0, 0x40, true);
    NAL_STATUS status = 1;
    NAL_ADAPTER_HANDLE h = Open(0, 1, kTxRxFlags, &status);
    ASSERT_EQ(status, 0u);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Register(h, kCtrlExt) & kDriverLoaded, kDriverLoaded) << "a driver has the port";
    EXPECT_EQ(Register(h, kPba), 0x22u) << "the packet buffer of these parts is not split by software";
    EXPECT_EQ(Record(h)->InitFlags & 0x40000000u, 0x40000000u) << "the flash is identified as well";
    EXPECT_EQ(NalGetOffloadCapabilities(h), c.modes);
    EXPECT_EQ(Record(h)->TsoSetting, 560u);
    // The first default tuple entry (addresses and ports 20 and 21), the
    // generated entries after it.
    NAL_TUPLE_FILTER_ROW rows[8] = {};
    NAL_TUPLE_FILTER_CONFIGURATION tuples;
    std::memset(&tuples, 0, sizeof tuples);
    tuples.Rows = rows;
    ASSERT_EQ(NalGetTupleFilterConfiguration(h, &tuples), 0u);
    EXPECT_EQ(rows[0].FirstAddress, 20u);
    EXPECT_EQ(rows[0].SecondAddress, 21u);
    EXPECT_EQ(rows[0].FirstPort, 20u);
    EXPECT_EQ(rows[0].SecondPort, 21u);
    EXPECT_EQ(rows[1].FirstAddress, 0u) << "one entry per filter, the others zero";
    EXPECT_NE(tuples.Entries[0].FirstPort, 0u) << "the generated entries were filled";
    // The time-sync defaults: period 0 in unit 1, the 1-ns increment form.
    const uint8_t *settings = Record(h)->TimesyncSettings;
    uint64_t period = 0;
    int32_t unit = 0;
    uint32_t form = 0;
    std::memcpy(&period, settings, 8);
    std::memcpy(&unit, settings + 8, 4);
    std::memcpy(&form, settings + 12, 4);
    EXPECT_EQ(period, 0u);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(form, c.increment_form);
    uint16_t word = 0;
    EXPECT_EQ(NalReadEeprom16(h, 0x05, &word), 0u);

    // The release stops the port, resets it and gives the driver-loaded bit back.
    const uint64_t resets = Extra("device_resets"), phy_resets = Extra("phy_resets");
    ASSERT_EQ(NalWriteMacRegister32(h, kRctl, 0x2), 0u);
    const uint64_t start = Now();
    Close(h);
    EXPECT_GE(Now() - start, 510000u) << "the stop drains the units for 500 ms, then 10 ms before the resets";
    EXPECT_EQ(Extra("device_resets"), resets + 1);
    EXPECT_EQ(Extra("phy_resets"), phy_resets + 1);
    EXPECT_EQ(Words(0, 0x40, true), before) << "the NVM is as it was";
    NAL_ADAPTER_HANDLE again = Open(0);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Register(again, kCtrlExt) & kDriverLoaded, 0u);
    EXPECT_EQ(Register(again, kRctl) & 0x2, 0u) << "receive was stopped";
    Stop();
  }
}

// The parts before the 82580: the 82575's packet buffer is split 32 KB
// receive, 16 KB transmit; the 82576 opens although its LinkSec and IPsec
// defaults are not stored (no setting for the IPsec test association), with
// the defaults that can be.
TEST_F(OneGigTxRx, OlderPartsSplitTheirPacketBufferAndOpenWithoutTheDefaultsTheyLack) {
  struct Case {
    uint16_t device;
    uint32_t pba;
    uint32_t modes;
    NAL_STATUS defaults;
  } cases[] = {{0x10A7, 32, 0x2055, 0}, {0x10C9, 0x22, 0x0809E055, NAL_NOT_IMPLEMENTED}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Boot(OnePort(c.device, "i350", {{"registers", {{"0x1000", "0x00000022"}}}}));
    NAL_STATUS status = 1;
    NAL_ADAPTER_HANDLE h = Open(0, 1, kTxRxFlags, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(Register(h, kPba), c.pba);
    EXPECT_EQ(NalGetOffloadCapabilities(h), c.modes);
    EXPECT_EQ(Record(h)->TsoSetting, 560u);
    EXPECT_EQ(_NalI8254xSetOffloadDefaults(h), c.defaults);
    Stop();
  }
}

// The 82576, the part with IPsec offload, stores the IPsec test association
// when an open with transmit and receive sets up its defaults, with the key
// pattern and salt of the setting; without the setting nothing is stored.
TEST_F(OneGigTxRx, The82576StoresTheIpSecTestAssociationOnlyWithItsSetting) {
  struct Case {
    const char *setting;
    bool stored;
  } cases[] = {{nullptr, false}, {"0x11223344:0x0BADCAFE", true}, {"0x11223344", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    if (c.setting) {
      setenv("TESSALINE_IPSEC_TEST_ASSOCIATION", c.setting, 1);
    } else {
      unsetenv("TESSALINE_IPSEC_TEST_ASSOCIATION");
    }
    Boot(OnePort(0x10C9));
    NAL_STATUS status = 1;
    NAL_ADAPTER_HANDLE h = Open(0, 1, kTxRxFlags, &status);
    ASSERT_EQ(status, 0u) << "the adapter opens either way";
    const NAL_IPSEC_CONFIGURATION &ipsec = Record(h)->IpSecConfiguration;
    if (!c.stored) {
      EXPECT_EQ(ipsec.Rows, nullptr);
      EXPECT_EQ(ipsec.Setting, 0);
      Stop();
      continue;
    }
    ASSERT_NE(ipsec.Rows, nullptr);
    EXPECT_EQ(Record(h)->IpSecRowCount, 256u) << "one row per association the part holds";
    EXPECT_EQ(ipsec.Setting, 1);
    EXPECT_EQ(ipsec.CurrentRow, 0);
    const NAL_IPSEC_SA_ROW *rows = static_cast<const NAL_IPSEC_SA_ROW *>(ipsec.Rows);
    const uint8_t key[16] = {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11,
                             0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(rows[0].Key, key, sizeof key), 0);
    EXPECT_EQ(rows[0].Salt, 0x0BADCAFEu);
    EXPECT_EQ(rows[0].Fields[0], 0xFFFFFFFFu);
    EXPECT_EQ(rows[0].Fields[1], 1u);
    EXPECT_EQ(rows[1].Salt, 0u) << "only the first row is the test association";
    Stop();
  }
  unsetenv("TESSALINE_IPSEC_TEST_ASSOCIATION");
}

// An open without transmit and receive sets none of it.
TEST_F(OneGigTxRx, APlainOpenLeavesTheDriverLoadedBitAndTheDefaultsAlone) {
  Boot(OnePort());
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Register(h, kCtrlExt) & kDriverLoaded, 0u);
  EXPECT_EQ(NalGetOffloadCapabilities(h), 0u);
  EXPECT_EQ(Record(h)->TsoSetting, 0u);
  const uint64_t resets = Extra("device_resets");
  Close(h);
  EXPECT_EQ(Extra("device_resets"), resets) << "nothing to stop or reset";
}

}  // namespace
}  // namespace onegigtest

namespace onegigtest {
namespace {

// Time stamping switched on and off: what the controller holds afterwards.
// The presets stand for what an earlier user left behind.
TEST_F(OneGigTxRx, TimeStampingOnProgramsThePtpFilterTheClockAndTheTargetTime) {
  struct Case {
    const char *model;
    uint16_t device;
    uint32_t timinca;  // the clock after the defaults' period (0: its own)
  } cases[] = {{"i350", kI350, 0}, {"i210", kI210, 0}, {"i350", 0x10C9, 0x01000001}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Boot(OnePort(c.device, c.model,
                 {{"registers",
                   {{"0xB608", "0x0100ABCD"},
                    {"0x5CB0", "0x12345678"},
                    {"0x5F50", "0xFFFF"},
                    {"0x3C", "0x100"},
                    {"0xB644", "0x1111"},
                    {"0xB648", "0x2222"},
                    {"0xB640", "0x80000001"},
                    {"0xB614", "0x3"},
                    {"0xB620", "0x3"}}}}));
    NAL_ADAPTER_HANDLE h = Open(0);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(_NalI8254xSetupTimesync(h, true, true), 0u);
    EXPECT_EQ(Register(h, 0xB614), 0x10u) << "on, and the stamp latched before is read free";
    EXPECT_EQ(Register(h, 0xB620), 0x10u);
    EXPECT_EQ(Register(h, 0xB608), c.timinca);
    EXPECT_EQ(Register(h, 0x5CB0), 0xC40088F7u) << "PTP frames are recognised and stamped";
    EXPECT_EQ(Register(h, 0x5F50), 0x100u) << "the defaults leave the time-sync flag clear";
    EXPECT_EQ(Register(h, 0x3C), 0u);
    EXPECT_EQ(Register(h, 0xB644), 0u);
    EXPECT_EQ(Register(h, 0xB648), 0u);
    EXPECT_EQ(Register(h, 0xB640), 0x1u);
    // The flag set in the settings, no reset: 0x5F50 := 0.
    uint8_t settings[56];
    std::memcpy(settings, Record(h)->TimesyncSettings, sizeof settings);
    settings[16] = 1;
    ASSERT_EQ(NalSetTimesyncConfiguration(h, settings), 0u);
    ASSERT_EQ(_NalI8254xSetupTimesync(h, true, false), 0u);
    EXPECT_EQ(Register(h, 0x5F50), 0u);
    // Off: only the enable bits go.
    ASSERT_EQ(NalWriteMacRegister32(h, 0xB614, 0x12), 0u);
    ASSERT_EQ(_NalI8254xSetupTimesync(h, false, false), 0u);
    EXPECT_EQ(Register(h, 0xB614), 0x2u);
    EXPECT_EQ(Register(h, 0xB620), 0x0u);
    EXPECT_EQ(Register(h, 0x5CB0), 0xC40088F7u);
    Stop();
  }
  // The 82575 keeps no IEEE 1588 clock.
  Boot(OnePort(0x10A7));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(_NalI8254xSetupTimesync(h, true, true), NAL_FEATURE_NOT_SUPPORTED);
  EXPECT_EQ(Register(h, 0xB614), 0u);
}

}  // namespace
}  // namespace onegigtest

namespace onegigtest {
namespace {

// The packet path's CSR access reaches the opened parts' registers plainly:
// the ICH/PCH command window (0x5B60-0x5B6C) is never touched.
TEST_F(OneGigTxRx, CsrAccessOfTheOpenedPartsIsThePlainRegisterAccess) {
  for (const char *model : {"i350", "i210"}) {
    SCOPED_TRACE(model);
    Boot(OnePort(std::string(model) == "i350" ? kI350 : kI210, model,
                 {{"registers", {{"0x5818", "0x12345678"}, {"0x5B60", "0x0"}, {"0x5B64", "0x0"}}}}));
    NAL_ADAPTER_HANDLE h = Open(0);
    ASSERT_NE(h, 0u);
    uint32_t value = 0;
    ASSERT_EQ(_NalI8254xReadPchCsr(h, 0x5818, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(_NalI8254xWritePchCsr(h, 0x5818, 0xCAFEF00D), 0u);
    EXPECT_EQ(Register(h, 0x5818), 0xCAFEF00Du);
    EXPECT_EQ(Register(h, 0x5B60), 0u);
    EXPECT_EQ(Register(h, 0x5B64), 0u);
    EXPECT_EQ(_NalI8254xReadPchCsr(h, 0x5818, nullptr), NAL_INVALID_PARAMETER);
    Stop();
  }
}

// Only the 82576 hands out virtual functions; its count rests on flash VF
// memory that cannot be found, so it claims none.
TEST_F(OneGigTxRx, OnlyThe82576CountsVirtualFunctions) {
  struct Case {
    uint16_t device;
    uint32_t direct;  // the routine itself
    bool slot;        // filled for the device API
  } cases[] = {{kI350, 0, false}, {0x10A7, 0, false}, {0x10C9, NAL_NOT_IMPLEMENTED, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.device);
    Boot(OnePort(c.device));
    NAL_ADAPTER_HANDLE h = Open(0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(_NalI8254xGetNumOfSupportedVfs(h), c.direct);
    EXPECT_EQ(Record(h)->Functions.NalGetNumOfSupportedVfs != nullptr, c.slot);
    // Through the device API no part claims a count: an empty slot is not
    // "none", and a bad handle is.
    EXPECT_EQ(NalGetNumOfSupportedVfs(h), NAL_NOT_IMPLEMENTED);
    EXPECT_EQ(NalGetNumOfSupportedVfs(NAL_ADAPTER_HANDLE{0x1234}), 0u);
    Stop();
  }
}

// The LinkSec/IPsec enables: bit 0 of 0xB430 from the first flag, bit 1 from
// the second, the rest of the register kept.
TEST_F(OneGigTxRx, SecurityEnablesSetAndClearTheirTwoBits) {
  struct Case {
    bool first, second;
    uint32_t expected;
  } cases[] = {
      {true, false, 0xF0000001}, {false, true, 0xF0000002}, {true, true, 0xF0000003}, {false, false, 0xF0000000}};
  Boot(OnePort(kI350, "i350", {{"registers", {{"0xB430", "0xF0000002"}}}}));
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_EQ(_NalI8254xSetSecurityEnables(h, c.first, c.second), 0u);
    EXPECT_EQ(Register(h, 0xB430), c.expected);
  }
}

}  // namespace
}  // namespace onegigtest

namespace onegigtest {
namespace {

// An I354 opened with transmit and receive powers its PHY up, although its
// mPHY's GbE mode is not set.
TEST_F(OneGigTxRx, AnI354sOpenPowersItsPhyUp) {
  Boot(OnePort(0x1F41));
  NAL_ADAPTER_HANDLE plain = Open(0);
  ASSERT_NE(plain, 0u);
  uint16_t control = 0;
  ASSERT_EQ(NalReadPhyRegister16(plain, 0, &control), 0u);
  ASSERT_EQ(NalWritePhyRegister16(plain, 0, control | 0x0800), 0u);
  Close(plain);
  NAL_STATUS status = 1;
  NAL_ADAPTER_HANDLE h = Open(0, 1, kTxRxFlags, &status);
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(NalSetMphyGbeMode(h), NAL_NOT_IMPLEMENTED);
  ASSERT_EQ(NalReadPhyRegister16(h, 0, &control), 0u);
  EXPECT_EQ(control & 0x0800, 0u);
}

}  // namespace
}  // namespace onegigtest

namespace onegigtest {
namespace {

// An I354 whose M88E1112 says in page 2, register 16 (bits 7-9) which mode
// it runs: mode 1 cannot be run and refuses the open with transmit and
// receive; the modes 0 and 2 open.
TEST_F(OneGigTxRx, AnI354sPhyModeIsTakenFromItsPhy) {
  struct Case {
    uint16_t mode_register;
    NAL_STATUS open;
  } cases[] = {{0x0080, NAL_PHY_MODE_UNSUPPORTED}, {0x0000, 0}, {0x0100, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode_register);
    Boot(OnePort(0x1F41, "i350", {{"phy", "m88e1112"}}));
    NAL_ADAPTER_HANDLE plain = Open(0);
    ASSERT_NE(plain, 0u);
    ASSERT_EQ(NalWritePhyRegister16Ex(plain, 2, 16, c.mode_register), 0u);
    Close(plain);
    NAL_STATUS status = 1;
    Open(0, 1, kTxRxFlags, &status);
    EXPECT_EQ(status, c.open);
    Stop();
  }
}

}  // namespace
}  // namespace onegigtest
