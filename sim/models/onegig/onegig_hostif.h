// The manageability firmware of the 1-gigabit controllers as the host sees
// it (one per controller, shared by its functions):
//   HICR 0x8F00: bit 0 host interface enabled (the firmware's, read-only),
//     bit 1 command (software sets it; the firmware clears it when done),
//     bit 2 status valid (set with the firmware's answer), bits 6-7 firmware
//     reset (software), bit 9 memory base enabled (the firmware's)
//   the host-interface RAM at 0x8800, 256 dwords a window; 0x8F40 selects the
//     window ((window + 64) << 10) that a firmware image is written through
//   the DHCP cookie at 0x8EF0 (four dwords), MANC 0x5820, FACTPS 0x5B30,
//   FWSM 0x5B54 bits 1-3 (the manageability mode), 0x1500 bit 18 (the
//   firmware reset is done)
// A command (software sets HICR bit 1) is answered after kLatencyUs of
// virtual time: the firmware writes its answer over the command in the RAM
// (the configured reply for the command's first byte, else the command with
// byte 3 set to 1, "done"), clears bit 1 and sets bit 2; a `hang` fault of
// register 0x8F00 keeps bit 1 set. A firmware reset (bits 6 and 7) makes the
// firmware wait for an image (FWSM mode 4, firmware valid, 0x1500 bit 18);
// the dwords written through the windows are the image, and the next command
// starts it.
//
// Configuration, the `manageability` key of a function entry (absent: no
// manageability firmware, the host interface disabled):
//   {"mode": 3, "manc": "0x20000", "factps": "0", "memory_base": true,
//    "cookie": ["0x544D4149", "0x1", "0", "0x..."],
//    "replies": {"0x30": ["0x00010030", ...]}}
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/common/register_faults.h"

namespace sim::onegig {

class HostInterface {
 public:
  static constexpr uint64_t kLatencyUs = 100;
  static constexpr uint64_t kFirmwareResetUs = 2000;

  explicit HostInterface(RegisterFaultSet *faults) : faults_(faults) {}
  // Reads the `manageability` key; false with a message.
  bool Configure(const nlohmann::json *config, std::string *error);
  // FWSM bits 1-3 as the firmware sets them, and bit 15 (firmware valid)
  // while a reset firmware waits for its image.
  uint32_t FwsmBits() const {
    return ((loading_ ? kModeLoading : mode_) << 1) | (loading_ && reset_done_ ? kFirmwareValid : 0);
  }
  bool present() const { return present_; }
  // True when the offset is the host interface's.
  bool Read(uint32_t offset, uint64_t now_us, uint32_t *value);
  bool Write(uint32_t offset, uint32_t value, uint64_t now_us);
  void Advance(uint64_t now_us);
  void PowerCycle();
  // The image the last firmware load wrote (dwords).
  const std::vector<uint32_t> &loaded_image() const { return image_; }
  uint32_t commands() const { return commands_; }

 private:
  static constexpr uint32_t kModeLoading = 4;
  static constexpr uint32_t kFirmwareValid = 1u << 15;
  void Answer();

  RegisterFaultSet *faults_;
  bool present_ = false, memory_base_ = false;
  uint32_t mode_ = 0, manc_ = 0, factps_ = 0;
  std::array<uint32_t, 4> cookie_{};
  std::map<uint8_t, std::vector<uint32_t>> replies_;
  std::array<uint32_t, 256> ram_{};
  uint32_t hicr_ = 0, window_ = 0;
  bool pending_ = false, loading_ = false, reset_done_ = false;
  uint64_t due_us_ = 0;
  std::vector<uint32_t> image_;
  uint32_t commands_ = 0;
};

}  // namespace sim::onegig
