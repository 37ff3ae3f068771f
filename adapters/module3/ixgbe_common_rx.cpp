// The generic receive-path operations: receive on and off (with the local
// switch that must not loop packets back meanwhile), the security block's
// receive path, relaxed ordering of the queues' DMA, and the split of the
// packet buffers between traffic classes.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kSecRxPollAttempts = 4000;
constexpr uint32_t kSecRxPollUs = 10;
// The transmit packet buffer (bytes) and the largest packet (KB) its
// threshold leaves room for.
constexpr uint32_t kTxPbSizeMax = 0x28000;
constexpr uint32_t kTxPktSizeMaxKb = 10;
constexpr int32_t kPbaStrategyWeighted = 1;

}  // namespace

void ixgbe_disable_rx_generic(ixgbe_hw *hw) {
  uint32_t rxctrl = IXGBE_READ_REG(hw, IXGBE_RXCTRL);
  if (!(rxctrl & IXGBE_RXCTRL_RXEN)) return;
  if (hw->mac.type != ixgbe_mac_82598EB) ixgbe_hold_vt_loopback(hw);
  IXGBE_WRITE_REG(hw, IXGBE_RXCTRL, rxctrl & ~IXGBE_RXCTRL_RXEN);
}

void ixgbe_hold_vt_loopback(ixgbe_hw *hw) {
  const uint32_t switch_ctrl = IXGBE_READ_REG(hw, IXGBE_PFDTXGSWC);
  hw->mac.set_lben = (switch_ctrl & IXGBE_PFDTXGSWC_VT_LBEN) != 0;
  if (hw->mac.set_lben) IXGBE_WRITE_REG(hw, IXGBE_PFDTXGSWC, switch_ctrl & ~IXGBE_PFDTXGSWC_VT_LBEN);
}

void ixgbe_enable_rx_generic(ixgbe_hw *hw) {
  uint32_t rxctrl = IXGBE_READ_REG(hw, IXGBE_RXCTRL);
  IXGBE_WRITE_REG(hw, IXGBE_RXCTRL, rxctrl | IXGBE_RXCTRL_RXEN);
  if (hw->mac.type != ixgbe_mac_82598EB && hw->mac.set_lben) {
    uint32_t switch_ctrl = IXGBE_READ_REG(hw, IXGBE_PFDTXGSWC);
    IXGBE_WRITE_REG(hw, IXGBE_PFDTXGSWC, switch_ctrl | IXGBE_PFDTXGSWC_VT_LBEN);
    hw->mac.set_lben = false;
  }
}

int32_t ixgbe_enable_rx_dma_generic(ixgbe_hw *hw, uint32_t regval) {
  DEBUGFUNC("ixgbe_enable_rx_dma_generic");
  if (regval & IXGBE_RXCTRL_RXEN)
    ixgbe_enable_rx(hw);
  else
    ixgbe_disable_rx(hw);
  return IXGBE_SUCCESS;
}

// The receive path may still hold a packet: the block says when it is idle.
// Not idle in time is reported and the caller carries on.
int32_t ixgbe_disable_sec_rx_path_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_disable_sec_rx_path_generic");
  uint32_t ctrl = IXGBE_READ_REG(hw, IXGBE_SECRXCTRL);
  IXGBE_WRITE_REG(hw, IXGBE_SECRXCTRL, ctrl | IXGBE_SECRXCTRL_RX_DIS);
  for (uint32_t i = 0; i < kSecRxPollAttempts; i++) {
    if (IXGBE_READ_REG(hw, IXGBE_SECRXSTAT) & IXGBE_SECRXSTAT_SECRX_RDY) return IXGBE_SUCCESS;
    usec_delay(kSecRxPollUs);
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE,
                "%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n",
                "ixgbe_disable_sec_rx_path_generic");
  return IXGBE_SUCCESS;
}

int32_t ixgbe_enable_sec_rx_path_generic(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_enable_sec_rx_path_generic");
  uint32_t ctrl = IXGBE_READ_REG(hw, IXGBE_SECRXCTRL);
  IXGBE_WRITE_REG(hw, IXGBE_SECRXCTRL, ctrl & ~IXGBE_SECRXCTRL_RX_DIS);
  IXGBE_WRITE_FLUSH(hw);
  return IXGBE_SUCCESS;
}

