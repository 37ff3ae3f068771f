/*
 * Plays a serial SPI memory at pin level: Drive compares each new pin value with the last state
 * and turns the differences into select, deselect and clock edges. Rising edges gather eight bits,
 * high bit first, for TakeByte, which steps phase_ from opcode through address to data; falling
 * edges shift out what NextOutputByte supplies. Written bytes wait in page_ and reach image_ only
 * at deselect. clock_, faults_ and stats_ may be null.
 */
#include "sim/models/spi_part.h"

#include <map>

namespace sim {

void SpiPart::Reset() {
  selected_ = false;
  phase_ = Phase::kIdle;
  write_enabled_ = false;
  busy_until_us_ = 0;
  page_.clear();
  data_out_ = true;
}

// Without a clock the part is never busy, so a write cycle is over as soon as it starts.
bool SpiPart::write_in_progress() const { return clock_ && clock_->NowMicroseconds() < busy_until_us_; }

void SpiPart::Drive(uint32_t value) {
  // Chip select is active low. It is settled before the clock, so an edge arriving together with a
  // select counts and one arriving together with a deselect is dropped.
  const bool select = !(value & pins_.chip_select);
  if (select && !selected_) Select();
  if (!select && selected_) Deselect();
  const bool clock = (value & pins_.clock) != 0;
  if (selected_ && clock != clock_level_) {
    if (clock) {
      const bool bit = (value & pins_.data_in) != 0;
      in_byte_ = static_cast<uint8_t>((in_byte_ << 1) | bit);
      RisingEdge();
    } else {
      FallingEdge();
    }
  }
  // Tracked while deselected too, so a level that changed between commands is not taken for an
  // edge after the next select.
  clock_level_ = clock;
}

void SpiPart::Select() {
  selected_ = true;
  phase_ = Phase::kOpcode;
  in_bits_ = 0;
  in_byte_ = 0;
  output_armed_ = false;
  out_bits_ = 8;
  address_ = 0;
  address_bytes_seen_ = 0;
  data_bytes_ = 0;
  page_.clear();
}

void SpiPart::Deselect() {
  selected_ = false;
  data_out_ = true;
  // A write deselected before its first whole data byte starts no cycle and leaves write enable
  // set.
  if (phase_ == Phase::kWriteData && !page_.empty()) {
    // The internal write cycle starts now; the array takes the page at once,
    // word by word.
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> words;
    for (const auto &entry : page_) words[entry.first / 2].push_back(entry);
    for (const auto &[word, bytes] : words) {
      // A read-only word is skipped before CountWordWrite is asked. Skipped words do not cancel
      // the cycle: the busy time still runs and write enable still drops.
      if (faults_ && (faults_->ReadOnly(word) || !faults_->CountWordWrite())) continue;
      // A half that was not sent keeps its live value: 0x12 written to address 5 turns word 2 from
      // 0xABCD into 0x12CD.
      uint16_t value = image_->Live(word);
      for (const auto &[address, byte] : bytes)
        value = address % 2 ? static_cast<uint16_t>((value & 0x00FF) | byte << 8)
                            : static_cast<uint16_t>((value & 0xFF00) | byte);
      image_->WriteThrough(word, value);
      if (stats_) ++stats_->nvm_words_written;
    }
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
  if (phase_ == Phase::kOutput) {
    // The master samples on this edge; the next bit comes after the fall.
    return;
  }
  if (++in_bits_ < 8) return;
  in_bits_ = 0;
  TakeByte(in_byte_);
  in_byte_ = 0;
}

void SpiPart::FallingEdge() {
  if (phase_ != Phase::kOutput) return;
  // The fall right after the last command bit loads a byte, so its bit 7 is out before the next
  // rising edge.
  if (out_bits_ == 8 || !output_armed_) {
    out_byte_ = NextOutputByte();
    out_bits_ = 0;
    output_armed_ = true;
  }
  data_out_ = (out_byte_ >> (7 - out_bits_)) & 1;
  ++out_bits_;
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
        // Stored without the ninth address bit, so the address phase can compare it with kRead. On
        // a one-byte part, kA8 in the opcode and address byte 0x12 give 0x112.
        opcode_ = base;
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
        out_bits_ = 8;
      } else {
        phase_ = Phase::kIgnore;
      }
      return;
    }
    case Phase::kAddress:
      // One-byte parts already hold the ninth bit from the opcode.
      address_ = geometry_.address_bytes == 1 ? (address_ | byte) : ((address_ << 8) | byte);
      if (++address_bytes_seen_ < geometry_.address_bytes) return;
      address_ %= array_bytes();
      phase_ = opcode_ == kRead ? Phase::kOutput : Phase::kWriteData;
      out_bits_ = 8;
      return;
    case Phase::kWriteData: {
      const uint32_t page = geometry_.page_bytes ? geometry_.page_bytes : 1;
      const uint32_t base = address_ - address_ % page;
      // Wraps within the page: with 32-byte pages and a start at 0x3E, the third byte lands at
      // 0x20. A byte that wraps onto an earlier one replaces it below.
      const uint32_t at = base + (address_ % page + data_bytes_++) % page;
      for (auto &entry : page_) {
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
    // Worked out anew for each byte, so a master that keeps clocking sees the write cycle end;
    // status_busy_ holds for the whole command.
    const bool busy = write_in_progress() || status_busy_;
    return static_cast<uint8_t>((busy ? 0x01 : 0x00) | (write_enabled_ ? 0x02 : 0x00));
  }
  if (opcode_ == kReadJedecId) return jedec_index_ < 3 ? geometry_.jedec[jedec_index_++] : 0xFF;
  const uint32_t address = address_;
  // Reads run on across pages and wrap only at the end of the array.
  address_ = (address_ + 1) % array_bytes();
  const uint16_t word = image_->Live(address / 2);
  if (stats_ && address % 2 == 1) ++stats_->nvm_words_read;
  return address % 2 ? static_cast<uint8_t>(word >> 8) : static_cast<uint8_t>(word);
}

}  // namespace sim
