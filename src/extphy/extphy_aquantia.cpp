// The Aquantia PHY's flash behind its NVR interface: waiting for the
// interface, taking the flash from the PHY's own processor and giving it
// back, the flash's identification and size, its status and page size, and
// the PHY firmware version word.
#include "src/efi2/nalos.h"
#include "src/extphy/nalextphy.h"

namespace {

// Drives the flash attached to the PHY through registers of one vendor device: wait until the
// interface is idle, take the flash, set the NVR configuration, write a command, poll for its
// completion, then read the data words. Detection stores maker, ID and size in the adapter's
// external-PHY data, and the later status and page-size steps choose their path by that stored ID.
// Register steps run in a fixed order and stop at the first failing status.
constexpr uint32_t kNvrBusyPolls = 300;
constexpr uint32_t kNvrBusyWaitMs = 10;
// A command's completion is polled every millisecond, at most this often.
constexpr uint32_t kNvrCommandPolls = 500;
// With 500 polls this bounds a command to about half a second of delay, plus the time of the
// register reads.
constexpr uint32_t kNvrCommandPollMs = 1;
constexpr uint32_t kAcquireSettleMs = 100;
constexpr uint32_t kReleaseResetMs = 250;
constexpr uint32_t kReleaseSettleMs = 200;

constexpr uint16_t kProvisioningOn = 3;
constexpr uint16_t kProvisioningOff = 0;
constexpr uint16_t kProvisioning2Done = 0x1FF;
constexpr uint16_t kProvisioning2Bit = 0x0100;
constexpr uint16_t kGlobalControlBits = 0x0041;  // bits 0 and 6
// Clears bits 15, 6 and 0 and keeps the other thirteen.
constexpr uint16_t kGlobalControlReleaseKeep = 0x7FBE;
constexpr uint16_t kGlobalControlReset = 0x8000;
constexpr uint16_t kGlobalControlBit0 = 0x0001;
constexpr uint16_t kGlobalControlBit6 = 0x0040;
constexpr uint16_t kGlobalResetDefault = 0x4000;
constexpr uint16_t kGlobalResetBit14 = 0x4000;
constexpr uint16_t kSoftReset = 0x8000;
// The zero bits are 10-8, 6-4 and 1-0, exactly the three fields _NalAquantiaChangePhyNvrConfig
// fills in; a change to one needs the same change to the other.
constexpr uint16_t kNvrConfigKeep = 0xF88C;
constexpr uint16_t kPageSizeDataLow = 0x802A;
constexpr uint16_t kPageSizeDataHigh = 0x00A6;
constexpr uint16_t kFlashStatusPageSize = 0x0001;

constexpr const char *kCantReadControl = "Can't read PHY global control 2 register.\n";

struct FlashSize {
  uint32_t Code;
  uint32_t Size;
};
// Maker 0x1F parts by bits 12-8 of the ID.
constexpr FlashSize kMaker1FSizes[] = {{3, 0x40000}, {4, 0x80000}, {5, 0x100000}, {6, 0x200000}};
// Makers 0x20, 0xC2 and 0xEF by the ID's low byte.
constexpr uint8_t kSizedByLowByte[] = {0x20, 0xC2, 0xEF};
constexpr FlashSize kLowByteSizes[] = {{0xFF, 0x200000}, {0x15, 0x200000}, {0x13, 0x80000}};

// Looks the size up by maker, since each group keeps its size code in a different part of the ID.
// Maker 0x1F with ID 0x0400 gives code 4 and so 0x80000; maker 0xEF with ID 0x4015 gives low byte
// 0x15 and so 0x200000. An unlisted maker or code answers 0, which detection treats as no usable
// flash.
uint32_t PhyFlashSize(uint32_t Maker, uint32_t Id) {
  if (Maker == 0x1F) {
    for (const FlashSize &row : kMaker1FSizes) {
      if (row.Code == ((Id >> 8) & 0x1F)) return row.Size;
    }
    return 0;
  }
  for (uint8_t maker : kSizedByLowByte) {
    if (maker != Maker) continue;
    for (const FlashSize &row : kLowByteSizes) {
      if (row.Code == (Id & 0xFF)) return row.Size;
    }
  }
  return 0;
}

// Polls the NVR control register until none of Bits is set. A failing read
// ends the wait with its status; NAL_TIMEOUT_ERROR after the last poll.
NAL_STATUS WaitForNvrCommand(NAL_ADAPTER_HANDLE Handle, uint16_t Bits, const char *ReadMessage) {
  for (uint32_t poll = 0; poll < kNvrCommandPolls; poll++) {
    // The delay comes before the read, so a command just written has a millisecond to start before
    // its busy bits are looked at.
    NalDelayMilliseconds(kNvrCommandPollMs);
    uint16_t control = 0;
    NAL_STATUS status = _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_NVR_CONTROL, &control, ReadMessage);
    if (status != NAL_SUCCESS) return status;
    // All the bits in the mask must be clear in the same read; one still set means another poll.
    if ((control & Bits) == 0) return NAL_SUCCESS;
  }
  NalDebugPrint(NAL_DEBUG_EXTPHY, "NVR command timed out.\n");
  return NAL_TIMEOUT_ERROR;
}

