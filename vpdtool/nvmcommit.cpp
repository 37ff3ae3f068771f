// The write and commit of a phase's words. Every word the phase changes is
// read before it is written, so that a failure before the checksum update
// can put the NVM back as it was; after the update, the committed copy of
// the words, never a status alone, decides between success and failure.
#include "vpdtool/nvmcommit.h"

#include <stdio.h>
#include <string.h>

#include "src/device_i.h"
#include "src/base/nalstatus.h"
#include "vpdtool/nvmdata.h"

void PrintStatus(const char *format, NAL_STATUS status) {
  NAL_STATUS_TEXT_BUFFER buffer;
  printf(format, NalGetStatusText(status, &buffer));
}

namespace {

// One word to `value` when it holds something else, read back.
NAL_STATUS PutWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
  uint16_t word = 0;
  NAL_STATUS status = NalReadEeprom16(handle, offset, &word);
  if (status != NAL_SUCCESS || word == value) return status;
  status = NalWriteEeprom16(handle, offset, value);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(handle, offset, &word);
  if (status == NAL_SUCCESS && word != value) status = NAL_NVM_READ_BACK_MISMATCH;
  return status;
}

// The phase's words made equal to `words`, without a commit, and read back:
// the VPD area words that differ, the pointer word, the capability word and
// the checksum word. With the words the phase read before it wrote, an
// EEPROM holds what it held (its old checksum matching the old words); with
// the committed copy, a shadow RAM reads what the board keeps. The status of
// the first step that failed (a controller that stopped answering cannot be
// written).
NAL_STATUS PutWords(NVM_COMMIT *commit, const NVM_PHASE_WORDS &words) {
  uint16_t area[VPD_IMAGE_WORDS];
  NAL_STATUS status = ReadNvmWords(commit->Handle, commit->VpdOffset, VPD_IMAGE_WORDS, area);
  for (uint32_t k = 0; status == NAL_SUCCESS && k < VPD_IMAGE_WORDS; k++)
    if (area[k] != words.Area[k]) status = NalWriteEeprom16(commit->Handle, commit->VpdOffset + k, words.Area[k]);
  if (status == NAL_SUCCESS) status = ReadNvmWords(commit->Handle, commit->VpdOffset, VPD_IMAGE_WORDS, area);
  if (status == NAL_SUCCESS && memcmp(area, words.Area, sizeof(area)) != 0) status = NAL_NVM_READ_BACK_MISMATCH;
  if (status == NAL_SUCCESS) status = PutWord(commit->Handle, NVM_VPD_POINTER_WORD, words.Pointer);
  if (status == NAL_SUCCESS && commit->CapabilityTried)
    status = PutWord(commit->Handle, commit->CapabilityWord, words.Capability);
  if (status == NAL_SUCCESS) status = PutWord(commit->Handle, NVM_CHECKSUM_WORD, words.Checksum);
  return status;
}

// Said when what the controller reads now may not be what it loads at the
// next power cycle (the shadow RAM could not be made equal to the flash).
// An NVM without a shadow RAM is read where it is kept: nothing to say.
void PrintMayDiffer(const NVM_COMMIT &commit) {
  if (!commit.KeepsShadowRam) return;
  printf("NVM contents may differ after the next power cycle.\n");
}

// What the committed copy holds of the phase's words.
enum class Holds { NEW, OLD, OTHER, UNREADABLE };

bool SameWords(const NVM_COMMIT &commit, const NVM_PHASE_WORDS &a, const NVM_PHASE_WORDS &b) {
  return memcmp(a.Area, b.Area, sizeof(a.Area)) == 0 && a.Pointer == b.Pointer &&
         (!commit.CapabilityTried || a.Capability == b.Capability);
}

