// The shadow RAM as the NAL's NVM slots see it: size, word and buffer reads,
// word writes confirmed by their completion events, the checksum update with
// the commit to flash, image writes, ETrack, version texts and the preserved
// words.
#include <stdio.h>
#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// Bounds the retries of reads that the firmware answers with "busy". With 10 ms of waiting after
// each busy answer, a device that stays busy costs about a tenth of a second before the read is
// given up.
constexpr uint32_t kReadAttempts = 10;
constexpr uint64_t kCompletionBudgetUs = 112500000;
constexpr uint64_t kEventMinStepUs = 10;
constexpr uint64_t kEventMaxStepUs = 1000;
// Used by the fallback of the commit, which needs some existing shadow RAM word to read and write
// back; it takes the one this TLV's offset points to.
constexpr uint16_t kMacTlvId = 0x010F;
constexpr uint16_t kNvmModulePointerWord = 0x42;
constexpr uint32_t kChunkWords = ICE_SR_SECTOR_SIZE_IN_WORDS;

// The list is searched from front to back, so its order is free (0x132 stands between 0x16 and
// 0x27). The size is fixed, though: taking a word out without lowering 32 would leave a zero at
// the end, and word 0 would then count as preserved.
constexpr uint16_t kPreservedWords[32] = {0x04, 0x05,  0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                          0x16, 0x132, 0x27, 0x28, 0x2F, 0x30, 0x31, 0x37, 0x38, 0x3A, 0x3B,
                                          0x3C, 0x3D,  0x3E, 0x40, 0x41, 0x42, 0x44, 0x48, 0x4D, 0x4E};

// Follows the handle without testing it. Both callers first make sure that _NalIceGetHw gave them
// a hardware structure.
bool NvmInitialised(NAL_ADAPTER_HANDLE Handle) {
  return (_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_NVM) != 0;
}

// Puts the 24-bit byte offset of an NVM event together from the descriptor: byte 18 holds the top
// eight bits, bytes 16 and 17 the rest. With 0x01 in byte 18 and 0x2345 in the word at 16, the
// offset is 0x012345.
uint32_t EventByteOffset(const ice_aq_desc *desc) {
  return ((uint32_t)ice_desc_u8(desc, 18) << 16) | ice_desc_u16(desc, 16);
}

// One poll loop for both completion waits. The wait gives up after 112.5 s,
// the time 150,000,000 budget units last at 200 units per 150 us without an
// event. Most events come within a millisecond or two, a commit's within
// tens: the step grows with the time already waited (a fiftieth of it, 10 us
// to 1 ms), so a wait overshoots its event by about 2 %. Every pass waits,
// whatever arrives, so a stream of unrelated events cannot stretch the wait.
template <typename Match>
bool WaitForEvent(ice_hw *hw, Match match, ice_aq_desc *found) {
  uint64_t waited = 0;
  while (waited < kCompletionBudgetUs) {
    // The step stays at 10 us until 550 us have passed, is 100 us at 5 ms, and reaches its 1 ms
    // ceiling at 50 ms. That ceiling also keeps the cast to 32 bits below from losing anything.
    uint64_t step = waited / 50;
    if (step < kEventMinStepUs) step = kEventMinStepUs;
    if (step > kEventMaxStepUs) step = kEventMaxStepUs;
    ice_usec_delay(hw, (uint32_t)step);
    waited += step;
    ice_rq_event_info event;
    memset(&event, 0, sizeof(event));
    uint16_t pending = 0;
    ice_status status = ice_ctlq_receive(hw, &hw->adminq, &event, &pending);
    if (status == ICE_SUCCESS) {
      // An event that does not match is dropped here, not kept for another waiter. A caller that
      // expects two different completions must therefore wait for them in the order they arrive.
      if (match(&event.desc)) {
        *found = event.desc;
        return true;
      }
    } else if (status != ICE_ERR_AQ_NO_WORK) {
      // An empty queue is the normal case and stays silent. Any other receive error is logged but
      // does not end the wait, since the wanted event may still come within the budget.
      NalDebugPrint(NAL_DEBUG_NVM | NAL_DEBUG_FLASH, "ERROR: SC error %d on CQ (CQ retval: 0x%X) \n", status,
                    hw->adminq.rq_last_status);
    }
  }
  // Nothing has been written to *found on this path, so callers must test the result before they
  // look at the event.
  return false;
}

// A completion that never came and one that came with an error are the same
// failure to the caller: the command was not confirmed.
NAL_STATUS ConfirmFailure(uint16_t opcode) {
  NalDebugPrint(NAL_DEBUG_FLASH_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", opcode,
                NalGetStatusCodeDescription(NAL_AQ_COMMAND_FAILED));
  return NAL_AQ_COMMAND_FAILED;
}

}  // namespace

