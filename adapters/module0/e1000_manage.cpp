// The manageability firmware's host interface: the firmware-mode checks, the
// host-interface enable check, the DHCP-cookie decision on transmit
// filtering, the pass-through check, a command through the host-interface
// RAM, and loading a new firmware image through it (the I210 and later).
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Commands and firmware images travel through a register-mapped RAM area: the host fills the RAM,
// sets E1000_HICR_C in the control register and polls until that bit clears again. The same bit
// therefore tells whether an earlier command is still running, which
// e1000_mng_enable_host_if_generic checks before the cookie is read. The mode and pass-through
// queries only read registers or an NVM word and change nothing. Several decisions depend on
// fields of hw->mac, such as arc_subsystem_valid and asf_firmware_present, which must be filled in
// before these functions run.
constexpr uint32_t E1000_HICR = 0x08F00;
constexpr uint32_t E1000_HOST_IF = 0x08800;  // the RAM, 256 dwords a window
constexpr uint32_t E1000_HIBBA = 0x08F40;    // the RAM window select
constexpr uint32_t E1000_HOST_IF_MNG_COOKIE = 0x08EF0;
constexpr uint32_t E1000_FACTPS = 0x05B30;
constexpr uint32_t E1000_FW_RESET_STATUS = 0x01500;

constexpr uint32_t E1000_HICR_EN = 1u << 0;
constexpr uint32_t E1000_HICR_C = 1u << 1;
constexpr uint32_t E1000_HICR_SV = 1u << 2;
constexpr uint32_t E1000_HICR_FW_RESET_ENABLE = 1u << 6;
constexpr uint32_t E1000_HICR_FW_RESET = 1u << 7;
constexpr uint32_t E1000_HICR_MEMORY_BASE_EN = 1u << 9;
constexpr uint32_t E1000_MANC_SMBUS_EN = 1u << 0;
constexpr uint32_t E1000_MANC_ASF_EN = 1u << 1;
constexpr uint32_t E1000_MANC_RCV_TCO_EN = 1u << 17;
constexpr uint32_t E1000_FACTPS_MNGCG = 1u << 29;
constexpr uint32_t E1000_FW_RESET_DONE = 1u << 18;
constexpr uint32_t E1000_FWSM_MODE_SHIFT = 1;
constexpr uint32_t E1000_FWSM_FW_VALID = 1u << 15;
constexpr uint32_t kModeIamt = 3;
constexpr uint32_t kModePassThrough = 2;
constexpr uint32_t kModeFirmwareReady = 4;
// Compared with the first four cookie bytes taken low byte first, so cookie[0] must be 0x49 and
// cookie[3] must be 0x54.
constexpr uint32_t kCookieSignature = 0x544D4149;
constexpr uint32_t kCookieDwords = 4;
constexpr uint32_t kCookieStatusByte = 4;
constexpr uint32_t kCookieChecksumByte = 15;
constexpr uint8_t kCookieFilteringBit = 1u << 0;
// 1792 bytes are 448 dwords; starting at 0x08800 they end at 0x08EFF, just below E1000_HICR, so a
// longer command would write over the control register.
constexpr uint32_t kMaxCommandBytes = 1792;
constexpr uint32_t kMaxFirmwareBytes = 0x10000;
constexpr uint32_t kWindowDwords = 256;
// The window select value is (window + 64) << 10: window 0 gives 0x10000 and window 1 gives
// 0x10400, a step of 1024 bytes, or 256 dwords.
constexpr uint32_t kWindowSelectBase = 64;
constexpr uint32_t kWindowSelectShift = 10;
constexpr uint32_t kEnableTries = 10;
constexpr uint32_t kCommandTries = 500;
constexpr uint32_t kResetDoneTries = 1000;
constexpr uint32_t kFirmwareReadyTries = 500;
// The 82574 and 82583 (shared MAC types 16, 17) keep the pass-through choice
// in NVM word 0x0F.
constexpr int32_t kMac82574 = 16;
constexpr int32_t kMac82583 = 17;
constexpr uint16_t kNvmInitControl2 = 0x0F;
// Two bits are compared together: bit 14 must be set and bit 13 clear for pass-through to count as
// chosen.
constexpr uint16_t kNvmPassThroughMask = 0x6000;
constexpr uint16_t kNvmPassThroughValue = 0x4000;

