// The transmit and receive rings of an E810 adapter started with traffic:
// descriptor rings and buffers in DMA memory, the queues' registration with
// the firmware (transmit) and the receive-queue contexts, transmit of a
// packet with its write-back, receive, and the queue slots of the device API.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_sched.h"
#include "adapters/module7/ice_switch.h"
#include "src/efi2/nalos.h"
#include "src/naldevice_generic.h"

namespace {

constexpr uint32_t kDefaultDescriptors = 64;
constexpr uint32_t kMinDescriptors = 8;
// Stays under 8191, the largest value 13 bits can hold.
constexpr uint32_t kMaxDescriptors = 8160;  // the contexts hold 13 bits
// With this alignment the low seven address bits are zero, so shifting a base right by 7 loses
// nothing.
constexpr uint32_t kRingAlignment = 128;    // ring bases are given in 128-byte units
constexpr uint32_t kRxBufferSize = 2048;
// The pool is shared, so several busy queues can run out of buffers before their own rings are
// full.
constexpr uint32_t kTxBufferCount = 64;
// As a queue argument it selects every queue; as a descriptor count, RingSize reads it as a
// request for the default.
constexpr uint32_t kAllQueues = 0xFFFFFFFF;
constexpr uint16_t kDefaultVsiHandle = 0;
constexpr uint32_t kRxEnablePolls = 10;
constexpr uint32_t kConfirmPollUs = 10;

// The state of one transmit queue, kept in a raw queue record. The ring is empty when next_to_use
// equals next_to_clean, and one descriptor is left unused so that a full ring looks different. An
// all-zero record is an unallocated ring.
struct ice_tx_ring {
  uint8_t *desc;
  uint64_t desc_pa;
  uint32_t *buf_idx;  // transmit-pool entry of each descriptor in flight
  uint32_t count;
  uint32_t next_to_use;
  uint32_t next_to_clean;
  uint32_t hw_queue;
  // Read back once the firmware has accepted the queue, and needed again to disable it.
  uint32_t teid;
  // Allocated means the memory exists; enabled means the queue has also been started. Data calls
  // require the second, freeing looks at both.
  uint8_t allocated;
  uint8_t enabled;
};
// TxRing casts record memory to this type, so a larger struct would run into the next queue's
// record.
static_assert(sizeof(ice_tx_ring) <= ICE_TX_QUEUE_RECORD_SIZE, "a transmit ring fits its queue record");

// The state of one receive queue. The buffers are one DMA block, and descriptor i owns the part at
// i * buf_size for good, so no index table is needed.
struct ice_rx_ring {
  uint8_t *desc;
  uint64_t desc_pa;
  uint8_t *bufs;
  uint64_t bufs_pa;
  uint32_t count;
  uint32_t buf_size;
  uint32_t next_to_clean;
  uint32_t hw_queue;
  uint8_t allocated;
  uint8_t enabled;
};
static_assert(sizeof(ice_rx_ring) <= ICE_RX_QUEUE_RECORD_SIZE, "a receive ring fits its queue record");

// Returns null for a null hw, missing records or a queue out of range. Callers lean on this as
// their check of both the handle and the queue number.
ice_tx_ring *TxRing(ice_hw *hw, uint32_t queue) {
  if (!hw || !hw->txrx.tx_records || queue >= hw->txrx.tx_queue_count) return nullptr;
  return (ice_tx_ring *)(hw->txrx.tx_records + queue * ICE_TX_QUEUE_RECORD_SIZE);
}
ice_rx_ring *RxRing(ice_hw *hw, uint32_t queue) {
  if (!hw || !hw->txrx.rx_records || queue >= hw->txrx.rx_queue_count) return nullptr;
  return (ice_rx_ring *)(hw->txrx.rx_records + queue * ICE_RX_QUEUE_RECORD_SIZE);
}

// Built byte by byte, so the host's byte order and the pointer's alignment do not matter: the
// bytes 01 02 followed by zeros give 0x0201.
uint64_t Le64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}
void PutLe64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Brings a request into range without rounding it: 0 gives 64, 3 gives 8, 100 stays 100 and 9000
// gives 8160.
uint32_t RingSize(uint32_t requested) {
  if (requested == 0 || requested == kAllQueues) return kDefaultDescriptors;
  if (requested < kMinDescriptors) return kMinDescriptors;
  return requested > kMaxDescriptors ? kMaxDescriptors : requested;
}

