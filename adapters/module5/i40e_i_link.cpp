// NAL module 5: link state and capabilities, media, physical layers and link
// modes, link status changes, MAC and PHY loopback bits, the identification
// LEDs and their blinking, and start and stop.
#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_link.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_phy.h"
#include "adapters/module5/i40e_register.h"

namespace {

constexpr uint32_t kLinkStatus = 0x1E2420;
// One 32-bit register per port, so the address is the base plus 4 times the port number: port 2
// uses 0x1E2008. The loopback bit sits beside other bits, which is why writers read the register
// first.
constexpr uint32_t kMacLoopbackBase = 0x1E2000;
constexpr uint32_t kMacLoopbackBit = 0x8000;
constexpr uint32_t kPhyLoopbackA = 0x1E24E0;
constexpr uint32_t kPhyLoopbackB = 0x1E3550;
// Pin n has its register at this base plus 4 * n, so the last of the 30 pins, 29, is at 0x88174.
constexpr uint32_t kLedPinBase = 0x88100;
constexpr uint32_t kLedPins = 30;
// Bits 12-16. Setting all five turns a pin on and clearing them turns it off; none of them
// overlaps the bits PortLedPin tests, so a pin still matches after it has been switched.
constexpr uint32_t kLedModeMask = 0x1F000;
constexpr uint32_t kLedKeepMask = ~0xC00u;  // bits 10-11 cleared while blinking
// Five tries with a doubling wait of 100, 200, 400 and 800 ms between them, so a query that keeps
// failing spends 1.5 seconds waiting before it gives up.
constexpr uint32_t kCapsTries = 5;
constexpr uint32_t kMediaTries = 10;
constexpr uint16_t I40E_AQ_RC_EIO = 5;
constexpr uint16_t kStartMaxFrame = 9728;
constexpr uint32_t kStartRegA = 0x347FC;
constexpr uint32_t kStartRegB = 0x34FFC;
constexpr uint16_t kLinkEventMask = 128;
constexpr uint32_t kSwitchLoopback = 3;
constexpr NAL_INIT_FLAGS kPromiscuousFlag = 0x01000000;
constexpr uint32_t kAllPromiscuous = 7;

// Turns the 3-bit speed code of the link status register into a NAL speed flag. Codes 0 and 1 mean
// the same on both MAC types, but from 2 on they differ: code 3 gives 0x800 on X722 and 0x200
// elsewhere. A code without a case gives 0, no known speed.
uint32_t RegSpeed(uint32_t code, bool x722) {
  switch (code) {
    case 0:
      return 0x8;
    case 1:
      return 0x20;
    case 2:
      return x722 ? 0x400 : 0x80;
    case 3:
      return x722 ? 0x800 : 0x200;
    case 4:
      return x722 ? 0x80 : 0x100;
    default:
      return 0;
  }
}

// Does the same for the admin queue's speed byte, which has one bit per speed, so 8 gives 0x80.
// Both helpers yield the same set of flags, which keeps the two paths of _NalI40eGetLinkState
// comparable. Zero or a combination of bits gives 0.
uint32_t SpeedFlag(uint8_t speed) {
  switch (speed) {
    case 1:
      return 0x400;
    case 2:
      return 0x8;
    case 4:
      return 0x20;
    case 8:
      return 0x80;
    case 16:
      return 0x200;
    case 32:
      return 0x100;
    case 64:
      return 0x1000;
    case 128:
      return 0x800;
    default:
      return 0;
  }
}

// Ties a PHY type to the link mode code and name shown to callers. Several types may share a code,
// as 17, 18, 19, 48 and 49 share code 2. Row order matters: _NalI40eSetLinkMode takes the first
// row with the code, so code 2 selects PHY type 17 and code 32 selects type 10.
struct LinkModeRow {
  uint8_t phy_type;
  uint32_t code;
  const char *name;
};
// clang-format off
constexpr LinkModeRow kLinkModes[] = {
    {0, 3, "SGMII"}, {1, 13, "KX 1gb"}, {2, 12, "KX4 10gb No AN"}, {3, 17, "KR 10gb Serial No Backplane AN"},
    {4, 28, "KR4 40gb Serial No Backplane AN"}, {5, 6, "XAUI 10gb No AN"},
    {6, 18, "XFI 10gb Serial No Backplane AN"}, {7, 16, "SFI 10gb Serial No Backplane AN"}, {8, 29, "XLAUI"},
    {9, 30, "XLPPI"}, {10, 32, "CR4 40gb"}, {24, 32, "CR4 40gb"}, {11, 31, "CR1 10gb"}, {22, 31, "CR1 10gb"},
    {23, 31, "CR1 10gb"}, {17, 2, "Copper"}, {18, 2, "Copper"}, {19, 2, "Copper"}, {48, 2, "Copper"},
    {49, 2, "Copper"}, {20, 35, "SR 10gb"}, {21, 33, "LR 10gb"}, {25, 36, "SR4 40gb"}, {26, 34, "LR4 40gb"},
    {30, 27, "KR2 20gb Serial No Backplane AN"}, {31, 37, "KR 25gb"}, {32, 38, "CR 25gb"}, {33, 39, "SR 25gb"},
    {34, 40, "LR 25gb"}, {35, 41, "AOC 25gb"}, {36, 42, "ACC 25gb"},
};
// clang-format on

struct LayerBit {
  // Bit position within the 32-bit PHY type word, so it must stay below 32. Two bits may lead to
  // one layer, as 10 and 24 both give 0x8000.
  uint8_t bit;
  uint64_t layer;
};
// clang-format off
constexpr LayerBit kLayers[] = {
    {0, 0x100000}, {1, 0x200}, {2, 0x80}, {3, 0x800}, {4, 0x4000}, {5, 0x1000}, {6, 0x200000}, {7, 0x400000},
    {8, 0x800000}, {9, 0x1000000}, {10, 0x8000}, {11, 0x10000}, {17, 0x4}, {18, 0x2}, {19, 0x1}, {20, 0x40},
    {21, 0x10}, {22, 0x8}, {23, 0x10000}, {24, 0x8000}, {25, 0x20000}, {26, 0x40000}, {30, 0x80000},
};
// clang-format on

uint32_t Port(NAL_ADAPTER_HANDLE Handle) { return _NalI40eGetLanPort(Handle); }

// This port's LED pins: the capability flag, the port number, not "no port"
// and the LED function.
bool PortLedPin(i40e_hw *hw, uint32_t pin, uint32_t value, uint32_t port) {
  // Bits 0-1 hold the port, bit 3 says no port and bits 7-9 hold the function, which must be 1.
  // For port 2, 0x82 matches, while 0x8A fails because bit 3 is set. A pin the capabilities don't
  // list is refused whatever its register holds.
  return hw->dev_caps.led[pin] && (value & 3) == port && !(value & 0x8) && ((value >> 7) & 7) == 1;
}

}  // namespace

