// The module's link slots: link state and settings, link capabilities, the
// link reset with the firmware's PHY configuration, FEC, media type and the
// name of the link mode.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// With InitFlags at zero, _NalIceGetLinkState reads this one register and sends no admin command.
// Bit 30 is the up flag and bits 26 to 29 hold the speed code, so one read gives both.
constexpr uint32_t kLinkRegister = 0x1E47A0;
constexpr uint32_t kLinkRegisterUp = 1u << 30;
// A flag inside a speed request, not a speed of its own. When it is set, _NalIceResetLink keeps
// the PHY types already in the configuration, and the check for unsupported speeds masks it out.
constexpr uint32_t kSpeedAsCapabilities = 0x8000;
constexpr uint32_t kSpeed100G = 0x4000;
constexpr uint8_t kLinkUp = 0x01;
constexpr uint8_t kMediaAvailable = 0x40;
constexpr uint8_t kAnTxPause = 0x20;
constexpr uint8_t kAnRxPause = 0x40;
// The same bit is used in two places: byte 16 of the capability report, where _NalIceGetFecMode
// tests it, and the caps field of the configuration, where _NalIceSetFecMode sets it.
constexpr uint8_t kCapsAutoFec = 0x80;
constexpr uint8_t kCapsLinkAndAn = 0x28;
// The complement of 0x0A | 0x14 (0x1E), the two groups of request bits that _NalIceSetFecMode
// writes. Masking with it drops an earlier request and keeps the other bits of the byte. If either
// group changes, this value has to change with it.
constexpr uint8_t kFecOptionsKeep = 0xE1;
// Together with the step below this bounds the wait after a link reset to 20 x 100 ms, or two
// seconds, plus the time the commands take.
constexpr uint32_t kLinkRefreshTries = 20;
constexpr uint32_t kLinkRefreshStepMs = 100;
constexpr uint16_t kLinkInfoOpcode = 0x0607;

// Speed flags in the order of the firmware's speed codes (bit n of the code
// and the register's code n mean the same speed).
constexpr uint32_t kSpeedByCode[] = {0x2, 0x8, 0x20, 0x400, 0x800, 0x80, 0x100, 0x1000, 0x200, 0x2000, 0x4000};

// One row ties a speed to its PHY type bits in both directions. The rows cover all 64 bits of the
// low word and bits 0 to 4 of the high word without overlap, so a PHY type selects at most one
// row.
struct SpeedMask {
  uint32_t speeds;  // any of these selects the mask
  uint64_t low;
  uint64_t high;
  // It can hold more than one flag: the first row gives 0x4 | 0x8, from which SpeedsFromPhyTypes
  // then removes 0x8.
  uint32_t reported;  // the flag the reverse mapping gives
};

// Sets the bits from and to, both inclusive: Bits(2, 6) is 0x7F & ~0x3 = 0x7C.
constexpr uint64_t Bits(int from, int to) {
  // The upper bound 63 has its own branch because a shift by 64 is undefined for a 64-bit value.
  return (to == 63 ? ~0ull : ((1ull << (to + 1)) - 1)) & ~((1ull << from) - 1);
}

// clang-format off
constexpr SpeedMask kSpeedMasks[] = {
    {0x4 | 0x8, Bits(0, 1), 0, 0x4 | 0x8},
    {0x20, Bits(2, 6), 0, 0x20},
    {0x400, Bits(7, 9), 0, 0x400},
    {0x800, Bits(10, 11), 0, 0x800},
    {0x80, Bits(12, 18), 0, 0x80},
    {0x1000, Bits(19, 29), 0, 0x1000},
    {0x200, Bits(30, 35), 0, 0x200},
    {0x2000, Bits(36, 50), 0, 0x2000},
    {0x4000, Bits(51, 63), Bits(0, 4), 0x4000},
};
// clang-format on

struct LinkModeName {
  // Together with bit this is the key of the row. Several rows may share a code: low bits 20 and
  // 22 both give 38.
  uint8_t high;  // 0 low word, 1 high word
  uint8_t bit;
  // Must not be zero in a row, since _NalIceGetLinkMode takes zero as no mode found.
  uint32_t code;
  const char *name;
};

