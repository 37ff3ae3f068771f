// The simulated 10-gigabit controller as a whole: its board (PHY, module
// cage, I2C devices), the machine.json keys it takes, its faults, its run
// (tick, save, power cycle) and the factories of the three models. Each
// function's configuration space is in tengig_config_space.cpp, its register
// file in tengig_register_file.cpp; the registers the functions share (NVM
// access, semaphores, flash, firmware) are in tengig_shared_registers.cpp and
// the NVM image behind them in tengig_controller_nvm.cpp.
#include "sim/models/tengig/tengig_controller.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "sim/machine.h"
#include "sim/models/tengig/tengig.h"
#include "sim/models/tengig/tengig_boards.h"
#include "sim/models/tengig/tengig_hostif.h"

namespace sim::tengig {

namespace {

using namespace boards;

// A read completes within the time of the register read that follows the
// start (the configuration-window probe reads EERD back at once).
constexpr uint64_t kEerdLatencyUs = 0;
// A write through EEWR takes time on the simulated clock; Tick hands the port the current time,
// which is what lets it finish.
constexpr uint64_t kEewrLatencyUs = 10;
// How long an X540 commit keeps its done bit clear ("commit_ms" changes it).
constexpr uint64_t kCommitUs = 20000;
constexpr uint32_t kProbeValue = 0x0000A5A5;
// The X540's and X550's NVM flash: a 512 KiB part.
constexpr uint32_t kFlashBytes = 0x80000;

// A boolean key: absent keeps `fallback`; anything but true/false is refused.
bool BoolKey(const std::vector<FunctionConfig> &functions, const char *key, bool fallback, bool *out,
             std::string *error) {
  // The key is optional, so an absent one counts as success and still sets the output.
  const nlohmann::json *v = ModelKey(functions, key);
  if (!v) {
    *out = fallback;
    return true;
  }
  if (!v->is_boolean()) {
    if (error) *error = std::string("\"") + key + "\" must be true or false";
    return false;
  }
  *out = v->get<bool>();
  return true;
}

}  // namespace

// Only stores the parameters and picks the register map; Open must succeed before the controller
// has registers or functions. The semaphores keep a pointer to faults_, so faults_ has to stay
// declared ahead of semaphores_ in the class.
Controller::Controller(const Personality &personality, const std::vector<FunctionConfig> &functions,
                       const ModelContext &context)
    : p_(personality),
      map_(&kRegisterMap),
      configs_(functions),
      context_(context),
      semaphores_(personality.software_bits, &faults_, context.clock) {
  // stats() dereferences this pointer unchecked, so a caller that gives no statistics gets the
  // controller's own. It must be settled before the semaphores are handed the same pointer.
  if (!context_.stats) context_.stats = &own_stats_;
  semaphores_.set_stats(context_.stats);
  faults_.SetModel(personality.model);
  // Only the X550 kind has a second register layout, chosen by the first function's device ID. An
  // empty list looks up ID 0 here and is refused later by Open.
  if (p_.kind == Kind::kX550) {
    const uint16_t id = configs_.empty() ? 0 : configs_.front().device_id;
    map_ = Contains(kX550EmADevices, id) ? &kRegisterMapX550EmA : &kRegisterMapX550;
  }
}

Controller::~Controller() = default;

// The first function's device ID decides for the whole controller. Where no case matches, the
// default-constructed kind stays, so a device without a listed PHY passes through unchanged.
PhyConfig Controller::phy_config() const {
  PhyConfig phy;
  if (p_.kind == Kind::k82599 && !configs_.empty() && configs_.front().device_id == k82599TnxDevice) {
    phy.kind = &kPhyTnx;
  } else if (p_.kind == Kind::kX540) {
    phy.kind = &kPhyX540;
  } else if (p_.kind == Kind::kX550 && !configs_.empty() && !Contains(kX550EmXDevices, configs_.front().device_id) &&
             !Contains(kX550EmADevices, configs_.front().device_id)) {
    phy.kind = &kPhyX550;
  } else if (p_.kind == Kind::kX550 && !configs_.empty()) {
    // Reached by X550 devices found in either the EM_x or the EM_a table. A device missing from
    // the PHY table keeps the default kind.
    for (const BoardPhy &e : kX550EmExternalPhys) {
      if (e.device == configs_.front().device_id) phy.kind = e.kind;
    }
    // The 0x15CE board's PHY (register slices per port, reached under the
    // PHY token) sits at the address its selection word names.
    if (configs_.front().device_id == kX550EmASfpPhyDevice) {
      phy.kind = &kPhyX550EmASfp;
      // The address is bits 7:3 of the selection word: a word of 0x28 would give 5.
      phy.address = (PortSelectionWord() >> 3) & 0x1F;
    }
  }
  return phy;
}

// Each ID table is tested together with its kind, so an ID counts only for the family it belongs
// to. Everything else, an empty list included, has no cage.
Controller::Cage Controller::cage() const {
  if (configs_.empty()) return Cage::kNone;
  const uint16_t id = configs_.front().device_id;
  if (p_.kind == Kind::k82599 && Contains(k82599QsfpDevices, id)) return Cage::kQsfp;
  if ((p_.kind == Kind::k82599 && Contains(k82599FibreDevices, id)) ||
      (p_.kind == Kind::kX550 && Contains(kX550EmFibreDevices, id)))
    return Cage::kSfp;
  return Cage::kNone;
}

// Arbitrates the shared bus with one request bit per port and a single owner, -1 when free. Say
// port 0 holds it and port 1 asks: the requests become 0b11 and port 0 keeps the bus. When port 0
// lets go, they become 0b10, the owner drops to -1 and the loop below passes the bus to port 1.
void Controller::RequestI2c(uint32_t port, bool request) {
  if (request)
    i2c_requests_ |= 1u << port;
  else
    i2c_requests_ &= ~(1u << port);
  // The release comes before the fault check, so an owner can give up the bus even while new
  // grants are withheld.
  if (i2c_owner_ >= 0 && !(i2c_requests_ & (1u << i2c_owner_))) i2c_owner_ = -1;
  if (i2c_owner_ >= 0 || faults_.Has("i2c-grant-withheld")) return;
  // The bus goes to the asking port, or to one still waiting.
  if (request)
    i2c_owner_ = static_cast<int>(port);
  else
    for (uint32_t p = 0; p < functions_.size() && i2c_owner_ < 0; ++p)
      if (i2c_requests_ & (1u << p)) i2c_owner_ = static_cast<int>(p);
}

bool Controller::has_firmware_phy() const {
  return p_.kind == Kind::kX550 && !configs_.empty() && Contains(kX550EmFirmwarePhyDevices, configs_.front().device_id);
}

uint32_t Controller::LinksValue() const {
  const uint16_t id = configs_.empty() ? 0 : configs_.front().device_id;
  const bool gigabit = Contains(kGigabitPorts, id);
  return LinksFor(gigabit ? kSpeed1G : kSpeed10G);
}

// The first table entry for the device wins; a device without an entry reads 0, which phy_config
// would turn into address 0.
uint32_t Controller::PortSelectionWord() const {
  for (const PortSelection &s : kPortSelections)
    if (!configs_.empty() && configs_.front().device_id == s.device) return s.value;
  return 0;
}

// Checks the machine.json keys first, then derives the sizes and file name that depend on them,
// and builds the parts and functions last. On failure the object may be half set up and must be
// discarded, as Create does.
bool Controller::Open(std::string *error) {
  const std::string prefix = std::string(p_.model) + ": ";
  if (configs_.empty()) {
    if (error) *error = prefix + "a controller needs at least one function";
    return false;
  }
  const FunctionConfig &first = configs_.front();
  FactoryParams factory;
  factory.rule = p_.rule;
  factory.ports = static_cast<uint32_t>(configs_.size());
  // Only a non-empty address is parsed; an empty one is not an error and takes the fallback below.
  if (!first.mac.empty() && !ParseMacAddress(first.mac, factory.mac)) {
    if (error) *error = prefix + first.location + ": \"mac\" must be 12 hex digits";
    return false;
  }
  // The fallback comes from the PCI location, so it stays the same from run to run. The leading
  // 0x02 marks a locally administered address; segment 0, bus 3, device 0 gives 02:00:00:03:00:00.
  // Each part is cut to its low 8 bits.
  if (first.mac.empty()) {
    const uint8_t fallback[6] = {0x02,
                                 0x00,
                                 static_cast<uint8_t>(first.segment),
                                 static_cast<uint8_t>(first.bus),
                                 static_cast<uint8_t>(first.device),
                                 0x00};
    std::copy(fallback, fallback + 6, factory.mac);
  }
  uint64_t number = 0;
  commit_us_ = kCommitUs;
  size_code_ = p_.size_code;
  // The code sets the NVM size as 64 << code words: 6 gives 4096 and 8 gives 16384. The range
  // check runs on the 64-bit number, before the cast could cut it down.
  if (const nlohmann::json *v = ModelKey(configs_, "nvm_size_code")) {
    if (!JsonToNumber(*v, &number) || number < p_.min_size_code || number > p_.max_size_code) {
      if (error)
        *error = prefix + "\"nvm_size_code\" must be " + std::to_string(p_.min_size_code) + "-" +
                 std::to_string(p_.max_size_code);
      return false;
    }
    size_code_ = static_cast<uint32_t>(number);
  }
  // The geometry reaches only the 82599's serial EEPROM. The other kinds still check the keys that
  // fill it, but the values have no effect there.
  SpiGeometry geometry;
  if (const nlohmann::json *v = ModelKey(configs_, "write_cycle_us")) {
    if (!JsonToNumber(*v, &number) || number > 1000000) {
      if (error) *error = prefix + "\"write_cycle_us\" must be at most 1000000";
      return false;
    }
    geometry.write_cycle_us = number;
  }
  if (const nlohmann::json *v = ModelKey(configs_, "commit_ms")) {
    if (!JsonToNumber(*v, &number) || number > 100000) {
      if (error) *error = prefix + "\"commit_ms\" must be at most 100000";
      return false;
    }
    // Milliseconds become the microseconds of the simulated clock; the limit of 100000 ms keeps
    // this at 100 seconds.
    commit_us_ = number * 1000;
  }
  if (const nlohmann::json *v = ModelKey(configs_, "page_bytes")) {
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64
    // and is refused. Zero would pass that test, so it is excluded by itself.
    if (!JsonToNumber(*v, &number) || number == 0 || number > 256 || (number & (number - 1))) {
      if (error) *error = prefix + "\"page_bytes\" must be a power of two up to 256";
      return false;
    }
    geometry.page_bytes = static_cast<uint32_t>(number);
  }
  if (const nlohmann::json *v = ModelKey(configs_, "eeprom_address_bits")) {
    if (!JsonToNumber(*v, &number) || (number != 8 && number != 16)) {
      if (error) *error = prefix + "\"eeprom_address_bits\" must be 8 or 16";
      return false;
    }
    geometry.address_bytes = number == 8 ? 1 : 2;
  }
  bool nvm_present = true, flash_present = true, fw_valid = true, flash_mode_zero = false;
  // The chain stops at the first bad key, so the error names that one. BoolKey knows nothing of
  // the model, hence the prefix added afterwards.
  if (!BoolKey(configs_, "io_bar", true, &io_bar_, error) ||
      !BoolKey(configs_, "mac_order_bit", false, &factory.mac_order_bit, error) ||
      !BoolKey(configs_, "probe_writable", false, &probe_writable_, error) ||
      !BoolKey(configs_, "nvm_present", true, &nvm_present, error) ||
      !BoolKey(configs_, "flash_present", true, &flash_present, error) ||
      !BoolKey(configs_, "fw_valid", true, &fw_valid, error) ||
      !BoolKey(configs_, "flash_mode_zero", false, &flash_mode_zero, error)) {
    if (error) *error = prefix + *error;
    return false;
  }
  if (!ParseLinkPartner(configs_, &partner_, error) || !OpenI2cDevices(error)) {
    if (error) *error = prefix + *error;
    return false;
  }
  // An absent flash makes the register 0, but an explicit "flash_config" below overrides both this
  // and the model's default.
  flash_config_ = flash_present ? p_.flash_config : 0;
  if (const nlohmann::json *v = ModelKey(configs_, "flash_config")) {
    uint64_t config = 0;
    if (!JsonToNumber(*v, &config) || config > 0xFFFFFFFFu) {
      if (error) *error = prefix + "\"flash_config\" must be a 32-bit register value";
      return false;
    }
    flash_config_ = static_cast<uint32_t>(config);
  }
  // Clears just the valid bit. Only the X550 personality sets it, so "fw_valid" changes nothing on
  // the 82599 and X540.
  fwsm_ = fw_valid ? p_.fwsm : (p_.fwsm & ~kFwsmFirmwareValid);

  // nvm_words() is computed from size_code_, so this has to follow the "nvm_size_code" key.
  factory.nvm_words = nvm_words();
  faults_.set_nvm_words(nvm_words());
  // The file holds the whole flash where there is one, not just the words software sees: 0x80000 /
  // 2 = 262144 words on the X540 and X550, against 4096 for an 82599 at its default size code.
  factory.image_words = p_.flash_bytes ? p_.flash_bytes / 2 : nvm_words();
  std::string name = first.nvm;
  // The name is built from the model and PCI location, such as x540-0000-03-00.nvm, so controllers
  // at different locations do not share a file.
  if (name.empty()) {
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "%s-%04x-%02x-%02x.nvm", p_.model, first.segment, first.bus, first.device);
    name = fallback;
  }
  faults_.budget().Attach(context_.bench_dir / (name + kPowerOffSuffix));
  // The file is read on first touch; a file of the wrong size is refused now.
  std::error_code code;
  const std::filesystem::path file = context_.bench_dir / name;
  if (!NvmFilePresent(file, context_, error)) return false;
  // The size is compared in bytes: 8192 for a default 82599, 524288 for the X540 and X550. If the
  // size cannot be read, file_size returns the largest value, which is refused as a mismatch.
  if (std::filesystem::exists(file, code) && std::filesystem::file_size(file, code) != factory.image_words * 2u) {
    if (error)
      *error =
          prefix + file.string() + ": expected an NVM image of " + std::to_string(factory.image_words * 2) + " bytes";
    return false;
  }
  // Kept for the first touch, when the image is read from this file.
  nvm_name_ = name;
  factory_ = factory;
  // The part works directly on image_ and faults_ through pointers. Both are declared before
  // eeprom_, so they outlive it.
  if (p_.kind == Kind::k82599)
    eeprom_ = std::make_unique<SpiPart>(SpiPins{kEecSk, kEecCs, kEecDi, kEecDo}, geometry, &image_, context_.clock,
                                        &faults_, context_.stats);
  // The X550 keeps EERD beside its firmware: software reads it to probe the
  // configuration-space window.
  {
    eerd_ = std::make_unique<DoneBitPort>(kRegEerd, kEerdLayout, DoneBitPort::kRead, kEerdLatencyUs, &faults_);
    // The callback captures this, so the controller must not move once opened; Create keeps it on
    // the heap. A read-only port needs no write target, hence the null second argument.
    eerd_->SetTarget(
        [this](uint32_t word) {
          ++stats().nvm_words_read;
          ++stats().extra["eerd_reads"];
          // The 82599's EERD reads need no semaphore; the X540's go under it.
          if (p_.kind == Kind::kX540) NoteNvmAccess(false);
          // The 82599 reads its serial EEPROM, which ignores the address
          // bits above its size as the bit-banged reads find it.
          if (p_.kind == Kind::k82599) return NvmWord(word % nvm_words());
          // Past the end, the X540 and X550 read all ones, while the 82599 wraps: with 4096 words,
          // word 4100 reads word 4 there and 0xFFFF here.
          return word < nvm_words() ? NvmWord(word) : static_cast<uint16_t>(0xFFFF);
        },
        nullptr);
  }
  if (p_.kind == Kind::kX540) {
    eewr_ = std::make_unique<DoneBitPort>(kRegEewr, kEerdLayout, DoneBitPort::kWrite, kEewrLatencyUs, &faults_);
    eewr_->SetTarget(nullptr, [this](uint32_t word, uint16_t value) {
      ++stats().extra["eewr_writes"];
      WriteNvmWord(word, value);
    });
  }
  hostif_ = std::make_unique<HostInterface>(this);
  // The size code must be final by now, since software sees it in this register. Chip select
  // starts high, the same idle level PowerCycle restores.
  eec_ = (nvm_present ? kEecPresent : 0) | kEecAutoReadDone | (size_code_ << kEecSizeShift) | kEecCs;
  if (p_.kind == Kind::k82599 && geometry.address_bytes == 2) eec_ |= kEecAddress16;
  fla_ = kFlaCs;
  fla_fixed_ = flash_mode_zero ? kFlaFlashMode : 0;
  probe_ = kProbeValue;
  // Functions come last because each receives this controller, whose cage, PHY choice, map and
  // shared devices are settled by now. The index i becomes the port number.
  for (size_t i = 0; i < configs_.size(); ++i) {
    std::vector<BarRequest> bars;
    if (!FunctionBars(configs_[i], FamilyBars(), &bars, error)) return false;
    functions_.push_back(
        std::make_unique<tengig::Function>(this, configs_[i], bars, static_cast<uint32_t>(i), configs_.size()));
  }
  return true;
}