// Tells a retry loop whether to go on after a failed read. It judges by the admin queue's last
// status, so no other command may be sent between the failed read and this call. An Attempt of 9
// waits and allows another try; an Attempt of 10 still waits its 10 ms but ends the loop.
bool _NalIceWaitAfterBusyRead(ice_hw *hw, uint32_t Attempt) {
  if (hw->adminq.sq_last_status != ICE_AQ_RC_EBUSY) return false;
  ice_msec_delay(hw, 10);
  NalDebugPrint(NAL_DEBUG_NVM, "Device is busy let's try another again (%d trials left)\n", kReadAttempts - Attempt);
  return Attempt < kReadAttempts;
}

// Turns the caller's mask into the command's flag byte. The first choice fills bits 1 and 2 and is
// exclusive, with 0x200 winning over 0x80 and 0x80 over 0x400; the later additions each set a
// separate higher bit, so they cannot carry into one another. A mask of 0 gives 6, 0x1080 gives 2
// + 8 = 10, and 0x280 gives 0.
uint8_t _NalIceGetActivationFlags(uint32_t mask) {
  uint8_t flags;
  if (mask & 0x200)
    flags = 0;
  else if (mask & 0x80)
    flags = 2;
  else if (mask & 0x400)
    flags = 4;
  else
    flags = 6;
  if (mask & 0x1000) flags += 8;
  if (mask & 0x2000) flags += 16;
  if (mask & 0x4000) flags += 32;
  if (mask & 0x10000) flags += 64;
  return flags;
}

namespace {

// Runs command(hw) on the Tools queue with the NVM held for writing; both
// are given back after it, whatever it answered.
template <typename Command>
NAL_STATUS WithNvmForWriting(NAL_ADAPTER_HANDLE Handle, Command command) {
  // The queue is taken before the NVM and released after it, so the NVM is given back while the
  // queue is still held. If the NVM cannot be had, the command is skipped, the queue is still
  // released, and the caller gets the ownership error.
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status == NAL_SUCCESS) {
    status = command(_NalIceGetHw(Handle));
    _NalIceGiveNvmBack(Handle, &took);
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Write activate: the command and, when accepted, its completion event.
NAL_STATUS WriteActivate(NAL_ADAPTER_HANDLE Handle, uint32_t mask) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceWriteActivate");
  // This bit asks for no activation at all, so it is tested before the queue or the NVM is taken,
  // and it has no place in the flag byte built by _NalIceGetActivationFlags.
  if (mask & 0x8000) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Activation intentionally skipped");
    return NAL_SUCCESS;
  }
  NAL_STATUS status = WithNvmForWriting(Handle, [&](ice_hw *hw) -> NAL_STATUS {
    ice_status sc = ice_aq_write_activate(hw, _NalIceGetActivationFlags(mask), 1);
    // The completion is awaited inside the command, while the NVM is still held. Waiting after
    // WithNvmForWriting had returned would give up ownership before the activation is known to be
    // finished.
    if (!sc) return _NalIceWaitForEventCompletion(Handle, ice_aqc_opc_nvm_write_activate);
    NalDebugPrint(NAL_DEBUG_FLASH, "Admin Queue command failed: %s (%s)\n", _NalIceGetStatusText(sc),
                  _NalIceGetLastAqErrorText(hw));
    // These two answers mean that the firmware does not know the command, which is a different
    // matter from a command that was tried and failed. The difference decides what happens below.
    uint32_t code = hw->adminq.sq_last_status;
    return (code == ICE_AQ_RC_ENOSYS || code == ICE_AQ_RC_EBADOPCODE) ? NAL_NOT_IMPLEMENTED : NAL_AQ_COMMAND_FAILED;
  });

  if (status == NAL_NOT_IMPLEMENTED) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Write and activate function not supported\n");
    // An explicit activation request on firmware without the command passes as success. A mask of
    // 0 is what the commit in _NalIceDumpShadowRam sends, and there the failure must be reported,
    // because it is what starts the fallback write.
    if (mask != 0) return NAL_SUCCESS;
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Activation failed\n");
  } else if (status) {
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Activation failed\n");
  }
  return status;
}

// A flash read that failed: a command that never completed is a time-out,
// any other failure a failed read.
NAL_STATUS FlashReadFailure(ice_status sc) {
  return sc == ICE_ERR_AQ_TIMEOUT ? NAL_AQ_COMMAND_TIMEOUT : NAL_FLASH_READ_FAILED;
}

