// NAL module 3: one page of the X550EM copper boards' PHY flash (0x15AD,
// 0x15C8), programmed through the PHY's NVR interface (MDIO device 30).
//
// The page goes to the flash a dword at a time, each dword's command keeping
// the flash's program burst open until the page's last one ends it; the
// flash address the interface counts on from is its caller's to set. The
// NVR registers are reached under the PHY semaphore, held for the whole page
// so that no other PHY access slips between the burst's commands.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

namespace {

constexpr NAL_DEBUG_MASK kMaskEntry = 0x10000;
constexpr NAL_DEBUG_MASK kMaskPhyFlash = 0x80180;

constexpr uint32_t kPageBytes = 256;
constexpr uint32_t kPageDwords = kPageBytes / 4;
// Bytes past the caller's data program as the erased flash reads.
constexpr uint8_t kPadByte = 0xFF;

// Page program: bit 15 starts the command, bit 14 sends the data registers
// to the flash; bit 10 keeps the burst open for the next dword.
constexpr uint16_t kProgramCommand = 0xC002;
constexpr uint16_t kProgramCommand2400 = 0xC082;
constexpr uint16_t kBurstContinues = 0x0400;

constexpr uint32_t kCommandPolls = 3000;
constexpr uint32_t kCommandPollUs = 10;
// Once the burst ends the flash programs the page; the NVR interface reads
// busy meanwhile.
constexpr uint32_t kFlashBusyPolls = 60;
constexpr uint32_t kFlashBusyPollUs = 100;

uint32_t PhySemaphoreMask(const ixgbe_hw *hw) { return hw->phy.phy_semaphore_mask | IXGBE_GSSR_TOKEN_SM; }

uint8_t PageByte(const uint8_t *Buffer, uint32_t TotalLength, uint32_t Position) {
  return Position < TotalLength ? Buffer[Position] : kPadByte;
}

// Waits for the NVR command just written to complete (bit 15 clear).
NAL_STATUS WaitForCommand(ixgbe_hw *hw) {
  for (uint32_t poll = 0; poll < kCommandPolls; poll++) {
    NalDelayMicroseconds(kCommandPollUs);
    uint16_t control = 0;
    if (hw->phy.ops.read_reg_mdi(hw, NAL_AQ_PHY_NVR_CONTROL, NAL_EXTPHY_MMD_VENDOR, &control) != IXGBE_SUCCESS) {
      NalDebugPrint(kMaskPhyFlash, "NVR command error.");
      return NAL_INVALID_PHY_REGISTER;
    }
    if (!(control & NAL_AQ_NVR_COMMAND_BUSY)) return NAL_SUCCESS;
  }
  NalDebugPrint(kMaskPhyFlash, "NVR command error.");
  return NAL_TIMEOUT_ERROR;
}

// One dword of the page: data low, data high, then the program command.
NAL_STATUS WriteDword(ixgbe_hw *hw, uint16_t Low, uint16_t High, uint16_t Command) {
  constexpr uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  if (hw->phy.ops.write_reg_mdi(hw, NAL_AQ_PHY_NVR_DATA_LOW, dev, Low) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskPhyFlash, "Can't DataLow command to NVR.");
    return NAL_INVALID_PHY_REGISTER;
  }
  if (hw->phy.ops.write_reg_mdi(hw, NAL_AQ_PHY_NVR_DATA_HIGH, dev, High) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskPhyFlash, "Can't DataHi command to NVR.");
    return NAL_INVALID_PHY_REGISTER;
  }
  if (hw->phy.ops.write_reg_mdi(hw, NAL_AQ_PHY_NVR_CONTROL, dev, Command) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskPhyFlash, "Can't write command to NVR.");
    return NAL_INVALID_PHY_REGISTER;
  }
  return WaitForCommand(hw);
}

}  // namespace

NAL_STATUS _NalIxgbeWriteAquantiaPhyFlashPage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t TotalLength,
                                              uint32_t Offset) {
  NalDebugPrint(kMaskEntry, "Entering: %s\n", "_NalIxgbeWriteAquantiaPhyFlashPage");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Buffer || !hw->phy.ops.read_reg_mdi || !hw->phy.ops.write_reg_mdi) return NAL_INVALID_PARAMETER;
  if (ixgbe_acquire_swfw_semaphore(hw, PhySemaphoreMask(hw)) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskPhyFlash, "Can't acquire PHY semaphore.\n");
    return NAL_RESOURCE_BUSY;
  }
  const uint16_t program = _NalHandleToStructurePointer(Handle)->ExternalPhy.PhyFlashId == NAL_AQ_FLASH_ID_2400
                               ? kProgramCommand2400
                               : kProgramCommand;
  NAL_STATUS status = NAL_SUCCESS;
  for (uint32_t dword = 0; dword < kPageDwords && status == NAL_SUCCESS; dword++) {
    uint8_t bytes[4];
    for (uint32_t i = 0; i < 4; i++) bytes[i] = PageByte(Buffer, TotalLength, Offset + 4 * dword + i);
    const uint16_t low = (uint16_t)(bytes[0] | (bytes[1] << 8));
    const uint16_t high = (uint16_t)(bytes[2] | (bytes[3] << 8));
    const uint16_t command = dword + 1 < kPageDwords ? (uint16_t)(program | kBurstContinues) : program;
    status = WriteDword(hw, low, high, command);
  }
  ixgbe_release_swfw_semaphore(hw, PhySemaphoreMask(hw));
  // The flash's own program cycle; a page whose command failed is waited
  // for too, so the caller never finds the flash still busy behind a result.
  for (uint32_t poll = 0; poll < kFlashBusyPolls; poll++) {
    if (poll) NalDelayMicroseconds(kFlashBusyPollUs);
    if (!_NalAquantiaIsPhyNvrBusy(Handle)) return status;
  }
  return NAL_TIMEOUT_ERROR;
}
