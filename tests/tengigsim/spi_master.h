// The software side of a bit-banged SPI wire, written once for the model
// tests: it drives a register through read/write callbacks the way a driver
// does (data set, clock raised, sampled while high, clock lowered).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tengigtest {

struct Pins {
  uint32_t clock = 0x1, chip_select = 0x2, data_in = 0x4, data_out = 0x8;
};

class SpiMaster {
 public:
  using Read = std::function<uint32_t()>;
  using Write = std::function<void(uint32_t)>;
  SpiMaster(Read read, Write write, Pins pins = Pins()) : read_(read), write_(write), pins_(pins) {}

  void Select() { Set(pins_.chip_select, false); }
  void Deselect() {
    Set(pins_.clock, false);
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
    Set(pins_.data_in, false);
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

 private:
  void Set(uint32_t mask, bool on) {
    uint32_t value = read_() & ~pins_.data_out;
    value = on ? (value | mask) : (value & ~mask);
    write_(value);
  }
  Read read_;
  Write write_;
  Pins pins_;
};

}  // namespace tengigtest