// clang-format off
constexpr LinkModeName kLinkModes[] = {
    {0, 0, 2, "Copper"},        {0, 2, 2, "Copper"},        {0, 3, 2, "Copper"},
    {0, 4, 2, "Copper"},        {0, 7, 2, "Copper"},        {0, 12, 2, "Copper"},
    {0, 19, 2, "Copper"},       {0, 1, 3, "SGMII"},         {0, 6, 3, "SGMII"},
    {0, 5, 13, "KX 1gb"},       {0, 8, 62, "2500BASE-X"},   {0, 9, 26, "2500BASE-KX"},
    {0, 10, 64, "Copper 5gb"},  {0, 11, 63, "KR 5gb"},
    {0, 13, 16, "SFI 10gb Serial No Backplane AN"},         {0, 14, 35, "SR 10gb"},
    {0, 15, 33, "LR 10gb"},     {0, 16, 17, "KR 10gb Serial No Backplane AN"},
    {0, 17, 58, "AOC/ACC 10gb"}, {0, 18, 59, "C2C 10gb"},   {0, 20, 38, "CR 25gb"},
    {0, 22, 38, "CR 25gb"},     {0, 23, 39, "SR 25gb"},     {0, 24, 40, "LR 25gb"},
    {0, 25, 37, "KR 25gb"},     {0, 27, 37, "KR 25gb"},     {0, 28, 60, "AOC/ACC 25gb"},
    {0, 29, 61, "C2C 25gb"},    {0, 30, 32, "CR4 40gb"},    {0, 31, 36, "SR4 40gb"},
    {0, 32, 34, "LR4 40gb"},    {0, 33, 28, "KR4 40gb Serial No Backplane AN"},
    {0, 34, 29, "XLAUI"},       {0, 35, 29, "XLAUI"},       {0, 36, 43, "CR2 50gb"},
    {0, 39, 44, "KR2 50gb"},    {0, 44, 45, "CP 50gb"},     {0, 45, 46, "SR 50gb"},
    {0, 47, 47, "LR 50gb"},     {0, 51, 48, "CR4 100gb"},   {0, 52, 49, "SR4 100gb"},
    {0, 53, 50, "LR4 100gb"},   {0, 54, 51, "KR4 100gb"},   {0, 55, 52, "AOC/ACC 100gb"},
    {1, 1, 52, "AOC/ACC 100gb"}, {1, 3, 52, "AOC/ACC 100gb"}, {0, 56, 53, "100gb Backplane"},
    {1, 2, 53, "100gb Backplane"}, {1, 4, 53, "100gb Backplane"}, {0, 61, 54, "CP2 100gb"},
    {0, 62, 55, "SR2 100gb"},   {0, 63, 56, "DR 100gb"},    {1, 0, 57, "KR2 100gb"},
};
// clang-format on

uint32_t SpeedFromCode(uint32_t code) {
  // The code has to be exactly one bit. For example 0x20 is bit 5 and gives entry 5, which is
  // 0x80. Zero, several bits at once, or a bit past the table match nothing and end in 0.
  for (uint32_t i = 0; i < sizeof(kSpeedByCode) / sizeof(kSpeedByCode[0]); i++)
    if (code == (1u << i)) return kSpeedByCode[i];
  return 0;
}

uint32_t SpeedFromRegister(uint32_t value) {
  // Here the code is a plain index, not a bit. A value of 0x68000000 has the up flag set and code
  // 10, so the speed is 0x4000. Four bits can reach 15 while the table ends at 10, hence the
  // bounds check.
  uint32_t code = (value >> 26) & 0xF;
  return code < sizeof(kSpeedByCode) / sizeof(kSpeedByCode[0]) ? kSpeedByCode[code] : 0;
}

// Builds the union of the PHY types of the requested speeds: 0x4 | 0x20 gives low bits 0 to 6, or
// 0x7F. A flag with no row, such as 0x2 or 0x100, adds nothing, so a request made only of those
// leaves both words zero.
void MasksForSpeeds(uint32_t speeds, uint64_t *low, uint64_t *high) {
  *low = 0;
  *high = 0;
  for (const SpeedMask &m : kSpeedMasks) {
    if (!(speeds & m.speeds)) continue;
    *low |= m.low;
    *high |= m.high;
  }
}

// The reverse of MasksForSpeeds, though not an exact one, because some flags are removed again at
// the end.
uint32_t SpeedsFromPhyTypes(uint64_t low, uint64_t high) {
  uint32_t speeds = 0;
  for (const SpeedMask &m : kSpeedMasks)
    if ((low & m.low) || (high & m.high)) speeds |= m.reported;
  // Once a 100G type is present, several lower speeds are hidden. Low bits 12 and 51 first give
  // 0x80 | 0x4000 and end as 0x4000 alone. Flags 0x4, 0x200, 0x1000 and 0x2000 survive. Without
  // 100G only 0x8 goes, so low bit 0 is reported as 0x4.
  if (speeds & kSpeed100G)
    speeds &= ~(0x8u | 0x20u | 0x80u | 0x400u | 0x800u);
  else
    speeds &= ~0x8u;
  return speeds;
}

