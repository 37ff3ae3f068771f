// The 10-gigabit rows: a two-port 82599 (a serial EEPROM without a commit),
// a two-port X540 (a shadow RAM committed to its flash) and a two-port X550
// (host-interface firmware, with the VPD capability bit), each with a
// 4096-word NVM; and two variants, the X540 of revision 0 and the X550 in
// flash mode 0. The MAC order bit and the dual-controller boards are in
// tengig_boards_test.cpp.
#include <gtest/gtest.h>

#include "sim/models/tengig/tengig_nvm.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

namespace tengig = sim::tengig;
using nlohmann::json;

constexpr uint32_t kNvmWords = 4096;
using testsupport::kVpdImageWords;
constexpr uint32_t kX550CapabilityWord = 0x118;

// A board of the row: the controller, and what sets a variant apart (the
// X540's revision 0 with its second commit, the X550 in flash mode 0).
struct Board {
  uint16_t device;
  uint8_t revision = 1;
  bool flash_mode_zero = false;
  bool second_commit = false;
};

json BoardMachine(const Board &board, uint32_t controllers, const json &faults) {
  testsupport::ControllerLayout layout;
  layout.model = board.device == 0x10FB ? "82599" : board.device == 0x1528 ? "x540" : "x550";
  layout.device = board.device;
  layout.subsystem = board.device == 0x10FB ? 0x0003 : 0x0001;  // branded 82599, X540 and X550 adapters
  layout.revision = board.revision;
  layout.ports = 2;
  layout.extra = {{"nvm_size_code", 6}};
  if (board.flash_mode_zero) layout.extra["flash_mode_zero"] = true;
  // The second commit is the board's own: EEC bit 25 reads set on every run.
  if (board.second_commit) layout.faults.push_back({{"kind", "second-commit"}});
  return testsupport::ControllersMachine(layout, controllers, ControllerMac, faults);
}

template <uint16_t kDevice>
json Machine(uint32_t controllers, const json &faults) {
  return BoardMachine({kDevice}, controllers, faults);
}

json X540RevisionZeroMachine(uint32_t controllers, const json &faults) {
  return BoardMachine({0x1528, 0, false, true}, controllers, faults);
}

json X550FlashModeZeroMachine(uint32_t controllers, const json &faults) {
  return BoardMachine({0x1563, 1, true, false}, controllers, faults);
}

// Where NIC types 6 and 1 keep their VPD; the X550 keeps it where word 0x2F
// points.
uint32_t VpdArea82599(const std::vector<uint16_t> &) { return 0x248; }
uint32_t VpdAreaX540(const std::vector<uint16_t> &) { return 0x700; }
uint32_t VpdAreaX550(const std::vector<uint16_t> &nvm) { return nvm.at(tengig::kWordVpdPointer); }

bool GenericValid(const std::vector<uint16_t> &nvm) {
  return tengig::ChecksumValid(tengig::ChecksumRule::kGeneric, nvm.data(), static_cast<uint32_t>(nvm.size()));
}
bool X540Valid(const std::vector<uint16_t> &nvm) {
  return tengig::ChecksumValid(tengig::ChecksumRule::kX540, nvm.data(), static_cast<uint32_t>(nvm.size()));
}
bool X550Valid(const std::vector<uint16_t> &nvm) {
  return tengig::ChecksumValid(tengig::ChecksumRule::kX550, nvm.data(), static_cast<uint32_t>(nvm.size()));
}
bool X550CapabilitySet(const std::vector<uint16_t> &nvm) { return (nvm.at(kX550CapabilityWord) & 0x1) != 0; }

// A readonly fault only shows on a word the new image changes: the second
// word of the part number ("OLD-PN" becomes "NEW-PN").
json ReadOnlyPartNumberWord(uint32_t vpd) { return json::array({{{"kind", "readonly"}, {"word", vpd + 0x12}}}); }

