/*
 * Keeps one table of fault kinds and serves both ways of writing a fault from it. FaultFromWords
 * builds a JSON entry from command-line words, ParseFault checks an entry against its table row
 * and fills a FaultEntry, and FaultKindsListing prints the rows as help. Both readers take numbers
 * through JsonToNumber, so decimal and hex strings work in either. NvmWriteBudget then acts on the
 * two faults that count NVM writes, and uses a marker file to carry a lost power state from one
 * run to the next.
 */
#include "sim/fault_table.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "sim/saved_file.h"

namespace sim {

namespace {

// Largest values for numeric arguments; ParseFault accepts the limit itself.
constexpr uint64_t kU8 = 0xFF, kU16 = 0xFFFF, kU24 = 0xFFFFFF, kU32 = 0xFFFFFFFFull;

// Where kinds act, by the parts they need.
constexpr const char *kQueueModels = "e810 x710";
constexpr const char *kNvmModels = "e810 x710 82599 x540 x550 i350 i210";
constexpr const char *kRegisterModels = "82599 x540 x550 i350 i210";
constexpr const char *kTengig = "82599 x540 x550";
constexpr const char *kOnegig = "i350 i210";

// The braces give name, min, max and optional, then, where present, choices, fallback and only. An
// absent count gets no stored default, so a reader can tell it from a count of 0.
FaultArgument Count() { return {"count", 0, kU32, true}; }
// The matching commands a firmware fault lets through before it strikes.
FaultArgument After() { return {"after", 0, kU32, true}; }
// In a row of kKinds the required arguments must come before the optional ones: FaultFromWords
// fills them by position, and Usage closes its brackets at the very end.
FaultArgument Required(const char *name, uint64_t max) { return {name, 0, max, false}; }

// clang-format off
const std::vector<FaultKindInfo> kKinds = {
    // Any NVM controller.
    {"power-loss", "e810 x710 82599 x540 x550 i350 i210 flash", {Required("writes", kU32)},
     "after WRITES NVM writes the power goes: the next write is lost and the controller stops answering "
     "(registers read all ones, no admin-queue completion or event) until `tessaline-sim power-cycle`"},
    {"lost-writes", "e810 x710 82599 x540 x550 i350 i210 flash", {Required("writes", kU32)},
     "the controller keeps answering, but every NVM write and commit after the first WRITES is acknowledged "
     "and dropped"},
    {"readonly", kNvmModels, {Required("word", kU24)},
     "a write of that NVM word is ignored by the EEPROM or refused by the firmware (the word must lie in the NVM)"},
    {"busy", kNvmModels,
     {Required("resource", kU32), Count(), {"ms", 0, kU32, true}, {"retval", 0, kU8, true, nullptr, nullptr, kQueueModels}},
     "the firmware holds that resource (admin-queue resource ID, or SW_FW_SYNC bits): for COUNT requests or "
     "reads, or MS milliseconds of virtual time, or (both absent) for ever; admin-queue requests are answered "
     "RETVAL (default the family's busy code) with the time the holder has left"},
    // Admin-queue controllers.
    {"aq-error", kQueueModels, {Required("opcode", kU16), Required("retval", kU8), Count(), After()},
     "the first AFTER commands with that opcode (default 0) are answered as usual, then the command answers that "
     "firmware return code, COUNT times (absent: always)"},
    {"aq-hang", kQueueModels, {Required("opcode", kU16), After()},
     "after the first AFTER commands with that opcode (default 0), the command never completes"},
    {"event-error", kQueueModels, {Required("opcode", kU16), Required("retval", kU8), After()},
     "after the first AFTER commands with that opcode (default 0), the completion event carries that return code "
     "and the operation does not take effect"},
    {"no-event", kQueueModels, {Required("opcode", kU16), After()},
     "after the first AFTER commands with that opcode (default 0), the operation takes effect and its completion "
     "event never comes"},
    {"critical", kQueueModels, {Count()},
     "without COUNT the firmware is in critical error (the bit shows, nothing completes); with COUNT that many "
     "commands put their queue in critical error until the driver sets the queue up again"},
    {"erase-fails", kQueueModels, {}, "NVM module erases are answered but leave the flash as it was"},
    {"foreign-tools-queue", "x710", {}, "another agent runs the Tools queue"},
    {"api-version", "x710", {Required("major", kU16), Required("minor", kU16)}, "the version get-version answers"},
    {"sr-size", "x710", {Required("code", 7)}, "the shadow-RAM size code the NVM reports"},
    {"commit-changes", "x710", {Required("word", kU24)},
     "the next commit also changes that word (the firmware's own update)"},
    {"bar0-unmapped", "x710", {}, "BAR 0 cannot be mapped (size 0)"},
    {"reset-hang", kQueueModels, {{"ms", 0, kU32, true}},
     "a core, global, EMP or PF reset starts and never completes, or (with MS) completes MS milliseconds late"},
    {"receive-base-stuck", "x710", {},
     "the receive queues' base-address low registers ignore writes (a ring that cannot be programmed)"},
    {"spi-error", "e810", {{"after", 0, kU32, true}},
     "the flash's SPI side fails after AFTER programs or erases (default 0): the flash controller answers its "
     "error bit and the chip keeps its bytes"},
    // Register-driven controllers.
    {"hang", "82599 x540 x550 i350 i210 flash extphy", {Required("register", kU32), Count()},
     "the done bit of that register sets only after COUNT reads of it, or (absent) never"},
    {"eeprom-busy", kRegisterModels, {Count()},
     "the serial EEPROM's status shows a write in progress for COUNT reads, or (absent) for ever"},
    {"bad-checksum", kRegisterModels, {}, "the NVM's checksum word is wrong at power-on"},
    {"fw-status", kTengig, {Required("command", kU8), Required("status", kU8)},
     "the firmware answers that host-interface command with that status"},
    {"swsm-busy", kRegisterModels, {Required("mask", 3), Count()},
     "SWSM: SMBI (mask 1) reads set and SWESMBI (mask 2) does not stick, COUNT times or for ever"},
    {"register-bar-dead", kRegisterModels, {Count()},
     "the register BAR does not decode (reads all ones, writes lost); the I/O ports and the configuration "
     "window still reach the registers"},
    {"eec-grant-withheld", kRegisterModels, {Count()}, "the EEPROM control register never grants a request"},
    {"fla-grant-withheld", "82599 x540 x550 flash", {Count()}, "the flash access register never grants a request"},
    {"smbi-set", kOnegig, {Count()}, "SMBI is set at power-on, as an owner that went away left it"},
    {"eecd-error", kOnegig, {Required("mask", 7), Count()},
     "the EEPROM control register's bit-bang error flags (mask << 15) are set at power-on"},
    {"eeprom-absent", kOnegig, {Count()}, "the EEPROM control register says no valid NVM is present"},
    {"blank-mac", kOnegig, {Count()}, "the receive address registers come up blank until a reload"},
    {"registers-all-ones", kOnegig, {Count()}, "every register read answers all ones"},
    {"invm-missing-mac", "i210", {Count()}, "a flash-less I210's iNVM has no MAC address records"},
    {"otp-never-ready", "i210", {Count()}, "the I210's OTP status never reads ready"},
    {"pll-unconfigured", "i210", {Count()},
     "a flash-less I210's PHY PLL comes up unconfigured (PHY page 0xFC register 14 reads 0xFF) and stays so for "
     "COUNT power-management cycles taken with the PLL bit in the autoload word, or (absent) for ever"},
    {"mdic-never-ready", kOnegig, {Count()}, "the MDI control register never sets its ready bit"},
    {"mdic-error", kOnegig, {Count()}, "the MDI control register answers with its error bit"},
    {"mdic-wrong-register", kOnegig, {Count()}, "the MDI control register answers for another PHY register"},
    {"mphy-busy", kOnegig, {}, "an I354 port's mPHY control register keeps its busy bit set"},
    {"status-all-ones", kTengig, {Count()}, "the STATUS register reads all ones"},
    {"mdio-busy", kTengig, {Count()}, "the MDIO command register never clears its busy bit"},
    {"no-i2c-ack", "82599 x540 x550 e810 i350 i210", {Count()}, "no device acknowledges on the I2C bus"},
    {"phy-abilities-zero", kTengig, {Count()}, "the copper PHY's ability registers read zero"},
    {"fla-busy", kTengig, {Count()}, "the flash access register shows busy"},
    {"second-commit", kTengig, {Count()}, "the EEPROM control register shows a second commit pending"},
    {"hicr-disabled", kTengig, {Count()}, "the host interface is not enabled"},
    {"hicr-no-status", kTengig, {Count()}, "a host-interface command completes without its status bit"},
    {"no-reply-header", kTengig, {Count()}, "a host-interface write command gets no reply header"},
    {"token-retry", kTengig, {Count()}, "the PHY token request is answered retry"},
    {"retimer-silent", kTengig, {Count()}, "the retimer does not answer on the I2C bus"},
    {"retimer-resetting", kTengig, {Count()}, "the retimer stays in reset"},
    {"retimer-eeprom-not-loaded", kTengig, {Count()}, "the retimer's EEPROM load never finishes"},
    {"i2c-grant-withheld", kTengig, {Count()}, "the shared I2C bus is never granted"},
    {"sideband-error", kTengig, {Count()}, "sideband register accesses answer an error"},
    {"phy-overtemp", kTengig, {Count()}, "the PHY reports an over-temperature alarm"},
    {"phy-device-fault", kTengig, {Count()}, "the PHY reports a device fault"},
    {"phy-reset-stuck", kRegisterModels, {Count()}, "the PHY's reset bit never clears (a 1-gigabit PHY does not answer meanwhile)"},
    {"an-state-stuck", kTengig, {Count()}, "autonegotiation never completes"},
    {"kr-no-link", kTengig, {Count()}, "a backplane (KR) port gets no link"},
    {"transactions-pending", kTengig, {Count()}, "the device status keeps showing transactions pending"},
    // Flash parts (the 10-gigabit controllers' flash, the flash model).
    {"flash-busy", "82599 x540 x550 flash", {}, "a started program or erase never completes"},
    {"stuck-byte", "82599 x540 x550 flash", {Required("offset", kU32)}, "a flash byte that never programs"},
    {"stuck-bit", "82599 x540 x550 flash", {Required("offset", kU32), {"bit", 0, 7, true}, {"level", 0, 1, true}},
     "bit BIT (default 0) of a flash byte keeps LEVEL (default 0) through programs and erases"},
    {"flsw-reject", "flash", {}, "the software sequencer refuses every command"},
    {"no-answer", "flash extphy", {}, "nothing answers on the wire (reads all ones)"},
    {"nvr-busy", "extphy x550", {Count()}, "the PHY's NVR interface stays busy for COUNT reads, or for ever"},
    {"bad-id", "extphy", {}, "the PHY answers a wrong identifier"},
    // The platform, for any function.
    {"config-read-error", "function",
     {{"offset", 0, 0xFFF, true},
      Count(),
      {"status", 0, 0, true, "device-error|unsupported|invalid-parameter|out-of-resources|not-found"}},
     "configuration reads (of OFFSET, or any) fail with STATUS (default device-error), COUNT times or always"},
    {"map-error", "function", {Count()}, "DMA mappings fail, COUNT times or always"},
    {"short-map", "function", {}, "DMA mappings map fewer bytes than asked"},
    // The firmware itself (LOCATION "firmware").
    {"alloc-fail", "firmware", {{"nth", 1, kU32, false}, {"memory", 0, 0, true, "any|pool|dma", "any"}},
     "the NTH allocation (of pool memory, DMA buffers or any) fails"},
    {"locate-handle-error", "firmware",
     {{"protocol", 0, 0, true, "any|pci-io|root-bridge"},
      Count(),
      {"service", 0, 0, true, "LocateHandleBuffer|LocateHandle"},
      {"status", 0, 0, true, "device-error|unsupported|invalid-parameter|out-of-resources|not-found"}},
     "looking up the handles of PROTOCOL fails with STATUS, COUNT times or always"},
    {"root-bridge-configuration-error", "firmware", {}, "the root bridge's Configuration call fails"},
};
// clang-format on

bool InList(const char *list, const std::string &name) {
  // Splits at white space and compares whole words, so "x5" does not match "x540 x550".
  std::istringstream words(list);
  std::string word;
  while (words >> word)
    if (word == name) return true;
  return false;
}

// Turns "any|pool|dma" into "any pool dma" for InList. An empty word never matches, since stream
// extraction yields none; ParseFault relies on that.
bool IsChoice(const FaultArgument &argument, const std::string &word) {
  std::string choices = argument.choices;
  for (char &c : choices)
    if (c == '|') c = ' ';
  return InList(choices.c_str(), word);
}

std::string Upper(const char *name) {
  std::string text = name;
  // toupper is undefined for negative values, hence the cast through unsigned char.
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ArgumentRange(const FaultArgument &argument) {
  // The longest text is 14 + 20 + 6 + 16 characters and the terminator, 57 bytes in all.
  char text[64];
  std::snprintf(text, sizeof text, "a number from %llu to 0x%llX", static_cast<unsigned long long>(argument.min),
                static_cast<unsigned long long>(argument.max));
  return text;
}

// Optional arguments nest, because a later one can only be given after the earlier ones: aq-error
// reads "aq-error OPCODE RETVAL [COUNT [AFTER]]".
std::string Usage(const FaultKindInfo &info) {
  std::string usage = info.kind;
  size_t optional = 0;
  for (const FaultArgument &argument : info.arguments) {
    usage += " ";
    if (argument.optional) {
      usage += "[";
      ++optional;
    }
    usage += argument.choices ? argument.choices : Upper(argument.name);
  }
  // One closing bracket for each one opened in the loop.
  usage += std::string(optional, ']');
  return usage;
}

}  // namespace

const std::vector<FaultKindInfo> &FaultKinds() { return kKinds; }

// The result points into kKinds, which is const, so it stays valid and callers may keep it. The
// match is exact, including case.
const FaultKindInfo *FindFaultKind(const std::string &kind) {
  for (const FaultKindInfo &info : kKinds)
    if (kind == info.kind) return &info;
  return nullptr;
}

bool FaultActsOn(const FaultKindInfo &info, const std::string &where) { return InList(info.where, where); }

// The fallback is the caller's choice at each read; nothing in the entry records that the argument
// was absent.
uint64_t FaultEntry::Number(const std::string &argument, uint64_t fallback) const {
  auto it = numbers_.find(argument);
  return it == numbers_.end() ? fallback : it->second;
}

// An absent argument reads as an empty string, which cannot be mistaken for a listed choice.
std::string FaultEntry::Word(const std::string &argument) const {
  auto it = words_.find(argument);
  return it == words_.end() ? std::string() : it->second;
}

// Checks the kind, then where it acts, then each key given, then what is missing. *out is filled
// along the way, so after a failure it may hold part of an entry and must not be used.
bool ParseFault(const nlohmann::json &entry, const std::string &where, FaultEntry *out, std::string *error) {
  auto fail = [&](const std::string &message) {
    if (error) *error = message;
    return false;
  };
  if (!entry.is_object() || !entry.contains("kind") || !entry.at("kind").is_string())
    return fail("a fault needs a \"kind\": " + entry.dump());
  const std::string kind = entry.at("kind").get<std::string>();
  const FaultKindInfo *info = FindFaultKind(kind);
  if (info == nullptr) return fail("unknown fault kind \"" + kind + "\" (`tessaline-sim` lists them)");
  if (!FaultActsOn(*info, where)) {
    const std::string who = where == "function"   ? "the platform"
                            : where == "firmware" ? "the firmware"
                                                  : "the " + where + " model";
    return fail("fault \"" + kind + "\": " + who + " does not take it (it acts on: " + info->where + ")");
  }
  *out = FaultEntry();
  // Borrowed from kKinds, not owned by the entry.
  out->info_ = info;
  out->kind_ = kind;
  for (const auto &item : entry.items()) {
    if (item.key() == "kind") continue;
    const FaultArgument *argument = nullptr;
    // Argument names must differ within a row; with a repeated name the last one would win.
    for (const FaultArgument &a : info->arguments)
      if (item.key() == a.name) argument = &a;
    // Unknown keys are refused rather than skipped, so a misspelt optional argument cannot quietly
    // change what the fault does.
    if (argument == nullptr) {
      std::string known;
      for (const FaultArgument &a : info->arguments) known += std::string(known.empty() ? "" : ", ") + a.name;
      return fail("fault \"" + kind + "\": unknown key \"" + item.key() + "\"" +
                  (known.empty() ? " (it takes no arguments)" : " (it takes " + known + ")"));
    }
    // An argument can be narrower than its kind: "busy" acts on x710 and i210, but its "retval" is
    // accepted for x710 and refused for i210.
    if (argument->only != nullptr && !InList(argument->only, where))
      return fail("fault \"" + kind + "\": the " + where + " model does not read \"" + item.key() + "\"");
    if (argument->choices != nullptr) {
      // A value that is not a string becomes an empty word, which IsChoice refuses; the message
      // still shows the original value.
      const std::string word = item.value().is_string() ? item.value().get<std::string>() : std::string();
      if (!IsChoice(*argument, word))
        return fail("fault \"" + kind + "\": \"" + item.key() + "\" must be one of " + argument->choices + ", not " +
                    item.value().dump());
      out->words_[item.key()] = word;
      // Choice arguments leave here, so the zero min and max in their rows are not consulted.
      continue;
    }
    uint64_t number = 0;
    // Both ends are allowed: for sr-size, code 7 passes and 8 is refused with "must be a number
    // from 0 to 0x7, not 8".
    if (!JsonToNumber(item.value(), &number) || number < argument->min || number > argument->max)
      return fail("fault \"" + kind + "\": \"" + item.key() + "\" must be " + ArgumentRange(*argument) + ", not " +
                  item.value().dump());
    out->numbers_[item.key()] = number;
  }
  for (const FaultArgument &argument : info->arguments) {
    // Must come before the check for required arguments, so that a filled-in value counts as
    // given. It is stored as a word, which suits only arguments with choices: alloc-fail without
    // "memory" reads "any".
    if (!out->Has(argument.name) && argument.fallback != nullptr) out->words_[argument.name] = argument.fallback;
    if (!argument.optional && !out->Has(argument.name))
      return fail("fault \"" + kind + "\" needs \"" + argument.name + "\" (" + Usage(*info) + ")");
  }
  return true;
}

// Checks the kind, the number of words and that numbers parse. Ranges, choice words and where the
// kind acts are tested in ParseFault, so the entry still has to go through it. On failure *entry
// may be left partly filled.
bool FaultFromWords(const std::string &kind, const std::vector<std::string> &words, nlohmann::json *entry,
                    std::string *error) {
  const FaultKindInfo *info = FindFaultKind(kind);
  if (info == nullptr) {
    if (error) *error = "unknown fault kind \"" + kind + "\" (`tessaline-sim` lists them)";
    return false;
  }
  if (words.size() > info->arguments.size()) {
    if (error) *error = "too many arguments: " + Usage(*info);
    return false;
  }
  *entry = {{"kind", kind}};
  // Words go to arguments by position: aq-hang with "0x0701" and "2" gives opcode 1793 and after
  // 2.
  for (size_t i = 0; i < words.size(); ++i) {
    const FaultArgument &argument = info->arguments[i];
    if (argument.choices != nullptr) {
      (*entry)[argument.name] = words[i];
      continue;
    }
    uint64_t number = 0;
    // The word is converted to a JSON string here, so it follows the same rules as a quoted number
    // in machine.json.
    if (!JsonToNumber(words[i], &number)) {
      if (error)
        *error = kind + ": " + Upper(argument.name) + " \"" + words[i] + "\" is not a number (" + Usage(*info) + ")";
      return false;
    }
    (*entry)[argument.name] = number;
  }
  // Covers only the arguments that got no word.
  for (size_t i = words.size(); i < info->arguments.size(); ++i) {
    const FaultArgument &argument = info->arguments[i];
    if (argument.fallback != nullptr) (*entry)[argument.name] = argument.fallback;
    if (!argument.optional) {
      if (error) *error = "missing " + Upper(argument.name) + ": " + Usage(*info);
      return false;
    }
  }
  return true;
}

std::string FaultKindsListing() {
  std::string text;
  // Rows are listed in table order, which keeps related kinds together.
  for (const FaultKindInfo &info : kKinds) {
    text += "  " + Usage(info) + "\n      " + info.meaning + " [" + info.where + "]\n";
  }
  return text;
}

// Takes non-negative integers and strings of decimal or 0x hex digits. Fractions, booleans, null,
// signs and blanks are refused, and *out is written only on success.
bool JsonToNumber(const nlohmann::json &value, uint64_t *out) {
  // Has to come first: is_number_integer is also true for unsigned values, and those above
  // INT64_MAX would not survive the int64_t below.
  if (value.is_number_unsigned()) {
    *out = value.get<uint64_t>();
    return true;
  }
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number < 0) return false;
    *out = static_cast<uint64_t>(number);
    return true;
  }
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  size_t start = 0;
  int base = 10;
  // A bare "0x" is too short for this test, stays decimal and fails at the x. A leading zero does
  // not mean octal: "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start = 2;
    base = 16;
  }
  // Refuses an empty string, which would otherwise come out as 0.
  if (start >= text.size()) return false;
  uint64_t number = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      // Lower case first, so 'F' and 'f' both give 5 + 10 = 15.
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    // Tests before multiplying, as unsigned arithmetic would wrap unnoticed. After
    // 1844674407370955161 in base 10, a digit 5 still fits and gives UINT64_MAX, while a 6 is
    // refused.
    if (number > (UINT64_MAX - digit) / base) return false;
    number = number * base + digit;
  }
  *out = number;
  return true;
}

