// The shared register-model machinery on its own: the SPI part behind a
// plain register, the semaphores, the done-bit word port and the persistent
// word image.
#include <gtest/gtest.h>
#include <filesystem>

#include "sim/models/common/nvm_semaphores.h"
#include "sim/models/common/spi_part.h"
#include "sim/models/common/word_access.h"
#include "tests/support/temp_dir.h"
#include "tests/support/spi_master.h"

namespace tengigtest {
namespace {

using testsupport::SpiMaster;
using testsupport::TempDir;

// Word i holds 0x1000 + i, so a value read back names the word it came from: word 0x10 reads
// 0x1010, word 0xFF reads 0x10FF. A test can then tell a wrong address from wrong data.
std::vector<uint16_t> Counting(uint32_t words) {
  std::vector<uint16_t> image(words);
  for (uint32_t i = 0; i < words; ++i) image[i] = static_cast<uint16_t>(0x1000 + i);
  return image;
}

// An EEPROM part behind one register, as the controller wires it.
struct EepromRig {
  // Opens the image first, since the part works on it from then on, and drives the register once
  // at the end so that the part knows its pin levels before the first transfer. EXPECT is used
  // because gtest's ASSERT macros return from the function and cannot stand in a constructor.
  explicit EepromRig(uint32_t address_bytes, uint32_t words = 256) {
    EXPECT_TRUE(image.Open(
        dir.path() / "nvm.bin", words, [words] { return Counting(words); }, nullptr));
    sim::SpiGeometry geometry;
    geometry.address_bytes = address_bytes;
    geometry.page_bytes = 8;
    // The part is handed the addresses of the rig's own members, so those must live at least as
    // long as the part does.
    part = std::make_unique<sim::SpiPart>(sim::SpiPins{0x1, 0x2, 0x4, 0x8}, geometry, &image, &clock, &faults, &stats);
    reg = 0x2;
    part->Drive(reg);
  }
  // Bit 0x8 is the part's output: a read takes it fresh from the part and returns the other bits
  // as last written. Write masks the same bit, so software cannot force the level it is about to
  // sample.
  uint32_t Read() { return part->DataOut() ? (reg | 0x8) : (reg & ~0x8u); }
  void Write(uint32_t v) {
    reg = v & ~0x8u;
    part->Drive(reg);
  }
  // Both lambdas hold this, so a master must not be used after its rig is gone.
  SpiMaster master() {
    return SpiMaster([this] { return Read(); }, [this](uint32_t v) { Write(v); });
  }
  // Turns a word number into a byte address and joins the two bytes low one first. With eight
  // address bits the caller has to pick the opcode that carries address bit 8, because one address
  // byte reaches no further than byte 255.
  uint16_t Word(uint32_t w, uint8_t opcode = 0x03, int address_bits = 16) {
    const auto bytes = master().ReadBytes(opcode, 2 * w, address_bits, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }

  // Members are destroyed in reverse order: the part goes before the objects it points to, and the
  // directory goes last, after the image whose file lies in it.
  TempDir dir;
  sim::WordImage image;
  sim::Clock clock;
  // The model has to be named before a fault is added, because a set without a model refuses the
  // fault kinds.
  sim::RegisterFaultSet faults = [] {
    sim::RegisterFaultSet set;
    set.SetModel("82599");
    return set;
  }();
  sim::ControllerStats stats;
  std::unique_ptr<sim::SpiPart> part;
  uint32_t reg = 0;
};

TEST(SpiPart, ReadsWordsLowByteFirstAndWrapsAtTheEnd) {
  EepromRig rig(2);
  EXPECT_EQ(rig.Word(0x10), 0x1010);
  EXPECT_EQ(rig.Word(0xFF), 0x10FF);
  // A read runs on past the last byte to byte 0.
  const auto bytes = rig.master().ReadBytes(0x03, 2 * 0xFF, 16, 4);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0x10, 0x00, 0x10}));
  // One word for each of the two single reads and two for the read that wraps.
  EXPECT_EQ(rig.stats.nvm_words_read, 4u);
}

