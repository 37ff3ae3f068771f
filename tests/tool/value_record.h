// What the tool's tests build VPD values and compare stored fields with: a
// value record from its three texts (cut to each field's width), a field's
// bytes, and a text padded with NULs to a field's width.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "vpdtool/vpdimage.h"

namespace tooltest {

inline VPD_VALUE_RECORD Values(const std::string &pn, const std::string &pcb = "", const std::string &sn = "") {
  VPD_VALUE_RECORD v;
  std::memset(&v, 0, sizeof(v));
  std::memcpy(v.PartNumber, pn.data(), std::min(pn.size(), sizeof(v.PartNumber)));
  std::memcpy(v.PcbVersion, pcb.data(), std::min(pcb.size(), sizeof(v.PcbVersion)));
  std::memcpy(v.SerialNumber, sn.data(), std::min(sn.size(), sizeof(v.SerialNumber)));
  return v;
}

inline std::string Field(const char *field, size_t width) { return std::string(field, width); }

inline std::string Padded(const std::string &s, size_t width) { return s + std::string(width - s.size(), '\0'); }

}  // namespace tooltest