// Fills State from one of two sources: the link status register alone, or an admin queue query
// followed by PHY and media reads. The structure is cleared first, so whatever the chosen path
// doesn't fill, such as MediaType and FecMode on the register path, reads as 0. State must point
// to a whole NAL_LINK_STATE.
NAL_STATUS _NalI40eGetLinkState(NAL_ADAPTER_HANDLE Handle, void *State) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !State) return NAL_INVALID_PARAMETER;
  NAL_LINK_STATE *s = (NAL_LINK_STATE *)State;
  memset(s, 0, sizeof(*s));
  s->StructureSize = sizeof(*s);
  NAL_STATUS status = NAL_SUCCESS;
  // The register path is taken with long timeouts or when the adapter was set up without
  // NAL_INIT_FLAG_STOP_DRIVERS; it sends no admin queue command.
  if (hw->long_timeouts || !(adapter->InitFlags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    uint32_t reg = 0;
    NalReadMacRegister32(Handle, kLinkStatus, &reg);
    // Bit 30 is link up and bits 27-29 are the speed code. With 0x58000000 the link is up with
    // code 3, so Speed becomes 0x200, or 0x800 on X722. The speed is forced to 0 while the link is
    // down, since code 0 would otherwise read as 0x8.
    s->LinkUp = (reg >> 30) & 1;
    s->AutoNegotiate = s->LinkUp;
    s->Speed = s->LinkUp ? RegSpeed((reg >> 27) & 7, adapter->MacType == NAL_MAC_TYPE_I40E_X722) : 0;
    // The register doesn't supply the loopback mode here, so this is the mode last recorded by
    // _NalI40eSetLoopbackMode.
    s->LoopbackMode = adapter->LoopbackMode;
  } else {
    status = _NalI40eOnToolsAq(Handle, [](i40e_hw *h) { return i40e_update_link_info(h); });
    const i40e_link_status *li = &hw->phy.link_info;
    if (status == NAL_SUCCESS) {
      s->LinkUp = li->link_info & I40E_AQ_LINK_UP;
      s->AutoNegotiate = (li->link_info >> 6) & 1;
      s->LoopbackMode = li->loopback;
      s->Speed = SpeedFlag(li->link_speed);
      // Read into a local pair so that a failed read leaves the details already held in hw
      // untouched. Such a failure is only traced and doesn't change the returned status.
      uint16_t details[2] = {};
      if (_NalI40eGetAutonegDetails(Handle, details) == NAL_SUCCESS) {
        hw->an_details[0] = details[0];
        hw->an_details[1] = details[1];
      } else {
        NalDebugPrint(NAL_DEBUG_LINK, "Can't read AutoNegotiation mode.\n");
      }
      // This queries the link again and may wait while the media is still unknown. Since li points
      // into hw, the fields read below can be newer than LinkUp and Speed above.
      s->MediaType = _NalI40eGetMediaType(Handle);
      s->FecMode = li->fec_info;
      s->FlowControl = li->an_mode;
      s->MediaAvailable = (li->link_info & I40E_AQ_MEDIA_AVAILABLE) != 0;
    }
  }
  NalDebugPrint(NAL_DEBUG_LINK, "Link status: %s, speed: 0x%X, loopback: 0x%X\n", s->LinkUp ? "UP" : "DOWN", s->Speed,
                s->LoopbackMode);
  return status;
}