// min and max are both allowed, and *out keeps its old value on failure. key serves only the
// message; the caller has already looked the value up.
bool ReadJsonNumber(const nlohmann::json &value, const char *key, uint64_t min, uint64_t max, uint64_t *out,
                    std::string *error) {
  uint64_t number = 0;
  if (JsonToNumber(value, &number) && number >= min && number <= max) {
    *out = number;
    return true;
  }
  if (error) {
    // snprintf cuts the text to fit, so an overlong key shortens the message and does not overrun
    // the buffer.
    char range[96];
    std::snprintf(range, sizeof range, "\"%s\" must be a number from %llu to 0x%llX, not ", key,
                  static_cast<unsigned long long>(min), static_cast<unsigned long long>(max));
    *error = range + value.dump();
  }
  return false;
}

bool NvmFaults::WordInNvm(const std::string &kind, uint32_t word, std::string *error) const {
  // Words count from 0, so the size itself is already outside: with 32768 words, 32767 is the last
  // one accepted.
  if (word < nvm_words_) return true;
  if (error)
    *error = "fault \"" + kind + "\": word " + std::to_string(word) + " lies beyond the NVM (" +
             std::to_string(nvm_words_) + " words)";
  return false;
}

// Counting starts when the fault is set, so earlier writes do not use up the limit. written_ is
// shared, so setting either limit restarts the count for both.
void NvmWriteBudget::SetPowerLoss(uint64_t writes) {
  power_loss_after_ = static_cast<int64_t>(writes);
  written_ = 0;
}

