// The X550 family's NVM: every word goes through a host-interface command to
// the firmware (0x31 read, 0x33 write, 0x36 commit), with the X550 checksum
// rule, and the set-ups that install it for the X550, X550EM_x and X550EM_a.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/efi2/nalos.h"

namespace {

// Reads through the host interface are cut to this many words, so one reply's data is at most 1024
// bytes.
constexpr uint32_t kMaxWordsPerRead = FW_MAX_READ_BUFFER_SIZE / 2;  // 512
// Sizes a stack buffer in the checksum code: 256 words take 512 bytes.
constexpr uint32_t kChecksumFetchWords = 256;
// These two blocks carry no length word, so the checksum code has to be told their sizes. Passing
// a nonzero size also makes it sum from the block's first word.
constexpr uint16_t kPciePtrFixedWords = 36;
constexpr uint16_t kPcieConfigFixedWords = 8;
// Word offsets are 16 bits wide throughout, so 0x10000 words is the most that can be addressed.
constexpr uint32_t kShadowRamMaxWords = 0x10000;
// The X550EM_x's link device: the CS4227 retimer on the I2C wire.
constexpr uint8_t IXGBE_CS4227 = 0xBE;

// A 16-byte shadow-RAM command, laid out as the little-endian dwords the
// mailbox takes.
void BuildSrCommand(uint32_t *buffer, uint8_t command, uint8_t lengthLow, uint16_t offset, uint16_t byteLength) {
  // The address and the length go in big-endian, and both count bytes, not words. For word 0x3F
  // and a length of 2, bytes 4-7 are 00 00 00 7E and bytes 8-9 are 00 02, so buffer[1] becomes
  // 0x7E000000 and buffer[2] 0x00000200.
  uint8_t bytes[16];
  memset(bytes, 0, sizeof(bytes));
  bytes[0] = command;
  bytes[1] = 0;
  bytes[2] = lengthLow;
  bytes[3] = FW_DEFAULT_CHECKSUM;
  // Doubling needs more than 16 bits: word 0xFFFF lies at byte 0x1FFFE.
  PutBe32(bytes + 4, (uint32_t)offset * 2);
  bytes[8] = (uint8_t)(byteLength >> 8);
  bytes[9] = (uint8_t)byteLength;
  for (int i = 0; i < 4; i++)
    buffer[i] = (uint32_t)bytes[4 * i] | ((uint32_t)bytes[4 * i + 1] << 8) | ((uint32_t)bytes[4 * i + 2] << 16) |
                ((uint32_t)bytes[4 * i + 3] << 24);
}

// The firmware's answer to a read: its status byte must say success, or the
// data area holds nothing of this command.
int32_t CheckReadReply(ixgbe_hw *hw, uint16_t offset) {
  // The reply header lies in the mailbox RAM, where it replaces the request's. Its status is byte
  // 2, the place where the request has its low length byte.
  uint32_t header = IXGBE_READ_REG(hw, IXGBE_HI_RAM);
  uint8_t status = (uint8_t)(header >> 16);
  if (status == FW_CEM_RESP_STATUS_SUCCESS) return IXGBE_SUCCESS;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: for offset %04x host interface return status %02x\n",
                "ixgbe_read_ee_hostif_X550", offset, status);
  return IXGBE_ERR_HOST_INTERFACE_COMMAND;
}

// The caller must hold the semaphores from before the command until this returns, because the data
// is picked out of the mailbox RAM after the command has completed. The word count must not exceed
// kMaxWordsPerRead.
int32_t ReadChunkUnlocked(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  uint32_t buffer[4];
  BuildSrCommand(buffer, FW_READ_SHADOW_RAM_CMD, FW_READ_SHADOW_RAM_LEN, offset, (uint16_t)(words * 2));
  int32_t status = ixgbe_hic_unlocked(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT);
  if (status == IXGBE_SUCCESS) status = CheckReadReply(hw, offset);
  if (status != IXGBE_SUCCESS) return status;
  // A dword carries two words, the lower-numbered one in its low half. With an odd count the last
  // high half is dropped: for 3 words two dwords are read, and data[3] is not touched.
  for (uint32_t i = 0; i < words; i += 2) {
    uint32_t value = IXGBE_READ_REG(hw, IXGBE_HI_DATA + 4 * (i / 2));
    data[i] = (uint16_t)value;
    if (i + 1 < words) data[i + 1] = (uint16_t)(value >> 16);
  }
  return IXGBE_SUCCESS;
}

