/*
 * Plays the devices a master reaches over the port's I2C wire: a byte page, a retimer with
 * checksummed 16-bit requests, and an expander that drives the retimer's reset. A transfer arrives
 * as Select, then Write or Read byte by byte, where false means no acknowledge. Reading the
 * retimer takes two transfers, the first latching the register and the second fetching its value.
 * Expander writes reach the retimer through the page's on-write hook.
 */
#include "sim/models/tengig/tengig_i2c_devices.h"

#include <cstring>

namespace sim::tengig {

namespace {

constexpr uint16_t kStatusResetting = 0x1357;
constexpr uint16_t kStatusReady = 0x5AA5;
constexpr uint16_t kEepromLoaded = 0x1;

// Identification bytes as the module standards place them: SFP+ byte 0
// identifier (3), 3 10G compliance, 6 1G compliance, 8 cable technology,
// 37-39 vendor OUI; QSFP+ byte 0 identifier (0x0D), 130 connector, 131
// compliance, 134 rate select, 146 cable length, 147 device technology,
// 165-167 vendor OUI.
// clang-format off
constexpr ModuleKind kModuleKinds[] = {
    {"none", false, {}},
    {"sfp-sr", false, {{{0, 0x03}, {3, 0x10}, {37, 0x00}, {38, 0x1B}, {39, 0x21}}}},
    {"sfp-lr", false, {{{0, 0x03}, {3, 0x20}, {37, 0x00}, {38, 0x90}, {39, 0x65}}}},
    {"sfp-da", false, {{{0, 0x03}, {8, 0x04}, {37, 0x00}, {38, 0x1B}, {39, 0x21}}}},
    {"sfp-1g-sx", false, {{{0, 0x03}, {6, 0x01}, {37, 0x00}, {38, 0x1B}, {39, 0x21}}}},
    // Dual rate: 10GBASE-SR and 1000BASE-SX (multispeed fibre).
    {"sfp-dual-sr", false, {{{0, 0x03}, {3, 0x10}, {6, 0x01}, {37, 0x00}, {38, 0x1B}, {39, 0x21}}}},
    {"qsfp-sr4", true, {{{0, 0x0D}, {131, 0x10}, {165, 0x00}, {166, 0x1B}, {167, 0x21}}}},
    {"qsfp-lr4", true, {{{0, 0x0D}, {131, 0x20}, {134, 0x02}, {165, 0x00}, {166, 0x90}, {167, 0x65}}}},
    {"qsfp-da", true, {{{0, 0x0D}, {131, 0x08}}}},
    {"qsfp-active", true, {{{0, 0x0D}, {130, 0x23}, {146, 0x01}, {147, 0x05}}}},
    {"qsfp-active-no-length", true, {{{0, 0x0D}, {130, 0x23}, {146, 0x00}, {147, 0x05}}}},
};
// clang-format on

}  // namespace

const ModuleKind *FindModuleKind(const char *name) {
  for (const ModuleKind &kind : kModuleKinds)
    if (std::strcmp(kind.name, name) == 0) return &kind;
  return nullptr;
}

void LoadModule(const ModuleKind &kind, I2cByteRegisters *eeprom) {
  eeprom->bytes().fill(0);
  bool any = false;
  for (const auto &[offset, value] : kind.bytes) {
    // Short rows are padded with (0, 0) pairs. Storing the padding would overwrite the identifier
    // at byte 0, turning the 0x03 of "sfp-sr" into 0.
    if (offset == 0 && value == 0) continue;
    eeprom->bytes()[offset] = value;
    any = true;
  }
  // The "none" row is all padding, so nothing is stored and the page stops acknowledging.
  eeprom->set_present(any);
}

// ---------------------------------------------------------------------------

bool I2cBytePage::Select(bool read) {
  if (!Answers()) return false;
  // Only a write transfer expects a new offset. A read keeps offset_, so writing 0x25 and then
  // selecting for read starts at byte 0x25.
  first_ = !read;
  return true;
}

bool I2cBytePage::Write(uint8_t byte) {
  if (first_) {
    offset_ = byte;
    first_ = false;
    return true;
  }
  // The 8-bit offset wraps from 255 to 0, and it advances even when Store drops the byte.
  Store(offset_++, byte);
  return true;
}

void I2cByteRegisters::Store(uint8_t at, uint8_t byte) {
  if (!writable_) return;
  bytes_[at] = byte;
  // The hook runs after the byte is stored because PortExpander::Drive reads the registers back.
  if (on_write_) on_write_();
}

// ---------------------------------------------------------------------------

uint8_t Cs4227::Checksum(const uint8_t *bytes, int count) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += bytes[i];
    // Folds the carry back in after each byte: 0xF0 and 0x20 add to 0x110, fold to 0x11, and the
    // complement is 0xEE.
    sum = (sum & 0xFF) + (sum >> 8);
  }
  return static_cast<uint8_t>(~sum);
}