void NvmWriteBudget::SetLostWrites(uint64_t writes) {
  lost_after_ = static_cast<int64_t>(writes);
  written_ = 0;
}

// False means the entry is neither of the two counted kinds and is left to the caller. "writes" is
// a required argument, so an entry that passed ParseFault has it.
bool NvmWriteBudget::Take(const FaultEntry &entry) {
  if (entry.kind() == "power-loss")
    SetPowerLoss(entry.Number("writes"));
  else if (entry.kind() == "lost-writes")
    SetLostWrites(entry.Number("writes"));
  else
    return false;
  return true;
}

// stopped_ is left alone: dropping the faults does not bring the power back, PowerCycle does.
void NvmWriteBudget::ClearFaults() {
  // A negative limit means none. Zero is a real limit, under which the very first write is lost.
  power_loss_after_ = lost_after_ = -1;
  dropping_ = false;
  written_ = 0;
}

// Call this before the first write: it finds the NVM file that Storable reserves room for and
// picks up a power loss from an earlier run.
void NvmWriteBudget::Attach(const std::filesystem::path &marker) {
  marker_ = marker;
  const std::string name = marker.string();
  const size_t suffix = std::string(kPowerOffSuffix).size();
  // The marker is named after the NVM file with kPowerOffSuffix added, so cutting that off gives
  // the file. The strict size test refuses a name that is nothing but the suffix.
  if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kPowerOffSuffix) == 0)
    nvm_file_ = name.substr(0, name.size() - suffix);
  std::error_code code;
  // The marker's presence alone carries the state; its text is not read.
  if (std::filesystem::exists(marker_, code)) stopped_ = true;
}