// Faults that keep the X540's committed image: EEWR or the commit never
// done, a power loss in the middle of the word writes, a word the shadow RAM
// ignores.
std::vector<json> X540WriteFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "hang"}, {"register", "0x10018"}}}),
      json::array({{{"kind", "hang"}, {"register", "0x10010"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      ReadOnlyPartNumberWord(0x700),
  };
}

// The X550's firmware: a command that never completes, a refused write, a
// write without a reply header, a power loss, a word it refuses.
std::vector<json> X550WriteFaults(const std::vector<uint16_t> &nvm) {
  return {
      json::array({{{"kind", "hang"}, {"register", "0x15F00"}}}),
      json::array({{{"kind", "fw-status"}, {"command", "0x33"}, {"status", 0}}}),
      json::array({{{"kind", "no-reply-header"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      ReadOnlyPartNumberWord(VpdAreaX550(nvm)),
  };
}

// The 82599's EEPROM keeps each word as it goes: these cut a write short.
std::vector<json> EepromInterruptingFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      json::array({{{"kind", "eeprom-busy"}}}),
      ReadOnlyPartNumberWord(0x248),
  };
}

// Every NVM access went under the EEPROM semaphore bit, the 97 image words
// in one hold of it, and the run gave every semaphore back.
void CheckSemaphores(const json &c) {
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("nvm_accesses_unheld", 0), 0);
  EXPECT_EQ(extra.value("nvm_hold_most_writes", 0), kVpdImageWords);
  EXPECT_EQ(extra.value("swfw_sync_left", -1), 0);
  EXPECT_EQ(extra.value("swsm_left", -1), 0);
}

// Every EEPROM word went bit by bit over the wire, each WRITE after its own
// WREN: EEWR was never used, nothing committed, and reads went through EERD.
void Check82599Stats(const json &c) {
  CheckSemaphores(c);
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("eewr_writes", 0), 0);
  EXPECT_EQ(extra.value("commits", 0), 0);
  EXPECT_GT(extra.value("eerd_reads", 0), 0);
  EXPECT_EQ(extra.value("spi_write_cycles", 0), 99);
  EXPECT_EQ(extra.value("spi_wren", 0), 99);
  EXPECT_EQ(extra.value("spi_writes_ignored", 0), 0);
}

// Every word through EEWR and one commit for the write.
void CheckX540Stats(const json &c) {
  CheckSemaphores(c);
  EXPECT_EQ(c["extra"].value("eewr_writes", 0), 99);
  EXPECT_EQ(c["extra"].value("commits", 0), 1);
}

// A revision-0 X540 whose EEC shows the second sector valid takes the
// commit twice.
void CheckX540RevisionZeroStats(const json &c) {
  CheckSemaphores(c);
  EXPECT_EQ(c["extra"].value("eewr_writes", 0), 99);
  EXPECT_EQ(c["extra"].value("commits", 0), 2);
}

// One write command per word (the pointer, the capability word, the image
// and the checksum), one flash update; each command under its own hold of
// the management bit.
void CheckX550Stats(const json &c) {
  CheckSemaphores(c);
  const json &commands = c["admin_commands"];
  EXPECT_EQ(commands.value("0x33", 0), 100);
  EXPECT_EQ(commands.value("0x36", 0), 1);
  EXPECT_EQ(c["extra"].value("commits", 0), 1);
  int total = 0;
  for (const auto &[name, count] : commands.items()) total += count.get<int>();
  EXPECT_EQ(c["extra"].value("swfw_holds_0x400", 0), total);
}

Family Row(const char *name, json (*machine)(uint32_t, const json &), uint32_t (*area)(const std::vector<uint16_t> &),
           uint32_t version_word, bool (*valid)(const std::vector<uint16_t> &)) {
  Family f;
  f.name = name;
  f.ports = 2;
  f.machine = machine;
  f.mac = "001B21AB0010";
  f.nvm_words = kNvmWords;
  f.vpd_area = area;
  f.vpd_pointer_word = static_cast<int>(tengig::kWordVpdPointer);
  f.version_word = version_word;
  f.etrack_high_word = 0x2E;
  f.etrack_low_word = 0x2D;
  f.checksum_valid = valid;
  f.words_written = 99;  // the pointer, 97 image words and the checksum
  return f;
}

Family K82599() {
  Family f = Row("K82599", Machine<0x10FB>, VpdArea82599, 0x29, GenericValid);
  f.write_faults = [](const std::vector<uint16_t> &) {
    return std::vector<json>{json::array({{{"kind", "eeprom-busy"}}})};
  };
  f.interrupting_faults = EepromInterruptingFaults;
  f.check_write_stats = Check82599Stats;
  f.proven = true;
  return f;
}

Family X540() {
  Family f = Row("X540", Machine<0x1528>, VpdAreaX540, 0x18, X540Valid);
  f.flash_cells = true;
  f.write_faults = X540WriteFaults;
  f.check_write_stats = CheckX540Stats;
  f.proven = true;
  f.allocations_proven = true;
  return f;
}

Family X550() {
  Family f = Row("X550", Machine<0x1563>, VpdAreaX550, 0x18, X550Valid);
  f.flash_cells = true;
  f.pointer_kept_on_clear = true;
  f.words_written = 100;  // and the capability word, on the first write
  f.write_faults = X550WriteFaults;
  f.check_write_stats = CheckX550Stats;
  f.capability_set = X550CapabilitySet;
  f.capability_word = static_cast<int>(kX550CapabilityWord);
  f.capability_notice = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";
  f.proven = true;
  return f;
}

// The variants the default bench does not hold: the X540 of revision 0
// (its commit runs twice) and the X550 whose flash the firmware owns (flash
// mode 0: the commit is proven through the flash window).
Family X540RevisionZero() {
  Family f = X540();
  f.name = "X540Rev0";
  f.machine = X540RevisionZeroMachine;
  f.check_write_stats = CheckX540RevisionZeroStats;
  f.allocations_proven = false;
  return f;
}

Family X550FlashModeZero() {
  Family f = X550();
  f.name = "X550FlashMode0";
  f.machine = X550FlashModeZeroMachine;
  return f;
}

const bool tengig_registered = AddFamily(K82599()) && AddFamily(X540()) && AddFamily(X550()) &&
                               AddFamily(X540RevisionZero()) && AddFamily(X550FlashModeZero());

}  // namespace
}  // namespace e2e
