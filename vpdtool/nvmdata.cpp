// The NVM readers, at the places the NIC type rows name. Reads only: the one
// write here is the capability bit, and only when it is clear. Addresses that
// come from the NVM itself (pointers, TLV lengths) are checked before they
// are followed, since a blank or corrupt NVM must never steer a write.
#include "vpdtool/nvmdata.h"

#include <stdio.h>
#include <string.h>

#include "src/device_i.h"
#include "src/base/nalstatus.h"

namespace {

constexpr uint16_t BLANK_POINTER = 0xFFFF;

constexpr uint32_t E810_TLV_AREA_WORDS = 0x2F00;
constexpr uint16_t E810_TLV_MAC_BLOCK = 0x10F;
constexpr uint16_t E810_TLV_VPD = 0x2F;
constexpr uint32_t E810_TLV_LIMIT_AFTER_FIRST = 50;
constexpr uint32_t E810_MAC_ENTRY_WORDS = 4;  // one port's entry in the MAC block

// The TLV area is large; one run walks it once.
constinit uint16_t TlvArea[E810_TLV_AREA_WORDS];

// Where the readers note the words they read (none: no noting).
constinit NVM_WORD_MAP *ReadRecorder = nullptr;

// The status of the last failed NVM read of an address or of a word that
// leads to one, so that a missing address can be told from an unreadable one.
constinit NAL_STATUS LastMacReadFailure = NAL_SUCCESS;
// The status of the first failed read of a version word since the last take.
constinit NAL_STATUS LastVersionReadFailure = NAL_SUCCESS;

void PrintStatus(const char *format, NAL_STATUS status) {
  NAL_STATUS_TEXT_BUFFER buffer;
  printf(format, NalGetStatusText(status, &buffer));
}

// One MAC address: three words with one buffer read, then byte-swapped into
// the slot. A failed read leaves the slot as it was.
bool ReadMac(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint16_t *slot) {
  uint16_t words[MAC_WORDS] = {0, 0, 0};
  const NAL_STATUS status = ReadNvmWords(handle, firstWord, MAC_WORDS, words);
  if (status != NAL_SUCCESS) {
    LastMacReadFailure = status;
    return false;
  }
  SwapMacWords(words);
  memcpy(slot, words, sizeof(words));
  return true;
}

// A word read to find an address.
bool ReadWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t *value) {
  if (ReadRecorder != nullptr) NoteWords(ReadRecorder, offset, 1, NVM_WORDS_MAC_POINTER);
  const NAL_STATUS status = NalReadEeprom16(handle, offset, value);
  if (status != NAL_SUCCESS) LastMacReadFailure = status;
  return status == NAL_SUCCESS;
}

// The version words of the image: a word that cannot be read is never
// replaced by a default, so the first failed read's status is kept for the
// action to fail with (TakeVersionReadFailure).
bool ReadVersionWords(NAL_ADAPTER_HANDLE handle, const NVM_VERSION_WORDS &words, char *text) {
  uint16_t version = 0, high = 0, low = 0;
  NAL_STATUS failure = NalReadEeprom16(handle, words.EtrackLow, &low);
  NAL_STATUS status = NalReadEeprom16(handle, words.EtrackHigh, &high);
  if (status != NAL_SUCCESS) {
    PrintStatus("Read EEPROM version FAILED. Error : %s\n", status);
    if (failure == NAL_SUCCESS) failure = status;
  }
  status = NalReadEeprom16(handle, words.Version, &version);
  if (status != NAL_SUCCESS) {
    PrintStatus("Read EEPROM version FAILED. Error : %s\n", status);
    if (failure == NAL_SUCCESS) failure = status;
  }
  FormatNvmVersionText(version, high, low, text);
  if (failure != NAL_SUCCESS && LastVersionReadFailure == NAL_SUCCESS) LastVersionReadFailure = failure;
  return failure == NAL_SUCCESS;
}

// Reads the version words into a local buffer preset to "0", then hands the
// text to the caller (when it gave a buffer). A failed read has printed its
// message and left its status for TakeVersionReadFailure.
void ReadVersionInto(const NVM_VERSION_WORDS &words, NAL_ADAPTER_HANDLE handle, char *version) {
  if (version == nullptr) return;
  char text[NVM_VERSION_TEXT_SIZE] = {'0'};
  ReadVersionWords(handle, words, text);
  memcpy(version, text, sizeof(text));
}

