// The X710 NVM layer: the resource lock with the firmware's time accounting,
// shadow-RAM reads, update commands with their limits and the checksum.
#include "adapters/module5/i40e_nvm.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kSemaphoreTimeoutMs = 18000;
constexpr uint32_t kAcquireRetryMs = 10;
constexpr uint64_t kAcquireLimitTicks = 18000000;
constexpr uint32_t kReleaseRetryMs = 1;
constexpr uint32_t kSrctlPolls = 100000;
constexpr uint32_t kSrctlPollUs = 5;
constexpr uint32_t kMaxNvmOffset = 0xFFFFFF;
constexpr uint16_t kNvmBufferFlags = ICE_AQ_FLAG_BUF;
constexpr uint32_t kNotAnswering = 0xFFFFFFFFu;

bool SpansTwoSectors(uint32_t offset, uint16_t count) {
  return offset / I40E_SR_SECTOR_WORDS != (offset + count - 1) / I40E_SR_SECTOR_WORDS;
}

}  // namespace

void i40e_fill_nvm_params(ice_aq_desc *desc, uint8_t module, uint32_t byte_offset, uint16_t length, bool last) {
  ice_desc_set_u8(desc, 16, last ? I40E_NVM_LAST_CMD : 0);
  ice_desc_set_u8(desc, 17, module);
  ice_desc_set_u16(desc, 18, length);
  ice_desc_set_u32(desc, 20, byte_offset);
}

i40e_status i40e_init_nvm(i40e_hw *hw) {
  uint32_t code = (rd32(hw, I40E_GLNVM_GENS) >> 5) & 7;
  // Code 7 (65536 words) does not fit the 16-bit size and reads as 0: every
  // access is then refused as beyond the shadow RAM.
  hw->nvm.sr_size = (uint16_t)(512u << code);
  if (rd32(hw, I40E_GLNVM_FLA) & I40E_FLA_NOT_BLANK) {
    hw->nvm.timeout = kSemaphoreTimeoutMs;
    hw->nvm.blank_nvm_mode = 0;
    return I40E_SUCCESS;
  }
  hw->nvm.blank_nvm_mode = 1;
  i40e_debug(hw, I40E_DEBUG_NVM, "NVM init error: unsupported blank mode.\n");
  return I40E_ERR_NVM_BLANK_MODE;
}

i40e_status i40e_aq_request_resource(i40e_hw *hw, uint16_t resource, uint16_t access, uint8_t number,
                                     uint64_t *time_left, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_request_resource);
  ice_desc_set_u16(&desc, 16, resource);
  ice_desc_set_u16(&desc, 18, access);
  ice_desc_set_u8(&desc, 24, number);
  i40e_status status = i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
  if (status == I40E_SUCCESS || hw->aq.asq_last_status == I40E_AQ_RC_EBUSY) {
    if (time_left) *time_left = ice_desc_u32(&desc, 20);
  } else if (status && hw->aq.asq_last_status == I40E_AQ_RC_EACCES) {
    status = I40E_ERR_RESOURCE_RETRY;
  }
  return status;
}

i40e_status i40e_aq_release_resource(i40e_hw *hw, uint16_t resource, uint8_t number, i40e_asq_cmd_details *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_release_resource);
  ice_desc_set_u16(&desc, 16, resource);
  ice_desc_set_u8(&desc, 24, number);
  return i40e_aq_send_with_recovery(hw, &desc, nullptr, 0, cd);
}

