// The 82599 model driven by hand: identity, the SPI EEPROM behind EEC, EERD,
// the semaphores its functions share, the open-time MDIO and I2C answers and
// the faults.
#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t kModel82599Sfp = 0x10FB;

TEST(Model82599, ConfigurationSpaceBarsAndIdentityRegisters) {
  Bench b("82599", kModel82599Sfp);
  sim::FunctionModel *f1 = b.ctl().Function(1);
  EXPECT_EQ(f1->ConfigRead(0x00, 4), 0x10FB8086u);
  // The MSI-X table size field holds the count less one.
  EXPECT_EQ(f1->ConfigRead(0x72, 2) & 0x7FF, 63u) << "64 MSI-X vectors";
  // The low three bits name the BAR and the rest is the offset, so the value 4 means BAR 4, offset
  // 0.
  EXPECT_EQ(f1->ConfigRead(0x74, 4), 4u) << "MSI-X table at the start of BAR 4";
  EXPECT_EQ(f1->ConfigRead(0xB2, 2), 0x0083u) << "link status: speed 3, width 8";
  EXPECT_TRUE(f1->Bar(0).present && f1->Bar(0).is64 && f1->Bar(0).size == 0x40000);
  EXPECT_TRUE(f1->Bar(2).present && f1->Bar(2).io);
  EXPECT_TRUE(f1->Bar(4).present && f1->Bar(4).size == 0x4000);
  // Bits 2 and 3 carry the port number, so function 1 reads 1 << 2 = 4.
  EXPECT_EQ(b.Rd(0, kRegStatus) & 0xC, 0u);
  EXPECT_EQ(b.Rd(1, kRegStatus) & 0xC, 4u);
  // MAC 00-11-22-33-44-55 on port 0, ...56 on port 1, loaded from the NVM.
  EXPECT_EQ(b.Rd(0, kRegRal0), 0x33221100u);
  // The address registers hold the MAC low byte first: 00-11-22-33 becomes 0x33221100, and 44-55
  // becomes 0x5544 in the low half of the second register. The upper half is masked off because it
  // is not part of the address.
  EXPECT_EQ(b.Rd(0, kRegRah0) & 0xFFFF, 0x5544u);
  EXPECT_EQ(b.Rd(1, kRegRal0), 0x33221100u);
  EXPECT_EQ(b.Rd(1, kRegRah0) & 0xFFFF, 0x5644u);
  const uint32_t eec = b.Rd(0, b.ctl().map().eec);
  EXPECT_EQ(eec & (kEecPresent | kEecAddress16), kEecPresent | kEecAddress16);
  EXPECT_EQ((eec & kEecSizeMask) >> kEecSizeShift, 6u);
  EXPECT_NE(b.Rd(0, kRegFlashConfig), 0u) << "a flash is configured";
  EXPECT_EQ(b.Rd(0, kRegAutoc) & 0xE000, 0x6000u) << "10 Gb/s serial";
  // The I/O BAR reaches the same registers.
  b.ctl().Function(0)->IoWrite(2, kRegIoAddr, 4, kRegRal0);
  // Access through the I/O BAR takes two steps: the register offset goes to the address port
  // first, then the data port stands for that register.
  EXPECT_EQ(b.ctl().Function(0)->IoRead(2, kRegIoData, 4), 0x33221100u);
  Bench without("82599", kModel82599Sfp, {{"io_bar", false}});
  EXPECT_FALSE(without.ctl().Function(0)->Bar(2).present);
}

