// The software side of a bit-banged SPI wire, written once for the model
// tests: it drives a register through read/write callbacks the way a driver
// does (data set, clock raised, sampled while high, clock lowered), one
// register write per pin change, each followed by what the driver does after
// a write (a flush read and a short stall, where it does).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

struct Pins {
  uint32_t clock = 0x1, chip_select = 0x2, data_in = 0x4, data_out = 0x8;
};

class SpiMaster {
 public:
  using Read = std::function<uint32_t()>;
  using Write = std::function<void(uint32_t)>;
  using AfterWrite = std::function<void()>;
  SpiMaster(Read read, Write write, Pins pins = Pins(), AfterWrite after_write = nullptr)
      : read_(read), write_(write), after_write_(after_write), pins_(pins) {}

  void Select() { Set(pins_.chip_select, false); }
  void Deselect() {
    if (read_() & pins_.clock) Set(pins_.clock, false);
    Set(pins_.chip_select, true);
  }
  void Out(uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) {
      Set(pins_.data_in, (value >> b) & 1);
      Set(pins_.clock, true);
      Set(pins_.clock, false);
    }
  }
  uint32_t In(int bits) {
    uint32_t value = 0;
    if (read_() & pins_.data_in) Set(pins_.data_in, false);
    for (int b = 0; b < bits; ++b) {
      Set(pins_.clock, true);
      value = (value << 1) | ((read_() & pins_.data_out) ? 1 : 0);
      Set(pins_.clock, false);
    }
    return value;
  }
  // One whole command: opcode, address bytes, then data out or in.
  uint8_t Status() {
    Select();
    Out(0x05, 8);
    const uint8_t status = static_cast<uint8_t>(In(8));
    Deselect();
    return status;
  }
  void Command(uint8_t opcode) {
    Select();
    Out(opcode, 8);
    Deselect();
  }
  std::vector<uint8_t> ReadBytes(uint8_t opcode, uint32_t address, int address_bits, size_t count) {
    Select();
    Out(opcode, 8);
    Out(address, address_bits);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(In(8)));
    Deselect();
    return bytes;
  }
  void WriteBytes(uint8_t opcode, uint32_t address, int address_bits, const std::vector<uint8_t> &bytes) {
    Select();
    Out(opcode, 8);
    Out(address, address_bits);
    for (uint8_t b : bytes) Out(b, 8);
    Deselect();
  }

  // EEPROM words, low byte first on the wire; an 8-bit part takes the ninth
  // address bit in the opcode (bit 3).
  std::vector<uint16_t> ReadWords(uint32_t word, uint32_t count, int address_bits = 16) {
    const std::vector<uint8_t> bytes =
        ReadBytes(Opcode(0x03, word, address_bits), Address(word, address_bits), address_bits, 2 * count);
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
  }
  // One WRITE command with the words as given (no WREN, no page logic).
  void WriteWords(uint32_t word, const std::vector<uint16_t> &words, int address_bits = 16) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    WriteBytes(Opcode(0x02, word, address_bits), Address(word, address_bits), address_bits, bytes);
  }
  // RDSR until not busy, `stall` between polls; the polls it took, or -1.
  int WaitReady(const std::function<void()> &stall, int polls = 5000) {
    for (int i = 0; i < polls; ++i) {
      if (!(Status() & 1)) return i;
      stall();
    }
    return -1;
  }

 private:
  static uint8_t Opcode(uint8_t opcode, uint32_t word, int address_bits) {
    return static_cast<uint8_t>(address_bits == 8 && word >= 128 ? opcode | 0x08 : opcode);
  }
  static uint32_t Address(uint32_t word, int address_bits) { return (word * 2) & ((1u << address_bits) - 1); }

  void Set(uint32_t mask, bool on) {
    uint32_t value = read_() & ~pins_.data_out;
    value = on ? (value | mask) : (value & ~mask);
    write_(value);
    if (after_write_) after_write_();
  }
  Read read_;
  Write write_;
  AfterWrite after_write_;
  Pins pins_;
};

}  // namespace testsupport
