// NAL module 0: what particular NVM words mean: the LAN port of a function,
// the MAC addresses the NVM keeps, the NVM and iNVM version texts, the ETrack
// identifier and the firmware sections' own checksums.
//
// Every word goes through the device API, so through the NVM access the
// EEPROM slots set up; the firmware checksums work on an image in memory or
// on the device.
#include <stdio.h>
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/naleeprom.h"

namespace {

constexpr NAL_DEBUG_MASK kNvmMask = NAL_DEBUG_NVM;
constexpr uint32_t kVersionTextSize = 64;
constexpr uint32_t kMacWords = 3;

constexpr uint32_t kWordCompatibility = 0x03;
constexpr uint32_t kWordVersionA = 0x08;
constexpr uint32_t kWordVersionB = 0x09;
constexpr uint32_t kWordPortSwap = 0x21;
constexpr uint16_t kPortSwapBit = 1u << 12;
constexpr uint16_t kNewVersionFormBit = 1u << 11;
constexpr uint32_t kWordPortMacTable = 0x37;
constexpr uint32_t kWordEtrackLow = 0x42;
constexpr uint32_t kWordEtrackHigh = 0x43;
constexpr uint32_t kWordFirmwareMode = 0x54;
constexpr uint16_t kFirmwareModeMask = 0x700;
constexpr uint16_t kFirmwareModeExtended = 0x200;
constexpr uint32_t kWordFirmwareHeader = 0x51;
// 82576: the alternate address sits behind the port's section pointer.
constexpr uint32_t kWordAltMacPointerPort0 = 0x56;
constexpr uint32_t kWordAltMacPointerPort1 = 0x59;
constexpr uint32_t kAltMacBehindPointer = 9;
// The LAN sections of the 82580 and later, one per port.
constexpr uint32_t kLanSections[] = {0x000, 0x080, 0x0C0, 0x100};
constexpr uint32_t kPortMacEntryWords = 3;

// The I210's flash-mode register: with bit 6 clear the MAC address lives in
// the flash's first bytes.
constexpr uint32_t kI210FlashModeRegister = 0x12010;
constexpr uint32_t kI210MacInNvmBit = 1u << 6;

// MAC-address kinds of the read and write slots.
constexpr uint32_t kMacPort = 0;
constexpr uint32_t kMacAlternate = 2;
constexpr uint32_t kMacPortTable = 6;

bool PointerUsable(uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

void WordsToMac(const uint16_t words[kMacWords], uint8_t *mac) {
  for (uint32_t i = 0; i < kMacWords; i++) {
    mac[2 * i] = static_cast<uint8_t>(words[i]);
    mac[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

void MacToWords(const uint8_t *mac, uint16_t words[kMacWords]) {
  for (uint32_t i = 0; i < kMacWords; i++) words[i] = static_cast<uint16_t>(mac[2 * i] | (mac[2 * i + 1] << 8));
}

// A read whose failure leaves 0, for the pointer words whose status the
// callers ignore.
uint16_t ReadOrZero(NAL_ADAPTER_HANDLE Handle, uint32_t word) {
  uint16_t value = 0;
  if (NalReadEeprom16(Handle, word, &value) != NAL_SUCCESS) return 0;
  return value;
}

// The first word of the alternate address of the types below 64; false for
// a type that keeps none.
bool AlternateMacWord(NAL_ADAPTER_HANDLE Handle, uint32_t *word) {
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  const uint32_t port = NalGetLanPort(Handle);
  switch (type) {
    case NAL_MAC_TYPE_82571:
    case NAL_MAC_TYPE_80003ES2LAN:
      *word = port == 1 ? 0x52 : 0x42;
      return true;
    case NAL_MAC_TYPE_82541:
      *word = 0x9B;
      return true;
    case NAL_MAC_TYPE_82571_2:
      *word = 0x80;
      return true;
    case NAL_MAC_TYPE_82576:
      *word = ReadOrZero(Handle, port == 1 ? kWordAltMacPointerPort1 : kWordAltMacPointerPort0) + kAltMacBehindPointer;
      return true;
    default:
      return false;
  }
}

// Three words from `first` on; the first failed read ends it.
NAL_STATUS ReadMacWords(NAL_ADAPTER_HANDLE Handle, uint32_t first, uint8_t *mac) {
  uint16_t words[kMacWords] = {};
  for (uint32_t i = 0; i < kMacWords; i++) {
    const NAL_STATUS status = NalReadEeprom16(Handle, first + i, &words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  WordsToMac(words, mac);
  return NAL_SUCCESS;
}

// Three words to `first` on. Every write is answered: a word the NVM did not
// take is a failed write, whichever of the three it is.
NAL_STATUS WriteMacWords(NAL_ADAPTER_HANDLE Handle, uint32_t first, const uint8_t *mac) {
  uint16_t words[kMacWords];
  MacToWords(mac, words);
  NAL_STATUS result = NAL_SUCCESS;
  for (uint32_t i = 0; i < kMacWords; i++) {
    const NAL_STATUS status = NalWriteEeprom16(Handle, first + i, words[i]);
    if (result == NAL_SUCCESS) result = status;
  }
  return result;
}

uint32_t PortMacEntry(uint32_t index) { return kPortMacEntryWords * (index & 3); }

}  // namespace

uint32_t _NalI8254xGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_MAC_TYPE type = adapter->MacType;
  uint32_t port = 0;
  if (type >= NAL_MAC_TYPE_82580) {
    uint32_t status = 0;
    NalReadMacRegister32(Handle, E1000_STATUS, &status);
    port = (status & E1000_STATUS_FUNC_MASK) >> E1000_STATUS_FUNC_SHIFT;
  } else if (type >= NAL_MAC_TYPE_ICH_PCH_4 && type <= NAL_MAC_TYPE_ICH_PCH_10) {
    return 0;
  } else {
    port = NalLocationFunction(adapter->Location.Address);
  }
  if (type == NAL_MAC_TYPE_82571 || type >= NAL_MAC_TYPE_82575) {
    // Two-port boards may wire their ports crossed; the NVM says so.
    const uint16_t word = ReadOrZero(Handle, kWordPortSwap);
    if ((word & kPortSwapBit) && type < NAL_MAC_TYPE_82580) port = port == 0 ? 1 : 0;
  }
  return port;
}

NAL_STATUS _NalI8254xReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  NAL_STATUS status;
  if (Type == kMacPort) {
    status = ReadMacWords(Handle, 0, MacAddress);
  } else if (Type == kMacPortTable) {
    status = ReadMacWords(Handle, ReadOrZero(Handle, kWordPortMacTable), MacAddress);
  } else if (Type == kMacAlternate) {
    uint32_t first = 0;
    if (!AlternateMacWord(Handle, &first)) return NAL_INVALID_PARAMETER;
    return ReadMacWords(Handle, first, MacAddress);
  } else {
    return NAL_INVALID_PARAMETER;
  }
  // The NVM keeps port 0's address; the second port's differs in its last bit.
  if (status == NAL_SUCCESS && NalGetLanPort(Handle) == 1) MacAddress[5] ^= 1;
  return status;
}

NAL_STATUS _NalI8254xWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  uint8_t stored[6];
  memcpy(stored, MacAddress, sizeof stored);
  if (Type == kMacPort) {
    if (NalGetLanPort(Handle) == 1) stored[5] ^= 1;
    return WriteMacWords(Handle, 0, stored);
  }
  uint32_t first = 0;
  if (Type != kMacAlternate || !AlternateMacWord(Handle, &first)) return NAL_FEATURE_NOT_SUPPORTED;
  return WriteMacWords(Handle, first, stored);
}

NAL_STATUS _Nal82580ReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  const uint32_t port = NalGetLanPort(Handle) & 3;
  if (Type == kMacPort) return ReadMacWords(Handle, kLanSections[port], MacAddress);
  if (Type == kMacPortTable)
    return ReadMacWords(Handle, ReadOrZero(Handle, kWordPortMacTable) + PortMacEntry(port), MacAddress);
  return NAL_FEATURE_NOT_SUPPORTED;
}

NAL_STATUS _Nal82580WriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  if (Type != kMacPort) return NAL_FEATURE_NOT_SUPPORTED;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_MAC_TYPE type = adapter->MacType;
  if (type == NAL_MAC_TYPE_I210) {
    uint32_t mode = 0;
    if (NalReadMacRegister32(Handle, kI210FlashModeRegister, &mode) == NAL_SUCCESS && !(mode & kI210MacInNvmBit)) {
      // The address would go into the flash's first bytes, and a flash byte
      // written without an erase can only lose bits: refused.
      NalDebugPrint(kNvmMask, "MAC address write refused: it belongs in flash bytes that are not erased first\n");
      return NAL_FEATURE_NOT_SUPPORTED;
    }
  }
  const NAL_STATUS status = WriteMacWords(Handle, kLanSections[NalGetLanPort(Handle) & 3], MacAddress);
  if (type < NAL_MAC_TYPE_I350) return status;
  // The per-port table keeps a second copy, indexed by the PCI function.
  const uint16_t table = ReadOrZero(Handle, kWordPortMacTable);
  if (PointerUsable(table) && status == NAL_SUCCESS)
    WriteMacWords(Handle, table + PortMacEntry(NalLocationFunction(adapter->Location.Address)), MacAddress);
  return status;
}

NAL_STATUS _NalI8254xGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text) {
  if (!NAL_IS_HANDLE_VALID(Handle) || !Text) return NAL_INVALID_PARAMETER;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t compatibility = 0, a = 0, b = 0, version = 0;
  const uint32_t words[] = {kWordCompatibility, kWordVersionA, kWordVersionB, NVM_VERSION};
  uint16_t *values[] = {&compatibility, &a, &b, &version};
  for (uint32_t i = 0; i < 4; i++) {
    const NAL_STATUS status = NalReadEeprom16(Handle, words[i], values[i]);
    if (status != NAL_SUCCESS) return status;
  }
  if (type >= NAL_MAC_TYPE_I350) {
    if (version == 0xFFFF) return NAL_NOT_IMPLEMENTED;
    snprintf(Text, kVersionTextSize, "%x.%x", version >> 12, version & 0xFF);
    return NAL_SUCCESS;
  }
  if (type < NAL_MAC_TYPE_82541) return NAL_NOT_IMPLEMENTED;
  if (type < NAL_MAC_TYPE_ICH_PCH_1 && !(compatibility & kNewVersionFormBit)) {
    snprintf(Text, kVersionTextSize, "%04x%04x", a, b);
    return NAL_SUCCESS;
  }
  if (type < NAL_MAC_TYPE_ICH_PCH_1 && !(a == 0xFFFF && b == 0xFFFF)) {
    snprintf(Text, kVersionTextSize, "%d.%d.%d", a >> 12, (a >> 4) & 0xFF, a & 0xF);
    return NAL_SUCCESS;
  }
  if (version == 0xFFFF) return NAL_NOT_IMPLEMENTED;
  snprintf(Text, kVersionTextSize, "%d.%d", (version >> 12) & 7, (version >> 4) & 0xFF);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI210GetInvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text) {
  if (!NAL_IS_HANDLE_VALID(Handle) || !Text) return NAL_INVALID_PARAMETER;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  e1000_fw_version version = {};
  const int32_t ret = e1000_read_invm_version(hw, &version);
  if (ret != E1000_SUCCESS) return static_cast<NAL_STATUS>(ret);
  snprintf(Text, kVersionTextSize, "%d%d.%d-%d", version.invm_major >> 4, version.invm_major & 0xF, version.invm_minor,
           version.invm_img_type);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!ETrackId) return NAL_INVALID_PARAMETER;
  e1000_fw_version version = {};
  e1000_get_fw_version(_NalI8254xGetHw(Handle), &version);
  *ETrackId = version.etrack_id;
  return NAL_SUCCESS;
}