// A reference into the adapter structure, so what detection stores through it is what later calls
// see.
NAL_EXTERNAL_PHY_DATA &PhyData(NAL_ADAPTER_HANDLE Handle) { return _NalHandleToStructurePointer(Handle)->ExternalPhy; }

}  // namespace

bool _NalAquantiaIsPhyNvrBusy(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaIsPhyNvrBusy");
  uint16_t control = 0;
  // A failed read counts as busy. The wait loop therefore keeps trying through read errors, and a
  // register that never answers ends as a time-out rather than as the read's own status.
  if (_NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_NVR_CONTROL, &control, kCantReadControl) !=
      NAL_SUCCESS) {
    return true;
  }
  return (control & NAL_AQ_NVR_BUSY) != 0;
}

// Checks before it sleeps, so an idle interface costs no delay. 300 polls of 10 ms give about
// three seconds at most.
NAL_STATUS _NalAquantiaWaitForNvr(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaWaitForNvr");
  for (uint32_t poll = 0; poll < kNvrBusyPolls; poll++) {
    if (!_NalAquantiaIsPhyNvrBusy(Handle)) return NAL_SUCCESS;
    NalDelayMilliseconds(kNvrBusyWaitMs);
  }
  NalDebugPrint(NAL_DEBUG_EXTPHY_WARNING, "Timeout, PHY NVR is busy.\n");
  return NAL_TIMEOUT_ERROR;
}

NAL_STATUS _NalAquantiaChangePhyNvrConfig(NAL_ADAPTER_HANDLE Handle, uint8_t A, uint8_t B, uint8_t C) {
  _NalExtPhyEnter("_NalAquantiaChangePhyNvrConfig");
  constexpr const char *kRead = "Can't read PHY NVR configuration register 1.\n";
  constexpr const char *kWrite = "Can't write PHY NVR configuration register 1.\n";
  // Bit 8 is switched on before the configuration register is touched; if that fails, the
  // configuration stays as it was.
  NAL_STATUS status = _NalExtPhyModify(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_PROVISIONING_2, 0xFFFF,
                                       kProvisioning2Bit, kRead, kWrite);
  if (status != NAL_SUCCESS) return status;
  // Packs A into bits 10-8, B into bits 6-4 and C into bits 1-0, cutting off anything wider. A = 4
  // with B and C zero gives 0x0400, and A = 3 gives 0x0300.
  uint16_t fields = (uint16_t)(((A & 7) << 8) | ((B & 7) << 4) | (C & 3));
  return _NalExtPhyModify(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_NVR_CONFIG_1, kNvrConfigKeep, fields, kRead,
                          kWrite);
}

