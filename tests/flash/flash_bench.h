// A bench with one `flash` device (sim/models/flash_device) and an open
// adapter record in front of it, wired as a family's flash set-up would wire
// it: register slots that reach BAR 0, the serial-flash pins and hooks, the
// memory window, the software-sequencing registers and the flash slots the
// test asks for. The generic flash code of the NAL core then runs against the
// chip model, and the test looks at the chip's bytes directly.
//
// Usage:
//   FlashBench bench({{"jedec", "EF4015"}});       // 2 MiB W25Q, window over all of it
//   ASSERT_TRUE(bench.ok()) << bench.error();
//   bench.UseWindow();                             // reads and writes through the window
//   _NalSerialFlashDetectAndIdFlash(bench.handle());
//   bench.chip().bytes()[0x10] = 0x00;
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/common/flash_device.h"
#include "sim/models/common/spi_flash.h"
#include "src/flash/nalflash.h"
#include "tests/support/single_function_bench.h"

namespace flash_test {

constexpr uint32_t kPinClock = 0x1, kPinChipSelect = 0x2, kPinDataOut = 0x4, kPinDataIn = 0x8;
constexpr uint32_t kPinRequest = 0x10, kPinGrant = 0x20;

// A deterministic image of `size` bytes, different for each seed.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed);

class FlashBench : public testsupport::SingleFunctionBench<sim::FlashDeviceController> {
 public:
  // `keys`: the flash function's model keys; `faults`: its fault rows.
  using Keys = std::initializer_list<std::pair<const char *, nlohmann::json>>;
  explicit FlashBench(Keys keys = {}, const nlohmann::json &faults = nlohmann::json::array(), uint32_t log_mask = 0);

  NAL_FLASH_INFO &flash() { return record()->FlashInfo; }
  sim::SpiFlashChip &chip() { return controller().chip(); }

  // Byte slots through the window (NalReadFlash8/16/32, NalWriteFlash8/16/32)
  // and the window's write enable.
  void UseWindow();
  // Byte slots over the wire (no window mapped).
  void UseBitBang();
  // Byte slots through the software-sequencing controller.
  void UseSequencer();
  // A parallel chip ("parallel_id") as an old controller's set-up installs it:
  // the window's byte slots, the whole-chip erase, and no region erase.
  void UseParallel();

  // Hook calls so far, and how many times the ownership slot was entered.
  int hook_calls() const;
  int ownership_acquires() const;

 private:
  uint32_t window_size_ = 0;
};

}  // namespace flash_test
