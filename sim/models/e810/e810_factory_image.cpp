// The factory image of the simulated E810 NVM, created on first use from the
// bench's `mac` (port 0's address; port i has that address + i), the number
// of functions of the controller (one MAC entry per port) and the device ID.
//
// Flash (16 MiB by default, `flash_size` in machine.json may ask for less,
// at least 2 MiB; erased bytes are 0xFF):
//   0x000000  shadow-RAM bank 0 (64 KiB = 32768 words), the valid bank
//   0x010000  shadow-RAM bank 1, erased (first word 0xFFFF: not valid)
//             (`sr_bank: 1` in machine.json swaps the two)
//   0x020000  NVM module, two copies of 512 KiB   (words 0x42/0x43)
//   0x120000  option ROM, two copies of 256 KiB   (words 0x44/0x45)
//   0x1A0000  netlist, two copies of 128 KiB      (words 0x46/0x47)
//
// Shadow RAM (word offsets; every word not listed is 0x0000 below 0x80 and a
// deterministic pattern, factory::PatternWord, from 0x80 on outside the PFA,
// or 0xFFFF there when the parameters ask for no pattern):
//   0x00  0x0040  control word: bits 7:6 = 01 bank signature, bits 3/4/5 clear
//                 (first copy of option ROM / netlist / NVM module active)
//   0x18  0x4020  NVM version 4.20 (major bits 15:12, minor bits 7:0)
//   0x29  0x1012  NVM map version 1.12
//   0x2A  0x0000  firmware-log word, outside the UART-log window
//   0x2D  0x0F5D  ETrack low      } ETrack 0x80010F5D
//   0x2E  0x8001  ETrack high     }
//   0x2F  0xFFFF  VPD pointer: unset until the tool writes the VPD area's
//                 offset (512 words from it are left out of the checksum)
//   0x3E  0xFFFF  ALT auto-load pointer: unset (excludes nothing)
//   0x3F  ....    checksum: 0xBABA - sum of all other words outside the two
//                 512-word areas of words 0x2F and 0x3E
//   0x40  0x1000  PFA pointer (word offset P)
//   0x42  0x8020  NVM module pointer (4 KiB units: flash 0x020000), 0x43 0x0080
//   0x44  0x8120  option-ROM pointer (flash 0x120000),             0x45 0x0040
//   0x46  0x81A0  netlist pointer (flash 0x1A0000),                0x47 0x0020
//   0x61  0x0000  factory-settings pointer: unset
//
// PFA at P = 0x1000 (n = number of ports, at most 21):
//   P                 PFA length L = 0x79 + 4n words (counting itself)
//   P+1               TLV 0x010F, length 4n: MAC block
//   P+3+4i            port i: 3 address words, low byte first
//                     (00:11:22:33:44:55 -> 0x1100 0x3322 0x5544), then 0x0000
//   P+3+4n            TLV 0x0016, length 6: PBA section size 6 and the text
//                     "K91258-006" (two characters a word, high byte first)
//   P+11+4n           TLV 0x0132, length 2: option-ROM version hi 0x0104,
//                     lo 0x1C00 (1.1052.0)
//   P+15+4n           TLV 0x002F, length 0x61: the VPD area
//   P+17+4n           0x61 words of 0xFFFF (empty VPD area)
//   P+0x78+4n         TLV 0x0130, length 5: minimal security revisions:
//                     0x0001 (NVM minimum valid), NVM minimum 3 (0x0003
//                     0x0000), option-ROM minimum 0 (not valid)
// With one port: MAC block data at 0x1003, VPD data at 0x1015, L = 0x7D;
// with four ports: MAC block data at 0x1003, VPD data at 0x1021, L = 0x89.
// The PFA and the 0x2F00 words the tool reads from P stay inside the shadow
// RAM, and no read of the PFA in 4 KiB pieces crosses a 4 KiB boundary.
//
// Signed-module headers (factory::kHdr*): the NVM module's at 0x020000
// (module size 0x80000, security revision 3, LAD ID 0xA10E), the option
// ROM's at 0x120000 + 256 KiB - 660 (size 0x40000, revision 1, LAD ID
// 0xA107); both carry the signing key factory::SigningKeyByte and the
// controller's device ID.
//
// Netlist module (flash 0x1A0000): word 1 = 0x0001 (present), word 3 =
// 0x0002 (two records of two words after the six header words), records
// 0x0101 0x0102 0x0201 0x0202, version block at module word 10: words 2-3
// major 1, 4-5 minor 2, 6-7 type 0x0006 0x0007, 8-9 revision 3, 24-25 hash
// 0x1234ABCD, 47 customer version 5, every other block word 0.
#include "sim/models/e810/e810_factory_image.h"

