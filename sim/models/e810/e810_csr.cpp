/*
 * Runs one firmware command at a time through registers. Write stores into the window, command and
 * response arrays; a request bit written to the control register while idle freezes the descriptor
 * in request_ and sets the deadlines. Advance compares those with the time it is given, and
 * Complete then executes the command and posts the answer. Read never moves time on, so it shows
 * whatever the last Write, Advance or Reset left behind.
 */
#include "sim/models/e810/e810_csr.h"

#include <algorithm>

namespace sim::e810 {

namespace {

void ToDwords(const AqDesc &desc, std::array<uint32_t, 8> *out) {
  for (int i = 0; i < 8; ++i) (*out)[i] = desc.U32(4 * i);
}

AqDesc FromDwords(const std::array<uint32_t, 8> &in) {
  AqDesc desc;
  for (int i = 0; i < 8; ++i) desc.SetU32(4 * i, in[i]);
  return desc;
}

}  // namespace

CsrMailbox::CsrMailbox(bool enabled, uint32_t function, Firmware *firmware, FaultSet *faults)
    : enabled_(enabled), function_(function), firmware_(firmware), faults_(faults) {
  Reset();
}

// enabled_ survives, as do hung_ and the two deadlines, which are only looked at while busy_ is
// set.
void CsrMailbox::Reset() {
  window_.fill(0);
  command_.fill(0);
  command_[0] = kCsrFree;
  response_.fill(0);
  control_ = 0;
  busy_ = two_phase_ = accepted_ = false;
  claimed_ = pf_context_ = false;
}

bool CsrMailbox::Read(uint32_t offset, uint32_t *value) const {
  if (offset >= kCsrWindow && offset < kCsrWindow + kCsrWindowBytes) {
    *value = window_[(offset - kCsrWindow) / 4];
  } else if (offset >= kCsrCommand && offset < kCsrCommand + 32) {
    *value = command_[(offset - kCsrCommand) / 4];
  } else if (offset >= kCsrResponse && offset < kCsrResponse + 32) {
    *value = response_[(offset - kCsrResponse) / 4];
  } else if (offset == kCsrControl) {
    *value = control_;
  } else if (offset == kCsrEnable) {
    *value = enabled_ ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

bool CsrMailbox::Write(uint32_t offset, uint32_t value, uint64_t now_us) {
  if (offset >= kCsrWindow && offset < kCsrWindow + kCsrWindowBytes) {
    window_[(offset - kCsrWindow) / 4] = value;
  } else if (offset >= kCsrCommand && offset < kCsrCommand + 32) {
    // The claim changes only while idle, though the word itself is stored either way. A repeated
    // claim leaves the PF context as it is.
    if (offset == kCsrCommand && !busy_) {
      if (value == kCsrClaim && !claimed_) {
        claimed_ = true;
        pf_context_ = false;
      } else if (value == kCsrFree) {
        claimed_ = pf_context_ = false;
      }
    }
    command_[(offset - kCsrCommand) / 4] = value;
  } else if (offset >= kCsrResponse && offset < kCsrResponse + 32) {
    response_[(offset - kCsrResponse) / 4] = value;
  } else if (offset == kCsrControl) {
    if (busy_) {
      // The request bit belongs to the firmware until it answers.
      control_ = value | kCsrControlRequest | (accepted_ ? kCsrControlAccepted : 0);
    } else {
      control_ = value;
      if (enabled_ && (value & kCsrControlRequest)) {
        // Later writes to the command words cannot alter the running command, but the window is
        // not copied here: Complete reads it once the deadline is reached.
        request_ = FromDwords(command_);
        const uint64_t latency = firmware_->Accept(request_, Transport::kCsr);
        busy_ = true;
        hung_ = faults_->TakeHang(request_.opcode());
        accepted_ = false;
        // With a latency of 1000 us at time 5000, acceptance shows from 5010 and the answer from
        // 6000; with 999 us the answer comes from 5999 with no separate acceptance.
        two_phase_ = latency >= kCsrTwoPhaseFromUs;
        accept_us_ = now_us + kCsrAcceptUs;
        deadline_us_ = now_us + latency;
      }
    }
  } else if (offset == kCsrEnable) {
    // read-only
  } else {
    return false;
  }
  Advance(now_us);
  return true;
}

// While the firmware is stopped or hung the request stays pending with busy_ set. The deadlines do
// not move, so one late call can both accept and complete.
void CsrMailbox::Advance(uint64_t now_us) {
  if (!busy_ || faults_->stopped() || faults_->critical() || (hung_ && faults_->Hangs(request_.opcode())) ||
      !firmware_->Running())
    return;
  if (two_phase_ && !accepted_ && now_us >= accept_us_) {
    accepted_ = true;
    control_ |= kCsrControlAccepted;
  }
  if (now_us >= deadline_us_) Complete();
}

void CsrMailbox::Complete() {
  Command command{function_, Transport::kCsr, request_};
  const uint16_t flags = request_.flags();
  const uint16_t size = request_.datalen();
  Answer answer;
  const bool sets_pf_context = request_.opcode() == kOpSetPfContext;
  if (size > kCsrWindowBytes) {
    answer.desc = request_;
    answer.desc.set_retval(kRcEinval);
  } else if (!claimed_ || (!sets_pf_context && !pf_context_)) {
    answer.desc = request_;
    answer.desc.set_retval(kRcEacces);
  } else {
    if ((flags & kFlagReadBuffer) && size) {
      command.data.resize(size);
      // The window is little-endian: byte 5 is bits 8-15 of window_[1].
      for (uint16_t i = 0; i < size; ++i) command.data[i] = static_cast<uint8_t>(window_[i / 4] >> (8 * (i % 4)));
    }
    // The deadline is passed as the time, so the firmware sees the same moment however late
    // Advance was called.
    answer = firmware_->Execute(command, deadline_us_);
    if (faults_->stopped()) return;  // the power went while it ran: no answer
    if (sets_pf_context && answer.desc.retval() == kRcOk) pf_context_ = true;
    if (answer.has_out && (flags & kFlagBuffer)) {
      // Output beyond the requested size is cut off. With n = 6 the upper two bytes of window_[1]
      // keep their old value.
      const uint16_t n = static_cast<uint16_t>(std::min<size_t>(answer.out.size(), size));
      for (uint16_t i = 0; i < n; ++i) {
        const uint32_t shift = 8 * (i % 4);
        window_[i / 4] = (window_[i / 4] & ~(0xFFu << shift)) | (static_cast<uint32_t>(answer.out[i]) << shift);
      }
      answer.desc.set_datalen(n);
    }
  }
  aq::MarkDone(&answer.desc, flags);
  if (two_phase_) {
    ToDwords(answer.desc, &response_);
    control_ = (control_ | kCsrControlAccepted | kCsrControlAnswered) & ~kCsrControlRequest;
  } else {
    // A short answer overwrites the request, including the word that also carries the claim;
    // claimed_ is not affected.
    ToDwords(answer.desc, &command_);
    control_ = (control_ | kCsrControlAccepted) & ~kCsrControlRequest;
  }
  busy_ = false;
}

}  // namespace sim::e810
