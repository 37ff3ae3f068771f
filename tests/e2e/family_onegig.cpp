// The 1-gigabit rows: a four-port I350 (serial EEPROM, no commit) and an I210
// with flash (shadow RAM committed by the flash update).
#include <gtest/gtest.h>

#include "sim/models/onegig_image.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

namespace onegig = sim::onegig;
using nlohmann::json;

// Where the boards keep the VPD area: the pointer word names it.
constexpr uint32_t kI350VpdArea = 0x1700;
constexpr uint32_t kI210VpdArea = 0x5F8;
constexpr uint32_t kI350EepromWords = 16384;

template <const char *kModel, uint16_t kDevice, uint32_t kPorts>
json Machine(uint32_t controllers, const json &faults) {
  std::vector<json> functions;
  for (uint32_t c = 0; c < controllers; ++c) {
    testsupport::ControllerSpec spec;
    spec.model = kModel;
    spec.device = kDevice;
    spec.subsystem = 0x0001;
    spec.revision = 0x01;
    spec.bus = static_cast<uint8_t>(1 + c);
    spec.ports = kPorts;
    spec.mac = c == 0 ? "A0369F100200" : "A0369F100300";
    if (c == 0) spec.faults = faults;
    functions.push_back(testsupport::ControllerFunctions(spec));
  }
  return testsupport::Machine(functions);
}

constexpr char kI350[] = "i350";
constexpr char kI210[] = "i210";

uint32_t I350VpdArea(const std::vector<uint16_t> &) { return kI350VpdArea; }
uint32_t I210VpdArea(const std::vector<uint16_t> &) { return kI210VpdArea; }

bool I350ChecksumValid(const std::vector<uint16_t> &nvm) {
  for (uint32_t start : onegig::kI350Sections)
    if (!onegig::SectionValid(nvm.data(), start)) return false;
  return true;
}

bool I210ChecksumValid(const std::vector<uint16_t> &nvm) { return onegig::SectionValid(nvm.data(), 0); }

// Faults that stop every NVM write of the I350 before it starts: the firmware
// holding the NVM, the hardware semaphore stuck, no EECD grant, the EEPROM
// busy for ever.
std::vector<json> I350WriteFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "busy"}, {"resource", "0x10000"}}}),
      json::array({{{"kind", "swsm-busy"}, {"mask", 1}}}),
      json::array({{{"kind", "no-grant"}}}),
      json::array({{{"kind", "eeprom-busy"}}}),
  };
}

// The I210's flash keeps the previous VPD whatever stops the write: the
// semaphores, a shadow-RAM write or read that never completes, the flash
// update that never completes, a power loss among the word writes.
std::vector<json> I210WriteFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "busy"}, {"resource", "0x10000"}}}),
      json::array({{{"kind", "swsm-busy"}, {"mask", 1}}}),
      json::array({{{"kind", "hang"}, {"register", "0x12018"}}}),
      json::array({{{"kind", "hang"}, {"register", "0x14"}}}),
      json::array({{{"kind", "hang"}, {"register", "0x10"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
  };
}

// Faults that cut an I350 write short after some words went in (a power
// loss, a word of the part number the EEPROM ignores): the EEPROM has no
// commit, so the next run has to repair the image.
std::vector<json> I350InterruptingFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      json::array({{{"kind", "readonly"}, {"word", kI350VpdArea + 0x12}}}),
  };
}

// The I350 writes each word as one SPI page write after its own WREN, in a
// frame of its own under the NVM semaphore; nothing reaches the EEPROM
// without the semaphore.
void CheckI350Stats(const json &c) {
  const uint64_t words = c.value("nvm_words_written", uint64_t{0});
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("spi_wren", uint64_t{0}), words);
  EXPECT_EQ(extra.value("spi_write_cycles", uint64_t{0}), words);
  EXPECT_EQ(extra.value("swfw_holds_0x1", uint64_t{0}), words);
  EXPECT_EQ(extra.value("nvm_accesses_unheld", uint64_t{0}), 0u);
}

// The I210 writes each word through SRWR under the NVM semaphore, and the
// flash takes the change in one update.
void CheckI210Stats(const json &c) {
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("nvm_accesses_unheld", uint64_t{0}), 0u);
  EXPECT_GE(extra.value("swfw_holds_0x1", uint64_t{0}), c.value("nvm_words_written", uint64_t{0}));
  EXPECT_EQ(extra.value("flash_updates", uint64_t{0}), 1u);
}

Family I350() {
  Family f;
  f.name = "I350";
  f.ports = 4;
  f.machine = Machine<kI350, 0x1521, 4>;
  f.mac = "A0369F100200";
  f.nvm_words = kI350EepromWords;
  f.vpd_area = I350VpdArea;
  f.vpd_pointer_word = static_cast<int>(onegig::kWordVpdPointer);
  f.version_word = onegig::kWordVersion;
  f.etrack_high_word = onegig::kWordEtrackHigh;
  f.etrack_low_word = onegig::kWordEtrackLow;
  f.checksum_valid = I350ChecksumValid;
  f.words_written = 1 + 0x61 + 4;  // pointer, image, one checksum word per LAN section
  f.write_faults = I350WriteFaults;
  f.interrupting_faults = I350InterruptingFaults;
  f.check_write_stats = CheckI350Stats;
  return f;
}

Family I210() {
  Family f;
  f.name = "I210";
  f.ports = 1;
  f.machine = Machine<kI210, 0x1533, 1>;
  f.mac = "A0369F100200";
  f.nvm_words = onegig::kI210ShadowWords;
  f.vpd_area = I210VpdArea;
  f.vpd_pointer_word = static_cast<int>(onegig::kWordVpdPointer);
  f.version_word = onegig::kWordVersion;
  f.etrack_high_word = onegig::kWordEtrackHigh;
  f.etrack_low_word = onegig::kWordEtrackLow;
  f.checksum_valid = I210ChecksumValid;
  f.capability_notice = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";
  f.words_written = 1 + 1 + 0x61 + 1;  // pointer, capability word, image, checksum
  f.write_faults = I210WriteFaults;
  f.check_write_stats = CheckI210Stats;
  return f;
}

const bool registered = AddFamily(I350()) && AddFamily(I210());

}  // namespace
}  // namespace e2e