// The LAN number of a slot (slot 0 holds LAN1).
uint16_t LanOfSlot(size_t slot) { return static_cast<uint16_t>(slot + 1); }

// Reads the address of `slot` unless an earlier one is already missing;
// answers the first missing LAN so far.
uint16_t ReadLan(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, MAC_SLOTS slots, size_t slot, uint16_t missing) {
  if (missing != NO_LAN_MISSING) return missing;
  if (ReadRecorder != nullptr) NoteWords(ReadRecorder, firstWord, MAC_WORDS, NVM_WORDS_MAC, LanOfSlot(slot));
  return ReadMac(handle, firstWord, slots[slot]) ? NO_LAN_MISSING : LanOfSlot(slot);
}

// Two addresses whose order an NVM bit decides (X540, 82599/X520): LAN1 at
// `whenSet` when the bit is set, else at `whenClear`; LAN2 at the other place.
uint16_t ReadOrderedPair(NAL_ADAPTER_HANDLE handle, uint32_t orderWord, uint16_t orderBit, uint32_t whenClear,
                         uint32_t whenSet, uint16_t portCount, MAC_SLOTS slots, size_t firstSlot) {
  uint16_t order = 0;
  if (!ReadWord(handle, orderWord, &order)) return LanOfSlot(firstSlot);
  bool set = (order & orderBit) != 0;
  uint16_t missing = ReadLan(handle, set ? whenSet : whenClear, slots, firstSlot, NO_LAN_MISSING);
  if (portCount >= 2) missing = ReadLan(handle, set ? whenClear : whenSet, slots, firstSlot + 1, missing);
  return missing;
}

// The X710-family MAC chain: P = the chain's pointer word, Q = word P+0x18,
// port i at P+Q+0x19+4i (16-bit arithmetic). A blank pointer means there is
// no chain.
uint16_t ReadMacChain(NAL_ADAPTER_HANDLE handle, uint32_t pointerWord, uint16_t count, MAC_SLOTS slots,
                      size_t firstSlot) {
  uint16_t p = 0, q = 0;
  if (count == 0) return NO_LAN_MISSING;
  if (!ReadWord(handle, pointerWord, &p) || p == BLANK_POINTER) return LanOfSlot(firstSlot);
  if (!ReadWord(handle, static_cast<uint16_t>(p + 0x18), &q) || q == BLANK_POINTER) return LanOfSlot(firstSlot);
  uint16_t base = static_cast<uint16_t>(p + q + 0x18);
  uint16_t missing = NO_LAN_MISSING;
  for (uint16_t port = 0; port < count && firstSlot + port < VPD_MAX_PORTS; port++)
    missing = ReadLan(handle, static_cast<uint16_t>(base + 1 + 4 * port), slots, firstSlot + port, missing);
  return missing;
}

uint16_t AtMost(uint16_t value, uint16_t limit) { return value < limit ? value : limit; }

// The slots from index `firstSlot` to the last.
uint16_t SlotsFrom(uint16_t firstSlot) {
  return firstSlot < VPD_MAX_PORTS ? static_cast<uint16_t>(VPD_MAX_PORTS - firstSlot) : 0;
}

const NIC_TYPE_ROW &RowOf(NIC_TYPE type) { return *FindNicTypeRow(type); }

uint16_t ReadNicDataAs(NIC_TYPE type, NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                       bool secondController) {
  return ReadNicDataOfRow(handle, RowOf(type), portCount, 0, 0, version, slots, secondController ? 2 : 0);
}

}  // namespace

NAL_STATUS TakeMacReadFailure(void) {
  const NAL_STATUS status = LastMacReadFailure;
  LastMacReadFailure = NAL_SUCCESS;
  return status;
}

NAL_STATUS TakeVersionReadFailure(void) {
  const NAL_STATUS status = LastVersionReadFailure;
  LastVersionReadFailure = NAL_SUCCESS;
  return status;
}