TEST(SpiPart, WriteNeedsWriteEnableAndBusiesTheCycle) {
  EepromRig rig(2);
  SpiMaster m = rig.master();
  m.WriteBytes(0x02, 2 * 5, 16, {0xEF, 0xBE});
  EXPECT_EQ(rig.image.Committed(5), 0x1005) << "WRITE without WREN is ignored";
  EXPECT_EQ(m.Status(), 0x00);
  // The latch is bit 1 of the status (0x02) and the busy flag is bit 0 (0x01), so 0x02 means
  // enabled and idle.
  m.Command(0x06);
  EXPECT_EQ(m.Status(), 0x02);
  m.WriteBytes(0x02, 2 * 5, 16, {0xEF, 0xBE});
  EXPECT_EQ(rig.image.Committed(5), 0xBEEF) << "persistent when chip select rises";
  EXPECT_EQ(m.Status() & 0x01, 0x01) << "write cycle in progress";
  EXPECT_EQ(m.Status() & 0x02, 0x00) << "the latch clears with the write";
  // Commands during the cycle are ignored.
  m.Command(0x06);
  m.WriteBytes(0x02, 2 * 6, 16, {0x11, 0x22});
  EXPECT_EQ(rig.image.Committed(6), 0x1006);
  // Simulated time moves when the test advances it, so the write cycle above stays in progress
  // however many commands are sent, until this step.
  rig.clock.Advance(5000);
  EXPECT_EQ(m.Status(), 0x00);
  EXPECT_EQ(rig.Word(5), 0xBEEF);
  // Neither the WRITE without the latch nor the one sent during the cycle counts.
  EXPECT_EQ(rig.stats.nvm_words_written, 1u);
}

