// The simulated I350: registers per port, the factory EEPROM, EERD, and the
// SPI EEPROM bit by bit behind EECD with its grant shared by the ports.
#include <cstdio>

#include "sim/models/onegig/onegig_image.h"
#include "tests/onegigsim/harness.h"

namespace onegigtest {
namespace {

constexpr uint32_t kSections[] = {0x000, 0x080, 0x0C0, 0x100};

TEST(I350Registers, EachPortShowsItsLanFunctionAndAddress) {
  Bench b("i350", 4);
  // Port i has the bench address + i: 00:1B:21:A0:B0:C0 + i.
  for (uint32_t f = 0; f < 4; ++f) {
    EXPECT_EQ((b.Rd(f, kStatus) >> 2) & 3, f);
    EXPECT_EQ(b.Rd(f, kRal0), 0xA0211B00u) << f;
    EXPECT_EQ(b.Rd(f, kRah0), 0x80000000u | (0xC0 + f) << 8 | 0xB0) << f;
  }
  // STATUS is the hardware's: a write does not change it.
  b.Wr(1, kStatus, 0);
  EXPECT_EQ((b.Rd(1, kStatus) >> 2) & 3, 1u);
  EXPECT_NE(b.Rd(1, kStatus), 0xFFFFFFFFu);
}

TEST(I350Registers, EecdDescribesTheEepromGeometry) {
  struct Case {
    nlohmann::json extra;
    uint32_t size_field;
    bool addr16;
    // clang-format off
  } cases[] = {
      {nlohmann::json::object(), 8, true},
      {{{"eeprom_words", 32768}}, 9, true},
      {{{"eeprom_words", 8192}}, 7, true},
      {{{"eeprom_words", 512}, {"eeprom_address_bits", 8}}, 3, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    Bench b("i350", 1, c.extra);
    const uint32_t eecd = b.Rd(0, kEecd);
    EXPECT_EQ((eecd >> 11) & 0xF, c.size_field) << c.extra.dump();
    EXPECT_EQ((eecd & kAddr16) != 0, c.addr16) << c.extra.dump();
    EXPECT_NE(eecd & kPres, 0u);
    EXPECT_EQ(eecd & (kGnt | kFlashPresent | (7u << 15)), 0u);
  }
}

TEST(I350Registers, PortIoWindowReachesTheRegisters) {
  Bench b("i350", 2);
  const sim::BarInfo io = b.fn(1).Bar(2);
  ASSERT_TRUE(io.present);
  EXPECT_TRUE(io.io);
  EXPECT_GE(b.fn(1).Bar(0).size, 0x20000u);
  EXPECT_TRUE(b.fn(1).Bar(3).present);
  b.fn(1).IoWrite(2, 0, 4, kStatus);
  EXPECT_EQ((b.fn(1).IoRead(2, 4, 4) >> 2) & 3, 1u);
  b.fn(1).IoWrite(2, 0, 4, 0x5A00);  // a plain register keeps what is written
  b.fn(1).IoWrite(2, 4, 4, 0x12345678);
  EXPECT_EQ(b.Rd(1, 0x5A00), 0x12345678u);
}

TEST(I350Factory, FourSectionsWithTheirAddressesSumToBaba) {
  Bench b("i350", 4);
  const std::vector<uint16_t> image = b.Words(0, 16384);
  for (uint32_t port = 0; port < 4; ++port) {
    const uint32_t start = kSections[port];
    EXPECT_EQ(Sum(image, start, 64), 0xBABA) << "section " << port;
    EXPECT_EQ(image[start + 0], 0x1B00);
    EXPECT_EQ(image[start + 1], 0xA021);
    EXPECT_EQ(image[start + 2], 0xC0B0 + (port << 8)) << port;
  }
  EXPECT_NE(image[0x05], 0xFFFF);    // version
  EXPECT_NE(image[0x43], 0xFFFF);    // ETrack high
  EXPECT_EQ(image[0x1700], 0xFFFF);  // the VPD area is blank
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid"), std::string::npos) << b.ctl().NvmSummary();
  // The file on the bench is the raw EEPROM, low byte first.
  EXPECT_EQ(std::filesystem::file_size(b.dir() / "i350.bin"), 32768u);
}

// The firmware's CRC-8 of its blocks, and the factory blocks that carry it;
// a changed block word is found.
TEST(I350Factory, TheFirmwareBlocksCarryTheirCrcs) {
  const uint16_t one[] = {0x0001};
  const uint16_t two[] = {0x0201};
  EXPECT_EQ(sim::onegig::FirmwareCrc8(one, 1, UINT32_MAX), 0x15);  // 0x01 (CRC 0x07), then 0x00
  EXPECT_EQ(sim::onegig::FirmwareCrc8(two, 1, UINT32_MAX), 0x1B);  // 0x01 0x02
  EXPECT_EQ(sim::onegig::FirmwareCrc8(two, 1, 0), 0x15);           // the high byte counted as 0

  Bench b("i350", 4);
  const std::vector<uint16_t> image = b.Words(0, 0x500);
  EXPECT_EQ(image[sim::onegig::kWordFirmwareHeader], sim::onegig::kI350FirmwareHeader);
  EXPECT_EQ(sim::onegig::StaleFirmwareBlocks(image), std::vector<std::string>{});
  EXPECT_NE(b.ctl().NvmSummary().find("firmware blocks valid"), std::string::npos) << b.ctl().NvmSummary();
  const uint16_t block = image[sim::onegig::kI350FirmwareHeader + 5];
  std::vector<uint16_t> changed = image;
  changed[block + 1] ^= 0x0100;
  char name[16];
  std::snprintf(name, sizeof name, "0x%04X", block);
  EXPECT_EQ(sim::onegig::StaleFirmwareBlocks(changed), std::vector<std::string>{name});
}

TEST(I350Eerd, ReadsTheEepromWithTheDoneBit) {
  Bench b("i350", 2);
  b.Wr(1, kEerd, (0x81 << 2) | 1);
  EXPECT_EQ(b.Rd(1, kEerd) & 2, 0u);  // not at once
  uint16_t data = 0;
  ASSERT_TRUE(b.Eerd(1, 0x81, &data));
  EXPECT_EQ(data, 0xA021);
  ASSERT_TRUE(b.Eerd(0, 0x3FFF, &data));
  EXPECT_EQ(data, 0xFFFF);
  EXPECT_EQ(b.stats.nvm_words_read, 2u);
}

TEST(I350Spi, ReadBitByBitUnderTheGrant) {
  Bench b("i350", 4);
  SpiMaster spi(&b, 2);
  ASSERT_TRUE(spi.Acquire());
  EXPECT_EQ(spi.Status() & 1, 0);
  const std::vector<uint16_t> words = spi.Read(0xC0, 3);
  spi.Release();
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1B00, 0xA021, 0xC2B0}));
  EXPECT_EQ(b.Rd(2, kEecd) & (kReq | kGnt), 0u);
}

