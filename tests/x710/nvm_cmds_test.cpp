// The shared code's NVM commands beyond read and update against the simulated
// firmware: the parameters each puts where the firmware reads them, and the
// answers each gives back.
#include "adapters/module5/i40e_nvm.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

// Every command here runs under NVM write ownership.
class NvmCommandsTest : public X710OpenTest {
 protected:
  void SetUp() override {
    X710OpenTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(NalAcquireFlashOwnership(h_, 1), 0u);
  }
  void TearDown() override {
    NalReleaseFlashOwnership(h_);
    X710OpenTest::TearDown();
  }
};

TEST_F(NvmCommandsTest, AReadByModulePointerAndOffsetGivesTheCommittedFlash) {
  uint8_t bytes[4] = {};
  // Word 0x0B locates the firmware image; its version is at byte 968.
  EXPECT_EQ(i40e_aq_read_nvm(hw_, 0x0B, 968, 4, bytes, true, nullptr), I40E_SUCCESS);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 8);
  EXPECT_EQ(i40e_aq_read_nvm(hw_, 0, 0x1000000, 2, bytes, true, nullptr), I40E_ERR_PARAM);
  EXPECT_EQ(i40e_aq_read_nvm(hw_, 0x50, 0, 2, bytes, true, nullptr), I40E_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(hw_->aq.asq_last_status, 2u);
}

TEST_F(NvmCommandsTest, RearrangeTakesOnlyItsTwoFlags) {
  const uint64_t sent = Commands("0x0703");
  EXPECT_EQ(i40e_aq_rearrange_nvm(hw_, 0x9F, nullptr), I40E_ERR_PARAM);  // no bit of 0x60
  EXPECT_EQ(Commands("0x0703"), sent);
  EXPECT_EQ(i40e_aq_rearrange_nvm(hw_, 0xFF, nullptr), I40E_SUCCESS);
  EXPECT_EQ(Extra("rearranges"), 1u);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}});
  EXPECT_EQ(i40e_aq_rearrange_nvm(hw_, 0x20, nullptr), I40E_ERR_ADMIN_QUEUE_ERROR);
}

TEST_F(NvmCommandsTest, ProgressActivateAnd0720) {
  uint8_t progress = 0;
  EXPECT_EQ(i40e_aq_nvm_progress(hw_, &progress, nullptr), I40E_SUCCESS);
  EXPECT_EQ(progress, 100);
  EXPECT_EQ(i40e_aq_write_activate(hw_, 1, 2, 3, nullptr), I40E_SUCCESS);
  EXPECT_EQ(i40e_aq_nvm_cmd_0720(hw_, nullptr), I40E_SUCCESS);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0720"}, {"retval", 3}});
  EXPECT_EQ(i40e_aq_nvm_cmd_0720(hw_, nullptr), I40E_ERR_NOT_IMPLEMENTED);
  AddFault({{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 3}});
  EXPECT_EQ(i40e_aq_write_activate(hw_, 1, 2, 3, nullptr), I40E_ERR_ADMIN_QUEUE_ERROR);
}

TEST_F(NvmCommandsTest, AnEraseOfNoModuleIsRefused) {
  EXPECT_EQ(i40e_aq_erase_nvm(hw_, 0, 0, 0xFFFF, true, nullptr), I40E_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(i40e_aq_erase_nvm(hw_, 0x50, 0, 0xFFFF, true, nullptr), I40E_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(i40e_aq_erase_nvm(hw_, 0x0B, 0x1000000, 0xFFFF, true, nullptr), I40E_ERR_PARAM);
  EXPECT_EQ(Commands("0x0702"), 2u);
}

}  // namespace
}  // namespace x710test
