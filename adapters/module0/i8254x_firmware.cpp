// NAL module 0: what the controller's firmware says about itself: the I350's
// firmware date and revision in the NVM, the I210's firmware revision in its
// flash, and the build information the firmware leaves in two registers.
#include <string.h>

#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {

// Answers three queries about the firmware: two write a short text into the caller's buffer, the
// third decodes 64 register bits into a structure. _NalI8254xSetupFirmwareSlots picks by MAC type
// which of them the adapter's slots reach, so the I350 and I210 readers share one slot. Each query
// resolves the handle first, checks the output pointer next, and only then reads the NVM, the
// flash or the registers. Nothing is kept between calls.
constexpr NAL_DEBUG_MASK kNvmErrorMask = NAL_DEBUG_ERROR | NAL_DEBUG_NVM;
// Callers pass no buffer length, so VersionText must have room for 30 characters. The longest date
// text, "DATE:255-255-255 REV:255.255", takes 28 plus the terminator.
constexpr uint32_t kVersionTextSize = 30;
constexpr uint32_t kWordFirmwarePointer = 0x51;
// From the I350's firmware header P: P + 1 names the version block, whose
// words 5-7 hold the date (year, month, day) and the revision.
constexpr uint32_t kHeaderVersionBlock = 1;
constexpr uint32_t kVersionBlockDate = 5;
constexpr uint32_t kWordI210FirmwareSector = 0x10;
constexpr uint32_t kI210SectorMask = 0x7FFF;
constexpr uint32_t kI210SectorShift = 12;
constexpr uint32_t kI210RevisionOffset = 0x290;
constexpr uint32_t kBuildInfoLow = 0x5B80, kBuildInfoHigh = 0x5B7C;
constexpr uint32_t kBuildKindFirst = 6, kBuildKindLast = 12;

}  // namespace

// Follows two NVM pointers to the version block. When a read fails, VersionText is left as it was,
// unlike in the I210 reader, which writes a message there.
NAL_STATUS _NalI350GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText) {
  if (!_NalI8254xGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!VersionText) return 1;
  uint16_t header = 0, block = 0, date[3] = {};
  NAL_STATUS status = NalReadEeprom16(Handle, kWordFirmwarePointer, &header);
  // If word 0x51 holds 0x1000, the block pointer is word 0x1001; if that holds 0x1200, the loop
  // reads words 0x1205 to 0x1207.
  if (status == NAL_SUCCESS) status = NalReadEeprom16(Handle, header + kHeaderVersionBlock, &block);
  // Testing the status in the loop condition stops at the first failure and keeps that error for
  // the return.
  for (uint32_t i = 0; i < 3 && status == NAL_SUCCESS; i++)
    status = NalReadEeprom16(Handle, block + kVersionBlockDate + i, &date[i]);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(kNvmErrorMask, "Failed to read EEPROM.");
    return status;
  }
  // Bytes are printed in decimal: words 0x0714, 0x0003 and 0x010F give "DATE:7-20-3 REV:1.15".
  NalFormatStringSafe(VersionText, kVersionTextSize, "DATE:%d-%d-%d REV:%d.%d", date[0] >> 8, date[0] & 0xFF,
                      date[1] & 0xFF, date[2] >> 8, date[2] & 0xFF);
  return NAL_SUCCESS;
}