uint64_t LoadLe64(const uint8_t *p) {
  uint64_t v = 0;
  // Starts at the last byte so that p[0] ends up lowest. Going byte by byte makes the result
  // independent of the host's byte order and of the buffer's alignment.
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// The PHY capabilities of a report mode into a 560-byte buffer.
ice_status ReadCaps(ice_hw *hw, uint8_t mode, uint8_t *caps) {
  // A missing port record is turned into an error here, so callers need only check the returned
  // status. The Tools queue is not taken here.
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi) return ICE_ERR_NOT_READY;
  return ice_aq_read_phy_caps(pi, false, mode, caps, nullptr);
}

// Takes the Tools queue for a slot and gives it back when the slot ends.
class ToolsQueue {
 public:
  // The slots nest these objects on one handle: _NalIceResetLink holds the queue while
  // _NalIceGetLinkCapabilities takes it again. Each successful take must therefore be matched by
  // one release.
  explicit ToolsQueue(NAL_ADAPTER_HANDLE handle) : handle_(handle), status_(_NalIceAcquireToolsAq(handle)) {}
  ~ToolsQueue() {
    // A failed take holds nothing, so it must not be released. For the same reason an object
    // should not be copied: both copies would release one take.
    if (status_ == NAL_SUCCESS) _NalIceReleaseToolsAq(handle_);
  }
  // Has to be checked right after construction. A nonzero status means the queue is not held and
  // no command should follow.
  NAL_STATUS status() const { return status_; }

 private:
  NAL_ADAPTER_HANDLE handle_;
  NAL_STATUS status_;
};

}  // namespace

// Picks the record of this function when the device has several logical ports and the index lies
// within the allocated records; otherwise record 0 is used. The pointer leads into hw's own array,
// so what one slot stores there is seen by the next, and the caller must not free it.
ice_port_info *_NalIceGetPortInfo(ice_hw *hw) {
  if (!hw || !hw->port_info) return nullptr;
  if (hw->multi_lport && hw->pf_id < hw->num_port_records_allocated) return &hw->port_info[hw->pf_id];
  return &hw->port_info[0];
}

// False stands both for no link and for a failed query; only the debug output tells them apart.
bool _NalIceGetLinkStatus(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_LINK, "Adapter handle is invalid\n");
    return false;
  }
  bool up = false;
  ice_status sc = ice_get_link_status(_NalIceGetPortInfo(hw), &up);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Cannot read link from shared code: %d\n", sc);
    return false;
  }
  // In slow mode a link that is down is reported as up. _NalIceGetLinkState takes its LinkUp from
  // here and so inherits this.
  if (!up && hw->slow_mode) {
    NalDebugPrint(NAL_DEBUG_LINK,
                  "Link not detected, but as FPGA has been detected, forcing link UP state as workaround\n");
    return true;
  }
  return up;
}