// Capabilities is really a uint32_t that receives a mask of NAL speed flags. It is written only on
// success.
NAL_STATUS _NalI40eGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  uint32_t *speeds = (uint32_t *)Capabilities;
  if (!hw || !speeds) return NAL_INVALID_PARAMETER;
  // With long timeouts the answer is the fixed mask 0x28 and the PHY isn't asked.
  if (hw->long_timeouts) {
    *speeds = 0x8 | 0x20;
    return NAL_SUCCESS;
  }
  i40e_msec_delay(hw, 10);
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE] = {};
  i40e_status sc = I40E_SUCCESS;
  NAL_STATUS status = NAL_SUCCESS;
  uint32_t delay = 100;
  for (uint32_t i = 0; i < kCapsTries; ++i) {
    status = _NalI40eOnToolsAq(
        Handle, [&](i40e_hw *h) { return i40e_aq_read_phy_caps(h, false, false, abilities, nullptr); }, &sc);
    // Only one failure is worth another try: the command is reported as not supported while the
    // queue's last status is EIO. Success, any other error or the last try leaves the loop at
    // once, so no wait follows the final attempt.
    if (!(sc == I40E_NOT_SUPPORTED && hw->aq.asq_last_status == I40E_AQ_RC_EIO) || i + 1 == kCapsTries) break;
    i40e_msec_delay(hw, delay);
    delay *= 2;
  }
  if (status) return NAL_AQ_COMMAND_FAILED;
  // Byte 4 has one bit per speed, in another order than the NAL flags, so each is translated
  // alone: 0x06 becomes 0x8 | 0x20 = 0x28. ConfigSpeeds makes the reverse translation, so the two
  // tables must be changed together.
  const uint8_t bits = abilities[4];
  uint32_t out = 0;
  if (bits & 0x02) out |= 0x8;
  // Two speeds depend on more than their ability bit. 0x20 is withheld for media type 6, and 0x80
  // further down for PHY types 35 and 36, the AOC and ACC rows of kLinkModes. These tests use what
  // hw->phy holds, not the abilities just read.
  if ((bits & 0x04) && hw->phy.media_type != 6) out |= 0x20;
  if (bits & 0x01) out |= 0x400;
  if (bits & 0x80) out |= 0x800;
  if ((bits & 0x08) && hw->phy.link_info.phy_type != 35 && hw->phy.link_info.phy_type != 36) out |= 0x80;
  if (bits & 0x20) out |= 0x100;
  if (bits & 0x10) out |= 0x200;
  if (bits & 0x40) out |= 0x1000;
  *speeds = out;
  return NAL_SUCCESS;
}

