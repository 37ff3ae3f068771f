/*
 * Executes admin commands: the constructor binds opcodes to handlers, and a handler checks its
 * preconditions, does the work and writes the result into the command's answer descriptor.
 * Commands that change the NVM need the caller to hold the NVM write lock first, while reads,
 * checksum verification and MAC overrides do not. Slow work is split in two: Latency decides when
 * the answer comes, and PostEvent or UpdateShadowRam gets the time until completion. The handlers
 * share the shadow RAM behind nvm_, the bank state in modules_ and the volatile address map
 * written_lan_, which a reset brings back to a defined state in a fixed order.
 */
#include "sim/models/e810/e810_firmware.h"

#include <algorithm>
#include <cstdio>

namespace sim::e810 {

namespace {

constexpr uint32_t kMaxNvmTransfer = 4096;
// Equal to the transfer limit but checked separately, because a short transfer can still cross a
// boundary: offset 4080 with length 32 ends at 4112 and is refused.
constexpr uint32_t kNvmSector = 4096;
// Six minutes, used when a request asks for a hold time of 0.
constexpr uint32_t kDefaultHoldMs = 360000;
constexpr uint16_t kMaxFrame = 9728;
constexpr uint8_t kMacValidLan = 0x10;
constexpr uint8_t kMacWritePortValid = 0x04;
// The first three are shadow-RAM words holding a module's pointer, with its size in the next word.
// 0x11B is not used as a pointer word: ReadModule maps it to 0x46.
constexpr uint16_t kModuleNvm = 0x42, kModuleOrom = 0x44, kModuleNetlist = 0x46, kModuleNetlistId = 0x11B;
constexpr uint16_t kTlvMac = 0x010F;

// The parameter bytes of the NVM read, update and erase commands: 16-18 the
// byte offset, 19 the flags, 20-21 the module, 22-23 the length.
struct NvmParams {
  // The top byte is widened before the shift, giving a 24-bit offset: low word 0x1000 and byte 18
  // = 0x02 make 0x021000.
  explicit NvmParams(const AqDesc &d)
      : offset(d.U16(16) | (static_cast<uint32_t>(d.U8(18)) << 16)),
        flags(d.U8(19)),
        module(d.U16(20)),
        length(d.U16(22)) {}
  // The handlers unpack this struct with structured bindings, which go by declaration order.
  // Reordering the fields would silently give the names other values.
  uint32_t offset;
  uint8_t flags;
  uint16_t module;
  // Held in 32 bits although the descriptor has 16, so that offset + length cannot wrap.
  uint32_t length;
};

}  // namespace

// The handlers capture this, so the object must stay at its address while they are registered.
// Version, PF context, resource and capability commands are absent here because they are virtual
// overrides of the base class.
Firmware::Firmware(NvmStore *nvm, FaultSet *faults, ControllerStats *stats, std::vector<FunctionIdentity> functions,
                   FirmwareVersion version)
    : FirmwareBase(nvm, faults, stats), functions_(std::move(functions)), version_(version) {
  Handle(kOpReadMacAddresses, [this](Ctx &c) { ReadMacAddresses(c); });
  Handle(kOpWriteMacAddress, [this](Ctx &c) { WriteMacAddress(c); });
  Handle(kOpNvmRead, [this](Ctx &c) { NvmRead(c); });
  Handle(kOpNvmUpdate, [this](Ctx &c) { NvmUpdate(c); });
  Handle(kOpNvmChecksum, [this](Ctx &c) { NvmChecksum(c); });
  Handle(kOpWriteActivate, [this](Ctx &c) { WriteActivate(c); });
  Handle(kOpNvmErase, [this](Ctx &c) { NvmErase(c); });
  Handle(kOpNvmUpdateEmpr, [this](Ctx &c) { UpdateWithEmpReset(c); });
  Handle(kOpNvmPackageData, [this](Ctx &c) { PackageData(c); });
  Handle(kOpNvmComponentTable, [this](Ctx &c) { ComponentTable(c); });
}

void Firmware::PowerCycle() {
  ControllerReset(false);
  modules_.Boot();
}

// Shared by power-on and controller resets; only the caller's flag decides whether the EMP step at
// the end runs.
void Firmware::ControllerReset(bool emp) {
  // The qualified name matters: a plain PowerCycle() would call this class's override, which calls
  // ControllerReset again without end.
  FirmwareBase::PowerCycle();
  // From here on MacOf takes addresses from the NVM or the configured identity again.
  written_lan_.clear();
  modules_.PowerCycle();
  update_flow_.PowerCycle();
  NvmLoaded();
  if (emp) modules_.EmpReset();
}

void Firmware::UpdateWithEmpReset(Ctx &c) {
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  // The start callback is optional; without one the command is answered without a failure and no
  // reset begins.
  if (emp_reset_) emp_reset_(c.now_us);
}

// An update with the last flag costs 50 + 1000 + 50000 = 51050 us over the CSR transport, but its
// answer takes only 50 us on the ring.
uint64_t Firmware::Latency(const AqDesc &desc, Transport transport) const {
  uint64_t latency = kLatencyDefaultUs;
  uint64_t work = 0;  // what the ring transport reports later by event
  switch (desc.opcode()) {
    case kOpNvmRead:
      latency = kLatencyNvmReadUs;
      break;
    case kOpNvmUpdate:
      latency = kLatencyNvmUpdateUs;
      work = kNvmUpdateWorkUs + ((desc.U8(19) & kNvmFlagLast) ? kCommitWorkUs : 0);
      break;
    case kOpNvmChecksum:
      latency = kLatencyChecksumUs;
      break;
    case kOpWriteActivate:
      latency = kLatencyNvmUpdateUs;
      work = kCommitWorkUs;
      break;
    case kOpNvmErase:
      latency = kLatencyNvmUpdateUs;
      work = kModuleEraseWorkUs;
      break;
    default:
      break;
  }
  // Without a receive ring the answer itself waits until the work is done.
  return transport == Transport::kCsr ? latency + work : latency;
}

void Firmware::GetVersion(Ctx &c) {
  AqDesc &d = c.ans.desc;
  d.SetU32(20, version_.build);
  d.SetU8(24, version_.fw_branch);
  d.SetU8(25, version_.fw_major);
  d.SetU8(26, version_.fw_minor);
  d.SetU8(27, version_.fw_patch);
  d.SetU8(28, version_.api_branch);
  d.SetU8(29, version_.api_major);
  d.SetU8(30, version_.api_minor);
  d.SetU8(31, version_.api_patch);
}

// The number is checked but not stored; the other handlers identify the sender by c.cmd.function.
void Firmware::SetPfContext(Ctx &c) {
  if (c.cmd.desc.U8(16) > 7) c.Fail(kRcEinval);
}

void Firmware::RequestResource(Ctx &c) {
  const uint16_t id = c.cmd.desc.U16(16);
  uint32_t hold_ms = c.cmd.desc.U32(20);
  AqDesc &d = c.ans.desc;
  // An injected busy fault is answered before the ID is examined, so it also covers resources
  // handled further down.
  if (AnswerBusyFault(c, id)) {
    if (id == kResourceGlobalConfig) d.SetU16(28, 1);  // its status word says "held elsewhere"
    return;
  }
  if (hold_ms == 0) hold_ms = kDefaultHoldMs;
  if (id == kResourceNvm) {
    RequestNvm(c, hold_ms, kRcEperm);
    return;
  }
  if (id != kResourceGlobalConfig) {
    c.Fail(kRcEinval);  // this firmware has no such resource
    d.SetU32(20, 0);
    return;
  }
  // Preset to the requested time, so that with no lock object the request is granted (status 0)
  // and echoes that time.
  uint32_t time_ms = hold_ms;
  uint16_t status = global_config_ ? global_config_->Request(c.cmd.function, hold_ms, c.now_us, &time_ms) : 0;
  d.SetU32(20, time_ms);
  d.SetU16(28, status);
}

// A release of another ID does nothing and is not an error.
void Firmware::ReleaseResource(Ctx &c) {
  if (c.cmd.desc.U16(16) == kResourceGlobalConfig && global_config_) global_config_->Release(c.cmd.function);
  if (c.cmd.desc.U16(16) == kResourceNvm) ReleaseNvm(c);
}

void Firmware::ListCaps(Ctx &c) {
  const bool device = c.cmd.desc.opcode() == kOpListDeviceCaps;
  const uint32_t functions = static_cast<uint32_t>(functions_.size());
  const uint32_t pf = c.cmd.function < functions_.size() ? functions_[c.cmd.function].pf : 0;
  std::vector<aq::Capability> caps;
  // Bit 0 is set in both cases; bit 1 is added when security revisions are not checked, giving 1
  // or 3.
  const uint32_t nvm_mgmt = 1u | (sec_rev_check_ ? 0u : 2u);
  if (device) {
    // The first entry is a bit mask of functions: four functions give (1 << 4) - 1 = 0xF.
    caps = {{0x0005, (1u << functions) - 1, 0, 0},
            {0x0017, 768, 0, 0},
            {0x0040, 2048, 7, 0},
            {0x0041, 2048, 0, 0},
            {0x0042, 2048, 0, 0},
            {0x0043, 2048, 0, 0},
            {0x0047, kMaxFrame, 0, 0},
            {0x0080, nvm_mgmt, 0, 0}};
  } else {
    // A function sees its share: with four functions 768 / 4 = 192, and PF 2 gets 512 as the last
    // value of 0x0041. The max() prevents a division by zero when no function is configured.
    caps = {{0x0005, 1u << pf, 0, 0},   {0x0017, 768 / std::max<uint32_t>(1, functions), 0, 0},
            {0x0040, 512, 7, 0},        {0x0041, 256, 0, 256 * pf},
            {0x0042, 256, 0, 256 * pf}, {0x0043, 64, 0, 64 * pf},
            {0x0047, kMaxFrame, 0, 0},  {0x0080, nvm_mgmt, 0, 0}};
  }
  // Pending banks lengthen both lists, so the count varies between commands and must be taken
  // after these entries.
  const uint16_t pending = modules_.PendingBanks();
  if (pending & ModuleBanks::kNvmBankBit) caps.push_back({0x0049, 1, 0, 0});
  if (pending & ModuleBanks::kOromBankBit) caps.push_back({0x004B, 1, 0, 0});
  if (pending & ModuleBanks::kNetlistBankBit) caps.push_back({0x004D, 1, 0, 0});
  const uint32_t count = static_cast<uint32_t>(caps.size());
  // Set before the buffer checks, so that a refused request still tells the caller how many
  // elements to make room for.
  c.ans.desc.SetU32(20, count);
  if (!c.has_buffer()) {
    c.Fail(kRcEinval);
    return;
  }
  if (c.buffer_size() < count * aq::kCapElementBytes) {
    c.Fail(kRcEnomem);
    return;
  }
  c.ans.out = aq::CapabilityElements(caps);
  c.ans.has_out = true;
}

void Firmware::PackageData(Ctx &c) {
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  if (const uint16_t rc = update_flow_.PackageData(c.cmd.data.size())) c.Fail(rc);
}

void Firmware::ComponentTable(Ctx &c) {
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  if (const uint16_t rc = update_flow_.ComponentTable(c.cmd.desc.U8(19), c.cmd.data.size())) {
    c.Fail(rc);
    return;
  }
  // Both bytes are cleared because the answer would otherwise return the request's own values
  // there.
  c.ans.desc.SetU8(16, 0);
  c.ans.desc.SetU8(17, 0);
}

// An address written at run time wins, then a complete entry in the live MAC block, then the
// configured identity.
void Firmware::MacOf(uint32_t function, uint8_t out[6]) const {
  if (auto written = written_lan_.find(function); written != written_lan_.end()) {
    std::copy(written->second.begin(), written->second.end(), out);
    return;
  }
  const uint32_t pf = function < functions_.size() ? functions_[function].pf : 0;
  // Copied first as a fallback; the NVM entry overwrites it only if the checks below pass.
  if (function < functions_.size()) std::copy(functions_[function].mac, functions_[function].mac + 6, out);
  const std::vector<uint16_t> &sr = nvm_->live();
  const PfaTlv block = FindPfaTlv(sr.data(), kSrWords, kTlvMac);
  const uint32_t entry = block.data() + 4 * pf;
  // The block must hold the whole four-word entry: PF 2 needs a length of at least 12 words. The
  // last test keeps the three reads inside the shadow RAM.
  if (block.at == 0 || 4 * (pf + 1) > block.length || entry + 3 > kSrWords) return;
  for (int w = 0; w < 3; ++w) {
    // NVM words keep the earlier address byte in the low half: 0x1100 gives 00:11.
    out[2 * w] = static_cast<uint8_t>(sr[entry + w]);
    out[2 * w + 1] = static_cast<uint8_t>(sr[entry + w] >> 8);
  }
}

void Firmware::ReadMacAddresses(Ctx &c) {
  // The answer is one 8-byte entry, so a smaller buffer cannot take it.
  if (!c.has_buffer() || c.buffer_size() < 8) {
    c.Fail(kRcEnomem);
    return;
  }
  uint8_t mac[6];
  MacOf(c.cmd.function, mac);
  const uint8_t pf = c.cmd.function < functions_.size() ? functions_[c.cmd.function].pf : 0;
  c.ans.desc.SetU8(16, kMacValidLan);
  c.ans.desc.SetU8(20, 1);
  c.ans.out = {pf, 0, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]};
  c.ans.has_out = true;
}