// Copes with a half-allocated ring, since each pointer is tested. It frees memory only, so a
// running queue has to be stopped by the caller first.
void FreeTxRing(NAL_ADAPTER_HANDLE Handle, ice_tx_ring *ring, uint32_t queue) {
  if (!ring->allocated) return;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Buffers still in flight go back to the shared pool, which would otherwise lose them to this
  // queue.
  for (uint32_t i = 0; ring->buf_idx && i < ring->count; i++)
    if (ring->buf_idx[i] != NAL_NO_TRANSMIT_BUFFER) _NalReleaseTransmitBuffer(adapter, &ring->buf_idx[i], queue);
  if (ring->desc) NalFreeDeviceDmaMemory(Handle, ring->desc, __FILE__, __LINE__);
  if (ring->buf_idx) NAL_FREE(ring->buf_idx);
  // Clears the flags along with the pointers, so a second call returns at the top.
  memset(ring, 0, sizeof(*ring));
}

void FreeRxRing(NAL_ADAPTER_HANDLE Handle, ice_rx_ring *ring) {
  if (!ring->allocated) return;
  if (ring->desc) NalFreeDeviceDmaMemory(Handle, ring->desc, __FILE__, __LINE__);
  if (ring->bufs) NalFreeDeviceDmaMemory(Handle, ring->bufs, __FILE__, __LINE__);
  memset(ring, 0, sizeof(*ring));
}

// Gives receive descriptor `i` its buffer again.
void ArmRxDescriptor(ice_rx_ring *ring, uint32_t i) {
  uint8_t *d = ring->desc + (size_t)i * ICE_RX_DESC_SIZE;
  // Clearing the whole descriptor also wipes the done status of the last packet, which would
  // otherwise be taken for a new one. With 2048-byte buffers, descriptor 3 points 6144 bytes into
  // the block.
  memset(d, 0, ICE_RX_DESC_SIZE);
  PutLe64(d, ring->bufs_pa + (uint64_t)i * ring->buf_size);
}

// Takes back the transmit buffers of descriptors the device has sent.
void CleanTxRing(NAL_ADAPTER_HANDLE Handle, ice_tx_ring *ring, uint32_t queue) {
  // Walks from the oldest descriptor and stops at the first one not done, so buffers return in
  // ring order. There is no interrupt here: the transmit and count calls run this themselves.
  while (ring->next_to_clean != ring->next_to_use) {
    const uint8_t *d = ring->desc + (size_t)ring->next_to_clean * ICE_TX_DESC_SIZE;
    if ((Le64(d + 8) & ICE_TX_DESC_DTYPE_MASK) != ICE_TX_DESC_DTYPE_DONE) break;
    uint32_t *idx = &ring->buf_idx[ring->next_to_clean];
    if (*idx != NAL_NO_TRANSMIT_BUFFER) _NalReleaseTransmitBuffer(_NalHandleToStructurePointer(Handle), idx, queue);
    ring->next_to_clean = (ring->next_to_clean + 1) % ring->count;
  }
}