// Returns 0 for copper, 1 for fiber or CX4, 6 for direct attach and 7 for backplane. 0xFFFF covers
// an unknown type as well as a missing hw or a failed query, so callers can't tell these apart.
uint32_t _NalI40eGetMediaType(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return 0xFFFF;
  const bool copper_board = i40e_board_has(hw->device_id, I40E_BOARD_COPPER_MEDIA);
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) {
    i40e_status sc = i40e_aq_get_link_info(h, false, nullptr, nullptr);
    // While media is present but its type still reads 0, the link is queried again, up to nine
    // more times 100 ms apart, which can add 900 ms. Copper boards skip the wait because their
    // fallback answer is known, and a failed query ends it.
    for (uint32_t i = 1; sc == I40E_SUCCESS && i < kMediaTries && !copper_board && h->phy.media_type == 0 &&
                         (h->phy.link_info.link_info & I40E_AQ_MEDIA_AVAILABLE);
         ++i) {
      i40e_msec_delay(h, 100);
      sc = i40e_aq_get_link_info(h, false, nullptr, nullptr);
    }
    return sc;
  });
  if (status) return 0xFFFF;
  switch (hw->phy.media_type) {
    case I40E_MEDIA_BASET:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is copper.\n");
      return 0;
    case I40E_MEDIA_FIBER:
    case I40E_MEDIA_CX4:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is fiber.\n");
      return 1;
    case I40E_MEDIA_BACKPLANE:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is backplane.\n");
      return 7;
    case I40E_MEDIA_DA:
      NalDebugPrint(NAL_DEBUG_LINK, "Media type is Direct Attach.\n");
      return 6;
    default:
      // A copper board whose type isn't recognised is still reported as copper; a recognised type
      // takes precedence over the board table.
      if (copper_board) return 0;
      NalDebugPrint(NAL_DEBUG_LINK, "Media type unknown.\n");
      return 0xFFFF;
  }
}

// Builds a 64-bit layer mask from the PHY types in the abilities, not from the current link. Mask
// is left alone on failure, and X710 with long timeouts is refused before any query.
NAL_STATUS _NalI40eGetSupportedPhysicalLayer(NAL_ADAPTER_HANDLE Handle, uint64_t *Mask) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Mask) return NAL_INVALID_PARAMETER;
  if (adapter->MacType == NAL_MAC_TYPE_I40E_X710 && hw->long_timeouts) return NAL_NOT_IMPLEMENTED;
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE] = {};
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_read_phy_caps(h, false, false, abilities, nullptr); }))
    return NAL_AQ_COMMAND_FAILED;
  uint32_t types = 0;
  memcpy(&types, abilities, 4);
  const uint8_t ext = abilities[13];
  uint64_t out = 0;
  // Each set type bit adds its layer: types 0x6 has bits 1 and 2 and gives 0x200 | 0x80 = 0x280.
  // Bits without a row are ignored.
  for (const LayerBit &l : kLayers)
    if (types & (1u << l.bit)) out |= l.layer;
  // The extended byte needs its own tests because kLayers covers only the 32-bit word. Bits 0 and
  // 3 share one layer, bits 4 and 5 add nothing, and the last two layers lie above bit 31, hence
  // the 64-bit constants.
  if (ext & 0x09) out |= 0x2000000;
  if (ext & 0x02) out |= 0x4000000;
  if (ext & 0x04) out |= 0x8000000;
  if (ext & 0x40) out |= 0x100000000ull;
  if (ext & 0x80) out |= 0x200000000ull;
  *Mask = out;
  return NAL_SUCCESS;
}

// Names the PHY type of the current link. Code 0 is registered as "Unknown" before anything can
// fail, so the 0 returned for a missing hw, a failed query or a type outside the table already has
// a name.
uint32_t _NalI40eGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  NalRegisterLinkMode(0, "Unknown");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return 0;
  if (_NalI40eOnToolsAq(Handle, [](i40e_hw *h) { return i40e_aq_get_link_info(h, false, nullptr, nullptr); })) return 0;
  for (const LinkModeRow &row : kLinkModes)
    if (row.phy_type == hw->phy.link_info.phy_type) return NalRegisterLinkMode(row.code, row.name);
  return 0;
}

