// The X550EM's IOSF sideband bus to its internal PHY blocks: directly through
// IOSF_SB_CTL/IOSF_SB_DATA under both PHY bits of the SW/FW semaphore, or on
// the X550EM_a ports that have it so through firmware command 0x0B; the
// port-relative access every link, EEE and flow-control step makes, and the
// big-endian fields of the firmware commands.
#include "adapters/module3/ixgbe_api.h"
#include "src/efi2/nalos.h"

namespace {

// Reads and writes the internal PHY's registers over the sideband bus. Callers use
// ReadPortSideband, WritePortSideband and UpdatePortSideband, which add the port's offset and go
// through the operation pointers in hw. The x550 pair takes the semaphore in SidebandLocked and
// drives the control and data registers in SidebandAccess; the x550a pair packs the same request
// into a firmware command instead. FillPortCommand and PutBe32 build the byte layout of such
// commands, and GetBe32 reads the answer.
constexpr uint32_t IXGBE_IOSF_SB_CTL = 0x11144;
constexpr uint32_t IXGBE_IOSF_SB_DATA = 0x11148;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_ADDR_MASK = 0xFFFF;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_TARGET_SELECT_SHIFT = 28;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_RESP_STAT_SHIFT = 18;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_RESP_STAT_MASK = 0x3u << IXGBE_SB_IOSF_CTRL_RESP_STAT_SHIFT;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_CMPL_ERR_SHIFT = 20;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_CMPL_ERR_MASK = 0xFFu << IXGBE_SB_IOSF_CTRL_CMPL_ERR_SHIFT;
constexpr uint32_t IXGBE_SB_IOSF_CTRL_BUSY = 0x80000000u;
// 100 polls of 10 us bound one wait to about 1 ms; an access waits twice, before and after its
// command.
constexpr uint32_t IXGBE_MDIO_COMMAND_TIMEOUT_POLLS = 100;
constexpr uint32_t IXGBE_SB_IOSF_POLL_US = 10;
constexpr uint32_t IXGBE_GSSR_PHY_BOTH = IXGBE_GSSR_PHY0_SM | IXGBE_GSSR_PHY1_SM;
// The internal PHY's registers exist once per port; port 1's sit this far
// above port 0's.
constexpr uint32_t IXGBE_KRM_PORT_STRIDE = 0x4000;
constexpr uint32_t IXGBE_SB_IOSF_TARGET_KR_PHY = 0;

// Firmware command 0x0B (16 bytes).
constexpr uint8_t FW_INT_PHY_REQ_CMD = 0x0B;
// Counts the bytes after the four-byte header: port, operation, two of address, two left zero and
// four of data, so bytes 4 to 13.
constexpr uint8_t FW_INT_PHY_REQ_LEN = 10;
constexpr uint8_t FW_INT_PHY_REQ_READ = 0;
constexpr uint8_t FW_INT_PHY_REQ_WRITE = 1;

// One access on the bus; the caller holds both PHY bits.
int32_t SidebandAccess(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data, bool write) {
  uint32_t ctl = 0;
  // An earlier command may still be running, and writing the control register over it would
  // disturb it.
  int32_t status = ixgbe_iosf_wait(hw, NULL);
  if (status != IXGBE_SUCCESS) return status;
  // The address takes the low 16 bits and the target the top four: register 0x9054 on target 0
  // gives 0x00009054.
  IXGBE_WRITE_REG(hw, IXGBE_IOSF_SB_CTL,
                  (reg_addr & IXGBE_SB_IOSF_CTRL_ADDR_MASK) | (device_type << IXGBE_SB_IOSF_CTRL_TARGET_SELECT_SHIFT));
  // For a write the data follows the address; for a read the data register is left alone until the
  // command has finished.
  if (write) IXGBE_WRITE_REG(hw, IXGBE_IOSF_SB_DATA, *data);
  status = ixgbe_iosf_wait(hw, &ctl);
  if (status != IXGBE_SUCCESS) return status;
  // A finished command can still have failed. With a control word of 0x00340000 the response field
  // is 1, so the access fails, and the error field logged is 3.
  if (ctl & IXGBE_SB_IOSF_CTRL_RESP_STAT_MASK) {
    uint32_t error = (ctl & IXGBE_SB_IOSF_CTRL_CMPL_ERR_MASK) >> IXGBE_SB_IOSF_CTRL_CMPL_ERR_SHIFT;
    if (write)
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to write, error %x\n\n", "ixgbe_write_iosf_sb_reg_x550",
                    error);
    else
      NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Failed to read, error %x\n\n", "ixgbe_read_iosf_sb_reg_x550", error);
    return IXGBE_ERR_PHY;
  }
  // Runs only after a clean completion, so *data keeps its old value on every error path.
  if (!write) *data = IXGBE_READ_REG(hw, IXGBE_IOSF_SB_DATA);
  return IXGBE_SUCCESS;
}

// Both PHY bits are taken whichever port is addressed, because the two ports share one pair of
// control and data registers. The release follows failed accesses too.
int32_t SidebandLocked(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data, bool write) {
  int32_t status = hw->mac.ops.acquire_swfw_sync(hw, IXGBE_GSSR_PHY_BOTH);
  if (status != IXGBE_SUCCESS) return status;
  status = SidebandAccess(hw, reg_addr, device_type, data, write);
  hw->mac.ops.release_swfw_sync(hw, IXGBE_GSSR_PHY_BOTH);
  return status;
}

