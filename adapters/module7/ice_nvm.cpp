// NVM commands, the firmware resource lock and the shadow-RAM layer.
#include "adapters/module7/ice_nvm.h"

#include <string.h>

#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_osdep.h"

namespace {

// The largest offset that fits the 24 bits FillNvmParams has for it. Above this the top bits would
// be lost and the command would address another place.
constexpr uint32_t kMaxNvmOffset = 0xFFFFFF;
// Time-outs of the release command are retried; a lost release costs at most
// this much virtual time before it is given up.
constexpr uint64_t kReleaseRetryBudgetUs = 10ull * 1000 * 1000;

// Packs the layout shared by the read and write commands. The offset is split: 0x012345 goes out
// as 0x2345 at byte 16 and 0x01 at byte 18. Bits above 23 are dropped without notice, so both
// callers check the range first.
void FillNvmParams(ice_aq_desc *desc, uint16_t module_typeid, uint32_t offset, uint16_t length, uint8_t cmd_flags) {
  ice_desc_set_u16(desc, 16, (uint16_t)(offset & 0xFFFF));
  ice_desc_set_u8(desc, 18, (uint8_t)((offset >> 16) & 0xFF));
  ice_desc_set_u8(desc, 19, cmd_flags);
  ice_desc_set_u16(desc, 20, module_typeid);
  ice_desc_set_u16(desc, 22, length);
}

// Whether a failed command was answered by the firmware (its write-back, and
// so any time-out or status word in it, is real) rather than lost on the way.
bool FirmwareAnswered(ice_hw *hw, ice_status status) {
  // An ICE_ERR_AQ_ERROR with a zero last status counts as unanswered, so ice_aq_req_res then takes
  // nothing from the descriptor.
  return status == ICE_SUCCESS || (status == ICE_ERR_AQ_ERROR && hw->adminq.sq_last_status != 0);
}

// Builds the value from bytes, so the host's byte order does not matter: 0x34, 0x12 gives 0x1234.
uint16_t LoadLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// One shadow-RAM word under its own NVM hold; a failure is said in `what`
// and its status returned.
ice_status ReadSrWordOrSay(ice_hw *hw, uint16_t offset, uint16_t *value, const char *what) {
  // The hold ends before this returns. Code that needs several words under one hold, such as the
  // walk in ice_find_pfa_tlv, acquires the NVM itself instead.
  ice_status status = ice_read_sr_word_locked(hw, offset, value);
  if (status) ice_debug(hw, ICE_DBG_INIT, "%s", what);
  return status;
}

}  // namespace

// Offset and length are in bytes. No NVM hold is taken here; ice_discover_flash_size and
// ice_read_netlist_version, for example, acquire it around their reads.
ice_status ice_aq_read_nvm(ice_hw *hw, uint16_t module_typeid, uint32_t offset, uint16_t length, void *data,
                           bool last_command, bool read_shadow_ram, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_read_nvm");
  if (offset > kMaxNvmOffset) return ICE_ERR_PARAM;
  uint8_t cmd_flags = 0;
  // The flash-only flag applies to module 0 alone. With another module_typeid, read_shadow_ram
  // changes nothing.
  if (!read_shadow_ram && module_typeid == 0) cmd_flags |= ICE_AQC_NVM_FLASH_ONLY;
  if (last_command) cmd_flags |= ICE_AQC_NVM_LAST_CMD;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_read);
  FillNvmParams(&desc, module_typeid, offset, length, cmd_flags);
  return ice_aq_submit(hw, &desc, data, length, cd);
}

ice_status ice_aq_update_nvm(ice_hw *hw, uint16_t module_typeid, uint32_t offset, uint16_t length, void *data,
                             bool last_command, bool flag_40, uint8_t command_flags, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_update_nvm");
  // Same bound as in ice_aq_read_nvm: 0xFFFFFF passes, 0x1000000 is refused.
  if (offset & 0xFF000000u) return ICE_ERR_PARAM;
  // Flags are only added to the caller's, so a last-command bit already in command_flags stays set
  // even when last_command is false.
  uint8_t cmd_flags = command_flags;
  if (last_command) cmd_flags |= ICE_AQC_NVM_LAST_CMD;
  if (flag_40) cmd_flags |= ICE_AQC_NVM_FLAG_40;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_write);
  FillNvmParams(&desc, module_typeid, offset, length, cmd_flags);
  // The buffer carries data to the firmware here, which this flag announces; the read commands
  // leave it out.
  desc.flags |= ICE_AQ_FLAG_RD;
  return ice_aq_submit(hw, &desc, data, length, cd);
}

