/*
 * Runs both management buses from plain register writes. An MSCA write completes its whole MDIO
 * cycle within the call, and a clause-45 read or write uses the register number that an earlier
 * address cycle latched for the same PHY and device. On the I2C side each write becomes two line
 * levels, from which Edge finds starts, stops and clock edges; whole bytes go to ByteDone, and the
 * pull it leaves shows in the next Read.
 */
#include "sim/models/tengig/tengig_phy.h"

#include "sim/models/tengig/tengig_regs.h"

namespace sim::tengig {

namespace {

constexpr uint32_t kOpAddress = 0, kOpWrite = 1, kOpRead = 3;
// Clause-22 registers live apart from every clause-45 device.
constexpr uint32_t kClause22Device = 0x100;

}  // namespace

void MdioBus::WriteMsca(uint32_t value) {
  // Busy is never stored, so software polling MSCA finds the cycle finished on its first read,
  // unless the bus is stuck.
  msca_ = value & ~kMscaBusy;
  if (!(value & kMscaBusy) || stuck_) return;
  const uint32_t address = (value >> kMscaPhyShift) & 0x1F;
  const uint32_t op = (value >> kMscaOpShift) & 0x3;
  CopperPhy *phy = At(address);
  uint32_t device = (value >> kMscaDeviceShift) & 0x1F, reg = 0;
  bool read = false, write = false;
  if (value & kMscaClause22) {
    // Clause 22: the register sits in the device field; bit 27 reads, 26 writes.
    reg = device;
    device = kClause22Device;
    read = op & 0x2;
    write = !read && (op & 0x1);
  } else if (op == kOpAddress) {
    latched_[{address, device}] = value & 0xFFFF;
    return;
  } else {
    // A device with no address cycle yet gives register 0. The latch does not advance, so repeated
    // reads hit the same register.
    reg = latched_[{address, device}];
    read = op == kOpRead;
    write = op == kOpWrite;
  }
  if (read)
    msrwd_ = (msrwd_ & 0xFFFF) | static_cast<uint32_t>(phy ? phy->Read(device, reg) : 0xFFFF) << 16;
  else if (write && phy)
    phy->Write(device, reg, static_cast<uint16_t>(msrwd_));
}

// Both lines start high, matching scl_ and sda_, so the first write makes no false edge.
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
    // Bit 0 is the direction: byte 0xA1 selects the device attached at 0xA0, for reading.
    auto it = devices_.find(static_cast<uint8_t>(byte & 0xFE));
    selected_ = it == devices_.end() ? nullptr : it->second;
    const bool read = byte & 1;
    ack = !silent_ && selected_ && selected_->Select(read);
    state_ = !ack ? State::kIgnore : read ? State::kRead : State::kWrite;
  } else {
    // selected_ cannot be null here, because kWrite is entered only after an acknowledged address.
    ack = selected_->Write(byte);
    if (!ack) state_ = State::kIgnore;
  }
  if (ack) {
    pull_ = true;
    ack_ = Ack::kSlave;
  }
}

void I2cBus::Edge(bool scl, bool sda) {
  const bool rising = scl && !scl_, falling = !scl && scl_;
  if (rising) ++clock_pulses_;
  if (scl && scl_ && sda != sda_) {
    // Data moving while the clock is high: start (falling) or stop (rising).
    state_ = sda ? State::kIdle : State::kAddress;
    bits_ = 0;
    shift_ = 0;
    ack_ = Ack::kNone;
    pull_ = false;
  } else if (rising) {
    if (ack_ == Ack::kMaster) {
      master_nack_ = sda;
    } else if (ack_ == Ack::kNone && (state_ == State::kAddress || state_ == State::kWrite)) {
      shift_ = static_cast<uint8_t>((shift_ << 1) | (sda ? 1 : 0));
      ++bits_;
    }
  } else if (falling) {
    // The ninth clock has ended. A read puts out its next byte's top bit now, before the clock
    // rises again.
    if (ack_ != Ack::kNone) {
      const bool stop_sending = ack_ == Ack::kMaster && master_nack_;
      ack_ = Ack::kNone;
      pull_ = false;
      if (state_ == State::kRead) {
        if (stop_sending) {
          state_ = State::kIgnore;
        } else {
          out_ = selected_->Read();
          bits_ = 0;
          pull_ = !(out_ & 0x80);
        }
      }
    } else if (state_ == State::kRead) {
      // For 0xA5, bits_ = 1 picks bit 6, a 0, so the line is pulled low.
      if (++bits_ < 8) {
        pull_ = !((out_ >> (7 - bits_)) & 1);
      } else {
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