// The address is sent as 16 bits, high byte first: 0x9054 becomes 0x90 in byte 6 and 0x54 in byte
// 7. A read sends a value of zero.
void BuildFirmwareRequest(ixgbe_hw *hw, uint32_t *buffer, uint32_t reg_addr, uint8_t op, uint32_t value) {
  uint8_t *bytes = (uint8_t *)buffer;
  FillPortCommand(hw, bytes, 16, FW_INT_PHY_REQ_CMD, FW_INT_PHY_REQ_LEN);
  bytes[5] = op;
  bytes[6] = (uint8_t)(reg_addr >> 8);
  bytes[7] = (uint8_t)reg_addr;
  PutBe32(bytes + 10, value);
}

}  // namespace

void PutBe32(uint8_t *p, uint32_t value) {
  p[0] = (uint8_t)(value >> 24);
  p[1] = (uint8_t)(value >> 16);
  p[2] = (uint8_t)(value >> 8);
  p[3] = (uint8_t)value;
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow a
// signed int. Bytes 12 34 56 78 give 0x12345678.
uint32_t GetBe32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Clears the whole command first, so bytes the caller does not fill go out as zero and not as
// stack contents. The length must be at least 5, since byte 4 takes the port.
void FillPortCommand(ixgbe_hw *hw, uint8_t *bytes, uint32_t length, uint8_t command, uint8_t data_length) {
  for (uint32_t i = 0; i < length; i++) bytes[i] = 0;
  bytes[0] = command;
  bytes[1] = data_length;
  bytes[3] = FW_DEFAULT_CHECKSUM;
  bytes[4] = (uint8_t)hw->bus.lan_id;
}

// Takes the register as port 0 knows it: 0x5054 is read at 0x9054 on the other port. An address
// that already holds the offset would be moved twice.
int32_t ReadPortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t *value) {
  if (!hw->mac.ops.read_iosf_sb_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->mac.ops.read_iosf_sb_reg(hw, reg + (hw->bus.lan_id ? IXGBE_KRM_PORT_STRIDE : 0),
                                      IXGBE_SB_IOSF_TARGET_KR_PHY, value);
}

int32_t WritePortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t value) {
  if (!hw->mac.ops.write_iosf_sb_reg) return IXGBE_NOT_IMPLEMENTED;
  return hw->mac.ops.write_iosf_sb_reg(hw, reg + (hw->bus.lan_id ? IXGBE_KRM_PORT_STRIDE : 0),
                                       IXGBE_SB_IOSF_TARGET_KR_PHY, value);
}

// Bits outside keep are cleared and then set is added, so a bit in both ends up set. Nothing is
// written when the read fails, as the kept bits would be unknown.
int32_t UpdatePortSideband(ixgbe_hw *hw, uint32_t reg, uint32_t keep, uint32_t set) {
  uint32_t value = 0;
  int32_t status = ReadPortSideband(hw, reg, &value);
  if (status != IXGBE_SUCCESS) return status;
  return WritePortSideband(hw, reg, (value & keep) | set);
}

int32_t ixgbe_iosf_wait(ixgbe_hw *hw, uint32_t *ctrl) {
  uint32_t command = 0;
  uint32_t i = 0;
  for (; i < IXGBE_MDIO_COMMAND_TIMEOUT_POLLS; i++) {
    command = IXGBE_READ_REG(hw, IXGBE_IOSF_SB_CTL);
    if (!(command & IXGBE_SB_IOSF_CTRL_BUSY)) break;
    usec_delay(IXGBE_SB_IOSF_POLL_US);
  }
  // The last control word is handed out even after a timeout; pass NULL when only the idle state
  // matters.
  if (ctrl) *ctrl = command;
  // Leaving by break keeps i below the limit, even when the bus turns idle on the last poll.
  if (i == IXGBE_MDIO_COMMAND_TIMEOUT_POLLS) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Wait timed out\n\n", "ixgbe_iosf_wait");
    return IXGBE_ERR_PHY;
  }
  return IXGBE_SUCCESS;
}

int32_t ixgbe_read_iosf_sb_reg_x550(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data) {
  return SidebandLocked(hw, reg_addr, device_type, data, false);
}

int32_t ixgbe_write_iosf_sb_reg_x550(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t data) {
  return SidebandLocked(hw, reg_addr, device_type, &data, true);
}

int32_t ixgbe_write_iosf_sb_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t data) {
  (void)device_type;
  uint32_t buffer[4];
  // The target is not part of the firmware request, so device_type has no effect on this path or
  // on the read.
  BuildFirmwareRequest(hw, buffer, reg_addr, FW_INT_PHY_REQ_WRITE, data);
  return ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, false);
}

int32_t ixgbe_read_iosf_sb_reg_x550a(ixgbe_hw *hw, uint32_t reg_addr, uint32_t device_type, uint32_t *data) {
  (void)device_type;
  uint32_t buffer[4];
  BuildFirmwareRequest(hw, buffer, reg_addr, FW_INT_PHY_REQ_READ, 0);
  // The answer comes back in the same buffer, with the value in bytes 4 to 7, where the request
  // had port, operation and address. Callers must check the status before they use *data.
  int32_t status = ixgbe_host_interface_command(hw, buffer, sizeof(buffer), IXGBE_HI_COMMAND_TIMEOUT, true);
  // The value is taken from the answer whatever the result.
  *data = GetBe32((const uint8_t *)buffer + 4);
  return status;
}
