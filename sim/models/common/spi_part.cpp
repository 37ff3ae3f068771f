/*
 * Turns a register's pin levels into SPI commands and runs them against a word image. Drive
 * compares each new value with the levels kept from the last one, calls Selected and Deselected on
 * chip select edges, gathers input bits into bytes for TakeByte and draws answer bytes from
 * NextOutputByte. The part steps through its phases on those calls, and Answering, which looks
 * only at the phase, tells the wire which way bits flow. WRITE data waits in page_ until
 * Deselected merges it into the image.
 */
#include "sim/models/common/spi_part.h"

#include <map>

namespace sim {

void SpiWire::Drive(uint32_t value, Part &part) {
  const bool select = !(value & pins_.chip_select);
  // Chip select is handled before the clock, so one register write that both selects the part and
  // raises the clock already shifts in a bit.
  if (select && !selected_) {
    selected_ = true;
    in_bits_ = 0;
    in_byte_ = 0;
    out_bits_ = 8;
    part.Selected();
  } else if (!select && selected_) {
    selected_ = false;
    data_out_ = true;
    part.Deselected(in_bits_ == 0);
  }
  const bool clock = (value & pins_.clock) != 0;
  if (selected_ && clock != clock_level_) {
    if (clock) {
      part.RisingEdge();
      // Tested before TakeByte, so the edge that completes a command still counts as input. The
      // falling edge after it then puts out the first answer bit.
      if (!part.Answering()) {
        in_byte_ = static_cast<uint8_t>((in_byte_ << 1) | ((value & pins_.data_in) ? 1 : 0));
        if (++in_bits_ == 8) {
          const uint8_t byte = in_byte_;
          in_bits_ = 0;
          in_byte_ = 0;
          part.TakeByte(byte);
          out_bits_ = 8;  // an answer begins with a fresh byte
        }
      }
    } else if (part.Answering()) {
      if (out_bits_ == 8) {
        out_byte_ = part.NextOutputByte();
        out_bits_ = 0;
      }
      // Bit 7 goes first: 0x80 gives a high level while out_bits_ is 0 and low levels for 1 to 7.
      data_out_ = ((out_byte_ >> (7 - out_bits_)) & 1) != 0;
      ++out_bits_;
    }
  }
  clock_level_ = clock;
}

// The commands_ and write_cycles_ totals carry on across a reset, and bytes of an unfinished WRITE
// are dropped without reaching the image.
void SpiPart::Reset() {
  wire_.Reset();
  phase_ = Phase::kIdle;
  write_enabled_ = false;
  busy_until_us_ = 0;
  page_.clear();
}

bool SpiPart::write_in_progress() const { return clock_ && clock_->NowMicroseconds() < busy_until_us_; }

// write_enabled_ is left alone, because WREN arrives in one selection and the WRITE it permits in
// a later one.
void SpiPart::Selected() {
  phase_ = Phase::kOpcode;
  address_ = 0;
  address_bytes_seen_ = 0;
  data_bytes_ = 0;
  page_.clear();
}

void SpiPart::Deselected(bool) {
  // A WRITE that got no data byte starts no write cycle and leaves the write latch set.
  if (phase_ == Phase::kWriteData && !page_.empty()) {
    // The internal write cycle starts now; the array takes the page at once,
    // word by word.
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> words;
    // Grouping makes a two-byte change count as one word write: bytes 0x10 and 0x11 both fall in
    // word 8.
    for (const auto &entry : page_) words[entry.first / 2].push_back(entry);
    for (const auto &[word, bytes] : words) {
      // ReadOnly is asked first, so a read-only word does not use up the write budget.
      if (faults_ && (faults_->ReadOnly(word) || !faults_->CountWordWrite())) continue;
      // Starting from the live word keeps the half that the WRITE did not send.
      uint16_t value = image_->Live(word);
      for (const auto &[address, byte] : bytes)
        value = address % 2 ? static_cast<uint16_t>((value & 0x00FF) | byte << 8)
                            : static_cast<uint16_t>((value & 0xFF00) | byte);
      image_->WriteThrough(word, value);
      if (stats_) ++stats_->nvm_words_written;
    }
    // The busy time runs even when faults dropped every word.
    busy_until_us_ = (clock_ ? clock_->NowMicroseconds() : 0) + geometry_.write_cycle_us;
    write_enabled_ = false;
    ++write_cycles_;
    if (stats_) ++stats_->extra["spi_write_cycles"];
  }
  page_.clear();
  phase_ = Phase::kIdle;
}

void SpiPart::RisingEdge() {
  if (stats_) ++stats_->extra[phase_ == Phase::kOutput ? "spi_clocks_from_part" : "spi_clocks_to_part"];
}

void SpiPart::TakeByte(uint8_t byte) {
  switch (phase_) {
    case Phase::kOpcode: {
      ++commands_;
      opcode_ = byte;
      const bool one_byte_address = geometry_.address_bytes == 1;
      const uint8_t base = one_byte_address ? static_cast<uint8_t>(byte & ~kA8) : byte;
      if (write_in_progress() && byte != kReadStatus) {
        phase_ = Phase::kIgnore;
        return;
      }
      if (base == kRead || base == kWrite) {
        if (base == kWrite && (!write_enabled_ || !geometry_.writable)) {
          if (stats_) ++stats_->extra["spi_writes_ignored"];
          phase_ = Phase::kIgnore;
          return;
        }
        opcode_ = base;
        // Opcode 0x0B followed by address byte 0x34 gives address 0x134.
        address_ = one_byte_address && (byte & kA8) ? 0x100 : 0;
        phase_ = Phase::kAddress;
      } else if (byte == kWriteEnable) {
        if (stats_) ++stats_->extra["spi_wren"];
        write_enabled_ = geometry_.writable;
        phase_ = Phase::kIgnore;
      } else if (byte == kWriteDisable) {
        write_enabled_ = false;
        phase_ = Phase::kIgnore;
      } else if (byte == kReadStatus || (byte == kReadJedecId && geometry_.has_jedec)) {
        jedec_index_ = 0;
        // One status read per command, however many bytes software clocks.
        status_busy_ = byte == kReadStatus && faults_ && faults_->TakeEepromBusy();
        if (byte == kReadStatus && stats_ && (status_busy_ || write_in_progress())) ++stats_->extra["spi_rdsr_busy"];
        phase_ = Phase::kOutput;
      } else {
        phase_ = Phase::kIgnore;
      }
      return;
    }
    case Phase::kAddress:
      // One-byte parts already hold the ninth bit from the opcode.
      address_ = geometry_.address_bytes == 1 ? (address_ | byte) : ((address_ << 8) | byte);
      if (++address_bytes_seen_ < geometry_.address_bytes) return;
      // Address bits beyond the array are dropped: with 256 bytes, 0x1234 becomes 0x34. The image
      // must hold at least one word for this division.
      address_ %= array_bytes();
      phase_ = opcode_ == kRead ? Phase::kOutput : Phase::kWriteData;
      return;
    case Phase::kWriteData: {
      const uint32_t page = geometry_.page_bytes ? geometry_.page_bytes : 1;
      const uint32_t base = address_ - address_ % page;
      // With 32-byte pages and address 0x1F, the first byte lands at 0x1F and the second at 0x00.
      const uint32_t at = base + (address_ % page + data_bytes_++) % page;
      for (auto &entry : page_) {
        // A byte that wraps onto an address already sent replaces the earlier one.
        if (entry.first == at) {
          entry.second = byte;
          return;
        }
      }
      page_.push_back({at % array_bytes(), byte});
      return;
    }
    default:
      return;
  }
}

uint8_t SpiPart::NextOutputByte() {
  if (opcode_ == kReadStatus) {
    // The write cycle is looked at again for each byte, so software that keeps clocking sees it
    // end, while status_busy_ holds for the whole command.
    const bool busy = write_in_progress() || status_busy_;
    return static_cast<uint8_t>((busy ? 0x01 : 0x00) | (write_enabled_ ? 0x02 : 0x00));
  }
  if (opcode_ == kReadJedecId) return jedec_index_ < 3 ? geometry_.jedec[jedec_index_++] : 0xFF;
  const uint32_t address = address_;
  address_ = (address_ + 1) % array_bytes();
  const uint16_t word = image_->Live(address / 2);
  // Counted on the high byte, so a word read in order counts once and a lone low byte not at all.
  if (stats_ && address % 2 == 1) ++stats_->nvm_words_read;
  return address % 2 ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
}

}  // namespace sim
