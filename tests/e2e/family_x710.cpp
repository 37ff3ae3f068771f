// The X710-family rows: a four-port X710 and a two-port XXV710, and a blank
// X710 (a shadow-RAM bank with its MAC chain in the flash, no firmware image)
// that the family programs itself: words through the shadow-RAM registers,
// the checksum into its flash sector, reads through the BAR-0 flash window.
#include <gtest/gtest.h>

#include "sim/models/common/aq_nvm.h"
#include "sim/models/x710/x710_factory_image.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"

namespace e2e {
namespace {

namespace x710 = sim::x710;

template <uint16_t kDevice, uint32_t kPorts, bool kBlank = false>
nlohmann::json Machine(uint32_t controllers, const nlohmann::json &faults) {
  testsupport::ControllerLayout layout;
  layout.model = "x710";
  layout.device = kDevice;
  layout.subsystem = 0x0001;
  layout.revision = 0x02;
  layout.ports = kPorts;
  if (kBlank) layout.extra = {{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x148"}}}};
  return testsupport::ControllersMachine(layout, controllers, ControllerMac, faults);
}

uint32_t X710VpdArea(const std::vector<uint16_t> &) { return x710::factory::kVpdPointer; }

bool X710ChecksumValid(const std::vector<uint16_t> &nvm) {
  return sim::aq::VerifySrChecksum(nvm.data(), static_cast<uint32_t>(nvm.size())) == sim::aq::kChecksumTarget;
}

bool X710CapabilitySet(const std::vector<uint16_t> &nvm) {
  return (nvm.at(x710::factory::kCapabilityPointer + 0xE7u) & 1) != 0;
}

// A refused update, a command that never completes, an update whose
// completion never comes, the NVM lock held past the limit, a firmware in
// critical error for good, another agent on the Tools queue, a firmware API
// the family does not speak, a read-only word inside the image, and the power
// lost in the middle of the image, at its last word and at the checksum word
// (a write whose commit the firmware acknowledges but never carries out).
std::vector<nlohmann::json> X710WriteFaults(const std::vector<uint16_t> &) {
  using nlohmann::json;
  return {
      json::array({{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 5}}}),
      json::array({{{"kind", "aq-hang"}, {"opcode", "0x0703"}}}),
      json::array({{{"kind", "no-event"}, {"opcode", "0x0703"}}}),
      json::array({{{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}}}),
      json::array({{{"kind", "busy"}, {"resource", 1}, {"ms", 600000}}}),
      json::array({{{"kind", "critical"}}}),
      json::array({{{"kind", "foreign-tools-queue"}}}),
      json::array({{{"kind", "api-version"}, {"major", 2}, {"minor", 0}}}),
      json::array({{{"kind", "readonly"}, {"word", "0x41B"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 97}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 98}}}),
  };
}

// One NVM lock per access frame; one update command each for the pointer,
// the capability word (the first write sets its bit) and the 97 image words,
// and one for the checksum that commits them.
void X710CheckWriteStats(const nlohmann::json &c) {
  EXPECT_EQ(c["admin_commands"]["0x0703"], 4);
  EXPECT_EQ(c["extra"]["commits"], 1);
  // Each of the two opens releases the lock once more than it takes it.
  EXPECT_EQ(c["admin_commands"]["0x0008"].get<int>() + 2, c["admin_commands"]["0x0009"].get<int>());
}

// On the blank road a write commits as a whole too: the power lost before the
// first word, in the middle of the image (the shadow RAM only: the flash never
// saw it), at the first erase of the new bank and in the middle of programming
// it, or an erase of the new bank that never ends, each leave the old bank
// valid and alone.
std::vector<nlohmann::json> BlankWriteFaults(const std::vector<uint16_t> &) {
  using nlohmann::json;
  std::vector<json> faults;
  for (int writes : {0, 40, 99, 5000}) faults.push_back(json::array({{{"kind", "power-loss"}, {"writes", writes}}}));
  faults.push_back(json::array({{{"kind", "erase-fails"}}}));
  return faults;
}

// No firmware: no admin command at all; the words go into the volatile shadow
// RAM through its registers, and the commit programs a whole new bank (its 16
// sectors erased) beside the old one.
void CheckBlankWriteStats(const nlohmann::json &c) {
  EXPECT_EQ(c.value("admin_commands", nlohmann::json::object()).size(), 0u) << c.dump();
  EXPECT_EQ(c["extra"]["flash_sectors_erased"], 16);
  EXPECT_GT(c["extra"]["flash_bytes_programmed"].get<uint64_t>(), 4096u);
  EXPECT_LE(c["extra"]["flash_bytes_programmed"].get<uint64_t>(), 0x10001u);
  EXPECT_EQ(c["extra"]["srctl_writes"], 100);
}

Family X710(const char *name, uint32_t ports, nlohmann::json (*machine)(uint32_t, const nlohmann::json &)) {
  Family f;
  f.name = name;
  f.ports = ports;
  f.machine = machine;
  f.mac = "001B21AB0010";
  f.nvm_words = sim::aq::kSrWords;
  f.vpd_area = X710VpdArea;
  f.vpd_pointer_word = 0x2F;
  f.version_word = 0x18;
  f.etrack_high_word = 0x2E;
  f.etrack_low_word = 0x2D;
  f.checksum_valid = X710ChecksumValid;
  f.words_written = 100;  // the pointer, 97 image words, the capability word and the checksum
  f.write_faults = X710WriteFaults;
  f.check_write_stats = X710CheckWriteStats;
  f.capability_set = X710CapabilitySet;
  f.capability_word = static_cast<int>(x710::factory::kCapabilityPointer + 0xE7u);
  f.capability_notice = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";
  f.proven = true;
  f.allocations_proven = true;
  return f;
}

Family X710Blank() {
  Family f = X710("X710Blank", 2, Machine<0x1572, 2, true>);
  f.words_written = 100;  // through the shadow-RAM registers, the checksum too once the flash holds it
  f.write_faults = BlankWriteFaults;
  f.check_write_stats = CheckBlankWriteStats;
  return f;
}

const bool x710_registered = AddFamily(X710("X710", 4, Machine<0x1572, 4>)) &&
                             AddFamily(X710("XXV710", 2, Machine<0x158B, 2>)) && AddFamily(X710Blank());

}  // namespace
}  // namespace e2e