// Builds the devices that the ports share. The modules of single SFP+ cages belong to the
// functions, so here only their kind is recorded. Errors carry no model prefix; Open adds it.
bool Controller::OpenI2cDevices(std::string *error) {
  const Cage cage = this->cage();
  const char *name = cage == Cage::kQsfp ? "qsfp-sr4" : "sfp-sr";
  std::string chosen;
  if (const nlohmann::json *v = ModelKey(configs_, "module")) {
    if (!v->is_string() || !FindModuleKind(v->get_ref<const std::string &>().c_str())) {
      if (error) *error = "\"module\" must name a module kind (none, sfp-sr, sfp-lr, sfp-da, sfp-1g-sx, qsfp-sr4, ...)";
      return false;
    }
    // Even "none" is refused on a device without a cage, so a misplaced key does not go unnoticed.
    if (cage == Cage::kNone) {
      if (error) *error = "\"module\": this device has no module cage";
      return false;
    }
    // A copy, because name points into it and is still needed for the lookup below; chosen
    // therefore lives outside this block.
    chosen = v->get<std::string>();
    name = chosen.c_str();
  }
  module_kind_ = FindModuleKind(name);
  // One QSFP+ module serves both ports, so it lives in the controller, and RequestI2c decides
  // which port reaches it.
  if (cage == Cage::kQsfp) {
    qsfp_ = std::make_unique<I2cByteRegisters>();
    LoadModule(*module_kind_, qsfp_.get());
    qsfp_fitted_ = qsfp_->present();
  }
  const uint16_t id = configs_.front().device_id;
  if (p_.kind == Kind::kX550 && (Contains(kX550EmXDevices, id) || Contains(kX550EmADevices, id))) {
    sideband_ = std::make_unique<Sideband>(context_.clock, &faults_, context_.stats);
  }
  if (p_.kind == Kind::k82599) thermal_ = std::make_unique<ThermalSensor>(context_.stats);
  // The expander holds a raw pointer to the retimer, so the retimer is made first and, being
  // declared first, destroyed last. A non-null retimer_ is also what port1_mux() reports.
  if (p_.kind == Kind::kX550 && Contains(kX550EmRetimerDevices, id)) {
    retimer_ = std::make_unique<Cs4227>(context_.clock, &faults_, context_.stats);
    retimer_->PowerOn();
    expander_ = std::make_unique<PortExpander>(retimer_.get());
  }
  return true;
}

