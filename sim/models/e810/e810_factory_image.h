// Word offsets and values of the factory image (documented in
// e810_factory_image.cpp), for tests and tools that check against it.
#pragma once

#include <cstdint>

namespace sim::e810::factory {

constexpr uint16_t kControlWord = 0x0040;   // word 0x00: bank signature, first module copies
constexpr uint16_t kNvmVersion = 0x4020;    // word 0x18: 4.20
constexpr uint16_t kMapVersion = 0x1012;    // word 0x29: 1.12
constexpr uint16_t kFwLogWord = 0x0000;     // word 0x2A: outside the firmware-log window
constexpr uint16_t kETrackLow = 0x0F5D;     // word 0x2D
constexpr uint16_t kETrackHigh = 0x8001;    // word 0x2E
constexpr uint16_t kUnsetPointer = 0xFFFF;  // words 0x2F and 0x3E
constexpr uint16_t kPfaPointer = 0x1000;    // word 0x40

constexpr uint16_t kNvmModulePointer = 0x8020;  // words 0x42/0x43: 512 KiB at 0x020000
constexpr uint16_t kNvmModuleSize = 0x0080;
constexpr uint16_t kOromPointer = 0x8120;  // words 0x44/0x45: 256 KiB at 0x120000
constexpr uint16_t kOromSize = 0x0040;
constexpr uint16_t kNetlistPointer = 0x81A0;  // words 0x46/0x47: 128 KiB at 0x1A0000
constexpr uint16_t kNetlistSize = 0x0020;

constexpr uint16_t kTlvMac = 0x010F;  // 4 words per port: address (low byte first), 0
constexpr uint16_t kTlvPba = 0x0016;
constexpr uint16_t kTlvBootConfig = 0x0132;  // option-ROM version hi, lo
constexpr uint16_t kTlvVpd = 0x002F;         // the VPD area
constexpr uint16_t kMacEntryWords = 4;
constexpr uint16_t kMaxMacEntries = 21;
constexpr uint16_t kPbaWords = 6;  // section size, then 5 words of text
constexpr char kPbaText[] = "K91258-006";
constexpr uint16_t kOromVersionHi = 0x0104;  // option ROM 1.1052.0
constexpr uint16_t kOromVersionLo = 0x1C00;
constexpr uint16_t kVpdWords = 0x61;
constexpr uint16_t kVpdFill = 0xFFFF;

// Minimal security revisions (TLV 0x0130, after the VPD area): word 0 valid
// flags (bit 0 NVM module, bit 1 option ROM), words 1-2 the NVM module's
// minimum and 3-4 the option ROM's (low word first). The factory image holds
// a valid NVM minimum equal to the NVM module's revision, no option-ROM one.
constexpr uint16_t kTlvMinSecRev = 0x0130;
constexpr uint16_t kMinSecRevWords = 5;
constexpr uint16_t kMinSecRevValid = 0x0001;

// Signed-module headers: at the start of the NVM module, 660 bytes before
// the end of the option ROM. Fields (bytes into the header): 24 module size,
// 40 security revision, 60 LAD module ID (u32 each), 128 signing key (260
// bytes), 644 device ID (u16); all little-endian.
constexpr uint32_t kHeaderFromEnd = 660;
constexpr uint32_t kHdrModuleSize = 24;
constexpr uint32_t kHdrSecRev = 40;
constexpr uint32_t kHdrLadId = 60;
constexpr uint32_t kHdrSigningKey = 128;
constexpr uint32_t kSigningKeyBytes = 260;
constexpr uint32_t kHdrDeviceId = 644;
constexpr uint32_t kNvmSecRev = 3;
constexpr uint32_t kOromSecRev = 1;
constexpr uint32_t kNvmLadId = 0x0000A10E;
constexpr uint32_t kOromLadId = 0x0000A107;
constexpr uint32_t kNvmModuleFlash = 0x020000;
constexpr uint32_t kOromModuleFlash = 0x120000;
constexpr uint8_t SigningKeyByte(uint32_t i) { return static_cast<uint8_t>(i * 13 + 0x5A); }

// Word offsets inside the PFA for a controller with `ports` MAC entries.
constexpr uint16_t MacTlv() { return kPfaPointer + 1; }
constexpr uint16_t MacData() { return MacTlv() + 2; }
constexpr uint16_t PbaTlv(uint16_t ports) { return MacData() + kMacEntryWords * ports; }
constexpr uint16_t BootConfigTlv(uint16_t ports) { return PbaTlv(ports) + 2 + kPbaWords; }
constexpr uint16_t VpdTlv(uint16_t ports) { return BootConfigTlv(ports) + 2 + 2; }
constexpr uint16_t VpdData(uint16_t ports) { return VpdTlv(ports) + 2; }
constexpr uint16_t MinSecRevTlv(uint16_t ports) { return VpdData(ports) + kVpdWords; }
constexpr uint16_t PfaLength(uint16_t ports) { return MinSecRevTlv(ports) + 2 + kMinSecRevWords - kPfaPointer; }

// Words filled with a deterministic pattern (configuration the road never
// reads), so that a read from a wrong offset does not come back as zero.
constexpr uint16_t kPatternStart = 0x0080;
constexpr uint16_t PatternWord(uint32_t index, uint16_t device_id) {
  return static_cast<uint16_t>((index * 0x9E37u + 0x2B1Du) ^ device_id);
}

// Netlist module: a six-word header (word 1 = 1: present; bits 9:0 of word 3
// count the two-word records after it), the records, then the version block:
// block words 2-3 major, 4-5 minor, 6-7 type, 8-9 revision, 24-25 hash, 47
// customer version (32-bit values low word first).
constexpr uint32_t kNetlistFlashOffset = 0x1A0000;
constexpr uint16_t kNetlistHeaderWords = 6;
constexpr uint16_t kNetlistRecords = 2;
constexpr uint16_t kNetlistBlock = kNetlistHeaderWords + 2 * kNetlistRecords;  // module word 10
constexpr uint16_t kNetlistBlockWords = 48;

}  // namespace sim::e810::factory
