// The 1-gigabit rows: a four-port I350 (serial EEPROM, no commit) and an I210
// with flash (shadow RAM committed by the flash update).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sim/models/onegig/onegig_image.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

namespace onegig = sim::onegig;
using nlohmann::json;

// Where the boards keep the VPD area: the pointer word names it.
constexpr uint32_t kI350VpdArea = 0x1700;
constexpr uint32_t kI210VpdArea = 0x5F8;
constexpr uint32_t kI350EepromWords = 16384;
// Word 0x0A bit 12 enables the I210's VPD PCI capability.
constexpr uint16_t kI210VpdCapabilityBit = 1u << 12;

std::string OneGigMac(uint32_t controller) { return controller == 0 ? "A0369F100200" : "A0369F100300"; }

template <const char *kModel, uint16_t kDevice, uint32_t kPorts>
json Machine(uint32_t controllers, const json &faults) {
  testsupport::ControllerLayout layout;
  layout.model = kModel;
  layout.device = kDevice;
  layout.subsystem = 0x0001;
  layout.revision = 0x01;
  layout.ports = kPorts;
  return testsupport::ControllersMachine(layout, controllers, OneGigMac, faults);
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

bool I210CapabilitySet(const std::vector<uint16_t> &nvm) {
  return (nvm.at(onegig::kWordCapability) & kI210VpdCapabilityBit) != 0;
}

// Faults that stop every NVM write of the I350 before it starts: the firmware
// holding the NVM, the hardware semaphore stuck, no EECD grant, the EEPROM
// busy for ever, EERD reads that never complete.
std::vector<json> I350WriteFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "busy"}, {"resource", "0x10000"}}}),
      json::array({{{"kind", "swsm-busy"}, {"mask", 1}}}),
      json::array({{{"kind", "eec-grant-withheld"}}}),
      json::array({{{"kind", "eeprom-busy"}}}),
      json::array({{{"kind", "hang"}, {"register", "0x14"}}}),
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
// without the semaphore, and each write cycle runs out inside the page-write
// delay, so no status read finds the EEPROM busy.
void CheckI350Stats(const json &c) {
  const uint64_t words = c.value("nvm_words_written", uint64_t{0});
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("spi_wren", uint64_t{0}), words);
  EXPECT_EQ(extra.value("spi_write_cycles", uint64_t{0}), words);
  EXPECT_EQ(extra.value("spi_rdsr_busy", uint64_t{0}), 0u);
  EXPECT_EQ(extra.value("swfw_holds_0x1", uint64_t{0}), words);
  EXPECT_EQ(extra.value("nvm_accesses_unheld", uint64_t{0}), 0u);
}

// The I210 writes each word through SRWR under the NVM semaphore, and the
// flash takes the change in one update.
void CheckI210Stats(const json &c) {
  const json &extra = c["extra"];
  EXPECT_EQ(extra.value("nvm_accesses_unheld", uint64_t{0}), 0u);
  EXPECT_GE(extra.value("swfw_holds_0x1", uint64_t{0}), c.value("nvm_words_written", uint64_t{0}));
  EXPECT_EQ(extra.value("commits", uint64_t{0}), 1u);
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
  f.proven = true;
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
  f.capability_set = I210CapabilitySet;
  f.capability_word = static_cast<int>(onegig::kWordCapability);
  f.capability_notice = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";
  f.words_written = 1 + 1 + 0x61 + 1;  // pointer, capability word, image, checksum
  f.write_faults = I210WriteFaults;
  f.check_write_stats = CheckI210Stats;
  f.proven = true;
  f.allocations_proven = true;
  return f;
}

// The same boards with a register BAR that does not decode: the tool reaches
// the registers through the register window in configuration space, and the
// I210's flash (to prove its update) through the flash sequencer's
// registers. With a fault of its own a row holds two: the dead BAR and the
// power or write fault.
template <const char *kModel, uint16_t kDevice, uint32_t kPorts>
json WindowMachine(uint32_t controllers, const json &faults) {
  json all = json::array({{{"kind", "register-bar-dead"}}});
  for (const json &fault : faults) all.push_back(fault);
  return Machine<kModel, kDevice, kPorts>(controllers, all);
}