// Once both arguments pass, every return leaves a text in VersionText: the revision or the reason
// there is none.
NAL_STATUS _NalI210GetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *VersionText) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!VersionText) return 1;
  // A part without flash (flash mode 2) keeps no firmware revision.
  if (!(E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_FLASH_DETECTED_I210)) {
    NalFormatStringSafe(VersionText, kVersionTextSize, "Flash not present");
    return NAL_FLASH_DOES_NOT_EXIST;
  }
  uint16_t sector = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, kWordI210FirmwareSector, &sector);
  if (status != NAL_SUCCESS) {
    NalFormatStringSafe(VersionText, kVersionTextSize, "Error reading EEPROM");
    return status;
  }
  // The low 15 bits count 4096-byte sectors: a word of 0x8003 gives 0x3000, and with the
  // revision's offset 0x3290. The shift leaves the low 12 bits clear, so the OR acts as an
  // addition.
  const uint32_t offset = ((sector & kI210SectorMask) << kI210SectorShift) | kI210RevisionOffset;
  uint16_t revision = 0;
  // The offset is in bytes, the count in 16-bit words. This call needs no flash slot and no mapped
  // flash: it picks the window or the sequencer by itself.
  status = _NalI210ReadFlashWords(_NalHandleToStructurePointer(Handle), offset, 1, &revision);
  if (status != NAL_SUCCESS) {
    NalFormatStringSafe(VersionText, kVersionTextSize, "Error reading FLASH");
    return status;
  }
  NalFormatStringSafe(VersionText, kVersionTextSize, "REV:%d.%d", revision >> 8, revision & 0xFF);
  return NAL_SUCCESS;
}

// *Info is written only on success. Registers that read zero and an unexpected BuildKind both
// return NAL_NOT_IMPLEMENTED.
NAL_STATUS _NalI8254xGetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, NAL_I8254X_FIRMWARE_BUILD_INFO *Info) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Info) return 1;
  // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t raw = ((uint64_t)E1000_READ_REG(hw, kBuildInfoHigh) << 32) | E1000_READ_REG(hw, kBuildInfoLow);
  if (raw == 0) return NAL_NOT_IMPLEMENTED;
  // Each field is kept bit-reversed within its width.
  const auto field = [raw](uint32_t first, uint32_t width) {
    // For BuildKind, raw bits 5:2 holding 0011 turn into 1100, which is 12.
    return NalReverseBits((raw >> first) & ((1ull << width) - 1), width);
  };
  // Decoding goes into a local copy, so a refused BuildKind leaves the caller's structure
  // untouched.
  NAL_I8254X_FIRMWARE_BUILD_INFO info;
  memset(&info, 0, sizeof(info));
  info.Raw = raw;
  info.Field0 = static_cast<uint8_t>(field(0, 2));
  info.BuildKind = static_cast<uint8_t>(field(2, 4));
  info.Field2 = static_cast<uint8_t>(field(6, 6));
  info.Field3 = static_cast<uint16_t>(field(12, 10));
  // The split is made after the reversal: 0x1234 gives Field4High 0x123 and Field4Low 0x4.
  const uint64_t wide = field(22, 14);
  info.Field4High = static_cast<uint16_t>(wide >> 4);
  info.Field4Low = static_cast<uint8_t>(wide & 0xF);
  // In both 7-bit fields bit 6 is the flag and the rest the value, so 0x45 gives value 5 and flag
  // 1.
  const uint64_t fifth = field(36, 7), sixth = field(43, 7);
  info.Field5 = static_cast<uint8_t>(fifth & 0x3F);
  info.Flag5 = static_cast<uint8_t>(fifth >> 6);
  info.Field6 = static_cast<uint8_t>(sixth & 0x3F);
  info.Flag6 = static_cast<uint8_t>(sixth >> 6);
  info.Field7 = static_cast<uint8_t>(field(50, 1));
  if (info.BuildKind < kBuildKindFirst || info.BuildKind > kBuildKindLast) return NAL_NOT_IMPLEMENTED;
  info.Valid = 1;
  memcpy(Info, &info, sizeof(info));
  return NAL_SUCCESS;
}

void _NalI8254xSetupFirmwareSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE type) {
  // The higher threshold is tested first; otherwise a type that meets both would get the I350
  // reader. Lower types get an empty slot.
  f->NalGetFirmwareVersion = type >= NAL_MAC_TYPE_I210   ? _NalI210GetFirmwareVersion
                             : type >= NAL_MAC_TYPE_I350 ? _NalI350GetFirmwareVersion
                                                         : nullptr;
  f->NalGetFirmwareBuildInfo = type >= NAL_MAC_TYPE_82575 ? NalGenericSlot(_NalI8254xGetFirmwareBuildInfo) : nullptr;
}