NAL_STATUS ReadEEpromBuffer(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, uint16_t *buffer) {
  for (uint32_t i = 0; i < count; i++) {
    NAL_STATUS status = NalReadEeprom16(handle, firstWord + i, &buffer[i]);
    if (status != NAL_SUCCESS) {
      printf("**** Error reading buffer in ReadEEpromBuffer(). \n");
      return status;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS WriteEEpromBuffer(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, const uint16_t *buffer) {
  for (uint32_t i = 0; i < count; i++) {
    NAL_STATUS status = NalWriteEeprom16(handle, firstWord + i, buffer[i]);
    if (status != NAL_SUCCESS) {
      // An EEPROM whose addresses cannot reach its size is refused before
      // any word is written: that is no failed write, and its cause alone
      // is said.
      if (status != NAL_EEPROM_REACH_8BIT_ADDRESSES && status != NAL_EEPROM_REACH_6BIT_ADDRESSES)
        printf("**** Error writing buffer. \n");
      return status;
    }
  }
  return NAL_SUCCESS;
}

NAL_STATUS ReadNvmWords(NAL_ADAPTER_HANDLE handle, uint32_t firstWord, uint32_t count, uint16_t *buffer) {
  NAL_STATUS status = NalReadEepromBuffer16(handle, firstWord, count, buffer);
  if (status == NAL_NOT_IMPLEMENTED) status = ReadEEpromBuffer(handle, firstWord, count, buffer);
  return status;
}

void RecordNvmReadsInto(NVM_WORD_MAP *map) { ReadRecorder = map; }

bool ReadNvmVersionText(NAL_ADAPTER_HANDLE handle, char *text) {
  return ReadVersionWords(handle, RowOf(NIC_TYPE_X540).Version, text);
}

bool Read82599NvmVersionText(NAL_ADAPTER_HANDLE handle, char *text) {
  return ReadVersionWords(handle, RowOf(NIC_TYPE_82599).Version, text);
}

bool Read1GNvmVersionText(NAL_ADAPTER_HANDLE handle, char *text) {
  return ReadVersionWords(handle, RowOf(NIC_TYPE_I350).Version, text);
}

uint16_t ReadX540NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController) {
  return ReadNicDataAs(NIC_TYPE_X540, handle, portCount, version, slots, secondController);
}

uint16_t ReadI350NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots) {
  return ReadNicDataAs(NIC_TYPE_I350, handle, portCount, version, slots, false);
}

uint16_t ReadX710NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController) {
  return ReadNicDataAs(NIC_TYPE_X710, handle, portCount, version, slots, secondController);
}

uint16_t ReadSecondControllerMacs(NAL_ADAPTER_HANDLE handle, uint16_t portCount, MAC_SLOTS slots) {
  return ReadNicDataAs(NIC_TYPE_X710, handle, portCount, nullptr, slots, true);
}

uint16_t ReadX550NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots,
                         bool secondController) {
  return ReadNicDataAs(NIC_TYPE_X550, handle, portCount, version, slots, secondController);
}

uint16_t Read82599NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots) {
  return ReadNicDataAs(NIC_TYPE_82599, handle, portCount, version, slots, false);
}

uint16_t ReadI210NicData(NAL_ADAPTER_HANDLE handle, uint16_t portCount, char *version, MAC_SLOTS slots) {
  return ReadNicDataAs(NIC_TYPE_I210, handle, portCount, version, slots, false);
}

uint16_t ReadE810NicData(NAL_ADAPTER_HANDLE handle, uint16_t macBlock, uint16_t macBlockWords, uint16_t portCount,
                         char *version, MAC_SLOTS slots) {
  return ReadNicDataOfRow(handle, RowOf(NIC_TYPE_E810), portCount, macBlock, macBlockWords, version, slots, 0);
}

uint16_t ReadNicDataOfType(NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint16_t portCount, uint16_t macBlock,
                           uint16_t macBlockWords, char *version, MAC_SLOTS slots) {
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  if (row == nullptr) return NO_LAN_MISSING;
  return ReadNicDataOfRow(handle, *row, portCount, macBlock, macBlockWords, version, slots, 0);
}

uint16_t ReadNicDataOfRow(NAL_ADAPTER_HANDLE handle, const NIC_TYPE_ROW &row, uint16_t portCount, uint16_t macBlock,
                          uint16_t macBlockWords, char *version, MAC_SLOTS slots, uint16_t firstSlot) {
  ReadVersionInto(row.Version, handle, version);
  return row.ReadMacs(handle, row.Mac, portCount, macBlock, macBlockWords, slots, firstSlot);
}

uint16_t ReadOrderedPairMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t,
                             uint16_t, MAC_SLOTS slots, uint16_t firstSlot) {
  return ReadOrderedPair(handle, places.OrderWord, places.OrderBit, places.At[0], places.At[1], portCount, slots,
                         firstSlot);
}