TEST(Model82599, FactoryImageCarriesTheToolWordsAndAValidGenericChecksum) {
  Bench b("82599", kModel82599Sfp);
  const std::vector<uint16_t> w = b.Words(0, 4096, true);
  // Word 0x3F is compared with a checksum worked out separately by the test support code. The flag
  // chooses whether pointer words 4 and 5 are skipped; on this model they are not.
  EXPECT_EQ(w[0x3F], ReferenceGenericChecksum(w, false));
  EXPECT_EQ(w[0x03], 0x0100) << "a pointer block the rule covers";
  // Word 3 points to 0x100, and the first word there is the block's length.
  EXPECT_EQ(w[0x100], 8);
  EXPECT_EQ(w[0x06], 0x018D) << "the general block, its LAN-function-select word at +5";
  EXPECT_EQ(w[0x2D], 0x1234);
  EXPECT_EQ(w[0x2E], 0x8000);
  // The pointer in word 6 plus 5: 0x18D + 5 = 0x192.
  EXPECT_EQ(w[0x192] & 8, 0);
  // MAC bytes are stored low byte first in each word, so 00-11 is 0x1100. The second port's copy
  // lies eight words further on and differs in its last byte.
  EXPECT_EQ((std::vector<uint16_t>{w[0x1B0], w[0x1B1], w[0x1B2]}), (std::vector<uint16_t>{0x1100, 0x3322, 0x5544}));
  EXPECT_EQ((std::vector<uint16_t>{w[0x1B8], w[0x1B9], w[0x1BA]}), (std::vector<uint16_t>{0x1100, 0x3322, 0x5644}));
  // This range must be blank, since the write tests below use words 0x250 and 0x251 and take
  // 0xFFFF as the sign that nothing was written.
  for (uint32_t i = 0x248; i < 0x2A9; ++i) ASSERT_EQ(w[i], 0xFFFF) << i;
  EXPECT_NE(b.ctl().NvmSummary().find("checksum valid"), std::string::npos) << b.ctl().NvmSummary();
}

TEST(Model82599, EerdReadsWithoutSemaphoreAndCounts) {
  Bench b("82599", kModel82599Sfp);
  uint16_t value = 0;
  ASSERT_TRUE(b.EerdRead(1, 0x2E, &value));
  EXPECT_EQ(value, 0x8000);
  EXPECT_EQ(b.Rd(0, kRegEerd) >> 16, 0x8000u) << "one EERD, seen by the controller";
  // Word 0x2D is shifted past the start and done bits. No wait follows, so the access has to be
  // complete by the first read.
  b.Wr(0, kRegEerd, (0x2D << 2) | 1);
  EXPECT_EQ(b.Rd(0, kRegEerd), (0x1234u << 16) | (0x2D << 2) | 2) << "done at the next read";
  EXPECT_EQ(b.stats.nvm_words_read, 2u);
  EXPECT_EQ(b.stats.extra["eerd_reads"], 2u);
}

TEST(Model82599, SpiWriteCycleBitByBit) {
  Bench b("82599", kModel82599Sfp);
  // The pins reach the part only while the grant is held, so the request has to come before any
  // SPI traffic.
  ASSERT_TRUE(b.RequestEeprom(0)) << "grant follows the request";
  SpiMaster m = b.Eeprom(0);
  EXPECT_EQ(m.Status() & 1, 0);
  // WRITE without WREN first: ignored.
  m.WriteBytes(0x02, 2 * 0x250, 16, {0xEF, 0xBE});
  EXPECT_EQ(b.CommittedWord(0x250), 0xFFFF);
  m.Command(0x06);
  m.WriteBytes(0x02, 2 * 0x250, 16, {0xEF, 0xBE});
  EXPECT_EQ(m.Status() & 1, 1) << "busy during the write cycle";
  EXPECT_EQ(b.CommittedWord(0x250), 0xBEEF) << "persistent at once: no commit";
  b.Wait(5000);
  EXPECT_EQ(m.Status() & 1, 0);
  // The first WRITE, sent without the latch, is the ignored one; the second is the one that
  // started a cycle.
  EXPECT_EQ(b.stats.extra["spi_writes_ignored"], 1u);
  EXPECT_EQ(b.stats.extra["spi_wren"], 1u);
  EXPECT_EQ(b.stats.extra["spi_write_cycles"], 1u);
  // The write went without the EEPROM semaphore bit.
  EXPECT_EQ(b.stats.extra["nvm_accesses_unheld"], 1u);
  const auto bytes = m.ReadBytes(0x03, 2 * 0x250, 16, 2);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEF, 0xBE}));
  b.ReleaseEeprom(0);
  EXPECT_EQ(b.Rd(0, b.ctl().map().eec) & kEecGrant, 0u);
  EXPECT_EQ(b.Rd(0, kRegEewr), 0u) << "no EEWR on the 82599";
  // A complete EEWR write of 0x1234 to the same word, with time to finish. The word keeping 0xBEEF
  // and the count staying at 1 show that it had no effect.
  b.Wr(0, kRegEewr, 0x12340000u | (0x250 << 2) | 1);
  b.Wait(100);
  EXPECT_EQ(b.CommittedWord(0x250), 0xBEEF);
  EXPECT_EQ(b.stats.nvm_words_written, 1u);
  // The word is read again after a power cycle, to show that an EEPROM write needs no further step
  // to last.
  b.PowerCycle();
  uint16_t value = 0;
  ASSERT_TRUE(b.EerdRead(0, 0x250, &value));
  EXPECT_EQ(value, 0xBEEF);
}