// There are three paths. Without init flags the state comes from a register; in recovery mode no
// query is made and the zeroed state is returned with success; otherwise the firmware is asked
// through the Tools queue.
NAL_STATUS _NalIceGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !LinkState) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_LINK_STATE *state = (NAL_LINK_STATE *)LinkState;
  // Clearing first matters because the register and recovery paths leave many fields unset, and
  // callers then see zero in them.
  memset(state, 0, sizeof(*state));
  state->StructureSize = sizeof(NAL_LINK_STATE);

  if (adapter->InitFlags == 0) {
    uint32_t value = 0;
    NAL_STATUS status = _NalIceReadMacRegister32(Handle, kLinkRegister, &value);
    if (status) return status;
    state->LinkUp = (value & kLinkRegisterUp) ? 1 : 0;
    state->Speed = SpeedFromRegister(value);
  } else if (!_NalIceIsRecoveryMode(Handle)) {
    ToolsQueue tools(Handle);
    if (tools.status()) return tools.status();
    ice_port_info *pi = _NalIceGetPortInfo(hw);
    // With no output structure given, the result is picked up from pi->phy.link_info, where the
    // media bit is read next. The second query further down fills the local copy used for speed
    // and pause.
    if (!pi || ice_aq_read_link_info(pi, true, nullptr, nullptr)) {
      NalDebugPrint(NAL_DEBUG_LINK, "Couldn't get link info.\n");
      return NAL_AQ_COMMAND_FAILED;
    }
    state->MediaAvailable = (pi->phy.link_info.link_info & kMediaAvailable) ? 1 : 0;
    state->LinkUp = _NalIceGetLinkStatus(Handle) ? 1 : 0;
    ice_link_status li = {};
    if (ice_aq_read_link_info(pi, true, &li, nullptr)) {
      NalDebugPrint(NAL_DEBUG_LINK, "Couldn't get link info.\n");
      return NAL_AQ_COMMAND_FAILED;
    }
    NalDebugPrint(NAL_DEBUG_LINK, "Current SC link status: .\n");
    NalDebugPrint(NAL_DEBUG_LINK, "link_info 0x%X an_info 0x%X ext_info 0x%X speed 0x%X\n", li.link_info, li.an_info,
                  li.ext_info, li.link_speed);
    NalDebugPrint(NAL_DEBUG_LINK, "phy_type_low 0x%llX phy_type_high 0x%llX\n", (unsigned long long)li.phy_type_low,
                  (unsigned long long)li.phy_type_high);
    state->Speed = SpeedFromCode(li.link_speed);
    state->MediaType = _NalIceGetMediaType(Handle);
    // The two pause bits fold into one value: an_info 0x60 gives 3, 0x20 alone gives 2, 0x40 alone
    // gives 1, and neither gives 0.
    bool tx = li.an_info & kAnTxPause, rx = li.an_info & kAnRxPause;
    state->FlowControl = tx && rx ? 3 : tx ? 2 : rx ? 1 : 0;
    // This is the mode last stored by _NalIceSetFecMode, not one read back from the firmware.
    // _NalIceGetFecMode does the reading.
    state->FecMode = hw->ext_phy.fec_mode;
    // In loopback mode 1 the firmware's link, speed and pause values are replaced by fixed ones.
    // This must stay after the assignments above, or they would overwrite it.
    if (adapter->LoopbackMode == 1) {
      state->LinkUp = 1;
      state->Speed = kSpeed100G;
      state->FlowControl = 3;
      state->LoopbackMode = 1;
    }
  }
  NalDebugPrint(NAL_DEBUG_LINK, "Link status: %s, speed: 0x%X, loopback: 0x%X\n", state->LinkUp ? "UP" : "DOWN",
                state->Speed, state->LoopbackMode);
  return NAL_SUCCESS;
}

// Polls the admin receive queue for a link event. Reading takes events off the queue, and those
// with another opcode are not passed on. False also covers the cases where the queue or the buffer
// could not be had.
bool _NalIceHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || hw->tools_queue_in_csrs || hw->mac_type == 1) return false;
  ToolsQueue tools(Handle);
  if (tools.status()) return false;
  uint8_t *buf = (uint8_t *)NAL_ALLOC(ICE_AQ_BUF_SIZE);
  if (!buf) return false;
  bool changed = false;
  // The number of queue entries bounds the loop, so a steady flow of new events cannot keep it
  // running. One buffer serves every round because only the opcode is looked at.
  for (uint32_t i = 0; i < hw->adminq.num_rq_entries; i++) {
    ice_rq_event_info event = {};
    event.buf_len = ICE_AQ_BUF_SIZE;
    event.msg_buf = buf;
    uint16_t pending = 0;
    // A failed receive ends the loop but keeps a change seen in an earlier round.
    if (ice_ctlq_receive(hw, &hw->adminq, &event, &pending)) break;
    if (event.desc.opcode == kLinkInfoOpcode) changed = true;
    if (pending == 0) break;
  }
  NAL_FREE(buf);
  return changed;
}