// Count holds the room in Codes on entry and the number of modes found on return. Codes may be
// null to ask for the number alone. With room for 2 and 3 modes found, two codes are stored, Count
// becomes 3 and NAL_INVALID_PARAMETER is returned, so the caller can retry with more room.
NAL_STATUS _NalI40eGetSupportedLinkModes(NAL_ADAPTER_HANDLE Handle, uint32_t *Codes, uint32_t *Count) {
  if (!_NalI40eGetHw(Handle) || !Count) return NAL_INVALID_PARAMETER;
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE] = {};
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_read_phy_caps(h, false, false, abilities, nullptr); }))
    return NAL_AQ_COMMAND_FAILED;
  uint32_t low = 0;
  memcpy(&low, abilities, 4);
  // PHY type n is bit n of the types and, from 32 on, bit n - 32 of the
  // extended byte; its extended bits 6 and 7 are copper types.
  const uint64_t types = ((uint64_t)abilities[13] << 32) | low;
  const uint32_t capacity = *Count;
  // Each of the 40 type bits adds at most one code, so this can't overflow. Duplicates are looked
  // up here and not in Codes, which may be null or too short.
  uint32_t seen[40];
  uint32_t found = 0;
  for (uint32_t bit = 0; bit < 40; ++bit) {
    if (!(types & (1ull << bit))) continue;
    // Bits 38 and 39 have no rows of their own and borrow type 17, whose code is 2. If bit 17 is
    // set as well, the duplicate test keeps code 2 from being listed twice.
    const uint32_t phy_type = bit == 38 || bit == 39 ? 17 : bit;
    for (const LinkModeRow &row : kLinkModes) {
      if (row.phy_type != phy_type) continue;
      bool listed = false;
      for (uint32_t i = 0; i < found; ++i) listed |= seen[i] == row.code;
      if (!listed) {
        NalRegisterLinkMode(row.code, row.name);
        if (Codes && found < capacity) Codes[found] = row.code;
        seen[found++] = row.code;
      }
      break;
    }
  }
  *Count = found;
  return found > capacity && Codes ? NAL_INVALID_PARAMETER : NAL_SUCCESS;
}

// Asks the PHY for exactly one type, the one belonging to Code. An unknown code is refused before
// any command is sent.
NAL_STATUS _NalI40eSetLinkMode(NAL_ADAPTER_HANDLE Handle, uint32_t Code) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  const LinkModeRow *mode = nullptr;
  for (const LinkModeRow &row : kLinkModes)
    if (row.code == Code) {
      mode = &row;
      break;
    }
  if (!mode) {
    NalDebugPrint(NAL_DEBUG_LINK, "Speed & duplex settings are not available in current mode\n");
    return NAL_INVALID_PARAMETER;
  }
  uint8_t abilities[I40E_PHY_ABILITIES_SIZE] = {};
  if (_NalI40eOnToolsAq(Handle,
                        [&](i40e_hw *h) { return i40e_aq_read_phy_caps(h, false, false, abilities, nullptr); })) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get PHY capabilities\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  uint8_t config[16] = {};
  // Types below 32 go into the 32-bit word at byte 0, later ones into the extended byte 12: code
  // 39 is type 33 and sets 0x02 there. Types 48 and 49 would not fit that byte, but their code 2
  // has already resolved to type 17.
  if (mode->phy_type < 32) {
    const uint32_t types = 1u << mode->phy_type;
    memcpy(config, &types, 4);
  } else {
    config[12] = (uint8_t)(1u << (mode->phy_type - 32));
  }
  // The configuration starts as zeros, so the speeds, abilities and FEC byte are carried over from
  // what was just read; otherwise choosing a type would also clear them.
  config[4] = abilities[4];
  config[5] = abilities[5];
  config[14] = abilities[14];
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_set_phy_config(h, config, nullptr); })) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: AQ set link settings failed\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  return NAL_SUCCESS;
}