// Count words of the committed shadow RAM from word `first` on, from the
// flash bank at byte `bank`: the firmware's flash read, never its shadow RAM,
// in pieces that stay inside one page of the flash.
ice_status ReadCommittedWords(ice_hw *hw, uint32_t bank, uint32_t first, uint32_t count, uint16_t *words) {
  uint8_t *bytes = (uint8_t *)words;
  const uint32_t total = 2 * count;
  for (uint32_t at = 0; at < total;) {
    const uint32_t address = bank + 2 * first + at;
    // The first piece runs up to the next page boundary and later ones start on a boundary. With
    // pages of 4096 bytes, 0x300 bytes from address 0x1F00 are read as 0x100 bytes and then 0x200
    // bytes.
    uint32_t piece = ICE_AQ_MAX_BUF_LEN - address % ICE_AQ_MAX_BUF_LEN;
    if (piece > total - at) piece = total - at;
    ice_status sc = _NalIceReadRetryingBusy(
        hw, [&] { return ice_aq_read_nvm(hw, 0, address, (uint16_t)piece, bytes + at, true, false, nullptr); });
    if (sc) return sc;
    at += piece;
  }
  // The bytes and the words share one buffer. Both bytes of a word are fetched before the word is
  // stored over them, so the conversion works in place and gives the same words on a host of
  // either byte order.
  for (uint32_t i = 0; i < count; i++) words[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return ICE_SUCCESS;
}

// A commit is done when the flash holds what was written: the words this
// adapter wrote since the last commit, and the checksum word as the shadow
// RAM has it. A firmware that acknowledges writes or a commit it never
// carried out is caught here rather than reported as success. `page` is
// allocated before the commit: once the flash holds the words, nothing may
// turn the write into a failure but what the flash holds. A read-back that
// fails after the commit was issued says so and changes nothing: whether the
// flash took the words is for the caller to read again. The words stay noted
// until a proof finds them in the flash, so that the next commit proves them
// instead of passing for proven.
NAL_STATUS ConfirmCommit(NAL_ADAPTER_HANDLE Handle, ice_hw *hw, uint16_t *page) {
  // Without a map no written word has been noted, so there is nothing to compare and the commit
  // stands as the firmware reported it.
  if (!hw->sr_written_map) return NAL_SUCCESS;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t bank = 0;
  status = _NalIceGetShadowRamValidBankOffset(Handle, &bank);
  uint16_t checksum = 0;
  if (!status) {
    if (ice_status sc =
            _NalIceReadRetryingBusy(hw, [&] { return ice_read_sr_word_aq(hw, ICE_SR_SW_CHECKSUM_WORD, &checksum); }))
      status = sc == ICE_ERR_AQ_TIMEOUT ? NAL_AQ_COMMAND_TIMEOUT : NAL_EEPROM_READ_FAILED;
  }
  const uint32_t words_per_page = ICE_AQ_MAX_BUF_LEN / 2;
  for (uint32_t first = 0; !status && first < hw->nvm.sr_words; first += words_per_page) {
    bool dirty = first == 0;  // the checksum word lives in the first page
    // One byte of the map stands for eight words, so a clean page is recognised without testing
    // single bits and its flash read is saved.
    for (uint32_t w = first; !dirty && w < first + words_per_page; w += 8) dirty = hw->sr_written_map[w / 8] != 0;
    if (!dirty) continue;
    const uint32_t words = hw->nvm.sr_words - first < words_per_page ? hw->nvm.sr_words - first : words_per_page;
    if (ice_status sc = ReadCommittedWords(hw, bank, first, words, page)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: The commit was issued; reading it back from the flash failed\n");
      status = FlashReadFailure(sc);
      break;
    }
    for (uint32_t i = 0; i < words; i++) {
      uint32_t w = first + i;
      // Word 0x4D is 77, so its mark is bit 5 of map byte 9. Words without a mark are not
      // compared: this adapter did not write them, and a difference there says nothing about the
      // commit.
      bool written = (hw->sr_written_map[w / 8] >> (w % 8)) & 1;
      // The checksum word is held against the value just read from the shadow RAM, not against a
      // noted one, because the firmware recomputes it in _NalIceUpdateShadowRamSwChecksum after
      // the words were written.
      if (w == ICE_SR_SW_CHECKSUM_WORD ? page[i] != checksum : written && page[i] != hw->sr_written_values[w]) {
        NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Committed NVM word 0x%x holds 0x%04x\n", w, page[i]);
        status = NAL_FLASH_WRITE_FAILED;
        break;
      }
    }
  }
  if (status == NAL_SUCCESS) ice_forget_sr_written(hw);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

}  // namespace

NAL_STATUS _NalIceGetShadowRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM, "Entering %s.\n", "_NalIceGetShadowRamSize");
  if (!Size) return NAL_INVALID_PARAMETER;
  ice_hw *hw = _NalIceGetHw(Handle);
  // An adapter opened without NVM access reports a size of 0 together with success. The word read
  // and the word write in this file rely on that: with a size of 0 every offset is out of range
  // and they refuse it.
  if (!hw || !NvmInitialised(Handle)) {
    NalDebugPrint(NAL_DEBUG_NVM,
                  "ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n");
    *Size = 0;
    return NAL_SUCCESS;
  }
  *Size = hw->nvm.sr_words;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // The size is also stored in the adapter structure, so asking for it has a side effect; the
  // failed path above leaves the stored values alone.
  adapter->EepromInfo.Size = hw->nvm.sr_words;
  adapter->EepromInfo.Type = 2;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReadShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM, "Entering %s.\n", "_NalIceReadShadowRam16");
  ice_hw *hw = _NalIceGetHw(Handle);
  uint32_t size = 0;
  // The status can be ignored because size starts at 0 and stays there on failure, which the range
  // check below turns into a refusal.
  _NalIceGetShadowRamSize(Handle, &size);
  if (!hw || !Value || Offset >= size) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Offset is beyond Shadow RAM limit.\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  if (status) return status;

  if (_NalIceReadRetryingBusy(hw, [&] { return ice_read_sr_word_aq(hw, (uint16_t)Offset, Value); })) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to read the Shadow RAM word 0x%x\n", Offset);
    status = NAL_EEPROM_READ_FAILED;
  }
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

