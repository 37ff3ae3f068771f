/*
 * Simulates two management buses at register level. On MDIO, a write to the command register with
 * the start bit set performs the whole cycle at once and leaves read data in MSRWD. On I2C, each
 * register write becomes a pair of line levels, and Edge turns their changes into start, stop,
 * data and acknowledge steps for the attached devices.
 */
#include "sim/models/tengig_phy.h"

#include "sim/models/tengig_regs.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kOpAddress = 0, kOpWrite = 1, kOpRead = 3;
constexpr uint32_t kDevPhyXs = 4, kDevAutoneg = 7, kDevVendor = 30;
constexpr uint16_t kPhyXsReset = 0x8000, kAnRestart = 0x200, kTempAlarm = 0x8;
constexpr uint16_t kAdv10G = 0x1000, kAdv1G = 0x8000, kAdv1GXnp = 0x4000, kAdv100M = 0x100;
constexpr uint16_t kVendorLinkUp = 0x8, kVendorSpeed1G = 0x10;

}  // namespace

uint16_t MdioBus::Stored(uint32_t device, uint32_t reg, uint16_t fallback) const {
  auto it = written_.find({phy_.address, device, reg});
  return it == written_.end() ? fallback : it->second;
}

// Handles the self-clearing bits, then records the value. A reset write is never stored: Register
// adds the reset bit back while the reset runs.
void MdioBus::Store(uint32_t device, uint32_t reg, uint16_t value) {
  if (device == kDevPhyXs && reg == 0 && (value & kPhyXsReset)) {
    // A reset returns every register to its default.
    written_.clear();
    ++resets_;
    reset_done_us_ = now() + kResetUs;
    return;
  }
  if (device == kDevAutoneg && reg == 0 && (value & kAnRestart)) {
    ++an_restarts_;
    // The other bits of the same write are still stored.
    value &= ~kAnRestart;
  }
  written_[{phy_.address, device, reg}] = value;
}

// The order of tests sets the precedence: an absent PHY reads all ones, the copper model answers
// next, then come computed registers, written values and finally defaults.
uint16_t MdioBus::Register(uint32_t phy, uint32_t device, uint32_t reg) {
  if (!phy_.present || phy != phy_.address) return 0xFFFF;
  // The two identifier registers bypass the copper model and come from the configuration below.
  if (copper_ && !(device == 1 && (reg == 2 || reg == 3))) return copper_->Read(device, reg);
  if (device == kDevPhyXs && reg == 0 && (reset_stuck_ || now() < reset_done_us_))
    return Stored(device, reg, 0) | kPhyXsReset;
  if (device == 1 && reg == 0x9005) return overtemp_ ? kTempAlarm : 0;
  if (device == kDevVendor && reg == 1) {
    // The link comes up at the fastest speed both ends advertise.
    uint32_t common = phy_.partner_speeds;
    if (!(Stored(kDevAutoneg, 0x20, kAdv10G) & kAdv10G)) common &= ~0x80u;
    // 1 Gb/s is advertised through two registers and drops out only when both bits are cleared.
    if (!(Stored(kDevAutoneg, 0xC400, kAdv1G) & kAdv1G) && !(Stored(kDevAutoneg, 0x17, kAdv1GXnp) & kAdv1GXnp))
      common &= ~0x20u;
    if (!(Stored(kDevAutoneg, 0x10, kAdv100M) & kAdv100M)) common &= ~0x8u;
    // With partner speeds 0xA8 and 10 Gb/s no longer advertised, 0x28 remains and the result is
    // 0x18. 10 Gb/s and 100 Mb/s both read as 0x8.
    if (common & 0x80) return kVendorLinkUp;
    if (common & 0x20) return kVendorLinkUp | kVendorSpeed1G;
    return (common & 0x8) ? kVendorLinkUp : 0;
  }
  auto it = written_.find({phy, device, reg});
  if (it != written_.end()) return it->second;
  if (device == 1 && reg == 2) return phy_.id_high;
  if (device == 1 && reg == 3) return phy_.id_low;
  if (device == 1 && reg == 4) return no_abilities_ ? 0 : phy_.abilities;
  if (device == 1 && reg == 0xB) return phy_.ext_abilities;
  if (device == kDevVendor && (reg == 0xB || reg == 0x20)) return phy_.firmware_version;
  if (device == kDevAutoneg && reg == 0x20) return kAdv10G;
  if (device == kDevAutoneg && reg == 0xC400) return kAdv1G;
  if (device == kDevAutoneg && reg == 0x17) return kAdv1GXnp;
  if (device == kDevAutoneg && reg == 0x10) return kAdv100M;
  return 0;
}

