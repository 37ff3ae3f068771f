/*
 * Answers the firmware commands for the switch configuration, the transmit scheduler tree and the
 * transmit queues. Each port's three default nodes are computed from their TEIDs by Element and
 * never stored; nodes added by command live in added_, keyed by TEID and linked upwards by parent.
 * A transmit queue is held twice, as a leaf in added_ and as an entry in txqs_ keyed by queue
 * number, so removing one must drop both. Attach registers the handlers, which read the request
 * from c.cmd and put the answer in c.ans. The handlers that add queues or remove nodes or queues
 * check the whole request before they change anything.
 */
#include "sim/models/e810/e810_sched.h"

#include <vector>

#include "sim/models/e810/e810_desc.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kOpSwitchConfig = 0x0200;
constexpr uint16_t kOpDefaultTopology = 0x0400;
constexpr uint16_t kOpQueryElements = 0x0404;
constexpr uint16_t kOpSchedResources = 0x0412;
constexpr uint32_t kElementBytes = 24;
constexpr uint32_t kSwitchElementBytes = 6;
constexpr uint32_t kResourcesBytes = 320;
constexpr uint8_t kLayers = 3;      // of the default tree
constexpr uint8_t kTreeLayers = 5;  // with the driver's VSI nodes and queues
constexpr uint16_t kMaxChildren = 8;
constexpr uint16_t kMaxQueuesPerNode = 256;
constexpr uint8_t kTypes[kLayers] = {1, 2, 4};  // root port, traffic class, entry point
constexpr uint8_t kTypeLeaf = 5;
// Bytes 0 to 3 hold the parent TEID and the count starts at byte 4; the elements or queue entries
// follow from byte 8.
constexpr uint32_t kGroupHeader = 8;
constexpr uint32_t kDisableGroupHeader = 6;
// In an entry the queue number is at byte 0, the TEID is filled in at byte 4 for the answer, and
// the queue context starts at byte 8.
constexpr uint32_t kTxqEntryBytes = 48;
constexpr uint32_t kMaxTxQueue = 2048;
constexpr uint16_t kRcExists = 13;

uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each port owns a block of 16 TEIDs and uses the first three: port 1 has 0x110, 0x111 and 0x112.
uint32_t Teid(size_t port, uint32_t layer) { return 0x100 + static_cast<uint32_t>(port) * 0x10 + layer; }

void PutU16(std::vector<uint8_t> &o, size_t at, uint16_t v) {
  o[at] = static_cast<uint8_t>(v);
  o[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t> &o, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The element of a TEID: its layer in the port's tree, or false.
bool Element(size_t ports, uint32_t teid, std::vector<uint8_t> &o, size_t at) {
  for (size_t port = 0; port < ports; ++port)
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
      if (Teid(port, layer) != teid) continue;
      // The root has parent 0; any other layer names the one above, so 0x112 gets parent 0x111 and
      // type 4. Bytes 9 to 23 are left as the caller had them.
      PutU32(o, at, layer ? Teid(port, layer - 1) : 0);
      PutU32(o, at + 4, teid);
      o[at + 8] = kTypes[layer];
      return true;
    }
  return false;
}

// The one group of an add or remove command: its parent and element count,
// the buffer long enough for `element_bytes` per element. False with EINVAL
// answered otherwise.
bool OneGroup(aq::FirmwareBase::Ctx &c, uint32_t element_bytes, uint32_t *parent, uint32_t *count) {
  const std::vector<uint8_t> &in = c.cmd.data;
  // The size test must come before the parent and count are read, since both lie in the header.
  if (c.cmd.desc.U16(16) != 1 || in.size() < kGroupHeader) {
    c.Fail(kRcEinval);
    return false;
  }
  *parent = Le32(in.data());
  *count = Le16(in.data() + 4);
  // Two 24-byte elements need 8 + 48 = 56 bytes. A 16-bit count times the element size cannot
  // overflow 32 bits.
  if (in.size() < kGroupHeader + *count * element_bytes) {
    c.Fail(kRcEinval);
    return false;
  }
  return true;
}

}  // namespace