// Runs a step on one queue or on all of them and stops at the first failure, leaving the queues
// already handled as they are. With no queues at all, even the all-queues request is invalid.
template <class Ring, class Free>
NAL_STATUS ForQueues(ice_hw *hw, uint32_t count, uint32_t Argument, Ring *(*get)(ice_hw *, uint32_t), Free each) {
  // Argument 2 gives the range 2 to 3, with the end excluded. The all-queues value is tested first
  // because adding 1 to it would wrap to zero.
  uint32_t first = Argument == kAllQueues ? 0 : Argument, last = Argument == kAllQueues ? count : Argument + 1;
  if (first >= count) return NAL_INVALID_PARAMETER;
  for (uint32_t q = first; q < last; q++) {
    NAL_STATUS status = each(get(hw, q), q);
    if (status) return status;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Prepares memory only; _NalIceSetupRings starts the queues later. Only the low 32 bits of
// Argument select the queue. If a ring fails, the pool and the earlier rings stay allocated.
NAL_STATUS _NalIceAllocateTransmitResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !hw->txrx.tx_records) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const uint32_t count = RingSize(DescriptorCount);
  if (!adapter->TransmitBufferPool.Entries) {
    // One pool serves every queue; a buffer holds the largest frame.
    uint32_t size = (adapter->MaxPacketSize + kRingAlignment - 1) & ~(kRingAlignment - 1);
    // The frame size is rounded up to 128 bytes, so 1518 becomes 1536. A partly filled pool is
    // accepted, as it only limits how many packets can be in flight.
    NAL_STATUS status = _NalAllocateTransmitBuffers(adapter, kTxBufferCount, size, kRingAlignment);
    if (status && status != NAL_RESOURCE_PARTIALLY_ALLOCATED) return status;
  }
  NAL_STATUS status =
      ForQueues(hw, hw->txrx.tx_queue_count, (uint32_t)Argument, TxRing, [&](ice_tx_ring *ring, uint32_t q) {
        // A repeated call replaces the old ring rather than leaking it.
        FreeTxRing(Handle, ring, q);
        ring->desc = (uint8_t *)NalAllocateDeviceDmaMemory(Handle, count * ICE_TX_DESC_SIZE, kRingAlignment,
                                                           &ring->desc_pa, __FILE__, __LINE__);
        ring->buf_idx = (uint32_t *)NAL_ALLOC(count * sizeof(uint32_t));
        // Set before the check, because FreeTxRing ignores a ring that is not marked allocated and
        // would leave the one block that succeeded.
        ring->allocated = 1;
        if (!ring->desc || !ring->buf_idx) {
          FreeTxRing(Handle, ring, q);
          return NAL_RESOURCE_ALLOCATION_FAILED;
        }
        memset(ring->desc, 0, count * ICE_TX_DESC_SIZE);
        // Every entry becomes 0xFFFFFFFF before the count is set, as the cleaning and freeing
        // loops release whatever differs from NAL_NO_TRANSMIT_BUFFER.
        memset(ring->buf_idx, 0xFF, count * sizeof(uint32_t));
        ring->count = count;
        // The API counts queues from zero, while registers and firmware use this number: with a
        // first queue of 16, queue 3 is 19.
        ring->hw_queue = hw->txrx.tx_first_queue + q;
        return NAL_SUCCESS;
      });
  return status;
}

// The receive counterpart, with no shared pool: each ring gets its own buffers, 64 * 2048 = 131072
// bytes at the default size.
NAL_STATUS _NalIceAllocateReceiveResources(NAL_ADAPTER_HANDLE Handle, uint32_t DescriptorCount, uint64_t Argument) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !hw->txrx.rx_records) return NAL_INVALID_ADAPTER_HANDLE;
  const uint32_t count = RingSize(DescriptorCount);
  return ForQueues(hw, hw->txrx.rx_queue_count, (uint32_t)Argument, RxRing, [&](ice_rx_ring *ring, uint32_t q) {
    FreeRxRing(Handle, ring);
    ring->desc = (uint8_t *)NalAllocateDeviceDmaMemory(Handle, count * ICE_RX_DESC_SIZE, kRingAlignment, &ring->desc_pa,
                                                       __FILE__, __LINE__);
    ring->bufs = (uint8_t *)NalAllocateDeviceDmaMemory(Handle, count * kRxBufferSize, kRingAlignment, &ring->bufs_pa,
                                                       __FILE__, __LINE__);
    ring->allocated = 1;
    if (!ring->desc || !ring->bufs) {
      FreeRxRing(Handle, ring);
      return NAL_RESOURCE_ALLOCATION_FAILED;
    }
    ring->count = count;
    ring->buf_size = kRxBufferSize;
    ring->hw_queue = hw->txrx.rx_first_queue + q;
    // The descriptors get their addresses now, so they are ready when the tail write hands them to
    // the device.
    for (uint32_t i = 0; i < count; i++) ArmRxDescriptor(ring, i);
    return NAL_SUCCESS;
  });
}