// Copies the settings stored in the adapter structure; no command is sent, so the values are what
// was requested and not what the link came up with.
NAL_STATUS _NalIceGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings) {
  if (!LinkSettings || !_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  *LinkSettings = _NalHandleToStructurePointer(Handle)->LinkSettings;
  return NAL_SUCCESS;
}

// Lenient mode needs firmware with link override support; without it the answer is false with
// success. The mode is on when bit 0 of byte 27 in the capability report is clear. This takes no
// queue itself: the callers here already hold it.
NAL_STATUS _NalIceGetLenientMode(NAL_ADAPTER_HANDLE Handle, bool *Lenient) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Lenient) return NAL_INVALID_PARAMETER;
  *Lenient = false;
  if (!ice_fw_supports_link_override(hw)) return NAL_SUCCESS;
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  ice_status sc = ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Error getting lenient mode: %d\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  *Lenient = (caps[27] & 1) == 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Capabilities) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t *speeds = (uint32_t *)Capabilities;
  // Slow mode gives the fixed pair 0x8 | 0x20 before the queue is taken, so this answer needs no
  // firmware.
  if (hw->slow_mode) {
    *speeds = 0x28;
    return NAL_SUCCESS;
  }
  ToolsQueue tools(Handle);
  if (tools.status()) return tools.status();
  bool lenient = false;
  NAL_STATUS status = _NalIceGetLenientMode(Handle, &lenient);
  if (status) {
    NalDebugPrint(NAL_DEBUG_LINK, "Could not get lenient mode: 0x%X\n", status);
    return NAL_AQ_COMMAND_FAILED;
  }
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  // Lenient mode asks for report mode 0 instead of the topology report, so the speeds are not
  // limited to what the topology report lists. The caller's value is written only after the read
  // has succeeded.
  if (ReadCaps(hw, lenient ? 0 : ICE_AQC_REPORT_TOPO_CAP, caps)) return NAL_AQ_COMMAND_FAILED;
  *speeds = SpeedsFromPhyTypes(LoadLe64(caps), LoadLe64(caps + 8));
  NalDebugPrint(NAL_DEBUG_LINK, "Returned Phy Abilities:\n");
  NalDebugPrint(NAL_DEBUG_LINK, "phy_type_low 0x%llX phy_type_high 0x%llX caps 0x%X speeds 0x%X\n",
                (unsigned long long)LoadLe64(caps), (unsigned long long)LoadLe64(caps + 8), caps[16], *speeds);
  return NAL_SUCCESS;
}

// Narrows or replaces the PHY type masks the caller has built, according to lenient mode.
// MediaCaps must be a topology capability report, of which the first 16 bytes are used. Both words
// may end up zero, and that still returns success.
NAL_STATUS _NalIceConfigureLenientPhyTypes(NAL_ADAPTER_HANDLE Handle, const NAL_LINK_SETTINGS *Settings, uint64_t *Low,
                                           uint64_t *High, const uint8_t *MediaCaps) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Settings || !Low || !High || !MediaCaps) return NAL_INVALID_PARAMETER;
  bool lenient = false;
  // A failed query is only logged. The flag is then still false, so the stricter path, which
  // limits the masks to the media, is taken.
  if (_NalIceGetLenientMode(Handle, &lenient)) NalDebugPrint(NAL_DEBUG_LINK, "Could not get lenient mode: 0x%X\n", 1);
  uint64_t media_low = LoadLe64(MediaCaps), media_high = LoadLe64(MediaCaps + 8);
  if (!lenient) {
    NalDebugPrint(NAL_DEBUG_LINK, "Configuring PHY types based on media capabilities\n");
    *Low &= media_low;
    *High &= media_high;
    return NAL_SUCCESS;
  }
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  if (Settings->AutoNegotiate) {
    ice_link_default_override_tlv ldo = {};
    if (ice_read_link_override(_NalIceGetPortInfo(hw), &ldo)) {
      NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get link default override\n");
      return NAL_AQ_COMMAND_FAILED;
    }
    // With auto-negotiation the masks stay untouched unless option bit 0x8 of the override is set.
    // If it is, they are replaced by the whole mode 0 report rather than intersected with it.
    if (!(ldo.options & 0x8)) return NAL_SUCCESS;
    ice_status sc = ReadCaps(hw, 0, caps);
    if (sc) {
      NalDebugPrint(NAL_DEBUG_LINK, "Cannot get PHY capabilities: %d\n", sc);
      return NAL_AQ_COMMAND_FAILED;
    }
    *Low = LoadLe64(caps);
    *High = LoadLe64(caps + 8);
  } else if (!(media_low & *Low) && !(media_high & *High)) {
    ice_status sc = ReadCaps(hw, 0, caps);
    if (sc) {
      NalDebugPrint(NAL_DEBUG_LINK, "Cannot get PHY capabilities: %d\n", sc);
      return NAL_AQ_COMMAND_FAILED;
    }
    *Low &= LoadLe64(caps);
    *High &= LoadLe64(caps + 8);
  }
  return NAL_SUCCESS;
}

