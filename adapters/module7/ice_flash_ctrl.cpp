// Reads through the flash controller's own registers, for a blank flash and
// for debug firmware, where the firmware's NVM commands do not serve.
#include "adapters/module7/ice_flash_ctrl.h"

#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kCtl = 0xB7020;
constexpr uint32_t kResult = 0xB7024;
constexpr uint32_t kCommand = 0xB70F4;
constexpr uint32_t kAddress = 0xB70F8;
constexpr uint32_t kCount = 0xB70FC;
constexpr uint32_t kReadWindow = 0xB7300;
constexpr uint32_t kBusy = 0x80000000u;
constexpr uint32_t kCmdRead = 0x11000;
constexpr uint32_t kStartRead = 0x80000003u;
constexpr uint32_t kBusyBudgetUs = 500000;
constexpr int kAttempts = 4;

bool WaitNotBusy(ice_hw *hw, uint32_t step_us) {
  for (uint32_t waited = 0;; waited += step_us) {
    if ((rd32(hw, kCtl) & kBusy) == 0) return true;
    if (waited >= kBusyBudgetUs) return false;
    ice_usec_delay(hw, step_us);
  }
}

}  // namespace

NAL_STATUS _NalIceFlashCtrlRead(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Buffer, uint32_t Count) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || Count == 0 || Count > 64 || Count % 4 || (Address % 64) + Count > 64)
    return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  for (int attempt = 1; attempt <= kAttempts; attempt++) {
    if (!WaitNotBusy(hw, 50)) {
      NalDebugPrint(0x80000, "ERROR: Flash is busy. Read did not succeed.\n");
      return NAL_RESOURCE_UNAVAILABLE;
    }
    wr32(hw, kCommand, kCmdRead);
    wr32(hw, kAddress, Address);
    wr32(hw, kCount, Count);
    wr32(hw, kCtl, kStartRead + 256 * (Count / 4));
    if (!WaitNotBusy(hw, 100)) {
      NalDebugPrint(0x80000, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", Address);
      return NAL_FLASH_READ_FAILED;
    }
    uint32_t result = rd32(hw, kResult);
    if (result & 0x40000000u) {
      NalDebugPrint(0x80000, "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n",
                    Address);
      status = NAL_FLASH_READ_FAILED;
    } else if (result & 0x80000000u) {
      NalDebugPrint(0x80000, "ERROR: Read flash dword failed (Offset: 0x%X).\n", Address);
      status = NAL_FLASH_READ_FAILED;
    } else {
      status = NAL_SUCCESS;
      break;
    }
    if (attempt == kAttempts) NalDebugPrint(0x80000, "Maximum read trials achieved\n");
  }
  if (status == NAL_SUCCESS)
    for (uint32_t i = 0; i < (Count + 3) / 4; i++) Buffer[i] = rd32(hw, kReadWindow + 4 * i);
  return status;
}

NAL_STATUS _NalIceSpiReadFlash32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value || Offset % 4) return NAL_INVALID_PARAMETER;
  return _NalIceFlashCtrlRead(Handle, Offset, Value, 4);
}

NAL_STATUS _NalIceSpiReadFlash16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (!Value || Offset % 2) return NAL_INVALID_PARAMETER;
  uint32_t dword = 0;
  NAL_STATUS status = _NalIceFlashCtrlRead(Handle, Offset & ~3u, &dword, 4);
  if (!status) *Value = (uint16_t)(dword >> (8 * (Offset & 2)));
  return status;
}

NAL_STATUS _NalIceSpiReadFlash8(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  uint32_t dword = 0;
  NAL_STATUS status = _NalIceFlashCtrlRead(Handle, Offset & ~3u, &dword, 4);
  if (!status) *Value = (uint8_t)(dword >> (8 * (Offset & 3)));
  return status;
}
