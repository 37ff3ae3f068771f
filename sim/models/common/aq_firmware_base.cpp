/*
 * Runs an admin command from the transport's hand-over to its answer, and gives the families
 * shared steps for NVM commands. Accept counts the command and returns its latency; Execute
 * settles the faults, checks the buffer and calls the handler registered for the opcode. Handlers
 * work on a Ctx that refers to the command and the answer being built, so it must not outlive the
 * call. Shadow-RAM updates go through StoreWords and CommitShadowRam, where the write faults take
 * effect.
 */
#include "sim/models/common/aq_firmware_base.h"

namespace sim::aq {

namespace {

constexpr uint16_t kSmallBufferLimit = 512;

}  // namespace

FirmwareBase::FirmwareBase(NvmStore *nvm, FaultSet *faults, ControllerStats *stats)
    : nvm_(nvm), faults_(faults), stats_(stats) {
  using namespace generic;
  // The lambdas call virtual functions only when a command runs, by which time the family's class
  // is fully constructed. A family's later Handle call for the same opcode replaces the entry.
  Handle(kOpGetVersion, [this](Ctx &c) { GetVersion(c); });
  Handle(kOpQueueShutdown, [](Ctx &) {});
  Handle(kOpSetPfContext, [this](Ctx &c) { SetPfContext(c); });
  Handle(kOpRequestResource, [this](Ctx &c) { RequestResource(c); });
  Handle(kOpReleaseResource, [this](Ctx &c) { ReleaseResource(c); });
  Handle(kOpListFunctionCaps, [this](Ctx &c) { ListCaps(c); });
  Handle(kOpListDeviceCaps, [this](Ctx &c) { ListCaps(c); });
}

void FirmwareBase::Handle(uint16_t opcode, Handler handler) { handlers_[opcode] = std::move(handler); }

uint64_t FirmwareBase::Accept(const AqDesc &desc, Transport transport) {
  ++stats_->admin_commands[OpcodeKey(desc.opcode())];
  return Latency(desc, transport);
}

Answer FirmwareBase::Execute(const Command &command, uint64_t now_us) {
  Answer answer;
  answer.desc = command.desc;
  // Clears whatever the request carried there, so a handler sets a code only when it fails.
  answer.desc.set_retval(kRcOk);
  Ctx c{command, answer, now_us};
  const uint16_t opcode = command.desc.opcode();

  // Every command with a fault's opcode counts toward that fault's AFTER,
  // whichever fault answers it.
  c.event_error = faults_->TakeEventError(opcode, &c.event_rc);
  c.no_event = faults_->TakeNoEvent(opcode);
  uint16_t forced = 0;
  if (faults_->TakeAqError(opcode, &forced)) {
    c.Fail(forced);
    return answer;
  }
  // A buffer above 512 bytes must be announced as large.
  if (c.has_buffer() && c.buffer_size() > kSmallBufferLimit && !(command.desc.flags() & kFlagLargeBuffer)) {
    c.Fail(kRcEinval);
    return answer;
  }
  auto it = handlers_.find(opcode);
  if (it == handlers_.end()) {
    c.Fail(kRcEnosys);
    return answer;
  }
  it->second(c);
  return answer;
}

bool FirmwareBase::AnswerBusyFault(Ctx &c, uint16_t id) {
  uint16_t busy_rc = 0;
  uint32_t time_left = 0;
  if (!faults_->TakeBusy(id, c.now_us, &busy_rc, &time_left)) return false;
  c.Fail(busy_rc);
  // Bytes 20-23 tell the driver how many milliseconds to expect the resource to stay busy.
  c.ans.desc.SetU32(20, time_left);
  return true;
}

void FirmwareBase::RequestNvm(Ctx &c, uint32_t hold_ms, uint16_t held_rc) {
  const uint16_t access = c.cmd.desc.U16(18);
  if (access != generic::kAccessRead && access != generic::kAccessWrite) {
    c.Fail(kRcEinval);
    c.ans.desc.SetU32(20, 0);
    return;
  }
  uint32_t left_ms = 0;
  if (lock_.Request(c.cmd.function, access, hold_ms, c.now_us, &left_ms) != ResourceLock::Result::kGranted)
    c.Fail(held_rc);
  // The same field serves both outcomes: the full hold time when granted, the other holder's
  // remaining time when refused.
  c.ans.desc.SetU32(20, left_ms);
}

void FirmwareBase::ReleaseNvm(Ctx &c) {
  if (!lock_.Release(c.cmd.function, c.now_us)) c.Fail(kRcEperm);
}

bool FirmwareBase::EventFails(const Ctx &c, uint16_t *event_rc) const {
  // A mailbox command has no event to carry the code, so its work is done even when the fault
  // struck.
  const bool fails = c.cmd.transport == Transport::kRing && c.event_error;
  *event_rc = fails ? c.event_rc : kRcOk;
  return fails;
}

void FirmwareBase::PostEvent(Ctx &c, uint16_t event_rc, uint64_t delay_us) const {
  if (c.cmd.transport != Transport::kRing || c.no_event) return;
  c.ans.event = CompletionEvent(c.cmd.desc, event_rc);
  c.ans.has_event = true;
  c.ans.event_delay_us = delay_us;
}

bool FirmwareBase::AnyReadOnly(uint32_t first, uint32_t words) const {
  for (uint32_t i = 0; i < words; ++i)
    if (faults_->ReadOnly(first + i)) return true;
  return false;
}

void FirmwareBase::StoreWords(uint32_t first, const uint8_t *data, uint32_t words) {
  // `data` must hold 2 * `words` bytes. Each word is counted on its own, so a fault can cut an
  // update short and leave the earlier words stored.
  for (uint32_t i = 0; i < words; ++i) {
    const uint16_t value = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (faults_->CountWordWrite()) {
      nvm_->SetWord(first + i, value);
      ++stats_->nvm_words_written;
    } else {
      ++Extra("nvm_words_lost");
    }
  }
}

bool FirmwareBase::UpdateShadowRam(Ctx &c, uint32_t first, uint32_t words, bool last, uint64_t work_us) {
  // Checked over the whole range before the first store, so a refused update changes nothing.
  if (AnyReadOnly(first, words)) {
    c.Fail(kRcEperm);
    return false;
  }
  uint16_t event_rc = kRcOk;
  if (!EventFails(c, &event_rc)) {
    StoreWords(first, c.cmd.data.data(), words);
    if (last) CommitShadowRam();
  }
  PostEvent(c, event_rc, work_us);
  // True means the update was accepted; an event-error or a lost commit still ends here.
  return true;
}

bool FirmwareBase::CommitShadowRam() {
  // Asked before TakeCommitChange, so a lost commit does not use up a commit-changes fault. The
  // shadow RAM keeps its words and they stay pending.
  if (!faults_->CommitReaches()) {
    ++Extra("commits_lost");
    return false;
  }
  // The firmware's own update of a covered word, folded into this commit.
  uint32_t word = 0;
  // Raises the word by one before Commit, so it is written and counted with the others; 0xFFFF
  // wraps to 0.
  if (faults_->TakeCommitChange(&word) && word < kSrWords)
    nvm_->SetWord(word, static_cast<uint16_t>(nvm_->Word(word) + 1));
  stats_->nvm_words_committed += nvm_->Commit();
  ++Extra("commits");
  return true;
}

}  // namespace sim::aq