namespace {

// Runs read(hw) inside the NVM read frame, for a window of words inside the
// shadow RAM; a window outside it is refused before anything is sent.
template <typename Read>
NAL_STATUS ReadWindow(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, const uint16_t *Buffer, Read read) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_PARAMETER;
  uint32_t size = 0;
  NAL_STATUS status = NalGetEepromSize(Handle, &size);
  if (status) return status;
  // The window is tested by subtraction, since Offset + Count could wrap. With a size of 0x8000,
  // an Offset of 0x7FFF and a Count of 0xFFFFFFFF the sum would be 0x7FFE and look valid, while
  // size - Offset is 1 and refuses it. Offset has to be tested first, or the subtraction itself
  // would wrap.
  if (!Buffer || Count == 0 || Offset >= size || Count > size - Offset) return NAL_INVALID_PARAMETER;
  NAL_ICE_NVM_FRAME frame;
  status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  if (status) return status;
  status = read(_NalIceGetHw(Handle));
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

}  // namespace

NAL_STATUS _NalIceReadShadowRamBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  return ReadWindow(Handle, Offset, Count, Buffer, [&](ice_hw *hw) -> NAL_STATUS {
    uint16_t words = 0;
    ice_status sc = _NalIceReadRetryingBusy(hw, [&] {
      // The count is passed by pointer and may come back changed, so it is set again for every
      // attempt. A Count above 0xFFFF loses its upper bits here and can no longer equal words
      // below, so it ends as a failed read instead of a short success.
      words = (uint16_t)Count;
      return ice_read_sr_buf_aq(hw, (uint16_t)Offset, &words, Buffer);
    });
    if (sc == ICE_ERR_NOT_SUPPORTED) return NAL_NOT_IMPLEMENTED;
    return sc || words != Count ? NAL_EEPROM_READ_FAILED : NAL_SUCCESS;
  });
}

// Returns what the flash bank in use holds, where _NalIceReadShadowRamBuffer16 returns the shadow
// RAM. A word written but not yet committed therefore differs between the two. The bank is looked
// up on each call, inside the read frame.
NAL_STATUS _NalIceReadCommittedShadowRam(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  return ReadWindow(Handle, Offset, Count, Buffer, [&](ice_hw *hw) -> NAL_STATUS {
    uint32_t bank = 0;
    NAL_STATUS status = _NalIceGetShadowRamValidBankOffset(Handle, &bank);
    if (status) return status;
    if (ice_status sc = ReadCommittedWords(hw, bank, Offset, Count, Buffer)) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Failed to read the committed NVM words 0x%x-0x%x from the flash\n", Offset,
                    Offset + Count - 1);
      return FlashReadFailure(sc);
    }
    return NAL_SUCCESS;
  });
}