#include <algorithm>

#include "sim/models/e810/e810_nvm.h"

namespace sim::e810 {

namespace {

constexpr uint16_t kErasedWord = 0xFFFF;

void PutWord(std::vector<uint8_t> *flash, uint32_t byte_offset, uint16_t value) {
  (*flash)[byte_offset] = static_cast<uint8_t>(value);
  (*flash)[byte_offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint16_t> FactoryShadowRam(const FactoryParams &params) {
  using namespace factory;
  const uint16_t ports = static_cast<uint16_t>(std::clamp<uint32_t>(params.ports, 1, kMaxMacEntries));
  std::vector<uint16_t> sr(kSrWords, 0);
  const uint32_t pfa_end = kPfaPointer + PfaLength(ports);
  for (uint32_t i = kPatternStart; i < kSrWords; ++i)
    if (i < kPfaPointer || i >= pfa_end) sr[i] = params.pattern ? PatternWord(i, params.device_id) : kErasedWord;

  sr[0x00] = kControlWord;
  sr[0x18] = kNvmVersion;
  sr[0x29] = kMapVersion;
  sr[0x2A] = kFwLogWord;
  sr[0x2D] = kETrackLow;
  sr[0x2E] = kETrackHigh;
  sr[kWordVpdPointer] = kUnsetPointer;
  sr[kWordAltPointer] = kUnsetPointer;
  sr[kWordPfaPointer] = kPfaPointer;
  sr[0x42] = kNvmModulePointer;
  sr[0x43] = kNvmModuleSize;
  sr[0x44] = kOromPointer;
  sr[0x45] = kOromSize;
  sr[0x46] = kNetlistPointer;
  sr[0x47] = kNetlistSize;

  sr[kPfaPointer] = PfaLength(ports);
  sr[MacTlv()] = kTlvMac;
  sr[MacTlv() + 1] = static_cast<uint16_t>(kMacEntryWords * ports);
  for (uint16_t port = 0; port < ports; ++port) {
    uint64_t mac = 0;
    for (int b = 0; b < 6; ++b) mac = (mac << 8) | params.mac[b];
    mac = (mac + port) & 0xFFFFFFFFFFFFull;
    uint8_t bytes[6];
    for (int b = 5; b >= 0; --b) {
      bytes[b] = static_cast<uint8_t>(mac);
      mac >>= 8;
    }
    const uint32_t at = MacData() + kMacEntryWords * port;
    for (int w = 0; w < 3; ++w) sr[at + w] = static_cast<uint16_t>(bytes[2 * w] | (bytes[2 * w + 1] << 8));
    sr[at + 3] = 0;
  }

  const uint16_t pba = PbaTlv(ports);
  sr[pba] = kTlvPba;
  sr[pba + 1] = kPbaWords;
  sr[pba + 2] = kPbaWords;
  for (int w = 0; w < kPbaWords - 1; ++w)
    sr[pba + 3 + w] =
        static_cast<uint16_t>((static_cast<uint8_t>(kPbaText[2 * w]) << 8) | static_cast<uint8_t>(kPbaText[2 * w + 1]));

  const uint16_t boot = BootConfigTlv(ports);
  sr[boot] = kTlvBootConfig;
  sr[boot + 1] = 2;
  sr[boot + 2] = kOromVersionHi;
  sr[boot + 3] = kOromVersionLo;

  const uint16_t vpd = VpdTlv(ports);
  sr[vpd] = kTlvVpd;
  sr[vpd + 1] = kVpdWords;
  for (uint16_t w = 0; w < kVpdWords; ++w) sr[VpdData(ports) + w] = kVpdFill;

  const uint16_t minrev = MinSecRevTlv(ports);
  sr[minrev] = kTlvMinSecRev;
  sr[minrev + 1] = kMinSecRevWords;
  sr[minrev + 2] = kMinSecRevValid;
  sr[minrev + 3] = static_cast<uint16_t>(kNvmSecRev);
  sr[minrev + 4] = static_cast<uint16_t>(kNvmSecRev >> 16);
  sr[minrev + 5] = 0;
  sr[minrev + 6] = 0;

  sr[kWordChecksum] = ComputeSrChecksum(sr.data(), kSrWords);
  return sr;
}

void PutU32(std::vector<uint8_t> *flash, uint32_t byte_offset, uint32_t value) {
  PutWord(flash, byte_offset, static_cast<uint16_t>(value));
  PutWord(flash, byte_offset + 2, static_cast<uint16_t>(value >> 16));
}

void PutSignedHeader(std::vector<uint8_t> *flash, uint32_t at, uint32_t size, uint32_t sec_rev, uint32_t lad_id,
                     uint16_t device_id) {
  using namespace factory;
  PutU32(flash, at + kHdrModuleSize, size);
  PutU32(flash, at + kHdrSecRev, sec_rev);
  PutU32(flash, at + kHdrLadId, lad_id);
  for (uint32_t i = 0; i < kSigningKeyBytes; ++i) (*flash)[at + kHdrSigningKey + i] = SigningKeyByte(i);
  PutWord(flash, at + kHdrDeviceId, device_id);
}

}  // namespace

std::vector<uint8_t> BuildFactoryImage(const FactoryParams &params) {
  if (params.blank)
    return std::vector<uint8_t>(std::clamp(params.flash_size, kFlashLimits.min_size, kDefaultFlashSize), 0xFF);
  const uint32_t size = std::clamp(params.flash_size, kMinFlashSize, kDefaultFlashSize);
  std::vector<uint8_t> flash(size, 0xFF);
  const std::vector<uint16_t> sr = FactoryShadowRam(params);
  const uint32_t bank = params.sr_bank == 1 ? kBank1Offset : kBank0Offset;
  for (uint32_t i = 0; i < kSrWords; ++i) PutWord(&flash, bank + 2 * i, sr[i]);

  using namespace factory;
  const uint32_t nvm_size = kNvmModuleSize * 4096u, orom_size = kOromSize * 4096u;
  PutSignedHeader(&flash, kNvmModuleFlash, nvm_size, kNvmSecRev, kNvmLadId, params.device_id);
  PutSignedHeader(&flash, kOromModuleFlash + orom_size - kHeaderFromEnd, orom_size, kOromSecRev, kOromLadId,
                  params.device_id);
  const uint32_t netlist = kNetlistFlashOffset;
  for (uint32_t w = 0; w < kNetlistBlock + kNetlistBlockWords; ++w) PutWord(&flash, netlist + 2 * w, 0x0000);
  PutWord(&flash, netlist + 1 * 2, 0x0001);
  PutWord(&flash, netlist + 3 * 2, kNetlistRecords);
  for (uint16_t r = 0; r < kNetlistRecords; ++r)
    for (uint16_t w = 0; w < 2; ++w)
      PutWord(&flash, netlist + 2 * (kNetlistHeaderWords + 2 * r + w), static_cast<uint16_t>(0x0101 + 0x100 * r + w));
  const uint32_t block = netlist + 2 * kNetlistBlock;
  PutWord(&flash, block + 2 * 2, 0x0001);
  PutWord(&flash, block + 4 * 2, 0x0002);
  PutWord(&flash, block + 6 * 2, 0x0006);
  PutWord(&flash, block + 7 * 2, 0x0007);
  PutWord(&flash, block + 8 * 2, 0x0003);
  PutWord(&flash, block + 24 * 2, 0xABCD);
  PutWord(&flash, block + 25 * 2, 0x1234);
  PutWord(&flash, block + 47 * 2, 0x0005);
  return flash;
}

}  // namespace sim::e810