// Needs no NVM lock because only the volatile map changes.
void Firmware::WriteMacAddress(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  const uint8_t flags = d.U8(17);
  if (flags & ~kMacWritePortValid) {
    c.Fail(kRcEinval);
    return;
  }
  uint32_t function = c.cmd.function;
  if (flags & kMacWritePortValid) {
    // The function count serves as "not found", since it is never a valid index.
    function = static_cast<uint32_t>(functions_.size());
    for (uint32_t i = 0; i < functions_.size(); ++i)
      if (functions_[i].pf == d.U8(16)) function = i;
    if (function == functions_.size()) {
      c.Fail(kRcEinval);
      return;
    }
  }
  const uint16_t high = d.U16(18);
  const uint32_t low = d.U32(20);
  // The numbers are unpacked from the top byte down, the reverse of the NVM words in MacOf: 0x0011
  // and 0x22334455 give 00:11:22:33:44:55.
  written_lan_[function] = {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high),
                            static_cast<uint8_t>(low >> 24), static_cast<uint8_t>(low >> 16),
                            static_cast<uint8_t>(low >> 8),  static_cast<uint8_t>(low)};
}

bool Firmware::ReadModule(uint16_t module, uint32_t offset, uint32_t length, uint8_t *out) const {
  uint32_t pointer_word;
  uint16_t bank_bit;
  switch (module) {
    case kModuleNvm:
      pointer_word = 0x42;
      bank_bit = 1u << 5;
      break;
    case kModuleOrom:
      pointer_word = 0x44;
      bank_bit = 1u << 3;
      break;
    case kModuleNetlist:
    case kModuleNetlistId:
      pointer_word = 0x46;
      bank_bit = 1u << 4;
      break;
    default:
      return false;
  }
  const uint16_t pointer = nvm_->Word(pointer_word);
  const uint32_t size = static_cast<uint32_t>(nvm_->Word(pointer_word + 1)) * 4096;
  // A pointer with the top bit set counts 4 KiB units, otherwise words: 0x8020 gives 0x020000,
  // while 0x1000 gives 0x2000.
  uint32_t base = pointer < 0x8000 ? pointer * 2u : (pointer & 0x7FFFu) * 4096u;
  // The second copy lies directly after the first. A module at 0x020000 with size word 0x80
  // (0x80000 bytes) has it at 0x0A0000.
  if (nvm_->Word(kWordControl) & bank_bit) base += size;
  // The range is relative to the module, so a read cannot run on into the other copy.
  if (static_cast<uint64_t>(offset) + length > size) return false;
  return nvm_->ReadFlash(base + offset, length, out);
}

