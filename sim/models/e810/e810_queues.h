// Per-function registers of the simulated E810's data path that a driver sets
// up before it starts transmit and receive, and the queues' DMA engine: the
// queues the firmware gave the PF, the receive-queue contexts, tails and
// enables, the transmit doorbells, the transmit/receive initialisation block,
// the wake-up filter and status registers and the interrupt cause enable.
//
//   0x1D2580  transmit queues: bit 31 valid, bits 13:0 first, 29:16 last
//   0x1D2500  receive queues:  bit 31 valid, bits 10:0 first, 26:16 last
//   0x280000 + i * 0x2000 + q * 4   receive-queue context dword i of queue q
//   0x290000 + q * 4   receive tail of queue q (the next descriptor the
//                      driver has not given; the device fills up to it)
//   0x120000 + q * 4   receive queue control: bit 0 enable request, bit 2
//                      enabled (the device follows the request at once)
//   0x2C0000 + q * 4   transmit doorbell: the tail of transmit queue q; the
//                      device sends every descriptor up to it at once
//   0x480000-0x481FFC               transmit/receive initialisation block
//   0xB8080, 0x9DC80, 0x9DEE4, 0x9DC00  wake-up control, PME, filter control,
//                                       filter (read/write)
//   0x9DB80  wake-up status (write 1 to clear)
//   0x9DF00  interrupt cause enable (read/write)
//
// Transmit queues come from the firmware (e810_sched.h: 0x0C30 and its
// 22-byte queue context: ring base / 128, length). Their descriptors are 16
// bytes: 0-7 buffer address; 8-15 a qword with bits 3:0 the type (0 data;
// the device writes 0xF when it has sent the descriptor), bit 4 end of
// packet, bits 63:50 the buffer's byte count. A frame sent while the port's
// MAC loopback is on comes back on the function's receive queue of the same
// number; without it the frame leaves on the wire.
//
// Receive-queue context fields used (bit positions in the 32-byte context):
// head 0-12, base / 128 32-88, length 89-101, data buffer size / 128
// 102-108, descriptor size 116 (0: 16 bytes, 1: 32 bytes). A receive
// descriptor holds the buffer address in bytes 0-7; the device writes back
// bytes 8-9 status (bit 0 done, bit 1 end of packet) and 12-13 the bytes it
// put in the buffer, spreading a longer frame over several descriptors. A
// frame that finds no free descriptor is dropped and counted.
//
// Model-specific key of a machine.json function entry (optional):
//   "queues": 64        queues of each direction given to the PF (0: none;
//                       PF n gets queues n * count to n * count + count - 1)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"

namespace sim::e810 {

class SchedulerFirmware;
class LinkFirmware;

class QueueRegisters {
 public:
  // Where the data path reaches: the firmware's transmit queues, the port's
  // loopback, host memory and the statistics.
  struct Wiring {
    uint32_t function = 0;
    const SchedulerFirmware *scheduler = nullptr;
    const LinkFirmware *link = nullptr;
    Iommu *iommu = nullptr;
    ControllerStats *stats = nullptr;
  };

  QueueRegisters(uint32_t pf, Wiring wiring) : pf_(pf), wiring_(wiring) {}

  bool Configure(const nlohmann::json &entry, std::string *error);
  bool Read(uint32_t offset, uint32_t *value) const;
  bool Write(uint32_t offset, uint32_t value);
  // A PF reset or a power cycle: contexts and filters back to 0.
  void Reset();

 private:
  void Transmit(uint32_t queue, uint32_t tail);
  void Deliver(uint32_t queue, const std::vector<uint8_t> &frame);
  uint64_t RxContextBits(uint32_t queue, uint32_t lsb, uint32_t width) const;
  uint32_t Value(uint32_t offset) const;
  uint64_t &Extra(const char *name) { return wiring_.stats ? wiring_.stats->extra[name] : unwired_; }

  uint32_t pf_;
  Wiring wiring_;
  uint32_t queues_ = 64;
  std::map<uint32_t, uint32_t> values_;
  std::map<uint32_t, uint32_t> tx_head_;  // by queue
  std::map<uint32_t, uint32_t> tx_teid_;  // the queue the head belongs to
  std::map<uint32_t, uint32_t> rx_head_;  // by queue
  uint64_t unwired_ = 0;
  std::map<uint32_t, std::vector<uint8_t>> pending_;  // frames being gathered, by queue
};

}  // namespace sim::e810