// Has to succeed before _NalIceSetupRings, which gives up without the VSI context added here. The
// scheduler must be ready first.
NAL_STATUS _NalIceSetupDefaultVsi(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi || !pi->sched_ready) return NAL_CONFIGURATION_FAILED;
  // An existing context is reused, so the setup can be run again.
  if (!ice_is_vsi_valid(hw, kDefaultVsiHandle) && ice_add_vsi_ctx(hw, kDefaultVsiHandle, pi->dflt_vsi_num))
    return NAL_RESOURCE_ALLOCATION_FAILED;
  // Only traffic class 0 gets queues; the other entries are zero, in step with the class bitmap
  // 0x1 below.
  uint16_t max_queues[ICE_MAX_TRAFFIC_CLASS] = {(uint16_t)hw->txrx.tx_queue_count};
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  ice_status sc = ice_cfg_vsi_lan(pi, kDefaultVsiHandle, 0x1, max_queues);
  _NalIceReleaseToolsAq(Handle);
  return sc ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
}

// Starts each ring that is allocated and not yet enabled, so it can be called again after more
// rings are added. Transmit queues go through firmware commands, receive queues through registers.
// A failure ends the work but leaves the rings already started running.
NAL_STATUS _NalIceSetupRings(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  ice_vsi_ctx *vsi = ice_get_vsi_ctx(hw, kDefaultVsiHandle);
  if (!pi || !vsi) return NAL_CONFIGURATION_FAILED;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  for (uint32_t q = 0; !status && q < hw->txrx.tx_queue_count; q++) {
    ice_tx_ring *ring = TxRing(hw, q);
    if (!ring->allocated || ring->enabled) continue;
    uint8_t buf[ICE_TXQ_GRP_HDR_SIZE + ICE_TXQ_ENTRY_SIZE] = {};
    // The group header's queue count. It has to agree with the count of 1 passed to
    // ice_ena_vsi_txq.
    buf[4] = 1;
    // The queue number goes in low byte first: 0x0123 is stored as 23 01.
    buf[ICE_TXQ_GRP_HDR_SIZE] = (uint8_t)ring->hw_queue;
    buf[ICE_TXQ_GRP_HDR_SIZE + 1] = (uint8_t)(ring->hw_queue >> 8);
    // The base is given in 128-byte units, so address 0x12345680 becomes 0x2468AD.
    ice_tlan_ctx ctx = {ring->desc_pa >> 7, (uint16_t)ring->count, hw->pf_id, vsi->vsi_num};
    ice_pack_txq_ctx(&ctx, buf + ICE_TXQ_GRP_HDR_SIZE + ICE_TXQ_CTX_OFFSET);
    if (ice_ena_vsi_txq(pi, kDefaultVsiHandle, 0, (uint16_t)q, 1, buf, sizeof(buf), nullptr)) {
      status = NAL_AQ_COMMAND_FAILED;
      break;
    }
    ring->teid = ice_get_lan_q_ctx(hw, kDefaultVsiHandle, 0, (uint16_t)q)->q_teid;
    // Both indices restart at zero before the ring is marked enabled, since data calls are let in
    // from then on.
    ring->next_to_use = ring->next_to_clean = 0;
    ring->enabled = 1;
  }
  // The receive part needs no admin queue, so it is given back before the polling below. The next
  // loop is skipped if a transmit queue failed.
  _NalIceReleaseToolsAq(Handle);
  for (uint32_t q = 0; !status && q < hw->txrx.rx_queue_count; q++) {
    ice_rx_ring *ring = RxRing(hw, q);
    if (!ring->allocated || ring->enabled) continue;
    // An unpacked context that ice_write_rxq_ctx turns into the hardware form: the base at byte 8,
    // the ring length at 16 and the buffer size at 18. Fields not set here stay zero.
    uint8_t ctx[ICE_RXQ_CTX_RECORD_SIZE] = {};
    uint64_t base = ring->desc_pa >> 7;
    // The buffer size is also in 128-byte units: 2048 >> 7 = 16.
    uint16_t qlen = (uint16_t)ring->count, dbuf = (uint16_t)(ring->buf_size >> 7);
    memcpy(ctx + 8, &base, 8);
    memcpy(ctx + 16, &qlen, 2);
    memcpy(ctx + 18, &dbuf, 2);
    ctx[23] = 1;  // 32-byte descriptors
    if (ice_write_rxq_ctx(hw, ctx, ring->hw_queue)) {
      status = NAL_CONFIGURATION_FAILED;
      break;
    }
    ring->next_to_clean = 0;
    // Every descriptor but one is the device's to fill.
    _NalIceWriteMacRegister32(Handle, ICE_QRX_TAIL(ring->hw_queue), ring->count - 1);
    // This only requests the enable. The queue counts as running once the status bit follows,
    // which the loop waits for, about 10 ms at most.
    _NalIceWriteMacRegister32(Handle, ICE_QRX_CTRL(ring->hw_queue), ICE_QRX_CTRL_QENA_REQ);
    // Starts at zero so that the test after the loop has a defined value that does not read as
    // enabled.
    uint32_t value = 0;
    for (uint32_t i = 0; i < kRxEnablePolls; i++) {
      _NalIceReadMacRegister32(Handle, ICE_QRX_CTRL(ring->hw_queue), &value);
      if (value & ICE_QRX_CTRL_QENA_STAT) break;
      NalDelayMilliseconds(1);
    }
    if (!(value & ICE_QRX_CTRL_QENA_STAT)) {
      status = NAL_CONFIGURATION_FAILED;
      break;
    }
    ring->enabled = 1;
  }
  return status;
}