TEST(I350Spi, PageWriteNeedsWrenIsBusyForItsCycleAndPersistsAtOnce) {
  Bench b("i350", 1);
  SpiMaster spi(&b, 0);
  ASSERT_TRUE(spi.Acquire());
  // Without WREN the WRITE changes nothing and starts no cycle.
  spi.Write(0x2F, {0x1700});
  EXPECT_EQ(spi.Status() & 1, 0);
  EXPECT_EQ(b.LiveWord(0x2F), 0xFFFF);

  spi.Wren();
  EXPECT_EQ(spi.Status(), 0x02);  // write enabled
  spi.Write(0x2E, {0x1234, 0x1700});
  EXPECT_EQ(spi.Status() & 1, 1);  // the write cycle runs
  // Nothing but RDSR is answered meanwhile.
  EXPECT_EQ(spi.Read(0x2F, 1), std::vector<uint16_t>{0xFFFF});
  const int polls = spi.WaitReady();
  EXPECT_GT(polls, 10);
  // Each status read during the cycle is counted busy: the one above and the polls.
  EXPECT_EQ(b.stats.extra["spi_rdsr_busy"], static_cast<uint64_t>(polls) + 1);
  EXPECT_EQ(spi.Status(), 0x00);  // the latch cleared with the write
  spi.Release();
  EXPECT_EQ(b.LiveWord(0x2E), 0x1234);
  EXPECT_EQ(b.LiveWord(0x2F), 0x1700);
  EXPECT_EQ(b.LiveWord(0x30), 0x0000);
  // Kept at once: the EEPROM has no commit; the next run and a power cycle see it.
  b.PowerCycle();
  b.Reopen();
  EXPECT_EQ(b.LiveWord(0x2F), 0x1700);
  EXPECT_EQ(b.CommittedWord(0x2F), 0x1700);
  uint16_t data = 0;
  ASSERT_TRUE(b.Eerd(0, 0x2F, &data));
  EXPECT_EQ(data, 0x1700);
  EXPECT_NE(b.ctl().NvmSummary().find("no volatile changes"), std::string::npos);
}