void Controller::Trace(uint32_t function, char kind, uint32_t offset, uint32_t value) {
  if (tracing_) trace_.push_back({now_us(), function, kind, offset, value});
}

// Passes the current time to whatever is pending. The null checks allow for ports this kind lacks,
// such as EEWR outside the X540.
void Controller::Tick() {
  const uint64_t now = now_us();
  if (eerd_) eerd_->Advance(now);
  if (eewr_) eewr_->Advance(now);
  if (hostif_) hostif_->Advance(now);
  // A hang fault on the EEC register keeps the commit open past its time. Once the fault is gone,
  // the next tick finishes it.
  if (committing_ && now >= commit_done_us_ && !faults_.HangArmed(map_->eec)) FinishCommit();
}

// The power-off budget is saved first, even when the NVM was never read.
bool Controller::Save(std::string *error) {
  faults_.budget().Save();
  // With nothing loaded there is no image to write back, and that counts as success.
  if (!nvm_loaded_) return true;
  // What the run left taken: software bits of SW_FW_SYNC (with REGSMP) and
  // of SWSM.
  stats().extra["swfw_sync_left"] = semaphores_.sync();
  stats().extra["swsm_left"] = semaphores_.swsm();
  // Status-register writes the flash part took (each one followed by the
  // settle time software waits).
  if (flash_) {
    const std::vector<std::string> &frames = flash_->frames();
    // Frames are text, and rfind with position 0 matches only at the start: "0102" counts as a
    // status write (opcode 01), "0201" does not.
    stats().extra["flash_status_writes"] = static_cast<uint64_t>(
        std::count_if(frames.begin(), frames.end(), [](const std::string &f) { return f.rfind("01", 0) == 0; }));
  }
  // A failure here returns before the option flash is written, so the 82599's second file is tried
  // only after the image is saved.
  if (!image_.Save(error)) return false;
  return p_.kind != Kind::k82599 || SaveOptionFlash(error);
}