// Sends one word to the shadow RAM; the caller holds the EEPROM semaphore. The word reaches the
// flash only when ixgbe_update_flash_X550 commits it.
int32_t ixgbe_write_ee_hostif_data_X550(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  DEBUGFUNC("ixgbe_write_ee_hostif_data_X550");
  uint32_t buffer[4];
  BuildSrCommand(buffer, FW_WRITE_SHADOW_RAM_CMD, FW_WRITE_SHADOW_RAM_LEN, offset, 2);
  buffer[3] = data;  // bytes 12-13, low byte first
  int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: for offset %04x failed with status %d\n",
                  "ixgbe_write_ee_hostif_data_X550", offset, (int)status);
    return status;
  }
  // The command was asked to hand its reply back, so buffer[0] is now the reply's header and no
  // longer the request's. A completed command can still carry a refusal here.
  uint8_t reply = (uint8_t)(buffer[0] >> 16);
  if (reply != FW_CEM_RESP_STATUS_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: for offset %04x host interface return status %02x\n",
                  "ixgbe_write_ee_hostif_data_X550", offset, reply);
    // Only the firmware's refusal of the word names it protected; any other
    // answer (a retry request, a reply whose header never came) is a failed
    // command, and the word may have gone in all the same.
    if (reply == FW_CEM_RESP_STATUS_REFUSED) return IXGBE_ERR_EEPROM_PROTECTED_REGION;
    return IXGBE_ERR_HOST_INTERFACE_COMMAND;
  }
  return IXGBE_SUCCESS;
}

// Words for the checksum rule: from the shadow RAM through the firmware, or
// from where the proof of a commit points the rule.
int32_t ReadChecksumWords(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  // A source that is set replaces the firmware read for the whole sum, both for the base words and
  // for the blocks the pointers name. The stored checksum word is read elsewhere and does not pass
  // through here.
  if (hw->eeprom.checksum_source) return hw->eeprom.checksum_source(hw, offset, words, data);
  return ixgbe_read_ee_hostif_buffer_X550(hw, offset, words, data);
}

// Adds the block a pointer word names; without an image it is fetched in
// pieces of at most 256 words, never past the NVM.
int32_t ixgbe_checksum_ptr_x550(ixgbe_hw *hw, uint16_t ptr, uint16_t size, uint16_t *csum, const uint16_t *image,
                                uint32_t image_size) {
  // The caller must pass a ptr below word_size, or the subtraction below would wrap round. A size
  // of 0 means that the block's first word gives its length. On an error *csum may already hold
  // part of the block, so the caller has to discard it.
  uint32_t wordSize = hw->eeprom.word_size;
  uint16_t local[kChecksumFetchWords];
  const uint16_t *block;
  uint32_t blockWords;
  if (image) {
    // An image may be shorter than the NVM, so a pointer valid for the NVM still has to be checked
    // against the image.
    if (ptr >= image_size) return IXGBE_ERR_PARAM;
    block = image + ptr;
    blockWords = image_size - ptr;
  } else {
    blockWords = wordSize - ptr;
    if (blockWords > kChecksumFetchWords) blockWords = kChecksumFetchWords;
    if (ReadChecksumWords(hw, ptr, (uint16_t)blockWords, local) != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: Failed to read EEPROM image\n");
      return IXGBE_ERR_EEPROM;
    }
    block = local;
  }
  uint32_t start, length;
  // The length word itself is not added: with ptr 0x100 and a length of 5, words 0x101-0x105 are
  // summed. Since the last word is ptr + length, that sum must stay below word_size. An empty,
  // erased or overlong block adds nothing and is not an error.
  if (size == 0) {
    length = block[0];
    if (length == 0xFFFF || length == 0 || (uint32_t)ptr + length >= wordSize) return IXGBE_SUCCESS;
    start = 1;
  } else {
    length = size;
    start = 0;
    // A fixed block that runs past the NVM cannot be summed.
    if ((uint32_t)ptr + length > wordSize) return IXGBE_ERR_PARAM;
  }
  // The checks above used the NVM's size; this one keeps the loop inside the caller's buffer.
  if (image && (uint32_t)ptr + start + length > image_size) return IXGBE_ERR_PARAM;
  uint32_t bufferIndex = start;
  uint32_t position = (uint32_t)ptr;
  for (uint32_t i = 0; i < length; i++) {
    // The local piece is used up, so the next one is fetched. With ptr 0x200 and a length word of
    // 300, the first piece gives 255 words after the length word, and the second starts at 0x300
    // and gives the other 45. The range checks above ensure that words remain at this position, so
    // the new piece is not empty.
    if (!image && bufferIndex == blockWords) {
      position += blockWords;
      blockWords = wordSize - position;
      if (blockWords > kChecksumFetchWords) blockWords = kChecksumFetchWords;
      if (ReadChecksumWords(hw, (uint16_t)position, (uint16_t)blockWords, local) != IXGBE_SUCCESS) {
        ERROR_REPORT("%s: Failed to read EEPROM image\n");
        return IXGBE_ERR_EEPROM;
      }
      bufferIndex = 0;
    }
    *csum = (uint16_t)(*csum + block[bufferIndex++]);
  }
  return IXGBE_SUCCESS;
}