// The handlers capture this, so the object must stay at its address for as long as the firmware
// can call them.
void SchedulerFirmware::Attach(aq::FirmwareBase *firmware) {
  firmware->Handle(kOpSwitchConfig, [this](aq::FirmwareBase::Ctx &c) { SwitchConfig(c); });
  firmware->Handle(kOpDefaultTopology, [this](aq::FirmwareBase::Ctx &c) { DefaultTopology(c); });
  firmware->Handle(kOpQueryElements, [this](aq::FirmwareBase::Ctx &c) { QueryElements(c); });
  firmware->Handle(kOpSchedResources, [this](aq::FirmwareBase::Ctx &c) { Resources(c); });
  firmware->Handle(kOpAddSchedElements, [this](aq::FirmwareBase::Ctx &c) { AddElements(c); });
  firmware->Handle(kOpRemoveSchedElements, [this](aq::FirmwareBase::Ctx &c) { RemoveElements(c); });
  firmware->Handle(kOpSuspendSchedElements, [this](aq::FirmwareBase::Ctx &c) { SuspendOrResume(c, true); });
  firmware->Handle(kOpResumeSchedElements, [this](aq::FirmwareBase::Ctx &c) { SuspendOrResume(c, false); });
  firmware->Handle(kOpAddTxQueues, [this](aq::FirmwareBase::Ctx &c) { AddTxQueues(c); });
  // Keeps the low three bits of the command's byte 16 for the calling function; a later command
  // replaces them.
  firmware->Handle(kOpPortParams,
                   [this](aq::FirmwareBase::Ctx &c) { promiscuous_[c.cmd.function] = c.cmd.desc.U8(16) & 7; });
  firmware->Handle(kOpDisableTxQueues, [this](aq::FirmwareBase::Ctx &c) { DisableTxQueues(c); });
}

// next_teid_ is left running, so a TEID handed out before the reset is not given to a new node
// after it.
void SchedulerFirmware::Reset() {
  added_.clear();
  txqs_.clear();
  suspended_.clear();
  promiscuous_.clear();
}

bool SchedulerFirmware::Exists(uint32_t teid) const {
  // Element writes the node it finds, so even a plain lookup needs a buffer of one element.
  std::vector<uint8_t> scratch(kElementBytes, 0);
  return added_.count(teid) || Element(ports_, teid, scratch, 0);
}

// Counts stored nodes, transmit queue leaves included. The default nodes are not in added_, so a
// root port's traffic class does not use up one of its places.
size_t SchedulerFirmware::Children(uint32_t teid) const {
  size_t n = 0;
  for (const auto &[id, node] : added_) n += node.parent == teid;
  return n;
}

void SchedulerFirmware::RemoveNode(uint32_t teid) {
  // The children are collected first because the recursion erases from added_, which could
  // invalidate the iterator of a loop still walking it.
  std::vector<uint32_t> children;
  for (const auto &[id, node] : added_)
    if (node.parent == teid) children.push_back(id);
  for (uint32_t child : children) RemoveNode(child);
  // When the node is a queue's leaf, its txqs_ entry goes too, which frees the queue number for a
  // later add.
  for (auto it = txqs_.begin(); it != txqs_.end();) it = it->second.teid == teid ? txqs_.erase(it) : std::next(it);
  added_.erase(teid);
  suspended_.erase(teid);
}