// Settings and StateOut are addresses carried as integers. Zero in Settings means the stored
// settings, and zero in StateOut means the caller wants no state. The queue is held from the first
// capability read to the return, so the configuration is built and applied under one hold.
NAL_STATUS _NalIceResetLink(NAL_ADAPTER_HANDLE Handle, uint64_t Settings, uint64_t StateOut) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_LINK, "Adapter handle is invalid\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_LINK_SETTINGS settings = {};
  if (Settings) {
    settings = *(const NAL_LINK_SETTINGS *)(uintptr_t)Settings;
  } else if (NalGetLinkSettings(Handle, &settings)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get link settings\n");
    return NAL_INVALID_PARAMETER;
  }
  ToolsQueue tools(Handle);
  if (tools.status()) return tools.status();
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi) return NAL_RESOURCE_UNAVAILABLE;

  // The module's own capabilities: the slot is filled only with init flag
  // bit 31, and a link reset must work at every access level it is offered.
  uint32_t capable = 0;
  NAL_STATUS status = _NalIceGetLinkCapabilities(Handle, &capable);
  if (status) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get link capabilities\n");
    return status;
  }
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  ice_status sc = ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Cannot get PHY capabilities: %d\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  ice_aqc_set_phy_cfg_data cfg;
  // The configuration starts from the reported capabilities, so fields this function does not
  // touch are carried over from the report instead of being made up here.
  ice_caps_to_phy_cfg(pi, caps, &cfg);

  uint32_t speeds;
  if (settings.AutoNegotiate) {
    speeds = settings.AdvertisedSpeeds;
    NalDebugPrint(NAL_DEBUG_LINK, "Autoneg link reset\n");
    // An unsupported speed is only logged and the reset goes on. The masks below decide which PHY
    // types are really sent.
    if ((speeds & ~kSpeedAsCapabilities) & ~capable) NalDebugPrint(NAL_DEBUG_LINK, "AutoNeg an unsupported speed\n");
  } else {
    speeds = settings.ForcedSpeed;
    NalDebugPrint(NAL_DEBUG_LINK, "Forced link reset\n");
    if ((speeds & ~kSpeedAsCapabilities) & ~capable)
      NalDebugPrint(NAL_DEBUG_LINK, "Forcing (AutoNeg) an unsupported speed\n");
  }

  // Done before the configuration is sent because the media bit tested further down comes from
  // pi->phy.link_info.
  sc = ice_aq_read_link_info(pi, false, nullptr, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Could not get link info: %d\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  cfg.caps |= kCapsLinkAndAn;
  uint64_t low = cfg.phy_type_low, high = cfg.phy_type_high;
  if (!(speeds & kSpeedAsCapabilities)) {
    MasksForSpeeds(speeds, &low, &high);
    // Auto-negotiation may offer only types the report lists. A forced speed skips this step and
    // leaves the filtering to _NalIceConfigureLenientPhyTypes, which may allow types outside the
    // media report.
    if (settings.AutoNegotiate) {
      low &= cfg.phy_type_low;
      high &= cfg.phy_type_high;
    }
  }
  status = _NalIceConfigureLenientPhyTypes(Handle, &settings, &low, &high, caps);
  if (status) {
    NalDebugPrint(NAL_DEBUG_LINK, "Could not configure lenient mode: 0x%X\n", status);
    return status;
  }
  cfg.phy_type_low = low;
  cfg.phy_type_high = high;

  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // This call returns true on success, the opposite sense of the status calls around it.
  if (!_NalIceSetLoopbackMode(Handle, adapter->LoopbackMode)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to set Loopback mode = 0x%X\n", adapter->LoopbackMode);
    return NAL_AQ_COMMAND_FAILED;
  }

  // Without media neither the configuration nor the restart is sent, but the state is still read
  // below, so the usual outcome is NAL_NO_LINK.
  if (pi->phy.link_info.link_info & kMediaAvailable) {
    sc = ice_aq_set_phy_cfg(hw, pi, &cfg, nullptr);
    if (sc) {
      NalDebugPrint(NAL_DEBUG_LINK, "Cannot set PHY configuration: %d\n", sc);
      return NAL_AQ_COMMAND_FAILED;
    }
    sc = ice_aq_cmd_0605(pi, true, nullptr);
    if (sc) {
      NalDebugPrint(NAL_DEBUG_LINK, "Could not restart the link, error: 0x%X\n", sc);
      return NAL_AQ_COMMAND_FAILED;
    }
  }

  // Preset to an error so that the loop runs at least once. It waits before each read and stops at
  // the first read that succeeds, whether or not the link is up by then.
  sc = ICE_ERR_AQ_ERROR;
  for (uint32_t i = 0; i < kLinkRefreshTries && sc; i++) {
    NalDelayMilliseconds(kLinkRefreshStepMs);
    sc = ice_aq_read_link_info(pi, true, nullptr, nullptr);
  }
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Failed to get the updated link info: %s\n", _NalIceGetStatusText(sc));
    return NAL_AQ_COMMAND_FAILED;
  }
  NAL_LINK_STATE state = {};
  if (NalGetLinkState(Handle, &state)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get link state after link reset\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  // Written before the link is checked, so a caller that gets NAL_NO_LINK still receives the
  // state.
  if (StateOut) *(NAL_LINK_STATE *)(uintptr_t)StateOut = state;
  if (!state.LinkUp) {
    NalDebugPrint(NAL_DEBUG_LINK, "Resetting the link has been finished with success, but there is no link\n");
    return NAL_NO_LINK;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFecCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Capabilities) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  {
    // The inner block ends the hold on the queue before the leaving message is printed.
    ToolsQueue tools(Handle);
    if (tools.status()) return tools.status();
    uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
    if (ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps)) {
      NalDebugPrint(NAL_DEBUG_LINK, "%s: ERROR: Failed to get PHY capabilities\n", "_NalIceGetFecCapabilities");
      status = NAL_AQ_COMMAND_FAILED;
    } else {
      // Bit value 1 is present in every answer; 0x80 or 0x01 adds 4 and 0x40 adds 8. A byte of
      // 0x41 therefore gives 1 | 4 | 8 = 0xD.
      uint8_t fec = caps[34];
      *Capabilities = 1 | ((fec & 0x81) ? 4u : 0u) | ((fec & 0x40) ? 8u : 0u);
    }
  }
  NalDebugPrint(NAL_DEBUG_ENTRY, "Leaving %s with status 0x%X.\n", "_NalIceGetFecCapabilities", status);
  return status;
}