// Takes waiting events off the admin receive queue and reports whether one had opcode 0x0607.
// Other events met on the way are dropped, and a second call returns true only if another such
// event has arrived. With long timeouts the queue is left alone and the answer is false.
bool _NalI40eHasLinkStatusChanged(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || hw->long_timeouts) return false;
  bool changed = false;
  _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) {
    i40e_arq_event_info event;
    memset(&event, 0, sizeof(event));
    // Bounded by the queue's size, so events arriving during the loop can't keep it running
    // forever.
    for (uint32_t i = 0; i < h->aq.num_arq_entries; ++i) {
      uint16_t pending = 0;
      if (i40e_aq_receive(h, &event, &pending) == I40E_ERR_ADMIN_QUEUE_NO_WORK) break;
      if (event.desc.opcode == 0x0607) changed = true;
      if (!pending) break;
    }
    return I40E_SUCCESS;
  });
  return changed;
}

// Looks in three places in order: the port's MAC bit gives 1, then the link info supplies its own
// value, and the switch gives 3 only if that value was 0. A failed switch query counts as no
// switch loopback.
NAL_STATUS _NalI40eGetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t *Mode) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Mode) return NAL_INVALID_PARAMETER;
  uint32_t mac = 0;
  NalReadMacRegister32(Handle, kMacLoopbackBase + 4 * Port(Handle), &mac);
  if (mac & kMacLoopbackBit) {
    *Mode = 1;
    return NAL_SUCCESS;
  }
  i40e_status sc = I40E_SUCCESS;
  if (_NalI40eOnToolsAq(
          Handle, [](i40e_hw *h) { return i40e_aq_get_link_info(h, false, nullptr, nullptr); }, &sc)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: failed to get link info - HW status = %x\n", (uint32_t)sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  *Mode = hw->phy.link_info.loopback;
  bool on_switch = false;
  if (*Mode == 0 && _NalI40eIsLoopbackOnSwitch(Handle, &on_switch) == NAL_SUCCESS && on_switch) *Mode = kSwitchLoopback;
  return NAL_SUCCESS;
}

void _NalI40eSetLoopbackModeMac(NAL_ADAPTER_HANDLE Handle, bool On) {
  const uint32_t reg = kMacLoopbackBase + 4 * Port(Handle);
  uint32_t value = 0;
  NalReadMacRegister32(Handle, reg, &value);
  NalWriteMacRegister32(Handle, reg, On ? (value | kMacLoopbackBit) : (value & ~kMacLoopbackBit));
}

// Returns true on success, unlike the status-returning functions around it. Modes 0, 1 and 3 are
// served. It compares with the mode the hardware reports, turns any loopback off, then turns on
// the one asked for. LoopbackMode in the adapter follows each step, because _NalI40eResetLink
// applies that value again.
bool _NalI40eSetLoopbackMode(NAL_ADAPTER_HANDLE Handle, uint32_t Mode) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return false;
  // With long timeouts the register of port 0 is used whatever the port number.
  const uint32_t reg = kMacLoopbackBase + 4 * (hw->long_timeouts ? 0 : Port(Handle));
  if (hw->long_timeouts) {
    if (Mode > 1) {
      NalDebugPrint(NAL_DEBUG_LINK,
                    "ERROR: Failed to set Loopback mode, only "
                    "MAC loopback is supported on FPGA\n");
      return false;
    }
    uint32_t value = 0;
    if (NalReadMacRegister32(Handle, reg, &value) ||
        NalWriteMacRegister32(Handle, reg, Mode ? (value | kMacLoopbackBit) : (value & ~kMacLoopbackBit))) {
      NalDebugPrint(NAL_DEBUG_LINK, Mode ? "ERROR: Failed to set MAC loopback mode (FPGA)\n"
                                         : "ERROR: Failed to reset loopback mode (FPGA)\n");
      return false;
    }
    adapter->LoopbackMode = Mode;
    return true;
  }
  uint32_t current = 0;
  if (_NalI40eGetLoopbackMode(Handle, &current)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to get Loopback mode\n");
    return false;
  }
  if (current == Mode) return true;
  // Back to none first, then the mode asked for.
  if (current == kSwitchLoopback && _NalI40eSetLoopbackOnSwitch(Handle, false)) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to reset Loopback mode to LPBK_NONE\n");
    return false;
  }
  // MAC loopback can come from the register bit or from the admin command, so both are switched
  // off. _NalI40eGetLoopbackMode tests the bit first and would go on reporting 1 if it stayed set.
  _NalI40eSetLoopbackModeMac(Handle, false);
  if (_NalI40eOnToolsAq(Handle, [](i40e_hw *h) { return i40e_aq_cmd_0618(h, 0, 0, 0, nullptr); })) {
    NalDebugPrint(NAL_DEBUG_LINK, "ERROR: Failed to reset Loopback mode to LPBK_NONE\n");
    return false;
  }
  // Recorded before the new mode is tried, so that a failure below leaves 0, the state just
  // reached.
  adapter->LoopbackMode = 0;
  if (Mode == 0) return true;
  if (Mode == kSwitchLoopback) {
    if (_NalI40eSetLoopbackOnSwitch(Handle, true)) return false;
    adapter->LoopbackMode = kSwitchLoopback;
    return true;
  }
  if (Mode != 1) return false;  // the Coppervale PHY loopbacks are not served
  // Only X710 with firmware 6 or later is asked to do it by command. If the command fails, control
  // falls through to the register bit, which the other adapters use directly.
  const bool firmware = adapter->MacType == NAL_MAC_TYPE_I40E_X710 && hw->aq.fw_maj_ver >= 6;
  if (firmware) {
    if (_NalI40eOnToolsAq(Handle, [](i40e_hw *h) { return i40e_aq_cmd_0618(h, 1, 0, 0, nullptr); }) == NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_LINK, "AQ command for enabling MAC loopback succeeded. \n");
      adapter->LoopbackMode = 1;
      return true;
    }
    NalDebugPrint(NAL_DEBUG_LINK,
                  "AQ command for enabling MAC loopback is not "
                  "implemented, reverting to old method \n");
  }
  _NalI40eSetLoopbackModeMac(Handle, true);
  adapter->LoopbackMode = 1;
  return true;
}