// Reads the committed copy of every word of the phase through the family's
// proof path, and says which image it holds. The checksum word counts as
// the one the family computed when it equals the checksum word the shadow
// RAM holds after the update, and only for the words the shadow RAM holds
// (`shadowHoldsNew`); the old checksum word counts for the old words as
// well. A copy that cannot be read (or a family without that path: "Not
// Implemented" is no copy), or a shadow-RAM checksum word that cannot be
// read where it decides, is UNREADABLE, with the read's status in `*cause`.
Holds Judge(NVM_COMMIT *commit, bool shadowHoldsNew, NAL_STATUS *cause) {
  const NAL_ADAPTER_HANDLE handle = commit->Handle;
  NVM_PHASE_WORDS &c = commit->Committed;
  NAL_STATUS status = NalReadCommittedEepromBuffer16(handle, commit->VpdOffset, VPD_IMAGE_WORDS, c.Area);
  if (status == NAL_SUCCESS) status = NalReadCommittedEepromBuffer16(handle, NVM_VPD_POINTER_WORD, 1, &c.Pointer);
  if (status == NAL_SUCCESS && commit->CapabilityTried)
    status = NalReadCommittedEepromBuffer16(handle, commit->CapabilityWord, 1, &c.Capability);
  if (status == NAL_SUCCESS) status = NalReadCommittedEepromBuffer16(handle, NVM_CHECKSUM_WORD, 1, &c.Checksum);
  const bool isNew = shadowHoldsNew && SameWords(*commit, c, commit->After);
  const bool isOld = SameWords(*commit, c, commit->Before);
  const bool oldChecksum = c.Checksum == commit->Before.Checksum;
  if (status == NAL_SUCCESS && !isNew && isOld && oldChecksum) return Holds::OLD;
  if (status == NAL_SUCCESS && !isNew && !(isOld && !shadowHoldsNew)) return Holds::OTHER;
  uint16_t stored = 0;
  if (status == NAL_SUCCESS) status = NalReadEeprom16(handle, NVM_CHECKSUM_WORD, &stored);
  if (status != NAL_SUCCESS) {
    *cause = status;
    return Holds::UNREADABLE;
  }
  if (stored == c.Checksum) return isNew ? Holds::NEW : Holds::OLD;
  return isOld && oldChecksum ? Holds::OLD : Holds::OTHER;
}

void FailCommit(NVM_COMMIT *commit, NAL_STATUS cause) {
  commit->Complete = false;
  PrintStatus("Write VPD structure Failed. -Error : %s\n", cause);
}

// A restore that did not commit left the committed copy as the update made
// it. When that update answered success and the copy, read again, holds the
// new image in full (its checksum word the one the update put in the shadow
// RAM, which the restore did not reach), the copy is the proof the first
// reading could not give: the shadow RAM is made equal to it and the phase
// succeeds.
bool CommittedNewAfterAll(NVM_COMMIT *commit, NAL_STATUS update, NAL_STATUS *readFailure) {
  if (update != NAL_SUCCESS || Judge(commit, true, readFailure) != Holds::NEW) return false;
  return PutWords(commit, commit->Committed) == NAL_SUCCESS;
}

}  // namespace

// Reads back the VPD area just written: a family may answer success for a
// word it did not store. The read's own status when it fails.
NAL_STATUS VerifyArea(NVM_COMMIT *commit) {
  uint16_t words[VPD_IMAGE_WORDS];
  NAL_STATUS status = ReadNvmWords(commit->Handle, commit->VpdOffset, VPD_IMAGE_WORDS, words);
  if (status != NAL_SUCCESS) return status;
  return memcmp(words, commit->After.Area, sizeof(words)) == 0 ? NAL_SUCCESS : NAL_NVM_READ_BACK_MISMATCH;
}

// Every word of the phase read back once more before the checksum update
// commits them: the area (a family may set back words it had taken when a
// later write fails), the pointer word, and the capability word, which is
// what the update commits of it. A capability bit that did not stay set is
// the warning of a capability that could not be enabled, and is not
// claimed: the image itself is still right. A difference after a failure
// the phase went on after is that failure's.
NAL_STATUS VerifyBeforeCommit(NVM_COMMIT *commit) {
  NAL_STATUS status = VerifyArea(commit);
  uint16_t word = 0;
  if (status == NAL_SUCCESS) status = NalReadEeprom16(commit->Handle, NVM_VPD_POINTER_WORD, &word);
  if (status == NAL_SUCCESS && word != commit->After.Pointer) status = NAL_NVM_READ_BACK_MISMATCH;
  if (status == NAL_SUCCESS && commit->CapabilityTried) {
    status = NalReadEeprom16(commit->Handle, commit->CapabilityWord, &commit->After.Capability);
    const bool set = (commit->After.Capability & commit->CapabilityMask) != 0;
    if (status == NAL_SUCCESS && commit->CapabilityWritten && !set)
      PrintStatus("VPD_PCI_Cap enabling FAILED. Error : %s\n", NAL_NVM_READ_BACK_MISMATCH);
    commit->CapabilityWritten = status == NAL_SUCCESS && set;
  }
  if (status == NAL_NVM_READ_BACK_MISMATCH && commit->PassedFailure != NAL_SUCCESS) status = commit->PassedFailure;
  return status;
}

