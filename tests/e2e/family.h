// A family row of the end-to-end VPD suite: how to make a bench of the
// family, and the NVM words the suite checks the tool's results against.
// How to add a family: see the top of vpd_actions_test.cpp.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct Family {
  std::string name;    // the test-name suffix: letters and digits only
  uint32_t ports = 1;  // functions (and NICs) of one controller
  // machine.json with `controllers` controllers of the family, controller c
  // on bus 1 + c with functions 0..ports-1; `faults` go on the first
  // controller's function 0. Keep the NVM small (a 2 MiB flash where the
  // model has a flash size).
  nlohmann::json (*machine)(uint32_t controllers, const nlohmann::json &faults) = nullptr;
  std::string mac;         // the first port's address as the VPD spells it; port i has it plus i
  uint32_t nvm_words = 0;  // words `tessaline-sim read` gives for the whole NVM
  // The word offset of the VPD area in a committed NVM image, by the
  // family's own layout (the model's code, not the tool's).
  uint32_t (*vpd_area)(const std::vector<uint16_t> &nvm) = nullptr;
  // The word the tool writes the VPD area's offset into (0xFFFF after a
  // clear), or -1 when the family has none.
  int vpd_pointer_word = -1;
  // A clear leaves the pointer word as it was (the VPD area stays where it
  // points) instead of setting it to 0xFFFF.
  bool pointer_kept_on_clear = false;
  // The words of the "V0" text: version (major in bits 15-12, minor in
  // bits 7-0), ETrack high, ETrack low.
  uint32_t version_word = 0, etrack_high_word = 0, etrack_low_word = 0;
  // The family's NVM checksum rule on a whole committed image (the model's code).
  bool (*checksum_valid)(const std::vector<uint16_t> &nvm) = nullptr;
  // NVM words one write of a VPD changes (the image, the pointer and the checksum).
  uint64_t words_written = 0;
  // Faults that make a write of a VPD fail; each must leave the committed
  // image as it was. Made from the committed image (for faults on a word).
  std::vector<nlohmann::json> (*write_faults)(const std::vector<uint16_t> &nvm) = nullptr;
  // Faults that cut a write short after some words went in, on a family
  // whose NVM has no commit (may be null): the write must fail, and the next
  // run without the fault must leave a complete image with valid checksums.
  std::vector<nlohmann::json> (*interrupting_faults)(const std::vector<uint16_t> &nvm) = nullptr;
  // Family checks on one controller's statistics after a write (may be null).
  void (*check_write_stats)(const nlohmann::json &controller) = nullptr;
  // On a family whose NVM carries a VPD capability bit (may be null): whether
  // the committed image has it set. The first write on a controller whose bit
  // is clear sets it and says `capability_notice` before its update message.
  bool (*capability_set)(const std::vector<uint16_t> &nvm) = nullptr;
  std::string capability_notice;
  // The word that holds that bit (-1: none).
  int capability_word = -1;
  // The NVM words are kept in a flash part that the stuck-cell faults
  // (`stuck-byte`, `stuck-bit`) reach, word w at bytes 2w (low) and 2w+1.
  bool flash_cells = false;
  // The word holding the NVM checksum (the first LAN section's on families
  // with one checksum per section).
  uint32_t checksum_word = 0x3F;
  // Opt-in to the proof table (proof_test.cpp), where every fault the
  // family's model can inject (a read-only word inside the image, a read-only
  // checksum word, `power-loss` and `lost-writes` at a sweep of points through
  // the image, the checksum and the commit) is tried against a write, and the
  // committed NVM after a power cycle judges the tool's answer. A family opts
  // in by setting this in its own row once
  //   tests_e2e --gtest_filter='Families/SuccessIsAProof.*/<row name>'
  // passes (with `f.interrupting_faults` set, a failed write is repaired by
  // the next run instead of keeping the previous VPD). TESSALINE_PROOF_ALL=1
  // in the environment runs the table on every row, opted in or not.
  bool proven = false;
  // A row that runs the same code as a row proven point by point (the same
  // board through another access path) takes one sampled point of each
  // fault in the proof table instead of the whole sweep.
  bool proof_sampled = false;
  // Opt-in to the sweep over the allocations of a write, each allocation
  // pattern once at its last place (allocation_fault_test.cpp: rows E810Ring,
  // X710, X540 and I210), where
  // each failed allocation must end in exit code 1 with "Memory allocation
  // failed" and the old VPD kept, or in a proven success. Set it in the row
  // once `tests_e2e --gtest_filter='*AllocationFaults*<row name>*'` passes.
  bool allocations_proven = false;
};

inline void PrintTo(const Family &family, std::ostream *os) { *os << family.name; }

// The VPD values the suite writes: the command line's, as given.
struct VpdValues {
  std::string pn, pcb, sn;
};

// "" when the committed image `nvm` holds exactly the VPD a write of
// `values` makes on the family's first controller (every field, the version
// text, the LAN count and every MAC address), with valid VPD and NVM
// checksums and the pointer word naming the area; else what differs.
std::string VpdMismatch(const Family &family, const std::vector<uint16_t> &nvm, const VpdValues &values);

// The cause a failed write or clear names: the status text after "Write VPD
// structure Failed. -Error : ", "Clear VPD structure Failed. -Error : " or,
// when an address could not be read, after "could not be read. -Error : ";
// "" when the output says none of them.
std::string WriteFailureCause(const std::string &said);

// The allocations (pool and DMA) of the bench's last run, from its statistics.
uint64_t AllocationCount(const nlohmann::json &stats);

// What the tool says after the NIC list.
std::string AfterList(const std::string &out);
// `s` padded with blanks to `width`.
std::string Pad(const std::string &s, size_t width);
// Port `port`'s address: the first port's plus the port number.
std::string Mac(const Family &family, uint32_t port);
// The first port's address of controller `controller` on the E810, X710 and
// 10-gigabit benches: 001B21AB0010 on the first, 001B21AB0020 on the others.
std::string ControllerMac(uint32_t controller);
// The "V0" text of a committed image: "M.mm 0xEEEEEEEE".
std::string VersionText(const Family &family, const std::vector<uint16_t> &nvm);

// The registered row of that name (a test failure, and the first row, when
// there is none).
const Family &FamilyRow(const std::string &name);

// Every row registered so far; a family's file registers its rows with
// `static const bool registered = e2e::AddFamily(...)`.
std::vector<Family> &Families();
bool AddFamily(const Family &family);

}  // namespace e2e