// The erase command carries the module's length, so that is first read from shadow RAM, from the
// word after module_typeid. For module_typeid 0x10 the byte offset is 0x10 * 2 + 2 = 0x22, which
// is word 0x11. If that read fails, no erase is sent.
ice_status ice_aq_erase_nvm(ice_hw *hw, uint16_t module_typeid, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_erase_nvm");
  uint8_t len_bytes[2] = {};
  ice_status status = ice_aq_read_nvm(hw, 0, (uint32_t)module_typeid * 2 + 2, 2, len_bytes, true, true, nullptr);
  if (status) return status;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_erase);
  ice_desc_set_u16(&desc, 20, module_typeid);
  ice_desc_set_u16(&desc, 22, LoadLe16(len_bytes));
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

ice_status ice_aq_read_nvm_cfg(ice_hw *hw, uint8_t cmd_flags, uint16_t field_id, void *data, uint16_t buf_size,
                               uint16_t *elem_count, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_read_nvm_cfg");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_cfg_read);
  ice_desc_set_u8(&desc, 16, cmd_flags);
  ice_desc_set_u16(&desc, 20, field_id);
  ice_status status = ice_aq_submit(hw, &desc, data, buf_size, cd);
  // The count comes from the descriptor after the submit, in the bytes where ice_aq_write_nvm_cfg
  // sends its own. It is optional and stays untouched on failure.
  if (!status && elem_count) *elem_count = ice_desc_u16(&desc, 18);
  return status;
}

ice_status ice_aq_write_nvm_cfg(ice_hw *hw, uint8_t cmd_flags, void *data, uint16_t buf_size, uint16_t elem_count,
                                ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_write_nvm_cfg");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_cfg_write);
  ice_desc_set_u8(&desc, 16, cmd_flags);
  ice_desc_set_u16(&desc, 18, elem_count);
  desc.flags |= ICE_AQ_FLAG_RD;
  return ice_aq_submit(hw, &desc, data, buf_size, cd);
}

// Sends 2 to recalculate or 1 to verify. Only a verify looks at the checksum that comes back.
ice_status ice_aq_nvm_checksum(ice_hw *hw, bool recalculate, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_nvm_checksum");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_checksum);
  ice_desc_set_u8(&desc, 16, recalculate ? 2 : 1);
  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, cd);
  // A verify command can succeed and still report a bad checksum, so the returned word is compared
  // with the expected base and a mismatch becomes an error of its own.
  if (!status && !recalculate && ice_desc_u16(&desc, 18) != ICE_SR_SW_CHECKSUM_BASE) return ICE_ERR_NVM_CHECKSUM;
  return status;
}

ice_status ice_validate_sr_checksum(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_validate_sr_checksum");
  ice_status status = ice_aq_nvm_checksum(hw, false, nullptr);
  ice_release_nvm(hw);
  return status;
}

ice_status ice_aq_write_activate(ice_hw *hw, uint8_t cmd_flags, uint8_t flags2) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_write_activate");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_write_activate);
  ice_desc_set_u8(&desc, 18, flags2);
  ice_desc_set_u8(&desc, 19, cmd_flags);
  return ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}

ice_status ice_nvm_save_factory_settings(ice_hw *hw) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_sr_dump);
  return ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}

ice_status ice_aq_nvm_update_empr(ice_hw *hw) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_update_empr);
  return ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}

ice_status ice_nvm_set_pkg_data(ice_hw *hw, bool flag, uint8_t *data, uint16_t length, ice_sq_cd *cd) {
  // A null buffer is accepted only with a zero length.
  if (length && !data) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_pkg_data);
  desc.flags |= ICE_AQ_FLAG_RD;
  if (flag) ice_desc_set_u8(&desc, 19, 1);
  return ice_aq_submit(hw, &desc, data, length, cd);
}

ice_status ice_nvm_pass_component_tbl(ice_hw *hw, uint8_t *data, uint16_t length, uint8_t transfer_flag,
                                      uint8_t *comp_response, uint8_t *comp_response_code, ice_sq_cd *cd) {
  // The data pointer is required here even for a zero length, unlike in ice_nvm_set_pkg_data.
  if (!data || !comp_response || !comp_response_code) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_pass_comp_tbl);
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u8(&desc, 19, transfer_flag);
  ice_status status = ice_aq_submit(hw, &desc, data, length, cd);
  // Both response bytes are taken from the returned descriptor. On failure the caller's variables
  // keep their old values.
  if (!status) {
    *comp_response = ice_desc_u8(&desc, 16);
    *comp_response_code = ice_desc_u8(&desc, 17);
  }
  return status;
}

