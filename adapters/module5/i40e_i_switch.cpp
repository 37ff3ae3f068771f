// NAL module 5: the switch configuration the module reads (its elements and
// SEIDs), VSI parameters, the switch loopback through a VEB, and the removal
// of the port's own address filter at start.
#include <string.h>

#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_switch.h"

namespace {

// Asks the firmware for the switch's elements, keeps a copy and their SEIDs in the i40e_hw record,
// and uses those SEIDs to change the main VSI. The loopback and promiscuous setters load the
// configuration on demand when main_vsi_seid is still zero, while the filter removal reads it
// afresh each time. Loopback changes the VSI by reading its whole context, editing one field,
// marking that field's section and sending it back. The SEID of the VEB made for loopback is
// remembered so that a later call can delete it.
constexpr uint16_t kSwitchBufferBytes = 512;
constexpr NAL_DEBUG_MASK kSwitchMask = NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kLoopbackMask = NAL_DEBUG_LINK;

// Firmware data is little-endian; building the word from bytes needs no alignment and no
// particular host order. The bytes 0x34, 0x12 give 0x1234.
uint16_t Le16(const uint8_t *b) { return (uint16_t)(b[0] | (b[1] << 8)); }

// Pointer and length are reset together, so a second call does nothing and no length outlives its
// buffer.
void FreeSwitchConfig(i40e_hw *hw) {
  if (hw->switch_config) NAL_FREE(hw->switch_config);
  hw->switch_config = nullptr;
  hw->switch_config_bytes = 0;
}

}  // namespace

// Callers pass a buffer of I40E_VSI_CONTEXT_SIZE bytes for the firmware's answer.
NAL_STATUS _NalI40eGetVsiParameters(NAL_ADAPTER_HANDLE Handle, uint16_t Seid, uint8_t *Context) {
  return _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0212(h, Seid, Context, nullptr, nullptr); });
}

// The first two bytes of Context must already name the sections to change, which callers set after
// their read.
NAL_STATUS _NalI40eUpdateVsiParameters(NAL_ADAPTER_HANDLE Handle, uint16_t Seid, uint8_t *Context) {
  return _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0211(h, Seid, Context, nullptr, nullptr); });
}