void Cs4227::PowerOn() {
  regs_.clear();
  in_reset_ = false;
  other_agent_ = false;
  ready_us_ = 0;
  regs_[kRegEepromStatus] = kEepromLoaded;
}

void Cs4227::SetReset(bool asserted) {
  // Drive reports the pin level after every stored expander write, so an unchanged level must not
  // restart the chip.
  if (asserted == in_reset_) return;
  in_reset_ = asserted;
  if (asserted) return;
  // Let go: the chip starts over and loads its EEPROM.
  ++stats_->extra["retimer_resets"];
  regs_.clear();
  // Until this time Register reports 0 for both reset-done and EEPROM status, whatever regs_
  // holds.
  ready_us_ = now() + kResetUs;
  regs_[kRegEepromStatus] = faults_->Has("retimer-eeprom-not-loaded") ? 0 : kEepromLoaded;
}

// Not a plain lookup: reading the status word can use up a fault count and rewrite the stored
// word.
uint16_t Cs4227::Register(uint16_t reg) {
  const bool ready = now() >= ready_us_;
  if (reg == kRegId) return kId;
  if (reg == kRegFirmware) return kFirmwareVersion;
  if (reg == kRegResetDone) return ready ? 1 : 0;
  if (reg == kRegEepromStatus && !ready) return 0;
  if (reg == kRegStatus) {
    if (faults_->Take("retimer-resetting")) {
      other_agent_ = true;
      return kStatusResetting;
    }
    // The first status read after the fault ends stores the ready word once; later writes by
    // software then stick.
    if (other_agent_) {
      other_agent_ = false;
      regs_[kRegStatus] = kStatusReady;
    }
  }
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

void Cs4227::Store(uint16_t reg, uint16_t value) {
  if (reg == kRegResetDone || reg == kRegEepromStatus || reg == kRegId || reg == kRegFirmware) return;
  regs_[reg] = value;
}

bool Cs4227::Select(bool read) {
  if (in_reset_ || faults_->Has("retimer-silent")) return false;
  if (!read) {
    received_ = 0;
    latched_ = false;
    return true;
  }
  // A read is acknowledged only after a request with a good sum, and each request serves one read.
  if (!latched_) return false;
  const uint16_t value = Register(latched_reg_);
  ++stats_->extra["retimer_reads"];
  answer_[0] = static_cast<uint8_t>(value >> 8);
  answer_[1] = static_cast<uint8_t>(value);
  answer_[2] = Checksum(answer_.data(), 2);
  answered_ = 0;
  latched_ = false;
  return true;
}

bool Cs4227::Write(uint8_t byte) {
  if (received_ >= static_cast<int>(request_.size())) return false;
  request_[received_++] = byte;
  const bool read = request_[0] & 1;
  // Bit 0 of the first byte is the read flag, and register bit 7 travels in the second byte: 0x03,
  // 0x81 gives 0x100 | 0x81 = 0x0181. Before the second byte arrives, request_[1] still holds an
  // earlier transfer's value, hence the 0.
  const uint16_t reg = static_cast<uint16_t>(((request_[0] & 0xFE) << 7) | (received_ > 1 ? request_[1] : 0));
  if (read && received_ == 3) {
    if (Checksum(request_.data(), 2) != byte) return false;
    latched_ = true;
    latched_reg_ = reg;
  } else if (!read && received_ == 5) {
    // The sum is checked before Store, so a damaged write changes no register.
    if (Checksum(request_.data(), 4) != byte) return false;
    ++stats_->extra["retimer_writes"];
    Store(reg, static_cast<uint16_t>(request_[2] << 8 | request_[3]));
  }
  return true;
}

uint8_t Cs4227::Read() { return answered_ < 3 ? answer_[answered_++] : 0xFF; }

// ---------------------------------------------------------------------------

PortExpander::PortExpander(Cs4227 *retimer) : retimer_(retimer) {
  registers_.set_writable(true);
  // The hook captures this object's address, so the expander must stay where it was built.
  registers_.set_on_write([this] { Drive(); });
  PowerOn();
}

void PortExpander::PowerOn() {
  // Every pin an input, every output latch high.
  registers_.bytes().fill(0);
  registers_.bytes()[kRegOutput] = 0xFF;
  registers_.bytes()[kRegDirection] = 0xFF;
}

void PortExpander::Drive() {
  // Reset is asserted only when the pin is an output and its latch is low: direction 0xFD with
  // output 0xFD holds it, while direction 0xFF releases it whatever the latch says.
  const bool output = !(registers_.byte(kRegDirection) & kResetPin);
  retimer_->SetReset(output && !(registers_.byte(kRegOutput) & kResetPin));
}

}  // namespace sim::tengig
