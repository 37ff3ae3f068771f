// The 10-gigabit rows: a two-port 82599 (a serial EEPROM without a commit)
// and a two-port X540 (a shadow RAM committed to its flash), each with a
// 4096-word NVM. Both MAC-order settings are in the device tests.
#include <gtest/gtest.h>

#include "sim/models/tengig_nvm.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

namespace tengig = sim::tengig;

constexpr uint32_t kNvmWords = 4096;

template <uint16_t kDevice>
nlohmann::json Machine(uint32_t controllers, const nlohmann::json &faults) {
  std::vector<nlohmann::json> functions;
  for (uint32_t c = 0; c < controllers; ++c) {
    testsupport::ControllerSpec spec;
    spec.model = kDevice == 0x10FB ? "82599" : "x540";
    spec.device = kDevice;
    spec.subsystem = kDevice == 0x10FB ? 0x0003 : 0x0001;  // branded X520-2 and X540
    spec.revision = 1;
    spec.bus = static_cast<uint8_t>(1 + c);
    spec.ports = 2;
    spec.mac = c == 0 ? "001B21AB0010" : "001B21AB0020";
    spec.extra = {{"nvm_size_code", 6}};
    if (c == 0) spec.faults = faults;
    functions.push_back(testsupport::ControllerFunctions(spec));
  }
  return testsupport::Machine(functions);
}

// Where NIC types 6 and 1 keep their VPD.
uint32_t VpdArea82599(const std::vector<uint16_t> &) { return 0x248; }
uint32_t VpdAreaX540(const std::vector<uint16_t> &) { return 0x700; }

bool GenericValid(const std::vector<uint16_t> &nvm) {
  return tengig::ChecksumValid(tengig::ChecksumRule::kGeneric, nvm.data(), static_cast<uint32_t>(nvm.size()));
}
bool X540Valid(const std::vector<uint16_t> &nvm) {
  return tengig::ChecksumValid(tengig::ChecksumRule::kX540, nvm.data(), static_cast<uint32_t>(nvm.size()));
}

// Faults that keep the X540's committed image: EEWR or the commit never
// done, a power loss in the middle of the word writes.
std::vector<nlohmann::json> X540WriteFaults(const std::vector<uint16_t> &) {
  using nlohmann::json;
  return {
      json::array({{{"kind", "hang"}, {"register", "0x10018"}}}),
      json::array({{{"kind", "hang"}, {"register", "0x10010"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
  };
}

// The 82599's EEPROM keeps each word as it goes: these cut a write short.
std::vector<nlohmann::json> EepromInterruptingFaults(const std::vector<uint16_t> &) {
  using nlohmann::json;
  return {
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      json::array({{{"kind", "eeprom-busy"}}}),
  };
}

// Every EEPROM word went bit by bit over the wire: EEWR was never used, and
// reads went through EERD.
void Check82599Stats(const nlohmann::json &c) {
  EXPECT_EQ(c["extra"].value("eewr_writes", 0), 0);
  EXPECT_GT(c["extra"].value("eerd_reads", 0), 0);
}

// Every word through EEWR and one commit for the write.
void CheckX540Stats(const nlohmann::json &c) {
  EXPECT_EQ(c["extra"].value("eewr_writes", 0), 99);
  EXPECT_EQ(c["extra"].value("commits", 0), 1);
}

Family Row(const char *name, nlohmann::json (*machine)(uint32_t, const nlohmann::json &),
           uint32_t (*area)(const std::vector<uint16_t> &), uint32_t version_word,
           bool (*valid)(const std::vector<uint16_t> &)) {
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
  f.words_written = 99;
  return f;
}

Family K82599() {
  Family f = Row("K82599", Machine<0x10FB>, VpdArea82599, 0x29, GenericValid);
  f.write_faults = [](const std::vector<uint16_t> &) {
    return std::vector<nlohmann::json>{nlohmann::json::array({{{"kind", "eeprom-busy"}}})};
  };
  f.interrupting_faults = EepromInterruptingFaults;
  f.check_write_stats = Check82599Stats;
  return f;
}

Family X540() {
  Family f = Row("X540", Machine<0x1528>, VpdAreaX540, 0x18, X540Valid);
  f.write_faults = X540WriteFaults;
  f.check_write_stats = CheckX540Stats;
  return f;
}

const bool registered = AddFamily(K82599()) && AddFamily(X540());

}  // namespace
}  // namespace e2e