// Asks once for a resource. *timeout goes in as the time requested and comes out as the time the
// firmware reports, or 0 when there is nothing to wait for. ice_acquire_res relies on that 0 to
// stop retrying, so each path must set it deliberately.
ice_status ice_aq_req_res(ice_hw *hw, uint16_t res, uint16_t access, uint8_t sdp_number, uint32_t *timeout,
                          ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_req_res");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_req_res);
  ice_desc_set_u16(&desc, 16, res);
  ice_desc_set_u16(&desc, 18, access);
  // Must come before *timeout is cleared below, or the firmware would be asked for a time of 0.
  ice_desc_set_u32(&desc, 20, *timeout);
  ice_desc_set_u32(&desc, 24, sdp_number);
  *timeout = 0;

  ice_status status = ice_aq_submit(hw, &desc, nullptr, 0, cd);
  // A command that never came back carries the request's own time-out, not
  // the firmware's: it grants nothing and has no time left to wait for.
  if (!FirmwareAnswered(hw, status)) return status;

  // The answer uses the same bytes as the request, which is why an unanswered command had to be
  // sorted out first.
  uint32_t returned = ice_desc_u32(&desc, 20);
  // This lock is judged by the word at byte 28 and not by the command status. 0 grants it, 1 is an
  // error with a time left so that the caller retries, 2 means no work, and other values are
  // errors with no time left.
  if (res == ICE_GLOBAL_CFG_LOCK_RES_ID) {
    switch (ice_desc_u16(&desc, 28)) {
      case 0:
        *timeout = returned;
        return ICE_SUCCESS;
      case 1:
        *timeout = returned;
        return ICE_ERR_AQ_ERROR;
      case 2:
        return ICE_ERR_AQ_NO_WORK;
      default:
        return ICE_ERR_AQ_ERROR;
    }
  }
  // For the NVM an answered error passes on the reported time whatever its code, so
  // ice_acquire_res may retry after errors other than busy.
  if (res == ICE_NVM_RES_ID) {
    *timeout = returned;
    return status ? ICE_ERR_AQ_ERROR : ICE_SUCCESS;
  }
  // For the remaining resources only a busy answer is worth waiting on. Other errors leave
  // *timeout at 0, which ends the retries.
  if (status && hw->adminq.sq_last_status != ICE_AQ_RC_EBUSY) return status;
  *timeout = returned;
  return status;
}

// Sends the release once; the retries are in ice_release_res.
ice_status ice_aq_release_res(ice_hw *hw, uint16_t res, uint8_t sdp_number, ice_sq_cd *cd) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_aq_release_res");
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_release_res);
  ice_desc_set_u16(&desc, 16, res);
  ice_desc_set_u32(&desc, 24, sdp_number);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

// Requests the resource until it is granted, the firmware says there is no work, or the waiting
// time runs out. The time-out is in milliseconds. Success is the only result that leaves the
// caller with something to release.
ice_status ice_acquire_res(ice_hw *hw, uint16_t res, uint16_t access, uint32_t timeout) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_acquire_res");
  uint32_t time_left = timeout;
  ice_status status = ice_aq_req_res(hw, res, access, 0, &time_left, nullptr);
  if (status != ICE_ERR_AQ_NO_WORK) {
    if (status) ice_debug(hw, ICE_DBG_INIT, "resource %d acquire type %d failed.\n", res, access);
    // Set from the first answer and never refilled by later ones. It drops by 10 per pass, so a
    // first answer of 35 allows at most four retries: 25, 15, 5, 0.
    uint32_t budget = time_left;
    uint64_t start = hw->waited_us;
    // The firmware's time left drives the retries; the caller's time-out
    // bounds them in elapsed virtual time whatever the firmware answers.
    while (status && budget && time_left) {
      // Milliseconds become microseconds in 64 bits; a time-out of 5000000 would overflow 32 bits
      // once multiplied by 1000.
      if (hw->waited_us - start >= (uint64_t)timeout * 1000) break;
      ice_msec_delay(hw, 10);
      // Clamped at 0 because the value is unsigned: 5 - 10 would wrap to a huge budget.
      budget = budget > 10 ? budget - 10 : 0;
      // ice_aq_req_res overwrites this with the answer, so the request has to be loaded again
      // before each try.
      time_left = timeout;
      status = ice_aq_req_res(hw, res, access, 0, &time_left, nullptr);
      if (status == ICE_ERR_AQ_NO_WORK) break;
    }
    if (status && status != ICE_ERR_AQ_NO_WORK) {
      ice_debug(hw, ICE_DBG_INIT, "resource acquire timed out.\n");
      return status;
    }
    if (!status) return ICE_SUCCESS;
  }
  // Having no work is a normal outcome for a write request and unexpected for other access types.
  // Only the message differs; the same code is returned.
  if (access == ICE_RES_WRITE)
    ice_debug(hw, ICE_DBG_INIT, "resource indicates no work to do.\n");
  else
    ice_debug(hw, ICE_DBG_INIT, "Warning: ICE_ERR_AQ_NO_WORK not expected\n");
  return ICE_ERR_AQ_NO_WORK;
}

// Repeats the release only while it times out; another status is returned at once. The first try
// counts as an attempt, so a sq_cmd_timeout of 5 allows four retries, and one of 0 or 1 allows
// none.
ice_status ice_release_res(ice_hw *hw, uint16_t res) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_release_res");
  ice_status status = ice_aq_release_res(hw, res, 0, nullptr);
  // Taken after the first try, so the time that command spent waiting does not count against the
  // budget.
  uint64_t start = hw->waited_us;
  uint32_t attempts = 1;
  while (status == ICE_ERR_AQ_TIMEOUT && attempts < hw->adminq.sq_cmd_timeout &&
         hw->waited_us - start < kReleaseRetryBudgetUs) {
    ice_msec_delay(hw, 1);
    status = ice_aq_release_res(hw, res, 0, nullptr);
    attempts++;
  }
  return status;
}