i40e_status i40e_acquire_nvm(i40e_hw *hw, uint16_t access) {
  if (hw->nvm.blank_nvm_mode) return I40E_SUCCESS;
  uint64_t time_left = 0;
  i40e_status status = i40e_aq_request_resource(hw, I40E_NVM_RESOURCE_ID, access, 0, &time_left, nullptr);
  uint32_t t0 = rd32(hw, I40E_GLVFGEN_TIMER);
  hw->nvm.hw_semaphore_timeout = time_left * 1000 + t0;
  if (status == I40E_ERR_RESOURCE_RETRY) {
    i40e_release_nvm(hw);
    i40e_msec_delay(hw, kAcquireRetryMs);
    time_left = 0;
    status = i40e_aq_request_resource(hw, I40E_NVM_RESOURCE_ID, access, 0, &time_left, nullptr);
  }
  if (status == I40E_SUCCESS) return I40E_SUCCESS;

  i40e_debug(hw, I40E_DEBUG_NVM, "NVM acquire type %d failed time_left=%llu ret=%d aq_err=%d\n", access,
             (unsigned long long)time_left, status, hw->aq.asq_last_status);
  if (time_left == 0) return status;
  uint64_t elapsed = 0;
  while (time_left && elapsed < kAcquireLimitTicks) {
    i40e_msec_delay(hw, kAcquireRetryMs);
    uint32_t t = rd32(hw, I40E_GLVFGEN_TIMER);
    elapsed += (uint32_t)(t - t0);  // the counter wraps at 32 bits
    t0 = t;
    time_left = 0;
    status = i40e_aq_request_resource(hw, I40E_NVM_RESOURCE_ID, access, 0, &time_left, nullptr);
    if (status == I40E_SUCCESS) {
      hw->nvm.hw_semaphore_timeout = time_left * 1000 + t;
      return I40E_SUCCESS;
    }
  }
  hw->nvm.hw_semaphore_timeout = 0;
  i40e_debug(hw, I40E_DEBUG_NVM, "NVM acquire timed out, wait %llu ms before trying again. status=%d aq_err=%d\n",
             (unsigned long long)time_left, status, hw->aq.asq_last_status);
  return status;
}

void i40e_release_nvm(i40e_hw *hw) {
  if (hw->nvm.blank_nvm_mode) return;
  // A firmware that does not answer is asked again for at most one send
  // time-out of elapsed time, not once per microsecond of it.
  uint64_t start = hw->waited_us;
  i40e_status status = i40e_aq_release_resource(hw, I40E_NVM_RESOURCE_ID, 0, nullptr);
  while (status == I40E_ERR_ADMIN_QUEUE_TIMEOUT && hw->waited_us - start < hw->aq.asq_cmd_timeout) {
    i40e_msec_delay(hw, kReleaseRetryMs);
    status = i40e_aq_release_resource(hw, I40E_NVM_RESOURCE_ID, 0, nullptr);
  }
}

i40e_status i40e_poll_sr_srctl_done_bit(i40e_hw *hw) {
  // A word is done within microseconds: the first polls come sooner than
  // the 5 us step, the whole wait stays 100000 steps of 5 us.
  uint32_t step = 1;
  for (uint64_t waited = 0; waited < (uint64_t)kSrctlPolls * kSrctlPollUs; waited += step) {
    const uint32_t control = rd32(hw, I40E_GLNVM_SRCTL);
    // Start clears as done sets: all ones is a controller that stopped
    // answering, whose data register would give 0xFFFF for every word.
    if (control == kNotAnswering) return I40E_ERR_NOT_READY;
    if (control & I40E_SRCTL_DONE) return I40E_SUCCESS;
    if (waited) step = step * 2 < kSrctlPollUs ? step * 2 : kSrctlPollUs;
    i40e_usec_delay(hw, step);
  }
  i40e_debug(hw, I40E_DEBUG_NVM, "Done bit in GLNVM_SRCTL not set");
  return I40E_ERR_TIMEOUT;
}