TEST(Model82599, EightBitPartTakesTheNinthAddressBitInTheOpcode) {
  // The address width, size code and presence bit come from the options, and each shows up in its
  // own EEC field.
  Bench b("82599", kModel82599Sfp, {{"eeprom_address_bits", 8}, {"nvm_size_code", 4}, {"nvm_present", false}});
  const uint32_t eec = b.Rd(0, b.ctl().map().eec);
  EXPECT_EQ(eec & (kEecAddress16 | kEecPresent), 0u);
  EXPECT_EQ((eec & kEecSizeMask) >> kEecSizeShift, 4u);
  ASSERT_TRUE(b.RequestEeprom(0));
  SpiMaster m = b.Eeprom(0);
  m.Command(0x06);
  m.WriteBytes(0x0A, 0x90, 8, {0x22, 0x11});  // word 200 = byte 0x190
  EXPECT_EQ(b.CommittedWord(200), 0x1122);
  b.Wait(5000);
  // Opcode 0x0B is READ with address bit 8 added, so it reaches byte 0x190. Plain 0x03 with the
  // same address byte reads byte 0x90, which is word 0x48 and still blank.
  EXPECT_EQ(m.ReadBytes(0x0B, 0x90, 8, 2), (std::vector<uint8_t>{0x22, 0x11}));
  EXPECT_EQ(m.ReadBytes(0x03, 0x90, 8, 2), (std::vector<uint8_t>{0xFF, 0xFF})) << "word 0x48 without the ninth bit";
}

TEST(Model82599, TraceKeepsTheOrderOfAccesses) {
  Bench b("82599", kModel82599Sfp);
  // Tracing is turned on after the bench is built, so the trace holds just the accesses that
  // follow. The wait is not an access and adds no entry, which leaves three.
  b.ctl().set_tracing(true);
  b.Rd(1, kRegStatus);
  b.Wait(7);
  b.Wr(0, kRegEerd, 0x19);
  b.ctl().Function(1)->ConfigRead(0x00, 2);
  const std::vector<TraceEntry> &t = b.ctl().trace();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].kind, 'r');
  EXPECT_EQ(t[0].function, 1u);
  EXPECT_EQ(t[0].value, 0x84u | kStatusMasterEnabled) << "LAN ID 1, link up, master enabled";
  EXPECT_EQ(t[1].kind, 'w');
  EXPECT_EQ(t[1].offset, kRegEerd);
  // Accesses take no simulated time themselves, so the write carries the 7 microseconds of the
  // wait before it.
  EXPECT_EQ(t[1].time_us, 7u);
  EXPECT_EQ(t[2].kind, 'c');
  // A two-byte read at offset 0 returns the vendor ID without the device ID above it.
  EXPECT_EQ(t[2].value, 0x8086u);
}