void Controller::PowerCycle() {
  // The steps below act on the image and the flash part, so a first touch has to load them
  // beforehand.
  Touch();
  faults_.budget().PowerCycle();
  image_.PowerCycle();
  semaphores_.PowerCycle();
  if (eeprom_) eeprom_->Reset();
  if (flash_) flash_->Drive(kFlaCs);
  // Drops a commit that was under way: with the flag down, Tick no longer calls FinishCommit for
  // it.
  committing_ = false;
  // Only the software's request and the update bit are cleared; the present bit, size code and
  // address width describe the board and survive.
  eec_ = (eec_ & ~(kEecRequest | kEecFlashUpdate)) | kEecCs;
  fla_ = kFlaCs;
  // Owner and requests are cleared together. A request left behind could be granted at the next
  // release, to a port that has not asked since power-on.
  i2c_owner_ = -1;
  i2c_requests_ = 0;
  if (sideband_) sideband_->PowerOn();
  if (thermal_) thermal_->PowerOn();
  // The expander exists exactly when the retimer does, so one check covers both.
  if (retimer_) {
    retimer_->PowerOn();
    expander_->PowerOn();
  }
  for (const auto &f : functions_) f->PowerOn();
}

// Parses the fault before touching the NVM, so a malformed one is refused without loading a file.
// Faults of the flash part go straight to that part and return; the rest go to the register fault
// set.
bool Controller::SetFault(const nlohmann::json &fault, std::string *error) {
  FaultEntry entry;
  if (!ParseFault(fault, p_.model, &entry, error)) return false;
  Touch();  // faults on the flash and the checksum act on the loaded NVM
  // The flash part's own faults.
  const std::string &kind = entry.kind();
  if (kind == "flash-busy") {
    flash_->set_busy_forever(true);
    return true;
  }
  if (kind == "stuck-byte" || kind == "stuck-bit") {
    const uint64_t offset = entry.Number("offset");
    // Checked on the 64-bit offset, before the casts below could wrap a large value into range.
    if (offset >= flash_->bytes().size()) {
      if (error) *error = "fault \"" + kind + "\": \"offset\" lies beyond the flash";
      return false;
    }
    if (kind == "stuck-byte") {
      flash_->add_stuck_byte(static_cast<uint32_t>(offset));
    } else {
      flash_->add_stuck_bit(static_cast<uint32_t>(offset), static_cast<int>(entry.Number("bit")),
                            static_cast<int>(entry.Number("level")));
      // A stuck bit can change what the byte reads at once, so the committed image is brought in
      // line for that one byte.
      FlashChanged(static_cast<uint32_t>(offset), 1);
    }
    return true;
  }
  // The fault is added with the current time. ApplyBadChecksum must follow, so that it sees the
  // new entry.
  if (!faults_.Add(fault, now_us(), error)) return false;
  ApplyBadChecksum();
  return true;
}