ice_status ice_acquire_nvm(ice_hw *hw, uint16_t access) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_acquire_nvm");
  // In blank mode success is reported without a command. ice_release_nvm makes the same test, so
  // the mode must not change between an acquire and its release.
  if (hw->nvm.blank_nvm_mode) return ICE_SUCCESS;
  return ice_acquire_res(hw, ICE_NVM_RES_ID, access, ICE_NVM_TIMEOUT);
}

void ice_release_nvm(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_release_nvm");
  if (hw->nvm.blank_nvm_mode) return;
  // The status is dropped: callers cannot learn that a release failed.
  ice_release_res(hw, ICE_NVM_RES_ID);
}

// Reads any byte range of module 0 as a series of commands, none of which crosses an
// ICE_AQ_MAX_BUF_LEN boundary. *length goes in as the bytes wanted and comes out as the bytes
// read, which on failure covers the pieces that did arrive.
ice_status ice_read_flat_nvm(ice_hw *hw, uint32_t offset, uint32_t *length, uint8_t *data, bool read_shadow_ram) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_read_flat_nvm");
  uint32_t inlen = *length;
  *length = 0;
  // The limit is in words, hence the doubling, and the sum is made in 64 bits so that it cannot
  // wrap. Flash reads skip this test, which lets ice_discover_flash_size probe past the end and
  // hear the firmware's refusal.
  if (read_shadow_ram && (uint64_t)offset + inlen > (uint64_t)hw->nvm.sr_words * 2u) {
    ice_debug(hw, ICE_DBG_NVM, "NVM error: requested data is beyond Shadow RAM limit\n");
    return ICE_ERR_PARAM;
  }
  uint32_t bytes_read = 0;
  ice_status status = ICE_SUCCESS;
  bool last = false;
  // The body runs at least once, so a zero length still sends one empty command marked as last.
  do {
    // If the buffer limit were 4096, a read of 5000 bytes at offset 4000 would go out as 96, 4096
    // and 808 bytes.
    uint32_t to_boundary = ICE_AQ_MAX_BUF_LEN - (offset % ICE_AQ_MAX_BUF_LEN);
    uint32_t piece = inlen - bytes_read < to_boundary ? inlen - bytes_read : to_boundary;
    // Worked out before the command is sent because the final piece must carry the last-command
    // flag.
    last = bytes_read + piece >= inlen;
    status = ice_aq_read_nvm(hw, 0, offset, (uint16_t)piece, data + bytes_read, last, read_shadow_ram, nullptr);
    if (status) break;
    bytes_read += piece;
    offset += piece;
  } while (!last);
  *length = bytes_read;
  return status;
}

// Takes a word offset and doubles it into bytes. The caller must already hold the NVM; *data is
// unchanged on failure.
ice_status ice_read_sr_word_aq(ice_hw *hw, uint16_t offset, uint16_t *data) {
  uint8_t bytes[2] = {};
  uint32_t len = 2;
  ice_status status = ice_read_flat_nvm(hw, (uint32_t)offset * 2, &len, bytes, true);
  if (!status) *data = LoadLe16(bytes);
  return status;
}

// *words comes back as the number of whole words read, also on failure: a range beyond the shadow
// RAM gives 0.
ice_status ice_read_sr_buf_aq(ice_hw *hw, uint16_t offset, uint16_t *words, uint16_t *data) {
  uint32_t bytes = (uint32_t)*words * 2;
  ice_status status = ice_read_flat_nvm(hw, (uint32_t)offset * 2, &bytes, (uint8_t *)data, true);
  *words = (uint16_t)(bytes / 2);
  return status;
}

// Acquires and releases for a single word, so between two calls another owner may change the NVM.
ice_status ice_read_sr_word_locked(ice_hw *hw, uint16_t offset, uint16_t *data) {
  ice_status status = ice_acquire_nvm(hw, ICE_RES_READ);
  if (status) return status;
  status = ice_read_sr_word_aq(hw, offset, data);
  ice_release_nvm(hw);
  return status;
}