void Firmware::NvmRead(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  const auto [offset, flags, module, length] = NvmParams(d);
  if (!c.has_buffer() || length == 0 || length > kMaxNvmTransfer || length > c.buffer_size() ||
      (offset % kNvmSector) + length > kNvmSector) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> &out = c.ans.out;
  // Sized before the source is known to be readable, so the failing paths below clear it again.
  out.assign(length, 0);
  if (module == 0) {
    if (!(flags & kNvmFlagFlashOnly)) {
      // A shadow-RAM read ends at the shadow RAM; the flash behind it is read
      // only when the command asks for the flash.
      if (offset + length > kSrBytes) {
        c.Fail(kRcEinval);
        out.clear();
        return;
      }
      // Works byte by byte because reads may start at an odd offset: offset 3 is the high byte of
      // word 1.
      for (uint32_t i = 0; i < length; ++i) {
        const uint16_t w = nvm_->Word((offset + i) / 2);
        out[i] = static_cast<uint8_t>(((offset + i) & 1) ? w >> 8 : w);
      }
    } else if (!nvm_->ReadFlash(offset, length, out.data())) {
      c.Fail(kRcEinval);  // at or after the end of the flash
      out.clear();
      return;
    }
  } else if (!ReadModule(module, offset, length, out.data())) {
    // Separates a bad range in a known module from a module number that does not exist.
    const bool known =
        module == kModuleNvm || module == kModuleOrom || module == kModuleNetlist || module == kModuleNetlistId;
    c.Fail(known ? kRcEinval : kRcEnoent);
    out.clear();
    return;
  }
  c.ans.has_out = true;
  // Rounded up, so a 5-byte read counts as 3 words.
  stats_->nvm_words_read += (length + 1) / 2;
}