i40e_status i40e_read_nvm_word_srctl(i40e_hw *hw, uint32_t offset, uint16_t *word) {
  if (offset >= hw->nvm.sr_size) {
    i40e_debug(hw, I40E_DEBUG_NVM, "NVM read error: Offset %d beyond Shadow RAM limit %d\n", offset, hw->nvm.sr_size);
    return I40E_ERR_PARAM;
  }
  i40e_status status = i40e_poll_sr_srctl_done_bit(hw);
  if (status == I40E_SUCCESS) {
    wr32(hw, I40E_GLNVM_SRCTL, (offset | 0x10000u) << I40E_SRCTL_ADDR_SHIFT);
    status = i40e_poll_sr_srctl_done_bit(hw);
    if (status == I40E_SUCCESS) *word = (uint16_t)(rd32(hw, I40E_GLNVM_SRDATA) >> I40E_SRDATA_RDDATA_SHIFT);
  }
  if (status) i40e_debug(hw, I40E_DEBUG_NVM, "NVM read error: Couldn't access Shadow RAM address: 0x%x\n", offset);
  return status;
}

i40e_status i40e_read_nvm_buffer_srctl(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data) {
  uint16_t i = 0;
  i40e_status status = I40E_SUCCESS;
  for (; i < *count; ++i) {
    status = i40e_read_nvm_word_srctl(hw, offset + i, &data[i]);
    if (status) break;
  }
  *count = i;
  return status;
}

i40e_status i40e_aq_read_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data, bool last,
                             i40e_asq_cmd_details *cd) {
  if (byte_offset > kMaxNvmOffset) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_read);
  desc.flags |= kNvmBufferFlags;
  if (length > ICE_AQ_LG_BUF) desc.flags |= ICE_AQ_FLAG_LB;
  i40e_fill_nvm_params(&desc, module, byte_offset, length, last);
  return i40e_aq_send_with_recovery(hw, &desc, data, length, cd);
}

i40e_status i40e_aq_update_nvm(i40e_hw *hw, uint8_t module, uint32_t byte_offset, uint16_t length, void *data,
                               bool last, uint8_t preservation, i40e_asq_cmd_details *cd) {
  if (byte_offset > kMaxNvmOffset) return I40E_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, i40e_aqc_opc_nvm_update);
  desc.flags |= ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_RD;
  if (length > ICE_AQ_LG_BUF) desc.flags |= ICE_AQ_FLAG_LB;
  i40e_fill_nvm_params(&desc, module, byte_offset, length, last);
  if (hw->mac_type == I40E_MAC_X722) {
    if (preservation == 1)
      ice_desc_set_u8(&desc, 16, (uint8_t)(ice_desc_u8(&desc, 16) | 0x06));
    else if (preservation == 2)
      ice_desc_set_u8(&desc, 16, (uint8_t)(ice_desc_u8(&desc, 16) | 0x02));
  }
  return i40e_aq_send_with_recovery(hw, &desc, data, length, cd);
}

i40e_status i40e_read_nvm_aq(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t count, void *data, bool last) {
  if (offset + count > hw->nvm.sr_size) {
    i40e_debug(hw, I40E_DEBUG_NVM, "NVM write error: offset %d beyond Shadow RAM limit %d\n", offset + count,
               hw->nvm.sr_size);
    return I40E_ERR_NVM;
  }
  if (count > I40E_SR_SECTOR_WORDS) {
    i40e_debug(hw, I40E_DEBUG_NVM, "NVM write fail error: tried to write %d words, limit is %d.\n", count,
               I40E_SR_SECTOR_WORDS);
    return I40E_ERR_NVM;
  }
  if (count == 0 || SpansTwoSectors(offset, count)) {
    i40e_debug(hw, I40E_DEBUG_NVM,
               "NVM write error: cannot spread over two sectors in a single write offset=%d words=%d\n", offset, count);
    return I40E_ERR_NVM;
  }
  i40e_asq_cmd_details cd = {};
  cd.wb_desc = &hw->aq.nvm_wb_desc;
  return i40e_aq_read_nvm(hw, module, offset * 2, (uint16_t)(count * 2), data, last, &cd);
}

i40e_status i40e_read_nvm_word_aq(i40e_hw *hw, uint32_t offset, uint16_t *word) {
  return i40e_read_nvm_aq(hw, 0, offset, 1, word, true);
}

