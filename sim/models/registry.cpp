// The models a bench can name in machine.json, by name.
#include "sim/device_model.h"
#include "sim/models/e810/e810.h"
#include "sim/models/common/extphy_device.h"
#include "sim/models/common/flash_device.h"
#include "sim/models/onegig/i210.h"
#include "sim/models/onegig/i350.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/tengig/tengig.h"
#include "sim/models/x710/x710.h"

namespace sim {

namespace {

// One row of the table that all the lookups below scan. The strings and key lists are static
// constants, so a row owns nothing.
struct ModelEntry {
  const char *name;
  ControllerFactory factory;
  const char *const *keys;  // the function-entry keys of this model, null-terminated
};

// The closing nullptr is what stops the loops in ModelTakesKey and ModelKeys; without it they
// would read past the array. The other key lists need it for the same reason.
constexpr const char *kPciKeys[] = {"bars", "msix_vectors", nullptr};
constexpr const char *kE810Keys[] = {"flash_size", "sr_bank",       "fw_version",    "api_version", "registers",
                                     "link",       "module",        "id_eeprom",     "queues",      "ext_phy",
                                     "nvm_blank",  "sec_rev_check", "flash_exposed", "bars",        nullptr};
// Only what the model reads: a key it would ignore is refused by name.
constexpr const char *kX710Keys[] = {"fw_version", "api_version", "nvm_blank", "nvm_layout", "registers",
                                     "lockdown",   "flex10",      "bars",      nullptr};
// Both 1-gigabit parts read the port's media keys (onegig_port.h,
// gigabit_phy.h) and the manageability firmware's (onegig_hostif.h).
constexpr const char *kI350Keys[] = {"registers",     "bars",
                                     "manageability", "link_mode",
                                     "phy",           "module",
                                     "sgmii_phy",     "sgmii_phy_address",
                                     "sgmii_mdio",    "link_partner",
                                     "cable_length",  "polarity_reversed",
                                     "eeprom_words",  "eeprom_address_bits",
                                     "lan_swap",      nullptr};
// Shares the media and manageability keys with the I350 list but has the flashless, invm and otp
// keys in place of the EEPROM geometry and lan_swap. A media key for both parts has to be added to
// both lists.
constexpr const char *kI210Keys[] = {"registers",  "bars",         "manageability", "link_mode",
                                     "phy",        "module",       "sgmii_phy",     "sgmii_phy_address",
                                     "sgmii_mdio", "link_partner", "cable_length",  "polarity_reversed",
                                     "flashless",  "invm",         "otp_enable",    "otp_protected",
                                     nullptr};
// Three rows of the table point here, so a key added to this list is accepted for the 82599, the
// x540 and the x550 alike.
constexpr const char *kTengigKeys[] = {
    "nvm_size_code", "eeprom_address_bits", "page_bytes",   "write_cycle_us", "nvm_present",    "flash_present",
    "fw_valid",      "flash_mode_zero",     "commit_ms",    "io_bar",         "probe_writable", "mac_order_bit",
    "module",        "link_partner",        "flash_config", "bars",           nullptr};

// Unlike the network controllers' lists, this one has no "bars", so ModelTakesKey returns false
// for that key on a flash device.
constexpr const char *kFlashKeys[] = {
    "flash_size",  "window_size",       "jedec",     "legacy_id", "sector_size", "block_size", "write_protected",
    "parallel_id", "parallel_commands", "page_size", nullptr};
constexpr const char *kExtPhyKeys[] = {"phys", nullptr};

// clang-format off
constexpr ModelEntry kModels[] = {
    {"pci", &CreatePciController, kPciKeys},
    {"e810", &CreateE810Controller, kE810Keys},
    {"x710", &CreateX710Controller, kX710Keys},
    {"i350", &CreateI350Controller, kI350Keys},
    {"i210", &CreateI210Controller, kI210Keys},
    {"82599", &Create82599Controller, kTengigKeys},
    {"x540", &CreateX540Controller, kTengigKeys},
    {"x550", &CreateX550Controller, kTengigKeys},
    {"flash", &CreateFlashDeviceController, kFlashKeys},
    {"extphy", &CreateExtPhyDeviceController, kExtPhyKeys},
};
// clang-format on

}  // namespace

// The match is exact and case-sensitive: "i350" is found, "I350" is not. An unknown name gives
// null, which the caller must test before calling the result.
ControllerFactory FindControllerFactory(const std::string &model) {
  for (const ModelEntry &entry : kModels) {
    if (model == entry.name) return entry.factory;
  }
  return nullptr;
}

// False means either an unknown model or a key the model does not list; FindControllerFactory
// tells the two apart. For example, "invm" is taken by "i210" but not by "i350".
bool ModelTakesKey(const std::string &model, const std::string &key) {
  for (const ModelEntry &entry : kModels) {
    if (model != entry.name) continue;
    for (const char *const *k = entry.keys; *k != nullptr; ++k) {
      if (key == *k) return true;
    }
  }
  return false;
}

// Names come in table order, not sorted.
std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const ModelEntry &entry : kModels) names.push_back(entry.name);
  return names;
}

// Returns the keys in list order, without the terminator. Since each list in the table has at
// least one key, an empty result means the model is unknown.
std::vector<std::string> ModelKeys(const std::string &model) {
  std::vector<std::string> keys;
  for (const ModelEntry &entry : kModels) {
    if (model != entry.name) continue;
    for (const char *const *k = entry.keys; *k != nullptr; ++k) keys.push_back(*k);
  }
  return keys;
}

}  // namespace sim
