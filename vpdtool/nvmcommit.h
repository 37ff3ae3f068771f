// The write and commit of a phase's words: what the NVM held before the
// phase wrote (what a failure puts back), what the phase means to leave, and
// what the committed copy holds after the checksum update, which alone
// decides the phase's outcome.
#pragma once

#include <stdint.h>

#include "src/base/naltypes.h"
#include "vpdtool/vpdimage.h"

// The words of a phase as one copy of the NVM holds them: the VPD area, the
// pointer word, the capability word (when the phase tried to set its bit)
// and the checksum word.
typedef struct {
  uint16_t Area[VPD_IMAGE_WORDS];
  uint16_t Pointer;
  uint16_t Capability;
  uint16_t Checksum;
} NVM_PHASE_WORDS;

typedef struct {
  NAL_ADAPTER_HANDLE Handle;
  uint32_t VpdOffset;
  // Whether what the controller reads may differ from what it loads at the
  // next power cycle when the two could not be made equal (a type without a
  // row counts as one that keeps a shadow RAM).
  bool KeepsShadowRam;
  // The capability word whose bit the write tried to set (its write may
  // have changed the word even when it answered a failure), and whether the
  // bit was read back set.
  uint32_t CapabilityWord;
  uint16_t CapabilityMask;
  bool CapabilityTried;
  bool CapabilityWritten;
  // The first failed write the phase went on after (a pointer word that held
  // its value already, a capability bit): the cause, should the words it
  // wrote before turn out to be set back.
  NAL_STATUS PassedFailure;
  // The phase's words: as the NVM held them before it wrote (what a failure
  // puts back), as the phase means to leave them (the checksum aside, which
  // the family computes), and as the committed copy holds them.
  NVM_PHASE_WORDS Before;
  NVM_PHASE_WORDS After;
  NVM_PHASE_WORDS Committed;
  // False once a phase ended with its failure message.
  bool Complete;
} NVM_COMMIT;

// Prints `format` with the text of `status` in place of its %s.
void PrintStatus(const char *format, NAL_STATUS status);

// What the phase may change, read before anything is written; `words` is
// the VPD area the phase means to write.
NAL_STATUS TakeSnapshot(NVM_COMMIT *commit, const uint16_t *words);

// The VPD area read back against what the phase wrote.
NAL_STATUS VerifyArea(NVM_COMMIT *commit);

// Every word of the phase read back once more before the checksum update.
NAL_STATUS VerifyBeforeCommit(NVM_COMMIT *commit);

// A phase that failed before the checksum update: its message, then (with
// `restore`) the NVM put back as it was.
void Fail(NVM_COMMIT *commit, NAL_STATUS status, bool restore);

// The phase's outcome after the checksum update (`update` its status), as
// the committed copy holds it. True on a proven success.
bool ConcludeCommit(NVM_COMMIT *commit, NAL_STATUS update);