// Each step runs only while the status is still success, so the first failure skips the remaining
// register writes and is what the caller gets.
NAL_STATUS _NalAquantiaAcquirePhyFlash(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaAcquirePhyFlash");
  const uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  NAL_STATUS status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_PROVISIONING_3, kProvisioningOn,
                                      "Can't write PHY provisioning 3 register.\n");
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_NVR_CONTROL, 0xFFFF, NAL_AQ_NVR_PROVISION,
                              "Can't read PHY NVR control register.\n", "Can't write PHY NVR control register.\n");
  }
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, 0xFFFF, kGlobalControlBits, kCantReadControl,
                              "Can't write PHY global control 2 register.\n");
  }
  constexpr const char *kReadReset = "Can't read PHY NVR global reset control register.\n";
  constexpr const char *kWriteReset = "Can't write PHY NVR global reset control register.\n";
  uint16_t reset = 0;
  if (status == NAL_SUCCESS) status = _NalExtPhyRead(Handle, dev, NAL_AQ_PHY_GLOBAL_RESET_CONTROL, &reset, kReadReset);
  // Only a register that reads zero gets the default; any other value is left alone.
  if (status == NAL_SUCCESS && reset == 0) {
    status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_GLOBAL_RESET_CONTROL, kGlobalResetDefault, kWriteReset);
  }
  // A soft reset of the PHY's processor, which leaves the flash to software.
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyModify(Handle, dev, NAL_EXTPHY_STANDARD_CONTROL, 0xFFFF, kSoftReset,
                              "Can't read PHY standard control register.\n",
                              "Can't write PHY NVR standard control register.\n");
  }
  // The reset bit is read back and cleared by hand only if it still reads as set, which covers
  // both a bit that clears itself and one that stays.
  uint16_t control = 0;
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyRead(Handle, dev, NAL_EXTPHY_STANDARD_CONTROL, &control,
                            "Can't read PHY NVR standard control register.\n");
  }
  if (status == NAL_SUCCESS && (control & kSoftReset)) {
    status = _NalExtPhyWrite(Handle, dev, NAL_EXTPHY_STANDARD_CONTROL, (uint16_t)(control & ~kSoftReset),
                             "Can't write PHY NVR standard control register.\n");
  }
  if (status != NAL_SUCCESS) return status;
  // The register is read again after the 100 ms settle instead of reusing the earlier value,
  // because the soft reset lies in between. Bit 14 is then dropped: a value of 0x4000 becomes 0.
  NalDelayMilliseconds(kAcquireSettleMs);
  status = _NalExtPhyRead(Handle, dev, NAL_AQ_PHY_GLOBAL_RESET_CONTROL, &reset, kReadReset);
  if (status == NAL_SUCCESS && (reset & kGlobalResetBit14)) {
    status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_GLOBAL_RESET_CONTROL, (uint16_t)(reset & ~kGlobalResetBit14),
                             kWriteReset);
  }
  if (status != NAL_SUCCESS) return status;
  // A plain write, not a read-modify-write: the whole register becomes 0x1FF, which includes the
  // bit 8 that the configuration change also sets.
  return _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_PROVISIONING_2, kProvisioning2Done,
                         "Can't write PHY NVR provisioning 2 register.\n");
}

// Hands the flash back by stepping global control 2 through a reset. Starting from 0x8100 the
// writes are 0x0141, 0x8141, then 0x0140 after 250 ms, and in the end 0x0100 if the PHY changed
// nothing itself. The order and the delays matter, since bit 15 must be seen set and then clear,
// and bit 6 is let go last.
NAL_STATUS _NalAquantiaReleasePhyFlash(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaReleasePhyFlash");
  const uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  constexpr const char *kWriteControl = "Can't write PHY global control 2 register.\n";
  uint16_t control = 0;
  NAL_STATUS status = _NalExtPhyRead(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, &control, kCantReadControl);
  if (status != NAL_SUCCESS) return status;
  // Bits 0 and 6 set, bit 15 clear, every other bit (bit 8 too) as the PHY had it.
  control = (uint16_t)((control & kGlobalControlReleaseKeep) | kGlobalControlBits);
  status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, control, kWriteControl);
  if (status != NAL_SUCCESS) return status;
  control |= kGlobalControlReset;
  status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, control, kWriteControl);
  if (status != NAL_SUCCESS) return status;
  NalDelayMilliseconds(kReleaseResetMs);
  // Drops bits 15 and 0 together but leaves bit 6 set until provisioning is off and the settle
  // time has passed.
  control &= (uint16_t) ~(kGlobalControlReset | kGlobalControlBit0);
  status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, control, kWriteControl);
  if (status != NAL_SUCCESS) return status;
  status = _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_NVR_CONTROL, 0xFFFF, 0, "Can't read PHY NVR control register.\n",
                            "Can't write PHY NVR control register.\n");
  if (status != NAL_SUCCESS) return status;
  status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_PROVISIONING_3, kProvisioningOff,
                           "Can't write PHY NVR provisioning 3 register.\n");
  if (status != NAL_SUCCESS) return status;
  NalDelayMilliseconds(kReleaseSettleMs);
  // Reads the register afresh rather than using the local copy, so bits the PHY changed during the
  // settle time survive; only bit 6 is cleared.
  return _NalExtPhyModify(Handle, dev, NAL_AQ_PHY_GLOBAL_CONTROL_2, (uint16_t)~kGlobalControlBit6, 0, kCantReadControl,
                          kWriteControl);
}