// Without an image the sum is taken from the NVM, or from checksum_source if one is set.
int32_t ixgbe_calc_eeprom_checksum_X550(ixgbe_hw *hw) { return ixgbe_calc_checksum_X550(hw, NULL, 0); }

// Compares the calculated checksum with the stored word. checksum_val may be null; otherwise it
// receives the calculated value, on a mismatch too, but stays untouched when a read or the
// calculation fails.
int32_t ixgbe_validate_eeprom_checksum_X550(ixgbe_hw *hw, uint16_t *checksum_val) {
  DEBUGFUNC("ixgbe_validate_eeprom_checksum_X550");
  uint16_t word = 0;
  // Only the status matters here: if a single word cannot be read, the many reads of the full sum
  // are not started.
  int32_t status = hw->eeprom.ops.read(hw, 0, &word);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: EEPROM read failed\n");
    return status;
  }
  // One return value serves for both results: a negative one is an error, and 0 to 0xFFFF is the
  // checksum.
  status = hw->eeprom.ops.calc_checksum(hw);
  if (status < 0) return status;
  uint16_t checksum = (uint16_t)status;
  uint16_t stored = 0;
  status = ixgbe_read_ee_hostif_X550(hw, IXGBE_EEPROM_CHECKSUM, &stored);
  if (status != IXGBE_SUCCESS) return status;
  if (stored != checksum) {
    ERROR_REPORT("%s: Invalid EEPROM checksum\n");
    status = IXGBE_ERR_EEPROM_CHECKSUM;
  }
  if (checksum_val) *checksum_val = checksum;
  return status;
}

// The type doubles as the "already done" mark, so repeated calls, such as the one at the start of
// each checksum calculation, return at once.
int32_t ixgbe_init_eeprom_params_X550(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_eeprom_params_X550");
  ixgbe_eeprom_info *eeprom = &hw->eeprom;
  if (eeprom->type != ixgbe_eeprom_uninitialized) return IXGBE_SUCCESS;
  eeprom->semaphore_delay = 10;
  eeprom->type = ixgbe_flash;
  uint32_t eec = IXGBE_READ_REG(hw, 0x10010);
  // The size field is an exponent: a field one higher doubles the number of words.
  uint32_t size = 1u << (((eec >> IXGBE_EEC_SIZE_SHIFT) & IXGBE_EEC_SIZE_MASK) + IXGBE_EEPROM_WORD_SIZE_SHIFT);
  // Without this cap, block positions past 0xFFFF would pass the range checks and then wrap to low
  // offsets when cast to 16 bits.
  eeprom->word_size = size > kShadowRamMaxWords ? kShadowRamMaxWords : size;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Eeprom params: type = %d, size = %d\n", "ixgbe_init_eeprom_params_X550",
                (int)eeprom->type, (int)eeprom->word_size);
  return IXGBE_SUCCESS;
}

// init_params is left out on purpose of this table, since the X550 and the X550EM set-ups install
// different ones.
void InstallHostInterfaceNvm(ixgbe_hw *hw) {
  ixgbe_eeprom_operations *eeprom = &hw->eeprom.ops;
  eeprom->read = ixgbe_read_ee_hostif_X550;
  eeprom->read_buffer = ixgbe_read_ee_hostif_buffer_X550;
  eeprom->write = ixgbe_write_ee_hostif_X550;
  eeprom->write_buffer = ixgbe_write_ee_hostif_buffer_X550;
  eeprom->validate_checksum = ixgbe_validate_eeprom_checksum_X550;
  eeprom->update_checksum = ixgbe_update_eeprom_checksum_X550;
  eeprom->calc_checksum = ixgbe_calc_eeprom_checksum_X550;
  eeprom->get_protected_blocks = ixgbe_get_protected_blocks_X550;
}

}  // namespace

