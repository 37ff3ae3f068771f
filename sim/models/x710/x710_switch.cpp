/*
 * Answers the admin-queue commands for the switch from tables in memory: the elements with their
 * links, the settings of each VSI, and the UDP tunnel slots. The constructor registers the
 * handlers with the firmware, and PowerCycle builds the starting elements, so lookups find nothing
 * before it has run. Handlers take their arguments from the command descriptor and buffer, check
 * them, then change the tables or fill c.ans; a refused command goes through c.Fail. A VSI is
 * present both in elements_ and in vsis_ under the same seid, and the two must be added and
 * removed together.
 */
#include "sim/models/x710/x710_switch.h"

#include <algorithm>

#include "sim/models/x710/x710_controller.h"

namespace sim::x710 {

namespace {

constexpr uint16_t kOpGetSwitchConfig = 0x0200;
constexpr uint16_t kOpSetSwitchConfig = 0x0203;
constexpr uint16_t kOpAddVsi = 0x0210;
constexpr uint16_t kOpUpdateVsi = 0x0211;
constexpr uint16_t kOpGetVsi = 0x0212;
constexpr uint16_t kOpAddVeb = 0x0230;
constexpr uint16_t kOpGetVeb = 0x0232;
constexpr uint16_t kOpDeleteElement = 0x0243;
constexpr uint16_t kOpAddMacVlan = 0x0250;
constexpr uint16_t kOpRemoveMacVlan = 0x0251;
constexpr uint16_t kOpSetPromiscuous = 0x0254;
constexpr uint16_t kOpAddCloudFilters = 0x025C;
constexpr uint16_t kOpRemoveCloudFilters = 0x025D;
constexpr uint16_t kOpAddUdpTunnel = 0x0B00;
constexpr uint16_t kOpDelUdpTunnel = 0x0B01;
constexpr uint16_t kOpSetRssKey = 0x0B02;
constexpr uint16_t kOpSetRssLut = 0x0B03;
constexpr uint16_t kOpGetRssKey = 0x0B04;
constexpr uint16_t kOpGetRssLut = 0x0B05;
constexpr uint16_t kRcEexist = 13;
constexpr uint16_t kRcEnospc = 16;
constexpr uint8_t kTypeMac = 1, kTypePf = 2, kTypeVeb = 17, kTypeVsi = 19;
constexpr uint32_t kSwitchHeaderBytes = 16, kSwitchElementBytes = 16;
constexpr uint16_t kSectionSwitch = 0x0001, kSectionQueues = 0x0040;
constexpr uint16_t kLoopbackAllowed = 0x8000;
// Limit for the whole controller, counting the main VSIs made at power-on as well as added ones.
constexpr uint16_t kVsisInAll = 384;
constexpr uint32_t kMacVlanBytes = 16, kCloudFilterBytes = 32, kRssKeyBytes = 52;

// Stores the low byte first, so 0x0211 becomes 0x11, 0x02. The caller must have sized the vector
// to hold at + 1.
void Put16(std::vector<uint8_t> &out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The handlers capture this, so the object must stay at its address for as long as the firmware
// can call them. The controller's firmware must already exist when this runs.
Switch::Switch(Controller *controller, size_t functions) : controller_(controller), functions_(functions) {
  Firmware &fw = controller->firmware();
  fw.Handle(kOpGetSwitchConfig, [this](Ctx &c) { GetConfig(c); });
  // Accepted without any effect on the tables.
  fw.Handle(kOpSetSwitchConfig, [](Ctx &) {});
  fw.Handle(kOpAddVsi, [this](Ctx &c) { AddVsi(c); });
  fw.Handle(kOpUpdateVsi, [this](Ctx &c) { UpdateVsi(c); });
  fw.Handle(kOpGetVsi, [this](Ctx &c) { GetVsi(c); });
  fw.Handle(kOpAddVeb, [this](Ctx &c) { AddVeb(c); });
  fw.Handle(kOpGetVeb, [this](Ctx &c) { GetVeb(c); });
  fw.Handle(kOpDeleteElement, [this](Ctx &c) { Delete(c); });
  fw.Handle(kOpAddMacVlan, [this](Ctx &c) { MacVlan(c, true); });
  fw.Handle(kOpRemoveMacVlan, [this](Ctx &c) { MacVlan(c, false); });
  fw.Handle(kOpSetPromiscuous, [this](Ctx &c) { Promiscuous(c); });
  fw.Handle(kOpAddCloudFilters, [this](Ctx &c) { CloudFilters(c, true); });
  fw.Handle(kOpRemoveCloudFilters, [this](Ctx &c) { CloudFilters(c, false); });
  fw.Handle(kOpAddUdpTunnel, [this](Ctx &c) { AddUdpTunnel(c); });
  fw.Handle(kOpDelUdpTunnel, [this](Ctx &c) { DelUdpTunnel(c); });
  fw.Handle(kOpSetRssKey, [this](Ctx &c) { RssKey(c, true); });
  fw.Handle(kOpGetRssKey, [this](Ctx &c) { RssKey(c, false); });
  fw.Handle(kOpSetRssLut, [this](Ctx &c) { RssLut(c, true); });
  fw.Handle(kOpGetRssLut, [this](Ctx &c) { RssLut(c, false); });
  // The elements appear when the NVM is loaded (PowerCycle).
}

// Rebuilds everything from nothing, so added elements, filters, RSS settings and tunnels are lost
// and the seid counters start again from their bases.
void Switch::PowerCycle() {
  elements_.clear();
  vsis_.clear();
  next_veb_ = next_vsi_ = 0;
  udp_tunnels_ = {};
  const uint32_t functions = static_cast<uint32_t>(functions_);
  for (uint32_t f = 0; f < functions; ++f) {
    const uint32_t port = controller_->PortOf(f);
    const uint16_t mac = static_cast<uint16_t>(kSeidMacBase + port);
    const uint16_t pf = static_cast<uint16_t>(kSeidPfBase + f);
    const uint16_t vsi = static_cast<uint16_t>(kSeidMainVsiBase + f);
    // Functions on the same port share one MAC element, so only the first of them creates it. Its
    // function field holds the port number, which GetConfig relies on.
    if (!Find(mac)) elements_.push_back({kTypeMac, mac, 0, 0, port, false});
    elements_.push_back({kTypePf, pf, mac, vsi, f, false});
    elements_.push_back({kTypeVsi, vsi, mac, pf, f, false});
    Vsi &v = vsis_[vsi];
    uint8_t address[6];
    // The port's address fills bytes 0-5 of the entry and bytes 6-7 stay zero. Without a port
    // address the VSI starts with no entry.
    if (controller_->firmware().PortMac(port, address)) {
      std::array<uint8_t, 8> entry{};
      std::copy(address, address + 6, entry.begin());
      v.macvlan.insert(entry);
    }
  }
}

const SwitchElement *Switch::Find(uint16_t seid) const {
  for (const SwitchElement &e : elements_)
    if (e.seid == seid) return &e;
  return nullptr;
}

SwitchElement *Switch::FindMutable(uint16_t seid) { return const_cast<SwitchElement *>(Find(seid)); }

Vsi *Switch::VsiOf(uint16_t seid) {
  auto it = vsis_.find(seid);
  return it == vsis_.end() ? nullptr : &it->second;
}

// Tests bit 15 of the little-endian word in context bytes 2-3, that is bit 7 of byte 3. An unknown
// seid gives false.
bool Switch::LoopbackAllowed(uint16_t seid) {
  Vsi *v = VsiOf(seid);
  return v && ((v->context[2] | (v->context[3] << 8)) & kLoopbackAllowed);
}

// On a mismatch the answer is already marked as failed, so callers just return. Type 0 accepts an
// element of any type. After a check for kTypeVsi, VsiOf can be dereferenced without a null test.
bool Switch::Known(Ctx &c, uint16_t seid, uint8_t type) {
  const SwitchElement *e = Find(seid);
  if (!e || (type && e->type != type)) {
    c.Fail(aq::kRcEnoent);
    return false;
  }
  return true;
}

void Switch::GetConfig(Ctx &c) {
  const uint32_t fn = c.cmd.function, port = controller_->PortOf(fn);
  std::vector<const SwitchElement *> seen;
  // A function sees its own elements plus the MAC of its port, which is matched by port because
  // that is what a MAC element stores.
  for (const SwitchElement &e : elements_)
    if (e.type == kTypeMac ? e.function == port : e.function == fn) seen.push_back(&e);
  const uint16_t start = c.cmd.desc.U16(16);
  // The start value is a seid, not an index, and 0 means from the beginning. A seid that is not in
  // the list leaves first at the end, and the answer then carries no elements.
  size_t first = 0;
  while (first < seen.size() && start && seen[first]->seid != start) ++first;
  // This must come before the subtraction below, which would wrap for a buffer smaller than the
  // header.
  if (!c.has_buffer() || c.buffer_size() < kSwitchHeaderBytes + kSwitchElementBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // A 48-byte buffer has room for (48 - 16) / 16 = 2 elements. With three visible, two are
  // returned and the third's seid goes into the descriptor as the start of the next request; 0
  // there means the list is complete.
  const size_t room = (c.buffer_size() - kSwitchHeaderBytes) / kSwitchElementBytes;
  const size_t given = std::min(room, seen.size() - first);
  std::vector<uint8_t> out(kSwitchHeaderBytes + kSwitchElementBytes * given, 0);
  Put16(out, 0, static_cast<uint16_t>(given));
  // The header carries both the number in this answer and the total visible to the function, so a
  // caller can tell a partial list.
  Put16(out, 2, static_cast<uint16_t>(seen.size()));
  for (size_t i = 0; i < given; ++i) {
    const SwitchElement &e = *seen[first + i];
    const size_t at = kSwitchHeaderBytes + kSwitchElementBytes * i;
    out[at] = e.type;
    Put16(out, at + 2, e.seid);
    Put16(out, at + 4, e.uplink);
    Put16(out, at + 6, e.downlink);
  }
  c.ans.desc.SetU16(16, first + given < seen.size() ? seen[first + given]->seid : 0);
  c.ans.out = out;
  c.ans.has_out = true;
}

// Writes the VSIs in use and, in the next word, those still free. Handlers call it after their
// change: with two main VSIs, the first added one gives 3 and 381.
void Switch::Counts(Ctx &c, unsigned first_byte) {
  c.ans.desc.SetU16(first_byte, static_cast<uint16_t>(vsis_.size()));
  c.ans.desc.SetU16(first_byte + 2, static_cast<uint16_t>(kVsisInAll - vsis_.size()));
}

void Switch::AddVsi(Ctx &c) {
  const uint16_t uplink = c.cmd.desc.U16(16);
  const SwitchElement *up = Find(uplink);
  // A new VSI can hang only from a MAC or a VEB, not from a PF or another VSI.
  if (!up || (up->type != kTypeMac && up->type != kTypeVeb)) {
    c.Fail(aq::kRcEnoent);
    return;
  }
  if (!c.has_buffer() || c.buffer_size() < kVsiContextBytes || vsis_.size() >= kVsisInAll) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // The counter only goes up until the next PowerCycle, so the seid of a deleted VSI is not handed
  // out again before then.
  const uint16_t seid = static_cast<uint16_t>(kSeidVsiBase + next_vsi_++);
  elements_.push_back({kTypeVsi, seid, uplink, 0, c.cmd.function, true});
  Vsi &v = vsis_[seid];
  // The buffer size was checked, but the data may be shorter, so the copy is bounded by both.
  std::copy(c.cmd.data.begin(), c.cmd.data.begin() + std::min<size_t>(kVsiContextBytes, c.cmd.data.size()),
            v.context.begin());
  c.ans.desc.SetU16(16, seid);
  c.ans.desc.SetU16(18, static_cast<uint16_t>(seid - kSeidMainVsiBase));
  Counts(c, 20);
}

void Switch::UpdateVsi(Ctx &c) {
  const uint16_t seid = c.cmd.desc.U16(16);
  if (!Known(c, seid, kTypeVsi)) return;
  if (!c.has_buffer() || c.cmd.data.size() < kVsiContextBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  const uint8_t *in = c.cmd.data.data();
  // The first word selects which parts of the context to take over; the rest keeps its stored
  // value. For example 0x0041 copies bytes 2-3 and 28-29, while 0x0001 copies bytes 2-3 alone.
  const uint16_t sections = static_cast<uint16_t>(in[0] | (in[1] << 8));
  Vsi &v = *VsiOf(seid);
  if (sections & kSectionSwitch) std::copy(in + 2, in + 4, v.context.begin() + 2);
  if (sections & kSectionQueues) std::copy(in + 28, in + 30, v.context.begin() + 28);
  Counts(c, 18);
}

void Switch::GetVsi(Ctx &c) {
  const uint16_t seid = c.cmd.desc.U16(16);
  if (!Known(c, seid, kTypeVsi)) return;
  if (!c.has_buffer() || c.buffer_size() < kVsiContextBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  const Vsi &v = *VsiOf(seid);
  c.ans.out.assign(v.context.begin(), v.context.end());
  c.ans.has_out = true;
  c.ans.desc.SetU16(16, seid);
  c.ans.desc.SetU16(18, static_cast<uint16_t>(seid - kSeidMainVsiBase));
  Counts(c, 20);
}

void Switch::AddVeb(Ctx &c) {
  const uint16_t uplink = c.cmd.desc.U16(16), downlink = c.cmd.desc.U16(18);
  // Both zero makes a VEB with no links, and both set places it between two elements. One without
  // the other is refused.
  if ((uplink == 0) != (downlink == 0)) {
    c.Fail(aq::kRcEinval);
    return;
  }
  if (uplink && (!Known(c, uplink) || !Known(c, downlink, kTypeVsi))) return;
  const uint16_t seid = static_cast<uint16_t>(kSeidVebBase + next_veb_++);
  elements_.push_back({kTypeVeb, seid, uplink, downlink, c.cmd.function, true});
  // The VSI now hangs from the new VEB instead of its former uplink. Delete undoes this by handing
  // the VEB's own uplink back.
  if (downlink) FindMutable(downlink)->uplink = seid;
  c.ans.desc.SetU16(24, seid);
}

void Switch::GetVeb(Ctx &c) {
  const uint16_t seid = c.cmd.desc.U16(16);
  if (!Known(c, seid, kTypeVeb)) return;
  const SwitchElement &veb = *Find(seid);
  size_t used = 0;
  // Counts the VEBs of all functions, not just those of the caller.
  for (const SwitchElement &e : elements_) used += e.type == kTypeVeb;
  c.ans.desc.SetU16(18, static_cast<uint16_t>(controller_->PortOf(veb.function)));
  c.ans.desc.SetU8(20, veb.uplink ? 0 : 1);
  c.ans.desc.SetU16(22, static_cast<uint16_t>(seid - kSeidVebBase));
  c.ans.desc.SetU16(24, static_cast<uint16_t>(used));
  c.ans.desc.SetU16(26, static_cast<uint16_t>(16 - used));
}

void Switch::Delete(Ctx &c) {
  const uint16_t seid = c.cmd.desc.U16(16);
  if (!Known(c, seid)) return;
  // A copy, because the element itself is erased below while its uplink is still needed for
  // relinking.
  const SwitchElement gone = *Find(seid);
  // Elements built by PowerCycle cannot be deleted; only those made by AddVsi or AddVeb can.
  if (!gone.added) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // Whatever hung from the removed element moves up one level. For a VSI under a VEB under a MAC,
  // deleting the VEB leaves the VSI directly under the MAC.
  for (SwitchElement &e : elements_)
    if (e.uplink == seid) e.uplink = gone.uplink;
  elements_.erase(
      std::remove_if(elements_.begin(), elements_.end(), [seid](const SwitchElement &e) { return e.seid == seid; }),
      elements_.end());
  // Does nothing when the element was a VEB, which has no entry here.
  vsis_.erase(seid);
}

void Switch::MacVlan(Ctx &c, bool add) {
  const uint16_t count = c.cmd.desc.U16(16);
  const uint16_t seid = c.cmd.desc.U16(18) & 0x3FF;
  if (!Known(c, seid, kTypeVsi)) return;
  if (!count || !c.has_buffer() || c.cmd.data.size() < count * kMacVlanBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  Vsi &v = *VsiOf(seid);
  for (uint16_t i = 0; i < count; ++i) {
    std::array<uint8_t, 8> entry{};
    // Only the first 8 of each 16 bytes identify an entry, so a removal must repeat those 8 bytes
    // exactly.
    std::copy(c.cmd.data.begin() + i * kMacVlanBytes, c.cmd.data.begin() + i * kMacVlanBytes + 8, entry.begin());
    if (add) {
      v.macvlan.insert(entry);
    } else if (!v.macvlan.erase(entry)) {
      // Removal stops at the first entry not found. With three entries and the second missing, the
      // first is gone and the third is untouched.
      c.Fail(aq::kRcEnoent);
      return;
    }
  }
}

void Switch::Promiscuous(Ctx &c) {
  const uint16_t seid = c.cmd.desc.U16(20);
  if (!Known(c, seid, kTypeVsi)) return;
  Vsi &v = *VsiOf(seid);
  const uint16_t valid = c.cmd.desc.U16(18);
  // Only the bits set in valid change. Stored 0x0003 with valid 0x0006 and new flags 0x0004 gives
  // 0x0001 | 0x0004 = 0x0005.
  v.promiscuous = static_cast<uint16_t>((v.promiscuous & ~valid) | (c.cmd.desc.U16(16) & valid));
}

void Switch::CloudFilters(Ctx &c, bool add) {
  const uint8_t count = c.cmd.desc.U8(16);
  const uint16_t seid = c.cmd.desc.U16(18);
  if (!Known(c, seid, kTypeVsi)) return;
  if (!count || !c.has_buffer() || c.cmd.data.size() < count * kCloudFilterBytes) {
    c.Fail(aq::kRcEinval);
    return;
  }
  Vsi &v = *VsiOf(seid);
  for (uint8_t i = 0; i < count; ++i) {
    std::array<uint8_t, 32> filter{};
    std::copy(c.cmd.data.begin() + i * kCloudFilterBytes, c.cmd.data.begin() + (i + 1) * kCloudFilterBytes,
              filter.begin());
    if (add) {
      v.cloud_filters.push_back(filter);
      continue;
    }
    // All 32 bytes must match, and one stored copy is removed per request. Adding does not look
    // for duplicates, so a filter added twice has to be removed twice.
    auto it = std::find(v.cloud_filters.begin(), v.cloud_filters.end(), filter);
    if (it == v.cloud_filters.end()) {
      c.Fail(aq::kRcEnoent);
      return;
    }
    v.cloud_filters.erase(it);
  }
}

void Switch::RssKey(Ctx &c, bool set) {
  const uint16_t seid = c.cmd.desc.U16(16) & 0x3FF;
  if (!Known(c, seid, kTypeVsi)) return;
  // Reading needs only room for the key, while setting also needs that many bytes of data.
  if (!c.has_buffer() || c.buffer_size() < kRssKeyBytes || (set && c.cmd.data.size() < kRssKeyBytes)) {
    c.Fail(aq::kRcEinval);
    return;
  }
  Vsi &v = *VsiOf(seid);
  if (set) {
    v.rss_key.assign(c.cmd.data.begin(), c.cmd.data.begin() + kRssKeyBytes);
    return;
  }
  c.ans.out = v.rss_key;
  // A key that is shorter than the answer, such as an empty one, is filled up with zeros.
  c.ans.out.resize(kRssKeyBytes, 0);
  c.ans.has_out = true;
}

void Switch::RssLut(Ctx &c, bool set) {
  const uint16_t seid = c.cmd.desc.U16(16) & 0x3FF;
  if (!Known(c, seid, kTypeVsi)) return;
  if (!c.has_buffer() || !c.buffer_size()) {
    c.Fail(aq::kRcEinval);
    return;
  }
  // Each VSI has two tables, chosen by bit 0 of descriptor byte 18.
  std::vector<uint8_t> &lut = VsiOf(seid)->rss_lut[c.cmd.desc.U8(18) & 1];
  if (set) {
    lut = c.cmd.data;
    return;
  }
  c.ans.out = lut;
  // The answer takes the size of the caller's buffer: a stored table of 128 bytes is zero-filled
  // for a 512-byte buffer and cut short for a 64-byte one.
  c.ans.out.resize(c.buffer_size(), 0);
  c.ans.has_out = true;
}

void Switch::AddUdpTunnel(Ctx &c) {
  const uint16_t port = c.cmd.desc.U16(16);
  // All slots are searched for the port before one is taken, since a duplicate may sit behind a
  // free slot. The tunnel type is not compared.
  for (const UdpTunnel &t : udp_tunnels_)
    if (t.used && t.port == port) {
      c.Fail(kRcEexist);
      return;
    }
  for (size_t i = 0; i < udp_tunnels_.size(); ++i) {
    if (udp_tunnels_[i].used) continue;
    // The lowest free slot is used, and its index is returned as the handle that DelUdpTunnel
    // expects.
    udp_tunnels_[i] = {true, port, c.cmd.desc.U8(21)};
    c.ans.desc.SetU8(18, static_cast<uint8_t>(i));
    return;
  }
  c.Fail(kRcEnospc);
}

void Switch::DelUdpTunnel(Ctx &c) {
  const uint16_t index = c.cmd.desc.U16(18);
  if (index >= udp_tunnels_.size() || !udp_tunnels_[index].used) {
    c.Fail(aq::kRcEnoent);
    return;
  }
  // The slot is emptied in place, so the indexes of the other tunnels remain valid.
  udp_tunnels_[index] = UdpTunnel{};
}

}  // namespace sim::x710