// Writes up to one sector of shadow RAM, with offset and count in words. The range tests come
// first so that a bad request never reaches the firmware. The caller provides the NVM hold.
ice_status ice_write_sr_aq(ice_hw *hw, uint32_t offset, uint16_t words, const uint16_t *data, bool last_command) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_write_sr_aq");
  if (offset + words > hw->nvm.sr_words) {
    ice_debug(hw, ICE_DBG_NVM, "NVM error: offset beyond SR lmt.\n");
    return ICE_ERR_PARAM;
  }
  if (words > ICE_SR_SECTOR_SIZE_IN_WORDS) {
    ice_debug(hw, ICE_DBG_NVM, "NVM error: tried to access %d words, limit is %d.\n", words,
              ICE_SR_SECTOR_SIZE_IN_WORDS);
    return ICE_ERR_PARAM;
  }
  // Must precede the sector test: with offset 0 and no words, the last index below would wrap to
  // 0xFFFFFFFF.
  if (words == 0) return ICE_ERR_PARAM;
  // First and last word lie in one sector when they differ only in bits below the sector size,
  // which must be a power of two. With sectors of 2048 words, offset 2040 and 8 words give 2047 ^
  // 2040 = 7 and pass; 9 words give 2048 ^ 2040 = 4088 and are refused.
  if (((offset + words - 1) ^ offset) >= ICE_SR_SECTOR_SIZE_IN_WORDS) {
    ice_debug(hw, ICE_DBG_NVM, "NVM error: cannot spread over two sectors.\n");
    return ICE_ERR_PARAM;
  }
  ice_status status =
      ice_aq_update_nvm(hw, 0, offset * 2, (uint16_t)(words * 2), (void *)data, last_command, false, 0, nullptr);
  // Noted only after success, so the record never claims a word whose write was reported as
  // failed.
  if (status == ICE_SUCCESS) ice_note_sr_written(hw, offset, words, data);
  return status;
}

// Remembers which shadow-RAM words were written and with what value: one bit per word in the map,
// and the value at the same index. The buffers are made on the first call and not resized later,
// so sr_words must not grow while they exist.
void ice_note_sr_written(ice_hw *hw, uint32_t offset, uint16_t words, const uint16_t *data) {
  uint32_t size = hw->nvm.sr_words ? hw->nvm.sr_words : 0x8000;
  if (!hw->sr_written_map) {
    // One bit per word, rounded up to whole bytes: 12 words take 2 bytes.
    hw->sr_written_map = (uint8_t *)ice_malloc(hw, (size + 7) / 8);
    hw->sr_written_values = (uint16_t *)ice_calloc(hw, size, sizeof(uint16_t));
    // Freeing whichever buffer was obtained keeps both pointers set or both null, which the test
    // above relies on. The flag records that at least this write is missing from the record.
    if (!hw->sr_written_map || !hw->sr_written_values) {
      ice_forget_sr_written(hw);
      hw->sr_written_incomplete = 1;
      return;
    }
  }
  // Words past the end of the buffers are left out.
  for (uint32_t i = 0; i < words && offset + i < size; i++) {
    // Word 10 is bit 2 of byte 1.
    hw->sr_written_map[(offset + i) / 8] |= (uint8_t)(1u << ((offset + i) % 8));
    hw->sr_written_values[offset + i] = data[i];
  }
}

// Clearing the pointers makes a second call do nothing and lets the next note allocate afresh.
// sr_written_incomplete is left as it is.
void ice_forget_sr_written(ice_hw *hw) {
  if (hw->sr_written_map) ice_free(hw, hw->sr_written_map);
  if (hw->sr_written_values) ice_free(hw, hw->sr_written_values);
  hw->sr_written_map = nullptr;
  hw->sr_written_values = nullptr;
}

ice_status __ice_write_sr_word(ice_hw *hw, uint32_t offset, const uint16_t *data) {
  return ice_write_sr_aq(hw, offset, 1, data, false);
}

// Computes the word that brings the 16-bit sum of the covered shadow RAM to
// ICE_SR_SW_CHECKSUM_BASE. The checksum word itself and the two areas found through pointers are
// left out. The caller must hold the NVM; *checksum is written only on success.
ice_status ice_calc_sr_checksum(ice_hw *hw, uint16_t *checksum) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_calc_sr_checksum");
  uint16_t *block = (uint16_t *)ice_malloc(hw, ICE_SR_SECTOR_SIZE_IN_WORDS * sizeof(uint16_t));
  if (!block) return ICE_ERR_NO_MEMORY;

  uint16_t vpd_ptr = 0, alt_ptr = 0;
  // Both pointers are needed before the sum starts. A failure here skips the loop through its
  // condition and still reaches the one place that frees the block.
  ice_status status = ice_read_sr_word_aq(hw, ICE_SR_VPD_PTR, &vpd_ptr);
  if (!status) status = ice_read_sr_word_aq(hw, ICE_SR_PCIE_ALT_AUTO_LOAD_PTR, &alt_ptr);

  uint16_t sum = 0;
  uint32_t size = hw->nvm.sr_words;
  for (uint32_t i = 0; !status && i < size; i++) {
    // The refill comes before the exclusion tests. If an excluded word at the start of a sector
    // skipped it, the rest of that sector would be summed from the old block.
    if (i % ICE_SR_SECTOR_SIZE_IN_WORDS == 0) {
      // A shadow RAM smaller than one block is read as what it holds.
      uint32_t left = size - i;
      uint16_t words = (uint16_t)(left < ICE_SR_SECTOR_SIZE_IN_WORDS ? left : ICE_SR_SECTOR_SIZE_IN_WORDS);
      status = ice_read_sr_buf_aq(hw, (uint16_t)i, &words, block);
      if (status) break;
    }
    if (i == ICE_SR_SW_CHECKSUM_WORD) continue;
    // Index arithmetic in 32 bits: a pointer of 0xFFFF excludes nothing.
    if (i >= vpd_ptr && i < (uint32_t)vpd_ptr + ICE_SR_VPD_SIZE_WORDS) continue;
    if (i >= alt_ptr && i < (uint32_t)alt_ptr + ICE_SR_PCIE_ALT_SIZE_WORDS) continue;
    sum = (uint16_t)(sum + block[i % ICE_SR_SECTOR_SIZE_IN_WORDS]);
  }
  // The subtraction wraps at 16 bits: a base of 0x1000 and a sum of 0x1800 would give 0xF800.
  if (!status) *checksum = (uint16_t)(ICE_SR_SW_CHECKSUM_BASE - sum);
  ice_free(hw, block);
  return status;
}

