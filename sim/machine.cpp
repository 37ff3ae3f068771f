/*
 * Turns a bench's machine.json into a checked MachineConfig. LoadMachine calls ReadMachineJson,
 * which bounds the nesting and refuses repeated keys, then ParseMachine, which reads the firmware
 * block, then the functions, and last the root bridges, because those are checked against the
 * functions or derived from them. The parsers return false at the first problem, most with a
 * message in *error that callers pass up, so an output counts only when true comes back.
 * GroupControllers works afterwards on the finished function list and returns indices into it.
 */
#include "sim/machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "sim/saved_file.h"

namespace sim {

// sscanf alone is too lenient: %x skips leading blanks and takes a sign or a 0x prefix. So the
// length, the separators and the remaining characters are checked too. The outputs are written
// only after every check, so a refused text leaves them untouched.
bool ParseLocation(const std::string &text, uint32_t *segment, uint32_t *bus, uint32_t *device, uint32_t *function) {
  unsigned s, b, d, f;
  char tail;
  // The extra %c catches text after the function digit: "0:1:0.0 junk" also has 12 characters, but
  // it converts five fields instead of four and is refused.
  if (text.size() != 12 || std::sscanf(text.c_str(), "%4x:%2x:%2x.%1x%c", &s, &b, &d, &f, &tail) != 4) return false;
  for (size_t i : {4u, 7u, 10u}) {
    if (text[i] != (i == 10 ? '.' : ':')) return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7 || i == 10) continue;
    // " 000:01:00.0" scans as segment 0 with its separators in place; this check is what refuses
    // the blank.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // The hex digits could hold a device up to 0xFF and a function up to 0xF, while PCI allows 32
  // devices and 8 functions. Segment and bus may use the full range of their digits.
  if (d > 31 || f > 7) return false;
  *segment = s;
  *bus = b;
  *device = d;
  *function = f;
  return true;
}

// The masks hold each field to its width, so the result has 12 characters and reads back through
// ParseLocation. Upper case gives each location a single spelling, which messages and the keys in
// GroupControllers use.
std::string FormatLocation(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%02X:%02X.%X", segment & 0xFFFF, bus & 0xFF, device & 0x1F, function & 7);
  return text;
}

// The major number goes in the upper 16 bits and the minor in the lower: "2.70" gives 0x00020046.
// A string without the dotted form falls through to JsonToNumber, so "0x20046" is still read as a
// raw number.
bool ParseFirmwareRevision(const nlohmann::json &value, uint32_t *revision) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    unsigned major = 0, minor = 0;
    int used = 0;
    size_t dot = text.find('.');
    // %n stores how many characters were consumed; comparing that with the length keeps "2.70b"
    // from passing as 2.70.
    if (dot != std::string::npos && std::sscanf(text.c_str(), "%u.%u%n", &major, &minor, &used) == 2 &&
        static_cast<size_t>(used) == text.size() && major <= 0xFFFF) {
      const size_t minor_digits = text.size() - dot - 1;
      // The digits are counted in the text because the scanned value has lost them: "2.3" and
      // "2.03" both scan as minor 3, but become 30 and 3.
      if (minor_digits == 1) minor *= 10;
      // A dotted text with three or more minor digits is refused here and does not get a second
      // try as a raw number.
      if (minor_digits > 2 || minor > 0xFFFF) return false;
      *revision = (major << 16) | minor;
      return true;
    }
  }
  uint64_t raw;
  if (!JsonToNumber(value, &raw) || raw > 0xFFFFFFFFu) return false;
  *revision = static_cast<uint32_t>(raw);
  return true;
}

