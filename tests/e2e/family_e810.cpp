// The E810 rows: a two-port controller on each Tools-queue transport (PCI
// revision 0: the Tools ring; 2: the CSR mailbox).
#include <gtest/gtest.h>

#include "sim/models/e810/e810_factory_image.h"
#include "sim/models/e810/e810_nvm.h"
#include "tests/e2e/family.h"
#include "tests/support/bench.h"
#include "tests/support/vpd_decode.h"

namespace e2e {
namespace {

namespace e810 = sim::e810;

template <uint8_t kRevision>
nlohmann::json Machine(uint32_t controllers, const nlohmann::json &faults) {
  testsupport::ControllerLayout layout;
  layout.model = "e810";
  layout.device = 0x1592;
  layout.subsystem = 0x0002;
  layout.revision = kRevision;
  layout.ports = 2;
  layout.extra = {{"flash_size", "0x200000"}};
  return testsupport::ControllersMachine(layout, controllers, ControllerMac, faults);
}

uint32_t VpdArea(const std::vector<uint16_t> &nvm) {
  return e810::FindPfaTlv(nvm.data(), static_cast<uint32_t>(nvm.size()), e810::factory::kTlvVpd).data();
}

bool ChecksumValid(const std::vector<uint16_t> &nvm) {
  return e810::VerifySrChecksum(nvm.data(), static_cast<uint32_t>(nvm.size())) == e810::kChecksumTarget;
}

// A failing command, a resource that stays busy, a command that never
// completes and a power loss in the middle of the 97 word writes; and a
// commit that fails for good: write activate fails (its completion carries an
// error on the ring, the command is refused in the CSR mailbox) and so does
// the fallback's rewrite of the MAC block's first word.
std::vector<nlohmann::json> WriteFaults(const std::vector<uint16_t> &nvm, const char *activate_fault) {
  using nlohmann::json;
  const uint32_t mac_block =
      e810::FindPfaTlv(nvm.data(), static_cast<uint32_t>(nvm.size()), e810::factory::kTlvMac).data();
  return {
      json::array({{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}}),
      json::array({{{"kind", activate_fault}, {"opcode", "0x0707"}, {"retval", 5}},
                   {{"kind", "readonly"}, {"word", mac_block}}}),
      json::array({{{"kind", "busy"}, {"resource", 1}}}),
      json::array({{{"kind", "aq-hang"}, {"opcode", "0x0703"}}}),
      json::array({{{"kind", "power-loss"}, {"writes", 40}}}),
  };
}

std::vector<nlohmann::json> RingWriteFaults(const std::vector<uint16_t> &nvm) {
  return WriteFaults(nvm, "event-error");
}

std::vector<nlohmann::json> CsrWriteFaults(const std::vector<uint16_t> &nvm) { return WriteFaults(nvm, "aq-error"); }

// One commit, which takes no more words into the flash than the image, the
// pointer and the checksum; every NVM request given back.
void CheckWriteStats(const nlohmann::json &c) {
  EXPECT_EQ(c["admin_commands"].value("0x0707", 0), 1);
  EXPECT_LE(c.value("nvm_words_committed", uint64_t{0}), uint64_t{testsupport::kVpdImageWords + 2});
  EXPECT_EQ(c["admin_commands"].value("0x0008", 0), c["admin_commands"].value("0x0009", 0));
}

Family E810(const char *name, nlohmann::json (*machine)(uint32_t, const nlohmann::json &),
            std::vector<nlohmann::json> (*faults)(const std::vector<uint16_t> &)) {
  Family f;
  f.name = name;
  f.ports = 2;
  f.machine = machine;
  f.mac = "001B21AB0010";
  f.nvm_words = e810::kSrWords;
  f.vpd_area = VpdArea;
  f.vpd_pointer_word = static_cast<int>(e810::kWordVpdPointer);
  f.version_word = 0x18;
  f.etrack_high_word = 0x2E;
  f.etrack_low_word = 0x2D;
  f.checksum_valid = ChecksumValid;
  f.words_written = 99;
  f.write_faults = faults;
  f.check_write_stats = CheckWriteStats;
  f.proven = true;
  f.allocations_proven = true;
  return f;
}

const bool e810_registered =
    AddFamily(E810("E810Ring", Machine<0>, RingWriteFaults)) && AddFamily(E810("E810Csr", Machine<2>, CsrWriteFaults));

}  // namespace
}  // namespace e2e