// Stops each running queue in the firmware before its memory is freed. A queue that could not be
// disabled is reported in the status, but the remaining queues are still handled.
NAL_STATUS _NalIceFreeTransmitResources(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  NAL_STATUS status = NAL_SUCCESS;
  bool tools = false;
  for (uint32_t q = 0; q < hw->txrx.tx_queue_count; q++) {
    ice_tx_ring *ring = TxRing(hw, q);
    if (!ring || !ring->allocated) continue;
    if (ring->enabled && pi) {
      // The admin queue is taken only when the first enabled ring needs it, then held for the
      // rest. If it was refused, the next enabled ring tries again.
      if (!tools && _NalIceAcquireToolsAq(Handle) == NAL_SUCCESS) tools = true;
      uint16_t handle = (uint16_t)q, queue = (uint16_t)ring->hw_queue;
      uint32_t teid = ring->teid;
      if (!tools || ice_dis_vsi_txq(pi, kDefaultVsiHandle, 0, 1, &handle, &queue, &teid, 0, 0, nullptr))
        status = NAL_AQ_COMMAND_FAILED;  // the memory goes all the same: the adapter is being stopped
    }
    FreeTxRing(Handle, ring, q);
  }
  if (tools) _NalIceReleaseToolsAq(Handle);
  // The pool goes last, because FreeTxRing hands buffers back to it.
  _NalFreeTransmitBuffers(_NalHandleToStructurePointer(Handle));
  return status;
}

// Works through registers alone, so it needs no admin queue and reports success for any valid
// handle.
NAL_STATUS _NalIceFreeReceiveResources(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  for (uint32_t q = 0; q < hw->txrx.rx_queue_count; q++) {
    ice_rx_ring *ring = RxRing(hw, q);
    if (!ring || !ring->allocated) continue;
    if (ring->enabled) {
      // The device stops writing into the ring before its memory goes.
      _NalIceWriteMacRegister32(Handle, ICE_QRX_CTRL(ring->hw_queue), 0);
      ice_clear_rxq_context(hw, ring->hw_queue);
    }
    FreeRxRing(Handle, ring);
  }
  return NAL_SUCCESS;
}

