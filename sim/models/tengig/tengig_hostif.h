// The X550 family's host-interface firmware: HICR (bit 0 enable, read-only;
// bit 1 command, set by software and cleared by the firmware when done;
// bit 2 status valid), the command RAM at 0x15800 (little-endian dwords,
// 1792 bytes) and register 0x15F0C (stored).
//
// A command runs when software sets HICR bit 1: bit 2 clears, and after the
// firmware's latency on the virtual clock the firmware acts, writes its reply
// header (byte 0 the command, byte 1 0, byte 2 the status: 1 success, 0
// refused, byte 3 0) at 0x15800, clears bit 1 and sets bit 2.
//   0x31 shadow-RAM read (bytes 4-7 byte address, 8-9 byte length, both
//        big-endian; at most 512 words): the data from 0x1580C, two words per
//        dword, the lower-addressed word in bits 15:0
//   0x33 shadow-RAM write of one word (bytes 12-13, low byte first)
//   0x36 flash update: the shadow RAM becomes persistent
//   0x37 flash information: bytes 4-7 size (big-endian), byte 8 bit 7 set and
//        bytes 9-10 the flash ID
//   0x0A PHY token: one port holds it at a time (another port's request
//        answers 0x80, retry); 0x05 PHY activity (tengig_hostif.cpp);
//        0x0B sideband through the firmware
//   0xDE disable receive (X550 family): the port of byte 4 gets RXCTRL bit 0
//        cleared
//   0xDD driver information (every kind): byte 1 the data length (at least
//        5), byte 3 the checksum byte that makes the header and data bytes
//        add up to 0 modulo 256, byte 4 the PCI function, bytes 5-8 the
//        version from sub-version up to major, then the driver's text (X550
//        family); a wrong length or sum is refused
// The 82599 and X540 firmware answers only 0xDD. Reads or writes past the
// shadow RAM, writes of a read-only word and unknown commands are refused
// (status 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim::tengig {

class Controller;

class HostInterface {
 public:
  static constexpr uint64_t kLatencyUs = 100;
  static constexpr uint64_t kFlashUpdateUs = 20000;

  // What the last accepted driver-information command told.
  struct DriverInfo {
    bool told = false;
    uint8_t function = 0, major = 0, minor = 0, build = 0, sub = 0;
    std::string text;
  };

  explicit HostInterface(Controller *controller) : c_(controller) {}
  const DriverInfo &driver_info() const { return driver_info_; }
  // True when the offset is the firmware's (HICR, its RAM, 0x15F0C).
  bool Read(uint32_t offset, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value);
  void Advance(uint64_t now_us);

 private:
  void Run();
  uint8_t Byte(uint32_t k) const { return static_cast<uint8_t>(ram_[k / 4] >> (8 * (k % 4))); }
  void SetByte(uint32_t k, uint8_t v);
  void Reply(uint8_t command, uint8_t status, uint8_t length = 0);
  uint8_t ReadCommand();
  uint8_t WriteCommand();
  void PhyActivity();
  uint8_t SidebandCommand(uint8_t *length);
  uint8_t TokenCommand();
  uint8_t DriverInfoCommand();
  uint8_t DisableRxCommand();
  uint32_t Be32(uint32_t k) const;
  void SetBe32(uint32_t k, uint32_t value);

  Controller *c_;
  std::array<uint32_t, 1792 / 4> ram_{};
  uint32_t hicr_ = 0, extra_ = 0;
  bool pending_ = false;
  int token_owner_ = -1;
  std::array<uint32_t, 2> link_setup_{};
  std::array<bool, 2> link_up_{};
  uint64_t due_us_ = 0;
  DriverInfo driver_info_;
};

}  // namespace sim::tengig
