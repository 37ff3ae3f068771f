// The UVL PHY's EEPROM, read byte by byte through the PHY's I2C/MDIO bridge,
// and the global reset of an external PHY.
#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

namespace {

// Reads the UVL EEPROM one byte at a time: the address goes to a bridge register, a control write
// starts the read, and the status register is polled until it is no longer busy and holds the
// byte. A wrapper takes the PHY flash ownership around such a read when nobody holds it yet, and
// detection uses that wrapper to probe byte 0 before it records size and presence. The global
// reset is independent of the EEPROM code and steps through control registers in a fixed order,
// with waits in between.
constexpr uint32_t kBridgeStartWaitUs = 100;
constexpr uint32_t kBridgePolls = 200;
constexpr uint32_t kBridgeBusyWaitUs = 200;
constexpr uint32_t kBridgeStatusShift = 8;
constexpr uint32_t kBridgeStatusMask = 7;
constexpr uint32_t kBridgeBusy = 2;
constexpr uint32_t kBridgeDoneLast = 1;  // 0 and 1 both mean done

constexpr uint32_t kResetHoldMs = 250;
constexpr uint32_t kResetPollMs = 100;
constexpr uint32_t kResetPolls = 15;
constexpr uint32_t kResetSettleMs = 500;
constexpr uint16_t kProvisioningMode = 0x0003;
constexpr uint16_t kProvisioningResetMode = 0x0001;
constexpr uint16_t kGlobalReset = 0x8000;
constexpr uint16_t kSoftReset = 0x8000;

NAL_EXTERNAL_PHY_DATA &PhyData(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->ExternalPhy; }

}  // namespace

// Waits 100 us, then polls up to 200 times with 200 us after each busy answer, about 40 ms of
// delay in all. Codes 0 and 1 are success. Codes 3 to 7 end the polling at once, yet return
// NAL_TIMEOUT_ERROR just like a bridge that stays busy.
NAL_STATUS _NalUvlWaitForEepromOperationCompletion(NAL_ADAPTER_HANDLE Handle, uint8_t *Status) {
  _NalExtPhyEnter("_NalUvlWaitForEepromOperationCompletion");
  NalDelayMicroseconds(kBridgeStartWaitUs);
  uint16_t value = 0;
  uint32_t code = kBridgeBusy;
  for (uint32_t poll = 0; poll < kBridgePolls; poll++) {
    NAL_STATUS status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_UVL_BRIDGE_STATUS, &value,
                                       "Can't read status from I2C/MDIO interface.\n");
    if (status != NAL_SUCCESS) return status;
    // The code sits in bits 8 to 10 and the data in the low byte: 0x015A means code 1, done, with
    // the byte 0x5A, while 0x025A is still busy.
    code = (value >> kBridgeStatusShift) & kBridgeStatusMask;
    if (code != kBridgeBusy) {
      NalDebugPrint(NAL_DEBUG_EXTPHY, "Operation completed with status code %d.\n", (int)code);
      break;
    }
    NalDelayMicroseconds(kBridgeBusyWaitUs);
  }
  // Stored for error codes and timeouts too, so the byte counts only when the return value is
  // NAL_SUCCESS.
  if (Status != nullptr) *Status = (uint8_t)(value & 0xFF);
  return code <= kBridgeDoneLast ? NAL_SUCCESS : NAL_TIMEOUT_ERROR;
}

// Does not look at flash ownership; _NalUvlReadPhyEeprom8WithOwnership is the variant that takes
// it. The address has 17 bits and the bridge register 16, so the top bit travels in the control
// register.
NAL_STATUS _NalUvlReadPhyEeprom8(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint8_t *Value) {
  _NalExtPhyEnter("_NalUvlReadPhyEeprom8");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (Value == nullptr || Address >= NAL_UVL_EEPROM_SIZE) return NAL_INVALID_PARAMETER;
  // The address has to be in place before the control write below starts the read. For 0x12345
  // this register gets 0x2345.
  NAL_STATUS status = _NalExtPhyWrite(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_UVL_BRIDGE_ADDRESS, (uint16_t)Address,
                                      "Can't write address to I2C/MDIO interface.\n");
  if (status == NAL_SUCCESS) {
    uint16_t page = Address >= 0x10000 ? NAL_UVL_HIGH_PAGE : 0;
    // Keep drops the page bit of the previous read, so a low address after a high one does not
    // land in the high page; the other control bits survive. For 0x12345 the bits set are 0x0100
    // and 0x0800.
    status = _NalExtPhyModify(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_UVL_BRIDGE_CONTROL, (uint16_t)~NAL_UVL_HIGH_PAGE,
                              (uint16_t)(NAL_UVL_START_READ | page), "Can't read I2C/MDIO interface control.\n",
                              "Can't write I2C/MDIO interface control.\n");
  }
  if (status == NAL_SUCCESS) status = _NalUvlWaitForEepromOperationCompletion(Handle, Value);
  if (status == NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "Successful read reom address 0x%04X.\n", Address);
  } else {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "Read fgailed at address 0x%04X.\n", Address);
  }
  return status;
}