// Returns success when there is no context, so a repeated call does no harm. If the admin queue is
// refused, the scheduler nodes are left but the context is still cleared, and the refusal is
// returned.
NAL_STATUS _NalIceCleanupVsi(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_vsi_ctx *vsi = ice_get_vsi_ctx(hw, kDefaultVsiHandle);
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!vsi) return NAL_SUCCESS;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  for (int tc = 0; pi && tc < ICE_MAX_TRAFFIC_CLASS; tc++)
    if (vsi->vsi_node[tc] && !status) ice_free_sched_node(pi, vsi->vsi_node[tc]);
  if (!status) _NalIceReleaseToolsAq(Handle);
  ice_clear_vsi_ctx(hw, kDefaultVsiHandle);
  return status;
}

// Releases memory without touching the device, unlike the two free calls above, so the queues must
// already be idle. Missing records are skipped because the ring lookups return null.
void _NalIceFreeRings(ice_hw *hw) {
  if (!hw) return;
  for (uint32_t q = 0; q < hw->txrx.tx_queue_count; q++)
    if (ice_tx_ring *ring = TxRing(hw, q)) FreeTxRing(hw->back, ring, q);
  for (uint32_t q = 0; q < hw->txrx.rx_queue_count; q++)
    if (ice_rx_ring *ring = RxRing(hw, q)) FreeRxRing(hw->back, ring);
  _NalFreeTransmitBuffers(_NalHandleToStructurePointer(hw->back));
}