namespace {

constexpr const char *kMachineKeys[] = {"firmware", "root_bridges", "faults", "functions"};
constexpr const char *kFirmwareKeys[] = {"revision", "hii", "vendor", "acpi", "mcfg", "legacy_rsdp"};
constexpr const char *kFunctionKeys[] = {"location",  "model",    "vendor", "device", "subsystem_vendor",
                                         "subsystem", "revision", "class",  "nvm",    "mac",
                                         "faults"};

// A key nothing reads is a typing error in the bench: refuse it by name rather
// than run a machine that lacks what the author meant.
template <size_t N>
bool OnlyKnownKeys(const nlohmann::json &object, const char *const (&known)[N], const std::string &model,
                   const std::string &where, std::string *error) {
  for (const auto &item : object.items()) {
    // A key passes when either the model or the fixed list knows it. ParseMachine gives an empty
    // model name for the machine and firmware objects.
    bool found = ModelTakesKey(model, item.key());
    for (const char *key : known) found |= item.key() == key;
    if (!found) {
      *error = where + "unknown key \"" + item.key() + "\"";
      return false;
    }
  }
  return true;
}

// An absent key stores the fallback as it is, without comparing it with max. On failure *out may
// already hold the rejected number, so callers must not use it.
bool ReadNumber(const nlohmann::json &entry, const char *key, uint64_t max, uint64_t fallback, uint64_t *out,
                std::string *error, const std::string &where) {
  if (!entry.contains(key)) {
    *out = fallback;
    return true;
  }
  if (!JsonToNumber(entry[key], out) || *out > max) {
    *error = where + ": bad value for \"" + key + "\"";
    return false;
  }
  return true;
}

// Unlike ReadNumber and ReadString, an absent key leaves *out alone, so the default already set in
// FirmwareConfig stands.
bool ReadBool(const nlohmann::json &entry, const char *key, bool *out, std::string *error) {
  if (!entry.contains(key)) return true;
  if (!entry[key].is_boolean()) {
    *error = std::string("firmware: \"") + key + "\" must be true or false";
    return false;
  }
  *out = entry[key].get<bool>();
  return true;
}

// A string key (absent: empty); another type is refused by name.
bool ReadString(const nlohmann::json &entry, const char *key, std::string *out, std::string *error,
                const std::string &where) {
  out->clear();
  if (!entry.contains(key)) return true;
  if (!entry[key].is_string()) {
    *error = where + ": \"" + key + "\" must be a string";
    return false;
  }
  *out = entry[key].get<std::string>();
  return true;
}

// The order of reading matters: location comes first so that later messages can name the function,
// then model, because the accepted keys depend on it, and vendor before subsystem_vendor, which
// falls back to it.
bool ParseFunction(const nlohmann::json &entry, size_t index, FunctionConfig *out, std::string *error) {
  const std::string where = "function " + std::to_string(index);
  if (!entry.is_object()) {
    *error = where + ": not an object";
    return false;
  }
  if (!entry.contains("location") || !entry["location"].is_string() ||
      !ParseLocation(entry["location"].get<std::string>(), &out->segment, &out->bus, &out->device, &out->function)) {
    *error = where + ": \"location\" must be \"SSSS:BB:DD.F\"";
    return false;
  }
  // Formatting the parsed numbers again normalises the spelling: "0000:0a:00.0" is stored as
  // "0000:0A:00.0".
  out->location = FormatLocation(out->segment, out->bus, out->device, out->function);
  const std::string at = "function " + out->location;
  if (!ReadString(entry, "model", &out->model, error, at)) return false;
  // This tests whether the key is present, not whether the string is empty, so an explicit ""
  // stays empty.
  if (!entry.contains("model")) out->model = "pci";
  if (!OnlyKnownKeys(entry, kFunctionKeys, out->model, at + ": ", error)) return false;
  uint64_t number;
  if (!ReadNumber(entry, "vendor", 0xFFFF, 0x8086, &number, error, at)) return false;
  out->vendor = static_cast<uint16_t>(number);
  if (!ReadNumber(entry, "device", 0xFFFF, 0xFFFF, &number, error, at)) return false;
  out->device_id = static_cast<uint16_t>(number);
  if (!ReadNumber(entry, "subsystem_vendor", 0xFFFF, out->vendor, &number, error, at)) return false;
  out->subsystem_vendor = static_cast<uint16_t>(number);
  if (!ReadNumber(entry, "subsystem", 0xFFFF, 0, &number, error, at)) return false;
  out->subsystem = static_cast<uint16_t>(number);
  if (!ReadNumber(entry, "revision", 0xFF, 0, &number, error, at)) return false;
  out->revision = static_cast<uint8_t>(number);
  if (!ReadNumber(entry, "class", 0xFFFFFF, 0x020000, &number, error, at)) return false;
  out->class_code = static_cast<uint32_t>(number);
  if (!ReadString(entry, "nvm", &out->nvm, error, at)) return false;
  // Refusing slashes and the two dot names keeps nvm a single path component. An empty name
  // passes, and GroupControllers then groups the function by its slot.
  if (out->nvm.find('/') != std::string::npos || out->nvm == "." || out->nvm == "..") {
    *error = at + ": \"nvm\" must be a plain file name in the bench";
    return false;
  }
  if (!ReadString(entry, "mac", &out->mac, error, at)) return false;
  if (!out->mac.empty() && (out->mac.size() != 12 || !std::all_of(out->mac.begin(), out->mac.end(), [](char c) {
                              return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                            }))) {
    *error = at + ": \"mac\" must be 12 hexadecimal digits";
    return false;
  }
  // Only the list itself is checked at this point; its elements are kept uninterpreted.
  out->faults = entry.value("faults", nlohmann::json::array());
  if (!out->faults.is_array()) {
    *error = at + ": \"faults\" must be a list";
    return false;
  }
  // The whole entry is kept because keys accepted only through the model, such as "bars", are not
  // read into a field of their own here.
  out->raw = entry;
  return true;
}

}  // namespace

