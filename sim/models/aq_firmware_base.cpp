/*
 * Turns a command descriptor into an answer through a handler table keyed by opcode. Accept only
 * counts and times a command; Execute runs the common checks, then lets the handler edit the
 * answer. StoreWords and CommitShadowRam change the NVM, and both first ask the fault set whether
 * the write gets through.
 */
#include "sim/models/aq_firmware_base.h"

namespace sim::aq {

namespace {

constexpr uint16_t kSmallBufferLimit = 512;

}  // namespace

FirmwareBase::FirmwareBase(NvmStore *nvm, FaultSet *faults, ControllerStats *stats)
    : nvm_(nvm), faults_(faults), stats_(stats) {}

void FirmwareBase::Handle(uint16_t opcode, Handler handler) { handlers_[opcode] = std::move(handler); }

uint64_t FirmwareBase::Accept(const AqDesc &desc, Transport transport) {
  ++stats_->admin_commands[OpcodeKey(desc.opcode())];
  return Latency(desc, transport);
}

Answer FirmwareBase::Execute(const Command &command, uint64_t now_us) {
  Answer answer;
  answer.desc = command.desc;
  answer.desc.set_retval(kRcOk);
  Ctx c{command, answer, now_us};
  const uint16_t opcode = command.desc.opcode();

  uint16_t forced = 0;
  // Taken before the other checks, so a counted error is used up even by a command that would have
  // failed anyway.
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

bool FirmwareBase::AnyReadOnly(uint32_t first, uint32_t words) const {
  for (uint32_t i = 0; i < words; ++i)
    if (faults_->ReadOnly(first + i)) return true;
  return false;
}

// Bytes 0x34 0x12 store 0x1234. The loop goes on after a lost word, and the caller is not told of
// it.
void FirmwareBase::StoreWords(uint32_t first, const uint8_t *data, uint32_t words) {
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

bool FirmwareBase::CommitShadowRam() {
  if (!faults_->CommitReaches()) {
    ++Extra("commits_lost");
    return false;
  }
  // The firmware's own update of a covered word, folded into this commit.
  uint32_t word = 0;
  // Changed before Commit so that it lands in this same commit; a word of 0xFFFF wraps to 0.
  if (faults_->TakeCommitChange(&word) && word < kSrWords)
    nvm_->SetWord(word, static_cast<uint16_t>(nvm_->Word(word) + 1));
  stats_->nvm_words_committed += nvm_->Commit();
  ++Extra("commits");
  return true;
}

}  // namespace sim::aq
