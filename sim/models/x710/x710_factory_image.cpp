// The factory image of the simulated X710 NVM, created on first use from the
// bench's `mac` (port 0's address; port i has that address + i), the number
// of functions (one address per port) and the device ID.
//
// Flash (4 MiB): the shadow-RAM bank 0 at 0 (32768 words, signature 01 in
// bits 7:6 of word 0), the firmware image's head at 0x20000, the EMP
// settings' head at 0x160000, everything else erased (0xFF). Shadow RAM:
//   0x00  control word (bank signature)
//   0x0B  firmware pointer 0x8020: the firmware image at 0x20000 (its
//         version at +968, 16-bit halves swapped); 0xFFFF without firmware
//   0x08  capability pointer c; word c + 0xE7 = 0 (VPD capability bit clear)
//   0x15  0xFAFA; 0x16 PBA block pointer: size 6, then "J13255-004" (two
//         characters per word, high byte first)
//   0x17  OEM pointer p; p + 131, p + 132 the OEM version
//   0x18  NVM version 6.01; 0x21/0x22, 0x29 map version 2.11; 0x2B 0x2001
//   0x2D/0x2E  ETrack 0x80003A2B
//   0x2F  VPD pointer 0x040A: 97 erased words (0xFFFF)
//   0x3E  PCIe ALT auto-load pointer 0x0800
//   0x3F  checksum: 0xBABA minus the sum of the words outside 0x3F and the
//         512-word areas at words 0x2F and 0x3E; the words just before,
//         at the end of and just after each area hold 0xE000 | offset
//   0x03, 0x04, 0x09, 0x0E, 0x0F, 0x3D  six 8 KiB modules in the container
//         at word 0x46 (size word 0x47), the first two with signed headers;
//         0x40/0x41 the firmware's container, with the EMP settings (word
//         0x05, signed) after the firmware (x710_factory_image.h)
//   0x30, 0x31, 0x37  pointers to device blocks (first word: length - 1);
//         0x33 a device word
//   0x60-0x67  minimal security revisions of modules 1, 2, 7 and 20
//   0x48  MAC chain P = 0x200; word P + 0x18 = Q = 0x10; port i's address at
//         P + Q + 0x19 + 4i (0x229, 0x22D, ...); word P + 0x17 places the
//         manageability address
//   0x07, 0x28  the other addresses' places (x710_factory_image.h)
//   0x49  feature configuration; 0x4D, 0x4E 0xFFFF
//   0x42-0x45  in the flat layout (control word bit 12 set) the NVM bank
//         module and the flat EMP settings (x710_factory_image.h)
//   0x1000 onwards  a deterministic pattern
#include "sim/models/x710/x710_factory_image.h"

#include <algorithm>
#include <cstring>

#include "sim/models/common/aq_nvm.h"