i40e_status i40e_read_nvm_buffer_aq(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data) {
  uint16_t done = 0;
  i40e_status status = I40E_SUCCESS;
  while (done < *count) {
    uint32_t at = offset + done;
    uint32_t room = I40E_SR_SECTOR_WORDS - at % I40E_SR_SECTOR_WORDS;
    uint16_t piece = (uint16_t)((uint32_t)(*count - done) < room ? (uint32_t)(*count - done) : room);
    bool last = done + piece == *count;
    status = i40e_read_nvm_aq(hw, 0, at, piece, data + done, last);
    if (status) break;
    done = (uint16_t)(done + piece);
  }
  *count = done;
  return status;
}

i40e_status i40e_read_sr_word(i40e_hw *hw, uint32_t offset, uint16_t *word) {
  if (hw->flags & I40E_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE) return i40e_read_nvm_word_aq(hw, offset, word);
  return i40e_read_nvm_word_srctl(hw, offset, word);
}

i40e_status i40e_read_sr_buffer(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data) {
  if (hw->flags & I40E_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE) return i40e_read_nvm_buffer_aq(hw, offset, count, data);
  return i40e_read_nvm_buffer_srctl(hw, offset, count, data);
}

i40e_status i40e_read_sr_buffer_locked(i40e_hw *hw, uint32_t offset, uint16_t *count, uint16_t *data) {
  if (!(hw->flags & I40E_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE)) return i40e_read_nvm_buffer_srctl(hw, offset, count, data);
  i40e_status status = i40e_acquire_nvm(hw, I40E_RESOURCE_READ);
  if (status) return status;
  status = i40e_read_nvm_buffer_aq(hw, offset, count, data);
  i40e_release_nvm(hw);
  return status;
}

i40e_status i40e_write_nvm_aq(i40e_hw *hw, uint8_t module, uint32_t offset, uint16_t count, void *data, bool last) {
  static const char kWho[] = "i40e_write_nvm_aq";
  if (offset + count > hw->nvm.sr_size) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: NVM write error: offset beyond Shadow RAM limit.\n", kWho);
    return I40E_ERR_NVM;
  }
  if (count > I40E_SR_SECTOR_WORDS) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n",
               kWho);
    return I40E_ERR_NVM;
  }
  if (count == 0 || SpansTwoSectors(offset, count)) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: NVM write error: cannot spread over two sectors in a single write.\n",
               kWho);
    return I40E_ERR_NVM;
  }
  if (module == 0) {
    i40e_status reserved = i40e_reserve_sr_record(hw);
    if (reserved) return reserved;
  }
  i40e_asq_cmd_details cd = {};
  cd.wb_desc = &hw->aq.nvm_wb_desc;
  i40e_status status = i40e_aq_update_nvm(hw, module, offset * 2, (uint16_t)(count * 2), data, last, 0, &cd);
  // Only an update the firmware took can reach the flash with the commit: a
  // refused one (a read-only word) must not make the commit's proof fail.
  if (status == I40E_SUCCESS && module == 0) i40e_note_sr_written(hw, offset, count, (const uint16_t *)data);
  return status;
}

i40e_status __i40e_write_nvm_word(i40e_hw *hw, uint32_t offset, uint16_t word) {
  uint16_t le = word;  // the firmware takes little-endian words, as the host keeps them
  return i40e_write_nvm_aq(hw, 0, offset, 1, &le, false);
}

bool i40e_sr_word_in_area(uint32_t i, uint16_t pointer) {
  return i >= pointer && i < (uint32_t)pointer + I40E_SR_EXCLUDED_AREA_WORDS;
}

i40e_status i40e_calc_nvm_checksum(i40e_hw *hw, uint16_t *checksum) {
  uint16_t *data = (uint16_t *)NalAllocateMemory(I40E_SR_SECTOR_WORDS * sizeof(uint16_t), __FILE__, __LINE__);
  if (!data) return I40E_ERR_NO_MEMORY;
  i40e_status status = i40e_calc_nvm_checksum_in(hw, data, checksum);
  NalFreeMemory(data, __FILE__, __LINE__);
  return status;
}

