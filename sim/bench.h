// Benches on disk: presets, writing machine.json, creating a bench afresh and
// choosing the bench the host tool runs on. Tests use these to make a bench
// for each case.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace sim::bench {

// The file a run leaves its statistics in, inside the bench.
constexpr const char *kStatsFile = "stats.json";

// "default": one controller of every supported NIC type with its real port
// count, a function of a module this system does not serve and a host bridge;
// functions use their family's model where one exists, `pci` otherwise.
// "dual": the two-port X550 of a dual-controller board with subsystem 0x0C1A
// (bus 1) and the two-port I350 of one with subsystem 0x0C1B (bus 2), the
// boards whose third and fourth LAN addresses come from NIC3.DAT and NIC4.DAT.
// "empty": no functions. false for another name.
bool Preset(const std::string &name, nlohmann::json *machine);

// One function entry with the common keys (hex strings as machine.json keeps
// them); empty nvm/mac are left out.
nlohmann::json Function(const std::string &location, const std::string &model, uint16_t vendor, uint16_t device,
                        uint16_t subsystem_vendor, uint16_t subsystem, uint8_t revision, uint32_t class_code = 0x020000,
                        const std::string &nvm = "", const std::string &mac = "");

// Creates the directory when needed and writes machine.json.
bool WriteMachine(const std::filesystem::path &dir, const nlohmann::json &machine, std::string *error);
bool ReadMachine(const std::filesystem::path &dir, nlohmann::json *machine, std::string *error);

// A fresh bench: the preset written and every controller's factory image
// made. An existing bench (a machine.json) is refused unless `force`: then
// its NVM files (and the files the models keep beside them, which begin with
// the NVM file's name) and statistics are removed first. A directory that
// holds files but no machine.json is refused.
bool Init(const std::filesystem::path &dir, const std::string &preset, bool force, std::string *error);

// Makes the factory image of every controller whose NVM file does not exist
// yet (the others stay as they are), as `machine.json` describes them.
bool MakeNvmFiles(const std::filesystem::path &dir, std::string *error);

// The bench of the host tool: TESSALINE_BENCH, which must name an existing
// bench or an empty directory; else ./tessaline-bench, made with the default
// preset on first use (*created says when a bench was made).
bool SelectBench(std::filesystem::path *dir, bool *created, std::string *error);

}  // namespace sim::bench