// Sets or clears bit 1 of one register and bit 0 of the other as a pair and keeps their other
// bits. The addresses have no port offset, and the adapter's LoopbackMode isn't updated.
NAL_STATUS _NalI40eSetPhyLoopbackBits(NAL_ADAPTER_HANDLE Handle, bool On) {
  uint32_t a = 0, b = 0;
  NalReadMacRegister32(Handle, kPhyLoopbackA, &a);
  NalReadMacRegister32(Handle, kPhyLoopbackB, &b);
  NalWriteMacRegister32(Handle, kPhyLoopbackA, On ? (a | 2) : (a & ~2u));
  NalWriteMacRegister32(Handle, kPhyLoopbackB, On ? (b | 1) : (b & ~1u));
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eSetLed(NAL_ADAPTER_HANDLE Handle, bool On) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  const uint32_t port = Port(Handle);
  for (uint32_t pin = 0; pin < kLedPins; ++pin) {
    uint32_t value = 0;
    NalReadMacRegister32(Handle, kLedPinBase + 4 * pin, &value);
    if (!PortLedPin(hw, pin, value, port)) continue;
    NalWriteMacRegister32(Handle, kLedPinBase + 4 * pin, On ? (value | kLedModeMask) : (value & ~kLedModeMask));
  }
  return NAL_SUCCESS;
}

// Saves all pin registers, blinks, then puts this port's pins back as they were. The calling
// thread is blocked for the whole time.
NAL_STATUS _NalI40eBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  const uint32_t port = Port(Handle);
  uint32_t saved[kLedPins] = {};
  bool ours[kLedPins] = {};
  for (uint32_t pin = 0; pin < kLedPins; ++pin) {
    NalReadMacRegister32(Handle, kLedPinBase + 4 * pin, &saved[pin]);
    ours[pin] = PortLedPin(hw, pin, saved[pin], port);
    // Clearing bits 10-11 leaves the port and function fields alone, so the pins still pass
    // PortLedPin while they blink.
    if (ours[pin]) NalWriteMacRegister32(Handle, kLedPinBase + 4 * pin, saved[pin] & kLedKeepMask);
  }
  // A zero interval would never advance the loop. Two seconds at 500 ms give on, off, on, off; an
  // interval that doesn't divide the time runs over, as one second at 300 ms takes four steps and
  // 1200 ms.
  if (Seconds && IntervalMs) {
    bool on = true;
    for (uint32_t waited = 0; waited < Seconds * 1000; waited += IntervalMs) {
      NalSetAdapterLed(Handle, on);
      on = !on;
      i40e_msec_delay(hw, IntervalMs);
    }
  }
  NalSetAdapterLed(Handle, true);
  for (uint32_t pin = 0; pin < kLedPins; ++pin)
    if (ours[pin]) NalWriteMacRegister32(Handle, kLedPinBase + 4 * pin, saved[pin]);
  return NAL_SUCCESS;
}