// Finds the flash size by halving, with one-byte reads as probes. Throughout, low stands for a
// readable offset and high for one past the end; neither starting value is probed. When they are
// neighbours, high is the size. The range of 2^24 takes 24 probes.
ice_status ice_discover_flash_size(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_discover_flash_size");
  ice_status status = ice_acquire_nvm(hw, ICE_RES_READ);
  if (status) return status;

  uint32_t low = 0, high = 0x1000000;
  while (high - low > 1) {
    // For a flash of 0x800000 bytes the first probe, at 0x800000, is refused and becomes high;
    // later probes succeed and raise low to 0x7FFFFF.
    uint32_t offset = (high + low) / 2;
    uint8_t byte = 0;
    uint32_t len = 1;
    status = ice_read_flat_nvm(hw, offset, &len, &byte, false);
    // Here EINVAL is an answer, not a failure: the offset is past the end. The status is cleared
    // so that a search ending on such a probe still counts as a success. Other errors stop it and
    // leave flash_size alone.
    if (status == ICE_ERR_AQ_ERROR && hw->adminq.sq_last_status == ICE_AQ_RC_EINVAL) {
      ice_debug(hw, ICE_DBG_NVM, "%s: New upper bound of %u bytes\n", "ice_discover_flash_size", offset);
      status = ICE_SUCCESS;
      high = offset;
    } else if (!status) {
      ice_debug(hw, ICE_DBG_NVM, "%s: New lower bound of %u bytes\n", "ice_discover_flash_size", offset);
      low = offset;
    } else {
      break;
    }
  }
  if (!status) {
    ice_debug(hw, ICE_DBG_NVM, "Predicted flash size is %u bytes\n", high);
    hw->nvm.flash_size = high;
  }
  ice_release_nvm(hw);
  return status;
}

// Fills in hw->nvm step by step. The shadow-RAM size must come first because the word reads are
// checked against it, and blank mode must be settled before the first acquire. A failure leaves
// the fields set so far in place.
ice_status ice_init_nvm(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_nvm");
  uint32_t gens_stat = rd32(hw, 0xB6100);
  // Three bits give the size as a power of two: code 6 means 512 << 6 = 32768 words, or 65536
  // bytes.
  uint32_t code = (gens_stat >> 5) & 7;
  // Code 7 (65536 words) does not fit the 16-bit size: it reads as 0 and
  // every shadow-RAM access is then refused as beyond the limit.
  hw->nvm.sr_words = (uint16_t)(512u << code);

  if ((rd32(hw, 0xB6108) & 0x40) == 0) {
    // Set before returning, so that later acquire and release calls send no commands.
    hw->nvm.blank_nvm_mode = 1;
    ice_debug(hw, ICE_DBG_NVM, "NVM init error: unsupported blank mode.\n");
    return ICE_ERR_NVM_BLANK_MODE;
  }
  hw->nvm.blank_nvm_mode = 0;

  uint16_t ver = 0;
  ice_status status = ReadSrWordOrSay(hw, ICE_SR_NVM_DEV_STARTER_VER, &ver, "Failed to read DEV starter version.\n");
  if (status) return status;
  // The top four bits are the major and the low byte the minor version: 0x2014 gives 2 and 0x14.
  // Bits 8 to 11 go into neither.
  hw->nvm.major_ver = (uint8_t)(ver >> 12);
  hw->nvm.minor_ver = (uint8_t)(ver & 0xFF);

  uint16_t lo = 0, hi = 0;
  status = ReadSrWordOrSay(hw, ICE_SR_NVM_EETRACK_LO, &lo, "Failed to read EETRACK lo.\n");
  if (status) return status;
  status = ReadSrWordOrSay(hw, ICE_SR_NVM_EETRACK_HI, &hi, "Failed to read EETRACK hi.\n");
  if (status) return status;
  // Widened before the shift so that a high half of 0x8000 or more does not shift into the sign
  // bit of an int.
  hw->nvm.eetrack = ((uint32_t)hi << 16) | lo;

  status = ice_discover_flash_size(hw);
  if (status) {
    ice_debug(hw, ICE_DBG_NVM, "NVM init error: failed to discover flash size.\n");
    return status;
  }

  // These devices finish here, so their Option ROM and netlist fields are not filled in by this
  // function.
  switch (hw->device_id) {
    case 0x124C:
    case 0x124D:
    case 0x124E:
    case 0x124F:
    case 0x151D:
    case 0x1888:
    case 0x188A:
    case 0x188B:
    case 0x188C:
    case 0x188D:
    case 0x188E:
    case 0x1890:
    case 0x1891:
    case 0x1892:
    case 0x1893:
    case 0x1894:
    case 0x1896:
    case 0x1897:
    case 0x1898:
    case 0x1899:
    case 0x189A:
    case 0xF0A5:
    case 0xF0A6:
      return ICE_SUCCESS;
    default:
      break;
  }

  status = ice_read_orom_version(hw);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read Option ROM info.\n");
    return status;
  }
  // A missing netlist version is only logged, while a failed Option ROM read above fails the whole
  // init.
  if (ice_read_netlist_version(hw)) ice_debug(hw, ICE_DBG_INIT, "Failed to read netlist info.\n");
  return ICE_SUCCESS;
}