void Firmware::NvmUpdate(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  const auto [offset, flags, module, length] = NvmParams(d);
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  if (!c.has_buffer() || !(d.flags() & kFlagReadBuffer) || length == 0 || length > kMaxNvmTransfer ||
      length > c.cmd.data.size()) {
    c.Fail(kRcEinval);
    return;
  }
  // Tested before the TLV flag, so a number that IsModule accepts is treated as a module even when
  // that flag is set.
  if (ModuleBanks::IsModule(module)) {
    ModuleUpdate(c);
    return;
  }
  uint32_t first = offset / 2;
  const uint32_t words = length / 2;
  if (module != 0 && (flags & kNvmFlagTlv)) {
    // A PFA TLV by its type: the offset counts bytes from its length word.
    // The firmware takes a TLV as one record: the update gives all of its
    // data (offset 2, twice its length in bytes) or is refused.
    const PfaTlv tlv = FindPfaTlv(nvm_->live().data(), kSrWords, module);
    if (tlv.at == 0) {
      c.Fail(kRcEnoent);
      return;
    }
    if (offset != 2 || length != 2 * tlv.length) {
      c.Fail(kRcEinval);
      return;
    }
    // The TLV's type is at tlv.at and its length in the next word, so offset 2 lands on the data:
    // a TLV at word 0x1001 has its data at 0x1003.
    first = tlv.at + 1 + offset / 2;
  } else if (module != 0) {
    c.Fail(kRcEnosys);
    return;
  } else if ((offset | length) & 1 || offset + length > kSrBytes || (offset % kNvmSector) + length > kNvmSector) {
    // One update stays inside one 2048-word sector of the shadow RAM.
    c.Fail(kRcEinval);
    return;
  }
  const bool last = (flags & kNvmFlagLast) != 0;
  // The work time is 1000 us, or 51000 us with the last flag, the same amount Latency adds on the
  // CSR transport.
  if (!UpdateShadowRam(c, first, words, last, kNvmUpdateWorkUs + (last ? kCommitWorkUs : 0))) return;
  c.ans.desc.SetU8(19, 0);                        // no reset needed for the shadow RAM
  if (c.ans.has_event) c.ans.event.SetU8(19, 0);  // nor does the event ask for one
}