// Starting from a fresh MachineConfig lets absent firmware keys keep their defaults and drops
// anything a caller left in *out. After a failure *out may be partly filled.
bool ParseMachine(const nlohmann::json &machine, MachineConfig *out, std::string *error) {
  *out = MachineConfig();
  if (!machine.is_object()) {
    *error = "machine.json: not a JSON object";
    return false;
  }
  if (!OnlyKnownKeys(machine, kMachineKeys, std::string(), "", error)) return false;
  if (machine.contains("firmware")) {
    const nlohmann::json &firmware = machine["firmware"];
    if (!firmware.is_object()) {
      *error = "firmware: not an object";
      return false;
    }
    if (!OnlyKnownKeys(firmware, kFirmwareKeys, std::string(), "firmware: ", error)) return false;
    if (firmware.contains("revision") && !ParseFirmwareRevision(firmware["revision"], &out->firmware.revision)) {
      *error = "firmware: bad \"revision\" (\"2.70\" or a number)";
      return false;
    }
    if (!ReadBool(firmware, "hii", &out->firmware.hii, error) ||
        !ReadBool(firmware, "acpi", &out->firmware.acpi, error) ||
        !ReadBool(firmware, "mcfg", &out->firmware.mcfg, error) ||
        !ReadBool(firmware, "legacy_rsdp", &out->firmware.legacy_rsdp, error)) {
      return false;
    }
    if (firmware.contains("vendor")) {
      if (!firmware["vendor"].is_string()) {
        *error = "firmware: \"vendor\" must be a string";
        return false;
      }
      out->firmware.vendor = firmware["vendor"].get<std::string>();
    }
  }

  static const nlohmann::json kNoFunctions = nlohmann::json::array();
  // Both arms are const lvalues of the same type, so the reference binds to an existing list
  // without a copy; the static keeps the empty one alive.
  const nlohmann::json &functions = machine.contains("functions") ? machine.at("functions") : kNoFunctions;
  if (!functions.is_array()) {
    *error = "\"functions\" must be a list";
    return false;
  }
  std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> seen;
  for (size_t i = 0; i < functions.size(); ++i) {
    FunctionConfig function;
    if (!ParseFunction(functions[i], i, &function, error)) return false;
    // The set compares numbers rather than text, so two spellings of one location that differ only
    // in case still count as the same function.
    if (!seen.insert({function.segment, function.bus, function.device, function.function}).second) {
      *error = "function " + function.location + " is listed twice";
      return false;
    }
    out->functions.push_back(std::move(function));
  }

  out->faults = machine.value("faults", nlohmann::json::array());
  if (!out->faults.is_array()) {
    *error = "\"faults\" must be a list";
    return false;
  }

  if (machine.contains("root_bridges")) {
    const nlohmann::json &bridges = machine["root_bridges"];
    if (!bridges.is_array()) {
      *error = "\"root_bridges\" must be a list";
      return false;
    }
    for (const nlohmann::json &entry : bridges) {
      RootBridgeConfig bridge;
      uint64_t number;
      if (!entry.is_object()) {
        *error = "root bridge: not an object";
        return false;
      }
      if (!ReadNumber(entry, "segment", 0xFFFF, 0, &number, error, "root bridge")) return false;
      bridge.segment = static_cast<uint32_t>(number);
      if (!ReadNumber(entry, "bus_min", 0xFF, 0, &number, error, "root bridge")) return false;
      bridge.bus_min = static_cast<uint32_t>(number);
      if (!ReadNumber(entry, "bus_max", 0xFF, 0xFF, &number, error, "root bridge")) return false;
      bridge.bus_max = static_cast<uint32_t>(number);
      // Equal bounds are allowed and describe a bridge with a single bus.
      if (bridge.bus_min > bridge.bus_max) {
        *error = "root bridge: bus_min above bus_max";
        return false;
      }
      out->root_bridges.push_back(bridge);
    }
    // Explicit bridges must cover every function, bounds included. An empty list is therefore
    // accepted only for a machine without functions.
    for (const FunctionConfig &function : out->functions) {
      bool covered = false;
      for (const RootBridgeConfig &bridge : out->root_bridges) {
        covered |=
            bridge.segment == function.segment && bridge.bus_min <= function.bus && function.bus <= bridge.bus_max;
      }
      if (!covered) {
        *error = "function " + function.location + " lies below no root bridge";
        return false;
      }
    }
  } else {
    std::map<uint32_t, uint32_t> highest_bus;  // segment -> bus
    for (const FunctionConfig &function : out->functions) {
      // A new segment starts at bus 0, and the maximum grows from there. Functions on buses 1 and
      // 3 of segment 0 and on bus 0 of segment 1 give the bridges {0, 0, 3} and {1, 0, 0}.
      uint32_t &bus = highest_bus[function.segment];
      bus = std::max(bus, function.bus);
    }
    // A machine without functions still gets one bridge, covering only bus 0 of segment 0.
    if (highest_bus.empty()) highest_bus[0] = 0;
    for (const auto &[segment, bus] : highest_bus) out->root_bridges.push_back({segment, 0, bus});
  }
  std::sort(out->root_bridges.begin(), out->root_bridges.end(),
            [](const RootBridgeConfig &a, const RootBridgeConfig &b) {
              return std::tie(a.segment, a.bus_min) < std::tie(b.segment, b.bus_min);
            });
  // Comparing neighbours is enough because the list is sorted by segment and bus_min. The bounds
  // are inclusive: 0x00-0x7F followed by 0x7F-0xFF overlaps, while 0x80-0xFF does not. Starting at
  // 1 also handles an empty list.
  for (size_t i = 1; i < out->root_bridges.size(); ++i) {
    const RootBridgeConfig &a = out->root_bridges[i - 1], &b = out->root_bridges[i];
    if (a.segment == b.segment && b.bus_min <= a.bus_max) {
      *error = "root bridges overlap";
      return false;
    }
  }
  return true;
}

