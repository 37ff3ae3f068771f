// The switch and transmit-scheduler answers of the simulated E810 firmware
// that an adapter opened for transmit and receive reads and changes: one
// physical port and one VSI per PF, a default tree per port (root port,
// traffic class, entry point) and the nodes and transmit queues a driver adds
// to it. The tree has five layers: root port, traffic class, entry point,
// the driver's VSI nodes, queues.
//
//   0x0200 switch configuration  4096-byte buffer of 6-byte elements (u16
//                        type << 14 | number, u16 switch ID, u16 PF); 18-19
//                        the element count
//   0x0400 default topology      16 port; 17 the branch count; buffer: per
//                        branch an 8-byte header (6-7 element count) and
//                        24-byte elements (0-3 parent TEID, 4-7 TEID, 8 type)
//   0x0401 add elements  16-17 group count (1); buffer: 0-3 parent TEID, 4-5
//                        element count n, then n 24-byte elements; each new
//                        node gets a TEID (element bytes 4-7 of the answer);
//                        at most 8 such children per node; 18-19 the groups
//                        done
//   0x0404 scheduler elements    16 count; buffer of 24-byte elements whose
//                        TEID (4-7) is looked up; 18-19 the count found
//   0x040F remove elements  16-17 group count (1); buffer: 0-3 parent TEID,
//                        4-5 count, then u32 TEIDs. Nodes a driver added go
//                        with their queues; the default tree's stay. An
//                        unknown TEID or another parent: 14. 18-19 groups done
//   0x0409 suspend elements, 0x040A resume elements  16-17 the TEID count
//                        n; buffer: n u32 TEIDs (shorter: 14). Taken in
//                        order up to the first TEID no element has; 18-19
//                        the count done (the rest stay as they were)
//   0x0412 scheduler resources   320-byte buffer: 0 physical layers, 2
//                        layers, layer rows of 32 bytes from byte 32 (10-11
//                        the maximum children, at 74 + 32 x layer: 8 for
//                        the root port and traffic classes, 256 below)
//   0x0203 port parameters   16 bits 0-2 the promiscuous flags of the
//                        function's VSI (18-19): kept; 0
//   0x0C30 add transmit queues  16 group count; buffer: per group 0-3 parent
//                        TEID (a node the function added), 4 queue count,
//                        then 48-byte entries (0-1 queue number, 4-7 the new
//                        TEID in the answer, 8-29 the queue context). A
//                        queue number of 2048 or more: 14; enabled already: 13
//   0x0C31 disable transmit queues  17 group count, 16 bit 0 a VF reset
//                        source; buffer: per group 0-3 parent TEID, 4 queue
//                        count n, then n u16 queue numbers (2 more bytes when
//                        n is even). A queue not enabled under that parent: 2
//
// Transmit-queue context (22 bytes): 0-7 ring base address / 128, 8-9 ring
// length in descriptors, 10 PF number, 11-12 VSI number, the rest reserved.
// A power cycle or a controller-wide reset drops the added nodes and queues.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "sim/models/common/aq_firmware_base.h"

namespace sim::e810 {

constexpr uint16_t kOpAddSchedElements = 0x0401;
constexpr uint16_t kOpSuspendSchedElements = 0x0409;
constexpr uint16_t kOpResumeSchedElements = 0x040A;
constexpr uint16_t kOpRemoveSchedElements = 0x040F;
constexpr uint16_t kOpPortParams = 0x0203;
constexpr uint16_t kOpAddTxQueues = 0x0C30;
constexpr uint16_t kOpDisableTxQueues = 0x0C31;
constexpr uint32_t kTxQueueContextBytes = 22;

class SchedulerFirmware {
 public:
  // An enabled transmit queue.
  struct TxQueue {
    uint32_t function;
    uint32_t teid;
    uint32_t parent;
    std::vector<uint8_t> context;
  };

  explicit SchedulerFirmware(size_t ports) : ports_(ports) {}
  void Attach(aq::FirmwareBase *firmware);
  void Reset();
  const std::map<uint32_t, TxQueue> &tx_queues() const { return txqs_; }
  // Whether the element of this TEID is suspended.
  bool suspended(uint32_t teid) const { return suspended_.count(teid) != 0; }
  // The promiscuous flags a function set last (0 when none).
  uint8_t promiscuous(uint32_t function) const {
    auto it = promiscuous_.find(function);
    return it == promiscuous_.end() ? 0 : it->second;
  }

 private:
  struct Node {
    uint32_t function;
    uint32_t parent;
    std::vector<uint8_t> element;  // 24 bytes as added
  };
  void SwitchConfig(aq::FirmwareBase::Ctx &c);
  void DefaultTopology(aq::FirmwareBase::Ctx &c);
  void AddElements(aq::FirmwareBase::Ctx &c);
  void QueryElements(aq::FirmwareBase::Ctx &c);
  void RemoveElements(aq::FirmwareBase::Ctx &c);
  void SuspendOrResume(aq::FirmwareBase::Ctx &c, bool suspend);
  void Resources(aq::FirmwareBase::Ctx &c);
  void AddTxQueues(aq::FirmwareBase::Ctx &c);
  void DisableTxQueues(aq::FirmwareBase::Ctx &c);
  bool Exists(uint32_t teid) const;
  size_t Children(uint32_t teid) const;
  void RemoveNode(uint32_t teid);

  size_t ports_;
  std::map<uint32_t, Node> added_;    // nodes drivers added, by TEID
  std::map<uint32_t, TxQueue> txqs_;  // by queue number
  std::set<uint32_t> suspended_;      // TEIDs of suspended elements
  uint32_t next_teid_ = 0x1000;
  std::map<uint32_t, uint8_t> promiscuous_;
};

}  // namespace sim::e810