void Firmware::NvmChecksum(Ctx &c) {
  const uint8_t mode = c.cmd.desc.U8(16);
  // Verification changes nothing and therefore comes before the lock check.
  if (mode == 1) {
    c.ans.desc.SetU16(18, VerifySrChecksum(nvm_->live().data(), kSrWords));
    return;
  }
  if (mode != 2) {
    c.Fail(kRcEinval);
    return;
  }
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  if (faults_->ReadOnly(kWordChecksum)) {
    c.Fail(kRcEperm);
    return;
  }
  // With the lost-writes fault the word stays as it was, yet the answer below still reports the
  // target value, as after a real write.
  if (faults_->writes_lost()) {
    ++Extra("nvm_words_lost");
  } else {
    // Changes the shadow RAM only; this command does not commit it to flash.
    nvm_->SetWord(kWordChecksum, ComputeSrChecksum(nvm_->live().data(), kSrWords));
    ++stats_->nvm_words_written;
  }
  c.ans.desc.SetU16(18, kChecksumTarget);
}

void Firmware::WriteActivate(Ctx &c) {
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  // Byte 19: bits 2:1 the preservation level of a shadow-RAM commit (0: the
  // shadow RAM is not written); bits 5:3 switch module banks; other bits are
  // reserved.
  const uint8_t flags = c.cmd.desc.U8(19);
  if (flags & ~(kActivatePreserveMask | kActivateModuleBanks | kActivateRollback)) {
    c.Fail(kRcEinval);
    return;
  }
  const bool commit = (flags & kActivatePreserveMask) != 0;
  uint16_t event_rc = kRcOk;
  // When the fault is to show up in the completion event, the work is skipped and event_rc carries
  // the error to PostEvent.
  if (!EventFails(c, &event_rc)) {
    // Taken before the rollback, so that a change made by either step below triggers the commit.
    const uint16_t before = nvm_->Word(kWordControl);
    // Must precede Activate: the rollback drops pending switches, and would undo the ones this
    // command asks for if it came later.
    if (flags & kActivateRollback) modules_.Rollback();
    const uint16_t rc = modules_.Activate(flags);
    if (rc != kRcOk) {
      c.Fail(rc);
      return;
    }
    // A bank switch lives in word 0, which must reach the flash to last.
    if (commit || nvm_->Word(kWordControl) != before) CommitShadowRam();
  }
  // Counts by the preservation bits alone, so a bank switch that did commit is included when they
  // are 0.
  if (!commit) ++Extra("activates_without_commit");
  PostEvent(c, event_rc, kCommitWorkUs);
}

