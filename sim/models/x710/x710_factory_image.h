// Word offsets and values of the simulated X710's factory image (layout in
// x710_factory_image.cpp), for tests and tools that check against it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim::x710 {

struct FactoryParams {
  uint8_t mac[6] = {};  // port 0's address; port i has mac + i
  uint32_t ports = 1;   // MAC addresses in the chain
  uint16_t device_id = 0;
  bool blank = false;  // an erased flash: no valid bank
  // The shadow-RAM bank without a firmware image: the controller comes up
  // blank (no firmware) with the words below in its shadow RAM.
  bool no_firmware = false;
  uint16_t fw_major = 8, fw_minor = 3;  // kept in the firmware image
  // The flat layout: bit 12 of the control word set, the NVM bank module
  // (two copies) and the flat EMP settings module (below).
  bool flat = false;
};

constexpr uint32_t kFlashSize = 0x400000;      // 4 MiB, identified as kFlashPartId
constexpr uint32_t kFlashPartId = 0xC228;      // manufacturer byte, device byte
constexpr uint8_t kFlashJedecCapacity = 0x16;  // JEDEC capacity byte: 1 << 0x16 bytes
constexpr uint32_t kFlashSectorBytes = 4096;

// The factory flash image: bank 0 holds the shadow RAM, the firmware image
// follows the banks, the rest is erased; a blank image is erased throughout.
std::vector<uint8_t> BuildFactoryImage(const FactoryParams &params);

// Whether the firmware starts at power-on: a valid bank whose firmware
// pointer (word 0x0B, in 4 KiB sectors) names a programmed firmware image.
bool FirmwarePresent(std::span<const uint8_t> flash);