namespace {

void SetRelaxedOrdering(ixgbe_hw *hw, bool enable) {
  for (uint32_t q = 0; q < hw->mac.max_tx_queues; q++) {
    uint32_t v = IXGBE_READ_REG(hw, IXGBE_DCA_TXCTRL(q));
    v = enable ? v | IXGBE_DCA_TXCTRL_DESC_WRO_EN : v & ~IXGBE_DCA_TXCTRL_DESC_WRO_EN;
    IXGBE_WRITE_REG(hw, IXGBE_DCA_TXCTRL(q), v);
  }
  const uint32_t rx_bits = IXGBE_DCA_RXCTRL_DATA_WRO_EN | IXGBE_DCA_RXCTRL_HEAD_WRO_EN;
  for (uint32_t q = 0; q < hw->mac.max_rx_queues; q++) {
    uint32_t v = IXGBE_READ_REG(hw, IXGBE_DCA_RXCTRL(q));
    v = enable ? v | rx_bits : v & ~rx_bits;
    IXGBE_WRITE_REG(hw, IXGBE_DCA_RXCTRL(q), v);
  }
}

}  // namespace

void ixgbe_enable_relaxed_ordering_gen2(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_enable_relaxed_ordering_gen2");
  SetRelaxedOrdering(hw, true);
}

void ixgbe_disable_relaxed_ordering(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_disable_relaxed_ordering");
  SetRelaxedOrdering(hw, false);
}

// Splits the receive packet buffer (less the headroom, in KB) between the
// traffic classes: equally, or with the first half of the classes getting
// 5/4 of an equal share and the rest sharing what is left. A count outside
// 1-8 would write past the eight classes' registers and is refused; a
// headroom larger than the buffer leaves nothing to share.
void ixgbe_setup_rx_packet_buffers_generic(ixgbe_hw *hw, int32_t num_pb, uint32_t headroom, int32_t strategy) {
  DEBUGFUNC("ixgbe_setup_rx_packet_buffers_generic");
  if (num_pb <= 0 || num_pb > (int32_t)IXGBE_DCB_MAX_TRAFFIC_CLASS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Invalid traffic class count %d\n",
                  "ixgbe_setup_rx_packet_buffers_generic", num_pb);
    return;
  }
  const uint32_t classes = (uint32_t)num_pb;
  uint32_t pbsize = hw->mac.rx_pb_size > headroom ? hw->mac.rx_pb_size - headroom : 0;
  uint32_t i = 0;
  if (strategy == kPbaStrategyWeighted) {
    uint32_t weighted = (pbsize * 5) / (classes * 4);
    pbsize -= weighted * (classes / 2);
    for (; i < classes / 2; i++) IXGBE_WRITE_REG(hw, IXGBE_RXPBSIZE0 + 4 * i, weighted << 10);
  }
  const uint32_t equal = pbsize / (classes - i);
  for (; i < classes; i++) IXGBE_WRITE_REG(hw, IXGBE_RXPBSIZE0 + 4 * i, equal << 10);

  const uint32_t tx_size = kTxPbSizeMax / classes;
  const uint32_t tx_thresh = tx_size / 1024 - kTxPktSizeMaxKb;
  for (i = 0; i < classes; i++) {
    IXGBE_WRITE_REG(hw, IXGBE_TXPBSIZE0 + 4 * i, tx_size);
    IXGBE_WRITE_REG(hw, IXGBE_TXPBTHRESH0 + 4 * i, tx_thresh);
  }
  for (; i < IXGBE_DCB_MAX_TRAFFIC_CLASS; i++) {
    IXGBE_WRITE_REG(hw, IXGBE_RXPBSIZE0 + 4 * i, 0);
    IXGBE_WRITE_REG(hw, IXGBE_TXPBSIZE0 + 4 * i, 0);
    IXGBE_WRITE_REG(hw, IXGBE_TXPBTHRESH0 + 4 * i, 0);
  }
}