// Reads the flash's own status word: select the configuration, write the command, wait for
// completion, then fetch the low data word. The data register is read only after the wait
// succeeds, because before that it need not hold the answer.
NAL_STATUS _NalAquantiaGetPhyFlashControl(NAL_ADAPTER_HANDLE Handle, uint16_t *Status) {
  _NalExtPhyEnter("_NalAquantiaGetPhyFlashControl");
  if (Status == nullptr) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalAquantiaChangePhyNvrConfig(Handle, 1, 0, 0);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "Can't change NVR configuration.\n");
    return status;
  }
  // The command depends on the ID stored by detection, so one particular flash gets its own
  // read-status command and the others share the general one.
  uint16_t command =
      PhyData(Handle).PhyFlashId == NAL_AQ_FLASH_ID_2400 ? NAL_AQ_NVR_READ_STATUS_2400 : NAL_AQ_NVR_READ_STATUS;
  status = _NalExtPhyWrite(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_NVR_CONTROL, command,
                           "Can't write command to external PHY.\n");
  if (status != NAL_SUCCESS) return status;
  // The completion wait is bounded like the identification's: a command
  // that never completes is a time-out, not a hang.
  status = WaitForNvrCommand(Handle, NAL_AQ_NVR_COMMAND_BUSY, "Can't read data from PHY.\n");
  if (status != NAL_SUCCESS) return status;
  return _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_NVR_DATA_LOW, Status,
                        "Can't read flash status register from external PHY.\n");
}

NAL_STATUS _NalAquantiaChangePhyFlashPageSize(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaChangePhyFlashPageSize");
  NAL_STATUS status = _NalAquantiaChangePhyNvrConfig(Handle, 3, 0, 0);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "Can't change NVR configuration.\n");
    return status;
  }
  const uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  // Both data words go in before the command, since the command is what makes use of them; a
  // failed data write keeps the command from being sent.
  status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_NVR_DATA_LOW, kPageSizeDataLow, "Can't write data low word.\n",
                           NAL_DEBUG_EXTPHY_WARNING);
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_NVR_DATA_HIGH, kPageSizeDataHigh, "Can't write data high word.\n",
                             NAL_DEBUG_EXTPHY_WARNING);
  }
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_NVR_CONTROL, NAL_AQ_NVR_SET_PAGE_SIZE, "Can't write command.\n",
                             NAL_DEBUG_EXTPHY_WARNING);
  }
  return status;
}

// Makes the flash ready for use: idle interface first, then ownership, then the page-size check
// that only one flash ID needs. PhyFlashId must already be filled in for that check to take place.
NAL_STATUS _NalAquantiaPreparePhyFlash(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaPreparePhyFlash");
  NAL_STATUS status = _NalAquantiaWaitForNvr(Handle);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY_WARNING, "Waiting for NVR interface timeout.\n");
    return status;
  }
  status = _NalAquantiaAcquirePhyFlash(Handle);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY_WARNING, "Can't acquire PHY flash.\n");
    return status;
  }
  if (PhyData(Handle).PhyFlashId != NAL_AQ_FLASH_ID_2400) return NAL_SUCCESS;
  uint16_t flash_status = 0;
  status = _NalAquantiaGetPhyFlashControl(Handle, &flash_status);
  if (status != NAL_SUCCESS) return status;
  // Bit 0 set means the page size is already the wanted one, and nothing is written.
  if (flash_status & kFlashStatusPageSize) return NAL_SUCCESS;
  NalDebugPrint(NAL_DEBUG_EXTPHY_WARNING, "PHY flash page size is not supported.\n");
  status = _NalAquantiaChangePhyFlashPageSize(Handle);
  if (status != NAL_SUCCESS) return status;
  NalDebugPrint(NAL_DEBUG_EXTPHY, "PHY flash page size is changed.\n");
  NalDebugPrint(NAL_DEBUG_EXTPHY, "PowerOn reset is required.\n");
  // A successful page-size change still answers an error, because the new size needs a power-on
  // reset first; callers must not take this status for a failed change.
  return NAL_FLASH_WRITE_FAILED;
}