// Changes one word of the shadow RAM and waits until the firmware confirms it, but does not commit
// it to flash. Callers that want the word to last follow up with the checksum update, as
// _NalIceWriteETrackId does.
NAL_STATUS _NalIceWriteShadowRam16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM, "Entering %s.\n", "_NalIceWriteShadowRam16");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t size = 0;
  _NalIceGetShadowRamSize(Handle, &size);
  if (Offset >= size) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Incorect word offset \n");
    _NalIceReleaseToolsAq(Handle);
    return NAL_INVALID_PARAMETER;
  }
  NalDebugPrint(NAL_DEBUG_NVM, "Working in the normal NVM programming mode\n");
  bool took = false;
  status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status == NAL_SUCCESS) {
    ice_status sc = __ice_write_sr_word(hw, Offset, &Value);
    if (sc) {
      // A read-only word gets its own status because the image writer passes over such words,
      // while any other failure stops it.
      if (hw->adminq.sq_last_status == ICE_AQ_RC_EPERM) {
        NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to write the Shadow RAM RO word 0x%x\n", Offset);
        status = NAL_WRITE_RO_WORD_FAILED;
      } else {
        NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to write the Shadow RAM word 0x%x\n", Offset);
        status = NAL_EEPROM_WRITE_FAILED;
      }
    } else {
      // The event names its target in bytes: word 0x2D is awaited as offset 0x5A with length 2.
      // The wait comes before the NVM is given back.
      status = _NalIceWaitForNvmUpdateCompletion(Handle, 0, Offset * 2, 2, nullptr);
    }
    _NalIceGiveNvmBack(Handle, &took);
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceWaitForNvmUpdateCompletion(NAL_ADAPTER_HANDLE Handle, uint16_t ModuleId, uint32_t ByteOffset,
                                             uint16_t ByteLength, uint8_t *ResetRequired) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // With the Tools queue in CSRs no event is awaited for a write; without this return the loop
  // would run through its whole budget and report a failure.
  if (hw->tools_queue_in_csrs) return NAL_SUCCESS;
  ice_aq_desc event;
  bool matched = WaitForEvent(
      hw,
      [&](const ice_aq_desc *d) {
        // Module, offset and length must all match, so the late completion of another write is not
        // taken for this one. The descriptor carries 24 bits of offset, hence the mask on the
        // caller's value.
        return d->opcode == ice_aqc_opc_nvm_write && ice_desc_u16(d, 20) == ModuleId &&
               EventByteOffset(d) == (ByteOffset & 0xFFFFFF) && ice_desc_u16(d, 22) == ByteLength;
      },
      &event);
  if (!matched || event.retval != 0) return ConfirmFailure(ice_aqc_opc_nvm_write);
  // ResetRequired is written for this one module and left as it was for the others, so a caller
  // has to set it before the call.
  if (ModuleId == kNvmModulePointerWord && ResetRequired) *ResetRequired = ice_desc_u8(&event, 19) & 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceWaitForEventCompletion(NAL_ADAPTER_HANDLE Handle, uint16_t Opcode) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->tools_queue_in_csrs) {
    NalDebugPrint(NAL_DEBUG_FLASH, "Tools Q is in CSR, there's no need to wait for completion.\n");
    return NAL_SUCCESS;
  }
  ice_aq_desc event;
  // The opcode is the whole criterion here. A leftover event of the same opcode from an earlier
  // command would match too, so commands of one kind need to be issued and confirmed one at a
  // time.
  bool matched = WaitForEvent(
      hw, [&](const ice_aq_desc *d) { return d->opcode == Opcode; }, &event);
  // A completion that reports an error is a failed operation, not a done one.
  if (!matched || event.retval != 0) return ConfirmFailure(Opcode);
  NalDebugPrint(NAL_DEBUG_FLASH, "Write activate completed.\n");
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceCalculateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle, uint16_t *Checksum) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Checksum) return NAL_INVALID_PARAMETER;
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  if (status) return status;
  if (ice_calc_sr_checksum(hw, Checksum)) status = NAL_MNG_CHECKSUM_CALCULATION_FAILED;
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

NAL_STATUS _NalIceVerifyShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  if (status) return status;
  ice_status sc = ice_aq_nvm_checksum(hw, false, nullptr);
  // A checksum that does not match is told apart from a command that failed: the first says
  // something about the NVM's contents, the second leaves them undecided.
  if (sc == ICE_ERR_NVM_CHECKSUM)
    status = NAL_FW_CHECKSUM_INVALID;
  else if (sc)
    status = NAL_AQ_COMMAND_FAILED;
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

NAL_STATUS _NalIceUpdateShadowRamSwChecksum(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_NVM, "Entering %s.\n", "_NalIceUpdateShadowRamSwChecksum");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 1, &frame);
  if (status) return status;
  ice_status sc = ice_aq_nvm_checksum(hw, true, nullptr);
  if (sc == ICE_ERR_NVM_CHECKSUM) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to update checksum\n");
    status = NAL_FW_CHECKSUM_INVALID;
  } else if (sc) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: AdminQ command failed\n");
    status = NAL_AQ_COMMAND_FAILED;
  } else {
    // A successful checksum update goes straight on to the commit, inside the same write frame, so
    // this call is what makes earlier word writes permanent. A failure of the commit becomes the
    // result even though the checksum itself was updated.
    status = _NalIceDumpShadowRam(Handle);
    if (status) NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to commit SR content fo flash\n");
  }
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

NAL_STATUS _NalIceWriteActivate(NAL_ADAPTER_HANDLE Handle, uint32_t ActivationMask) {
  return WriteActivate(Handle, ActivationMask);
}