// Both semaphores stay held until the word has been copied out of the mailbox. If they are not
// granted, data is left as it was.
int32_t ixgbe_read_ee_hostif_X550(ixgbe_hw *hw, uint16_t offset, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_ee_hostif_X550");
  uint32_t mask = IXGBE_GSSR_SW_MNG_SM | IXGBE_GSSR_EEP_SM;
  int32_t status = hw->mac.ops.acquire_swfw_sync(hw, mask);
  if (status != IXGBE_SUCCESS) return status;
  status = ReadChunkUnlocked(hw, offset, 1, data);
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}

// The semaphores are held across all chunks, so the whole range is read under one grant. After a
// failure the chunks already read remain in data, but the status is an error. The range must end
// within word 0xFFFF, because the offset is cut to 16 bits.
int32_t ixgbe_read_ee_hostif_buffer_X550(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_read_ee_hostif_buffer_X550");
  uint32_t mask = IXGBE_GSSR_SW_MNG_SM | IXGBE_GSSR_EEP_SM;
  int32_t status = hw->mac.ops.acquire_swfw_sync(hw, mask);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: EEPROM read buffer - semaphore failed\n",
                  "ixgbe_read_ee_hostif_buffer_X550");
    return status;
  }
  uint32_t done = 0;
  while (done < words) {
    // A request for 1200 words goes out as chunks of 512, 512 and 176.
    uint32_t chunk = words - done > kMaxWordsPerRead ? kMaxWordsPerRead : words - done;
    status = ReadChunkUnlocked(hw, (uint16_t)(offset + done), (uint16_t)chunk, data + done);
    if (status != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Host interface command failed\n", "ixgbe_read_ee_hostif_buffer_X550");
      break;
    }
    done += chunk;
  }
  hw->mac.ops.release_swfw_sync(hw, mask);
  return status;
}

// Changes the shadow RAM only: the caller still has to update the checksum, which also commits to
// the flash. Any failure to get the semaphore is returned as IXGBE_ERR_SWFW_SYNC.
int32_t ixgbe_write_ee_hostif_X550(ixgbe_hw *hw, uint16_t offset, uint16_t data) {
  DEBUGFUNC("ixgbe_write_ee_hostif_X550");
  if (hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_EEP_SM) != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: write ee hostif failed to get semaphore", "ixgbe_write_ee_hostif_X550");
    return IXGBE_ERR_SWFW_SYNC;
  }
  int32_t status = ixgbe_write_ee_hostif_data_X550(hw, offset, data);
  hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_EEP_SM);
  return status;
}

// Writes one word per command under a single grant of the semaphore and stops at the first
// failure. Words written before it stay in the shadow RAM; nothing is rolled back.
int32_t ixgbe_write_ee_hostif_buffer_X550(ixgbe_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("ixgbe_write_ee_hostif_buffer_X550");
  int32_t status = hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_EEP_SM);
  if (status != IXGBE_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: EEPROM write buffer - semaphore failed\n",
                  "ixgbe_write_ee_hostif_buffer_X550");
    return status;
  }
  for (uint32_t i = 0; i < words; i++) {
    status = ixgbe_write_ee_hostif_data_X550(hw, (uint16_t)(offset + i), data[i]);
    if (status != IXGBE_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Eeprom buffered write failed\n", "ixgbe_write_ee_hostif_buffer_X550");
      break;
    }
  }
  hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_EEP_SM);
  return status;
}

