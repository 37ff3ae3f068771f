// The I354's mPHY against the model: register access through the control
// register's hand-over and the data register, and the NVM's init sequence
// of address and data records.
#include <gtest/gtest.h>

#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

constexpr uint16_t kI354Sgmii = 0x1F41;

class OneGigMphy : public OneGigTest {
 protected:
  NAL_ADAPTER_HANDLE OpenI354(json faults = json::array()) {
    Controller c;
    c.device = kI354Sgmii;
    c.ports = 1;
    c.faults = std::move(faults);
    Boot(c);
    return Open(0);
  }
  uint32_t Mphy(uint32_t address) {
    uint32_t value = 0;
    EXPECT_EQ(_NalI354ReadMphyRegister(handle_, address, &value, 0), 0u);
    return value;
  }
  NAL_STATUS Apply() {
    auto slot =
        (NAL_STATUS(*)(NAL_ADAPTER_HANDLE))((NAL_ADAPTER_STRUCTURE *)handle_)->Functions.NalApplyNvmInitSequence;
    EXPECT_NE(slot, nullptr);
    return slot ? slot(handle_) : NAL_NOT_IMPLEMENTED;
  }
  void WriteWords(uint32_t first, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) ASSERT_EQ(NalWriteEeprom16(handle_, first++, w), 0u);
  }
  NAL_ADAPTER_HANDLE handle_ = 0;
};

TEST_F(OneGigMphy, RegistersAreReachedOnlyThroughTheHandOver) {
  handle_ = OpenI354();
  ASSERT_NE(handle_, 0u);
  ASSERT_EQ(NalWriteMphyRegister(handle_, 0x40000015, 0x00011234, 1), 0u);
  ASSERT_EQ(NalWriteMphyRegister(handle_, 0x40000024, 0x00005678, 0), 0u);
  EXPECT_EQ(Mphy(0x15), 0x00011234u);
  EXPECT_EQ(Mphy(0x24), 0x00005678u);
  EXPECT_EQ(Extra("mphy_writes"), 2u);
  EXPECT_EQ(Extra("mphy_override_writes"), 1u);
  EXPECT_EQ(Extra("mphy_locked_accesses"), 0u) << "every access was handed over first";
  uint32_t control = 0;
  ASSERT_EQ(NalReadMacRegister32(handle_, 0x24, &control), 0u);
  EXPECT_EQ(control & ~0x10000u, 0x80000000u) << "the window is given back (busy aside)";
}

TEST_F(OneGigMphy, AnI350HasNoMphySlots) {
  Boot(Controller());
  handle_ = Open(0);
  ASSERT_NE(handle_, 0u);
  const NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)handle_)->Functions;
  EXPECT_EQ(f.NalReadMphyRegister, nullptr);
  EXPECT_EQ(f.NalApplyNvmInitSequence, nullptr);
  EXPECT_EQ(NalWriteMphyRegister(handle_, 0x15, 1, 0), NAL_NOT_IMPLEMENTED);
}

TEST_F(OneGigMphy, TheNvmInitSequenceWritesItsAddressAndDataPairs) {
  handle_ = OpenI354();
  ASSERT_NE(handle_, 0u);
  EXPECT_EQ(Apply(), 0u) << "a blank pointer word is no sequence";
  EXPECT_EQ(Extra("mphy_writes"), 0u);
  // Word 0x27 names the sequence at 0x300: its length in words, a further
  // word, then (kind, low, high) records.
  WriteWords(0x27, {0x0300});
  WriteWords(0x300, {18, 0x0000, 9,      0x0015, 0x4000, 900,    0x1234, 0x0001,  // written with the override
                     9,  0xC024, 0x4000, 900,    0x5678, 0x0000,                  // bits 14-15: without it
                     9,  0x0030, 0x4000, 7,      0x9999, 0x9999,                  // no data record: no write
                     9,  0x0031, 0x4000, 900,    0xAAAA, 0xAAAA});                // past the length
  ASSERT_EQ(Apply(), 0u);
  EXPECT_EQ(Mphy(0x15), 0x00011234u);
  EXPECT_EQ(Mphy(0x24), 0x00005678u);
  EXPECT_EQ(Mphy(0x30), 0u);
  EXPECT_EQ(Mphy(0x31), 0u);
  EXPECT_EQ(Extra("mphy_writes"), 2u);
  EXPECT_EQ(Extra("mphy_override_writes"), 1u);
}

TEST_F(OneGigMphy, ABusyMphyEndsTheSequenceWithItsFailure) {
  handle_ = OpenI354();
  ASSERT_NE(handle_, 0u);
  WriteWords(0x27, {0x0300});
  WriteWords(0x300, {6, 0x0000, 9, 0x0015, 0x4000, 900, 0x1234, 0x0001});
  AddFault({{"kind", "mphy-busy"}});
  EXPECT_EQ(Apply(), NAL_MPHY_WRITE_FAILED);
  uint32_t value = 0;
  EXPECT_EQ(_NalI354ReadMphyRegister(handle_, 0x15, &value, 0), NAL_MPHY_READ_FAILED);
  EXPECT_EQ(Extra("mphy_writes"), 0u);
}

NAL_STATUS GbeModeDone(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

// The mPHY set-up starts with GbE mode, whose slot stays empty: it answers
// "Not Implemented" and touches nothing. With a GbE mode in its slot it
// writes the mPHY's register 4 with the override and hands the control
// register 0x50000000; a busy mPHY ends it before the control register.
TEST_F(OneGigMphy, TheMphySetUpNeedsGbeModeFirst) {
  handle_ = OpenI354();
  ASSERT_NE(handle_, 0u);
  NAL_ADAPTER_FUNCTIONS &f = ((NAL_ADAPTER_STRUCTURE *)handle_)->Functions;
  auto slot = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE))f.NalInitializeMphy;
  ASSERT_NE(slot, nullptr);
  uint32_t control = 0;
  ASSERT_EQ(NalReadMacRegister32(handle_, 0x24, &control), 0u);
  EXPECT_EQ(slot(handle_), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(Extra("mphy_writes"), 0u);
  uint32_t after = 0;
  ASSERT_EQ(NalReadMacRegister32(handle_, 0x24, &after), 0u);
  EXPECT_EQ(after, control);

  f.NalSetMphyGbeMode = GbeModeDone;
  ASSERT_EQ(slot(handle_), 0u);
  ASSERT_EQ(NalReadMacRegister32(handle_, 0x24, &after), 0u);
  EXPECT_EQ(after & ~0x10000u, 0x50000000u) << "busy aside";
  EXPECT_EQ(Mphy(0x04), 0x600770u);
  EXPECT_EQ(Extra("mphy_writes"), 1u);
  EXPECT_EQ(Extra("mphy_override_writes"), 1u);

  ASSERT_EQ(NalWriteMacRegister32(handle_, 0x24, 0x80000000u), 0u);
  AddFault({{"kind", "mphy-busy"}});
  EXPECT_EQ(slot(handle_), NAL_MPHY_WRITE_FAILED);
  ASSERT_EQ(NalReadMacRegister32(handle_, 0x24, &after), 0u);
  EXPECT_EQ(after & 0xF0000000u, 0x80000000u) << "the control register is left alone after a failed write";
}

}  // namespace
}  // namespace onegigtest