// Without NAL_INIT_FLAG_TXRX this only marks the adapter as running. With it, the MAC, promiscuous
// mode, link events and filters are set up in turn. The first failure it detects returns at once,
// keeping earlier steps in place and hw->stopped unchanged.
NAL_STATUS _NalI40eStartAdapter(NAL_ADAPTER_HANDLE Handle) {
  static const char kWho[] = "_NalI40eStartAdapter";
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (adapter->InitFlags & NAL_INIT_FLAG_TXRX) {
    i40e_status sc = I40E_SUCCESS;
    if (_NalI40eOnToolsAq(
            Handle, [](i40e_hw *h) { return i40e_aq_cmd_0603(h, kStartMaxFrame, true, 0, false, nullptr); }, &sc)) {
      NalDebugPrint(NAL_DEBUG_INIT, "Error - failed to set mac config (SC %d)\n", sc);
      return NAL_AQ_COMMAND_FAILED;
    }
    if (adapter->InitFlags & kPromiscuousFlag) {
      NAL_STATUS status = _NalI40eSetPromiscuousMode(Handle, kAllPromiscuous);
      if (status) {
        NalDebugPrint(NAL_DEBUG_INIT, "%s: Error - setup promiscuous mode failed 0x%X\n", kWho, status);
        return status;
      }
    }
    NalWriteMacRegister32(Handle, kStartRegA + 4 * hw->per_port_index, 27);
    NalWriteMacRegister32(Handle, kStartRegB + 4 * hw->per_port_index, 0);
    if (_NalI40eOnToolsAq(
            Handle,
            [](i40e_hw *h) {
              // The event mask is sent first, then a link query that passes true where the other
              // queries in this file pass false. The query is skipped if the mask fails, and
              // either failure is reported as link events not enabled.
              i40e_status s = i40e_aq_cmd_0613(h, kLinkEventMask, nullptr);
              return s ? s : i40e_aq_get_link_info(h, true, nullptr, nullptr);
            },
            &sc)) {
      NalDebugPrint(NAL_DEBUG_INIT, "%s: Error - could not enable Link Events (SC %d)\n", kWho, sc);
      return NAL_AQ_COMMAND_FAILED;
    }
    // The port's own address stays out of the switch's MAC filters while
    // the adapter runs.
    if (adapter->MacType != NAL_MAC_TYPE_I40E_X722) {
      NAL_STATUS status = _NalI40eRemoveMacSaDaFilter(Handle);
      if (status) return status;
    }
  }
  hw->stopped = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eStopAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering %s\n", "_NalI40eStopAdapter");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  // The same two flags that made _NalI40eStartAdapter turn promiscuous mode on decide whether to
  // turn it off. A failure is traced and returned, but the adapter is still marked as stopped.
  if ((adapter->InitFlags & NAL_INIT_FLAG_TXRX) && (adapter->InitFlags & kPromiscuousFlag)) {
    status = _NalI40eSetPromiscuousMode(Handle, 0);
    if (status)
      NalDebugPrint(NAL_DEBUG_INIT, "%s: Error - disable promiscuous mode failed 0x%X\n", "_NalI40eStopAdapter",
                    status);
  }
  hw->stopped = 1;
  return status;
}

NAL_STATUS _NalI40eBlinkLedsOneSecond(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  // 500 ms on and 500 ms off make one blink per second; Seconds is the total time.
  return _NalI40eBlinkLeds(Handle, Seconds, 500);
}

NAL_STATUS _NalI40eBlinkPhyLed(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // The port number must be in hw before the blink call, which receives no port of its own. Any
  // failure of that call is returned as NAL_TIMEOUT_ERROR.
  hw->mdio_port = (uint8_t)hw->func_caps.mdio_port_num;
  return i40e_blink_phy_led(hw, Seconds, 500) == I40E_SUCCESS ? NAL_SUCCESS : NAL_TIMEOUT_ERROR;
}