// The high half goes in only after the low half did; a half the NVM did not
// take is reported.
NAL_STATUS _NalI8254xWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NalWriteEeprom16(Handle, kWordEtrackLow, static_cast<uint16_t>(ETrackId));
  if (status == NAL_SUCCESS) status = NalWriteEeprom16(Handle, kWordEtrackHigh, static_cast<uint16_t>(ETrackId >> 16));
  if (status != NAL_SUCCESS) NalDebugPrint(kNvmMask, "ETrack 0x%08x not written: 0x%08x\n", ETrackId, status);
  return status;
}

// ---- firmware-section checksums --------------------------------------------------------

namespace {

// An update rewrites only a block whose CRC does not verify: every word
// written to a serial EEPROM costs a write cycle.
NAL_STATUS Crc(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint32_t PointerWord, uint8_t Update) {
  const NAL_STATUS verified = _NalGenericVerifyOrUpdateManageabilityCrc(Handle, Image, Size, PointerWord, 0);
  if (Update != NAL_CHECKSUM_UPDATE || verified != NAL_MNG_CHECKSUM_CALCULATION_FAILED2) return verified;
  return _NalGenericVerifyOrUpdateManageabilityCrc(Handle, Image, Size, PointerWord, Update);
}

NAL_STATUS CrcWord(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint32_t PointerWord, uint8_t Update) {
  const NAL_STATUS verified = _NalGenericVerifyOrUpdateManageabilityCrcWord(Handle, Image, Size, PointerWord, 0);
  if (Update != NAL_CHECKSUM_UPDATE || verified != NAL_MNG_CHECKSUM_CALCULATION_FAILED2) return verified;
  return _NalGenericVerifyOrUpdateManageabilityCrcWord(Handle, Image, Size, PointerWord, Update);
}

NAL_STATUS ReadWord(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t Size, uint32_t Word, uint16_t *Value) {
  return _NalGenericReadEeprom16(Handle, Word, Image, Size, Value);
}

}  // namespace