NAL_STATUS _NalIceDumpShadowRam(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceDumpShadowRam");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (hw->sr_written_incomplete) {
    // A word went in that nothing noted: the commit could not be confirmed.
    NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: written words not recorded, commit refused\n");
    // Flag and notes are cleared together, so the refusal applies to this commit and the next one
    // starts from an empty record.
    hw->sr_written_incomplete = 0;
    ice_forget_sr_written(hw);
    return NAL_MEMORY_ALLOCATION_FAILED;
  }
  uint16_t *page = nullptr;
  if (hw->sr_written_map) {
    page = (uint16_t *)NAL_ALLOC(ICE_AQ_MAX_BUF_LEN);
    if (!page) return NAL_MEMORY_ALLOCATION_FAILED;
  }
  bool took = false;
  NAL_STATUS status = _NalIceTakeNvmOwnership(Handle, 1, &took);
  if (status) {
    if (page) NAL_FREE(page);
    return status;
  }

  // A mask of 0 matters in two ways: it gives flag value 6, and it keeps "not implemented" a
  // failure, so that older firmware reaches the fallback below.
  status = WriteActivate(Handle, 0);
  // Whatever made the activate fail (refused, an error in its completion, no
  // completion at all), the fallback asks for the commit once more; the
  // compare after it tells whether the flash holds what was written.
  if (status) {
    NalDebugPrint(NAL_DEBUG_NVM, "AQ 0x707 failed, trying to read and write Shadow RAM word\n");
    uint32_t offset = 0;
    status = _NalIceSlotFindPfaSubmoduleOffset(Handle, kMacTlvId, nullptr, 0, &offset);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR 0x%X: Cannot get TLV offset\n", status);
    } else {
      // The word goes back as the shadow RAM holds it now: a flash bank may
      // still hold an older value.
      uint16_t value = 0;
      status = NalReadEeprom16(Handle, offset, &value);
      if (status == NAL_SUCCESS) {
        status = _NalIceAcquireToolsAq(Handle);
        if (status == NAL_SUCCESS) {
          ice_status sc = ice_aq_update_nvm(hw, 0, offset * 2, 2, &value, true, false, 0, nullptr);
          // The word is noted like any other write, so ConfirmCommit also looks for it in the
          // flash.
          if (sc == ICE_SUCCESS) ice_note_sr_written(hw, offset, 1, &value);
          if (sc) {
            NalDebugPrint(NAL_DEBUG_FLASH, "Admin Queue command failed: %s (%s)\n", _NalIceGetStatusText(sc),
                          _NalIceGetLastAqErrorText(hw));
            status = NAL_AQ_COMMAND_FAILED;
          } else {
            status = _NalIceWaitForNvmUpdateCompletion(Handle, 0, offset * 2, 2, nullptr);
          }
          _NalIceReleaseToolsAq(Handle);
        }
      }
    }
  }
  // The proof runs while the NVM is still owned, so the comparison is finished before ownership is
  // handed back.
  if (status == NAL_SUCCESS) status = ConfirmCommit(Handle, hw, page);
  if (page) NAL_FREE(page);
  _NalIceGiveNvmBack(Handle, &took);
  return status;
}