// Searches the chain of type, length, data entries that starts one word after pfa_ptr. *module_tlv
// receives the index of the type word, so callers add 2 to reach the data. The outputs are written
// only on success.
ice_status ice_find_pfa_tlv(ice_hw *hw, uint16_t *module_tlv, uint16_t *module_tlv_len, uint16_t module_type) {
  uint16_t pfa_ptr = 0, pfa_len = 0;
  ice_status status = ReadSrWordOrSay(hw, ICE_SR_PFA_PTR, &pfa_ptr, "Preserved Field Array pointer.\n");
  if (status) return status;
  status = ReadSrWordOrSay(hw, pfa_ptr, &pfa_len, "Failed to read PFA length.\n");
  if (status) return status;

  // The chain comes from the NVM: walk it in 32 bits so that a length cannot
  // wrap the position back, and never past the end of the shadow RAM.
  uint32_t end = (uint32_t)pfa_ptr + pfa_len;
  if (end > hw->nvm.sr_words) end = hw->nvm.sr_words;
  // One hold covers the whole walk. It is taken after the two reads above, since those acquire and
  // release on their own.
  status = ice_acquire_nvm(hw, ICE_RES_READ);
  if (status) return status;
  // Stands unless a match is found, so a read failure during the walk is also reported as not
  // existing.
  status = ICE_ERR_DOES_NOT_EXIST;
  for (uint32_t next = (uint32_t)pfa_ptr + 1; next < end;) {
    uint16_t type = 0, len = 0;
    if (ice_read_sr_word_aq(hw, (uint16_t)next, &type)) {
      ice_debug(hw, ICE_DBG_INIT, "Failed to read TLV type.\n");
      break;
    }
    // A type may sit in the last word of the shadow RAM, leaving no room for its length.
    if (next + 1 >= hw->nvm.sr_words || ice_read_sr_word_aq(hw, (uint16_t)(next + 1), &len)) {
      ice_debug(hw, ICE_DBG_INIT, "Failed to read TLV length.\n");
      break;
    }
    if (type == module_type) {
      // The first entry of the wanted type ends the search, even an empty one.
      if (len == 0) {
        status = ICE_ERR_INVAL_SIZE;
      } else {
        *module_tlv = (uint16_t)next;
        *module_tlv_len = len;
        status = ICE_SUCCESS;
      }
      break;
    }
    // The 2 skips the type and length words: an entry at 101 with length 3 is followed by one at
    // 106. It also keeps the walk moving past empty entries, so the loop ends.
    next += (uint32_t)len + 2;
  }
  ice_release_nvm(hw);
  return status;
}