namespace sim::x710 {

namespace {

void PutWord(std::vector<uint8_t> *flash, uint32_t byte_offset, uint16_t value) {
  (*flash)[byte_offset] = static_cast<uint8_t>(value);
  (*flash)[byte_offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint64_t MacValue(const uint8_t mac[6]) {
  uint64_t value = 0;
  for (int b = 0; b < 6; ++b) value = (value << 8) | mac[b];
  return value;
}

// Three words of an address, first octet low.
void PutAddress(uint16_t *at, uint64_t address) {
  for (uint32_t w = 0; w < 3; ++w)
    at[w] = static_cast<uint16_t>(static_cast<uint8_t>(address >> (40 - 16 * w)) |
                                  (static_cast<uint8_t>(address >> (32 - 16 * w)) << 8));
}

// The flat factory board's fields in its PFA: the same addresses as the
// structured layout keeps, and the factory features with values of their own.
void PutFlatPfaFields(std::vector<uint16_t> *pfa, const FactoryParams &params) {
  using namespace factory;
  const uint64_t mac = MacValue(params.mac);
  const uint32_t ports = std::min(params.ports, kMaxPorts);
  uint16_t *words = pfa->data();
  for (uint32_t port = 0; port < ports; ++port) {
    PutAddress(words + PfaSectionData(*pfa, kPfaPf) + kPfaPfStride * port, mac + port);
    PutAddress(words + PfaSectionData(*pfa, kPfaSan) + kPfaSanStride * port, mac + kSanMacDelta + port);
  }
  PutAddress(words + PfaSectionData(*pfa, kPfaManageability), mac + kBmcMacDelta);
  const uint32_t immediate = PfaSectionData(*pfa, kPfaImmediate);
  for (uint32_t i = 0; i + 1 < (*pfa)[immediate - 1]; i += 2) {
    const uint16_t id = words[immediate + i];
    const uint32_t type = (id & 0xFF) == 60 ? 3 : 5, n = (id >> 8) / 10, w = 2 - (id >> 8) % 10;
    if (type == 3 && n >= ports) continue;
    uint16_t address[3];
    PutAddress(address, type == 3 ? mac + n : mac + kSerialMacDelta);
    words[immediate + i + 1] = address[w];
  }
  const uint32_t features = PfaSectionData(*pfa, kPfaFeatures);
  for (uint32_t e = 0; e < kPfaFeatureEntries; ++e) {
    words[features + 2 * e] = static_cast<uint16_t>(0x0101 * (e + 1));
    words[features + 2 * e + 1] = static_cast<uint16_t>(0x0F00 | (0x11 * (e + 1)));
  }
}

}  // namespace

namespace factory {

std::vector<uint16_t> EmptyFlatPfa() {
  std::vector<uint16_t> pfa = {0};
  auto section = [&pfa](uint16_t id, uint32_t words) {
    pfa.push_back(id);
    pfa.push_back(static_cast<uint16_t>(words));
    pfa.insert(pfa.end(), words, 0xFFFF);
  };
  section(kPfaSan, kPfaAddresses * kPfaSanStride);
  section(kPfaPf, kPfaAddresses * kPfaPfStride);
  section(kPfaManageability, kPfaAddresses * kPfaManageabilityStride);
  pfa.push_back(kPfaImmediate);
  pfa.push_back(2 * 3 * (kMaxPorts + 1));
  for (uint32_t n = 0; n <= kMaxPorts; ++n)
    for (uint32_t w = 0; w < 3; ++w) {
      pfa.push_back(n < kMaxPorts ? ElementId(3, n, w) : ElementId(5, 0, w));
      pfa.push_back(0xFFFF);
    }
  section(kPfaFeatures, 2 * kPfaFeatureEntries);
  pfa[0] = static_cast<uint16_t>(pfa.size());
  return pfa;
}

uint32_t PfaSectionData(const std::vector<uint16_t> &pfa, uint16_t id) {
  for (uint32_t at = 1; at + 1 < pfa.size(); at += 2 + pfa[at + 1])
    if (pfa[at] == id) return at + 2;
  return 0;
}

}  // namespace factory

std::vector<uint8_t> BuildFactoryImage(const FactoryParams &params) {
  using namespace factory;
  std::vector<uint8_t> flash(kFlashSize, 0xFF);
  if (params.blank) return flash;

  std::vector<uint16_t> sr(aq::kSrWords, 0);
  for (uint32_t i = kPatternStart; i < aq::kSrWords; ++i) sr[i] = PatternWord(i, params.device_id);
  sr[aq::kWordControl] = params.flat ? kControlWord | kFlatControlBit : kControlWord;
  if (params.flat) {
    std::vector<uint16_t> pfa = EmptyFlatPfa();
    PutFlatPfaFields(&pfa, params);
    sr[kWordPfaPointer] = kFlatPfaPointer;
    std::copy(pfa.begin(), pfa.end(), sr.begin() + kFlatPfaPointer);
    sr[0x42] = kNvmBankPointer;
    sr[0x43] = kNvmBankSectors;
    sr[0x44] = kFlatSettingsPointer;
    sr[0x45] = kFlatSettingsSectors;
  }
  sr[0x08] = kCapabilityPointer;
  sr[kWordFirmwarePointer] = params.no_firmware ? 0xFFFF : kFirmwarePointer;
  sr[kCapabilityPointer + 0xE7] = kCapabilityWord;
  sr[0x15] = kPbaFlag;
  sr[0x16] = kPbaPointer;
  const size_t text = std::strlen(kPbaText);
  sr[kPbaPointer] = static_cast<uint16_t>(1 + (text + 1) / 2);
  for (size_t i = 0; i < text; i += 2) {
    const uint8_t hi = static_cast<uint8_t>(kPbaText[i]);
    const uint8_t lo = i + 1 < text ? static_cast<uint8_t>(kPbaText[i + 1]) : 0;
    sr[kPbaPointer + 1 + i / 2] = static_cast<uint16_t>((hi << 8) | lo);
  }
  sr[0x17] = kOemPointer;
  sr[kOemPointer + 131] = kOemVersionHigh;
  sr[kOemPointer + 132] = kOemVersionLow;
  sr[0x18] = kNvmVersion;
  sr[0x21] = kMapVersionLow;
  sr[0x22] = kMapVersionHigh;
  sr[0x29] = kMapVersion;
  sr[0x2B] = kMapWord;
  sr[0x2D] = kETrackLow;
  sr[0x2E] = kETrackHigh;
  sr[aq::kWordVpdPointer] = kVpdPointer;
  for (uint32_t i = 0; i < kVpdWords; ++i) sr[kVpdPointer + i] = 0xFFFF;
  sr[aq::kWordAltPointer] = kAltPointer;
  sr[0x48] = kMacPointer;
  sr[kMacPointer + 0x18] = kMacQ;
  uint64_t mac = 0;
  for (int b = 0; b < 6; ++b) mac = (mac << 8) | params.mac[b];
  auto put_mac = [&sr](uint32_t word, uint32_t third, uint64_t address) {
    for (uint32_t w = 0; w < 3; ++w) {
      const uint8_t first = static_cast<uint8_t>(address >> (40 - 16 * w));
      const uint8_t second = static_cast<uint8_t>(address >> (32 - 16 * w));
      sr[w == 2 ? third : word + w] = static_cast<uint16_t>(first | (second << 8));
    }
  };
  const uint32_t ports = std::min(params.ports, kMaxPorts);
  for (uint32_t port = 0; port < ports; ++port) {
    put_mac(MacWord(port), MacWord(port) + 2, mac + port);
    put_mac(kPortMacWords + 2 * port, kPortMacThirdWords + 2 * port, mac + port);
    put_mac(SanWord(port), SanWord(port) + 2, mac + kSanMacDelta + port);
  }
  put_mac(BmcWord(0), BmcWord(0) + 2, mac + kBmcMacDelta);
  put_mac(kSerialMacWords, kSerialMacWords + 2, mac + kSerialMacDelta);
  sr[0x28] = kSanPointer;
  sr[0x217] = kBmcDistance;
  sr[0x07] = kAutoPointers;
  sr[kAutoPointers + 7] = kSerialMacWords;
  sr[kAutoPointers + 11] = kPortMacWords;
  sr[kAutoPointers + 13] = kPortMacThirdWords;
  sr[kAutoPointers + 21] = kPfPortTable;
  for (uint32_t pf = 0; pf < 16; ++pf) sr[kPfPortTable + 2 * pf] = static_cast<uint16_t>(pf % std::max(ports, 1u));
  sr[0x49] = kFeaturePointer;
  sr[kFeaturePointer] = 2 * (sizeof kFeatureEntries / sizeof kFeatureEntries[0]);
  for (uint32_t e = 0; e < sizeof kFeatureEntries / sizeof kFeatureEntries[0]; ++e) {
    sr[kFeaturePointer + 1 + 2 * e] = kFeatureEntries[e][0];
    sr[kFeaturePointer + 2 + 2 * e] = kFeatureEntries[e][1];
  }
  sr[0x4D] = 0xFFFF;
  sr[0x4E] = 0xFFFF;
  if (!params.flat) sr[0x40] = kFirmwareContainerPointer;
  sr[0x41] = kFirmwareContainerSectors;
  sr[0x05] = kEmpSettingsPointer;
  sr[0x46] = kSmallContainerPointer;
  sr[0x47] = kSmallContainerSectors;
  for (const SmallModule &m : kSmallModules) sr[m.pointer_word] = m.pointer;
  for (uint32_t i = 0; i < 4; ++i) {
    sr[kWordMinimalRevisions + 2 * i] = static_cast<uint16_t>(kMinimalRevision >> 16);
    sr[kWordMinimalRevisions + 2 * i + 1] = static_cast<uint16_t>(kMinimalRevision);
  }
  for (uint32_t b = 0; b < 3; ++b) {
    const uint16_t at = kBlockPointers[b][1];
    sr[kBlockPointers[b][0]] = at;
    sr[at] = kBlockLengths[b] - 1;
    for (uint16_t i = 1; i < kBlockLengths[b]; ++i) sr[at + i] = static_cast<uint16_t>(0xB000 + b * 0x100 + i);
  }
  sr[0x33] = kWord33;
  // The words on either side of each edge of the two areas the checksum
  // leaves out carry values: an area taken one word too long or too short
  // then changes the sum.
  for (uint16_t area : {kVpdPointer, kAltPointer})
    for (uint32_t w : {area - 1u, area + aq::kChecksumSkipWords - 1u, area + aq::kChecksumSkipWords})
      sr[w] = static_cast<uint16_t>(0xE000 | w);
  sr[aq::kWordChecksum] = aq::ComputeSrChecksum(sr.data(), aq::kSrWords);
  for (uint32_t i = 0; i < aq::kSrWords; ++i) PutWord(&flash, aq::kBank0Offset + 2 * i, sr[i]);
  auto put32 = [&flash](uint32_t at, uint32_t value) {
    PutWord(&flash, at, static_cast<uint16_t>(value));
    PutWord(&flash, at + 2, static_cast<uint16_t>(value >> 16));
  };
  auto header = [&](uint32_t base, uint32_t id, uint32_t bytes) {
    put32(base + kHeaderModuleIdOffset, id);
    put32(base + kHeaderSizeOffset, bytes);
    put32(base + kHeaderSecurityRevisionOffset, kSecurityRevision);
    PutWord(&flash, base + kHeaderDeviceIdOffset, params.device_id);
  };
  for (uint32_t i = 0; i < sizeof kSmallModules / sizeof kSmallModules[0]; ++i) {
    const SmallModule &m = kSmallModules[i];
    const uint32_t base = static_cast<uint32_t>(m.pointer & 0x7FFF) << 12;
    for (uint32_t b = 0; b < kSmallModuleBytes; ++b) flash[base + b] = static_cast<uint8_t>(0x11 * (i + 1) + b);
    if (m.signed_header) header(base, i + 1, kSmallModuleBytes);
  }
  const uint32_t settings = static_cast<uint32_t>(kEmpSettingsPointer & 0x7FFF) << 12;
  for (uint32_t b = 0; b < 0x1000; ++b) flash[settings + b] = static_cast<uint8_t>(0x70 + b);
  header(settings, 7, kFirmwareImageBytes);
  if (params.flat) {
    // Both copies of the NVM bank module and the flat EMP settings, each
    // with its own pattern.
    const uint32_t bank = SectorOffset(kNvmBankPointer), copy = kNvmBankSectors * kFlashSectorBytes;
    for (uint32_t b = 0; b < 2 * copy; ++b) flash[bank + b] = static_cast<uint8_t>((b < copy ? 0x30 : 0x50) + b % 7);
    const uint32_t flat_settings = SectorOffset(kFlatSettingsPointer);
    for (uint32_t b = 0; b < kFlatSettingsSectors * kFlashSectorBytes; ++b)
      flash[flat_settings + b] = static_cast<uint8_t>(0x90 + b % 5);
  }
  if (!params.no_firmware) {
    PutWord(&flash, kFirmwareOffset, 0x0000);  // the image's first word
    PutWord(&flash, kFirmwareOffset + kFirmwareVersionOffset, params.fw_major);
    PutWord(&flash, kFirmwareOffset + kFirmwareVersionOffset + 2, params.fw_minor);
  }
  return flash;
}

bool FirmwarePresent(std::span<const uint8_t> flash) {
  auto word = [&flash](uint32_t at) -> uint16_t {
    return at + 1 < flash.size() ? static_cast<uint16_t>(flash[at] | (flash[at + 1] << 8)) : 0xFFFF;
  };
  uint32_t bank = 0;
  if (aq::IsBankSignature(word(aq::kBank0Offset))) {
    bank = aq::kBank0Offset;
  } else if (aq::IsBankSignature(word(aq::kBank1Offset))) {
    bank = aq::kBank1Offset;
  } else {
    return false;
  }
  const uint16_t pointer = word(bank + 2 * factory::kWordFirmwarePointer);
  if (!(pointer & 0x8000) || pointer == 0xFFFF) return false;
  const uint32_t image = static_cast<uint32_t>(pointer & 0x7FFF) << 12;
  return word(image) != 0xFFFF || word(image + 2) != 0xFFFF;
}

}  // namespace sim::x710
