// The firmware-queue faults as every firmware-queue model (E810, X710) must
// answer them, in one table: a row per model and case, run over that
// model's rig by its own test folder. The fault machinery is shared by the
// models (sim/models/aq_faults.*), so a case that holds for one and not for
// the other is a model that strayed from it.
//
// A rig (each folder has one) offers:
//   b                      the model bench (testsupport::ModelBench)
//   q                      the Tools queue's rings (testsupport::Ring), brought up
//   send, receive          the Tools queue's ring registers
//   Update(word, words)    an NVM update of the words from `word` on, no commit
//   Commit(word, value)    the family's commit of the shadow RAM, asked for the
//                          way the family asks (the X710's rides on an update
//                          of `word` with `value`)
//   RequestNvm(access)     the NVM resource request as the family sends it
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/aq_ring.h"

namespace testsupport {

enum class AqFaultCheck {
  kRequestAnswers,    // NVM resource requests answered `answers`, one by one
  kCommitRefused,     // every commit answered `retval`, nothing committed until the faults go
  kCommitEventError,  // the commit is accepted, its event carries `retval`, nothing committed
  kHangHoldsTheHead,  // get-version never completes; the head stays on it until the faults go
  kEventError,        // the update is accepted, its event carries `retval`, the word stays
  kNoEvent,           // update and commit take effect without an event
  kBusyCounted,       // `answers` to NVM requests, each busy one with `time_left` ms
  kBusyForAWhile,     // `retval` with `time_left` ms; where the time `runs_down`, granted once it ran out
  kCriticalForGood,   // nothing completes; the send ring's length shows the error
  kCriticalOnce,      // as above, until the queue is armed again
  kLostWrites,        // two of three updates land; the commit is acknowledged and dropped
  kReadOnly,          // an update covering the word is refused `retval`, no event; the word beside it takes one
  kAfter,             // the firmware faults' AFTER: `answers` as FirmwareFaultAfterCases says
};

struct AqFaultRow {
  const char *model;  // the model whose folder runs the row
  const char *name;
  AqFaultCheck check;
  nlohmann::json faults;          // every fault the row sets, in order
  std::vector<int> answers = {};  // per command: the return code, or kUnanswered
  uint16_t retval = 0;            // the code the fault makes the model answer
  uint32_t word = 0;              // readonly: the word the fault names
  uint32_t time_left = 0;         // busy: the holder's time left in the answer, ms
  bool runs_down = false;         // busy: the time left runs down on the virtual clock
  bool receive_critical = false;  // the receive ring's length shows the error too
  uint64_t words_lost = 0;        // lost-writes: the words counted lost (an update that commits is one)
};

inline std::vector<AqFaultRow> AqFaultRows() {
  using sim::aq::kRcEbusy;
  using sim::aq::kRcEnosys;
  using sim::aq::kRcEperm;
  // clang-format off
  std::vector<AqFaultRow> rows = {
      {.model = "e810", .name = "aq-error for its count", .check = AqFaultCheck::kRequestAnswers,
       .faults = {{{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 12}, {"count", 2}}},
       .answers = {kRcEbusy, kRcEbusy, 0}},
      {.model = "x710", .name = "aq-error for its count", .check = AqFaultCheck::kRequestAnswers,
       .faults = {{{"kind", "aq-error"}, {"opcode", "0x0008"}, {"retval", 10}, {"count", 1}}},
       .answers = {10, 0}},
      {.model = "e810", .name = "aq-error on every commit", .check = AqFaultCheck::kCommitRefused,
       .faults = {{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", "17"}}}, .retval = kRcEnosys},
      {.model = "x710", .name = "aq-error on every commit", .check = AqFaultCheck::kCommitRefused,
       .faults = {{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", "17"}, {"after", 1}}}, .retval = kRcEnosys},
      {.model = "e810", .name = "event-error on the commit", .check = AqFaultCheck::kCommitEventError,
       .faults = {{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 1}}}, .retval = 1},
      {.model = "x710", .name = "event-error on the commit", .check = AqFaultCheck::kCommitEventError,
       .faults = {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 1}, {"after", 1}}}, .retval = 1},
      {.model = "e810", .name = "aq-hang", .check = AqFaultCheck::kHangHoldsTheHead,
       .faults = {{{"kind", "aq-hang"}, {"opcode", "0x0001"}}}},
      {.model = "x710", .name = "aq-hang", .check = AqFaultCheck::kHangHoldsTheHead,
       .faults = {{{"kind", "aq-hang"}, {"opcode", 1}}}},
      {.model = "e810", .name = "event-error on an update", .check = AqFaultCheck::kEventError,
       .faults = {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}}, .retval = 5},
      {.model = "x710", .name = "event-error on an update", .check = AqFaultCheck::kEventError,
       .faults = {{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}}, .retval = 5},
      {.model = "e810", .name = "no-event", .check = AqFaultCheck::kNoEvent,
       .faults = {{{"kind", "no-event"}, {"opcode", "0x0703"}}, {{"kind", "no-event"}, {"opcode", "0x0707"}}}},
      {.model = "x710", .name = "no-event", .check = AqFaultCheck::kNoEvent,
       .faults = {{{"kind", "no-event"}, {"opcode", "0x0703"}}}},
      {.model = "e810", .name = "busy for a count", .check = AqFaultCheck::kBusyCounted,
       .faults = {{{"kind", "busy"}, {"resource", 1}, {"count", 2}}}, .answers = {kRcEperm, kRcEperm, 0},
       .time_left = 100},
      {.model = "x710", .name = "busy for a count", .check = AqFaultCheck::kBusyCounted,
       .faults = {{{"kind", "busy"}, {"resource", 1}, {"count", 2}}}, .answers = {kRcEbusy, kRcEbusy, 0}},
      {.model = "e810", .name = "busy for a while", .check = AqFaultCheck::kBusyForAWhile,
       .faults = {{{"kind", "busy"}, {"resource", "1"}, {"retval", 12}, {"ms", 30}}}, .retval = kRcEbusy,
       .time_left = 30},
      {.model = "x710", .name = "busy for a while", .check = AqFaultCheck::kBusyForAWhile,
       .faults = {{{"kind", "busy"}, {"resource", 1}, {"ms", 20000}}}, .retval = kRcEbusy, .time_left = 20000,
       .runs_down = true},
      {.model = "e810", .name = "critical for good", .check = AqFaultCheck::kCriticalForGood,
       .faults = {{{"kind", "critical"}}}, .receive_critical = true},
      {.model = "x710", .name = "critical for good", .check = AqFaultCheck::kCriticalForGood,
       .faults = {{{"kind", "critical"}}}},
      {.model = "e810", .name = "critical once", .check = AqFaultCheck::kCriticalOnce,
       .faults = {{{"kind", "critical"}, {"count", 1}}}, .receive_critical = true},
      {.model = "x710", .name = "critical once", .check = AqFaultCheck::kCriticalOnce,
       .faults = {{{"kind", "critical"}, {"count", 1}}}},
      {.model = "e810", .name = "lost-writes", .check = AqFaultCheck::kLostWrites,
       .faults = {{{"kind", "lost-writes"}, {"writes", 2}}}, .words_lost = 1},
      {.model = "x710", .name = "lost-writes", .check = AqFaultCheck::kLostWrites,
       .faults = {{{"kind", "lost-writes"}, {"writes", 2}}}, .words_lost = 2},
      {.model = "e810", .name = "readonly", .check = AqFaultCheck::kReadOnly,
       .faults = {{{"kind", "readonly"}, {"word", "0x2F"}}}, .retval = kRcEperm, .word = 0x2F},
      {.model = "x710", .name = "readonly", .check = AqFaultCheck::kReadOnly,
       .faults = {{{"kind", "readonly"}, {"word", "0x40B"}}}, .retval = kRcEperm, .word = 0x40B},
  };
  // clang-format on
  for (const char *model : {"e810", "x710"}) {
    for (const AfterCase &c : FirmwareFaultAfterCases())
      rows.push_back({.model = model,
                      .name = "after",
                      .check = AqFaultCheck::kAfter,
                      .faults = nlohmann::json::array({c.fault}),
                      .answers = c.seen});
  }
  return rows;
}

// Runs one row on a fresh rig of its model. A word the cases write lies in
// the shadow RAM's free area of both models' factory images.
template <class Rig>
void RunAqFaultRow(const AqFaultRow &row) {
  SCOPED_TRACE(std::string(row.model) + ": " + row.name + " " + row.faults.dump());
  Rig rig;
  auto &b = rig.b;
  auto &q = rig.q;
  const auto hold_nvm = [&] { ASSERT_EQ(q.Send(rig.RequestNvm(sim::aq::generic::kAccessWrite)).desc.retval(), 0); };
  const auto add_faults = [&] {
    for (const nlohmann::json &fault : row.faults) b.AddFault(fault);
  };
  const auto version_request = [] {
    AqDesc d;
    d.set_opcode(sim::aq::generic::kOpGetVersion);
    d.set_flags(sim::aq::kFlagDefault);
    return d;
  };
  const auto get_version = [&](uint32_t polls) { return q.Send(version_request(), {}, 0, polls); };
  constexpr uint32_t kWord = 0x100;
  AqDesc event;
  switch (row.check) {
    case AqFaultCheck::kRequestAnswers:
    case AqFaultCheck::kBusyCounted: {
      add_faults();
      for (size_t i = 0; i < row.answers.size(); ++i) {
        const Reply r = q.Send(rig.RequestNvm(sim::aq::generic::kAccessRead));
        EXPECT_EQ(r.desc.retval(), row.answers[i]) << "request " << i;
        EXPECT_EQ((r.desc.flags() & sim::aq::kFlagError) != 0, row.answers[i] != 0) << "request " << i;
        if (row.check == AqFaultCheck::kBusyCounted && row.time_left != 0 && row.answers[i] != 0)
          EXPECT_EQ(r.desc.U32(20), row.time_left) << "request " << i;
      }
      break;
    }
    case AqFaultCheck::kCommitRefused: {
      add_faults();
      hold_nvm();
      ASSERT_EQ(rig.Update(kWord, {0x1234}).desc.retval(), 0);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.Commit(kWord, 0x1234).desc.retval(), row.retval) << "commit " << i;
      EXPECT_NE(b.CommittedWord(kWord), 0x1234) << "a refused commit committed";
      b.ctl().ClearFaults();
      EXPECT_EQ(rig.Commit(kWord, 0x1234).desc.retval(), 0);
      b.Wait(200000);
      EXPECT_EQ(b.CommittedWord(kWord), 0x1234);
      break;
    }
    case AqFaultCheck::kCommitEventError: {
      add_faults();
      hold_nvm();
      ASSERT_EQ(rig.Update(kWord, {0x1015}).desc.retval(), 0);
      ASSERT_EQ(rig.Commit(kWord, 0x1015).desc.retval(), 0);
      bool failed = false;
      while (!failed && q.WaitEvent(&event, 200000)) failed = event.retval() != 0;
      ASSERT_TRUE(failed) << "no event carries the failure";
      EXPECT_EQ(event.retval(), row.retval);
      EXPECT_EQ(event.flags() & sim::aq::kFlagError, sim::aq::kFlagError);
      EXPECT_NE(b.CommittedWord(kWord), 0x1015);
      break;
    }
    case AqFaultCheck::kHangHoldsTheHead: {
      add_faults();
      const uint32_t slot = q.Post(version_request());
      b.Wait(2000000);
      EXPECT_EQ(b.Rd(0, rig.send.head), slot) << "the head left the hung command";
      EXPECT_EQ(q.Slot(slot).flags() & sim::aq::kFlagDone, 0);
      EXPECT_EQ(b.Rd(0, rig.send.len) & sim::aq::kLenCritical, 0u) << "a time-out, not a critical error";
      b.ctl().ClearFaults();
      b.Wait(100);
      EXPECT_EQ(b.Rd(0, rig.send.head), slot + 1);
      EXPECT_EQ(q.Slot(slot).retval(), 0);
      break;
    }
    case AqFaultCheck::kEventError: {
      add_faults();
      hold_nvm();
      const uint16_t before = b.LiveWord(kWord);
      ASSERT_EQ(rig.Update(kWord, {0x1015}).desc.retval(), 0);  // accepted
      ASSERT_TRUE(q.WaitEvent(&event, 100000));
      EXPECT_EQ(event.opcode(), 0x0703);
      EXPECT_EQ(event.retval(), row.retval);
      EXPECT_EQ(event.flags() & sim::aq::kFlagError, sim::aq::kFlagError);
      EXPECT_EQ(b.LiveWord(kWord), before);
      break;
    }
    case AqFaultCheck::kNoEvent: {
      add_faults();
      hold_nvm();
      ASSERT_EQ(rig.Update(kWord, {0x1015}).desc.retval(), 0);
      EXPECT_EQ(b.LiveWord(kWord), 0x1015);
      ASSERT_EQ(rig.Commit(kWord, 0x1015).desc.retval(), 0);
      EXPECT_FALSE(q.WaitEvent(&event, 500000));
      EXPECT_EQ(b.CommittedWord(kWord), 0x1015);
      break;
    }
    case AqFaultCheck::kBusyForAWhile: {
      add_faults();
      Reply r = q.Send(rig.RequestNvm(sim::aq::generic::kAccessRead));
      EXPECT_EQ(r.desc.retval(), row.retval);
      EXPECT_EQ(r.desc.U32(20), row.time_left);
      b.Wait(uint64_t{row.time_left} * 1000 / 4);
      r = q.Send(rig.RequestNvm(sim::aq::generic::kAccessRead));
      EXPECT_EQ(r.desc.retval(), row.retval);
      EXPECT_NEAR(r.desc.U32(20), row.runs_down ? row.time_left * 3 / 4 : row.time_left, 1);
      b.Wait(uint64_t{row.time_left} * 1000 * 3 / 4);
      r = q.Send(rig.RequestNvm(sim::aq::generic::kAccessRead));
      EXPECT_EQ(r.desc.retval(), row.runs_down ? 0 : row.retval);
      break;
    }
    case AqFaultCheck::kCriticalForGood:
    case AqFaultCheck::kCriticalOnce: {
      add_faults();
      EXPECT_FALSE(get_version(1000).done);
      EXPECT_EQ(b.Rd(0, rig.send.len) & sim::aq::kLenCritical, sim::aq::kLenCritical);
      EXPECT_EQ(b.Rd(0, rig.receive.len) & sim::aq::kLenCritical, row.receive_critical ? sim::aq::kLenCritical : 0u);
      const bool cleared = row.check == AqFaultCheck::kCriticalOnce;
      if (!cleared) {
        // The driver cannot write the bit away.
        b.Wr(0, rig.send.len, sim::aq::kLenEnable | 32);
        EXPECT_EQ(b.Rd(0, rig.send.len) & sim::aq::kLenCritical, sim::aq::kLenCritical);
      }
      q.GiveBack();
      q.BringUp();
      EXPECT_EQ(b.Rd(0, rig.send.len) & sim::aq::kLenCritical, cleared ? 0u : sim::aq::kLenCritical);
      const Reply r = get_version(1000);
      EXPECT_EQ(r.done, cleared);
      if (cleared) EXPECT_EQ(r.desc.retval(), 0);
      break;
    }
    case AqFaultCheck::kLostWrites: {
      add_faults();
      hold_nvm();
      const uint16_t before = b.LiveWord(kWord + 2);
      for (uint32_t word : {kWord, kWord + 1, kWord + 2}) EXPECT_EQ(rig.Update(word, {0xAAAA}).desc.retval(), 0);
      EXPECT_EQ(b.Words(kWord, 3, false), (std::vector<uint16_t>{0xAAAA, 0xAAAA, before}));
      ASSERT_EQ(rig.Commit(kWord + 3, 0xAAAA).desc.retval(), 0);  // acknowledged
      b.Wait(100000);
      EXPECT_NE(b.CommittedWord(kWord), 0xAAAA);
      EXPECT_EQ(b.stats.extra["nvm_words_lost"], row.words_lost);
      EXPECT_EQ(b.stats.extra["commits_lost"], 1u);
      b.ctl().PowerCycle();
      EXPECT_NE(b.LiveWord(kWord), 0xAAAA);
      break;
    }
    case AqFaultCheck::kReadOnly: {
      const uint32_t word = row.word;
      add_faults();
      hold_nvm();
      const std::vector<uint16_t> before = b.Words(word - 1, 3, false);
      EXPECT_EQ(rig.Update(word, {0x1015}).desc.retval(), row.retval);
      EXPECT_EQ(rig.Update(word - 1, {1, 2, 3}).desc.retval(), row.retval);
      EXPECT_EQ(b.Words(word - 1, 3, false), before) << "a refused update landed";
      EXPECT_FALSE(q.WaitEvent(&event, 5000)) << "a refused update has no event";
      EXPECT_EQ(rig.Update(word + 1, {0x1234}).desc.retval(), 0);  // the word beside it is writable
      ASSERT_TRUE(q.WaitEvent(&event, 100000));
      EXPECT_EQ(event.retval(), 0);
      EXPECT_EQ(b.LiveWord(word + 1), 0x1234);
      EXPECT_FALSE(q.WaitEvent(&event, 10000));
      break;
    }
    case AqFaultCheck::kAfter: {
      hold_nvm();
      add_faults();
      const bool update = row.faults.at(0).at("opcode") == "0x0703";
      for (size_t i = 0; i < row.answers.size(); ++i) {
        int seen = kUnanswered;
        const uint32_t word = kWord + static_cast<uint32_t>(i);
        const uint16_t value = static_cast<uint16_t>(0xA500 + i);
        if (update) {
          ASSERT_EQ(rig.Update(word, {value}).desc.retval(), 0);
          if (q.WaitEvent(&event, 200000)) seen = event.retval();
          EXPECT_EQ(b.LiveWord(word) == value, seen <= 0) << "update " << i;
        } else {
          const Reply r = get_version(20000);
          if (r.done) seen = r.desc.retval();
        }
        EXPECT_EQ(seen, row.answers[i]) << "command " << i;
      }
      break;
    }
  }
}

// Every row of `model`, each on a fresh rig.
template <class Rig>
void RunAqFaultRows(const std::string &model) {
  size_t ran = 0;
  for (const AqFaultRow &row : AqFaultRows()) {
    if (row.model != model) continue;
    RunAqFaultRow<Rig>(row);
    ++ran;
  }
  EXPECT_GT(ran, 0u) << "no rows for " << model;
}

}  // namespace testsupport