// A module's inactive copy: the erase and the page writes of an update.
void Firmware::NvmErase(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  if (!HoldsNvmWrite(c)) {
    c.Fail(kRcEacces);
    return;
  }
  uint16_t event_rc = kRcOk;
  if (!EventFails(c, &event_rc)) {
    // The erase fault is passed in as a flag, leaving its effect on the inactive copy to the bank
    // model.
    const uint16_t rc = modules_.Erase(d.U16(20), d.U16(22), faults_->Has(aq::FaultKind::kEraseFails));
    if (rc != kRcOk) {
      c.Fail(rc);
      return;
    }
    ++Extra("module_erases");
  }
  PostEvent(c, event_rc, kModuleEraseWorkUs);
}

// Reached only through NvmUpdate, whose checks it relies on: the write lock is held and the data
// has at least length bytes.
void Firmware::ModuleUpdate(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  const auto [offset, flags, module, length] = NvmParams(d);
  uint16_t event_rc = kRcOk;
  if (!EventFails(c, &event_rc)) {
    bool lost = false;
    // CountWordWrite stands on the left of || so that it runs for every word; swapped, counting
    // would stop at the first lost one. A single lost word marks the whole page as lost.
    for (uint32_t i = 0; i < (length + 1) / 2; ++i) lost = !faults_->CountWordWrite() || lost;
    const uint16_t rc = modules_.Write(module, offset, c.cmd.data.data(), length, (flags & kNvmFlagLast) != 0, lost);
    if (rc != kRcOk) {
      c.Fail(rc);
      return;
    }
    ++Extra(lost ? "module_pages_lost" : "module_pages_written");
  }
  // The new NVM module takes effect after a power-on reset (bit 0 clear).
  c.ans.desc.SetU8(19, 0);
  PostEvent(c, event_rc, kNvmUpdateWorkUs);
  // Done after PostEvent, and only if the answer carries an event, so that the event agrees with
  // byte 19 of the answer.
  if (c.ans.has_event) c.ans.event.SetU8(19, 0);
}

}  // namespace sim::e810