NAL_STATUS _NalAquantiaDetectPhyFlash(NAL_ADAPTER_HANDLE Handle) {
  _NalExtPhyEnter("_NalAquantiaDetectPhyFlash");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // A caller that already holds the flash (a family's discovery) keeps it.
  const bool taken_here = !PhyData(Handle).PhyFlashOwnershipHeld;
  // Ownership is taken only when nobody holds it yet, and taken_here remembers this so that the
  // end of the function gives back just what it took itself.
  NAL_STATUS status = taken_here ? NalAcquirePhyFlashOwnership(Handle) : NAL_SUCCESS;
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_EXTPHY, "Waiting for NVR interface timeout.\n");
    return status;
  }
  const uint32_t dev = NAL_EXTPHY_MMD_VENDOR;
  status = _NalAquantiaChangePhyNvrConfig(Handle, 4, 0, 0);
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyWrite(Handle, dev, NAL_AQ_PHY_NVR_CONTROL, NAL_AQ_NVR_READ_ID,
                             "Can't write PHY NVR control register.\n");
  }
  if (status == NAL_SUCCESS) {
    // Waits on both busy bits and passes no read message, since the line below prints one for any
    // failure of the wait.
    status = WaitForNvrCommand(Handle, NAL_AQ_NVR_BUSY | NAL_AQ_NVR_COMMAND_BUSY, nullptr);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_EXTPHY, "Can't execute NVR command.\n");
      // A command that never completes is reported as a missing flash; a register read error keeps
      // its own status.
      if (status == NAL_TIMEOUT_ERROR) status = NAL_FLASH_DOES_NOT_EXIST;
    }
  }
  uint16_t low = 0, high = 0;
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyRead(Handle, dev, NAL_AQ_PHY_NVR_DATA_LOW, &low, "Can't read PHY NVR data low register.\n");
  }
  if (status == NAL_SUCCESS) {
    status = _NalExtPhyRead(Handle, dev, NAL_AQ_PHY_NVR_DATA_HIGH, &high, "Can't read PHY NVR data low register.\n");
  }
  if (status == NAL_SUCCESS) {
    // The low word carries the maker in its low byte and the upper half of the ID in its high
    // byte; the high word adds the ID's low byte. Low 0x40EF and high 0x0015 give maker 0xEF, ID
    // 0x4015 and size 0x200000. Maker and ID are stored even if the size turns out to be unknown,
    // but the present flag is set only for a known size.
    NAL_EXTERNAL_PHY_DATA &phy = PhyData(Handle);
    phy.PhyFlashMaker = low & 0xFF;
    phy.PhyFlashId = (uint32_t)(low & 0xFF00) | (high & 0xFF);
    phy.PhyFlashSize = PhyFlashSize(phy.PhyFlashMaker, phy.PhyFlashId);
    if (phy.PhyFlashSize == 0) {
      NalDebugPrint(NAL_DEBUG_EXTPHY, "PHY flash is not available.\n");
      status = NAL_FLASH_DOES_NOT_EXIST;
    } else {
      phy.PhyFlashPresent = 1;
    }
  }
  // Given back on every path once taken here, so a failed detection does
  // not leave the PHY's processor stopped.
  if (taken_here) NalReleasePhyFlashOwnership(Handle);
  // This is the detection's result; giving the flash back does not alter it.
  return status;
}

// Returns the version register as one raw 16-bit word, without splitting it into parts and without
// taking the flash.
NAL_STATUS _NalAquantiaGetExternalPhyFirmwareVersion(NAL_ADAPTER_HANDLE Handle, uint16_t *Version) {
  _NalExtPhyEnter("_NalAquantiaGetExternalPhyFirmwareVersion");
  if (Version == nullptr) return NAL_INVALID_PARAMETER;
  return _NalExtPhyRead(Handle, NAL_EXTPHY_MMD_VENDOR, NAL_AQ_PHY_FIRMWARE_VERSION, Version, kCantReadControl);
}