NAL_STATUS _NalIceWriteSharedShadowRamImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                            uint8_t WriteAsIs, uint8_t, uint16_t *CompareImage) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s.\n", "_NalIceWriteSharedShadowRamImage");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Image) return NAL_INVALID_PARAMETER;
  uint16_t *chunk = (uint16_t *)NAL_ALLOC(kChunkWords * sizeof(uint16_t));
  if (!chunk) return NAL_NOT_ENOUGH_SPACE;
  if (!NvmInitialised(Handle)) {
    NalDebugPrint(NAL_DEBUG_NVM,
                  "ERROR: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n");
    NAL_FREE(chunk);
    return NAL_RESOURCE_UNAVAILABLE;
  }

  uint32_t size = 0;
  NAL_STATUS status = NalGetEepromSize(Handle, &size);
  if (status) {
    NAL_FREE(chunk);
    return status;
  }
  // An image longer than the shadow RAM is cut to its size without an error. A shorter one is
  // written as far as it goes, and the words behind it stay as they are.
  if (WordCount > size) WordCount = size;

  // The device's addresses go into a copy: the caller's image stays as given.
  uint16_t *image = (uint16_t *)NAL_ALLOC((WordCount ? WordCount : 1) * sizeof(uint16_t));
  if (!image) {
    NAL_FREE(chunk);
    return NAL_NOT_ENOUGH_SPACE;
  }
  memcpy(image, Image, WordCount * sizeof(uint16_t));
  if (!WriteAsIs) {
    status = _NalIceWriteMacAddressToImage(Handle, image, WordCount);
    if (status) {
      NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Can not update image to write");
      NAL_FREE(image);
      NAL_FREE(chunk);
      return status;
    }
  }

  status = _NalIceAcquireToolsAq(Handle);
  if (status) {
    NAL_FREE(image);
    NAL_FREE(chunk);
    return status;
  }
  bool took = false;
  NAL_STATUS write_status = NAL_SUCCESS;
  // The image goes out in sectors. With sectors of 2048 words, 5000 words are sent as 2048, 2048
  // and 904. A sector that is refused as a whole is written word by word before the loop moves on.
  for (uint32_t first = 0; first < WordCount && write_status == NAL_SUCCESS; first += kChunkWords) {
    uint32_t words = WordCount - first < kChunkWords ? WordCount - first : kChunkWords;
    memcpy(chunk, image + first, words * sizeof(uint16_t));
    // The fallback below gives the NVM back, so the following sector may have to take it again;
    // after a sector that went through, it is still owned and this is skipped.
    if (!hw->nvm_owned) {
      write_status = _NalIceTakeNvmOwnership(Handle, 1, &took);
      if (write_status) break;
    }
    if (ice_write_sr_aq(hw, first, (uint16_t)words, chunk, false) == ICE_SUCCESS) {
      write_status = _NalIceWaitForNvmUpdateCompletion(Handle, 0, first * 2, (uint16_t)(words * 2), nullptr);
      continue;
    }
    // _NalIceWriteShadowRam16 takes and returns the NVM for each word by itself, so the ownership
    // held for the sector is handed back first.
    _NalIceGiveNvmBack(Handle, &took);
    for (uint32_t i = 0; i < words; i++) {
      // CompareImage saves writes in this slow path: a word that already has the wanted value is
      // passed over. It is indexed from the start of the image, so it must be as long as the part
      // being written. The sector writes above do not look at it.
      if (CompareImage && CompareImage[first + i] == chunk[i]) continue;
      NAL_STATUS s = _NalIceWriteShadowRam16(Handle, first + i, chunk[i]);
      if (s == NAL_WRITE_RO_WORD_FAILED) continue;
      if (s) {
        write_status = s;
        break;
      }
    }
  }
  // A failed write is the result: committing a half-written image would make
  // it permanent.
  status = write_status ? write_status : NalUpdateEepromChecksum(Handle);
  NAL_FREE(image);
  NAL_FREE(chunk);
  _NalIceGiveNvmBack(Handle, &took);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                   uint8_t WriteAsIs, uint16_t *CompareImage) {
  return _NalIceWriteSharedShadowRamImage(Handle, Image, WordCount, WriteAsIs, 0, CompareImage);
}

NAL_STATUS _NalIceReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) {
  if (!ETrackId) return NAL_INVALID_PARAMETER;
  uint16_t lo = 0, hi = 0;
  // In recovery mode the ID comes from the flash bank, addressed in bytes: 0x5A and 0x5C are words
  // 0x2D and 0x2E. Otherwise the ordinary word reads serve. Halves of 0x1234 (low) and 0x8000
  // (high) give 0x80001234, and *ETrackId is written after both were read.
  if (_NalIceIsRecoveryMode(Handle)) {
    uint32_t bank = 0;
    NAL_STATUS status = _NalIceGetShadowRamValidBankOffset(Handle, &bank);
    if (!status) status = _NalIceReadFlash16(Handle, bank + 0x5A, &lo);
    if (!status) status = _NalIceReadFlash16(Handle, bank + 0x5C, &hi);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read of ETrack from FLASH failed.\n");
      return status;
    }
  } else {
    NAL_STATUS status = NalReadEeprom16(Handle, ICE_SR_NVM_EETRACK_LO, &lo);
    if (!status) status = NalReadEeprom16(Handle, ICE_SR_NVM_EETRACK_HI, &hi);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read of ETrack from EEPROM failed.\n");
      return status;
    }
  }
  *ETrackId = (uint32_t)hi * 65536 + lo;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId) {
  // Low half, high half and checksum follow one another, and the first failure ends the chain, so
  // a half-written ID is not passed on to the checksum update.
  NAL_STATUS status = NalWriteEeprom16(Handle, ICE_SR_NVM_EETRACK_LO, (uint16_t)ETrackId);
  if (!status) status = NalWriteEeprom16(Handle, ICE_SR_NVM_EETRACK_HI, (uint16_t)(ETrackId >> 16));
  if (!status) status = NalUpdateEepromChecksum(Handle);
  return status;
}

