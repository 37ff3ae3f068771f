// The one fault table: what its parser takes and refuses, the command line's
// words turned into entries, and the write budget of the two power faults.
#include <set>

#include <gtest/gtest.h>

#include "sim/fault_table.h"
#include "tests/sim/sim_test_util.h"

namespace simtest {
namespace {

using nlohmann::json;

// The checks run over whatever the table holds, so a new kind is covered at once. The lines
// expected in the listing are spelled out instead, so changing a kind's arguments means changing
// them here too.
TEST(FaultTable, EveryKindIsListedOnceWithItsArgumentsAndWhereItActs) {
  std::set<std::string> seen;
  for (const sim::FaultKindInfo &info : sim::FaultKinds()) {
    EXPECT_TRUE(seen.insert(info.kind).second) << info.kind;
    EXPECT_NE(std::string(info.where), "") << info.kind;
    EXPECT_NE(std::string(info.meaning), "") << info.kind;
    // Words on the command line are matched by position, so nothing could tell which argument was
    // left out if an optional one came before a required one. The flag stays set once raised:
    // required, optional, required fails at the third.
    bool optional = false;
    for (const sim::FaultArgument &argument : info.arguments) {
      EXPECT_FALSE(optional && !argument.optional) << info.kind << ": a required argument after an optional one";
      optional = optional || argument.optional;
    }
  }
  const std::string listing = sim::FaultKindsListing();
  for (const char *line :
       {"power-loss WRITES", "lost-writes WRITES", "busy RESOURCE [COUNT [MS [RETVAL]]]", "readonly WORD",
        "alloc-fail NTH [any|pool|dma]", "swsm-busy MASK [COUNT]", "aq-error OPCODE RETVAL [COUNT [AFTER]]",
        "aq-hang OPCODE [AFTER]", "event-error OPCODE RETVAL [AFTER]", "no-event OPCODE [AFTER]"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
}

TEST(FaultTable, AKindMeansTheSameOnEveryModelThatTakesIt) {
  // The hold time of `busy` is "ms" on the admin-queue and the register models alike.
  for (const char *model : {"e810", "x710", "82599", "x540", "x550", "i350", "i210"}) {
    sim::FaultEntry entry;
    std::string error;
    // The resource is given as a string and the count as a JSON number; the parser has to take
    // both forms on each of these models.
    EXPECT_TRUE(sim::ParseFault({{"kind", "busy"}, {"resource", "0x20"}, {"count", 1000000}, {"ms", 30}}, model, &entry,
                                &error))
        << model << ": " << error;
    EXPECT_EQ(entry.Number("ms"), 30u) << model;
    for (const char *kind : {"power-loss", "lost-writes"}) {
      EXPECT_TRUE(sim::ParseFault({{"kind", kind}, {"writes", 4}}, model, &entry, &error)) << model << ": " << error;
    }
  }
}

TEST(FaultTable, EntriesAreRefusedByNameNeverIgnored) {
  struct Case {
    // Each row holds an entry, the model or place it is meant for, and a piece of the expected
    // message. The same key can be right for one model and wrong for another, as `retval` of
    // `busy` is for 82599.
    json entry;
    const char *where;
    const char *says;
    // clang-format off
  } cases[] = {
      {{{"kind", "readonly"}, {"word", "0x2F"}, {"wrod", 1}}, "i350", "unknown key \"wrod\""},
      {{{"kind", "short-map"}, {"count", 1}}, "function", "takes no arguments"},
      {{{"kind", "busy"}, {"resource", 1}, {"time_left", 30}}, "e810", "unknown key \"time_left\""},
      {{{"kind", "busy"}, {"resource", "0x20"}, {"retval", 12}}, "82599", "does not read \"retval\""},
      {{{"kind", "melt"}}, "e810", "unknown fault kind \"melt\""},
      {{{"kind", "aq-error"}, {"opcode", 1}, {"retval", 1}}, "i210", "i210 model does not take it"},
      {{{"kind", "power-loss"}}, "x540", "needs \"writes\""},
      {{{"kind", "power-loss"}, {"writes", -1}}, "x540", "\"writes\" must be a number"},
      {{{"kind", "power-loss"}, {"writes", 1e30}}, "x540", "\"writes\" must be a number"},
      {{{"kind", "power-loss"}, {"writes", "abc"}}, "x540", "\"writes\" must be a number"},
      {{{"kind", "alloc-fail"}, {"nth", 0}}, "firmware", "\"nth\" must be a number from 1"},
      {{{"kind", "alloc-fail"}, {"nth", 3}, {"memory", "stack"}}, "firmware", "one of any|pool|dma"},
      {{{"kind", "swsm-busy"}, {"mask", 4}}, "i350", "\"mask\" must be a number from 0 to 0x3"},
      {{{"opcode", 1}}, "e810", "needs a \"kind\""},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Entry and message start fresh for each row, so text left by an earlier refusal can't satisfy
    // the search below.
    sim::FaultEntry entry;
    std::string error;
    EXPECT_FALSE(sim::ParseFault(c.entry, c.where, &entry, &error)) << c.entry.dump();
    EXPECT_NE(error.find(c.says), std::string::npos) << c.entry.dump() << ": " << error;
  }
}

TEST(FaultTable, CommandLineWordsBecomeNamedKeys) {
  json entry;
  std::string error;
  // The three words fill resource, count and ms in order, and 0x20 becomes the number 32. RETVAL
  // was not given and gets no key.
  ASSERT_TRUE(sim::FaultFromWords("busy", {"0x20", "1000000", "30"}, &entry, &error)) << error;
  EXPECT_EQ(entry, json::parse(R"({"kind": "busy", "resource": 32, "count": 1000000, "ms": 30})"));
  ASSERT_TRUE(sim::FaultFromWords("alloc-fail", {"7"}, &entry, &error)) << error;
  // Comparing the whole object also shows that the keys of the previous `busy` entry are gone from
  // the reused variable. Unlike RETVAL above, the omitted memory word is filled in, as "any".
  EXPECT_EQ(entry, json::parse(R"({"kind": "alloc-fail", "nth": 7, "memory": "any"})"));
  ASSERT_TRUE(sim::FaultFromWords("locate-handle-error", {"pci-io", "1"}, &entry, &error)) << error;
  EXPECT_EQ(entry, json::parse(R"({"kind": "locate-handle-error", "protocol": "pci-io", "count": 1})"));
  ASSERT_TRUE(sim::FaultFromWords("aq-error", {"0x0701", "5", "1", "3"}, &entry, &error)) << error;
  // The opcode is stored as a plain number: 0x0701 is 7 * 256 + 1 = 1793.
  EXPECT_EQ(entry, json::parse(R"({"kind": "aq-error", "opcode": 1793, "retval": 5, "count": 1, "after": 3})"));
  for (const char *kind : {"aq-hang", "no-event"}) {
    ASSERT_TRUE(sim::FaultFromWords(kind, {"0x0701", "4"}, &entry, &error)) << error;
    EXPECT_EQ(entry, json({{"kind", kind}, {"opcode", 0x0701}, {"after", 4}}));
    // These kinds have no COUNT, so the second word is already AFTER and a third has no place to
    // go. With `aq-error` the same position would be read differently.
    EXPECT_FALSE(sim::FaultFromWords(kind, {"0x0701", "4", "1"}, &entry, &error)) << kind;
  }
  ASSERT_TRUE(sim::FaultFromWords("event-error", {"0x0703", "5", "2"}, &entry, &error)) << error;
  EXPECT_EQ(entry, json::parse(R"({"kind": "event-error", "opcode": 1795, "retval": 5, "after": 2})"));
  // Three refusals follow, each with its own message: a required word left out, a word too many,
  // and a word that is no number. The messages name the argument in capitals, as the listing does.
  EXPECT_FALSE(sim::FaultFromWords("readonly", {}, &entry, &error));
  EXPECT_NE(error.find("missing WORD"), std::string::npos) << error;
  EXPECT_FALSE(sim::FaultFromWords("critical", {"1", "2"}, &entry, &error));
  EXPECT_NE(error.find("too many"), std::string::npos) << error;
  EXPECT_FALSE(sim::FaultFromWords("power-loss", {"many"}, &entry, &error));
  EXPECT_NE(error.find("WRITES \"many\" is not a number"), std::string::npos) << error;
}

TEST(FaultTable, NumbersReadAsDecimalOrHexadecimalOnly) {
  // The refused values mark the edges: 2.0 is whole but stored as floating point, "0x" has no
  // digits, "1 " has a trailing space, and 18446744073709551616 is 2^64, one more than uint64_t
  // can hold.
  struct Case {
    json value;
    bool ok;
    uint64_t number;
    // clang-format off
  } cases[] = {
      {json(12), true, 12},         {json("12"), true, 12},     {json("0x1F"), true, 31},
      {json(-1), false, 0},         {json(1e30), false, 0},     {json(2.0), false, 0},
      {json("abc"), false, 0},      {json("0x"), false, 0},     {json("1 "), false, 0},
      {json("18446744073709551616"), false, 0},                 {json(true), false, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    uint64_t number = 0;
    EXPECT_EQ(sim::JsonToNumber(c.value, &number), c.ok) << c.value.dump();
    // The number is compared only after a success; the test sets no rule for what a refused value
    // leaves in the output.
    if (c.ok) EXPECT_EQ(number, c.number) << c.value.dump();
  }
  std::string error;
  uint64_t number = 0;
  EXPECT_FALSE(sim::ReadJsonNumber(json(9), "sr_bank", 0, 1, &number, &error));
  // The full text is compared here: the key in quotes, the upper bound in hexadecimal, and the
  // offending value as it was given.
  EXPECT_EQ(error, "\"sr_bank\" must be a number from 0 to 0x1, not 9");
}

// The first N writes reach the NVM under both faults; the next one is where
// they part: lost-writes keeps answering, power-loss stops the controller
// until a power cycle, and says so across runs through its marker file.
TEST(FaultTable, PowerLossAndLostWritesPartAtTheWriteAfterTheBudget) {
  ScratchDir scratch;
  const std::filesystem::path marker = scratch.path() / "nvm.bin.off";
  sim::NvmWriteBudget lost, power;
  lost.SetLostWrites(2);
  power.SetPowerLoss(2);
  power.Attach(marker);
  // With a budget of 2, calls one and two return true, three and four false. Using up the budget
  // loses nothing yet, so writes_lost() turns true only once a third write has been counted.
  for (sim::NvmWriteBudget *budget : {&lost, &power}) {
    EXPECT_TRUE(budget->CountWrite());
    EXPECT_TRUE(budget->CountWrite());
    EXPECT_FALSE(budget->writes_lost());
    EXPECT_FALSE(budget->CountWrite());
    EXPECT_FALSE(budget->CountWrite());
    EXPECT_TRUE(budget->writes_lost());
  }
  // CountWrite() answered alike for both faults, so a caller has to ask stopped() to tell them
  // apart.
  EXPECT_FALSE(lost.stopped());
  EXPECT_TRUE(power.stopped());
  power.ClearFaults();
  EXPECT_TRUE(power.stopped()) << "clearing the fault brings no power";
  // Saving comes after the fault is cleared, so what reaches the marker is the stopped state
  // itself and not the fault that caused it.
  power.Save();
  // A new object stands in for the next run. It is given no fault, so it can learn that the
  // controller is off only from the marker.
  sim::NvmWriteBudget next_run;
  next_run.Attach(marker);
  EXPECT_TRUE(next_run.stopped());
  next_run.PowerCycle();
  EXPECT_FALSE(next_run.stopped());
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The power cycle ends the stop and removes the marker, and with no fault set on this object
  // writes count as reaching the NVM again.
  EXPECT_TRUE(next_run.CountWrite());
}

}  // namespace
}  // namespace simtest