i40e_status i40e_calc_nvm_checksum_in(i40e_hw *hw, uint16_t *data, uint16_t *checksum) {
  uint16_t vpd = 0, alt = 0;
  i40e_status status = i40e_read_sr_word(hw, I40E_SR_VPD_PTR, &vpd);
  if (status == I40E_SUCCESS) status = i40e_read_sr_word(hw, I40E_SR_PCIE_ALT_AUTO_LOAD_PTR, &alt);
  uint16_t sum = 0;
  for (uint32_t i = 0; status == I40E_SUCCESS && i < hw->nvm.sr_size; ++i) {
    if (i % I40E_SR_SECTOR_WORDS == 0) {
      uint16_t words = I40E_SR_SECTOR_WORDS;
      status = i40e_read_sr_buffer(hw, i, &words, data);
      if (status == I40E_SUCCESS && words != I40E_SR_SECTOR_WORDS) status = I40E_ERR_NVM_CHECKSUM;
      if (status) break;
    }
    if (i == I40E_SR_SW_CHECKSUM_WORD || i40e_sr_word_in_area(i, vpd) || i40e_sr_word_in_area(i, alt)) continue;
    sum = (uint16_t)(sum + data[i % I40E_SR_SECTOR_WORDS]);
  }
  if (status) return I40E_ERR_NVM_CHECKSUM;
  *checksum = (uint16_t)(I40E_SR_SW_CHECKSUM_BASE - sum);
  return I40E_SUCCESS;
}

i40e_status i40e_validate_nvm_checksum(i40e_hw *hw, uint16_t *checksum) {
  uint16_t computed = 0, stored = 0;
  i40e_status status = i40e_calc_nvm_checksum(hw, &computed);
  if (status) return status;
  status = i40e_read_sr_word(hw, I40E_SR_SW_CHECKSUM_WORD, &stored);
  if (status) return status;
  if (stored != computed) status = I40E_ERR_NVM_CHECKSUM;
  if (checksum) *checksum = computed;
  return status;
}

i40e_status i40e_read_pba_string(i40e_hw *hw, uint8_t *buffer, uint32_t size) {
  static const char kWho[] = "i40e_read_pba_string";
  if (!buffer || size == 0) return I40E_ERR_PARAM;
  buffer[0] = 0;
  uint16_t flags = 0, pointer = 0, length = 0;
  i40e_status status = i40e_read_sr_word(hw, 0x15, &flags);
  if (status || flags != 0xFAFA) {
    // A flag word that reads but is wrong is a failure too: nothing was read.
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Failed to read PBA flags or flag is invalid.\n", kWho);
    return status ? status : I40E_ERR_PARAM;
  }
  status = i40e_read_sr_word(hw, 0x16, &pointer);
  if (status) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Failed to read PBA Block pointer.\n", kWho);
    return status;
  }
  status = i40e_read_sr_word(hw, pointer, &length);
  if (status) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Failed to read PBA Block size.\n", kWho);
    return status;
  }
  if (length == 0 || size < (uint32_t)(length - 1) * 2 + 1) {
    i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Buffer to small for PBA data.\n", kWho);
    return I40E_ERR_PARAM;
  }
  uint32_t at = 0;
  for (uint16_t i = 1; i < length; ++i) {
    uint16_t word = 0;
    status = i40e_read_sr_word(hw, (uint32_t)pointer + i, &word);
    if (status) {
      i40e_debug(hw, I40E_DEBUG_PACKAGE, "%s: Failed to read PBA Block word %d.\n", kWho, i);
      buffer[0] = 0;
      return status;
    }
    buffer[at++] = (uint8_t)(word >> 8);
    buffer[at++] = (uint8_t)word;
  }
  buffer[at] = 0;
  return I40E_SUCCESS;
}