NAL_STATUS _NalI40eGetSwitchConfiguration(NAL_ADAPTER_HANDLE Handle) {
  static const char kWho[] = "_NalI40eGetSwitchConfiguration";
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  uint8_t *buffer = (uint8_t *)NAL_ALLOC(kSwitchBufferBytes);
  if (!buffer) return NAL_RESOURCE_ALLOCATION_FAILED;
  memset(buffer, 0, kSwitchBufferBytes);
  uint16_t next = 0;
  i40e_status sc = I40E_SUCCESS;
  NAL_STATUS status = _NalI40eOnToolsAq(
      Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0200(h, buffer, kSwitchBufferBytes, &next, nullptr); }, &sc);
  if (status) {
    NalDebugPrint(kSwitchMask, "%s: get switch config failed %d aq_err=%x\n", kWho, sc, hw->aq.asq_last_status);
    NAL_FREE(buffer);
    return NAL_AQ_COMMAND_FAILED;
  }
  uint16_t reported = Le16(buffer), total = Le16(buffer + 2);
  NalDebugPrint(kSwitchMask, "%s: header: %d reported %d total\n", kWho, reported, total);
  // The count comes from the firmware. Limiting it to the elements that fit behind the header
  // keeps the copy below inside the buffer.
  const uint32_t room = (kSwitchBufferBytes - I40E_SWITCH_HEADER_SIZE) / I40E_SWITCH_ELEMENT_SIZE;
  if (reported > room) reported = (uint16_t)room;
  // The old copy goes only now, so a failed command leaves the previous configuration usable.
  FreeSwitchConfig(hw);
  const uint32_t bytes = (uint32_t)reported * I40E_SWITCH_ELEMENT_SIZE;
  // An empty list still allocates one byte, so null means only that memory ran out.
  hw->switch_config = (uint8_t *)NAL_ALLOC(bytes ? bytes : 1);
  if (!hw->switch_config) {
    NAL_FREE(buffer);
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  memcpy(hw->switch_config, buffer + I40E_SWITCH_HEADER_SIZE, bytes);
  hw->switch_config_bytes = bytes;
  NAL_FREE(buffer);
  // Only the presence flag is reset. The SEIDs of an earlier read stay until an element of the
  // same kind overwrites them, so veb_seid counts only while veb_present is 1.
  hw->veb_present = 0;
  status = NAL_SUCCESS;
  // The first failure ends the walk, but SEIDs stored by then remain in the record.
  for (uint32_t i = 0; i < reported && status == NAL_SUCCESS; ++i) {
    const uint8_t *e = hw->switch_config + i * I40E_SWITCH_ELEMENT_SIZE;
    const uint16_t seid = Le16(e + 2), uplink = Le16(e + 4), downlink = Le16(e + 6);
    switch (e[0]) {
      case I40E_SWITCH_ELEMENT_MAC:
        hw->mac_seid = seid;
        break;
      case I40E_SWITCH_ELEMENT_PF:
        hw->pf_seid = seid;
        // The main VSI is whatever hangs below the PF element. A list without such an element
        // leaves the field as it was, and callers take zero as not known.
        hw->main_vsi_seid = downlink;
        NalDebugPrint(kSwitchMask, "\t pf_seid=%d main_vsi_seid=%d\n", seid, downlink);
        break;
      case I40E_SWITCH_ELEMENT_VEB:
        hw->veb_seid = seid;
        hw->veb_uplink_seid = uplink;
        hw->veb_present = 1;
        break;
      // With several VSIs the last one listed stays in vsi_seid. The context is read but not kept:
      // what counts is that the VSI answers, and one that does not makes the whole call fail.
      case I40E_SWITCH_ELEMENT_VSI: {
        hw->vsi_seid = seid;
        uint8_t context[I40E_VSI_CONTEXT_SIZE] = {};
        if (_NalI40eGetVsiParameters(Handle, seid, context)) {
          NalDebugPrint(kSwitchMask, "%s: get switch config failed %d aq_err=%x\n", kWho, -53, hw->aq.asq_last_status);
          status = NAL_AQ_COMMAND_FAILED;
        }
        break;
      }
      default:
        break;
    }
  }
  return status;
}

