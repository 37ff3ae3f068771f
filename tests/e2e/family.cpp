/*
 * Keeps the registry of family rows and turns a run's output, statistics and committed NVM words
 * into values the tests compare. Rows enter during static initialisation through AddFamily, and
 * tests read them back later. VpdMismatch is the main check: it uses the row's callbacks to find
 * and validate the image, then builds the expected fields with Pad, Mac and VersionText.
 */
#include "tests/e2e/family.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/vpd_decode.h"

namespace e2e {

// A function-local static is constructed on first call, so rows registered by static initialisers
// in other source files find a live vector whatever order those files initialise in.
std::vector<Family> &Families() {
  static std::vector<Family> families;
  return families;
}

// The reference points into the vector, so a later AddFamily may invalidate it. The fallback needs
// at least one registered row.
const Family &FamilyRow(const std::string &name) {
  for (const Family &f : Families())
    if (f.name == name) return f;
  ADD_FAILURE() << "no family row " << name;
  return Families().front();
}

// The constant true lets a row file chain calls with && in one static initialiser without stopping
// early.
bool AddFamily(const Family &family) {
  Families().push_back(family);
  return true;
}

std::string AfterList(const std::string &out) {
  const std::string header = "=== === === ==== ============= ======================================\n";
  const size_t list = out.find(header);
  if (list == std::string::npos) return "(no list) " + out;
  const size_t end = out.find("\n\n", list);
  return end == std::string::npos ? out : out.substr(end + 2);
}

std::string WriteFailureCause(const std::string &said) {
  // List order decides, not position in the text: a write failure is reported ahead of a read
  // failure printed before it.
  for (const std::string failed : {"Write VPD structure Failed. -Error : ", "Clear VPD structure Failed. -Error : ",
                                   "could not be read. -Error : "}) {
    const size_t at = said.find(failed);
    if (at == std::string::npos) continue;
    const size_t from = at + failed.size();
    const size_t end = said.find('\n', from);
    return said.substr(from, end == std::string::npos ? std::string::npos : end - from);
  }
  return "";
}

std::string Pad(const std::string &s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string Mac(const Family &f, uint32_t port) {
  // Twelve digits and the terminator fit; A0369F100200 with port 3 gives A0369F100203.
  char text[16];
  std::snprintf(text, sizeof text, "%012llX", std::stoull(f.mac, nullptr, 16) + port);
  return text;
}

std::string ControllerMac(uint32_t controller) { return controller == 0 ? "001B21AB0010" : "001B21AB0020"; }

std::string VersionText(const Family &f, const std::vector<uint16_t> &nvm) {
  char text[32];
  const uint16_t v = nvm.at(f.version_word);
  // Bits 11-8 are dropped: 0x1A2B prints as 1.2B.
  std::snprintf(text, sizeof text, "%x.%02X 0x%04X%04X", v >> 12, v & 0xFF, nvm.at(f.etrack_high_word),
                nvm.at(f.etrack_low_word));
  return text;
}

std::string VpdMismatch(const Family &f, const std::vector<uint16_t> &nvm, const VpdValues &values) {
  if (!f.checksum_valid(nvm)) return "the NVM checksum is not valid";
  const uint32_t vpd = f.vpd_area(nvm);
  // This bound must hold before WordBytes takes the image's words.
  if (vpd == 0 || vpd + testsupport::kVpdImageWords > nvm.size()) return "no VPD area";
  if (f.vpd_pointer_word >= 0 && nvm.at(f.vpd_pointer_word) != vpd) return "the VPD pointer word names no area";
  testsupport::DecodedVpd image = testsupport::DecodeVpd(testsupport::WordBytes(nvm, vpd, testsupport::kVpdImageWords));
  if (!image.well_formed) return "the VPD image is damaged: " + image.error;
  if (!image.checksum_ok) return "the VPD image's RV checksum is wrong";
  // clang-format off
  std::map<std::string, std::string> expected = {
      {"PN", Pad(values.pn, 32)},   {"V1", Pad(values.pcb, 6)},
      {"SN", Pad(values.sn, 20)},   {"V0", VersionText(f, nvm)},
      {"VA", std::to_string(f.ports)}, {"VB", std::string(2, '\0')},
  };
  // clang-format on
  for (uint32_t port = 0; port < 4; ++port)
    expected["V" + std::to_string(port + 2)] = port < f.ports ? Mac(f, port) : std::string(12, ' ');
  // Differences accumulate, so one failure message shows every mismatched field; on a two-port row
  // V4 and V5 must be twelve blanks.
  std::string differs;
  if (image.id != testsupport::kVpdId) differs += " ID \"" + image.id + "\"";
  for (const auto &[key, value] : expected) {
    auto found = image.fields.find(key);
    const std::string got = found == image.fields.end() ? "(none)" : found->second;
    if (got != value) differs += " " + key + " \"" + got + "\" (not \"" + value + "\")";
  }
  return differs.empty() ? "" : "the committed VPD differs:" + differs;
}

uint64_t AllocationCount(const nlohmann::json &stats) {
  const nlohmann::json &a = stats.at("allocations");
  return a.at("pool").get<uint64_t>() + a.at("dma").get<uint64_t>();
}

}  // namespace e2e