uint32_t FirmwareMode(e1000_hw *hw) {
  return (E1000_READ_REG(hw, E1000_FWSM) & E1000_FWSM_MODE_MASK) >> E1000_FWSM_MODE_SHIFT;
}

// Waits for a register bit to clear (or, with `set`, to set), `tries` times
// 1 ms apart.
bool WaitBit(e1000_hw *hw, uint32_t reg, uint32_t bit, bool set, uint32_t tries) {
  // Each failed read costs 1 ms, so kEnableTries allows about 10 ms and kCommandTries about 500
  // ms.
  for (uint32_t i = 0; i < tries; i++) {
    if (((E1000_READ_REG(hw, reg) & bit) != 0) == set) return true;
    msec_delay(1);
  }
  // One more read follows the last delay; without it a bit that changed during that final
  // millisecond would be reported as a timeout.
  return ((E1000_READ_REG(hw, reg) & bit) != 0) == set;
}

}  // namespace

// Returns the two's complement of the byte sum, so the buffer plus the result adds up to 0 modulo
// 256. Bytes 0x10 and 0x20 sum to 0x30 and give 0xD0. A null or empty buffer gives 0.
uint8_t e1000_calculate_checksum(const uint8_t *buffer, uint32_t length) {
  DEBUGFUNC("e1000_calculate_checksum");
  if (!buffer || length == 0) return 0;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; i++) sum = static_cast<uint8_t>(sum + buffer[i]);
  return static_cast<uint8_t>(0 - sum);
}

