// PF reset: wait out a global reset that is running, wait for the core and
// global modules, then reset the function and wait for the bit to clear.
#include "adapters/module5/i40e_reset.h"

#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"

namespace {

constexpr uint32_t kResetDelayMask = 0x3F;
constexpr uint32_t kResetDelayForced = 8;
// Clears bits 5-0 apart from bit 3, which kResetDelayForced sets anyway, so the six-bit delay
// field ends up as exactly 8 and the bits above it keep their values.
constexpr uint32_t kResetDelayKeep = ~0x37u;
constexpr uint32_t kGlobalPollFactor = 20;
// Caps the wait at 160 polls of 100 ms, about 16 seconds. A delay field of 8 already reaches it,
// since 8 * 20 = 160.
constexpr uint32_t kGlobalPollMax = 160;
constexpr uint32_t kGlobalPollMs = 100;
constexpr uint32_t kReadyPolls = 200;
constexpr uint32_t kReadyPollMs = 10;
constexpr uint32_t kPfResetPolls = 200;
constexpr uint32_t kLongExtraMs = 500;
constexpr uint32_t kLongFinalMs = 2000;
constexpr uint32_t kRstatMask = 3;
constexpr uint32_t kLongTimeoutsBit = 2;

constexpr uint32_t kRegisterWindow = 0x400000;

bool GlobalResetRunning(i40e_hw *hw) { return (rd32(hw, I40E_GLGEN_RSTAT) & kRstatMask) != 0; }

// A clean-up write lands only inside the register window, whatever a count
// read from the hardware claims.
void ClearWrite(i40e_hw *hw, uint32_t reg, uint32_t value) {
  if (reg < kRegisterWindow) wr32(hw, reg, value);
}

}  // namespace

// Returns at the first reading that shows no global reset, so an idle device costs one register
// read and no delay. A retry_limit of 0 goes straight to the failure path without looking.
i40e_status i40e_poll_globr(i40e_hw *hw, uint32_t retry_limit) {
  for (uint32_t i = 0; i < retry_limit; ++i) {
    if (!GlobalResetRunning(hw)) return I40E_SUCCESS;
    i40e_msec_delay(hw, kGlobalPollMs);
  }
  i40e_debug(hw, I40E_DEBUG_INIT, "%s: Global reset failed.\n", "i40e_poll_globr");
  i40e_debug(hw, I40E_DEBUG_INIT, "%s: I40E_GLGEN_RSTAT = 0x%x\n", "i40e_poll_globr", rd32(hw, I40E_GLGEN_RSTAT));
  return I40E_ERR_RESET_FAILED;
}

// global_seen steers the whole sequence: once a global reset has been observed, the function
// counts as reset by it and no PF reset is requested. The device must not be touched further by
// the caller when this returns I40E_ERR_RESET_FAILED.
i40e_status i40e_pf_reset(i40e_hw *hw) {
  static const char kWho[] = "i40e_pf_reset";
  // This has to come before the delay field is read below, because the forced value 8 is what
  // stretches the poll count to its maximum.
  if (hw->long_timeouts) {
    wr32(hw, I40E_FW_DEBUG, rd32(hw, I40E_FW_DEBUG) | kLongTimeoutsBit);
    wr32(hw, I40E_GLGEN_RSTCTL, (rd32(hw, I40E_GLGEN_RSTCTL) & kResetDelayKeep) | kResetDelayForced);
  }

  // The field counts 100 ms units and each poll lasts 100 ms, so the wait is 20 times the
  // programmed delay: a field of 3 gives 60 polls, about 6 seconds. A field of 0 skips this wait.
  uint32_t delay = (rd32(hw, I40E_GLGEN_RSTCTL) & kResetDelayMask) * kGlobalPollFactor;
  if (delay > kGlobalPollMax) delay = kGlobalPollMax;
  bool global_seen = false;
  if (delay) {
    bool clear = false;
    for (uint32_t i = 0; i < delay; ++i) {
      if (!GlobalResetRunning(hw)) {
        clear = true;
        break;
      }
      global_seen = true;
      i40e_msec_delay(hw, kGlobalPollMs);
    }
    if (!clear) {
      i40e_debug(hw, I40E_DEBUG_INIT, "%s: Global reset polling failed to complete.\n", kWho);
      return I40E_ERR_RESET_FAILED;
    }
  }

  uint32_t uld = 0;
  // Waits up to 200 * 10 ms, about 2 seconds, for both ready bits. uld keeps the last value read,
  // which the check after the loop judges when time runs out.
  for (uint32_t i = 0; i < kReadyPolls; ++i) {
    uld = rd32(hw, I40E_GLNVM_ULD);
    if ((uld & I40E_GLNVM_ULD_READY) == I40E_GLNVM_ULD_READY) {
      i40e_debug(hw, I40E_DEBUG_INIT, "%s: Core and Global modules ready %d\n", kWho, i);
      break;
    }
    i40e_msec_delay(hw, kReadyPollMs);
  }
  // One of the two modules ready is enough to go on.
  if (!(uld & I40E_GLNVM_ULD_READY)) {
    i40e_debug(hw, I40E_DEBUG_INIT, "%s: wait for FW Reset complete timedout\n", kWho);
    i40e_debug(hw, I40E_DEBUG_INIT, "%s: I40E_GLNVM_ULD = 0x%x\n", kWho, uld);
    return I40E_ERR_RESET_FAILED;
  }

  if (!global_seen) {
    wr32(hw, I40E_PFGEN_CTRL, rd32(hw, I40E_PFGEN_CTRL) | I40E_PFGEN_CTRL_PFSWR);
    bool done = false;
    // About 200 ms in all, but roughly 100 seconds with long_timeouts, where each round takes 501
    // ms. The PF bit is tested before the global state, so a PF reset that has already finished
    // counts as done even if a global reset starts right then.
    for (uint32_t i = 0; i < kPfResetPolls; ++i) {
      if (!(rd32(hw, I40E_PFGEN_CTRL) & I40E_PFGEN_CTRL_PFSWR)) {
        done = true;
        break;
      }
      if (GlobalResetRunning(hw)) {
        global_seen = true;
        break;
      }
      if (hw->long_timeouts) i40e_msec_delay(hw, kLongExtraMs);
      i40e_msec_delay(hw, 1);
    }
    if (global_seen) {
      // A global reset overtook the PF reset: it resets this function too.
      if (i40e_poll_globr(hw, delay) != I40E_SUCCESS) return I40E_ERR_RESET_FAILED;
    } else if (!done) {
      i40e_debug(hw, I40E_DEBUG_INIT, "%s: PF reset polling failed to complete.\n", kWho);
      return I40E_ERR_RESET_FAILED;
    }
  }
  if (hw->long_timeouts) i40e_msec_delay(hw, kLongFinalMs);
  return I40E_SUCCESS;
}

