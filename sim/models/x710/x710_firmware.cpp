/*
 * Turns admin commands into answers: the constructor binds opcodes to handlers, which read
 * parameters from c.cmd and leave their result in c.ans or end through c.Fail. The handlers share
 * the NVM store, the fault set and the functions_ table, which maps the calling function to its PF
 * and port. running_ starts false, so the firmware counts as started only after PowerCycle has
 * found an image in the flash. NVM writes need a hold gained through RequestResource, and
 * NvmUpdate then sends them either to the shadow RAM or to the module path.
 */
#include "sim/models/x710/x710_firmware.h"

#include <algorithm>

#include "sim/models/x710/x710_factory_image.h"
#include "sim/models/x710/x710_regs.h"

namespace sim::x710 {

namespace {

using aq::AqDesc;

constexpr uint32_t kMaxNvmTransfer = 4096;
constexpr uint32_t kNvmSector = 4096;
constexpr uint32_t kMaxPf = 15;
constexpr uint32_t kMacBufferBytes = 24;
constexpr uint32_t kWordMacPointer = 0x48;
constexpr uint32_t kMacQOffset = 0x18;
constexpr uint32_t kMacFirstPort = 0x19;
constexpr uint32_t kMacPortStride = 4;

}  // namespace

Firmware::Firmware(aq::NvmStore *nvm, aq::FaultSet *faults, ControllerStats *stats,
                   std::vector<FunctionIdentity> functions, FirmwareVersion version,
                   std::function<uint32_t(uint32_t, uint32_t)> read_register)
    : FirmwareBase(nvm, faults, stats),
      functions_(std::move(functions)),
      version_(version),
      read_register_(std::move(read_register)) {
  // The handlers capture this, so they stay tied to this very object; a copy's handlers would
  // still act on the original.
  Handle(kOpDebugReadRegister, [this](Ctx &c) { DebugReadRegister(c); });
  Handle(kOpReadMacAddress, [this](Ctx &c) { ReadMacAddress(c); });
  Handle(kOpNvmUpdate, [this](Ctx &c) { NvmUpdate(c); });
  HandleNvmCommands();
}

// Module updates under way and the record of erased containers are dropped, so an update cut off
// by a power cycle has to start again. The image check reads the flash as it is now, so the flash
// contents must be in place before this call.
void Firmware::PowerCycle() {
  FirmwareBase::PowerCycle();
  nvm_busy_until_us_ = rearrange_until_us_ = 0;
  pending_.clear();
  erased_.clear();
  running_ = FirmwarePresent(nvm_->flash());
}

// The choice rests on the opcode alone, so shadow RAM updates, module updates and rearrange
// requests share one latency. Their longer work time is separate and delays the completion event.
uint64_t Firmware::Latency(const AqDesc &desc, aq::Transport) const {
  return desc.opcode() == kOpNvmUpdate ? kLatencyNvmUpdateUs : kLatencyDefaultUs;
}

void Firmware::GetVersion(Ctx &c) {
  uint16_t api_major = version_.api_major, api_minor = version_.api_minor;
  // The fault replaces only the API pair; build and firmware version stay as configured.
  if (const aq::Fault *f = faults_->Find(aq::FaultKind::kApiVersion)) {
    api_major = static_cast<uint16_t>(f->major);
    api_minor = static_cast<uint16_t>(f->minor);
  }
  AqDesc &d = c.ans.desc;
  d.SetU32(20, version_.build);
  d.SetU16(24, version_.fw_major);
  d.SetU16(26, version_.fw_minor);
  d.SetU16(28, api_major);
  d.SetU16(30, api_minor);
}

void Firmware::SetPfContext(Ctx &c) {
  // The PF number is only range-checked: it is neither stored nor compared with functions_.
  if (c.cmd.desc.U8(16) > kMaxPf) c.Fail(aq::kRcEinval);
}

void Firmware::RequestResource(Ctx &c) {
  const uint16_t id = c.cmd.desc.U16(16);
  // The busy fault is asked first, with whatever ID was requested, so it can also hit resources
  // that are otherwise granted at once.
  if (AnswerBusyFault(c, id)) return;
  if (id != kResourceNvm) {
    c.ans.desc.SetU32(20, kNvmHoldMs);  // other resources are not contended on this board
    return;
  }
  RequestNvm(c, kNvmHoldMs, aq::kRcEbusy);
}

void Firmware::ReleaseResource(Ctx &c) {
  // Other IDs succeed with nothing to undo, because RequestResource grants them without recording
  // a holder.
  if (c.cmd.desc.U16(16) == kResourceNvm) ReleaseNvm(c);
}

void Firmware::ListCaps(Ctx &c) {
  const bool device = c.cmd.desc.opcode() == kOpListDeviceCaps;
  const uint32_t functions = static_cast<uint32_t>(functions_.size());
  const uint32_t pf = c.cmd.function < functions_.size() ? functions_[c.cmd.function].pf : 0;
  // Queues are split evenly and a PF's share starts at per_pf * pf: with 4 functions each gets
  // 384, and PF 2 starts at 768. The max keeps an empty table from dividing by zero.
  const uint32_t per_pf = 1536 / std::max<uint32_t>(1, functions);
  std::vector<aq::Capability> caps;
  if (device) {
    caps = {{0x0005, (1u << functions) - 1, 0, 0},
            {0x0012, 1, 0, 0},
            {0x0013, 128, 0, 0},
            {0x0017, 384, 0, 0},
            {0x0040, 512, 7, 0},
            {0x0041, 1536, 0, 0},
            {0x0042, 1536, 0, 0},
            {0x0043, 129, 0, 0},
            {0x0045, 8192, 8192, 0}};
  } else {
    caps = {{0x0005, (1u << functions) - 1, 0, 0},
            {0x0017, 384 / std::max<uint32_t>(1, functions), 0, 0},
            {0x0040, 512, 7, 0},
            {0x0041, per_pf, 0, per_pf * pf},
            {0x0042, per_pf, 0, per_pf * pf},
            {0x0043, 129, 0, 0},
            {0x0045, 512, 0, 0}};
  }
  // The hook runs before the count is taken, so elements it adds are included in both the count
  // and the needed size.
  if (capability_hook_) capability_hook_(device, &caps);
  const uint32_t count = static_cast<uint32_t>(caps.size());
  const uint32_t needed = count * aq::kCapElementBytes;
  // Count and size are set before the buffer check, so a caller refused for a small buffer learns
  // how much to bring on the next try.
  c.ans.desc.SetU32(20, count);
  c.ans.has_datalen = true;
  c.ans.datalen = static_cast<uint16_t>(needed);
  if (!c.has_buffer() || c.buffer_size() < needed) {
    c.Fail(aq::kRcEnomem);
    return;
  }
  c.ans.out = aq::CapabilityElements(caps);
  c.ans.has_out = true;
}

void Firmware::DebugReadRegister(Ctx &c) {
  const uint32_t value = read_register_(c.cmd.function, c.cmd.desc.U32(20));
  c.ans.desc.SetU32(24, 0);
  c.ans.desc.SetU32(28, value);
}

bool Firmware::PortMac(uint32_t port, uint8_t out[6]) const {
  // Both pointers come from NVM contents and can hold any value, so each resulting index is
  // checked before it is used. For port 2 the address starts at P + Q + 0x19 + 8. On false, out is
  // left untouched.
  const uint32_t p = nvm_->Word(kWordMacPointer);
  if (p + kMacQOffset >= aq::kSrWords) return false;
  const uint32_t q = nvm_->Word(p + kMacQOffset);
  const uint32_t at = p + q + kMacFirstPort + kMacPortStride * port;
  if (at + 3 > aq::kSrWords) return false;
  for (uint32_t w = 0; w < 3; ++w) {
    // The low byte comes first: a word 0x1234 gives the bytes 0x34, 0x12.
    out[2 * w] = static_cast<uint8_t>(nvm_->Word(at + w));
    out[2 * w + 1] = static_cast<uint8_t>(nvm_->Word(at + w) >> 8);
  }
  return true;
}

void Firmware::ReadMacAddress(Ctx &c) {
  if (!c.has_buffer() || c.buffer_size() < kMacBufferBytes) {
    c.Fail(aq::kRcEnomem);
    return;
  }
  const uint32_t port = c.cmd.function < functions_.size() ? functions_[c.cmd.function].port : 0;
  uint8_t mac[6];
  if (!PortMac(port, mac)) {
    // Without an address the command still succeeds; the cleared flags are what tells the caller
    // that no address follows.
    c.ans.desc.SetU16(16, 0);  // no LAN address to give
    return;
  }
  c.ans.desc.SetU16(16, kMacFlagLanValid);
  c.ans.out.assign(kMacBufferBytes, 0);
  std::copy(mac, mac + 6, c.ans.out.begin());
  c.ans.has_out = true;
}

void Firmware::NvmUpdate(Ctx &c) {
  const AqDesc &d = c.cmd.desc;
  const uint8_t flags = d.U8(16);
  const uint8_t module = d.U8(17);
  const uint32_t length = d.U16(18);
  const uint32_t offset = d.U32(20);
  // NvmBusy has already filled in the answer when it returns true, so nothing may be added here.
  if (NvmBusy(c)) return;
  // This branch leaves before the hold check below, so the module path has to make its own checks.
  if (module != 0 || !c.has_buffer()) {
    NvmModuleUpdate(c);
    return;
  }
  if (!HoldsNvmWrite(c)) {
    c.Fail(aq::kRcEperm);
    return;
  }
  // The sum with offset is 64 bits wide so that an offset near 4 GiB cannot wrap past the size
  // limit. A transfer may touch the end of a sector but not cross it: offset 4092 with length 4
  // passes, offset 4094 with length 4 is refused.
  if (!c.has_buffer() || !(d.flags() & aq::kFlagReadBuffer) || length == 0 || length > kMaxNvmTransfer ||
      length > c.cmd.data.size() || module != 0 || ((offset | length) & 1) ||
      static_cast<uint64_t>(offset) + length > 2ull * SrWords(*faults_) ||
      (offset % kNvmSector) + length > kNvmSector) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // Bytes become words, exact because both are even here: offset 0x100 and length 6 give first
  // word 0x80 and 3 words. The last command also pays for the commit, so its event comes after
  // 51000 us instead of 1000.
  const uint32_t first = offset / 2, words = length / 2;
  const bool last = (flags & kNvmFlagLast) != 0;
  UpdateShadowRam(c, first, words, last, kNvmUpdateWorkUs + (last ? kCommitWorkUs : 0));
}

}  // namespace sim::x710