// The tests run from cheapest to slowest: a cached flag, one register read, then a wait for the
// previous command to finish.
int32_t e1000_mng_enable_host_if_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_mng_enable_host_if_generic");
  if (!hw->mac.arc_subsystem_valid) {
    DEBUGOUT("ARC subsystem not valid.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!(E1000_READ_REG(hw, E1000_HICR) & E1000_HICR_EN)) {
    DEBUGOUT("E1000_HOST_EN bit disabled.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!WaitBit(hw, E1000_HICR, E1000_HICR_C, false, kEnableTries)) {
    DEBUGOUT("Previous command timeout failed .\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  return E1000_SUCCESS;
}

bool e1000_check_mng_mode_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_mng_mode_generic");
  return FirmwareMode(hw) == kModeIamt;
}

// The return value mirrors hw->mac.tx_pkt_filtering. The field starts at 1, so the paths that
// return 1 need not touch it, while each path that returns 0 clears it first.
uint8_t e1000_enable_tx_pkt_filtering_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_enable_tx_pkt_filtering_generic");
  hw->mac.tx_pkt_filtering = 1;
  // A MAC without a check_mng_mode function counts as having no manageability, which turns
  // filtering off.
  const bool mode = hw->mac.ops.check_mng_mode && hw->mac.ops.check_mng_mode(hw);
  if (!mode || e1000_mng_enable_host_if_generic(hw) != E1000_SUCCESS) {
    hw->mac.tx_pkt_filtering = 0;
    return 0;
  }
  uint8_t *cookie = hw->mac.mng_cookie;
  for (uint32_t i = 0; i < kCookieDwords; i++) {
    const uint32_t dword = E1000_READ_REG(hw, E1000_HOST_IF_MNG_COOKIE + 4 * i);
    // Unpacks low byte first whatever the host's byte order: 0x44332211 becomes 0x11, 0x22, 0x33,
    // 0x44.
    for (uint32_t b = 0; b < 4; b++) cookie[4 * i + b] = static_cast<uint8_t>(dword >> (8 * b));
  }
  // The checksum covers all 16 bytes with its own byte taken as zero, so that byte is saved and
  // cleared before summing. The copy in hw->mac keeps the zero afterwards.
  const uint8_t saved = cookie[kCookieChecksumByte];
  cookie[kCookieChecksumByte] = 0;
  const uint32_t signature =
      (uint32_t)cookie[0] | ((uint32_t)cookie[1] << 8) | ((uint32_t)cookie[2] << 16) | ((uint32_t)cookie[3] << 24);
  // A cookie that does not check out leaves the filtering on.
  if (saved != e1000_calculate_checksum(cookie, sizeof(hw->mac.mng_cookie)) || signature != kCookieSignature) return 1;
  // Only a valid cookie with this bit clear gets past here and switches filtering off.
  if (cookie[kCookieStatusByte] & kCookieFilteringBit) return 1;
  hw->mac.tx_pkt_filtering = 0;
  return 0;
}

// The receive-TCO bit is needed in every case; after that the answer comes from FWSM, from an NVM
// word or from MANC alone, depending on the hardware.
bool e1000_enable_mng_pass_thru(e1000_hw *hw) {
  DEBUGFUNC("e1000_enable_mng_pass_thru");
  if (!hw->mac.asf_firmware_present) return false;
  const uint32_t manc = E1000_READ_REG(hw, E1000_MANC);
  if (!(manc & E1000_MANC_RCV_TCO_EN)) return false;
  if (hw->mac.has_fwsm) {
    const uint32_t factps = E1000_READ_REG(hw, E1000_FACTPS);
    return FirmwareMode(hw) == kModePassThrough && !(factps & E1000_FACTPS_MNGCG);
  }
  if (hw->mac.type == kMac82574 || hw->mac.type == kMac82583) {
    const uint32_t factps = E1000_READ_REG(hw, E1000_FACTPS);
    uint16_t data = 0;
    // An unreadable NVM word counts as no pass-through, since this function has no way to report
    // an error.
    if (e1000_read_nvm(hw, kNvmInitControl2, 1, &data) != E1000_SUCCESS) return false;
    if (factps & E1000_FACTPS_MNGCG) return false;
    return (data & kNvmPassThroughMask) == kNvmPassThroughValue;
  }
  // Without FWSM or the NVM choice, SMBus must be enabled and ASF disabled.
  return (manc & E1000_MANC_SMBUS_EN) && !(manc & E1000_MANC_ASF_EN);
}

// Without the subsystem or its firmware this returns success with nothing sent and the buffer
// unchanged. Otherwise the buffer carries the command in and the reply out, both of the same
// length.
int32_t e1000_host_interface_command(e1000_hw *hw, uint8_t *buffer, uint32_t length) {
  DEBUGFUNC("e1000_host_interface_command");
  if (!hw->mac.arc_subsystem_valid) {
    DEBUGOUT("Hardware doesn't support host interface command.\n");
    return E1000_SUCCESS;
  }
  if (!hw->mac.asf_firmware_present) {
    DEBUGOUT("Firmware is not present.\n");
    return E1000_SUCCESS;
  }
  if (!buffer || length == 0 || length % 4 || length > kMaxCommandBytes) {
    DEBUGOUT("Buffer length failure.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  uint32_t hicr = E1000_READ_REG(hw, E1000_HICR);
  if (!(hicr & E1000_HICR_EN)) {
    DEBUGOUT("E1000_HOST_EN bit disabled.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  const uint32_t dwords = length / 4;
  for (uint32_t i = 0; i < dwords; i++) {
    uint32_t dword = 0;
    for (uint32_t b = 0; b < 4; b++) dword |= (uint32_t)buffer[4 * i + b] << (8 * b);
    E1000_WRITE_REG(hw, E1000_HOST_IF + 4 * i, dword);
  }
  // The bit hands the RAM contents to the firmware, so it is set only after the last dword is
  // written.
  E1000_WRITE_REG(hw, E1000_HICR, hicr | E1000_HICR_C);
  const bool done = WaitBit(hw, E1000_HICR, E1000_HICR_C, false, kCommandTries);
  // Read again because the earlier value predates the command; the status-valid bit means
  // something only once the command bit has cleared.
  hicr = E1000_READ_REG(hw, E1000_HICR);
  if (!done || !(hicr & E1000_HICR_SV)) {
    DEBUGOUT("Command has failed with no status valid.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  // The reply replaces the command in the caller's buffer; on the failure paths above the buffer
  // still holds the command.
  for (uint32_t i = 0; i < dwords; i++) {
    const uint32_t dword = E1000_READ_REG(hw, E1000_HOST_IF + 4 * i);
    for (uint32_t b = 0; b < 4; b++) buffer[4 * i + b] = static_cast<uint8_t>(dword >> (8 * b));
  }
  return E1000_SUCCESS;
}

int32_t e1000_load_firmware(e1000_hw *hw, uint8_t *buffer, uint32_t length) {
  DEBUGFUNC("e1000_load_firmware");
  if (hw->mac.type < e1000_i210) {
    DEBUGOUT("Hardware doesn't support loading FW by the driver\n");
    return E1000_ERR_CONFIG;
  }
  const uint32_t hicr = E1000_READ_REG(hw, E1000_HICR);
  if (!(hicr & E1000_HICR_EN)) {
    DEBUGOUT("E1000_HOST_EN bit disabled.\n");
    return E1000_ERR_CONFIG;
  }
  if (!(hicr & E1000_HICR_MEMORY_BASE_EN)) {
    DEBUGOUT("E1000_HICR_MEMORY_BASE_EN bit disabled.\n");
    return E1000_ERR_CONFIG;
  }
  if (!buffer || length == 0 || length % 4 || length > kMaxFirmwareBytes) {
    DEBUGOUT("Buffer length failure.\n");
    return E1000_ERR_INVALID_ARGUMENT;
  }
  (void)E1000_READ_REG(hw, E1000_FW_RESET_STATUS);
  // The reset enable bit is written on its own first, then kept set in the write that requests the
  // reset.
  E1000_WRITE_REG(hw, E1000_HICR, hicr | E1000_HICR_FW_RESET_ENABLE);
  E1000_WRITE_REG(hw, E1000_HICR, hicr | E1000_HICR_FW_RESET_ENABLE | E1000_HICR_FW_RESET);
  E1000_WRITE_FLUSH(hw);
  // Two waits follow each other: up to about 1 s for the reset to finish, then up to about 500 ms
  // for the firmware to report valid and ready.
  bool ready = WaitBit(hw, E1000_FW_RESET_STATUS, E1000_FW_RESET_DONE, true, kResetDoneTries);
  if (ready) {
    ready = false;
    for (uint32_t i = 0; i < kFirmwareReadyTries && !ready; i++) {
      // Valid bit and mode come from one read, so they describe the same moment.
      const uint32_t fwsm = E1000_READ_REG(hw, E1000_FWSM);
      ready = (fwsm & E1000_FWSM_FW_VALID) &&
              ((fwsm & E1000_FWSM_MODE_MASK) >> E1000_FWSM_MODE_SHIFT) == kModeFirmwareReady;
      if (!ready) msec_delay(1);
    }
  }
  if (!ready) {
    DEBUGOUT("FW reset failed.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  const uint32_t dwords = length / 4;
  for (uint32_t i = 0; i < dwords; i++) {
    // The window moves before its first dword. Dword 300 lies in window 1, selected with 0x10400,
    // and is written at index 44, address 0x088B0.
    if (i % kWindowDwords == 0)
      E1000_WRITE_REG(hw, E1000_HIBBA, ((i / kWindowDwords) + kWindowSelectBase) << kWindowSelectShift);
    uint32_t dword = 0;
    for (uint32_t b = 0; b < 4; b++) dword |= (uint32_t)buffer[4 * i + b] << (8 * b);
    E1000_WRITE_REG(hw, E1000_HOST_IF + 4 * (i % kWindowDwords), dword);
  }
  // The control register is read afresh, since the value taken at the top is from before the
  // reset.
  E1000_WRITE_REG(hw, E1000_HICR, E1000_READ_REG(hw, E1000_HICR) | E1000_HICR_C);
  if (!WaitBit(hw, E1000_HICR, E1000_HICR_C, false, kCommandTries)) {
    DEBUGOUT("New FW did not start within timeout period.\n");
    return E1000_ERR_HOST_INTERFACE_COMMAND;
  }
  return E1000_SUCCESS;
}