// Works in a fixed order: silence and unlink the interrupts, announce the transmit queues as going
// down, wait, then clear the queue enables.
void i40e_clear_hw_regs(i40e_hw *hw) {
  const uint32_t intr = rd32(hw, I40E_GLPCI_CNF2);
  // The counts are signed so that a count of 0 makes the bound -1 and the loops below do not run.
  // They stop one short of the count because vector 0 has registers of its own: a count of 5
  // clears 4 entries.
  const int32_t pf_intrs = (int32_t)((intr >> 2) & 0x7FF);
  const int32_t vf_intrs = (int32_t)((intr >> 13) & 0x7FF);

  // Counts that read as none (or a last below a first) give no iterations.
  int32_t first_queue = 0, queues = 0;
  const uint32_t qalloc = rd32(hw, I40E_PFLAN_QALLOC);
  if (qalloc & I40E_PFLAN_QALLOC_VALID) {
    first_queue = (int32_t)(qalloc & 0x7FF);
    // The last queue is inclusive: first 64 and last 127 give 64 queues.
    queues = (int32_t)((qalloc >> 16) & 0x7FF) - first_queue + 1;
  }
  int32_t vfs = 0;
  const uint32_t vfalloc = rd32(hw, I40E_PF_VT_PFALLOC);
  if (vfalloc & 0x80000000u) vfs = (int32_t)((vfalloc >> 8) & 0xFF) - (int32_t)(vfalloc & 0xFF) + 1;

  wr32(hw, I40E_PFINT_ICR0_ENA, 0);
  for (int32_t i = 0; i < pf_intrs - 1; ++i) ClearWrite(hw, I40E_PFINT_DYN_CTLN + 4 * (uint32_t)i, 24);
  wr32(hw, I40E_PFINT_LNKLST0, 0x7FF);
  for (int32_t i = 0; i < pf_intrs - 1; ++i) ClearWrite(hw, I40E_PFINT_LNKLSTN + 4 * (uint32_t)i, 0x7FF);
  for (int32_t i = 0; i < vfs; ++i) ClearWrite(hw, I40E_VPINT_LNKLST0 + 4 * (uint32_t)i, 0x7FF);
  for (int32_t i = 0; i < vf_intrs - 1; ++i) ClearWrite(hw, I40E_VPINT_LNKLSTN + 4 * (uint32_t)i, 0x7FF);

  for (int32_t i = 0; i < queues; ++i) {
    const uint32_t abs = (uint32_t)(first_queue + i);
    // Each of these registers serves 128 queues and takes the absolute queue number: queue 300
    // goes to the third register (300 >> 7 = 2) with index 44.
    const uint32_t reg = I40E_GLLAN_TXPRE_QDIS + 4 * (abs < 128 ? 0 : abs >> 7);
    const uint32_t index = abs < 128 ? abs : (abs & 127);
    ClearWrite(hw, reg, (rd32(hw, reg) & ~0x7FFu) | index | I40E_TXPRE_QDIS_SET);
  }
  // Gives the hardware time to act on the announcements before the enables are cleared.
  i40e_usec_delay(hw, 400);
  for (int32_t i = 0; i < queues; ++i) {
    // Unlike the announcements above, these registers are indexed from the function's own queue 0,
    // so first_queue is not added.
    const uint32_t at = 4 * (uint32_t)i;
    ClearWrite(hw, I40E_QINT_TQCTL + at, 0);
    ClearWrite(hw, I40E_QTX_ENA + at, 0);
    ClearWrite(hw, I40E_QINT_RQCTL + at, 0);
    ClearWrite(hw, I40E_QRX_ENA + at, 0);
  }
  i40e_usec_delay(hw, 50);
}