NAL_STATUS _NalIceReadPartNumberString(NAL_ADAPTER_HANDLE Handle, char *Buffer, uint32_t *Size) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || !Size) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  // *Size is the room in Buffer on the way in and the text's length with its terminating zero on
  // the way out. After a failed read it keeps the caller's value.
  if (ice_read_pba_text(hw, (uint8_t *)Buffer, *Size)) {
    NalDebugPrint(NAL_DEBUG_NVM, "ERROR: Failed to read Part Number string.\n");
    status = NAL_EEPROM_READ_FAILED;
  } else {
    *Size = (uint32_t)strlen(Buffer) + 1;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceGetFlashNvmVersionString(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                           char *Text) {
  if (!Text) return NAL_INVALID_PARAMETER;
  uint16_t ver = 0, map = 0;
  NAL_STATUS status;
  // An image given by the caller is read even in recovery mode; the flash detour is for the
  // adapter's own contents, where byte 0x30 is word 0x18 and byte 0x52 is word 0x29.
  if (!Image && _NalIceIsRecoveryMode(Handle)) {
    uint32_t bank = 0;
    status = _NalIceGetShadowRamValidBankOffset(Handle, &bank);
    if (!status) status = _NalIceReadFlash16(Handle, bank + 0x30, &ver);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read of NVM version from FLASH failed.\n");
      return status;
    }
    status = _NalIceReadFlash16(Handle, bank + 0x52, &map);
    if (status) {
      NalDebugPrint(NAL_DEBUG_FLASH, "ERROR: Read of NVM Map version from FLASH failed.\n");
      return status;
    }
  } else {
    status = _NalIceReadSrWordEx(Handle, ICE_SR_NVM_DEV_STARTER_VER, &ver, Image, ImageWords);
    if (!status) status = _NalIceReadSrWordEx(Handle, ICE_SR_NVM_MAP_VER, &map, Image, ImageWords);
    if (status) return status;
  }
  // Text needs room for 64 bytes. The top four bits are the major number and the low byte the
  // minor one, both in hex; bits 8 to 11 are not shown. A ver of 0x4020 with a map of 0x1007
  // prints "4.20 MAP1.07".
  snprintf(Text, 64, "%.1x.%02x MAP%.1x.%02x", ver >> 12, ver & 0xFF, map >> 12, map & 0xFF);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text) {
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  status = _NalIceGetFlashNvmVersionString(Handle, nullptr, 0, Text);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceGetNetlistVersionString(NAL_ADAPTER_HANDLE Handle, const uint8_t *Image, uint32_t ImageSize,
                                          char *Text) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Text) return NAL_INVALID_PARAMETER;
  if (hw->legacy_fw) return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  constexpr uint32_t kNetlistModule = 13;
  uint8_t *owned = nullptr;
  const uint8_t *module = nullptr;
  uint32_t size = 0;
  NAL_STATUS status;
  if (Image) {
    // Here module points to data the caller owns, while the other branch allocates its own copy.
    // Keeping that copy in owned lets the end of the function free it without touching the
    // caller's image.
    uint8_t *pointer = nullptr;
    status = _NalIceGetModuleFromComboImage(Handle, kNetlistModule, Image, ImageSize, &pointer, &size);
    module = pointer;
  } else {
    status = _NalIceGetFlashModuleSize(Handle, kNetlistModule, &size);
    if (!status) {
      owned = (uint8_t *)NAL_ALLOC(size ? size : 1);
      if (!owned) return NAL_NOT_ENOUGH_SPACE;
      status = _NalIceReadFlashModule(Handle, kNetlistModule, 0, owned, size);
      module = owned;
    }
  }
  if (!status) {
    // The header word that locates the version block must itself be inside.
    if (size < 8) {
      status = NAL_FLASH_BAD_INDEX;
    } else {
      auto w = [&](uint32_t i) { return (uint32_t)(module[2 * i] | (module[2 * i + 1] << 8)); };
      // Word 3 holds a length in its low ten bits, and the version block starts behind it: a value
      // of 0x10 gives n = 2 * 16 + 6 = 38. The highest index used below is n + 47, here word 85 at
      // byte 170, so that is the one tested against the size.
      uint32_t n = 2 * (w(3) & 0x3FF) + 6;
      if (2 * (n + 47) < size) {
        snprintf(Text, 64, "%X.%X.%X-%X.%X.%X.%X", w(n + 3) * 65536 + w(n + 2), w(n + 5) * 65536 + w(n + 4), w(n + 7),
                 w(n + 6), w(n + 9) * 65536 + w(n + 8), w(n + 47), w(n + 25) * 65536 + w(n + 24));
      } else {
        status = NAL_FLASH_BAD_INDEX;
      }
    }
  }
  if (owned) NAL_FREE(owned);
  return status;
}

bool _NalIceIsEepromWordProtected(NAL_ADAPTER_HANDLE, uint32_t Offset) {
  // The adapter plays no part in the answer; the same words are preserved on every device this
  // serves. Offset is a word number, not a byte address.
  for (uint16_t w : kPreservedWords)
    if (w == Offset) return true;
  return false;
}

NAL_STATUS _NalIceSaveFactorySettings(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_PARAMETER;
  return WithNvmForWriting(Handle, [](ice_hw *hw) -> NAL_STATUS {
    // Success means that the command was accepted; no completion event is awaited here, unlike for
    // a write activate.
    return ice_nvm_save_factory_settings(hw) ? NAL_AQ_SEND_COMMAND_FAILED : NAL_SUCCESS;
  });
}