// What the phase may change, read before anything is written: the VPD area,
// the pointer word and the checksum word. A word that cannot be read fails
// the phase with its status, before any write.
NAL_STATUS TakeSnapshot(NVM_COMMIT *commit, const uint16_t *words) {
  commit->PassedFailure = NAL_SUCCESS;
  commit->CapabilityTried = false;
  commit->CapabilityWritten = false;
  NAL_STATUS status = ReadNvmWords(commit->Handle, commit->VpdOffset, VPD_IMAGE_WORDS, commit->Before.Area);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(commit->Handle, NVM_VPD_POINTER_WORD, &commit->Before.Pointer);
  if (status == NAL_SUCCESS) status = NalReadEeprom16(commit->Handle, NVM_CHECKSUM_WORD, &commit->Before.Checksum);
  memcpy(commit->After.Area, words, sizeof(commit->After.Area));
  commit->After.Pointer = commit->Before.Pointer;
  return status;
}

// A phase that failed before the checksum update: its message with the
// cause, then the NVM put back as it was; a restore that fails says so,
// since the NVM may then hold part of the change.
void Fail(NVM_COMMIT *commit, NAL_STATUS status, bool restore) {
  commit->Complete = false;
  PrintStatus("Write VPD structure Failed. -Error : %s\n", status);
  if (!restore) return;
  const NAL_STATUS restored = PutWords(commit, commit->Before);
  if (restored != NAL_SUCCESS) PrintStatus("NVM could not be restored as it was. -Error : %s\n", restored);
}

// After the checksum update (`update` its status) the outcome is what the
// committed copy holds, never the status alone: the new image in full is a
// success; the old one in full a failure with the cause, the NVM as it was
// (a shadow RAM made equal to it again). Anything else, or a copy that
// cannot be read, gets the old words written again and committed again; when
// that does not bring the old image back, the failure says the NVM could not
// be restored (or verified), and the shadow RAM is made equal to what the
// flash holds, or the run says that it may differ. A failed update whose
// committed copy shows the new image in full did not finish proving it: one
// more update proves it. A restore that could not commit, over a copy that
// holds the new image in full after all, leaves a success.
bool ConcludeCommit(NVM_COMMIT *commit, NAL_STATUS update) {
  NAL_STATUS readFailure = NAL_SUCCESS;
  Holds holds = Judge(commit, true, &readFailure);
  if (holds == Holds::NEW && update != NAL_SUCCESS) {
    const NAL_STATUS again = NalUpdateEepromChecksum(commit->Handle);
    if (again == NAL_SUCCESS) {
      holds = Judge(commit, true, &readFailure);
      if (holds == Holds::NEW) return true;
    }
  }
  if (holds == Holds::NEW && update == NAL_SUCCESS) return true;
  NAL_STATUS cause = update;
  if (cause == NAL_SUCCESS) cause = holds == Holds::UNREADABLE ? readFailure : NAL_NVM_READ_BACK_MISMATCH;
  if (holds == Holds::OLD) {
    FailCommit(commit, cause);
    if (PutWords(commit, commit->Committed) != NAL_SUCCESS) PrintMayDiffer(*commit);
    return false;
  }
  NAL_STATUS restored = PutWords(commit, commit->Before);
  if (restored == NAL_SUCCESS) restored = NalUpdateEepromChecksum(commit->Handle);
  if (restored != NAL_SUCCESS && CommittedNewAfterAll(commit, update, &readFailure)) return true;
  FailCommit(commit, cause);
  holds = Judge(commit, false, &readFailure);
  if (holds == Holds::OLD) {
    if (restored != NAL_SUCCESS && PutWords(commit, commit->Committed) != NAL_SUCCESS) PrintMayDiffer(*commit);
    return false;
  }
  if (holds == Holds::UNREADABLE) {
    PrintStatus("NVM could not be verified. -Error : %s\n", readFailure);
    PrintMayDiffer(*commit);
    return false;
  }
  PrintStatus("NVM could not be restored as it was. -Error : %s\n",
              restored != NAL_SUCCESS ? restored : NAL_NVM_READ_BACK_MISMATCH);
  if (PutWords(commit, commit->Committed) != NAL_SUCCESS) PrintMayDiffer(*commit);
  return false;
}