NAL_STATUS _NalIceGetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Mode) return NAL_INVALID_PARAMETER;
  ToolsQueue tools(Handle);
  if (tools.status()) return tools.status();
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  if (ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps)) {
    NalDebugPrint(NAL_DEBUG_LINK, "%s: ERROR: Failed to get PHY capabilities\n", "_NalIceGetFecMode");
    return NAL_AQ_COMMAND_FAILED;
  }
  uint8_t fec = caps[34];
  // The order sets the priority: the automatic bit wins over any request bits, and the 0x0A group
  // wins over the 0x14 group. With the automatic bit clear, a byte of 0x04 gives 8 and 0x06 gives
  // 4.
  if (caps[16] & kCapsAutoFec)
    *Mode = 2;
  else if (fec & 0x0A)
    *Mode = 4;
  else if (fec & 0x14)
    *Mode = 8;
  else
    *Mode = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceSetFecMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  ToolsQueue tools(Handle);
  if (tools.status()) return tools.status();
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
  if (!pi || ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps)) {
    NalDebugPrint(NAL_DEBUG_LINK, "%s: ERROR: Failed to get PHY capabilities\n", "_NalIceSetFecMode");
    return NAL_AQ_COMMAND_FAILED;
  }
  ice_aqc_set_phy_cfg_data cfg;
  ice_caps_to_phy_cfg(pi, caps, &cfg);
  cfg.link_fec_opt = (uint8_t)(caps[34] & kFecOptionsKeep);
  // Mode is a set of flags. Either 4 or 8 alone requests its own group of bits; both together
  // request neither and turn on the automatic choice, as flag 2 does. Mode 0xC thus only sets
  // kCapsAutoFec, and mode 1 adds nothing.
  bool rs = Mode & 4, fc = Mode & 8;
  if (rs && !fc) cfg.link_fec_opt |= 0x0A;
  if (fc && !rs) cfg.link_fec_opt |= 0x14;
  if ((Mode & 2) || (rs && fc)) cfg.caps |= kCapsAutoFec;
  hw->ext_phy.fec_mode = Mode;
  ice_status sc = ice_aq_set_phy_cfg(hw, pi, &cfg, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_LINK, "Cannot set PHY configuration: %d\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  return NAL_SUCCESS;
}