TEST(I350Spi, AWritePastThePageEndWrapsToItsStart) {
  struct Case {
    nlohmann::json extra;
    int address_bits;
    uint32_t page_words;
    uint32_t page;  // a page outside the LAN sections
    // clang-format off
  } cases[] = {
      {nlohmann::json::object(), 16, 16, 0x1C0},
      {{{"eeprom_words", 32768}}, 16, 64, 0x1C0},
      {{{"eeprom_words", 512}, {"eeprom_address_bits", 8}}, 8, 4, 0x60},
  };
  // clang-format on
  for (const Case &c : cases) {
    Bench b("i350", 1, c.extra);
    SpiMaster spi(&b, 0);
    ASSERT_TRUE(spi.Acquire());
    // Start two words before the end of the page.
    const uint32_t page = c.page;
    const uint32_t start = page + c.page_words - 2;
    spi.Wren();
    spi.Write(start, {0x1111, 0x2222, 0x3333}, c.address_bits);
    ASSERT_GE(spi.WaitReady(), 0);
    spi.Release();
    EXPECT_EQ(b.LiveWord(start), 0x1111) << c.extra.dump();
    EXPECT_EQ(b.LiveWord(start + 1), 0x2222) << c.extra.dump();
    EXPECT_EQ(b.LiveWord(page), 0x3333) << c.extra.dump();                 // wrapped
    EXPECT_EQ(b.LiveWord(page + c.page_words), 0xFFFF) << c.extra.dump();  // the next page untouched
  }
}

TEST(I350Spi, EightBitPartsTakeTheNinthAddressBitFromTheOpcode) {
  Bench b("i350", 1, {{"eeprom_words", 512}, {"eeprom_address_bits", 8}});
  SpiMaster spi(&b, 0);
  ASSERT_TRUE(spi.Acquire());
  EXPECT_EQ(spi.Read(0x80, 3, 8), (std::vector<uint16_t>{0x1B00, 0xA021, 0xC1B0}));
  spi.Wren();
  spi.Write(0x90, {0xBEEF}, 8);
  ASSERT_GE(spi.WaitReady(), 0);
  spi.Release();
  EXPECT_EQ(b.LiveWord(0x90), 0xBEEF);
  EXPECT_EQ(b.LiveWord(0x10), 0x0000);  // the same low address without bit 8
}

TEST(I350Grant, OnePortAtATimeDrivesTheEeprom) {
  Bench b("i350", 4);
  SpiMaster port0(&b, 0), port3(&b, 3);
  ASSERT_TRUE(port0.Acquire());
  EXPECT_FALSE(port3.Acquire(3));
  // Port 3's lines do not reach the part while port 0 holds it.
  port3.Wren();
  EXPECT_EQ(port0.Status(), 0x00);
  port0.Release();
  EXPECT_NE(b.Rd(3, kEecd) & kGnt, 0u);  // its request is still up
  port3.Wren();
  EXPECT_EQ(port3.Status(), 0x02);
  port3.Release();
}

TEST(I350Semaphores, SharedByThePorts) {
  Bench b("i350", 4);
  EXPECT_EQ(b.Rd(0, kSwsm) & 1, 0u);  // port 0 takes SMBI
  EXPECT_EQ(b.Rd(2, kSwsm) & 1, 1u);  // port 2 finds it taken
  b.Wr(0, kSwsm, 2);                  // SWESMBI set, SMBI left
  EXPECT_EQ(b.Rd(0, kSwsm) & 3, 2u);
  b.Wr(0, kSwFwSync, b.Rd(0, kSwFwSync) | 1);
  b.Wr(0, kSwsm, 0);
  EXPECT_EQ(b.Rd(3, kSwFwSync), 1u);
  EXPECT_EQ(b.Rd(3, kSwsm) & 1, 0u);  // port 3 takes it now
  b.Wr(3, kSwFwSync, 0xFFFFFFFF);     // the firmware's half is not software's
  EXPECT_EQ(b.Rd(1, kSwFwSync), 0xFFFFu);
}

}  // namespace
}  // namespace onegigtest

namespace onegigtest {
namespace {

namespace model = sim::onegig;

// One controller of the serial-EEPROM board with this device ID.
class OlderPart : public testsupport::ModelBench<> {
 public:
  OlderPart(uint16_t device, uint32_t functions, nlohmann::json extra = nlohmann::json::object())
      : ModelBench("i350", Layouts(device, functions),
                   OnBus3(std::move(extra), nlohmann::json::array(), "001B21A0B0C0")) {}

