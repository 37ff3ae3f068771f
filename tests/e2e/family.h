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
  std::string name;  // the test-name suffix: letters and digits only
  uint32_t ports = 1;  // functions (and NICs) of one controller
  // machine.json with `controllers` controllers of the family, controller c
  // on bus 1 + c with functions 0..ports-1; `faults` go on the first
  // controller's function 0. Keep the NVM small (a 2 MiB flash where the
  // model has a flash size).
  nlohmann::json (*machine)(uint32_t controllers, const nlohmann::json &faults) = nullptr;
  std::string mac;     // the first port's address as the VPD spells it; port i has it plus i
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
};

inline void PrintTo(const Family &family, std::ostream *os) { *os << family.name; }

// Every row registered so far; a family's file registers its rows with
// `static const bool registered = e2e::AddFamily(...)`.
std::vector<Family> &Families();
bool AddFamily(const Family &family);

}  // namespace e2e