bool ReadMachineJson(const std::filesystem::path &file, nlohmann::json *machine, std::string *error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes, error, kMaxMachineBytes)) return false;
  const std::string text(bytes.begin(), bytes.end());
  // Copying and walking a value recurses once per level: a file nested
  // thousands deep would overflow the stack, so the depth is bounded before
  // anything is parsed.
  size_t depth = 0;
  bool in_string = false, escaped = false;
  // Brackets inside strings are not nesting, so the scan follows quotes, and a backslash hides the
  // character after it, which keeps \" from ending a string.
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Depth 32 still passes; the 33rd open bracket is refused.
      if (++depth > kMaxMachineDepth) {
        *error = file.string() + ": nested deeper than " + std::to_string(kMaxMachineDepth) + " levels";
        return false;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for a positive depth keeps the unsigned counter from wrapping on a stray closing
      // bracket, which is left for the parser to reject.
      --depth;
    }
  }
  // The JSON library keeps one value of a key given twice, silently: which
  // one a bench meant cannot be told, so the file is refused naming the key.
  std::vector<std::set<std::string>> keys_of_open_objects;
  std::string twice;
  // One set of keys per open object, used as a stack, limits the comparison to the same object:
  // {"a": {"a": 1}} passes, {"a": 1, "a": 2} does not. Only the first repeated key is remembered.
  const nlohmann::json::parser_callback_t note_keys = [&](int, nlohmann::json::parse_event_t event,
                                                          nlohmann::json &parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys_of_open_objects.emplace_back();
    if (event == Event::object_end && !keys_of_open_objects.empty()) keys_of_open_objects.pop_back();
    if (event == Event::key && !keys_of_open_objects.empty() && parsed.is_string() &&
        !keys_of_open_objects.back().insert(parsed.get<std::string>()).second && twice.empty()) {
      twice = parsed.get<std::string>();
    }
    // Returning true keeps the value; false would make the library drop it from the result.
    return true;
  };
  *machine = nlohmann::json::parse(text, note_keys, false);
  // The last argument of parse turns exceptions off, so a syntax error arrives as a discarded
  // value. Testing this first reports a broken file as invalid even when it also repeats a key.
  if (machine->is_discarded()) {
    *error = file.string() + ": not valid JSON";
    return false;
  }
  if (!twice.empty()) {
    *error = file.string() + ": the key \"" + twice + "\" is given twice in one object";
    return false;
  }
  return true;
}