// Reserves room for the NVM file at the first write or commit, not at start-up, so runs that only
// read reserve nothing. Either outcome is remembered and the reservation is not tried again.
bool NvmWriteBudget::Storable() {
  if (unstorable_) return false;
  std::error_code code;
  // A model without an NVM file on the bench has nothing to keep there.
  if (reserved_ || nvm_file_.empty() || !std::filesystem::is_regular_file(nvm_file_, code)) return true;
  std::string error;
  if (ReserveFile(nvm_file_, &error)) {
    reserved_ = true;
    return true;
  }
  // Set before the report, so later calls return at the top and the message is printed once.
  unstorable_ = true;
  std::fprintf(stderr, "tessaline: bench error: no room to keep %s (%s): its NVM takes no writes in this run\n",
               nvm_file_.string().c_str(), error.c_str());
  return false;
}

// Answers whether this write reaches the NVM. With a limit of 2, the first two calls return true
// and raise written_ to 2; the third finds the limit spent, sets the flag and returns false.
bool NvmWriteBudget::CountWrite() {
  if (writes_lost() || !Storable()) return false;
  const auto spent = [&](int64_t after) { return after >= 0 && written_ >= static_cast<uint64_t>(after); };
  // Tested before lost-writes, so when both limits are spent at the same write the controller
  // stops instead of carrying on.
  if (spent(power_loss_after_)) {
    stopped_ = true;
    return false;
  }
  if (spent(lost_after_)) {
    dropping_ = true;
    return false;
  }
  ++written_;
  return true;
}

