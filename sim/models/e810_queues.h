// Per-function registers of the simulated E810's data path that a driver sets
// up before it starts transmit and receive: the queues the firmware gave the
// PF, the receive-queue contexts, the transmit/receive initialisation block,
// the wake-up filter and status registers and the interrupt cause enable.
//
//   0x1D2580  transmit queues: bit 31 valid, bits 13:0 first, 29:16 last
//   0x1D2500  receive queues:  bit 31 valid, bits 10:0 first, 26:16 last
//   0x280000 + i * 0x2000 + q * 4   receive-queue context dword i of queue q
//   0x480000-0x481FFC               transmit/receive initialisation block
//   0xB8080, 0x9DC80, 0x9DEE4, 0x9DC00  wake-up control, PME, filter control,
//                                       filter (read/write)
//   0x9DB80  wake-up status (write 1 to clear)
//   0x9DF00  interrupt cause enable (read/write)
//
// Model-specific key of a machine.json function entry (optional):
//   "queues": 64        queues of each direction given to the PF (0: none;
//                       PF n gets queues n * count to n * count + count - 1)
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace sim::e810 {

class QueueRegisters {
 public:
  explicit QueueRegisters(uint32_t pf) : pf_(pf) {}

  bool Configure(const nlohmann::json &entry, std::string *error);
  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value);
  // A PF reset or a power cycle: contexts and filters back to 0.
  void Reset();

 private:
  uint32_t pf_;
  uint32_t queues_ = 64;
  std::map<uint32_t, uint32_t> values_;
};

}  // namespace sim::e810