// ParseMachine's messages do not name the file, so the path is added here. raw may be null, and it
// is written only once the whole machine has been accepted.
bool LoadMachine(const std::filesystem::path &bench_dir, MachineConfig *out, nlohmann::json *raw, std::string *error) {
  const std::filesystem::path file = bench_dir / "machine.json";
  nlohmann::json machine;
  if (!ReadMachineJson(file, &machine, error)) return false;
  if (!ParseMachine(machine, out, error)) {
    *error = file.string() + ": " + *error;
    return false;
  }
  if (raw) *raw = std::move(machine);
  return true;
}

std::vector<std::vector<size_t>> GroupControllers(const std::vector<FunctionConfig> &functions) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> by_key;
  for (size_t i = 0; i < functions.size(); ++i) {
    const FunctionConfig &function = functions[i];
    // The prefixes keep an image name from colliding with a slot. Function number 0 stands in for
    // the real one, so all functions of a device without nvm share one key.
    const std::string key = !function.nvm.empty()
                                ? "nvm:" + function.nvm
                                : "slot:" + FormatLocation(function.segment, function.bus, function.device, 0);
    // emplace keeps an existing entry, so the index of a new group is used only for a key not seen
    // before. Images A, B, A give the groups {0, 2} and {1}.
    auto [it, added] = by_key.emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  for (std::vector<size_t> &group : groups) {
    // The groups hold indices, so the comparison looks the locations up in functions, whose own
    // order stays unchanged.
    std::sort(group.begin(), group.end(), [&](size_t a, size_t b) {
      const FunctionConfig &x = functions[a], &y = functions[b];
      return std::tie(x.segment, x.bus, x.device, x.function) < std::tie(y.segment, y.bus, y.device, y.function);
    });
  }
  return groups;
}

}  // namespace sim