// Through the window every register access is a pair of configuration
// cycles: the faults that keep a poll loop turning for virtual seconds (a
// hang, a semaphore stuck for ever) are left to the rows above, which run the
// same code; these rows keep the firmware's hold and the withheld grant.
std::vector<json> I350WindowWriteFaults(const std::vector<uint16_t> &) {
  return {
      json::array({{{"kind", "busy"}, {"resource", "0x10000"}}}),
      json::array({{{"kind", "eec-grant-withheld"}}}),
  };
}

std::vector<json> I210WindowWriteFaults(const std::vector<uint16_t> &) {
  return {json::array({{{"kind", "busy"}, {"resource", "0x10000"}}})};
}

Family I350Window() {
  Family f = I350();
  f.name = "I350Window";
  f.machine = WindowMachine<kI350, 0x1521, 4>;
  f.write_faults = I350WindowWriteFaults;
  f.proof_sampled = true;
  return f;
}

Family I210Window() {
  Family f = I210();
  f.name = "I210Window";
  f.machine = WindowMachine<kI210, 0x1533, 1>;
  f.write_faults = I210WindowWriteFaults;
  f.allocations_proven = false;
  return f;
}

const bool onegig_registered =
    AddFamily(I350()) && AddFamily(I210()) && AddFamily(I350Window()) && AddFamily(I210Window());

// Faults the I350's write outlasts: the firmware holding the NVM for a few
// polls, the EEPROM busy for a few status reads, the hardware semaphore
// taken for a few reads. The write succeeds and the image is whole.
TEST(I350PassingFaults, TheWriteOutlastsAShortHold) {
  // clang-format off
  const json faults[] = {
      json::array({{{"kind", "busy"}, {"resource", "0x10000"}, {"count", 3}}}),
      json::array({{{"kind", "eeprom-busy"}, {"count", 4}}}),
      json::array({{{"kind", "swsm-busy"}, {"mask", 1}, {"count", 3}}}),
  };
  // clang-format on
  testsupport::TestBench bench(Machine<kI350, 0x1521, 4>(1, json::array()));
  for (const json &fault : faults) {
    SCOPED_TRACE(fault.dump());
    bench.SetMachine(Machine<kI350, 0x1521, 4>(1, fault));
    const testsupport::ProcessResult w = bench.Run({"/NIC=1", "/PN=HOLD-PN", "/PCB=H01", "/SN=HOLD"});
    EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
    EXPECT_NE(AfterList(w.out).find("Updated new VPD structure for NIC1 to NIC4 of HOLD-PN\n"), std::string::npos)
        << w.out;
    bench.PowerCycleModels();
    const std::vector<uint16_t> nvm = bench.ModelWords(testsupport::Location(1), 0, kI350VpdArea + 0x61, true);
    EXPECT_TRUE(I350ChecksumValid(nvm));
    testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, kI350VpdArea, 0x61));
    EXPECT_TRUE(image.well_formed) << image.error;
    EXPECT_TRUE(image.checksum_ok);
    EXPECT_EQ(image.fields["SN"].substr(0, 4), "HOLD");
  }
}