// A commit strikes a spent limit but does not count as a write. With a limit of 2, a commit after
// one write goes through, and a commit after two is lost.
bool NvmWriteBudget::CommitReaches() {
  if (writes_lost() || !Storable()) return false;
  const auto spent = [&](int64_t after) { return after >= 0 && written_ >= static_cast<uint64_t>(after); };
  if (spent(power_loss_after_))
    stopped_ = true;
  else if (spent(lost_after_))
    dropping_ = true;
  return !writes_lost();
}

// The limits stay set and only the count starts again, so a power-loss fault of 2 writes strikes
// once more after two further writes.
void NvmWriteBudget::PowerCycle() {
  stopped_ = dropping_ = false;
  written_ = 0;
  std::error_code code;
  // Removed at once instead of at the next Save, so a run that ends without saving does not find
  // the power off again. A marker already gone is no error.
  if (!marker_.empty()) std::filesystem::remove(marker_, code);
}

// Makes the marker agree with stopped_, removing a stale one when the power is on. dropping_ is
// not stored, so that state ends with this object.
void NvmWriteBudget::Save() const {
  if (marker_.empty()) return;
  std::error_code code;
  if (!stopped_) {
    std::filesystem::remove(marker_, code);
    return;
  }
  static constexpr char kText[] = "no power since a power-loss fault; `tessaline-sim power-cycle` brings it back\n";
  // The - 1 keeps the string's terminating zero out of the file.
  WriteFileAtomically(marker_, kText, sizeof kText - 1, nullptr);
}

}  // namespace sim