TEST(Model82599, AWriteCycleLongerThanTheSoftwareWaitLosesTheNextWrite) {
  // Software here waits a fixed 10000 microseconds and does not poll the status. A 5000
  // microsecond cycle has ended by then and the second word lands; a 15000 one is still running,
  // so both the second WREN and its WRITE are ignored and word 0x251 stays 0xFFFF.
  struct Case {
    uint64_t cycle_us;
    uint16_t second;
  } cases[] = {{5000, 0x2222}, {15000, 0xFFFF}};
  for (const Case &c : cases) {
    Bench b("82599", kModel82599Sfp, {{"write_cycle_us", c.cycle_us}});
    ASSERT_TRUE(b.RequestEeprom(0));
    SpiMaster m = b.Eeprom(0);
    for (uint16_t word : {0x250, 0x251}) {
      m.Command(0x06);
      m.WriteBytes(
          0x02, 2 * word, 16,
          {static_cast<uint8_t>(word == 0x250 ? 0x11 : 0x22), static_cast<uint8_t>(word == 0x250 ? 0x11 : 0x22)});
      b.Wait(10000);  // the fixed wait after each page
    }
    EXPECT_EQ(b.CommittedWord(0x250), 0x1111) << c.cycle_us;
    EXPECT_EQ(b.CommittedWord(0x251), c.second) << c.cycle_us;
  }
}

TEST(Model82599, PinsWithoutGrantReachNoPart) {
  Bench b("82599", kModel82599Sfp);
  SpiMaster m = b.Eeprom(0);
  // Sent before the request on purpose. If the part had seen this WREN, its latch would show as
  // 0x02 in the status read after the grant.
  m.Command(0x06);
  m.WriteBytes(0x02, 0, 16, {0, 0});
  b.RequestEeprom(0);
  EXPECT_EQ(m.Status(), 0) << "the WREN never reached the part";
  EXPECT_NE(b.CommittedWord(0), 0);
}

TEST(Model82599, SemaphoresAreSharedByBothFunctions) {
  Bench b("82599", kModel82599Sfp);
  const RegisterMap &r = b.ctl().map();
  EXPECT_EQ(b.Rd(0, r.swsm) & 1, 0u);
  EXPECT_EQ(b.Rd(1, r.swsm) & 1, 1u) << "function 0's read took SMBI";
  // The read returns SMBI as already taken, so writing it back with bit 1 added keeps SMBI and
  // sets SWESMBI. Writing 2 alone would give SMBI back.
  b.Wr(1, r.swsm, b.Rd(1, r.swsm) | 2);
  EXPECT_EQ(b.Rd(0, r.swsm) & 2, 2u);
  b.Wr(0, r.sw_fw_sync, 0x1);
  EXPECT_EQ(b.Rd(1, r.sw_fw_sync), 0x1u);
  b.Wr(1, r.sw_fw_sync, 0);
  b.Wr(0, r.swsm, 0);
  // This read finds both bits free and, by reading, takes SMBI again.
  EXPECT_EQ(b.Rd(1, r.swsm) & 3, 0u);
}

TEST(Model82599, FirmwareHoldForEverEndsWhenSoftwareClearsIt) {
  Bench b("82599", kModel82599Sfp);
  b.AddFault({{"kind", "busy"}, {"resource", "0x20"}});
  const uint32_t sync = b.ctl().map().sw_fw_sync;
  // The fault has neither a count nor a time, so no number of reads wears it out.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(b.Rd(0, sync) & 0x20, 0x20u);
  // Writing back the value just read keeps the held bit set, so the hold goes on beside software's
  // own bit: 0x20 + 0x1 = 0x21. The later write leaves both clear and ends it.
  b.Wr(0, sync, b.Rd(0, sync) | 0x1);
  EXPECT_EQ(b.Rd(1, sync), 0x21u);
  b.Wr(0, sync, b.Rd(0, sync) & ~0x21u);
  EXPECT_EQ(b.Rd(1, sync), 0u) << "force-cleared";
}