void MdioBus::WriteMsca(uint32_t value) {
  // The start bit is never kept, so the next poll already sees the cycle finished unless the stuck
  // fault adds it back.
  msca_ = value & ~kMscaBusy;
  if (!(value & kMscaBusy) || stuck_) return;
  const uint32_t phy = (value >> kMscaPhyShift) & 0x1F;
  const uint32_t op = (value >> kMscaOpShift) & 0x3;
  if (value & kMscaClause22) {
    // Clause 22: the register sits in the device field; bit 27 reads, 26 writes.
    const uint32_t reg = (value >> kMscaDeviceShift) & 0x1F;
    // Device 0x100 lies outside the 5-bit clause-45 range, so clause-22 registers share the map
    // without colliding. Read data goes to the upper half of MSRWD and write data comes from the
    // lower half.
    if (op & 0x2) msrwd_ = (msrwd_ & 0xFFFF) | static_cast<uint32_t>(Register(phy, 0x100, reg)) << 16;
    else if (op & 0x1) written_[{phy, 0x100, reg}] = static_cast<uint16_t>(msrwd_);
    return;
  }
  const uint32_t device = (value >> kMscaDeviceShift) & 0x1F;
  if (op == kOpAddress) {
    // An address cycle only latches the register number for this PHY and device; later data cycles
    // use it and do not advance it. Without one, register 0 is used.
    address_[{phy, device}] = value & 0xFFFF;
  } else {
    const uint32_t reg = address_[{phy, device}];
    if (op == kOpRead) msrwd_ = (msrwd_ & 0xFFFF) | static_cast<uint32_t>(Register(phy, device, reg)) << 16;
    else if (op == kOpWrite && phy_.present && phy == phy_.address && copper_) copper_->Write(device, reg, static_cast<uint16_t>(msrwd_));
    else if (op == kOpWrite && phy_.present && phy == phy_.address) Store(device, reg, static_cast<uint16_t>(msrwd_));
  }
}

// Both lines start high, matching scl_ and sda_, so the first write is not seen against a low bus.
I2cBus::I2cBus(I2cPins pins) : pins_(pins) { reg_ = pins_.clock_out | pins_.data_out; }

bool I2cBus::master_sda() const {
  return (reg_ & pins_.data_out) || (pins_.data_release && (reg_ & pins_.data_release));
}

bool I2cBus::master_scl() const {
  return (reg_ & pins_.clock_out) || (pins_.clock_release && (reg_ & pins_.clock_release));
}

uint32_t I2cBus::Read() const {
  uint32_t value = reg_ & ~(pins_.clock_in | pins_.data_in);
  if (master_scl()) value |= pins_.clock_in;
  // The data line is high only if neither side pulls it low. The clock depends on the master
  // alone, as devices here never stretch it.
  if (master_sda() && !pull_) value |= pins_.data_in;
  return value;
}

void I2cBus::Write(uint32_t value) {
  reg_ = value & ~(pins_.clock_in | pins_.data_in);
  Edge(master_scl(), master_sda());
}

// Eight bits arrived from the master: the address or a byte for the device.
void I2cBus::ByteDone() {
  const uint8_t byte = shift_;
  bits_ = 0;
  shift_ = 0;
  bool ack = false;
  if (state_ == State::kAddress) {
    // Bit 0 is the direction: 0xA1 selects the device at 0xA0 for reading.
    auto it = devices_.find(static_cast<uint8_t>(byte & 0xFE));
    selected_ = it == devices_.end() ? nullptr : it->second;
    const bool read = byte & 1;
    ack = !silent_ && selected_ && selected_->Select(read);
    state_ = !ack ? State::kIgnore : read ? State::kRead : State::kWrite;
  } else {
    // selected_ is not null here, since the write state is entered only after a device
    // acknowledged its address.
    ack = selected_->Write(byte);
    if (!ack) state_ = State::kIgnore;
  }
  if (ack) {
    // Holds data low from this falling edge to the next, which spans the ninth clock.
    pull_ = true;
    ack_ = Ack::kSlave;
  }
}

void I2cBus::Edge(bool scl, bool sda) {
  const bool rising = scl && !scl_, falling = !scl && scl_;
  if (rising) ++clock_pulses_;
  // The clock must have been high before and after. Data that changes in the same write as a clock
  // edge counts as a bit, not as a start or stop.
  if (scl && scl_ && sda != sda_) {
    // Data moving while the clock is high: start (falling) or stop (rising).
    state_ = sda ? State::kIdle : State::kAddress;
    bits_ = 0;
    shift_ = 0;
    ack_ = Ack::kNone;
    pull_ = false;
  } else if (rising) {
    // The ninth clock of a read: data left high means the master wants no more bytes.
    if (ack_ == Ack::kMaster) {
      master_nack_ = sda;
    } else if (ack_ == Ack::kNone && (state_ == State::kAddress || state_ == State::kWrite)) {
      shift_ = static_cast<uint8_t>((shift_ << 1) | (sda ? 1 : 0));
      ++bits_;
    }
  } else if (falling) {
    if (ack_ != Ack::kNone) {
      // Must be saved before ack_ is cleared on the next line.
      const bool stop_sending = ack_ == Ack::kMaster && master_nack_;
      ack_ = Ack::kNone;
      pull_ = false;
      if (state_ == State::kRead) {
        if (stop_sending) {
          state_ = State::kIgnore;
        } else {
          // Also reached after the address acknowledge, so the first byte is fetched here too. Its
          // top bit goes out at once, and a 0 bit is sent by pulling low.
          out_ = selected_->Read();
          bits_ = 0;
          pull_ = !(out_ & 0x80);
        }
      }
    } else if (state_ == State::kRead) {
      // bits_ counts bits already clocked out. For 0xA0 the first falling edge puts out bit 6, a
      // 0, and the second puts out bit 5, a 1.
      if (++bits_ < 8) {
        pull_ = !((out_ >> (7 - bits_)) & 1);
      } else {
        // After the eighth bit the line is released so that the master can drive its acknowledge.
        pull_ = false;
        ack_ = Ack::kMaster;
        master_nack_ = false;
      }
    } else if (bits_ == 8 && (state_ == State::kAddress || state_ == State::kWrite)) {
      ByteDone();
    }
  }
  scl_ = scl;
  sda_ = sda;
}

}  // namespace sim::tengig