// Copies the PBA text as a zero-terminated string. The data begins with a section size, followed
// by words of two characters. If a word cannot be read, the buffer holds the earlier characters
// without a terminator.
ice_status ice_read_pba_text(ice_hw *hw, uint8_t *pba_num, uint32_t pba_num_size) {
  uint16_t tlv = 0, tlv_len = 0, section = 0;
  ice_status status = ice_find_pfa_tlv(hw, &tlv, &tlv_len, ICE_SR_PBA_BLOCK_TLV);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read PBA Block TLV.\n");
    return status;
  }
  status = ReadSrWordOrSay(hw, (uint16_t)(tlv + 2), &section, "Failed to read PBA Section size.\n");
  if (status) return status;
  // The section size counts itself: zero cannot describe any text.
  if (tlv_len < section || section == 0) {
    ice_debug(hw, ICE_DBG_INIT, "Invalid PBA Block TLV size.\n");
    return ICE_ERR_INVAL_SIZE;
  }
  uint32_t words = (uint32_t)section - 1;
  // Two characters per word plus the terminator: a section size of 6 means 5 words and needs 11
  // bytes.
  if (!pba_num || pba_num_size < words * 2 + 1) {
    ice_debug(hw, ICE_DBG_INIT, "Buffer too small for PBA data.\n");
    return ICE_ERR_PARAM;
  }
  for (uint32_t i = 0; i < words; i++) {
    uint16_t w = 0;
    // The 3 skips the type, the length and the section size.
    status = ice_read_sr_word_locked(hw, (uint16_t)(tlv + 3 + i), &w);
    if (status) {
      ice_debug(hw, ICE_DBG_INIT, "Failed to read PBA Block word %d.\n", i);
      return status;
    }
    // The high byte is the first character: 0x4B31 becomes "K1".
    pba_num[i * 2] = (uint8_t)(w >> 8);
    pba_num[i * 2 + 1] = (uint8_t)(w & 0xFF);
  }
  pba_num[words * 2] = 0;
  return ICE_SUCCESS;
}

ice_status ice_read_orom_version(ice_hw *hw) {
  uint16_t tlv = 0, tlv_len = 0, hi = 0, lo = 0;
  ice_status status = ice_find_pfa_tlv(hw, &tlv, &tlv_len, ICE_SR_BOOT_CFG_TLV);
  if (status) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read Boot Configuration Block TLV.\n");
    return status;
  }
  // Both version words must lie inside the entry, or the reads below would take words of the next
  // one.
  if (tlv_len < 2) {
    ice_debug(hw, ICE_DBG_INIT, "Invalid Boot Configuration Block TLV size.\n");
    return ICE_ERR_INVAL_SIZE;
  }
  status = ReadSrWordOrSay(hw, (uint16_t)(tlv + 2), &hi, "Failed to read OROM_VER hi.\n");
  if (status) return status;
  status = ReadSrWordOrSay(hw, (uint16_t)(tlv + 3), &lo, "Failed to read OROM_VER lo.\n");
  if (status) return status;
  uint32_t v = ((uint32_t)hi << 16) | lo;
  // 0x01050A02 splits into major 1, build 0x050A and patch 2.
  hw->nvm.orom_major = (uint8_t)(v >> 24);
  hw->nvm.orom_build = (uint16_t)((v >> 8) & 0xFFFF);
  hw->nvm.orom_patch = (uint8_t)(v & 0xFF);
  return ICE_SUCCESS;
}

// Reads the netlist version block straight from its module, one hold covering the three reads. If
// the first word is zero the function succeeds and leaves hw->nvm.netlist unchanged.
ice_status ice_read_netlist_version(ice_hw *hw) {
  ice_status status = ice_acquire_nvm(hw, ICE_RES_READ);
  if (status) return status;
  uint8_t *buf = (uint8_t *)ice_malloc(hw, 96);
  // The hold is already taken here, so it must be given back before leaving.
  if (!buf) {
    ice_release_nvm(hw);
    return ICE_ERR_NO_MEMORY;
  }
  uint8_t word[2] = {};
  status = ice_aq_read_nvm(hw, ICE_NETLIST_MODULE, 2, 2, word, false, false, nullptr);
  if (!status && LoadLe16(word) != 0) {
    status = ice_aq_read_nvm(hw, ICE_NETLIST_MODULE, 4, 2, word, false, false, nullptr);
    if (!status) {
      uint16_t w = LoadLe16(word);
      // The low 10 bits count pairs of words and 5 more words are skipped; the outer 2 turns words
      // into bytes. A word of 0x0403 gives (3 * 2 + 5) * 2 = 22.
      uint32_t offset = ((uint32_t)(w & 0x3FF) * 2 + 5) * 2;
      status = ice_aq_read_nvm(hw, ICE_NETLIST_MODULE, offset, 96, buf, false, false, nullptr);
    }
    if (!status) {
      // Joins two 16-bit words of the block, high one first in the arguments: w32(3, 2) takes
      // bytes 6 and 7 as the upper half and bytes 4 and 5 as the lower.
      auto w32 = [&](int hi_word, int lo_word) {
        return ((uint32_t)LoadLe16(buf + 2 * hi_word) << 16) | LoadLe16(buf + 2 * lo_word);
      };
      hw->nvm.netlist.major = w32(3, 2);
      hw->nvm.netlist.minor = w32(5, 4);
      hw->nvm.netlist.type = w32(7, 6);
      hw->nvm.netlist.rev = w32(9, 8);
      hw->nvm.netlist.hash = w32(25, 24);
      // Word 47 is the last in the 96-byte buffer, bytes 94 and 95; a field further on would need
      // a longer read.
      hw->nvm.netlist.cust_ver = LoadLe16(buf + 2 * 47);
    }
  }
  ice_free(hw, buf);
  ice_release_nvm(hw);
  return status;
}