uint16_t ReadPointedPairMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t,
                             uint16_t, MAC_SLOTS slots, uint16_t firstSlot) {
  uint16_t control = 0, pointerA = 0, pointerB = 0;
  if (!ReadWord(handle, places.OrderWord, &control) || !ReadWord(handle, places.At[0], &pointerA) ||
      !ReadWord(handle, places.At[1], &pointerB) || pointerA == BLANK_POINTER || pointerB == BLANK_POINTER)
    return LanOfSlot(firstSlot);
  bool set = (control & places.OrderBit) != 0;
  uint16_t lan1 = static_cast<uint16_t>((set ? pointerB : pointerA) + 1);
  uint16_t lan2 = static_cast<uint16_t>((set ? pointerA : pointerB) + 1);
  uint16_t missing = ReadLan(handle, lan1, slots, firstSlot, NO_LAN_MISSING);
  if (portCount >= 2) missing = ReadLan(handle, lan2, slots, firstSlot + 1u, missing);
  return missing;
}

uint16_t ReadPerPortMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t,
                         uint16_t, MAC_SLOTS slots, uint16_t firstSlot) {
  uint16_t missing = NO_LAN_MISSING;
  for (uint16_t port = 0; port < AtMost(portCount, SlotsFrom(firstSlot)); port++)
    missing = ReadLan(handle, places.At[port], slots, firstSlot + port, missing);
  return missing;
}

uint16_t ReadFirstPortMac(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t, uint16_t, uint16_t,
                          MAC_SLOTS slots, uint16_t firstSlot) {
  return ReadLan(handle, places.At[0], slots, firstSlot, NO_LAN_MISSING);
}

uint16_t ReadChainMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &places, uint16_t portCount, uint16_t, uint16_t,
                       MAC_SLOTS slots, uint16_t firstSlot) {
  return ReadMacChain(handle, places.At[0], AtMost(portCount, SlotsFrom(firstSlot)), slots, firstSlot);
}

uint16_t ReadTlvBlockMacs(NAL_ADAPTER_HANDLE handle, const NIC_MAC_PLACES &, uint16_t portCount, uint16_t macBlock,
                          uint16_t macBlockWords, MAC_SLOTS slots, uint16_t firstSlot) {
  uint16_t missing = NO_LAN_MISSING;
  for (uint16_t port = 0; port < AtMost(portCount, SlotsFrom(firstSlot)); port++) {
    // An entry counts only when its address lies inside the block's declared
    // length: the words after it belong to the next TLV.
    const uint32_t entryEnd = E810_MAC_ENTRY_WORDS * port + MAC_WORDS;
    if (missing == NO_LAN_MISSING && (macBlock == 0 || entryEnd > macBlockWords)) missing = LanOfSlot(firstSlot + port);
    missing = ReadLan(handle, static_cast<uint32_t>(macBlock) + E810_MAC_ENTRY_WORDS * port, slots, firstSlot + port,
                      missing);
  }
  return missing;
}

void WalkE810Tlvs(const uint16_t *area, uint32_t areaStart, uint32_t areaWords, uint16_t *macBlock,
                  uint16_t *macBlockWords, uint16_t *vpdOffset) {
  const uint32_t areaEnd = areaStart + areaWords;
  bool macFound = false, vpdFound = false;
  uint32_t examined = 0;
  // Positions only grow (no 16-bit wrap), so a chain that loops runs out of
  // the area instead of around it.
  for (uint32_t pos = areaStart + 1; pos + 1 < areaEnd && pos + 2 <= 0xFFFF;) {
    if ((macFound || vpdFound) && examined >= E810_TLV_LIMIT_AFTER_FIRST) break;
    const uint16_t type = area[pos - areaStart];
    const uint16_t length = area[pos + 1 - areaStart];
    const uint32_t data = pos + 2;
    // An empty MAC block, or one whose data runs past the area, is as corrupt
    // as such a VPD TLV: the port addresses would be read from outside it.
    if (type == E810_TLV_MAC_BLOCK && !macFound && length != 0 && data + length <= areaEnd) {
      *macBlock = static_cast<uint16_t>(data);
      *macBlockWords = length;
      macFound = true;
    } else if (type == E810_TLV_VPD && !vpdFound) {
      // The first VPD TLV is the VPD area. One too short for the image, or
      // running out of the area, leaves the NVM without one: a later VPD TLV
      // is not the board's.
      if (length >= VPD_IMAGE_WORDS && data + VPD_IMAGE_WORDS <= areaEnd && data + VPD_IMAGE_WORDS <= 0x10000)
        *vpdOffset = static_cast<uint16_t>(data);
      vpdFound = true;
    }
    if (macFound && vpdFound) break;
    examined++;
    pos = data + length;
  }
}

