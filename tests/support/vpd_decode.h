// Reads a VPD image the way any PCI VPD reader does: resource tags,
// keywords and their lengths, and the RV checksum. It knows nothing of the
// tool's fixed layout, so tests can check the tool's image against it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedVpd {
  bool well_formed = false;                   // tags and lengths consistent up to the end tag
  std::string error;                          // why not
  std::string id;                             // the identifier string
  std::map<std::string, std::string> fields;  // keyword -> data, VPD-R and VPD-W
  bool checksum_ok = false;                   // bytes 0 up to the RV data byte sum to 0 mod 256
  size_t end = 0;                             // offset just past the end tag
};

DecodedVpd DecodeVpd(const std::string &bytes);

// NVM words of the tool's VPD image (194 bytes: its buffer less the last byte
// pair), and the identifier string it writes.
constexpr uint32_t kVpdImageWords = 0x61;
inline const std::string kVpdId = "Korvanthel Network Adapter";

// VPDInfo.txt of a dump that found no VPD (a cleared or blank area): the
// field names with nothing after them.
inline const std::string kEmptyVpdInfo =
    "ID                                 : \n"
    "Part Number       - Tag:   String: \n"
    "PCB Version       - Tag:   String: \n"
    "Serial Number     - Tag:   String: \n"
    "EEPROM Version    - Tag:   String: \n"
    "Total LAN         - Tag:   String: \n"
    "LAN1 MAC Address  - Tag:   String: \n"
    "LAN2 MAC Address  - Tag:   String: \n"
    "LAN3 MAC Address  - Tag:   String: \n"
    "LAN4 MAC Address  - Tag:   String: \n"
    "NIC Slot Info - Tag:   Type  :    Id  : \n"
    "\n";

// An 8-bit text as an editor saves it in UTF-16 little-endian, with or
// without the byte-order mark: what operators' files must not be.
inline std::string Utf16Text(const std::string &text, bool mark = true) {
  std::string wide = mark ? "\xFF\xFE" : "";
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}

// The bytes NVM words hold, low byte first: `count` words from `at`.
std::string WordBytes(const std::vector<uint16_t> &words, uint32_t at, uint32_t count);

}  // namespace testsupport