NAL_STATUS _NalI40eSetLoopbackOnSwitch(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!hw->main_vsi_seid && _NalI40eGetSwitchConfiguration(Handle)) return NAL_AQ_COMMAND_FAILED;
  uint8_t context[I40E_VSI_CONTEXT_SIZE] = {};
  if (Enable) {
    NalDebugPrint(kLoopbackMask, "Create VEB\n");
    uint16_t veb = 0;
    i40e_status sc = I40E_SUCCESS;
    // The VEB is built from the MAC's and the main VSI's SEIDs, so both must have been filled in
    // by the configuration read.
    if (_NalI40eOnToolsAq(
            Handle,
            [&](i40e_hw *h) {
              return i40e_aq_cmd_0230(h, h->mac_seid, h->main_vsi_seid, 1, false, true, &veb, nullptr);
            },
            &sc)) {
      NalDebugPrint(kLoopbackMask, "ERROR: Cannot create VEB - HwStatus=%x\n", hw->aq.asq_last_status);
      return NAL_AQ_COMMAND_FAILED;
    }
    // Stored before the VSI steps: if one of those fails, a later disable can still find this VEB
    // and delete it.
    hw->loopback_veb_seid = veb;
  } else if (!hw->loopback_veb_seid) {
    // With no VEB of ours there is nothing to undo, so disabling twice succeeds and leaves the VSI
    // alone.
    NalDebugPrint(kLoopbackMask, "WARNING: Cannot find specified VEB with SEID: 0x%X.\n", hw->loopback_veb_seid);
    return NAL_SUCCESS;
  }
  if (_NalI40eGetVsiParameters(Handle, hw->main_vsi_seid, context)) {
    NalDebugPrint(kLoopbackMask, "ERROR: failed to get VSI parameters\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  uint16_t sw = Le16(context + I40E_VSI_SWITCH_BYTE);
  // Only the loopback bit changes. The section is applied as a whole, so its other bits must go
  // back as they were read.
  sw = Enable ? (uint16_t)(sw | I40E_VSI_ALLOW_LOOPBACK) : (uint16_t)(sw & ~I40E_VSI_ALLOW_LOOPBACK);
  context[0] = (uint8_t)I40E_VSI_SECTION_SWITCH;
  context[1] = 0;
  context[I40E_VSI_SWITCH_BYTE] = (uint8_t)sw;
  context[I40E_VSI_SWITCH_BYTE + 1] = (uint8_t)(sw >> 8);
  if (_NalI40eUpdateVsiParameters(Handle, hw->main_vsi_seid, context)) {
    NalDebugPrint(kLoopbackMask, "ERROR: failed to update VSI parameters\n");
    return NAL_CONFIGURATION_FAILED;
  }
  // Disabling runs in the reverse order of enabling: the VSI loses its loopback bit first, then
  // the VEB is deleted.
  if (Enable) return NAL_SUCCESS;
  NalDebugPrint(kLoopbackMask, "Disable VEB.\n");
  const uint16_t veb = hw->loopback_veb_seid;
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0243(h, veb, nullptr); })) {
    NalDebugPrint(kLoopbackMask, "ERROR: Can't disable VEB with SEID: 0x%X.\n", veb);
    return NAL_AQ_COMMAND_FAILED;
  }
  // Forgotten only once the firmware has deleted it; after a failure the SEID is still there for
  // another try.
  hw->loopback_veb_seid = 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eIsLoopbackOnSwitch(NAL_ADAPTER_HANDLE Handle, bool *On) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !On) return NAL_INVALID_PARAMETER;
  *On = false;
  // An unknown main VSI is reported as loopback off. Unlike the setters, this query does not load
  // the switch configuration.
  if (!hw->main_vsi_seid) return NAL_SUCCESS;
  uint8_t context[I40E_VSI_CONTEXT_SIZE] = {};
  if (_NalI40eGetVsiParameters(Handle, hw->main_vsi_seid, context)) {
    NalDebugPrint(kLoopbackMask, "ERROR: failed to get VSI parameters\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  *On = (Le16(context + I40E_VSI_SWITCH_BYTE) & I40E_VSI_ALLOW_LOOPBACK) != 0;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eRemoveMacSaDaFilter(NAL_ADAPTER_HANDLE Handle) {
  if (_NalI40eGetSwitchConfiguration(Handle)) {
    NalDebugPrint(kSwitchMask, "ERROR: can't read switch configuration\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  // The address read fills the start of the entry and the rest stays zero. The command then gets
  // this one entry.
  uint8_t entry[I40E_MACVLAN_ENTRY_SIZE] = {};
  if (NalReadAdapterMacAddress(Handle, entry)) {
    NalDebugPrint(kSwitchMask, "ERROR: can't read MAC address from device\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  if (_NalI40eOnToolsAq(Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0251(h, h->main_vsi_seid, entry, 1, nullptr); })) {
    NalDebugPrint(kSwitchMask, "ERROR: can't remove MAC/VLAN filter\n");
    return NAL_AQ_COMMAND_FAILED;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eSetPromiscuousMode(NAL_ADAPTER_HANDLE Handle, uint32_t Flags) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!hw->main_vsi_seid && _NalI40eGetSwitchConfiguration(Handle)) return NAL_AQ_COMMAND_FAILED;
  const uint16_t vsi = hw->main_vsi_seid;
  // Unicast (bit 0), multicast (bit 1) and broadcast (bit 2), each set or cleared.
  return _NalI40eOnToolsAq(Handle, [&](i40e_hw *h) {
    // Three commands in a row, and the first failure stops them with the earlier ones already in
    // force. Flags 5 turns unicast and broadcast on and multicast off.
    i40e_status sc = i40e_aq_cmd_0254_v1(h, vsi, Flags & 1, false, nullptr);
    if (sc == I40E_SUCCESS) sc = i40e_aq_cmd_0254_v2(h, vsi, Flags & 2, nullptr);
    if (sc == I40E_SUCCESS) sc = i40e_aq_cmd_0254_v4(h, vsi, Flags & 4, nullptr);
    return sc;
  });
}
