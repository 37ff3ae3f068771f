// Every fault kind a bench can inject, in one table: its name, its arguments
// and what it does, and which models (or the platform) act on it. One parser
// serves `tessaline-sim fault BENCH LOCATION KIND ARGS`, the `faults` lists of
// machine.json and every model, so a kind means the same thing, with the same
// arguments, wherever it is accepted. Unknown kinds, unknown keys, missing or
// out-of-range arguments are refused by name.
//
// Where a kind acts is a list of model names; "function" marks the kinds the
// platform serves for any function (configuration reads, DMA mappings) and
// "firmware" the kinds of the simulated firmware itself (LOCATION "firmware").
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// One argument of a kind. Numbers are JSON numbers or "0x..."/decimal strings;
// an argument with choices takes one of the words instead.
struct FaultArgument {
  const char *name;                // the machine.json key; upper-cased in the listing
  uint64_t min, max;               // numbers: the accepted range
  bool optional;                   // may be left out (the command line: and all after it)
  const char *choices = nullptr;   // "any|pool|dma": words instead of a number
  const char *fallback = nullptr;  // a word kept when the argument is left out
  const char *only = nullptr;      // the models that read it (null: every model of the kind)
};

struct FaultKindInfo {
  const char *kind;
  const char *where;  // model names, "function" or "firmware", space-separated
  std::vector<FaultArgument> arguments;
  const char *meaning;
};

const std::vector<FaultKindInfo> &FaultKinds();
const FaultKindInfo *FindFaultKind(const std::string &kind);
// Whether `where` (a model name, "function" or "firmware") serves the kind.
bool FaultActsOn(const FaultKindInfo &info, const std::string &where);

// A checked fault entry.
class FaultEntry {
 public:
  const std::string &kind() const { return kind_; }
  const FaultKindInfo &info() const { return *info_; }
  bool Has(const std::string &argument) const { return numbers_.count(argument) || words_.count(argument); }
  uint64_t Number(const std::string &argument, uint64_t fallback = 0) const;
  std::string Word(const std::string &argument) const;

 private:
  friend bool ParseFault(const nlohmann::json &, const std::string &, FaultEntry *, std::string *);
  const FaultKindInfo *info_ = nullptr;
  std::string kind_;
  std::map<std::string, uint64_t> numbers_;
  std::map<std::string, std::string> words_;
};

// Checks a machine.json fault entry for `where` (a model name, "function" or
// "firmware"): a kind it serves, only that kind's keys, every argument it
// needs, each in range. False with a message that names the kind and the key.
bool ParseFault(const nlohmann::json &entry, const std::string &where, FaultEntry *out, std::string *error);

// The command line's words (KIND ARGS...) as a machine.json entry, in the
// order of the kind's arguments; false with a message when the kind is
// unknown, a word is missing or one too many, or a number does not read.
// The entry is then checked (ParseFault) by whoever takes it.
bool FaultFromWords(const std::string &kind, const std::vector<std::string> &words, nlohmann::json *entry,
                    std::string *error);

// Every kind, one paragraph each, for the command line's usage text.
std::string FaultKindsListing();

// A number in machine.json: a JSON number, or a string in decimal or
// "0x"-hexadecimal. The one reader of numbers for benches.
bool JsonToNumber(const nlohmann::json &value, uint64_t *out);
// A model key's number, refused (with the key and the range in the message)
// when it is not a number from `min` to `max`.
bool ReadJsonNumber(const nlohmann::json &value, const char *key, uint64_t min, uint64_t max, uint64_t *out,
                    std::string *error);

// The NVM writes a controller still takes under the two power faults:
// `power-loss N` (after N writes the power goes: the next write is lost and
// the controller stops answering until a power cycle) and `lost-writes N`
// (every write and commit after the first N is acknowledged and dropped).
// The first N writes reach the NVM under either. A controller that lost its
// power stays off across runs of the bench until `tessaline-sim power-cycle`:
// the state is kept in a file beside its NVM (Attach).
// A write also needs the bench to be able to keep it: before the first write
// of a run reaches the NVM, room for the NVM file's save is reserved (see
// ReserveFile). When there is none (a full disk), that write and every later
// one is dropped as under `lost-writes`, so the tool meets a failed write
// while it still runs, instead of a success the bench then cannot keep.
// The marker's name: the NVM file's name and this.
constexpr const char *kPowerOffSuffix = ".off";

