// The factory image a new bench gets: the words the family code and the tool
// read, a valid checksum, and the flash around the shadow RAM.
#include <fstream>

#include "tests/e810sim/harness.h"
#include "sim/models/e810/e810_factory_image.h"
#include "sim/models/e810/e810_nvm.h"

namespace e810test {
namespace {

namespace fi = sim::e810::factory;

// The model's PFA look-up on its live shadow RAM.
using Tlv = sim::e810::PfaTlv;
Tlv FindTlv(Bench &b, uint16_t type) {
  const std::vector<uint16_t> sr = b.Words(0, sim::e810::kSrWords, false);
  return sim::e810::FindPfaTlv(sr.data(), sim::e810::kSrWords, type);
}

TEST(FactoryImage, HeaderWordsTheRoadReads) {
  Bench b;
  struct Case {
    uint32_t word;
    uint16_t value;
    // clang-format off
  } cases[] = {
      {0x00, 0x0040}, {0x18, 0x4020}, {0x29, 0x1012}, {0x2A, 0x0000}, {0x2D, 0x0F5D}, {0x2E, 0x8001},
      {0x2F, 0xFFFF}, {0x3E, 0xFFFF}, {0x40, 0x1000}, {0x42, 0x8020}, {0x43, 0x0080}, {0x44, 0x8120},
      {0x45, 0x0040}, {0x46, 0x81A0}, {0x47, 0x0020},
  };
  // clang-format on
  for (const Case &c : cases) EXPECT_EQ(b.LiveWord(c.word), c.value) << "word 0x" << std::hex << c.word;
  // The firmware-log window (hi 6 with lo > 0x76, or hi 7 with lo < 6) stays closed.
  const uint16_t log = b.LiveWord(0x2A);
  const uint16_t hi = log >> 12, lo = log & 0xFF;
  EXPECT_FALSE((hi == 6 && lo > 0x76) || (hi == 7 && lo < 6));
}

TEST(FactoryImage, TlvAreaHoldsOneMacEntryPerPortTheBootBlockAndTheVpdArea) {
  Bench b(Functions(4), kSmallFlash, "00A0C9FFFFFE");
  EXPECT_EQ(b.LiveWord(0x1000), 0x89);  // PFA length with four ports

  const Tlv mac = FindTlv(b, 0x010F);
  ASSERT_EQ(mac.at, 0x1001u);
  ASSERT_EQ(mac.length, 16u);
  // 00:A0:C9:FF:FF:FE + i, three words low byte first, then a zero word.
  const uint16_t expected[4][4] = {{0xA000, 0xFFC9, 0xFEFF, 0},
                                   {0xA000, 0xFFC9, 0xFFFF, 0},
                                   {0xA000, 0x00CA, 0x0000, 0},
                                   {0xA000, 0x00CA, 0x0100, 0}};
  for (int port = 0; port < 4; ++port)
    for (int w = 0; w < 4; ++w)
      EXPECT_EQ(b.LiveWord(mac.at + 2 + 4 * port + w), expected[port][w]) << "port " << port << " word " << w;

  const Tlv boot = FindTlv(b, 0x0132);
  ASSERT_NE(boot.at, 0u);
  EXPECT_EQ(boot.length, 2u);
  EXPECT_EQ(b.LiveWord(boot.at + 2), 0x0104);
  EXPECT_EQ(b.LiveWord(boot.at + 3), 0x1C00);

  const Tlv vpd = FindTlv(b, 0x002F);
  ASSERT_EQ(vpd.at + 2, 0x1021u);
  EXPECT_EQ(vpd.length, 0x61u);
  for (uint32_t w = 0; w < 0x61; ++w) EXPECT_EQ(b.LiveWord(vpd.at + 2 + w), 0xFFFF);
  // The minimal security revisions end the PFA: the NVM module's is valid.
  const Tlv minrev = FindTlv(b, 0x0130);
  ASSERT_EQ(minrev.at, vpd.at + 2 + 0x61);
  ASSERT_EQ(minrev.length, 5u);
  EXPECT_EQ(minrev.at + 2 + 5, 0x1000u + b.LiveWord(0x1000));
  const uint16_t revs[5] = {0x0001, 3, 0, 0, 0};
  for (uint32_t w = 0; w < 5; ++w) EXPECT_EQ(b.LiveWord(minrev.at + 2 + w), revs[w]) << w;

  const Tlv pba = FindTlv(b, 0x0016);
  ASSERT_NE(pba.at, 0u);
  EXPECT_EQ(b.LiveWord(pba.at + 3), ('K' << 8) | '9');
}

TEST(FactoryImage, LayoutHelpersMatchTheImage) {
  Bench b;  // one port
  EXPECT_EQ(fi::MacData(), 0x1003);
  EXPECT_EQ(fi::VpdData(1), 0x1015);
  EXPECT_EQ(FindTlv(b, 0x002F).at + 2, fi::VpdData(1));
  EXPECT_EQ(b.LiveWord(0x1000), fi::PfaLength(1));
}

TEST(FactoryImage, ChecksumHoldsByTheRuleAndTheImageIsPersisted) {
  Bench b(Functions(1), nlohmann::json::object());  // the model's own flash size
  const std::vector<uint16_t> sr = b.Words(0, sim::e810::kSrWords, true);
  EXPECT_TRUE(ChecksumHolds(sr));
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid"), std::string::npos);
  EXPECT_NE(b.ctl().NvmSummary().find("no volatile changes"), std::string::npos);

  // Created on first use: the flash file exists before any save.
  EXPECT_EQ(std::filesystem::file_size(b.dir() / "e810.bin"), 0x1000000u);
  std::ifstream in(b.dir() / "e810.bin", std::ios::binary);
  std::vector<uint8_t> flash((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(flash[0] | (flash[1] << 8), 0x0040);              // bank 0 carries the signature
  EXPECT_EQ(flash[0x10000] | (flash[0x10001] << 8), 0xFFFF);  // bank 1 erased
  EXPECT_EQ(flash[0x7E] | (flash[0x7F] << 8), sr[0x3F]);
}

TEST(FactoryImage, FlashSizeAndBankOptions) {
  Bench b(Functions(1), {{"flash_size", "0x200000"}, {"sr_bank", 1}});
  EXPECT_EQ(b.ctl().nvm().ActiveBankOffset(), sim::e810::kBank1Offset);
  EXPECT_EQ(std::filesystem::file_size(b.dir() / "e810.bin"), 0x200000u);
  EXPECT_EQ(b.Rd(0, sim::e810::kRegFlashStatus), 0x020001C1u);  // bank 1 valid
  EXPECT_EQ(b.CommittedWord(0x40), 0x1000);
}

TEST(ChecksumRule, ExcludedAreasFollowWords2FAnd3E) {
  std::vector<uint16_t> sr(sim::e810::kSrWords, 0);
  sr[0x2F] = 0xFFFF;
  sr[0x3E] = 0xFFFF;
  const uint16_t base = sim::e810::ComputeSrChecksum(sr.data(), sim::e810::kSrWords);
  EXPECT_EQ(base, static_cast<uint16_t>(0xBABA - 0xFFFF - 0xFFFF));  // only the two pointer words count

  struct Case {
    uint16_t vpd, alt;
    uint32_t changed;
    bool counts;
    // clang-format off
  } cases[] = {
      {0xFFFF, 0xFFFF, 0x7FFF, true},   // 0xFFFF excludes nothing inside the shadow RAM
      {0x7E00, 0xFFFF, 0x7FFF, false},  // inside the VPD area
      {0x7E00, 0xFFFF, 0x7DFF, true},   // just before it
      {0xFFFF, 0x1000, 0x11FF, false},  // last word of the ALT area
      {0xFFFF, 0x1000, 0x1200, true},   // just after it
      {0xFFFF, 0xFFFF, 0x003F, false},  // the checksum word itself
  };
  // clang-format on
  for (const Case &c : cases) {
    std::vector<uint16_t> words(sim::e810::kSrWords, 0);
    words[0x2F] = c.vpd;
    words[0x3E] = c.alt;
    const uint16_t before = sim::e810::ComputeSrChecksum(words.data(), sim::e810::kSrWords);
    words[c.changed] = 0x1234;
    const uint16_t after = sim::e810::ComputeSrChecksum(words.data(), sim::e810::kSrWords);
    EXPECT_EQ(before != after, c.counts) << std::hex << "vpd " << c.vpd << " alt " << c.alt << " word " << c.changed;
    // Every other word is 0: what counts is the two pointers and the changed word.
    EXPECT_EQ(after, static_cast<uint16_t>(0xBABA - c.vpd - c.alt - (c.counts ? 0x1234 : 0)));
  }
}

// The signed-module headers an update is checked against, byte by byte, and
// the flash as the BAR shows it when the flash is exposed.
TEST(FactoryImage, SignedHeadersAndTheExposedFlash) {
  Bench b(Functions(1), {{"flash_size", "0x200000"}, {"flash_exposed", true}});
  EXPECT_EQ(b.Rd(0, 0x9DE74), 0x8u);
  auto byte = [&b](uint32_t flash) {
    return static_cast<uint8_t>(b.ctl().function(0).MemRead(0, 0x1000000 + flash, 1));
  };
  struct Field {
    uint32_t at;
    std::vector<uint8_t> bytes;
    // clang-format off
  } fields[] = {
      {0x020000 + 24, {0x00, 0x00, 0x08, 0x00}},   // NVM module: size 0x80000
      {0x020000 + 40, {0x03, 0x00, 0x00, 0x00}},   // security revision 3
      {0x020000 + 60, {0x0E, 0xA1, 0x00, 0x00}},   // LAD module ID
      {0x020000 + 128, {0x5A, 0x67, 0x74}},        // signing key
      {0x020000 + 644, {0x92, 0x15}},              // device ID
      {0x15FD6C + 24, {0x00, 0x00, 0x04, 0x00}},   // option ROM, 660 bytes before its end
      {0x15FD6C + 40, {0x01, 0x00, 0x00, 0x00}},
      {0x15FD6C + 644, {0x92, 0x15}},
  };
  // clang-format on
  for (const Field &f : fields)
    for (size_t i = 0; i < f.bytes.size(); ++i) EXPECT_EQ(byte(f.at + i), f.bytes[i]) << std::hex << f.at + i;
  EXPECT_EQ(b.ctl().function(0).MemRead(0, 0x1000000, 2), 0x0040u);  // the valid bank's control word
  EXPECT_EQ(b.ctl().function(0).MemRead(0, 0x1000000 + 0x200000, 4) & 0xFFFFFFFF, 0xFFFFFFFFu);  // past the flash
  Bench hidden(Functions(1));
  EXPECT_EQ(hidden.Rd(0, 0x9DE74), 0u);
  EXPECT_EQ(hidden.ctl().function(0).MemRead(0, 0x1000000, 2) & 0xFFFF, 0xFFFFu);
}

}  // namespace
}  // namespace e810test
