// The `flash` model: a PCI function whose only purpose is an external flash
// chip (SpiFlashChip) and the three ways a controller puts it in front of
// software, so the generic flash code of the NAL core can be run against
// hardware behaviour rather than against itself. BAR 0 (memory, 32 MiB):
//
//   0x0010  serial-flash access register: bit 0 clock, bit 1 chip select
//           (set = deselected), bit 2 data to the chip, bit 3 data from the
//           chip, bit 4 software request, bit 5 grant (follows the request)
//   0x0014  window control: bit 0 write enable; a byte written into the
//           window while it is set is programmed into the chip (bits only
//           clear), otherwise window writes are dropped
//   0x0020  software-sequencing control/status: bits 23-0 address, bits
//           27-24 opcode (0 read, 1 write, 2 erase of the 4 KiB sector),
//           bit 28 command accepted, bits 30-29 state (10 ready, 01 busy),
//           bit 31 set once a command has completed
//   0x0024  software-sequencing data: successive dwords of the command's
//           bytes (auto-increment), a write programs the next dword
//   0x0028  software-sequencing byte count (below 4096)
//   0x1000000  the memory-mapped window: the chip's first `window_size`
//           bytes (reads beyond it answer 0xFF)
//
// With "parallel_id" the chip is a byte-wide parallel flash
// (sim/models/parallel_flash) instead: the window is its bus, every window
// read goes to it, and window writes reach it only while the window's write
// enable is set.
//
// machine.json keys besides the common ones: "flash_size" (bytes, default
// 0x200000), "window_size" (bytes, default the flash size; 0 = no window),
// "jedec" (six hex digits, "" = the chip ignores 0x9F), "legacy_id" (four hex
// digits answered to 0x90/0xAB/0x15), "sector_size", "block_size",
// "write_protected" (block-protect bits set at power-on), "parallel_id" (four
// hex digits, manufacturer first), "parallel_commands" ("byte" default,
// "page" or "command"), "page_size" (bytes, default 128). The chip's bytes
// live in the `nvm` file (raw), created erased.
//
// Faults: the kinds the fault table (sim/fault_table.cpp) gives "flash":
// flash-busy, stuck-byte, stuck-bit, power-loss and lost-writes (counted in
// programmed bytes; after the power loss nothing answers), hang of the
// sequencer register 0x20, flsw-reject, fla-grant-withheld (the access
// register never grants) and no-answer (no chip answers on the wire).
#pragma once

#include <memory>
#include <vector>

#include "sim/device_model.h"

namespace sim {

constexpr uint32_t kFlashDeviceSpiRegister = 0x10;
constexpr uint32_t kFlashDeviceWindowControl = 0x14;
constexpr uint32_t kFlashDeviceFlswControl = 0x20;
constexpr uint32_t kFlashDeviceFlswData = 0x24;
constexpr uint32_t kFlashDeviceFlswCount = 0x28;
constexpr uint64_t kFlashDeviceWindowOffset = 0x1000000;

class SpiFlashChip;

// The controller, for tests that look at (or corrupt) the chip's bytes:
// platform.devices().controller(i).instance, cast to this.
class FlashDeviceController : public ControllerModel {
 public:
  virtual SpiFlashChip &chip() = 0;
  // Register writes the software-sequencing controller saw (offset, value).
  virtual const std::vector<std::pair<uint32_t, uint32_t>> &sequencer_writes() const = 0;
  // Command writes the parallel chip took (0 for a serial chip).
  virtual uint64_t parallel_commands() const = 0;
};

std::unique_ptr<ControllerModel> CreateFlashDeviceController(const std::vector<FunctionConfig> &functions,
                                                             const ModelContext &context);

}  // namespace sim