// Every failure ends as NAL_ICE_MEDIA_NONE, the same value as an unknown medium. With a link up,
// the media type held in the port record is used as it stands.
uint32_t _NalIceGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_ICE_MEDIA_NONE;
  ToolsQueue tools(Handle);
  if (tools.status()) return NAL_ICE_MEDIA_NONE;
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi || ice_aq_read_link_info(pi, false, nullptr, nullptr)) {
    NalDebugPrint(NAL_DEBUG_LINK, "Couldn't get link info.\n");
    return NAL_ICE_MEDIA_NONE;
  }
  uint8_t info = pi->phy.link_info.link_info;
  if (!(info & kLinkUp) && (info & kMediaAvailable)) {
    uint8_t caps[ICE_PHY_CAPS_BUF_SIZE] = {};
    if (ReadCaps(hw, ICE_AQC_REPORT_TOPO_CAP, caps)) {
      NalDebugPrint(NAL_DEBUG_LINK, "Couldn't get media type from PHY capabilities\n");
      return NAL_ICE_MEDIA_NONE;
    }
    // Without a link the highest PHY type the module offers stands for it.
    uint64_t low = LoadLe64(caps), high = LoadLe64(caps + 8);
    pi->phy.phy_type_low = 0;
    pi->phy.phy_type_high = 0;
    // The high word goes first because its types rank above those of the low word. Low bits 2 and
    // 3 alone leave bit 3, or 0x8. The tests are also needed because __builtin_clzll is undefined
    // for zero. The single bit is stored in the port record, where ice_media_from_phy_type gets it
    // from.
    if (high)
      pi->phy.phy_type_high = 1ull << (63 - __builtin_clzll(high));
    else if (low)
      pi->phy.phy_type_low = 1ull << (63 - __builtin_clzll(low));
    pi->phy.media_type = ice_media_from_phy_type(pi);
  }
  switch (pi->phy.media_type) {
    case 1:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is fiber.\n");
      return NAL_ICE_MEDIA_FIBER;
    case 2:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is copper.\n");
      return NAL_ICE_MEDIA_COPPER;
    case 3:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is backplane.\n");
      return NAL_ICE_MEDIA_BACKPLANE;
    case 4:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is Direct Attach.\n");
      return NAL_ICE_MEDIA_DIRECT_ATTACH;
    default:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type unknown.\n");
      return NAL_ICE_MEDIA_NONE;
  }
}

// Folds the media types into two groups; 3 covers no media as well as a failed query.
uint32_t _NalIceGetSfpType(NAL_ADAPTER_HANDLE Handle) {
  uint32_t media = _NalIceGetMediaType(Handle);
  if (media == NAL_ICE_MEDIA_COPPER || media == NAL_ICE_MEDIA_DIRECT_ATTACH) return 0;
  if (media == NAL_ICE_MEDIA_FIBER || media == NAL_ICE_MEDIA_BACKPLANE) return 1;
  return 3;
}

// Turns a single PHY type bit into its code and name. The low word decides if it is not zero, and
// the high word is then ignored. A null name marks an ambiguous value or a low bit without a row,
// such as bit 21; an unlisted high bit or no bit at all keeps "Unknown". All of these return 0.
uint32_t _NalIceLinkModeOf(uint64_t Low, uint64_t High, const char **Name) {
  *Name = "Unknown";
  if (Low) {
    // Subtracting one and masking clears the lowest set bit, so anything left means more than one
    // type. Low of 1 << 23 passes and gives 39, "SR 25gb".
    if (Low & (Low - 1)) {
      *Name = nullptr;
      return 0;
    }
    uint8_t bit = (uint8_t)__builtin_ctzll(Low);
    for (const LinkModeName &m : kLinkModes)
      if (!m.high && m.bit == bit) {
        *Name = m.name;
        return m.code;
      }
    *Name = nullptr;
    return 0;
  }
  if (High & (High - 1)) {
    *Name = nullptr;
    return 0;
  }
  if (High) {
    uint8_t bit = (uint8_t)__builtin_ctzll(High);
    for (const LinkModeName &m : kLinkModes)
      if (m.high && m.bit == bit) {
        *Name = m.name;
        return m.code;
      }
  }
  return 0;
}

uint32_t _NalIceGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  // Registered first so that every early return has a valid code to give back.
  uint32_t code = NalRegisterLinkMode(0, "Unknown");
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return code;
  ToolsQueue tools(Handle);
  if (tools.status()) return code;
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  ice_link_status li = {};
  if (!pi || ice_aq_read_link_info(pi, true, &li, nullptr)) {
    NalDebugPrint(NAL_DEBUG_LINK, "Couldn't get link info.\n");
    return code;
  }
  NalDebugPrint(NAL_DEBUG_LINK, "phy_type_low 0x%llX phy_type_high 0x%llX\n", (unsigned long long)li.phy_type_low,
                (unsigned long long)li.phy_type_high);
  const char *name = nullptr;
  uint32_t mode = _NalIceLinkModeOf(li.phy_type_low, li.phy_type_high, &name);
  // Both are needed: a null name must not be registered, and mode 0 is already covered by the
  // fallback.
  if (name && mode) return NalRegisterLinkMode(mode, name);
  return code;
}