NAL_STATUS FindE810VpdTlvs(NAL_ADAPTER_HANDLE handle, uint16_t *macBlock, uint16_t *macBlockWords,
                           uint16_t *vpdOffset) {
  uint16_t start = 0;
  NAL_STATUS status = NalReadEeprom16(handle, RowOf(NIC_TYPE_E810).AreaPointerWord, &start);
  if (status != NAL_SUCCESS) return status;
  if (start == 0 || start == BLANK_POINTER) return NAL_SUCCESS;
  // The area read never reaches past the NVM: a read beyond it would fail as
  // a whole and hide TLVs that are there.
  uint32_t words = E810_TLV_AREA_WORDS;
  uint32_t size = 0;
  if (NalGetEepromSize(handle, &size) == NAL_SUCCESS && size != 0) {
    if (size <= start) return NAL_SUCCESS;
    if (size - start < words) words = size - start;
  }
  memset(TlvArea, 0, sizeof(TlvArea));
  status = ReadNvmWords(handle, start, words, TlvArea);
  if (status != NAL_SUCCESS) return status;
  WalkE810Tlvs(TlvArea, start, words, macBlock, macBlockWords, vpdOffset);
  return NAL_SUCCESS;
}

bool GetX710CapabilityWord(NAL_ADAPTER_HANDLE handle, uint32_t *wordOffset) {
  uint32_t bit = 0;
  NAL_STATUS status = NAL_SUCCESS;
  if (LocateVpdCapability(handle, NIC_TYPE_X710, wordOffset, &bit, &status)) return true;
  PrintStatus("Read VPD_PCI_CAP FAILED. Error : %s\n", status);
  return false;
}

bool FixedVpdCapability(NIC_TYPE type, uint32_t *wordOffset, uint32_t *bit) {
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  if (row == nullptr || row->CapabilityWay != VPD_CAPABILITY_FIXED) return false;
  *wordOffset = row->CapabilityWord;
  *bit = row->CapabilityBit;
  return true;
}

bool LocateVpdCapability(NAL_ADAPTER_HANDLE handle, NIC_TYPE type, uint32_t *wordOffset, uint32_t *bit,
                         NAL_STATUS *status) {
  *status = NAL_SUCCESS;
  if (FixedVpdCapability(type, wordOffset, bit)) return true;
  const NIC_TYPE_ROW *row = FindNicTypeRow(type);
  if (row == nullptr || row->CapabilityWay != VPD_CAPABILITY_POINTED) return false;
  uint16_t pointer = 0;
  *status = NalReadEeprom16(handle, row->CapabilityWord, &pointer);
  // A blank pointer names no word: following it would set a bit somewhere else.
  if (*status == NAL_SUCCESS && pointer == BLANK_POINTER) *status = NAL_SHADOW_RAM_POINTERS_CORRUPTED;
  if (*status != NAL_SUCCESS) return false;
  *wordOffset = static_cast<uint32_t>(pointer) + row->CapabilityDistance;
  *bit = row->CapabilityBit;
  return true;
}

NAL_STATUS EnableVpdCapability(NAL_ADAPTER_HANDLE handle, uint32_t wordOffset, uint32_t bit, bool *written,
                               uint16_t *before) {
  *written = false;
  uint16_t value = 0;
  NAL_STATUS status = NalReadEeprom16(handle, wordOffset, &value);
  if (status != NAL_SUCCESS) {
    PrintStatus("Read VPD_PCI_CAP FAILED. Error : %s\n", status);
    return status;
  }
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  if ((value & mask) != 0) return NAL_SUCCESS;
  if (before != nullptr) *before = value;
  status = NalWriteEeprom16(handle, wordOffset, static_cast<uint16_t>(value | mask));
  if (status != NAL_SUCCESS) {
    PrintStatus("VPD_PCI_Cap enabling FAILED. Error : %s\n", status);
    return status;
  }
  *written = true;
  return NAL_SUCCESS;
}

void PrintCapabilityNotice(void) { printf("\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n"); }
