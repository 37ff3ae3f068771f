// NAL module 3's LED slots: the port's LED on or off, and a blink that
// toggles it for the time asked and then gives the LEDs back as they were.
#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

// The LED the slots drive: LED 2 (link and activity) on most ports; the
// X550EM parts wire LED 0, except the X550EM_a ports of the quad-port PHY.
constexpr uint32_t kLedDefault = 2, kLedX550Em = 0;
constexpr uint32_t kQuadPhyIdFirst = 0x1540240, kQuadPhyIdLast = 0x1540242;

// The blink's LEDCTL byte on the ports whose blinking LED needs its own mode.
constexpr uint32_t kLedBlinkMode = 0x4E;
constexpr uint32_t kLedByteMask = 0xFF;
constexpr uint32_t kLed1Shift = 8;

// The external copper PHY drives an LED of its own, which is silenced for the
// blink; the quad-port PHY keeps it two registers further.
constexpr uint32_t kPhyLedRegister = 0xC430, kPhyLedRegisterQuad = 0xC432;
constexpr uint32_t kPhyLedMdioDevice = 30;

// The device API's blink slot is given the blink's length only: through it
// the LED changes twice a second.
constexpr uint32_t kSlotBlinkIntervalMs = 500;

// Only the X550EM_a asks the PHY which one it has; an ID that cannot be read
// counts as another PHY.
bool IsQuadPhyX550EmA(NAL_ADAPTER_HANDLE Handle) {
  if (_NalHandleToStructurePointer(Handle)->MacType != NAL_MAC_TYPE_IXGBE_X550EM_A) return false;
  uint32_t id = 0;
  if (_NalIxgbeGetPhyId(Handle, &id) != NAL_SUCCESS) return false;
  return id >= kQuadPhyIdFirst && id <= kQuadPhyIdLast;
}

uint32_t LedIndex(NAL_ADAPTER_HANDLE Handle) {
  const NAL_MAC_TYPE mac = _NalHandleToStructurePointer(Handle)->MacType;
  if (mac != NAL_MAC_TYPE_IXGBE_X550EM_X && mac != NAL_MAC_TYPE_IXGBE_X550EM_A) return kLedDefault;
  return IsQuadPhyX550EmA(Handle) ? kLedDefault : kLedX550Em;
}

// The LED set-up a blink changes, kept to be given back.
struct SavedLeds {
  uint32_t Ledctl;
  bool PhyLedSaved;
  uint32_t PhyRegister;
  uint16_t PhyLed;
};

void PrepareBlink(NAL_ADAPTER_HANDLE Handle, ixgbe_hw *hw, SavedLeds *saved) {
  const NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  saved->Ledctl = IXGBE_READ_REG(hw, IXGBE_LEDCTL);
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X540)
    IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, (saved->Ledctl & ~kLedByteMask) | kLedBlinkMode);
  else if (adapter->MacType == NAL_MAC_TYPE_IXGBE_82599 && ixgbe_board_has(adapter->DeviceId, IXGBE_BOARD_BLINK_LED1))
    IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, (saved->Ledctl & ~(kLedByteMask << kLed1Shift)) | (kLedBlinkMode << kLed1Shift));
  saved->PhyLedSaved = false;
  if (!ixgbe_device_listed(NAL_IXGBE_AQUANTIA_PHY_DEVICES, adapter->DeviceId)) return;
  saved->PhyRegister = IsQuadPhyX550EmA(Handle) ? kPhyLedRegisterQuad : kPhyLedRegister;
  // A PHY LED that cannot be read is left alone: it could not be given back.
  if (ixgbe_read_phy_reg(hw, saved->PhyRegister, kPhyLedMdioDevice, &saved->PhyLed) != IXGBE_SUCCESS) return;
  saved->PhyLedSaved = true;
  ixgbe_write_phy_reg(hw, saved->PhyRegister, kPhyLedMdioDevice, 0);
}

void RestoreLeds(ixgbe_hw *hw, const SavedLeds &saved) {
  IXGBE_WRITE_REG(hw, IXGBE_LEDCTL, saved.Ledctl);
  if (saved.PhyLedSaved) ixgbe_write_phy_reg(hw, saved.PhyRegister, kPhyLedMdioDevice, saved.PhyLed);
}

}  // namespace

NAL_STATUS _NalIxgbeSetLed(NAL_ADAPTER_HANDLE Handle, bool On) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  const uint32_t index = LedIndex(Handle);
  const int32_t result = On ? ixgbe_led_on(hw, index) : ixgbe_led_off(hw, index);
  // An LED the hardware code could not switch is not reported as switched.
  if (result == IXGBE_NOT_IMPLEMENTED) return NAL_NOT_IMPLEMENTED;
  return result == IXGBE_SUCCESS ? NAL_SUCCESS : NAL_HARDWARE_FAILURE;
}

NAL_STATUS _NalIxgbeBlinkLeds(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds, uint32_t IntervalMs) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // An interval of 0 would toggle without ever waiting: nothing is touched.
  if (IntervalMs == 0) return NAL_INVALID_PARAMETER;
  SavedLeds saved = {};
  PrepareBlink(Handle, hw, &saved);
  NAL_STATUS status = NAL_SUCCESS;
  bool on = true;
  const uint64_t totalMs = (uint64_t)Seconds * 1000;
  for (uint64_t elapsed = 0; elapsed < totalMs; elapsed += IntervalMs) {
    status = NalSetAdapterLed(Handle, on);
    if (status != NAL_SUCCESS) break;
    on = !on;
    NalDelayMilliseconds(IntervalMs);
  }
  NAL_STATUS off = NalSetAdapterLed(Handle, false);
  if (status == NAL_SUCCESS) status = off;
  RestoreLeds(hw, saved);
  return status;
}

NAL_STATUS _NalIxgbeBlinkLedsSlot(NAL_ADAPTER_HANDLE Handle, uint32_t Seconds) {
  return _NalIxgbeBlinkLeds(Handle, Seconds, kSlotBlinkIntervalMs);
}