TEST(Model82599, Faults) {
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "eec-grant-withheld"}});
    EXPECT_FALSE(b.RequestEeprom(0));
  }
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "eeprom-busy"}});
    b.RequestEeprom(0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(b.Eeprom(0).Status() & 1, 1);
  }
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "status-all-ones"}});
    EXPECT_EQ(b.Rd(1, kRegStatus), 0xFFFFFFFFu);
  }
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "hang"}, {"register", "0x10014"}});
    uint16_t value = 0;
    // The done bit does not come, so the helper gives up at its limit of 1000 and returns false.
    EXPECT_FALSE(b.EerdRead(0, 3, &value, 1000));
  }
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "readonly"}, {"word", "0x3F"}});
    b.RequestEeprom(0);
    SpiMaster m = b.Eeprom(0);
    m.Command(0x06);
    m.WriteBytes(0x02, 2 * 0x3F, 16, {0, 0});
    EXPECT_NE(b.CommittedWord(0x3F), 0) << "the EEPROM ignores that word";
  }
  {
    Bench b("82599", kModel82599Sfp);
    b.AddFault({{"kind", "bad-checksum"}});
    EXPECT_NE(b.ctl().NvmSummary().find("checksum invalid"), std::string::npos) << b.ctl().NvmSummary();
    std::string error;
    // SetFault is called directly here because the test needs the refusal and its message.
    EXPECT_FALSE(b.ctl().SetFault({{"kind", "no-such-fault"}}, &error));
    EXPECT_NE(error.find("unknown fault kind \"no-such-fault\""), std::string::npos) << error;
  }
}

// MDIO and the SFP+ module at open.
uint32_t MdioRead(Bench &b, size_t fn, uint32_t device, uint32_t reg, bool *done) {
  // An MDIO read takes two commands: the first sends the register number as an address cycle, the
  // second, with 3 in the operation field at bit 26, reads from it. The result is in the upper
  // half of the data register, and done tells whether the busy bit had cleared right after the
  // second command.
  b.Wr(fn, kRegMsca, reg | (device << 16) | kMscaBusy);
  b.Wr(fn, kRegMsca, (device << 16) | (3u << 26) | kMscaBusy);
  *done = (b.Rd(fn, kRegMsca) & kMscaBusy) == 0;
  return b.Rd(fn, kRegMsrwd) >> 16;
}

TEST(Model82599, NoPhyAnswersQuicklyAndTheSfpModuleIdentifies) {
  Bench b("82599", kModel82599Sfp);
  bool done = false;
  // With no PHY the bus reads as all ones, but the command still completes, so a probe does not
  // have to run into its timeout.
  EXPECT_EQ(MdioRead(b, 0, 1, 2, &done), 0xFFFFu);
  EXPECT_TRUE(done);
  // A random read: the module is addressed for writing (0xA0) to set the byte offset to 0, then a
  // repeated start addresses it for reading (0xA1). Read(true) acknowledges and asks for another
  // byte; Read(false) ends the transfer after the fourth.
  I2cMaster i2c(&b, 1);
  i2c.Start();
  ASSERT_TRUE(i2c.Byte(0xA0));
  ASSERT_TRUE(i2c.Byte(0x00));
  i2c.Start();
  ASSERT_TRUE(i2c.Byte(0xA1));
  EXPECT_EQ(i2c.Read(true), 0x03) << "SFP";
  EXPECT_EQ(i2c.Read(true), 0x00);
  EXPECT_EQ(i2c.Read(true), 0x00);
  EXPECT_EQ(i2c.Read(false), 0x10) << "10GBASE-SR";
  i2c.Stop();
  // Data in follows data out while nobody pulls the line.
  b.Wr(1, kRegI2cCtl, 0x8);
  EXPECT_EQ(b.Rd(1, kRegI2cCtl) & 0x4, 0x4u);
  // Added after a transfer that worked on the same bench, so the missing acknowledge can only come
  // from the fault.
  b.AddFault({{"kind", "no-i2c-ack"}});
  i2c.Start();
  EXPECT_FALSE(i2c.Byte(0xA0));
  i2c.Stop();
  b.AddFault({{"kind", "mdio-busy"}});
  MdioRead(b, 0, 1, 2, &done);
  EXPECT_FALSE(done);
}

}  // namespace
}  // namespace tengigtest