// Returns the checksum as 0 to 0xFFFF, or a negative error. With a buffer the sum covers that
// image, otherwise the NVM; word_size comes from the device in both cases.
int32_t ixgbe_calc_checksum_X550(ixgbe_hw *hw, uint16_t *buffer, uint32_t buffer_size) {
  DEBUGFUNC("ixgbe_calc_checksum_X550");
  // The pointer checks below need word_size, which may not have been set yet.
  hw->eeprom.ops.init_params(hw);
  uint16_t local[IXGBE_EEPROM_LAST_WORD + 1];
  uint16_t *words = buffer;
  if (buffer) {
    // The sum reads words 0x00-0x41.
    if (buffer_size < IXGBE_EEPROM_LAST_WORD + 1u) return IXGBE_ERR_PARAM;
  } else {
    int32_t status = ReadChecksumWords(hw, 0, IXGBE_EEPROM_LAST_WORD + 1, local);
    if (status != IXGBE_SUCCESS) {
      ERROR_REPORT("%s: Failed to read EEPROM image\n");
      return status;
    }
    words = local;
  }
  uint16_t checksum = 0;
  // The checksum word is left out, as it is the value being worked out.
  for (uint32_t i = 0; i <= IXGBE_EEPROM_LAST_WORD; i++)
    if (i != IXGBE_EEPROM_CHECKSUM) checksum = (uint16_t)(checksum + words[i]);
  for (uint16_t i = 2; i <= IXGBE_LAST_CHECKSUM_PTR; i++) {
    // The blocks behind these two pointers are not part of the sum, though the pointer words
    // themselves were counted above.
    if (i == IXGBE_PHY_PTR || i == IXGBE_OPTION_ROM_PTR) continue;
    uint16_t pointer = words[i];
    // 0 and 0xFFFF mark a pointer that is not in use. Dropping pointers past the NVM also meets
    // the precondition of ixgbe_checksum_ptr_x550.
    if (pointer == 0xFFFF || pointer == 0 || pointer >= hw->eeprom.word_size) continue;
    uint16_t size = 0;
    if (i == IXGBE_PCIE_GENERAL_PTR) size = kPciePtrFixedWords;
    if (i == IXGBE_PCIE_CONFIG0_PTR || i == IXGBE_PCIE_CONFIG1_PTR) size = kPcieConfigFixedWords;
    int32_t status = ixgbe_checksum_ptr_x550(hw, pointer, size, &checksum, buffer, buffer_size);
    if (status != IXGBE_SUCCESS) return status;
  }
  // The stored word is chosen so that it and all the summed words add up to IXGBE_EEPROM_SUM
  // modulo 0x10000. The cast keeps the result from being negative, so it cannot be taken for an
  // error.
  return (uint16_t)(IXGBE_EEPROM_SUM - checksum);
}

// Calculates, writes, reads back and only then commits, so that a failure at any step leaves the
// flash uncommitted. The single-word accesses take and release their semaphores themselves; none
// is held across the whole sequence.
int32_t ixgbe_update_eeprom_checksum_X550(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_update_eeprom_checksum_X550");
  uint16_t word = 0;
  int32_t status = ixgbe_read_ee_hostif_X550(hw, 0, &word);
  if (status != IXGBE_SUCCESS) {
    ERROR_REPORT("%s: EEPROM read failed\n");
    return status;
  }
  status = ixgbe_calc_eeprom_checksum_X550(hw);
  // A failed calculation must neither reach word 0x3F nor be committed.
  if (status < 0) return status;
  const uint16_t checksum = (uint16_t)status;
  status = ixgbe_write_ee_hostif_X550(hw, IXGBE_EEPROM_CHECKSUM, checksum);
  if (status != IXGBE_SUCCESS) return status;
  // A checksum word the firmware acknowledged but did not keep must not be
  // committed beside the new words.
  uint16_t stored = 0;
  // Reads through the firmware again, so the comparison is with what the shadow RAM really holds.
  status = ixgbe_read_ee_hostif_X550(hw, IXGBE_EEPROM_CHECKSUM, &stored);
  if (status != IXGBE_SUCCESS) return status;
  if (stored != checksum) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: checksum word reads %04x after writing %04x\n",
                  "ixgbe_update_eeprom_checksum_X550", stored, checksum);
    return IXGBE_ERR_EEPROM;
  }
  // The commit carries the words written earlier to the flash along with the new checksum.
  return ixgbe_update_flash_X550(hw);
}

// The firmware answers the flash update in the reply header: a status other
// than success means the shadow RAM was not dumped to the flash.
int32_t ixgbe_update_flash_X550(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_update_flash_X550");
  // The command is a bare header: the command byte lowest, a zero length since no data follows,
  // and the checksum byte on top.
  uint32_t buffer[1] = {(uint32_t)FW_SHADOW_RAM_DUMP_CMD | ((uint32_t)FW_DEFAULT_CHECKSUM << 24)};
  int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, false);
  if (status != IXGBE_SUCCESS) return status;
  // The reply was not asked back into buffer, so its status is fetched separately.
  return ixgbe_get_hi_status(hw, NULL);
}