NAL_STATUS _NalUvlReadPhyEeprom8WithOwnership(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint8_t *Value) {
  _NalExtPhyEnter("_NalUvlReadPhyEeprom8WithOwnership");
  if (Address >= NAL_UVL_EEPROM_SIZE || Value == nullptr) return NAL_INVALID_PARAMETER;
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // Ownership that was already held is left alone, so a caller can take it once around many reads
  // without losing it after the first byte.
  const bool taken_here = !PhyData(Handle).PhyFlashOwnershipHeld;
  if (taken_here) {
    NAL_STATUS status = NalAcquirePhyFlashOwnership(Handle);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_EXTPHY, "Can't prepare EEPROM access.\n");
      return status;
    }
  }
  NAL_STATUS status = _NalUvlReadPhyEeprom8(Handle, Address, Value);
  // Runs after a failed read as well. The release status is dropped so that the caller sees the
  // result of the read.
  if (taken_here) NalReleasePhyFlashOwnership(Handle);
  return status;
}

NAL_STATUS _NalUvlDetectPhyEeprom(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalUvlDetectPhyEeprom");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  uint16_t eeprom_status = 0;
  NAL_STATUS status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR2, NAL_UVL_EEPROM_STATUS, &eeprom_status,
                                     "Can't read EEPROM status.\n");
  if (status != NAL_SUCCESS) return status;
  // With this bit set the EEPROM is recorded as present without a read. Otherwise a successful
  // read of byte 0 is enough, whatever its value. An error returns before the record is touched.
  if (!(eeprom_status & NAL_UVL_EEPROM_STATUS_NO_PROBE)) {
    uint8_t first = 0;
    status = _NalUvlReadPhyEeprom8WithOwnership(Handle, 0, &first);
    if (status != NAL_SUCCESS) return status;
  }
  NalDebugPrint(NAL_DEBUG_EXTPHY, "UVL EEPROM detected..\n");
  NAL_EXTERNAL_PHY_DATA &phy = PhyData(Handle);
  phy.PhyEepromSize = NAL_UVL_EEPROM_SIZE;
  phy.PhyEepromPresent = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalExternalPhyGlobalReset(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalExternalPhyGlobalReset");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  constexpr const char *kRead = "Can't read control register.\n";
  constexpr const char *kWrite = "Can't write control register.\n";
  constexpr NAL_DEBUG_MASK kMask = NAL_DEBUG_EXTPHY_WARNING;
  const uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  // Puts 01 into the two lowest bits and keeps the rest: 0x1236 becomes 0x1235.
  NAL_STATUS status = _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_PROVISIONING_3, (uint16_t)~kProvisioningMode,
                                       kProvisioningResetMode, kRead, kWrite, kMask);
  if (status == NAL_SUCCESS) {
    // Keep is 0xFFFF, so this only adds bit 15 to the current contents. It runs only if the mode
    // bits were written.
    status = _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, 0xFFFF, kGlobalReset, kRead, kWrite, kMask);
  }
  if (status != NAL_SUCCESS) return status;
  NalDelayMilliseconds(kResetHoldMs);
  // After the 250 ms hold the two mode bits go back to 00, before the soft reset is requested.
  status =
      _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_PROVISIONING_3, (uint16_t)~kProvisioningMode, 0, kRead, kWrite, kMask);
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyModify(Handle, dev, NAL_EXTPHY_STANDARD_CONTROL, 0xFFFF, kSoftReset, kRead, kWrite, kMask);
  }
  if (status != NAL_SUCCESS) return status;
  uint32_t waited_ms = 0;
  // The reset bit was set through device 0x1E and is watched in register 0 of device 1. Fifteen
  // busy answers, 100 ms apart, give up after 1500 ms; a failed read ends the wait at once.
  for (uint32_t polls = 0;;) {
    uint16_t control = 0;
    status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_PMA, NAL_EXTPHY_STANDARD_CONTROL, &control, kRead, kMask);
    if (status != NAL_SUCCESS) return status;
    if (!(control & kSoftReset)) break;
    NalDelayMilliseconds(kResetPollMs);
    waited_ms += kResetPollMs;
    if (++polls == kResetPolls) return NAL_TIMEOUT_ERROR;
  }
  NalDelayMilliseconds(kResetSettleMs);
  // The logged time leaves out the 250 ms hold: a bit found clear on the third read gives 200 +
  // 500 = 700 ms.
  waited_ms += kResetSettleMs;
  NalDebugPrint(NAL_DEBUG_EXTPHY, "GlobalControlRegister check: PHY reset is done after %d ms.\n", (int)waited_ms);
  return NAL_SUCCESS;
}
