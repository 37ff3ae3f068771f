// NAL module 0: the host-interface block slots, a block of words passed
// through one of the controller's mailboxes. A read waits for the mailbox's
// bit in the interrupt-cause register before it takes the words.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {

constexpr uint32_t kMailboxCause = 0x0C80;  // bit n: mailbox n has a message
constexpr uint32_t kMailboxCount = 32;
constexpr uint32_t kMailboxPolls = 1000;
constexpr uint32_t kMailboxPollMs = 1;
constexpr NAL_DEBUG_MASK kMailboxMask = NAL_DEBUG_ERROR | NAL_DEBUG_INIT;

// The record's mailbox must have a bit in the cause register.
bool RecordUsable(const NAL_I8254X_MAILBOX_RECORD *Record) { return Record && Record->MailboxNumber < kMailboxCount; }

bool MessageWaiting(e1000_hw *hw, uint32_t mailbox) {
  for (uint32_t poll = 0; poll < kMailboxPolls; poll++) {
    if (E1000_READ_REG(hw, kMailboxCause) & (1u << mailbox)) return true;
    NalDelayMilliseconds(kMailboxPollMs);
  }
  return false;
}

}  // namespace

NAL_STATUS _NalI8254xWriteMailbox(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_MAILBOX_RECORD *Record) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!RecordUsable(Record)) return NAL_INVALID_PARAMETER;
  if (e1000_write_mbx(hw, _NalI8254xMailboxWords(Record), Record->WordCount, Record->MailboxNumber) != E1000_SUCCESS) {
    NalDebugPrint(kMailboxMask, "Mailbox %u: the words were not written\n",
                  static_cast<unsigned>(Record->MailboxNumber));
    return NAL_TIMEOUT_ERROR;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadMailbox(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_MAILBOX_RECORD *Record) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!RecordUsable(Record)) return NAL_INVALID_PARAMETER;
  if (!MessageWaiting(hw, Record->MailboxNumber)) {
    NalDebugPrint(kMailboxMask, "Mailbox %u: no message\n", static_cast<unsigned>(Record->MailboxNumber));
    return NAL_TIMEOUT_ERROR;
  }
  if (e1000_read_mbx(hw, _NalI8254xMailboxWords(Record), Record->WordCount, Record->MailboxNumber) != E1000_SUCCESS) {
    NalDebugPrint(kMailboxMask, "Mailbox %u: the words were not read\n", static_cast<unsigned>(Record->MailboxNumber));
    return NAL_TIMEOUT_ERROR;
  }
  return NAL_SUCCESS;
}

void _NalI8254xSetupMailboxSlots(NAL_ADAPTER_FUNCTIONS *f) {
  f->NalWriteHostInterfaceBlock = NalGenericSlot(_NalI8254xWriteMailbox);
  f->NalReadHostInterfaceBlock = NalGenericSlot(_NalI8254xReadMailbox);
}