// Copies the packet into a pool buffer, so the caller may reuse its own at once. Success means the
// packet was queued, not that it was sent.
NAL_STATUS _NalIceTransmitData(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                               void *DescriptorOptions) {
  (void)DescriptorOptions;
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_tx_ring *ring = TxRing(hw, Queue);
  if (!ring) return NAL_INVALID_ADAPTER_HANDLE;
  if (!ring->enabled) return NAL_ADAPTER_START_REQUIRED;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // The packet must fit both one pool buffer and the size field of one descriptor, as it is never
  // split.
  if (!Buffer || Size == 0 || Size > adapter->TransmitBufferPool.BufferSize || Size > ICE_TX_DESC_MAX_SIZE)
    return NAL_INVALID_PARAMETER;
  // Finished descriptors are reclaimed first, so the test for a full ring sees the space they
  // free.
  CleanTxRing(Handle, ring, Queue);
  // With 64 descriptors, next_to_use 63 and next_to_clean 0, the next index wraps to 0 and the
  // ring is full with 63 in flight.
  if ((ring->next_to_use + 1) % ring->count == ring->next_to_clean) return NAL_NO_TRANSMIT_RESOURCES;
  uint32_t idx = _NalAcquireTransmitBuffer(adapter, Queue);
  if (idx == NAL_NO_TRANSMIT_BUFFER) return NAL_NO_TRANSMIT_RESOURCES;
  NAL_TRANSMIT_BUFFER_ENTRY *entry = &adapter->TransmitBufferPool.Entries[idx];
  memcpy((void *)(uintptr_t)entry->VirtualAddress, Buffer, Size);
  uint8_t *d = ring->desc + (size_t)ring->next_to_use * ICE_TX_DESC_SIZE;
  PutLe64(d, entry->PhysicalAddress);
  // Writing the data type also replaces the done type left from the last lap, so the cleaning loop
  // does not release this buffer early.
  PutLe64(d + 8, ((uint64_t)Size << ICE_TX_DESC_SIZE_SHIFT) | ICE_TX_DESC_CMD_EOP | ICE_TX_DESC_DTYPE_DATA);
  ring->buf_idx[ring->next_to_use] = idx;
  ring->next_to_use = (ring->next_to_use + 1) % ring->count;
  // The doorbell comes last, once the descriptor and the index table are complete, as the device
  // may fetch at once. Its value is the index after the last filled descriptor.
  _NalIceWriteMacRegister32(Handle, ICE_QTX_DOORBELL(ring->hw_queue), ring->next_to_use);
  hw->txrx.transmitted++;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceTransmitDataAndConfirm(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t Size,
                                         uint32_t Timeout, uint64_t Argument) {
  (void)Argument;
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_tx_ring *ring = TxRing(hw, Queue);
  if (!ring) return NAL_INVALID_ADAPTER_HANDLE;
  // Remembered before sending, because the transmit call moves next_to_use on.
  uint32_t slot = ring->next_to_use;
  NAL_STATUS status = _NalIceTransmitData(Handle, Queue, Buffer, Size, nullptr);
  if (status) return status;
  const uint8_t *d = ring->desc + (size_t)slot * ICE_TX_DESC_SIZE;
  // Timeout is in milliseconds: 5 gives 500 polls of 10 microseconds. The product is 64-bit so
  // that large values do not wrap, and the loop's <= gives a zero timeout one look.
  uint64_t polls = (uint64_t)Timeout * 1000 / kConfirmPollUs;
  for (uint64_t i = 0; i <= polls; i++) {
    if ((Le64(d + 8) & ICE_TX_DESC_DTYPE_MASK) == ICE_TX_DESC_DTYPE_DONE) return NAL_SUCCESS;
    NalDelayMicroseconds(kConfirmPollUs);
  }
  // The packet stays queued after a timeout and may still go out; its buffer is reclaimed by a
  // later cleaning.
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalIceGetTransmitResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_tx_ring *ring = TxRing(hw, Queue);
  if (!ring || !Count) return NAL_INVALID_PARAMETER;
  if (!ring->enabled) return NAL_ADAPTER_START_REQUIRED;
  CleanTxRing(Handle, ring, Queue);
  // Adding the count keeps the difference from going below zero: with 64 descriptors, next_to_use
  // 2 and next_to_clean 60, 6 are used and 57 are free.
  uint32_t used = (ring->next_to_use + ring->count - ring->next_to_clean) % ring->count;
  *Count = ring->count - 1 - used;
  return NAL_SUCCESS;
}

// The first loop only looks for a complete packet; the second copies it and gives its descriptors
// back. A null Buffer discards the packet and sets the size to 0. A buffer too short gets the
// start of the packet, and the rest is lost.
NAL_STATUS _NalIceReceiveData(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Buffer, uint32_t *Size,
                              uint64_t Argument) {
  (void)Argument;
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_rx_ring *ring = RxRing(hw, Queue);
  if (!ring || !Size) return NAL_INVALID_PARAMETER;
  if (!ring->enabled) return NAL_ADAPTER_START_REQUIRED;
  // A packet may span descriptors: it is taken only once its last one is done.
  uint32_t descriptors = 0;
  bool complete = false;
  // Looks at no more than count - 1 descriptors, the number the device is ever given.
  for (uint32_t i = ring->next_to_clean; descriptors < ring->count - 1 && !complete; i = (i + 1) % ring->count) {
    const uint8_t *d = ring->desc + (size_t)i * ICE_RX_DESC_SIZE;
    uint16_t status = (uint16_t)(d[8] | (d[9] << 8));
    if (!(status & ICE_RX_DESC_STATUS_DD)) break;
    descriptors++;
    complete = (status & ICE_RX_DESC_STATUS_EOP) != 0;
  }
  // Nothing has been consumed yet, so a packet still arriving is found whole by a later call.
  if (!complete) return NAL_NO_RECEIVE_PENDING;
  uint32_t room = Buffer ? *Size : 0, copied = 0;
  for (uint32_t n = 0; n < descriptors; n++) {
    uint32_t i = ring->next_to_clean;
    const uint8_t *d = ring->desc + (size_t)i * ICE_RX_DESC_SIZE;
    uint32_t length = (uint32_t)(d[12] | (d[13] << 8));
    // The length comes from the descriptor, so it is held to the buffer size to keep the copy out
    // of the next descriptor's buffer.
    if (length > ring->buf_size) length = ring->buf_size;
    // With room for 3000 bytes and pieces of 2048 and 1000, the copies are 2048 and 952.
    uint32_t piece = room - copied < length ? room - copied : length;
    if (piece) memcpy((uint8_t *)Buffer + copied, ring->bufs + (size_t)i * ring->buf_size, piece);
    copied += piece;
    // Rearming follows the copy, since it erases the length and status and readies the buffer for
    // reuse.
    ArmRxDescriptor(ring, i);
    ring->next_to_clean = (i + 1) % ring->count;
  }
  // The descriptors taken go back to the device.
  _NalIceWriteMacRegister32(Handle, ICE_QRX_TAIL(ring->hw_queue),
                            (ring->next_to_clean + ring->count - 1) % ring->count);
  *Size = Buffer ? copied : 0;
  // Counts packets, not descriptors, including those discarded or cut short.
  hw->txrx.received++;
  return NAL_SUCCESS;
}

// Counts whole packets waiting, without consuming them or moving the ring.
NAL_STATUS _NalIceGetReceiveResourceCount(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, uint32_t *Count) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_rx_ring *ring = RxRing(hw, Queue);
  if (!ring || !Count) return NAL_INVALID_PARAMETER;
  if (!ring->enabled) return NAL_ADAPTER_START_REQUIRED;
  uint32_t packets = 0;
  for (uint32_t n = 0, i = ring->next_to_clean; n + 1 < ring->count; n++, i = (i + 1) % ring->count) {
    const uint8_t *d = ring->desc + (size_t)i * ICE_RX_DESC_SIZE;
    uint16_t status = (uint16_t)(d[8] | (d[9] << 8));
    if (!(status & ICE_RX_DESC_STATUS_DD)) break;
    // Only a last descriptor adds to the count: three done descriptors with the end mark on the
    // second give 1.
    if (status & ICE_RX_DESC_STATUS_EOP) packets++;
  }
  *Count = packets;
  return NAL_SUCCESS;
}

