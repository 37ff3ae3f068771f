// NAL module 3: the MAC addresses the NVM holds (LAN, SAN, alternate and the
// per-port table), the LAN port of a function, the NVM version text, the
// ETrack ID and which NVM words a whole-image write must leave alone.
#include <stdio.h>
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/naleeprom.h"
#include "src/efi2/nalos.h"

namespace {

// A MAC address is six bytes, so it fills three 16-bit words; buffer sizes, block strides and loop
// bounds below derive from this.
constexpr uint32_t kMacWords = 3;
constexpr uint32_t kLanPointers[] = {IXGBE_LAN0_PTR, IXGBE_LAN1_PTR};
constexpr uint32_t kWordLanFunctionSelectX550 = 0x01;
constexpr uint16_t kLanFunctionSelectX550 = 0x8000;
constexpr uint32_t kGeneralBlockSelectWord = 5;  // word 0x06's block + 5
constexpr uint16_t kLanFunctionSelect = 0x0008;
constexpr uint16_t kLanFunctionSelect82598 = 0x0400;
constexpr uint32_t kAlternateOffset = 0x11;               // 82599 and X540: block + 0x11
constexpr uint32_t kAlternateOffsetX550 = 4;              // X550 family: block + 4
// With three words to each address, function 0 uses words 1 to 3 of the block and the other
// function words 4 to 6, leaving word 0 untouched.
constexpr uint32_t kSanFunction0 = 1, kSanFunction1 = 4;  // words after word 0x27's block
constexpr uint32_t kPortTableMinImageWords = 56;
constexpr uint32_t kWordNvmVersion82599 = 0x29, kWordNvmRelease82599 = 0x2A;
constexpr uint32_t kWordNvmVersionX540 = 0x18;
constexpr uint32_t kWordEtrackLow = 0x2D, kWordEtrackHigh = 0x2E;
constexpr uint32_t kFirstProtectedWord = 0x03, kLastProtectedWord = 0x0F, kProtectedPbaWord = 0x2B;
// Callers of _NalIxgbeGetNvmVersionString must pass a buffer of at least this size, since the
// function receives no length to check.
constexpr uint32_t kNvmVersionTextBytes = 64;

uint32_t PciFunction(NAL_ADAPTER_HANDLE Handle) {
  // Bits 13 to 15 of the address hold the function number: 0x2000 gives 1, 0x6000 gives 3.
  return (_NalHandleToStructurePointer(Handle)->Location.Address >> 13) & 0x7;
}

// Zero and 0xFFFF, the value of erased flash, both mean that the pointer was never set. Following
// one would address unrelated words.
bool IsPointer(uint16_t value) { return value != 0 && value != 0xFFFF; }

// Whether a pointer word names a block both in the image and on the device;
// *device receives the device's.
bool BothBlocks(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords, uint32_t pointerWord,
                uint16_t *device) {
  // The range test must come first, because a short image may not contain the pointer word at all.
  // A failed device read also gives false, so callers skip the block instead of failing. Only the
  // pointers are judged here; CopyBlockWords checks where each word lands.
  if (pointerWord >= ImageWords || !IsPointer(Image[pointerWord])) return false;
  return NalReadEeprom16(Handle, pointerWord, device) == NAL_SUCCESS && IsPointer(*device);
}

// Words `first` to `first + count - 1` of the device's block go to the same
// places of the image's block; a place past the image's end is skipped.
NAL_STATUS CopyBlockWords(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords, uint32_t pointerWord,
                          uint16_t device, uint32_t first, uint32_t count) {
  // The two blocks may start at different places, so only the offset i is shared. With the image's
  // block at 0x200, the device's at 0x180, first 1 and count 3, device words 0x181 to 0x183 go to
  // image words 0x201 to 0x203. The caller must have checked pointerWord against ImageWords, as
  // BothBlocks does.
  for (uint32_t i = first; i < first + count; i++) {
    const uint32_t at = (uint32_t)Image[pointerWord] + i;
    if (at >= ImageWords) continue;
    // Reading into a local keeps the image word unchanged when the read fails; words copied before
    // the failure stay in the image.
    uint16_t word = 0;
    const NAL_STATUS status = NalReadEeprom16(Handle, (uint32_t)device + i, &word);
    if (status != NAL_SUCCESS) return status;
    Image[at] = word;
  }
  return NAL_SUCCESS;
}

// Byte i of a MAC address sits in word i / 2, low byte first.
void WordsFromAddress(const uint8_t *mac, uint16_t *words) {
  // For the address 00:1B:21:AA:BB:CC the words are 0x1B00, 0xAA21 and 0xCCBB.
  for (uint32_t i = 0; i < kMacWords; i++) words[i] = (uint16_t)(mac[2 * i] | (mac[2 * i + 1] << 8));
}
// Inverse of WordsFromAddress: 0x1B00 gives back the bytes 00, 1B.
void AddressFromWords(const uint16_t *words, uint8_t *mac) {
  for (uint32_t i = 0; i < kMacWords; i++) {
    mac[2 * i] = (uint8_t)(words[i] & 0xFF);
    mac[2 * i + 1] = (uint8_t)(words[i] >> 8);
  }
}

// The X550 keeps the alternate address's words in the order +1, +2, +0.
uint32_t AlternateWord(NAL_MAC_TYPE type, uint32_t i) {
  // Indexed by the address's word: bytes 0-1 live at +3, bytes 2-3 at +0 and bytes 4-5 at +1.
  // Place +2 is neither read nor written, which is why the X550 family needs a reach of four words
  // for a three-word address.
  static constexpr uint32_t kX550Order[kMacWords] = {3, 0, 1};
  return _NalIxgbeIsX550Family(type) ? kX550Order[i] : i;
}

NAL_STATUS ReadWords(NAL_ADAPTER_HANDLE Handle, uint32_t at, uint16_t *words, uint32_t count) {
  // Stops at the first failure with the array partly filled, so callers convert the words to bytes
  // only after success.
  for (uint32_t i = 0; i < count; i++) {
    NAL_STATUS status = NalReadEeprom16(Handle, at + i, &words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS WriteWords(NAL_ADAPTER_HANDLE Handle, uint32_t at, const uint16_t *words, uint32_t count) {
  // Nothing is rolled back: when the second word fails, the first already holds its new value.
  for (uint32_t i = 0; i < count; i++) {
    NAL_STATUS status = NalWriteEeprom16(Handle, at + i, words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

// The word a pointer word names, or NAL_EEPROM_READ_FAILED when it names no
// place.
NAL_STATUS PointedWord(NAL_ADAPTER_HANDLE Handle, uint32_t pointerWord, uint16_t *pointer) {
  // *pointer is filled even when its value is rejected, so it may be used only after NAL_SUCCESS.
  NAL_STATUS status = NalReadEeprom16(Handle, pointerWord, pointer);
  if (status != NAL_SUCCESS) return status;
  return IsPointer(*pointer) ? NAL_SUCCESS : NAL_EEPROM_READ_FAILED;
}

// The port-table entry of a LAN write: the port, or with the function
// select set the other port of the pair.
uint32_t PortTableIndex(NAL_ADAPTER_HANDLE Handle) {
  // _NalIxgbeGetLanPort has already swapped the ports when the select bit is set, and this swaps
  // them back. Function 0 with the bit set gives port 1 and then entry 0, the entry that the
  // port-table read picks by PCI function.
  const uint32_t port = _NalIxgbeGetLanPort(Handle);
  if (!_NalIxgbeIsLanFunctionSelectSet(Handle, nullptr, 0)) return port;
  return port == 1 ? 0 : 1;
}

}  // namespace

// A null Image asks for the device's own NVM. Failed reads and a missing general block come back
// as false, so a caller cannot tell them from a clear bit.
bool _NalIxgbeIsLanFunctionSelectSet(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords) {
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t word = 0;
  // The X550 family holds the bit directly in a fixed word; the other types reach theirs through
  // the general block's pointer.
  if (_NalIxgbeIsX550Family(type)) {
    if (_NalGenericReadEeprom16(Handle, kWordLanFunctionSelectX550, Image, ImageWords, &word) != NAL_SUCCESS)
      return false;
    return (word & kLanFunctionSelectX550) != 0;
  }
  uint16_t block = 0;
  if (_NalGenericReadEeprom16(Handle, IXGBE_PCIE_GENERAL_PTR, Image, ImageWords, &block) != NAL_SUCCESS ||
      !IsPointer(block))
    return false;
  if (_NalGenericReadEeprom16(Handle, (uint32_t)block + kGeneralBlockSelectWord, Image, ImageWords, &word) !=
      NAL_SUCCESS)
    return false;
  // The 82598 has its select bit at another position in the same word, so the type must be known
  // before the test.
  const uint16_t bit = type == NAL_MAC_TYPE_IXGBE_82598 ? kLanFunctionSelect82598 : kLanFunctionSelect;
  return (word & bit) != 0;
}

uint32_t _NalIxgbeGetLanPort(NAL_ADAPTER_HANDLE Handle) {
  // Zero is also a valid port, so an invalid handle looks like port 0 to the caller.
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0;
  const uint32_t function = PciFunction(Handle);
  const uint16_t device = _NalHandleToStructurePointer(Handle)->DeviceId;
  const bool select = _NalIxgbeIsLanFunctionSelectSet(Handle, nullptr, 0);
  // On other boards the select bit exchanges the pair: function 0 becomes port 1 and function 1
  // becomes port 0. With the bit clear, the port is the function number.
  if (device != 0x10C7 && device != 0x10C8) {
    if (!select) return function;
    return function == 0 ? 1 : 0;
  }
  // The two 82598 boards whose general block says which function is port 0.
  uint16_t block = 0, word = 0;
  if (NalReadEeprom16(Handle, IXGBE_PCIE_GENERAL_PTR, &block) != NAL_SUCCESS ||
      NalReadEeprom16(Handle, (uint32_t)block + kGeneralBlockSelectWord, &word) != NAL_SUCCESS)
    return function;
  if (select || !(word & kLanFunctionSelect82598)) return function;
  return (function == 0 && !(word & 0x1)) ? 1 : function;
}

NAL_STATUS _NalIxgbeGetAlternateMacAddressOffset(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                                 uint32_t *Offset) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Offset) return NAL_INVALID_PARAMETER;
  if (Image && ImageWords < 6) return NAL_CONFIGURATION_FAILED;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint32_t added = 0;
  // The 82598 falls through to NAL_FEATURE_NOT_SUPPORTED, as no alternate address place is defined
  // for it here.
  if (type == NAL_MAC_TYPE_IXGBE_82599 || type == NAL_MAC_TYPE_IXGBE_X540)
    added = kAlternateOffset;
  else if (_NalIxgbeIsX550Family(type))
    added = kAlternateOffsetX550;
  else
    return NAL_FEATURE_NOT_SUPPORTED;
  uint16_t block = 0;
  NAL_STATUS status = _NalGenericReadEeprom16(Handle, IXGBE_PCIE_GENERAL_PTR, Image, ImageWords, &block);
  if (status != NAL_SUCCESS) return status;
  // The bound is the image's length when there is an image, otherwise the size the device reports.
  uint32_t size = ImageWords;
  if (!Image && (status = NalGetEepromSize(Handle, &size)) != NAL_SUCCESS) return status;
  // The place must hold every word of the address (the X550's reach +3).
  const uint32_t reach = _NalIxgbeIsX550Family(type) ? 4 : kMacWords;
  // On an 82599 with its block at 0x100 the address starts at 0x111 and needs a size of at least
  // 0x114. On an X550 it starts at 0x104 and needs 0x108. *Offset is written only after this check
  // passes.
  if (!IsPointer(block) || block + added + reach > size) return NAL_EEPROM_BAD_INDEX;
  *Offset = block + added;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadAlternateMacAddress(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t ImageWords,
                                            uint8_t *MacAddress) {
  uint32_t at = 0;
  NAL_STATUS status = _NalIxgbeGetAlternateMacAddressOffset(Handle, Image, ImageWords, &at);
  if (status != NAL_SUCCESS) return status;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t words[kMacWords];
  // All three words are gathered before any byte is converted, so MacAddress keeps its old content
  // on failure. The pointer itself is not checked here; it must name six writable bytes.
  for (uint32_t i = 0; i < kMacWords; i++) {
    status = _NalGenericReadEeprom16(Handle, at + AlternateWord(type, i), Image, ImageWords, &words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  AddressFromWords(words, MacAddress);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeWriteAlternateMacAddress(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords,
                                             const uint8_t *MacAddress) {
  uint32_t at = 0;
  NAL_STATUS status = _NalIxgbeGetAlternateMacAddressOffset(Handle, Image, ImageWords, &at);
  if (status != NAL_SUCCESS) return status;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t words[kMacWords];
  WordsFromAddress(MacAddress, words);
  // Uses the same AlternateWord mapping as the read, so an address written here reads back in the
  // same byte order. A failure midway leaves the earlier words written.
  for (uint32_t i = 0; i < kMacWords; i++) {
    status = _NalGenericWriteEeprom16(Handle, at + AlternateWord(type, i), Image, ImageWords, words[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadMacAddressFromEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  uint16_t words[kMacWords];
  uint16_t pointer = 0;
  NAL_STATUS status = NAL_SUCCESS;
  switch (Type) {
    case NAL_IXGBE_MAC_LAN: {
      const uint32_t pointerWord = _NalIxgbeGetLanPort(Handle) ? IXGBE_LAN1_PTR : IXGBE_LAN0_PTR;
      if ((status = PointedWord(Handle, pointerWord, &pointer)) != NAL_SUCCESS) return status;
      // The address starts one word into the LAN block; the write and the image copy skip that
      // first word too.
      if ((status = ReadWords(Handle, (uint32_t)pointer + 1, words, kMacWords)) != NAL_SUCCESS) return status;
      AddressFromWords(words, MacAddress);
      return NAL_SUCCESS;
    }
    case NAL_IXGBE_MAC_SAN:
      // Whatever error the shared ixgbe code returns, the caller sees only
      // NAL_FEATURE_NOT_SUPPORTED.
      return ixgbe_get_san_mac_addr(_NalIxgbeGetHw(Handle), MacAddress) == IXGBE_SUCCESS ? NAL_SUCCESS
                                                                                         : NAL_FEATURE_NOT_SUPPORTED;
    case NAL_IXGBE_MAC_ALTERNATE:
      return _NalIxgbeReadAlternateMacAddress(Handle, nullptr, 0, MacAddress);
    case NAL_IXGBE_MAC_PORT_TABLE: {
      if ((status = PointedWord(Handle, IXGBE_PORT_TABLE_PTR, &pointer)) != NAL_SUCCESS) return status;
      // Entries are three words apart: function 0 reads at the table's start, any higher function
      // at +3.
      const uint32_t at = (uint32_t)pointer + (PciFunction(Handle) >= 1 ? kMacWords : 0);
      if ((status = ReadWords(Handle, at, words, kMacWords)) != NAL_SUCCESS) return status;
      AddressFromWords(words, MacAddress);
      return NAL_SUCCESS;
    }
    default:
      return NAL_FEATURE_NOT_SUPPORTED;
  }
}

NAL_STATUS _NalIxgbeReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Buffer, uint32_t Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The type is judged before the buffer, so an unsupported type gives NAL_FEATURE_NOT_SUPPORTED
  // even with a null buffer.
  if (Type != NAL_IXGBE_MAC_ALTERNATE) return NAL_FEATURE_NOT_SUPPORTED;
  if (!Buffer || Size < 2 * kMacWords) return NAL_INVALID_PARAMETER;
  return _NalIxgbeReadMacAddressFromEeprom(Handle, Type, Buffer);
}

NAL_STATUS _NalIxgbeWriteMacAddressToEeprom(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *MacAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t words[kMacWords];
  WordsFromAddress(MacAddress, words);
  uint16_t pointer = 0;
  NAL_STATUS status = NAL_SUCCESS;
  switch (Type) {
    // A LAN address can be held in up to three places, written in turn: the port's LAN block, the
    // alternate address and the port table. A failure returns at once, leaving the later places
    // with their old address.
    case NAL_IXGBE_MAC_LAN: {
      const uint32_t port = _NalIxgbeGetLanPort(Handle);
      if ((status = PointedWord(Handle, port ? IXGBE_LAN1_PTR : IXGBE_LAN0_PTR, &pointer)) != NAL_SUCCESS)
        return status;
      if ((status = WriteWords(Handle, (uint32_t)pointer + 1, words, kMacWords)) != NAL_SUCCESS) return status;
      // Only port 0 of an 82599 also updates the alternate address here.
      if (type == NAL_MAC_TYPE_IXGBE_82599 && port == 0 &&
          (status = _NalIxgbeWriteAlternateMacAddress(Handle, nullptr, 0, MacAddress)) != NAL_SUCCESS)
        return status;
      // The range test relies on the order of the NAL_MAC_TYPE values. A device without a port
      // table is no error, and the write then ends in success.
      if (type >= NAL_MAC_TYPE_IXGBE_82599 && type <= NAL_MAC_TYPE_IXGBE_X550EM_A &&
          PointedWord(Handle, IXGBE_PORT_TABLE_PTR, &pointer) == NAL_SUCCESS)
        return WriteWords(Handle, (uint32_t)pointer + kMacWords * PortTableIndex(Handle), words, kMacWords);
      return NAL_SUCCESS;
    }
    case NAL_IXGBE_MAC_SAN:
      if (ixgbe_set_san_mac_addr(_NalIxgbeGetHw(Handle), (uint8_t *)MacAddress) != IXGBE_SUCCESS)
        return NAL_FEATURE_NOT_SUPPORTED;
      // The shared code has already stored the address by now. This second copy is made only if
      // the device has the alternate SAN block, so a missing one still counts as success.
      if (PointedWord(Handle, IXGBE_ALT_SAN_MAC_ADDR_BLK_PTR, &pointer) != NAL_SUCCESS) return NAL_SUCCESS;
      return WriteWords(Handle, (uint32_t)pointer + (PciFunction(Handle) ? kSanFunction1 : kSanFunction0), words,
                        kMacWords);
    case NAL_IXGBE_MAC_ALTERNATE:
      return _NalIxgbeWriteAlternateMacAddress(Handle, nullptr, 0, MacAddress);
    default:
      return NAL_FEATURE_NOT_SUPPORTED;
  }
}

NAL_STATUS _NalIxgbeGetNvmVersionString(NAL_ADAPTER_HANDLE Handle, char *Text) {
  if (!NAL_IS_HANDLE_VALID(Handle) || !Text) return NAL_INVALID_PARAMETER;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  uint16_t first = 0, second = 0;
  NAL_STATUS status = NAL_SUCCESS;
  if (!_NalIxgbeIsX540OrLater(type)) {
    if ((status = NalReadEeprom16(Handle, kWordNvmVersion82599, &first)) != NAL_SUCCESS) return status;
    if ((status = NalReadEeprom16(Handle, kWordNvmRelease82599, &second)) != NAL_SUCCESS) return status;
    // Words 0x1234 and 0x0005 print as "1234.0005".
    snprintf(Text, kNvmVersionTextBytes, "%04x.%04x", first, second);
    return NAL_SUCCESS;
  }
  if ((status = NalReadEeprom16(Handle, kWordNvmVersionX540, &first)) != NAL_SUCCESS) return status;
  // The X540 splits one word into three fields, so 0x1234 prints as "1.23.4". Later types print
  // the top digit and the low byte, so 0x1034 prints as "1.34".
  if (type == NAL_MAC_TYPE_IXGBE_X540)
    snprintf(Text, kNvmVersionTextBytes, "%.1x.%02x.%.1x", first >> 12, (first >> 4) & 0xFF, first & 0xF);
  else
    snprintf(Text, kNvmVersionTextBytes, "%.1x.%02x", first >> 12, first & 0xFF);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeReadETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t *ETrackId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!ETrackId) return NAL_INVALID_PARAMETER;
  ixgbe_nvm_version version;
  // Cleared first so that a field the call leaves unset reads as zero instead of stack content.
  memset(&version, 0, sizeof(version));
  ixgbe_get_nvm_version(_NalIxgbeGetHw(Handle), &version);
  *ETrackId = version.etk_id;
  return NAL_SUCCESS;
}

// A half that does not reach the NVM is reported: the ID would otherwise
// be taken for written.
NAL_STATUS _NalIxgbeWriteETrackId(NAL_ADAPTER_HANDLE Handle, uint32_t ETrackId) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The ID 0x800012AB puts 0x12AB in word 0x2D and 0x8000 in word 0x2E. If the second write fails,
  // the NVM holds the new low half beside the old high half.
  NAL_STATUS status = NalWriteEeprom16(Handle, kWordEtrackLow, (uint16_t)(ETrackId & 0xFFFF));
  if (status != NAL_SUCCESS) return status;
  return NalWriteEeprom16(Handle, kWordEtrackHigh, (uint16_t)(ETrackId >> 16));
}

bool _NalIxgbeIsEepromWordProtected(NAL_ADAPTER_HANDLE Handle, uint32_t Word) {
  (void)Handle;
  // Both ends of the range count: 0x03 and 0x0F are protected, 0x02 and 0x10 are not. The answer
  // is the same for every adapter, as the handle is ignored.
  return (Word >= kFirstProtectedWord && Word <= kLastProtectedWord) || Word == kProtectedPbaWord;
}

uint32_t _NalIxgbeGetEepromAccessType(NAL_ADAPTER_HANDLE Handle) {
  (void)Handle;
  return NAL_IXGBE_EEPROM_ACCESS_TYPE;
}

// Prepares an image so that writing it keeps the device's own addresses. The device is only read;
// all changes go to Image, and an error return can leave it partly updated.
NAL_STATUS _NalIxgbeCopyDeviceAddressesToImage(NAL_ADAPTER_HANDLE Handle, uint16_t *Image, uint32_t ImageWords) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Image) return NAL_EEPROM_BAD_IMAGE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  const bool from82599 = type >= NAL_MAC_TYPE_IXGBE_82599 && type <= NAL_MAC_TYPE_IXGBE_X550EM_A;
  // The LAN addresses: the three words after each block's first word.
  for (uint32_t pointerWord : kLanPointers) {
    uint16_t device = 0;
    // A port whose block is missing on either side keeps what the image has, and the other port is
    // still handled.
    if (!BothBlocks(Handle, Image, ImageWords, pointerWord, &device)) continue;
    const NAL_STATUS status = CopyBlockWords(Handle, Image, ImageWords, pointerWord, device, 1, kMacWords);
    if (status != NAL_SUCCESS) return status;
  }
  // A port table the image brings would hand its own addresses to the
  // device: it is blanked.
  if (from82599 && ImageWords >= kPortTableMinImageWords && IsPointer(Image[IXGBE_PORT_TABLE_PTR])) {
    // Blanks both three-word entries, stopping at the image's end if the table is cut short.
    for (uint32_t i = 0; i < 2 * kMacWords && Image[IXGBE_PORT_TABLE_PTR] + i < ImageWords; i++)
      Image[Image[IXGBE_PORT_TABLE_PTR] + i] = 0xFFFF;
  }
  // The alternate address goes into the image in the layout it is read in.
  uint8_t alternate[2 * kMacWords];
  uint32_t at = 0;
  // Each side's offset is worked out from its own general block, so the address may move between
  // device and image. If the device has no readable alternate address or the image has no room for
  // one, this step is skipped and the copy goes on.
  if (from82599 && _NalIxgbeReadAlternateMacAddress(Handle, nullptr, 0, alternate) == NAL_SUCCESS &&
      _NalIxgbeGetAlternateMacAddressOffset(Handle, Image, ImageWords, &at) == NAL_SUCCESS)
    _NalIxgbeWriteAlternateMacAddress(Handle, Image, ImageWords, alternate);
  // The SAN block.
  uint16_t device = 0;
  // Unlike the LAN blocks, this one is copied from its first word, six words covering two
  // addresses.
  if (from82599 && BothBlocks(Handle, Image, ImageWords, IXGBE_SAN_MAC_ADDR_PTR, &device))
    return CopyBlockWords(Handle, Image, ImageWords, IXGBE_SAN_MAC_ADDR_PTR, device, 0, 2 * kMacWords);
  return NAL_SUCCESS;
}
