// machine.json keys the firmware-queue controller models (E810, X710) read
// alike (besides ModelKey of sim/models/common/pci_model.h): the controller's MAC
// address, version strings and the NVM file name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"

namespace sim::aq {

// Port 0's address from the first entry's "mac" (12 hex digits) or, without
// one, a locally administered address derived from the location, so benches
// stay stable. False with a message for a malformed "mac".
bool ControllerMac(const FunctionConfig &first, const char *model, uint8_t out[6], std::string *error);

// "MAJOR.MINOR[.PATCH]", each 0-255.
bool ParseVersion(const nlohmann::json &v, uint8_t *major, uint8_t *minor, uint8_t *patch);
// The version a model key of the controller's entries gives ("fw_version",
// "api_version"); without the key the numbers stay as they are. A value
// that does not read: false with "MODEL: "KEY" must read FORM".
bool VersionKey(const std::vector<FunctionConfig> &functions, const char *model, const char *key, const char *form,
                uint8_t *major, uint8_t *minor, uint8_t *patch, std::string *error);

// The controller's NVM file: the entries' "nvm", or a name derived from the
// location ("e810-0000-01-00.nvm").
std::filesystem::path NvmFile(const FunctionConfig &first, const ModelContext &context, const char *model);

// Address `mac` plus `n` (port n of a controller), as six bytes.
void AddToMac(const uint8_t mac[6], uint64_t n, uint8_t out[6]);

}  // namespace sim::aq