// Flash faults are kept in the part itself, not in faults_, so both have to be cleared. Before the
// first touch there may be no flash part yet.
void Controller::ClearFaults() {
  faults_.Clear();
  if (flash_) flash_->ClearFaults();
}

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

namespace {

// 82599: 4096-word EEPROM; a 512 KiB flash part of which the configuration
// allows the first 128 KiB.
constexpr Personality k82599 = {"82599", Kind::k82599,        ChecksumRule::kGeneric, 0x20000, 6, 4, 9, 0, (1u << 8),
                                0,       kGenericSoftwareBits};
// X540: 4096-word shadow RAM in a 512 KiB flash (size code 3, full size).
constexpr Personality kX540 = {
    "x540", Kind::kX540,      ChecksumRule::kX540, 0x20000, 6, 4, 9, kFlashBytes, (3u << 8) | (1u << 13),
    0,      kX540SoftwareBits};
// X550: 16384-word shadow RAM in a 512 KiB flash; firmware valid.
constexpr Personality kX550 = {"x550",      Kind::kX550,           ChecksumRule::kX550, 0x40000,          8, 5, 9,
                               kFlashBytes, (3u << 6) | (1u << 2), kFwsmFirmwareValid,  kX540SoftwareBits};

// Hands out only controllers that opened fully. On failure the half-built one is destroyed here,
// the caller gets null, and the reason goes to context.error if that is set.
std::unique_ptr<ControllerModel> Create(const Personality &p, const std::vector<FunctionConfig> &functions,
                                        const ModelContext &context) {
  auto controller = std::make_unique<Controller>(p, functions, context);
  std::string error;
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}

}  // namespace

}  // namespace sim::tengig

namespace sim {

// These three are the entry points outside the tengig namespace. They differ only in the
// personality they pass, so a difference between models belongs in those constants or in a check
// on the kind.
std::unique_ptr<ControllerModel> Create82599Controller(const std::vector<FunctionConfig> &functions,
                                                       const ModelContext &context) {
  return tengig::Create(tengig::k82599, functions, context);
}

std::unique_ptr<ControllerModel> CreateX540Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return tengig::Create(tengig::kX540, functions, context);
}

std::unique_ptr<ControllerModel> CreateX550Controller(const std::vector<FunctionConfig> &functions,
                                                      const ModelContext &context) {
  return tengig::Create(tengig::kX550, functions, context);
}

}  // namespace sim