TEST(SpiPart, PageWrapAndNinthAddressBitInTheOpcode) {
  EepromRig rig(1);
  SpiMaster m = rig.master();
  // Word 200 = byte 400: opcode 0x0B/0x0A with address byte 0x90.
  EXPECT_EQ(rig.Word(200, 0x0B, 8), 0x10C8);
  m.Command(0x06);
  m.WriteBytes(0x0A, 0x90, 8, {0x34, 0x12});
  EXPECT_EQ(rig.image.Committed(200), 0x1234);
  // Lets the first write cycle end; otherwise the next WREN and WRITE would be ignored as busy.
  rig.clock.Advance(5000);
  // Eight-byte pages: 6 bytes from byte 4 of page 0 wrap to its start.
  m.Command(0x06);
  // Bytes 4 to 7 take 1 to 4, which makes words 2 and 3 0x0201 and 0x0403. The last two values
  // land in bytes 0 and 1 and give word 0 0x0605, while word 1, bytes 2 and 3, is not touched.
  m.WriteBytes(0x02, 4, 8, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(rig.image.Committed(2), 0x0201);
  EXPECT_EQ(rig.image.Committed(3), 0x0403);
  EXPECT_EQ(rig.image.Committed(0), 0x0605);
  EXPECT_EQ(rig.image.Committed(1), 0x1001);
}

TEST(SpiPart, Faults) {
  // Each word is written with 0x11 times its number in both bytes, so a write that lands leaves
  // 0x5555 or 0x6666 and a lost one leaves 0x1005 or 0x1006. With "writes": 1 the first write
  // still lands and the second is dropped.
  struct Case {
    const char *fault;
    uint16_t word5, word6;
    // clang-format off
  } cases[] = {
      {R"({"kind": "readonly", "word": 5})", 0x1005, 0x6666},
      {R"({"kind": "lost-writes", "writes": 1})", 0x5555, 0x1006},
      {R"({"kind": "power-loss", "writes": 1})", 0x5555, 0x1006},
  };
  // clang-format on
  for (const Case &c : cases) {
    // A new rig for each case, so that neither the image nor the fault's count carries over.
    EepromRig rig(2);
    ASSERT_TRUE(rig.faults.Add(nlohmann::json::parse(c.fault), 0, nullptr));
    SpiMaster m = rig.master();
    for (uint32_t w : {5u, 6u}) {
      m.Command(0x06);
      m.WriteBytes(0x02, 2 * w, 16, {static_cast<uint8_t>(w * 0x11), static_cast<uint8_t>(w * 0x11)});
      // Without this wait the second write would be lost to the busy cycle, and the cases would
      // prove nothing about the fault.
      rig.clock.Advance(5000);
    }
    EXPECT_EQ(rig.image.Committed(5), c.word5) << c.fault;
    EXPECT_EQ(rig.image.Committed(6), c.word6) << c.fault;
  }
  EepromRig rig(2);
  ASSERT_TRUE(rig.faults.Add(nlohmann::json::parse(R"({"kind": "eeprom-busy", "count": 2})"), 0, nullptr));
  SpiMaster m = rig.master();
  // Each status read uses up one of the two counted busy answers; no time passes here.
  EXPECT_EQ(m.Status(), 0x01);
  EXPECT_EQ(m.Status(), 0x01);
  EXPECT_EQ(m.Status(), 0x00);
}

TEST(SpiPart, JedecIdentification) {
  EepromRig rig(3, 1024);
  sim::SpiGeometry g = rig.part->geometry();
  g.has_jedec = true;
  g.writable = false;
  g.jedec[0] = 0x1F;
  g.jedec[1] = 0x44;
  g.jedec[2] = 0x01;
  rig.part->set_geometry(g);
  SpiMaster m = rig.master();
  // Driven by hand because the three identification bytes follow the opcode directly, with no
  // address, and must be clocked out before the part is deselected. The first byte ends up
  // highest: 0x1F, 0x44, 0x01 give 0x1F4401.
  m.Select();
  m.Out(0x9F, 8);
  EXPECT_EQ(m.In(24), 0x1F4401u);
  m.Deselect();
  EXPECT_EQ(rig.Word(0x123, 0x03, 24), 0x1123);
  // WREN goes first so that the refusal below comes from the geometry and not from a missing
  // latch.
  m.Command(0x06);
  m.WriteBytes(0x02, 0, 24, {0, 0});
  EXPECT_EQ(rig.image.Committed(0), 0x1000) << "a read-only part takes no WRITE";
}

TEST(Semaphores, SmbiIsTakenByReadingAndRegsmpLikewise) {
  sim::RegisterFaultSet faults;
  sim::Clock clock;
  sim::NvmSemaphores sem(sim::kX540SoftwareBits, &faults, &clock);
  // A read returns the old SMBI and leaves it set: 0 means the caller has just taken it, 1 that it
  // was taken before. Even a read meant as a check therefore takes the semaphore.
  EXPECT_EQ(sem.ReadSwsm() & 1, 0u);
  EXPECT_EQ(sem.ReadSwsm() & 1, 1u);
  sem.WriteSwsm(0);
  EXPECT_EQ(sem.ReadSync(), 0u);
  EXPECT_EQ(sem.ReadSync(), sim::kSyncRegsmp);
  sem.WriteSync(0x1 | 0x20 | 0x10);
  EXPECT_EQ(sem.ReadSync(), 0x1u) << "firmware and hardware bits are not software's; the write gave REGSMP back";
  EXPECT_EQ(sem.ReadSync(), sim::kSyncRegsmp | 0x1);
  sim::NvmSemaphores generic(sim::kGenericSoftwareBits, &faults, &clock);
  generic.WriteSwsm(sim::kSwsmSwesmbi);
  EXPECT_EQ(generic.ReadSwsm(), sim::kSwsmSwesmbi);
  EXPECT_EQ(generic.ReadSync(), 0u) << "no REGSMP in the generic layout";
}

TEST(Semaphores, FirmwareHolds) {
  sim::RegisterFaultSet faults;
  sim::Clock clock;
  sim::NvmSemaphores sem(sim::kGenericSoftwareBits, &faults, &clock);
  ASSERT_TRUE(faults.Add({{"kind", "busy"}, {"resource", "0x20"}}, 0, nullptr) == false) << "no model: no kind";
  faults.SetModel("x540");
  // Three kinds of hold side by side: one that ends after two reads, one after 30 ms of simulated
  // time, and one with no end of its own. Together they read 0x20 + 0x40 + 0x100 = 0x160.
  ASSERT_TRUE(faults.Add({{"kind", "busy"}, {"resource", "0x20"}, {"count", 2}}, 0, nullptr));
  ASSERT_TRUE(faults.Add({{"kind", "busy"}, {"resource", "0x40"}, {"ms", 30}}, 0, nullptr));
  ASSERT_TRUE(faults.Add({{"kind", "busy"}, {"resource", "0x100"}}, 0, nullptr));
  EXPECT_EQ(sem.ReadSync(), 0x160u);
  // The held bits are written back as ones, because a write that leaves a held bit clear ends its
  // hold, as the last step on this register shows.
  sem.WriteSync(0x161);
  EXPECT_EQ(sem.ReadSync(), 0x161u) << "software's own bit set beside the held ones";
  EXPECT_EQ(sem.ReadSync(), 0x141u) << "the counted hold ended";
  clock.Advance(30000);
  EXPECT_EQ(sem.ReadSync(), 0x101u) << "the timed hold ended";
  sem.WriteSync(0x1);
  EXPECT_EQ(sem.ReadSync(), 0x1u) << "clearing a held bit takes it back";
  ASSERT_TRUE(faults.Add({{"kind", "swsm-busy"}, {"mask", 1}, {"ms", 3}}, 0, nullptr) == false) << "no such key";
  ASSERT_TRUE(faults.Add({{"kind", "swsm-busy"}, {"mask", 3}}, 0, nullptr));
  sem.WriteSwsm(0x2);
  EXPECT_EQ(sem.ReadSwsm(), 0x1u) << "SMBI held, SWESMBI does not stick";
}

TEST(DoneBitPort, LatencyDoneWhileIdleAndHang) {
  sim::RegisterFaultSet faults;
  std::vector<uint16_t> words = Counting(16);
  sim::DoneBitPort eerd(0x10014, sim::kEerdLayout, sim::DoneBitPort::kRead, 10, &faults);
  sim::DoneBitPort eewr(0x10018, sim::kEerdLayout, sim::DoneBitPort::kWrite, 10, &faults);
  for (sim::DoneBitPort *port : {&eerd, &eewr})
    port->SetTarget([&](uint32_t w) { return words[w]; }, [&](uint32_t w, uint16_t v) { words[w] = v; });
  EXPECT_EQ(eewr.Read(0) & 2, 2u) << "done while idle";
  // The word number starts at bit 2, bit 0 starts the access, bit 1 reports done and the data is
  // in the upper half. Started at 100 with a latency of 10, it is unfinished at 105 and done at
  // 110, when word 3 reads as 0x1003000E.
  eerd.Write((3 << 2) | 1, 100);
  EXPECT_EQ(eerd.Read(105) & 2, 0u);
  EXPECT_EQ(eerd.Read(110), 0x1003000Eu);
  eewr.Write(0xBEEF0000u | (4 << 2) | 1, 200);
  // Advancing alone completes the write; no read of the port is needed for the word to arrive.
  eewr.Advance(210);
  EXPECT_EQ(words[4], 0xBEEF);
  faults.SetModel("82599");
  // The count is spent by reads and not by time: at 400 the latency has long passed, yet two reads
  // still show no done bit and the third, at the same time, does.
  ASSERT_TRUE(faults.Add({{"kind", "hang"}, {"register", "0x10014"}, {"count", 2}}, 0, nullptr));
  eerd.Write((5 << 2) | 1, 300);
  eerd.Advance(400);
  EXPECT_EQ(eerd.Read(400) & 2, 0u);
  EXPECT_EQ(eerd.Read(400) & 2, 0u);
  EXPECT_EQ(eerd.Read(400), 0x10050016u);
}

TEST(WordImage, PersistsCommittedAndVolatileWords) {
  TempDir dir;
  const auto file = dir.path() / "nvm.bin";
  {
    sim::WordImage image;
    ASSERT_TRUE(image.Open(
        file, 64, [] { return Counting(64); }, nullptr));
    // SetLive changes the live word alone, while WriteThrough changes the committed one too. After
    // reopening, word 3 therefore differs between the two and word 4 does not.
    image.SetLive(3, 0xAAAA);
    image.WriteThrough(4, 0xBBBB);
    ASSERT_TRUE(image.Save(nullptr));
    EXPECT_TRUE(std::filesystem::exists(image.volatile_file()));
  }
  sim::WordImage image;
  ASSERT_TRUE(image.Open(
      file, 64, [] { return std::vector<uint16_t>(); }, nullptr));
  EXPECT_EQ(image.Live(3), 0xAAAA);
  EXPECT_EQ(image.Committed(3), 0x1003);
  EXPECT_EQ(image.Committed(4), 0xBBBB);
  EXPECT_EQ(image.PendingWords(), 1u);
  image.PowerCycle();
  EXPECT_EQ(image.Live(3), 0x1003);
  image.SetLive(3, 0xCCCC);
  // Commit returns how many words it changed, not the length of the range. With nothing left
  // pending, the next Save removes the volatile file.
  EXPECT_EQ(image.Commit(0, 64), 1u);
  ASSERT_TRUE(image.Save(nullptr));
  EXPECT_FALSE(std::filesystem::exists(image.volatile_file()));
  sim::WordImage other;
  std::string error;
  EXPECT_FALSE(other.Open(
      file, 32, [] { return std::vector<uint16_t>(); }, &error));
  // The 64 bytes are the 32 words asked for here, not the 64 words in the file.
  EXPECT_NE(error.find("64 bytes"), std::string::npos) << error;
}

}  // namespace
}  // namespace tengigtest