class NvmWriteBudget {
 public:
  void SetPowerLoss(uint64_t writes);
  void SetLostWrites(uint64_t writes);
  // A "power-loss" or "lost-writes" entry sets its budget (true); other kinds
  // are not the budget's (false).
  bool Take(const FaultEntry &entry);
  // The faults go; a controller that is off stays off until a power cycle.
  void ClearFaults();
  // `marker`: the file that says the controller is off, the NVM file's name
  // and kPowerOffSuffix (so a new `init` removes it).
  void Attach(const std::filesystem::path &marker);
  // One NVM write: true when it reaches the NVM.
  bool CountWrite();
  // A commit (the shadow RAM into the flash): the NVM operation after the
  // last write the budget allows, so it is lost (or the power goes) once
  // the budget is spent. It takes nothing from the budget.
  bool CommitReaches();
  // Writes and commits no longer reach the NVM (either fault has struck).
  bool writes_lost() const { return stopped_ || dropping_ || unstorable_; }
  // The controller has no power: it does not answer until a power cycle.
  bool stopped() const { return stopped_; }
  // Power back: the controller answers again and counts from 0.
  void PowerCycle();
  // Keeps (or removes) the marker file.
  void Save() const;

 private:
  // Whether the bench has room to keep what reaches the NVM; false (and the
  // writes lost from then on) once the reservation failed.
  bool Storable();

  int64_t power_loss_after_ = -1, lost_after_ = -1;
  uint64_t written_ = 0;
  bool stopped_ = false, dropping_ = false;
  bool reserved_ = false, unstorable_ = false;
  std::filesystem::path marker_, nvm_file_;
};

// The first of `faults` that `matches`, or null.
template <typename Fault, typename Match>
const Fault *FindFault(const std::vector<Fault> &faults, Match matches) {
  for (const Fault &f : faults)
    if (matches(f)) return &f;
  return nullptr;
}

// The first of `faults` that `matches` and has uses left (`remaining`: a
// negative count never runs out), with one use taken; null when none does.
// Counted faults act on that many questions, then stand down. A fault with
// an `after` lets that many matching questions through first: every such
// fault counts every matching question, whichever fault acts on it.
template <typename Fault, typename Match>
Fault *TakeFaultUse(std::vector<Fault> &faults, Match matches) {
  Fault *taken = nullptr;
  for (Fault &f : faults) {
    if (!matches(f)) continue;
    if constexpr (requires { f.after; }) {
      if (f.after > 0) {
        --f.after;
        continue;
      }
    }
    if (taken != nullptr || f.remaining == 0) continue;
    if (f.remaining > 0) --f.remaining;
    taken = &f;
  }
  return taken;
}

// What the fault set of every controller family shares: the power faults'
// write budget, and the size of the NVM that a fault naming a word is
// checked against.
class NvmFaults {
 public:
  // The words of the controller's NVM (a fault on a word beyond them is refused).
  void set_nvm_words(uint32_t words) { nvm_words_ = words; }

  // power-loss and lost-writes: every NVM word write is counted.
  NvmWriteBudget &budget() { return budget_; }
  // Writes and commits no longer reach the NVM.
  bool writes_lost() const { return budget_.writes_lost(); }
  // The controller lost its power: its registers read all ones, and no
  // completion or event answers.
  bool stopped() const { return budget_.stopped(); }
  // Counts one word write; false when it is lost.
  bool CountWordWrite() { return budget_.CountWrite(); }
  // A commit of the shadow RAM; false when it is lost.
  bool CommitReaches() { return budget_.CommitReaches(); }

 protected:
  // False with a message when `word`, the word a `kind` fault names, lies
  // beyond the NVM.
  bool WordInNvm(const std::string &kind, uint32_t word, std::string *error) const;

  NvmWriteBudget budget_;

 private:
  uint32_t nvm_words_ = 0x1000000;
};

}  // namespace sim
