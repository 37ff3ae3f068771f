// Helpers shared by the registry tests: the listed row keys with their NIC
// types (device_rows.txt), and the NIC-type rule that types a branding text.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/module_i.h"
#include "vpdtool/niclist.h"

namespace registry_test {

struct ListedRow {
  uint32_t module = 0;
  uint32_t nic_type = 0;
  std::string key;
  NAL_DEVICE_IDS ids{};  // wildcards as 0xFFFF / 0xFF
};

// "[VVVV:]DDDD[/SSSS:IIII][rRR]"; the vendor defaults to 0x8086.
inline bool ParseKey(const std::string &key, NAL_DEVICE_IDS *ids) {
  std::string rest = key;
  ids->VendorId = 0x8086;
  ids->SubsystemVendorId = 0xFFFF;
  ids->SubsystemId = 0xFFFF;
  ids->RevisionId = 0xFF;
  const size_t r = rest.find('r');
  if (r != std::string::npos) {
    ids->RevisionId = (uint8_t)std::stoul(rest.substr(r + 1), nullptr, 16);
    rest = rest.substr(0, r);
  }
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    const std::string sub = rest.substr(slash + 1);
    const size_t colon = sub.find(':');
    if (colon == std::string::npos) return false;
    ids->SubsystemVendorId = (uint16_t)std::stoul(sub.substr(0, colon), nullptr, 16);
    ids->SubsystemId = (uint16_t)std::stoul(sub.substr(colon + 1), nullptr, 16);
    rest = rest.substr(0, slash);
  }
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    ids->VendorId = (uint16_t)std::stoul(rest.substr(0, colon), nullptr, 16);
    rest = rest.substr(colon + 1);
  }
  if (rest.size() != 4) return false;
  ids->DeviceId = (uint16_t)std::stoul(rest, nullptr, 16);
  return true;
}

inline std::vector<ListedRow> LoadListedRows() {
  std::vector<ListedRow> rows;
  std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/tests/registry/device_rows.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ListedRow row;
    fields >> row.module >> row.nic_type >> row.key;
    if (!ParseKey(row.key, &row.ids)) return {};
    rows.push_back(row);
  }
  return rows;
}

// The NIC type the tool derives from a branding text (its rule has cases of
// its own in tests/tool); here the tables' texts are what is checked.
inline uint32_t NicTypeOfText(const std::string &text) { return GetNicTypeFromBranding(text.c_str()); }

inline bool SameKey(const NAL_BRANDING_ENTRY &row, const NAL_DEVICE_IDS &ids) {
  return row.VendorId == ids.VendorId && row.DeviceId == ids.DeviceId &&
         row.SubsystemVendorId == ids.SubsystemVendorId && row.SubsystemId == ids.SubsystemId &&
         row.RevisionId == ids.RevisionId;
}

}  // namespace registry_test
