/*
 * Turns machine.json entries into a controller's MAC address, version numbers and NVM path. A
 * missing key is no error: address and file name fall back to the PCI location, while versions
 * keep the caller's numbers.
 */
#include "sim/models/common/aq_config.h"

#include <algorithm>
#include <cstdio>

#include "sim/models/common/pci_model.h"

namespace sim::aq {

bool ControllerMac(const FunctionConfig &first, const char *model, uint8_t out[6], std::string *error) {
  if (!first.mac.empty()) {
    if (ParseMacAddress(first.mac, out)) return true;
    if (error) *error = std::string(model) + " " + first.location + ": \"mac\" must be 12 hex digits";
    return false;
  }
  // Segment 0, bus 1, device 0 gives 02:00:00:01:00:00. The zero last byte lets AddToMac add up to
  // 255 without touching the location bytes.
  const uint8_t fallback[6] = {0x02,
                               0x00,
                               static_cast<uint8_t>(first.segment),
                               static_cast<uint8_t>(first.bus),
                               static_cast<uint8_t>(first.device),
                               0x00};
  std::copy(fallback, fallback + 6, out);
  return true;
}

bool ParseVersion(const nlohmann::json &v, uint8_t *major, uint8_t *minor, uint8_t *patch) {
  if (!v.is_string()) return false;
  unsigned a = 0, b = 0, c = 0;
  const int n = std::sscanf(v.get<std::string>().c_str(), "%u.%u.%u", &a, &b, &c);
  // "2.1" passes with patch 0; "2" and "2.256" are refused before any output is written.
  if (n < 2 || a > 255 || b > 255 || c > 255) return false;
  *major = static_cast<uint8_t>(a);
  *minor = static_cast<uint8_t>(b);
  *patch = static_cast<uint8_t>(c);
  return true;
}

bool VersionKey(const std::vector<FunctionConfig> &functions, const char *model, const char *key, const char *form,
                uint8_t *major, uint8_t *minor, uint8_t *patch, std::string *error) {
  const nlohmann::json *v = ModelKey(functions, key);
  if (v == nullptr || ParseVersion(*v, major, minor, patch)) return true;
  if (error) *error = std::string(model) + ": \"" + key + "\" must read " + form;
  return false;
}

std::filesystem::path NvmFile(const FunctionConfig &first, const ModelContext &context, const char *model) {
  std::string name = first.nvm;
  if (name.empty()) {
    char fallback[40];
    std::snprintf(fallback, sizeof fallback, "%s-%04x-%02x-%02x.nvm", model, first.segment, first.bus, first.device);
    name = fallback;
  }
  // An absolute name replaces bench_dir altogether, as the path operator does.
  return context.bench_dir / name;
}

// Carries across bytes: 02:00:00:01:00:ff plus 1 is 02:00:00:01:01:00. The input is read in full
// first, so `out` may be the same array as `mac`.
void AddToMac(const uint8_t mac[6], uint64_t n, uint8_t out[6]) {
  uint64_t value = 0;
  for (int b = 0; b < 6; ++b) value = (value << 8) | mac[b];
  value += n;
  for (int b = 5; b >= 0; --b, value >>= 8) out[b] = static_cast<uint8_t>(value);
}

}  // namespace sim::aq