NAL_STATUS _Nal82575UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update) {
  uint16_t mode = 0;
  NAL_STATUS status = ReadWord(Handle, Image, Size, kWordFirmwareMode, &mode);
  if (status != NAL_SUCCESS) return status;
  const bool extended = (mode & kFirmwareModeMask) == kFirmwareModeExtended;
  if (!extended) {
    uint16_t asf = 0;
    status = ReadWord(Handle, Image, Size, 0x56, &asf);
    if (status != NAL_SUCCESS) return status;
    if (asf != 0) {
      const uint16_t crcWord = static_cast<uint16_t>(asf + 0xB7);
      status = _NalGenericVerifyOrUpdateAsf1Crc(Handle, Image, Size, crcWord, 2u * asf, 0);
      if (status == NAL_ASF1_CRC_INVALID && Update == NAL_CHECKSUM_UPDATE)
        status = _NalGenericVerifyOrUpdateAsf1Crc(Handle, Image, Size, crcWord, 2u * asf, Update);
      if (status != NAL_SUCCESS) return status;
    }
  }
  static constexpr uint32_t kBasic[] = {0x50, 0x57};
  for (uint32_t pointer : kBasic) {
    status = Crc(Handle, Image, Size, pointer, Update);
    if (status != NAL_SUCCESS) return status;
  }
  if (extended) {
    static constexpr uint32_t kExtended[] = {0x56, 0x58, 0x59, 0x5B};
    for (uint32_t pointer : kExtended) {
      status = Crc(Handle, Image, Size, pointer, Update);
      if (status != NAL_SUCCESS) return status;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS _Nal82580UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update) {
  uint16_t mode = 0;
  NAL_STATUS status = ReadWord(Handle, Image, Size, kWordFirmwareMode, &mode);
  if (status != NAL_SUCCESS) return status;
  if ((mode & kFirmwareModeMask) != kFirmwareModeExtended) return NAL_SUCCESS;
  // The shared block, then one per LAN section (section base + 0x11).
  static constexpr uint32_t kPointers[] = {0x57, 0x11, 0x91, 0xD1, 0x111};
  for (uint32_t pointer : kPointers) {
    status = CrcWord(Handle, Image, Size, pointer, Update);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

// Each block is checked (or rewritten) even after one fails; the last
// failure is the answer. A blank pointer to the optional block at P + 7 and
// to the CRC-word block at P + 15 is no failure.
NAL_STATUS _NalI350UpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size, uint8_t Update) {
  uint16_t p = 0;
  if (ReadWord(Handle, Image, Size, kWordFirmwareHeader, &p) != NAL_SUCCESS || p == 0xFFFF) return NAL_SUCCESS;
  NAL_STATUS result = NAL_SUCCESS;
  NAL_STATUS status = Crc(Handle, Image, Size, p + 3u, Update);
  if (status != NAL_SUCCESS) result = status;
  status = Crc(Handle, Image, Size, p + 7u, Update);
  if (status != NAL_SUCCESS && status != NAL_EEPROM_READ_FAILED) result = status;
  status = Crc(Handle, Image, Size, p + 11u, Update);
  if (status != NAL_SUCCESS) result = status;
  for (uint32_t i = 0; i < 3; i++) {
    uint16_t q = 0;
    status = ReadWord(Handle, Image, Size, p + 12u, &q);
    if (status != NAL_SUCCESS) {
      result = status;
      break;
    }
    if (q == 0xFFFF) break;
    status = Crc(Handle, Image, Size, q + i, Update);
    if (status != NAL_SUCCESS) {
      result = status;
      break;
    }
  }
  status = CrcWord(Handle, Image, Size, p + 15u, Update);
  if (status != NAL_SUCCESS && status != NAL_EEPROM_READ_FAILED) result = status;
  uint16_t q3 = 0, mode = 0;
  status = ReadWord(Handle, Image, Size, p + 3u, &q3);
  if (status == NAL_SUCCESS) status = ReadWord(Handle, Image, Size, q3 + 1u, &mode);
  if (status != NAL_SUCCESS) return status;
  if ((mode & kFirmwareModeMask) != kFirmwareModeExtended) return result;
  static constexpr uint32_t kExtended[] = {6, 5, 8, 13, 14};
  for (uint32_t offset : kExtended) {
    status = Crc(Handle, Image, Size, p + offset, Update);
    if (status != NAL_SUCCESS) result = status;
  }
  return result;
}

NAL_STATUS _NalI8254xUpdateFirmwareChecksums(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t Size,
                                             uint8_t Update) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  switch (_NalHandleToStructurePointer(Handle)->MacType) {
    case NAL_MAC_TYPE_82540:
    case NAL_MAC_TYPE_82540_2:
      return _NalGenericVerifyOrUpdateAsf1Crc(Handle, Image, Size, 0xF7, 0x80, Update);
    case NAL_MAC_TYPE_82575:
    case NAL_MAC_TYPE_82576:
    case NAL_MAC_TYPE_82576_VF:
      return _Nal82575UpdateFirmwareChecksums(Handle, Image, Size, Update);
    case NAL_MAC_TYPE_82580:
      return _Nal82580UpdateFirmwareChecksums(Handle, Image, Size, Update);
    case NAL_MAC_TYPE_I350:
    case NAL_MAC_TYPE_I354:
    case NAL_MAC_TYPE_I210:
    case NAL_MAC_TYPE_I225:
      return _NalI350UpdateFirmwareChecksums(Handle, Image, Size, Update);
    default:
      // The older types' routines are never reached: this module does not
      // open them.
      return NAL_SUCCESS;
  }
}