void SchedulerFirmware::SwitchConfig(aq::FirmwareBase::Ctx &c) {
  const uint32_t port = c.cmd.function;
  // Two elements of 6 bytes are written, so 12 bytes are the least that will do. The top two bits
  // of an element's first word give its type: function 2 gets 0x4002 for the port and 0xC002 for
  // the VSI.
  if (c.buffer_size() < 2 * kSwitchElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  PutU16(o, 0, static_cast<uint16_t>((1u << 14) | port));  // the physical port
  PutU16(o, 2, 0);
  PutU16(o, 4, static_cast<uint16_t>(port));
  PutU16(o, 6, static_cast<uint16_t>((3u << 14) | port));  // its VSI
  PutU16(o, 8, 0);
  PutU16(o, 10, static_cast<uint16_t>(port));
  c.ans.desc.SetU16(18, 2);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::DefaultTopology(aq::FirmwareBase::Ctx &c) {
  const size_t port = c.cmd.function;
  // The function number doubles as the port number. The answer takes 8 + 3 * 24 = 80 bytes, with
  // the elements at bytes 8, 32 and 56.
  if (port >= ports_ || c.buffer_size() < 8 + kLayers * kElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  PutU16(o, 6, kLayers);
  for (uint32_t layer = 0; layer < kLayers; ++layer) Element(ports_, Teid(port, layer), o, 8 + layer * kElementBytes);
  c.ans.desc.SetU8(17, 1);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::QueryElements(aq::FirmwareBase::Ctx &c) {
  const uint32_t count = c.cmd.desc.U16(16);
  if (c.cmd.data.size() < count * kElementBytes) {
    c.Fail(kRcEinval);
    return;
  }
  // The answer is built over a copy of the request, whose elements carry the wanted TEID at byte
  // 4. An unknown TEID is no error: its element goes back as sent and is not counted, so three
  // elements with one unknown report 2.
  std::vector<uint8_t> o(c.cmd.data.begin(), c.cmd.data.end());
  uint16_t found = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = i * kElementBytes;
    const uint32_t teid = static_cast<uint32_t>(o[at + 4]) | static_cast<uint32_t>(o[at + 5]) << 8 |
                          static_cast<uint32_t>(o[at + 6]) << 16 | static_cast<uint32_t>(o[at + 7]) << 24;
    if (Element(ports_, teid, o, at)) {
      ++found;
    } else if (auto it = added_.find(teid); it != added_.end()) {
      std::copy(it->second.element.begin(), it->second.element.end(), o.begin() + static_cast<long>(at));
      // The stored element is the driver's copy from before a TEID was assigned, or a bare leaf,
      // so the parent and TEID have to be written over it.
      PutU32(o, at, it->second.parent);
      PutU32(o, at + 4, teid);
      ++found;
    }
  }
  c.ans.desc.SetU16(18, found);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::Resources(aq::FirmwareBase::Ctx &c) {
  if (c.buffer_size() < kResourcesBytes) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o(c.buffer_size(), 0);
  // The child limits follow at bytes 74, 106, 138 and 170, for layers 0 to 3: 8 for the first two
  // and 256 for the others. The fifth layer holds the leaves and gets no limit.
  o[0] = kTreeLayers;
  o[2] = kTreeLayers;
  // A VSI node (entry-point layer and below) holds every queue a PF may have.
  for (uint32_t layer = 0; layer + 1 < kTreeLayers; ++layer)
    PutU16(o, 74 + 32 * layer, layer < 2 ? kMaxChildren : kMaxQueuesPerNode);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::AddElements(aq::FirmwareBase::Ctx &c) {
  uint32_t parent = 0, count = 0;
  if (!OneGroup(c, kElementBytes, &parent, &count)) return;
  if (!Exists(parent)) {
    c.Fail(kRcEinval);
    return;
  }
  std::vector<uint8_t> o = c.cmd.data;
  uint32_t done = 0;
  // Children is counted anew for each element, so nodes added by this command use up places as
  // well. With six children present and three elements sent, two are added and stay, and the
  // answer reports 0 completed groups.
  for (; done < count && Children(parent) < kMaxChildren; ++done) {
    const size_t at = kGroupHeader + done * kElementBytes;
    Node node{
        c.cmd.function, parent,
        std::vector<uint8_t>(o.begin() + static_cast<long>(at), o.begin() + static_cast<long>(at + kElementBytes))};
    const uint32_t teid = next_teid_++;
    PutU32(o, at + 4, teid);
    added_[teid] = std::move(node);
  }
  c.ans.desc.SetU16(18, done == count ? 1 : 0);
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::RemoveElements(aq::FirmwareBase::Ctx &c) {
  const std::vector<uint8_t> &in = c.cmd.data;
  uint32_t parent = 0, count = 0;
  if (!OneGroup(c, 4, &parent, &count)) return;
  // Every TEID is checked before the first removal, so a bad one leaves the tree as it was. An
  // added node must hang under the group's parent. A default node is accepted as well: it cannot
  // go away itself, but RemoveNode takes the added nodes below it.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t teid = Le32(in.data() + kGroupHeader + 4 * i);
    auto it = added_.find(teid);
    if (it == added_.end() ? !Exists(teid) : it->second.parent != parent) {
      c.Fail(kRcEinval);
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) RemoveNode(Le32(in.data() + kGroupHeader + 4 * i));
  c.ans.desc.SetU16(18, 1);
  c.ans.desc.set_datalen(0);
}

void SchedulerFirmware::SuspendOrResume(aq::FirmwareBase::Ctx &c, bool suspend) {
  const std::vector<uint8_t> &in = c.cmd.data;
  const uint32_t count = c.cmd.desc.U16(16);
  if (in.size() < 4u * count) return c.Fail(kRcEinval);
  uint16_t done = 0;
  // Stops at the first unknown TEID without failing the command. Earlier nodes keep their new
  // state and the count tells the driver how far it got: three TEIDs with the second unknown
  // report 1.
  for (; done < count; ++done) {
    const uint32_t teid = Le32(in.data() + 4 * done);
    if (!Exists(teid)) break;
    if (suspend)
      suspended_.insert(teid);
    else
      suspended_.erase(teid);
  }
  c.ans.desc.SetU16(18, done);
  c.ans.desc.set_datalen(0);
}

void SchedulerFirmware::AddTxQueues(aq::FirmwareBase::Ctx &c) {
  const std::vector<uint8_t> &in = c.cmd.data;
  const uint32_t groups = c.cmd.desc.U8(16);
  // The whole buffer is checked before anything changes.
  size_t at = 0;
  // Catches a queue number given twice within one command, which txqs_ cannot show because it is
  // not filled until the second pass.
  std::map<uint32_t, bool> seen;
  for (uint32_t g = 0; g < groups; ++g) {
    if (at + kGroupHeader > in.size()) return c.Fail(kRcEinval);
    const uint32_t parent = Le32(in.data() + at);
    const uint32_t count = in[at + 4];
    // The parent must be an added node of the calling function; the default nodes are not in
    // added_ and are refused.
    auto node = added_.find(parent);
    if (node == added_.end() || node->second.function != c.cmd.function ||
        at + kGroupHeader + count * kTxqEntryBytes > in.size())
      return c.Fail(kRcEinval);
    for (uint32_t q = 0; q < count; ++q) {
      const uint32_t queue = Le16(in.data() + at + kGroupHeader + q * kTxqEntryBytes);
      if (queue >= kMaxTxQueue) return c.Fail(kRcEinval);
      if (txqs_.count(queue) || seen[queue]) return c.Fail(kRcExists);
      seen[queue] = true;
    }
    // Groups lie back to back: one with two queues takes 8 + 2 * 48 = 104 bytes, and the next
    // header starts right there.
    at += kGroupHeader + count * kTxqEntryBytes;
  }
  std::vector<uint8_t> o = in;
  at = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t parent = Le32(o.data() + at);
    const uint32_t count = o[at + 4];
    for (uint32_t q = 0; q < count; ++q) {
      // In the first group queue 1 has its entry at byte 56, so its TEID goes to byte 60 and its
      // context is read from byte 64.
      const size_t e = at + kGroupHeader + q * kTxqEntryBytes;
      const uint32_t teid = next_teid_++;
      // The leaf needs just its type here, as QueryElements fills in the parent and TEID when it
      // is asked for.
      std::vector<uint8_t> element(kElementBytes, 0);
      element[8] = kTypeLeaf;
      added_[teid] = Node{c.cmd.function, parent, element};
      txqs_[Le16(o.data() + e)] =
          TxQueue{c.cmd.function, teid, parent,
                  std::vector<uint8_t>(o.begin() + static_cast<long>(e + 8),
                                       o.begin() + static_cast<long>(e + 8 + kTxQueueContextBytes))};
      PutU32(o, e + 4, teid);
    }
    at += kGroupHeader + count * kTxqEntryBytes;
  }
  c.ans.out = std::move(o);
  c.ans.has_out = true;
}

void SchedulerFirmware::DisableTxQueues(aq::FirmwareBase::Ctx &c) {
  const uint32_t groups = c.cmd.desc.U8(17);
  if (!c.has_buffer()) return;  // a VF reset source: its queues are the VF's own
  const std::vector<uint8_t> &in = c.cmd.data;
  std::vector<uint32_t> queues;
  size_t at = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    if (at + kDisableGroupHeader > in.size()) return c.Fail(kRcEinval);
    const uint32_t parent = Le32(in.data() + at);
    const uint32_t count = in[at + 4];
    // Queue numbers take 2 bytes each after the 6-byte header, and an even count is padded to keep
    // the group a multiple of 4: one queue gives 8 bytes, two give 6 + 4 + 2 = 12, three give 12
    // without padding.
    const size_t length = kDisableGroupHeader + 2 * count + (count % 2 == 0 ? 2 : 0);
    if (at + length > in.size()) return c.Fail(kRcEinval);
    for (uint32_t q = 0; q < count; ++q) {
      const uint32_t queue = Le16(in.data() + at + kDisableGroupHeader + 2 * q);
      auto it = txqs_.find(queue);
      if (it == txqs_.end() || it->second.parent != parent || it->second.function != c.cmd.function)
        return c.Fail(kRcEnoent);
      // Nothing is erased during the checks, so an error in a later group leaves the queues of
      // earlier groups running.
      queues.push_back(queue);
    }
    at += length;
  }
  for (uint32_t queue : queues) {
    auto it = txqs_.find(queue);
    // A queue listed twice passes the checks both times and is already gone at its second turn.
    if (it == txqs_.end()) continue;
    added_.erase(it->second.teid);
    txqs_.erase(it);
  }
  c.ans.desc.set_datalen(0);
}

}  // namespace sim::e810
