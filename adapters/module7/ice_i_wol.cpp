// Wake-up filters and status, and the port-identification LED blink.
#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_i.h"
#include "src/efi2/nalos.h"

namespace {

// Programs the wake-up registers, reads and clears the wake-up status, and blinks the port LEDs
// for a given time. The wake-up part works directly on MAC registers, while the LED part sends
// firmware commands and so has to hold the Tools admin queue.
constexpr uint32_t kWakeUpControl = 0xB8080;
constexpr uint32_t kWakeUpPmeEnable = 0x9DC80;
constexpr uint32_t kWakeUpFilterControl = 0x9DEE4;
constexpr uint32_t kWakeUpFilter = 0x9DC00;
constexpr uint32_t kWakeUpStatus = 0x9DB80;
constexpr uint32_t kWakeUpStatusValid = 1u << 2;
constexpr uint32_t kWakeUpStatusReported = 0x3;
constexpr uint32_t kMagicPacketFilters = 0xF00FF;

// Keeps the bits already set in the register. If the read fails nothing is written, since the old
// value is unknown.
NAL_STATUS SetBits(NAL_ADAPTER_HANDLE Handle, uint32_t reg, uint32_t bits) {
  uint32_t value = 0;
  NAL_STATUS status = _NalIceReadMacRegister32(Handle, reg, &value);
  if (status) return status;
  return _NalIceWriteMacRegister32(Handle, reg, value | bits);
}

// The mask is compared as a whole, not bit by bit: 2 gives 2, kMagicPacketFilters gives 11, and a
// mix such as 3 gives 1.
uint32_t FilterValue(uint32_t mask) {
  if (mask == 2) return 2;
  if (mask == kMagicPacketFilters) return 11;
  return 1;
}

}  // namespace

// The first failing step stops the chain, so the filter itself is written only after the three
// enabling registers have been updated.
NAL_STATUS _NalIceSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Mask) {
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = SetBits(Handle, kWakeUpControl, 1);
  if (!status) status = SetBits(Handle, kWakeUpPmeEnable, 1u << 5);
  if (!status) status = SetBits(Handle, kWakeUpFilterControl, 0xFFu << 16);
  if (!status) status = _NalIceWriteMacRegister32(Handle, kWakeUpFilter, FilterValue(Mask));
  return status;
}

NAL_STATUS _NalIceClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_PARAMETER;
  return _NalIceWriteMacRegister32(Handle, kWakeUpStatus, 0xFFFFFFFF);
}

NAL_STATUS _NalIceReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status) {
  if (!_NalIceGetHw(Handle) || !Status) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  NAL_STATUS status = _NalIceReadMacRegister32(Handle, kWakeUpStatus, &value);
  if (status) return status;
  // Bits are added to *Status, so the caller must initialise it. A register value of 6 has the
  // valid bit and adds 2; a value of 3 lacks it and adds nothing.
  if (value & kWakeUpStatusValid) *Status |= value & kWakeUpStatusReported;
  return NAL_SUCCESS;
}

// Blocks for the whole blink time and holds the Tools queue throughout. If the first command fails
// there is no wait and no restore.
NAL_STATUS _NalIceBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  ice_port_info *pi = _NalIceGetPortInfo(hw);
  if (!pi) {
    NalDebugPrint(NAL_DEBUG_LINK, "Cannot access shared structures.\n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  // Mode byte 1 (the command's "off" form) sets the LEDs blinking; mode 0
  // gives them back their normal behaviour.
  if (ice_aq_cmd_06e9(pi, false, nullptr)) {
    status = NAL_AQ_SEND_COMMAND_FAILED;
  } else {
    NalDelayMilliseconds(Seconds * 1000);
    if (ice_aq_cmd_06e9(pi, true, nullptr)) status = NAL_AQ_SEND_COMMAND_FAILED;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}