// The 82576 and 82580 on the same serial-EEPROM board: the NAL opens and
// writes them (tests/onegig), but the tool types a NIC by its branding
// string and neither names a family the tool writes a VPD for. Every action
// is refused before anything is opened, and the EEPROMs stay as they were.
TEST(OlderOneGigBoards, EveryActionIsRefusedAndTheEepromsStayAsTheyWere) {
  std::vector<json> functions;
  for (const auto &[device, bus, ports] : {std::tuple<uint16_t, uint8_t, uint32_t>{0x10C9, 1, 2}, {0x150E, 2, 4}}) {
    testsupport::ControllerLayout layout;
    layout.model = "i350";
    layout.device = device;
    layout.subsystem = 0x0001;
    layout.revision = 0x01;
    layout.bus = bus;
    layout.ports = ports;
    layout.mac = bus == 1 ? "A0369F100200" : "A0369F100300";
    layout.extra = {{"eeprom_words", 1024}};
    functions.push_back(testsupport::ControllerFunctions(layout));
  }
  testsupport::TestBench bench(testsupport::Machine(functions));
  const std::vector<uint16_t> before[] = {bench.CommittedAfterPowerCycle(testsupport::Location(1), 1024),
                                          bench.CommittedAfterPowerCycle(testsupport::Location(2), 1024)};
  const std::string refused = "Error: NIC either not found or LAN not supported.\n\n";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"/NIC=1", "/PN=PN-1", "/PCB=A01", "/SN=S1"}, {"/NIC=3", "/C"}, {"/NIC=6", "/D"}}) {
    SCOPED_TRACE(args[0]);
    const testsupport::ProcessResult r = bench.Run(args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    const size_t banner_end = r.out.find("\n\n") + 2;
    EXPECT_EQ(r.out.substr(banner_end, refused.size()), refused) << r.out;
    // Both boards are listed by their own branding.
    EXPECT_NE(r.out.find(" 1   1 00 00  8086-10C9  Razod(R) 82576 Gigabit Network Connection\n"), std::string::npos);
    EXPECT_NE(r.out.find(" 6   2 00 03  8086-150E  Razod(R) 82580 Gigabit Network Connection\n"), std::string::npos);
    for (uint8_t bus : {1, 2})
      EXPECT_EQ(bench.ControllerStats(testsupport::Location(bus)).value("nvm_words_written", uint64_t{0}), 0u);
  }
  for (uint8_t bus : {1, 2})
    EXPECT_EQ(bench.CommittedAfterPowerCycle(testsupport::Location(bus), 1024), before[bus - 1]) << int(bus);
  EXPECT_FALSE(std::filesystem::exists(bench.work() / "VPDInfo.txt"));
  EXPECT_FALSE(std::filesystem::exists(bench.work() / "VPDbin.bin"));
}

// One bench with a four-port I350, an I210 and an E810: a write to each
// 1-gigabit controller gives back everything it took, touches only its own
// controller and shows the family's access pattern in its statistics.
TEST(MixedOneGigBench, EachWriteTouchesOnlyItsControllerAndGivesEverythingBack) {
  struct Target {
    uint8_t bus;
    uint32_t nic;
    void (*check)(const json &);
  };
  std::vector<json> functions;
  const auto add = [&](const char *model, uint16_t device, uint16_t subsystem, uint8_t bus, uint32_t ports,
                       const char *mac, json extra) {
    testsupport::ControllerLayout layout;
    layout.model = model;
    layout.device = device;
    layout.subsystem = subsystem;
    layout.revision = 0x01;
    layout.bus = bus;
    layout.ports = ports;
    layout.mac = mac;
    layout.extra = std::move(extra);
    functions.push_back(testsupport::ControllerFunctions(layout));
  };
  add("i350", 0x1521, 0x0001, 1, 4, "A0369F100200", json::object());
  add("i210", 0x1533, 0x0001, 2, 1, "A0369F100300", json::object());
  add("e810", 0x1592, 0x0002, 3, 2, "001B21AB0010", {{"flash_size", "0x200000"}});
  testsupport::TestBench bench(testsupport::Machine(functions));

  for (const Target &target : {Target{1, 1, CheckI350Stats}, Target{2, 5, CheckI210Stats}}) {
    SCOPED_TRACE("bus " + std::to_string(target.bus));
    const testsupport::ProcessResult w =
        bench.Run({"/NIC=" + std::to_string(target.nic), "/PN=MIXED", "/PCB=M01", "/SN=MIX"});
    EXPECT_EQ(w.exit_code, 0) << w.out << w.err;
    EXPECT_NE(AfterList(w.out).find("Updated new VPD structure"), std::string::npos) << w.out;
    const json stats = bench.Stats();
    EXPECT_EQ(stats.at("leaks"), json::array());
    EXPECT_EQ(stats.at("dma_faults"), 0);
    for (uint8_t bus = 1; bus <= 3; ++bus) {
      const json c = bench.ControllerStats(testsupport::Location(bus));
      if (bus == target.bus) {
        target.check(c);
      } else {
        EXPECT_EQ(c.value("nvm_words_written", uint64_t{0}), 0u) << "bus " << int(bus);
      }
    }
  }
}

}  // namespace
}  // namespace e2e