namespace factory {

constexpr uint16_t kControlWord = 0x0040;        // word 0x00: bank signature
constexpr uint16_t kCapabilityPointer = 0x0300;  // word 0x08; capability word at +0xE7
constexpr uint16_t kCapabilityWord = 0x0000;     // word 0x3E7: VPD capability bit 0 clear
constexpr uint16_t kPbaFlag = 0xFAFA;            // word 0x15
constexpr uint16_t kPbaPointer = 0x0180;         // word 0x16: size, then the text
constexpr char kPbaText[] = "J13255-004";
constexpr uint16_t kOemPointer = 0x0120;  // word 0x17; OEM version at +131, +132
constexpr uint16_t kOemVersionHigh = 0x0001;
constexpr uint16_t kOemVersionLow = 0x0A03;
constexpr uint16_t kNvmVersion = 0x6001;      // word 0x18: 6.01
constexpr uint16_t kMapVersionLow = 0x2011;   // word 0x21
constexpr uint16_t kMapVersionHigh = 0x0000;  // word 0x22
constexpr uint16_t kMapVersion = 0x2011;      // word 0x29
constexpr uint16_t kMapWord = 0x2001;         // word 0x2B
constexpr uint16_t kETrackLow = 0x3A2B;       // word 0x2D
constexpr uint16_t kETrackHigh = 0x8000;      // word 0x2E
constexpr uint16_t kVpdPointer = 0x040A;      // word 0x2F; 97 words, erased
constexpr uint16_t kVpdWords = 97;
constexpr uint16_t kAltPointer = 0x0800;  // word 0x3E
constexpr uint32_t kWordFirmwarePointer = 0x0B;
constexpr uint16_t kFirmwarePointer = 0x8020;  // sector 0x20: flash offset 0x20000
constexpr uint32_t kFirmwareOffset = 0x20000;
constexpr uint32_t kFirmwareVersionOffset = 968;  // inside the image: version, halves swapped
// Module containers (pointer word, then its size word in 4 KiB sectors): the
// firmware's container (0x40/0x41) holds the firmware image and, after it,
// the EMP settings (word 0x05, as large as the firmware image, signed); the
// small modules' container (0x46/0x47) holds six 8 KiB modules whose pointers
// are words 0x03, 0x04, 0x09, 0x0E, 0x0F and 0x3D, the first two signed.
constexpr uint16_t kFirmwareContainerPointer = 0x8020;  // word 0x40
constexpr uint16_t kFirmwareContainerSectors = 0x0262;  // word 0x41
constexpr uint32_t kFirmwareImageBytes = 0x122000;
constexpr uint16_t kEmpSettingsPointer = 0x8160;     // word 0x05: flash offset 0x160000
constexpr uint16_t kSmallContainerPointer = 0x8150;  // word 0x46: flash offset 0x150000
constexpr uint16_t kSmallContainerSectors = 0x0010;  // word 0x47
constexpr uint32_t kSmallModuleBytes = 8192;
struct SmallModule {
  uint32_t pointer_word;
  uint16_t pointer;
  bool signed_header;
};
constexpr SmallModule kSmallModules[] = {{0x03, 0x8150, true},  {0x04, 0x8152, true},  {0x09, 0x8154, false},
                                         {0x0E, 0x8156, false}, {0x0F, 0x8158, false}, {0x3D, 0x815A, false}};
// The flat layout's modules (pointer word, then its size word in 4 KiB
// sectors): the NVM bank module at word 0x42, whose two copies follow one
// another (bit 5 of the control word: the second is in use), and the EMP
// settings at word 0x44.
constexpr uint16_t kFlatControlBit = 0x1000;
constexpr uint16_t kSecondBankBit = 0x0020;
constexpr uint16_t kNvmBankPointer = 0x8300;       // word 0x42: flash offset 0x300000
constexpr uint16_t kNvmBankSectors = 0x0010;       // word 0x43: 64 KiB a copy
constexpr uint16_t kFlatSettingsPointer = 0x8320;  // word 0x44: flash offset 0x320000
constexpr uint16_t kFlatSettingsSectors = 0x0010;  // word 0x45
constexpr uint32_t SectorOffset(uint16_t pointer) { return static_cast<uint32_t>(pointer & 0x7FFF) << 12; }
// The X722 parts (device IDs 0x37xx) carry a larger firmware image.
constexpr uint32_t kX722FirmwareImageBytes = 0x138000;
constexpr bool IsX722Device(uint16_t device_id) { return (device_id & 0xFF00) == 0x3700; }
constexpr uint32_t FirmwareImageBytes(uint16_t device_id) {
  return IsX722Device(device_id) ? kX722FirmwareImageBytes : 0x122000;
}
// The flat layout's preserved-fields area (PFA): word 0x40 holds its word
// offset; its word 0 is its length in words (counting word 0), then
// sections follow, each an ID word, a length word (data words) and the data.
// The board's own fields live there in a flat layout:
//   0x0028 SAN addresses, 16 x 3 words (the address)
//   0x010F PF (LAN) addresses, 16 x 4 words (the address, one spare word)
//   0x0110 manageability addresses, 16 x 3 words
//   0x0140 immediate fields: (field ID, value) word pairs; the port and PCIe
//          serial addresses as the firmware's configuration elements name
//          them (word i of address n of type 3 or 5: ((10n + 2 - i) AND
//          0xFF) << 8 | 60 or 70)
//   0x0141 feature configuration: two-word entries (identification, value)
// Rearranging the flash to the flat layout lays this area out with every
// data word erased (0xFFFF), together with the flat modules' pointer words
// 0x42-0x45; the flat factory image holds it filled with the board's fields.
constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint16_t kFlatPfaPointer = 0x0C00;
constexpr uint16_t kPfaSan = 0x0028, kPfaPf = 0x010F, kPfaManageability = 0x0110;
constexpr uint16_t kPfaImmediate = 0x0140, kPfaFeatures = 0x0141;
constexpr uint16_t kPfaSanStride = 3, kPfaPfStride = 4, kPfaManageabilityStride = 3;
constexpr uint32_t kPfaAddresses = 16;
constexpr uint32_t kPfaFeatureEntries = 3;  // room for this many features
constexpr uint16_t ElementId(uint32_t type, uint32_t index, uint32_t word) {
  return static_cast<uint16_t>((((10 * index + 2 - word) & 0xFF) << 8) | (type == 3 ? 60 : 70));
}
// The PFA of the flat layout with erased data (immediate-field IDs in place,
// values erased; feature entries erased).
std::vector<uint16_t> EmptyFlatPfa();
// Word offset, inside the PFA, of the data of section `id` (0 when absent).
uint32_t PfaSectionData(const std::vector<uint16_t> &pfa, uint16_t id);
// A signed module's header: its LAD module ID at byte 60, its size at 24, the
// device ID at 644 and its security revision at 32.
constexpr uint32_t kHeaderModuleIdOffset = 60;
constexpr uint32_t kHeaderSizeOffset = 24;
constexpr uint32_t kHeaderSecurityRevisionOffset = 32;
constexpr uint32_t kHeaderDeviceIdOffset = 644;
constexpr uint32_t kSecurityRevision = 2;
// Words 0x60-0x67: the minimal security revision of modules 1, 2, 7 and 20
// (high word first).
constexpr uint32_t kWordMinimalRevisions = 0x60;
constexpr uint32_t kMinimalRevision = 1;
// Device blocks kept across image writes: words 0x30, 0x31 and 0x37 point to a
// block whose first word is its length less one; word 0x33 is one word.
constexpr uint16_t kBlockPointers[][2] = {{0x30, 0x0600}, {0x31, 0x0620}, {0x37, 0x0640}};
constexpr uint16_t kBlockLengths[] = {4, 2, 3};
constexpr uint16_t kWord33 = 0x1A2B;
constexpr uint16_t kMacPointer = 0x0200;  // word 0x48 = P
constexpr uint16_t kMacQ = 0x0010;        // word P + 0x18 = Q
// Port i's address at P + Q + 0x19 + 4i, three words, first octet low.
constexpr uint32_t MacWord(uint32_t port) { return kMacPointer + kMacQ + 0x19 + 4 * port; }
constexpr uint32_t kMaxPorts = 4;

// The other addresses a board keeps (three words each, first octet low): SAN
// address i at word 0x28 + 1 + 3i, manageability address i at
// 0x217 + word 0x217 + 1 + 3i; the auto-generated pointers block (word 0x07)
// places port i's address (words 0-1 at kPortMacWords + 2i, word 2 at
// kPortMacThirdWords + 2i), the PCIe serial address and the table of each
// PF's port (two words per PF, low first).
constexpr uint16_t kSanPointer = 0x02B0;         // word 0x28
constexpr uint16_t kBmcDistance = 0x0058;        // word 0x217
constexpr uint16_t kAutoPointers = 0x0680;       // word 0x07 = p
constexpr uint16_t kSerialMacWords = 0x06C0;     // word p + 7 (p + 8 = 0)
constexpr uint16_t kPortMacWords = 0x06A0;       // word p + 11 (p + 12 = 0)
constexpr uint16_t kPortMacThirdWords = 0x06B0;  // word p + 13 (p + 14 = 0)
constexpr uint16_t kPfPortTable = 0x06D0;        // word p + 21 (p + 22 = 0)
constexpr uint32_t SanWord(uint32_t i) { return kSanPointer + 1 + 3 * i; }
constexpr uint32_t BmcWord(uint32_t i) { return 0x217 + kBmcDistance + 1 + 3 * i; }
// Address offsets from port 0's address: SAN i, manageability, serial.
constexpr uint32_t kSanMacDelta = 0x20, kBmcMacDelta = 0x30, kSerialMacDelta = 0x40;
// The feature configuration (word 0x49): a length word, then two-word
// entries (identification, value). Words 0x4D and 0x4E name nothing.
constexpr uint16_t kFeaturePointer = 0x06F0;
constexpr uint16_t kFeatureEntries[][2] = {{0x0101, 0x0011}, {0x0202, 0x0022}};

// Words filled with a deterministic pattern, so that a read from a wrong
// offset does not come back as zero.
constexpr uint32_t kPatternStart = 0x1000;
constexpr uint16_t PatternWord(uint32_t index, uint16_t device_id) {
  return static_cast<uint16_t>((index * 0x61C9u + 0x1D3Bu) ^ device_id);
}

}  // namespace factory

}  // namespace sim::x710