// Starts from the X540's operations and replaces what differs, so the base set-up has to run
// first. Its status is returned at the end, and the replacements are installed even when it is an
// error.
int32_t ixgbe_init_ops_X550(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_X550");
  int32_t status = ixgbe_init_ops_X540(hw);
  // The X550EM set-ups run through here too; the type test leaves their slow boards to
  // ixgbe_init_ops_X550EM.
  if (hw->mac.type == ixgbe_mac_X550 && ixgbe_board_has(hw->device_id, IXGBE_BOARD_SLOW)) hw->mac.slow_device = true;
  hw->mac.ops.check_link = ixgbe_check_mac_link_generic;
  hw->mac.ops.setup_eee = ixgbe_setup_eee_X550;
  hw->mac.ops.disable_rx = ixgbe_disable_rx_x550;
  hw->mac.ops.set_fw_drv_ver = ixgbe_set_fw_drv_ver_x550;
  // The copper ports' LEDs hang off their external PHY; the 1 Gb/s copper
  // port has none the MAC could drive.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_PHY_LEDS)) {
    hw->mac.ops.led_on = ixgbe_led_on_t_X550em;
    hw->mac.ops.led_off = ixgbe_led_off_t_X550em;
  } else if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_1G_COPPER_NO_MAC_LINK)) {
    hw->mac.ops.led_on = NULL;
    hw->mac.ops.led_off = NULL;
  }
  hw->eeprom.ops.init_params = ixgbe_init_eeprom_params_X550;
  InstallHostInterfaceNvm(hw);
  return status;
}

// Builds on the X550 set-up and is itself the base of the X550EM_x and X550EM_a set-ups. A null
// operation means not supported here, so users of the table must test for it.
int32_t ixgbe_init_ops_X550EM(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_X550EM");
  int32_t status = ixgbe_init_ops_X550(hw);
  ixgbe_mac_operations *mac = &hw->mac.ops;
  // What the X550EM has no use for: board sensors (its firmware reads
  // them), bypass, the storage-network addresses, the security block's
  // receive path and the 82599's link-control register.
  mac->get_thermal_sensor_data = NULL;
  mac->init_thermal_sensor_thresh = NULL;
  for (void *&bypass : mac->bypass) bypass = NULL;
  mac->get_san_mac_addr = NULL;
  mac->set_san_mac_addr = NULL;
  mac->get_wwn_prefix = NULL;
  mac->get_fcoe_boot_status = NULL;
  mac->disable_sec_rx_path = NULL;
  mac->enable_sec_rx_path = NULL;
  mac->prot_autoc_read = NULL;
  mac->prot_autoc_write = NULL;
  hw->bus.type = 4;
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_SLOW)) hw->mac.slow_device = true;
  hw->phy.ops.init = ixgbe_init_phy_ops_X550em;
  hw->phy.ops.identify = ixgbe_identify_phy_x550em;
  hw->mac.ops.get_media_type = ixgbe_get_media_type_X550em;
  hw->mac.ops.get_link_capabilities = ixgbe_get_link_capabilities_X550em;
  hw->mac.ops.get_bus_info = ixgbe_get_bus_info_X550em;
  hw->mac.ops.setup_sfp = ixgbe_setup_sfp_modules_X550em;
  hw->mac.ops.reset_hw = ixgbe_reset_hw_X550em;
  hw->mac.ops.get_supported_physical_layer = ixgbe_get_supported_physical_layer_X550em;
  // This call goes through the table, so the X550EM version of get_media_type must already be
  // installed above.
  const bool copper = hw->mac.ops.get_media_type(hw) == ixgbe_media_type_copper;
  mac->setup_fc = copper ? ixgbe_setup_fc_generic : ixgbe_setup_fc_X550em;
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_1G_COPPER_NO_MAC_LINK)) {
    mac->setup_fc = NULL;
    hw->phy.ops.set_phy_power = NULL;
  }
  // Must follow the general assignments, as it overrides the identify and setup_fc chosen above.
  // For the X550EM_a, ixgbe_init_ops_X550EM_a later puts an SGMII setup_fc in place of the null
  // one.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_FIRMWARE_PHY)) {
    mac->setup_fc = NULL;
    hw->phy.ops.get_firmware_version = NULL;
    hw->phy.ops.set_phy_power = NULL;
    hw->phy.ops.identify = ixgbe_identify_phy_fw;
  }
  // Only a copper PHY can be powered down.
  if (!copper) hw->phy.ops.set_phy_power = NULL;
  // Replaces the init_params that the X550 set-up installed.
  hw->eeprom.ops.init_params = ixgbe_init_eeprom_params_X540;
  InstallHostInterfaceNvm(hw);
  return status;
}