uint32_t _NalIceGetTxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw ? hw->txrx.tx_queue_count : 0;
}
uint32_t _NalIceGetRxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw ? hw->txrx.rx_queue_count : 0;
}
// A bad handle also gives 0, which cannot be told from queue 0 being selected.
uint32_t _NalIceGetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw ? hw->txrx.tx_queue : 0;
}
uint32_t _NalIceGetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw ? hw->txrx.rx_queue : 0;
}
// Only stores the choice; the transmit and receive calls above use the Queue they are passed.
NAL_STATUS _NalIceSetCurrentTxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || Queue >= hw->txrx.tx_queue_count) return NAL_INVALID_PARAMETER;
  hw->txrx.tx_queue = Queue;
  return NAL_SUCCESS;
}
NAL_STATUS _NalIceSetCurrentRxQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || Queue >= hw->txrx.rx_queue_count) return NAL_INVALID_PARAMETER;
  hw->txrx.rx_queue = Queue;
  return NAL_SUCCESS;
}
// An unknown queue or a bad handle reads as not enabled rather than as an error.
bool _NalIceIsQueueEnabled(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, bool Transmit) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (Transmit) {
    ice_tx_ring *ring = TxRing(hw, Queue);
    return ring && ring->enabled;
  }
  ice_rx_ring *ring = RxRing(hw, Queue);
  return ring && ring->enabled;
}

// Bits 0, 1 and 2 of Flags become three separate switches, so 5 passes true, false, true. All
// three are sent on each call, so a bit left out is passed as false rather than left unchanged.
NAL_STATUS _NalIceSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags) {
  ice_hw *hw = _NalIceGetHw(Handle);
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  ice_status sc = ice_aq_cmd_0203(hw, pi->dflt_vsi_num, (Flags & 1) != 0, (Flags & 2) != 0, (Flags & 4) != 0, nullptr);
  _NalIceReleaseToolsAq(Handle);
  return sc ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
}