 private:
  static std::vector<testsupport::FunctionLayout> Layouts(uint16_t device, uint32_t functions) {
    std::vector<testsupport::FunctionLayout> layouts;
    for (uint32_t f = 0; f < functions; ++f) layouts.push_back({f, device, 0});
    return layouts;
  }
};

// The ASF area's CRC: 367 bytes, the low byte of each word first, so the
// last word gives its low byte only.
TEST(OlderPartsFactory, TheAsfAreaCrcCoversItsBytesAndNotItsOwn) {
  std::vector<uint16_t> area(0xB8, 0);
  EXPECT_EQ(model::AsfAreaCrc(area, 0), 0x00);
  area[0xB7] = 0xFF00;  // the CRC byte itself
  EXPECT_EQ(model::AsfAreaCrc(area, 0), 0x00);
  area[0xB7] = 0x0001;  // the area's last byte: 0x01, after 366 zero bytes
  EXPECT_EQ(model::AsfAreaCrc(area, 0), 0x07);
}

// Each board's image passes its own firmware's checks, and a changed word of
// any block (or of the ASF area, or a section) is found.
TEST(OlderPartsFactory, EachBoardsImageIsValidByItsOwnRules) {
  struct Row {
    const char *name;
    uint16_t device;
    model::EepromPart part;
    std::vector<uint32_t> pointers;  // words naming the blocks
    size_t sections;
    // clang-format off
  } rows[] = {
      {"82575", 0x10A7, model::EepromPart::k82575, {0x50, 0x57}, 1},
      {"82576", 0x10C9, model::EepromPart::k82576, {0x50, 0x56, 0x57, 0x58, 0x59, 0x5B}, 1},
      {"82580", 0x150E, model::EepromPart::k82580, {0x57, 0x11, 0x91, 0xD1, 0x111}, 1},
  };
  // clang-format on
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    OlderPart b(row.device, 2, {{"eeprom_words", 2048}});
    const std::vector<uint16_t> image = b.Words(0, 2048);
    EXPECT_EQ(model::StaleFirmwareBlocks(image, row.part), std::vector<std::string>{});
    EXPECT_EQ(model::CheckedSections(row.part, image).size(), row.sections);
    for (uint32_t start : model::CheckedSections(row.part, image)) EXPECT_EQ(Sum(image, start, 64), 0xBABA);
    EXPECT_NE(b.ctl().NvmSummary().find("checksum valid, firmware blocks valid"), std::string::npos)
        << b.ctl().NvmSummary();
    for (uint32_t pointer : row.pointers) {
      std::vector<uint16_t> changed = image;
      changed[image[pointer] + 3] ^= 0x0010;
      EXPECT_EQ(model::StaleFirmwareBlocks(changed, row.part).size(), 1u) << pointer;
    }
    if (row.part == model::EepromPart::k82575) {
      std::vector<uint16_t> changed = image;
      changed[image[0x56] + 0xB7] ^= 0x0001;  // the area's last byte
      char name[24];
      std::snprintf(name, sizeof name, "ASF 0x%04X", image[0x56]);
      EXPECT_EQ(model::StaleFirmwareBlocks(changed, row.part), std::vector<std::string>{name});
    }
    if (row.part == model::EepromPart::k82580) {
      std::vector<uint16_t> all = image;
      all[0x03] |= 0x8000;  // the firmware then checks every section
      EXPECT_EQ(model::CheckedSections(row.part, all).size(), 4u);
    }
  }
}

// The 82575/82576 keep one address: port 1 loads it with bit 0 of its last
// byte flipped. A board that swaps its first two LAN functions shows it in
// STATUS and in the address each function loads.
TEST(OlderPartsFactory, PortAddressesAndSwappedLanFunctions) {
  {
    OlderPart b(0x10C9, 2);
    EXPECT_EQ(b.Rd(0, kRah0) & 0xFFFF, 0xC0B0u);
    EXPECT_EQ(b.Rd(1, kRah0) & 0xFFFF, 0xC1B0u);
    EXPECT_EQ(b.Rd(1, kRal0), b.Rd(0, kRal0));
  }
  {
    Bench b("i350", 4, {{"lan_swap", true}});
    EXPECT_EQ((b.Rd(0, kStatus) >> 2) & 3, 1u);
    EXPECT_EQ((b.Rd(1, kStatus) >> 2) & 3, 0u);
    EXPECT_EQ((b.Rd(2, kStatus) >> 2) & 3, 2u);
    EXPECT_EQ(b.Rd(0, kRah0) & 0xFFFF, 0xC1B0u);  // LAN 1's section
    EXPECT_EQ(b.Rd(1, kRah0) & 0xFFFF, 0xC0B0u);
  }
}

}  // namespace
}  // namespace onegigtest