int32_t ixgbe_init_ops_X550EM_x(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_X550EM_x");
  int32_t status = ixgbe_init_ops_X550EM(hw);
  // The NVM routines look these up in the table at each call, so they use the X550EM_x semaphores
  // without being installed again.
  hw->mac.ops.acquire_swfw_sync = ixgbe_acquire_swfw_sync_X550em;
  hw->mac.ops.release_swfw_sync = ixgbe_release_swfw_sync_X550em;
  hw->mac.ops.read_iosf_sb_reg = ixgbe_read_iosf_sb_reg_x550;
  hw->mac.ops.write_iosf_sb_reg = ixgbe_write_iosf_sb_reg_x550;
  // The EEE set-up dropped here was installed by ixgbe_init_ops_X550.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_1G_COPPER_NO_MAC_LINK)) {
    hw->mac.ops.setup_fc = NULL;
    hw->mac.ops.setup_eee = NULL;
    hw->mac.ops.init_led_link_active = NULL;
  }
  // The link operations below reach the retimer at this address; locked and unlocked forms are
  // both installed, the latter for callers that already hold the semaphore.
  hw->link.addr = IXGBE_CS4227;
  hw->link.ops.read_link = ixgbe_read_i2c_combined_generic;
  hw->link.ops.read_link_unlocked = ixgbe_read_i2c_combined_generic_unlocked;
  hw->link.ops.write_link = ixgbe_write_i2c_combined_generic;
  hw->link.ops.write_link_unlocked = ixgbe_write_i2c_combined_generic_unlocked;
  return status;
}

int32_t ixgbe_init_ops_X550EM_a(ixgbe_hw *hw) {
  DEBUGFUNC("ixgbe_init_ops_X550EM_a");
  int32_t status = ixgbe_init_ops_X550EM(hw);
  ixgbe_mac_operations *mac = &hw->mac.ops;
  // SGMII boards use the X550's sideband register access, the others the X550EM_a's own.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_SGMII)) {
    mac->read_iosf_sb_reg = ixgbe_read_iosf_sb_reg_x550;
    mac->write_iosf_sb_reg = ixgbe_write_iosf_sb_reg_x550;
  } else {
    mac->read_iosf_sb_reg = ixgbe_read_iosf_sb_reg_x550a;
    mac->write_iosf_sb_reg = ixgbe_write_iosf_sb_reg_x550a;
  }
  mac->acquire_swfw_sync = ixgbe_acquire_swfw_sync_X550a;
  mac->release_swfw_sync = ixgbe_release_swfw_sync_X550a;
  // Copper falls to the default and keeps the generic setup_fc chosen by the X550EM set-up.
  switch (mac->get_media_type(hw)) {
    case ixgbe_media_type_fiber:
      mac->setup_fc = NULL;
      mac->fc_autoneg = ixgbe_fc_autoneg_fiber_x550em_a;
      break;
    case ixgbe_media_type_backplane:
      mac->fc_autoneg = ixgbe_fc_autoneg_backplane_x550em_a;
      mac->setup_fc = ixgbe_setup_fc_backplane_x550em_a;
      break;
    default:
      break;
  }
  // Comes after the switch so that a firmware-run PHY gets the SGMII flow control whatever its
  // media type.
  if (ixgbe_board_has(hw->device_id, IXGBE_BOARD_FIRMWARE_PHY)) {
    mac->fc_autoneg = ixgbe_fc_autoneg_sgmii_x550em_a;
    mac->setup_fc = ixgbe_setup_fc_sgmii_x550em_a;
    mac->setup_eee = ixgbe_setup_eee_fw;
    hw->phy.eee_speeds_supported = IXGBE_LINK_SPEED_1GB_FULL | IXGBE_LINK_SPEED_100_FULL;
    // All supported EEE speeds are advertised to begin with.
    hw->phy.eee_speeds_advertised = hw->phy.eee_speeds_supported;
  }
  return status;
}
