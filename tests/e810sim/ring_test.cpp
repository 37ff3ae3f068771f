// The Tools ring (PCI revision 0) driven by hand: write-back, head movement,
// events, NVM reads and updates, the resource lock and the commit.
#include "sim/models/e810/e810_factory_image.h"
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

// Takes the NVM resource for writing on `ring` (function `fn`).
void HoldNvm(Ring &ring, uint16_t access = kAccessWrite) {
  const Reply r = ring.Send(Resource(kOpRequestResource, kResourceNvm, access));
  // Checked before the return value, which means nothing until the firmware has answered. As a
  // failed ASSERT only leaves this helper, a caller carries on without the hold.
  ASSERT_TRUE(r.done);
  ASSERT_EQ(r.desc.retval(), 0);
}

TEST(Ring, DescriptorIsWrittenBackBeforeTheHeadMovesPastIt) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  // Posts without waiting, unlike Send, so that the states between posting and completion can be
  // observed.
  const uint32_t slot = ring.Post(Direct(kOpGetVersion));
  EXPECT_EQ(b.Rd(0, 0x80340), 0u);
  EXPECT_EQ(ring.Slot(slot).flags(), kFlagDefault);  // nothing answered at once
  bool moved = false;
  // Advances one microsecond at a time to catch the step in which the head moves, and gives up
  // after 1000.
  for (int us = 0; us < 1000 && !moved; ++us) {
    b.Wait(1);
    const AqDesc seen = ring.Slot(slot);  // read before the head, as the firmware wrote them in that order
    moved = b.Rd(0, 0x80340) == 1;
    // A done flag seen in a step where the head is still 0 would mean that the two changes had
    // become visible at different times.
    if (!moved) EXPECT_EQ(seen.flags() & kFlagDone, 0) << "written back while the head still pointed at it";
  }
  ASSERT_TRUE(moved);
  // Read again, since the copy in the loop was taken before the head was checked and is out of
  // scope here.
  const AqDesc d = ring.Slot(slot);
  EXPECT_EQ(d.flags(), kFlagDefault | kFlagDone | kFlagComplete);
  EXPECT_EQ(d.opcode(), kOpGetVersion);
  EXPECT_EQ(d.retval(), 0);
  EXPECT_EQ(d.U8(25), 4);  // firmware 4.2.5
  EXPECT_EQ(d.U8(26), 2);
  EXPECT_EQ(d.U8(29), 1);  // API 1.7.9
  EXPECT_EQ(d.U8(30), 7);
  EXPECT_EQ(d.U8(31), 9);
  EXPECT_EQ(b.stats.admin_commands["0x0001"], 1u);
}

TEST(Ring, FortyCommandsWrapAroundThirtyTwoEntries) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  for (int i = 0; i < 40; ++i) {
    const Reply r = ring.Send(Direct(kOpSetPfContext));
    ASSERT_TRUE(r.done) << i;
    EXPECT_EQ(r.desc.retval(), 0);
  }
  // The head is an index into 32 entries, so after 40 commands it stands at 8. The command counter
  // below shows that none was lost in the wrap.
  EXPECT_EQ(b.Rd(0, 0x80340), 40u % 32);
  EXPECT_EQ(b.stats.admin_commands["0x0004"], 40u);
}

TEST(Ring, ApiVersionComesFromTheBench) {
  Bench b(Functions(1), {{"flash_size", "0x200000"}, {"api_version", "1.8.0"}, {"fw_version", "1.5.1"}});
  Ring ring(&b, 0);
  ring.BringUp();
  const Reply r = ring.Send(Direct(kOpGetVersion));
  // Bytes 25 to 27 follow fw_version 1.5.1, and bytes 29 and 30 the start of api_version 1.8.0, so
  // neither is fixed in the model.
  EXPECT_EQ(r.desc.U8(25), 1);
  EXPECT_EQ(r.desc.U8(26), 5);
  EXPECT_EQ(r.desc.U8(27), 1);
  EXPECT_EQ(r.desc.U8(29), 1);
  EXPECT_EQ(r.desc.U8(30), 8);
}

TEST(Ring, ShadowRamAndFlashReads) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  // Needed for the update further down; reads are answered without it, as
  // ReadArgumentsTheFirmwareRefuses shows.
  HoldNvm(ring);
  // Word 0x18 through the shadow RAM (bytes 0x30-0x31).
  Reply r = ring.Send(NvmRead(0x30, 2, kNvmFlagLast), {}, 2);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.datalen(), 2);
  EXPECT_EQ(r.data, WordBytes({0x4020}));
  // The statistic counts 16-bit words, so a read of two bytes adds one.
  EXPECT_EQ(b.stats.nvm_words_read, 1u);

  // An update changes the shadow RAM only: the flash-only read still sees the old word.
  r = ring.Send(NvmUpdate(0x30, 2), WordBytes({0x5021}), 2);
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(ring.Send(NvmRead(0x30, 2), {}, 2).data, WordBytes({0x5021}));
  // Two reads of the same offset now differ, which is how a caller can tell a pending change from
  // a committed one.
  EXPECT_EQ(ring.Send(NvmRead(0x30, 2, kNvmFlagFlashOnly), {}, 2).data, WordBytes({0x4020}));

  // The netlist module by its pointer word and by its module ID.
  for (uint16_t module : {0x46, 0x11B}) {
    // With a module given, the offset counts from the module's start, so this reads its second
    // word.
    r = ring.Send(NvmRead(2, 2, 0, module), {}, 2);
    EXPECT_EQ(r.desc.retval(), 0) << module;
    EXPECT_EQ(r.data, WordBytes({0x0001})) << module;
  }
}

TEST(Ring, ReadArgumentsTheFirmwareRefuses) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  // The limits are tested from both sides. The last byte, 0x1FFFFF, can be read, while four bytes
  // from 0x1FFFFE end two past the flash. Ten bytes from 4090 end at 4100 and so cross 4096. The
  // netlist module ends at 0x20000, and a read from two bytes before that may not run on into what
  // follows.
  struct Case {
    const char *what;
    AqDesc desc;
    uint16_t buffer;
    uint16_t retval;
    // clang-format off
  } cases[] = {
      {"inside the flash", NvmRead(0x1FFFFF, 1, kNvmFlagFlashOnly), 1, 0},
      {"at the flash end", NvmRead(0x200000 - 2, 4, kNvmFlagFlashOnly), 4, kRcEinval},
      {"across a 4 KiB boundary", NvmRead(4090, 10), 10, kRcEinval},
      {"longer than the buffer", NvmRead(0, 8), 4, kRcEinval},
      {"without a buffer", NvmRead(0, 2), 0, kRcEinval},
      {"unknown module", NvmRead(0, 2, 0, 0x77), 2, kRcEnoent},
      {"past a module's end", NvmRead(0x20000 - 2, 4, 0, 0x46), 4, kRcEinval},
      {"unknown opcode", Direct(0x0F00), 0, kRcEnosys},
      {"topology of an absent PHY", Direct(kOpTopology), 0, kRcEnoent},
  };
  // clang-format on
  for (const Case &c : cases) {
    const Reply r = ring.Send(c.desc, {}, c.buffer);
    ASSERT_TRUE(r.done) << c.what;
    EXPECT_EQ(r.desc.retval(), c.retval) << c.what;
    // Compared as truth values, so the test fails both when a refusal lacks the error flag and
    // when a success carries it.
    EXPECT_EQ((r.desc.flags() & kFlagError) != 0, c.retval != 0) << c.what;
  }
}

// The family discovers the flash size by halving with one-byte flash reads;
// "beyond the flash" is return code 14.
uint32_t DiscoverFlashSize(Ring &ring) {
  // The search keeps low readable and high at or past the end. For a 2 MiB flash the probes at
  // 0x800000, 0x400000 and 0x200000 are refused, and from then on low climbs to 0x1FFFFF. With 16
  // MiB no probe is refused and high keeps its starting value, so a larger flash would also be
  // reported as 16 MiB.
  uint32_t low = 0, high = 0x1000000;
  while (high - low >= 2) {
    const uint32_t mid = (high + low) / 2;
    const Reply r = ring.Send(NvmRead(mid, 1, kNvmFlagFlashOnly), {}, 1);
    EXPECT_TRUE(r.done);
    if (r.desc.retval() == kRcEinval) {
      high = mid;
    } else {
      // Another error is recorded as a failure but treated as readable, so the range still shrinks
      // and the loop ends.
      EXPECT_EQ(r.desc.retval(), 0);
      low = mid;
    }
  }
  // The two are now neighbours, so high is the first offset that cannot be read, which equals the
  // size.
  return high;
}

TEST(Ring, FlashSizeDiscovery) {
  // The first size equals the upper limit of the search, the second lies well inside it.
  for (const char *size : {"0x1000000", "0x200000"}) {
    Bench b(Functions(1), {{"flash_size", size}});
    Ring ring(&b, 0);
    ring.BringUp();
    EXPECT_EQ(DiscoverFlashSize(ring), std::stoul(size, nullptr, 16)) << size;
  }
}

TEST(Ring, UpdateCompletionEventEchoesModuleOffsetAndLength) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  HoldNvm(ring);
  // Taken before Send, because sending lets simulated time pass and the update's working time
  // counts from the request.
  const uint64_t sent_at = b.clock.NowMicroseconds();
  const Reply r = ring.Send(NvmUpdate(0x5E, 2), WordBytes({0x0ABC}), 2);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.datalen(), 2);  // data to the firmware: the buffer stays as it was
  AqDesc event;
  // The written-back descriptor says that the command was accepted; the end of the work is
  // reported by this separate event.
  ASSERT_TRUE(ring.WaitEvent(&event, 10000));
  EXPECT_GE(b.clock.NowMicroseconds() - sent_at, kNvmUpdateWorkUs);
  EXPECT_EQ(event.opcode(), kOpNvmUpdate);
  EXPECT_EQ(event.flags() & (kFlagDone | kFlagComplete | kFlagError), kFlagDone | kFlagComplete);
  EXPECT_EQ(event.retval(), 0);
  EXPECT_EQ(event.U16(16), 0x5E);  // offset bits 15:0
  EXPECT_EQ(event.U8(18), 0);      // offset bits 23:16
  EXPECT_EQ(event.U8(19), 0);      // no reset needed
  EXPECT_EQ(event.U16(20), 0);     // module
  EXPECT_EQ(event.U16(22), 2);     // length
  EXPECT_EQ(event.datalen(), 0);
  EXPECT_FALSE(ring.Receive(&event));  // exactly one event

  EXPECT_EQ(b.LiveWord(0x2F), 0x0ABC);
  EXPECT_EQ(b.CommittedWord(0x2F), 0xFFFF);
  EXPECT_EQ(b.stats.nvm_words_written, 1u);
  // One word, not two as after a recalculation: the checksum has not been brought up to date here.
  EXPECT_NE(b.ctl().NvmSummary().find("volatile changes pending (1 words)"), std::string::npos);
}

TEST(Ring, ChecksumVerifyRecalculateAndWriteActivate) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  AqDesc verify = Direct(kOpNvmChecksum);
  // Byte 16 selects the action: 1 verifies and 2 recalculates. Verifying works without the NVM
  // hold, and 0xBABA in word 18 is the answer for a checksum that holds.
  verify.SetU8(16, 1);
  EXPECT_EQ(ring.Send(verify).desc.U16(18), 0xBABA);  // the factory image

  HoldNvm(ring);
  ASSERT_EQ(ring.Send(NvmUpdate(0x5E, 2), WordBytes({0x1015}), 2).desc.retval(), 0);
  // The changed word is not yet covered by the stored checksum, so verification must fail until
  // the recalculation.
  EXPECT_NE(ring.Send(verify).desc.U16(18), 0xBABA);

  AqDesc recalc = Direct(kOpNvmChecksum);
  recalc.SetU8(16, 2);
  ASSERT_EQ(ring.Send(recalc).desc.retval(), 0);
  EXPECT_EQ(ring.Send(verify).desc.U16(18), 0xBABA);
  // Taken after the recalculation, so that the commit can be compared with the complete shadow
  // RAM, new checksum included.
  const std::vector<uint16_t> live = b.Words(0, kSrWords, false);
  EXPECT_TRUE(ChecksumHolds(live));  // 512 words from 0x1015 left out

  AqDesc event;
  // Empties the queue of the update's event, so that the next event waited for is the one from the
  // activation.
  while (ring.Receive(&event)) {}
  AqDesc activate = Direct(kOpWriteActivate);
  activate.SetU8(18, 1);
  activate.SetU8(19, 6);
  ASSERT_EQ(ring.Send(activate).desc.retval(), 0);
  ASSERT_TRUE(ring.WaitEvent(&event, 200000));
  EXPECT_EQ(event.opcode(), kOpWriteActivate);
  EXPECT_EQ(event.retval(), 0);
  EXPECT_EQ(b.Words(0, kSrWords, true), live);
  EXPECT_EQ(b.stats.nvm_words_committed, 2u);  // word 0x2F and the checksum
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid, no volatile changes"), std::string::npos);
}

TEST(Ring, UpdateWithLastCommandCommits) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  HoldNvm(ring);
  // The last-command flag commits as part of the update, so no write activate follows. Byte offset
  // 0x20 is word 0x10.
  ASSERT_EQ(ring.Send(NvmUpdate(0x20, 2, kNvmFlagLast), WordBytes({0x7777}), 2).desc.retval(), 0);
  EXPECT_EQ(b.CommittedWord(0x10), 0x7777);
}

// An update addressed to a PFA TLV by its type replaces the TLV's data as one
// record: all of it from the word after its length, or nothing.
TEST(Ring, ATlvUpdateGivesTheWholeRecord) {
  namespace factory = sim::e810::factory;
  Bench b(Functions(2));
  Ring ring(&b, 0);
  ring.BringUp();
  HoldNvm(ring);
  // Skips the type and length words, so this is the word address of the data itself.
  const uint32_t data = factory::MinSecRevTlv(2) + 2;
  const std::vector<uint16_t> before = b.Words(data, factory::kMinSecRevWords, false);
  // The length in bytes: five words make 10.
  const uint16_t whole = 2 * factory::kMinSecRevWords;
  struct Case {
    const char *name;
    uint32_t offset;
    uint16_t length;
    uint16_t module;
    uint16_t retval;
    // clang-format off
  } cases[] = {
      {"part of the data", 2, whole - 2, factory::kTlvMinSecRev, kRcEinval},
      {"past the data", 2, whole + 2, factory::kTlvMinSecRev, kRcEinval},
      {"from its second word", 4, whole - 2, factory::kTlvMinSecRev, kRcEinval},
      {"no such TLV", 2, whole, 0x0777, kRcEnoent},
  };
  // clang-format on
  const std::vector<uint8_t> values = WordBytes({9, 8, 7, 6, 5, 4, 3, 2});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The values hold 16 bytes, enough for the longest case, which takes 12. The third case takes
    // 8 bytes from offset 4 and so ends exactly where the data ends; it is refused for starting
    // late.
    const std::vector<uint8_t> bytes(values.begin(), values.begin() + c.length);
    EXPECT_EQ(ring.Send(NvmUpdate(c.offset, c.length, kNvmFlagTlv, c.module), bytes, c.length).desc.retval(), c.retval);
    // Compared after each refusal, since a refused update must not leave part of its data behind.
    EXPECT_EQ(b.Words(data, factory::kMinSecRevWords, false), before);
  }
  const std::vector<uint8_t> bytes(values.begin(), values.begin() + whole);
  ASSERT_EQ(ring.Send(NvmUpdate(2, whole, kNvmFlagTlv, factory::kTlvMinSecRev), bytes, whole).desc.retval(), 0);
  // Five of the eight prepared values arrive, one for each word of the record.
  EXPECT_EQ(b.Words(data, factory::kMinSecRevWords, false), (std::vector<uint16_t>{9, 8, 7, 6, 5}));
}

TEST(Ring, NvmResourceIsSharedByAllFunctions) {
  Bench b(Functions(2));
  Ring pf0(&b, 0), pf1(&b, 1);
  pf0.BringUp();
  pf1.BringUp();
  HoldNvm(pf0);
  // The wait is in microseconds, the time left in milliseconds: a hold of 360000 ms less one
  // minute leaves the 300000 expected below.
  b.Wait(60000000);  // a minute later the hold still has five minutes to go

  Reply r = pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  // A refused request still fills in the time left, so the caller knows how long the holder may
  // keep the resource.
  EXPECT_EQ(r.desc.retval(), kRcEperm);
  EXPECT_EQ(r.desc.U32(20), 300000u);  // time left in ms
  // Without the hold the other function may not change the NVM.
  r = pf1.Send(NvmUpdate(0x30, 2), WordBytes({1}), 2);
  EXPECT_EQ(r.desc.retval(), kRcEacces);
  // A function that does not hold the resource cannot release it for the one that does.
  EXPECT_EQ(pf1.Send(Resource(kOpReleaseResource, kResourceNvm)).desc.retval(), kRcEperm);

  ASSERT_EQ(pf0.Send(Resource(kOpReleaseResource, kResourceNvm)).desc.retval(), 0);
  r = pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite));
  EXPECT_EQ(r.desc.retval(), 0);
  // The new hold starts with the full time and takes over nothing from the previous one.
  EXPECT_EQ(r.desc.U32(20), 360000u);
  // A read hold does not allow changes either.
  r = pf0.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead));
  EXPECT_EQ(r.desc.retval(), kRcEperm);
}

TEST(Ring, HoldExpires) {
  Bench b(Functions(2));
  Ring pf0(&b, 0), pf1(&b, 1);
  pf0.BringUp();
  pf1.BringUp();
  // The last argument shortens the hold to 1000 ms, which the wait of 1000000 microseconds then
  // uses up. Function 0 never releases it, so expiry alone lets function 1 in.
  ASSERT_EQ(pf0.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite, 1000)).desc.retval(), 0);
  b.Wait(1000000);
  EXPECT_EQ(pf1.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
}

TEST(Ring, CapabilitiesAskForABiggerBuffer) {
  Bench b(Functions(2));
  Ring ring(&b, 1);
  ring.BringUp();
  // Room for two records of 32 bytes, fewer than there are. The refusal reports the number of
  // records, which sizes the next buffer.
  Reply r = ring.Send(Direct(kOpListDeviceCaps), {}, 64);
  EXPECT_EQ(r.desc.retval(), kRcEnomem);
  const uint32_t needed = r.desc.U32(20);
  ASSERT_GT(needed, 2u);
  // The count came from the device list but sizes the function list, so both have to report the
  // same number.
  r = ring.Send(Direct(kOpListFunctionCaps), {}, static_cast<uint16_t>(needed * 32));
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.U32(20), needed);
  EXPECT_EQ(r.desc.datalen(), needed * 32);
  EXPECT_EQ(r.data[0] | (r.data[1] << 8), 0x0005);  // valid functions: this PF
  // A mask with bit 1 set, as the ring belongs to function 1.
  EXPECT_EQ(r.data[4], 0x02);
}

TEST(Ring, MacAddressOfEachFunctionComesFromTheMacBlock) {
  Bench b(Functions(2), kSmallFlash, "0011223344FF");
  for (size_t fn : {0, 1}) {
    Ring ring(&b, fn);
    ring.BringUp();
    const Reply r = ring.Send(Direct(kOpReadMacAddresses), {}, 16);
    ASSERT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(r.desc.U8(16) & 0x10, 0x10);
    EXPECT_EQ(r.desc.U8(20), 1);
    // The port number and a zero byte come first, then the six address bytes. Function 1 has the
    // base address plus one, and the carry must pass between bytes: 44 FF becomes 45 00.
    const std::vector<uint8_t> expected = {static_cast<uint8_t>(fn),
                                           0,
                                           0x00,
                                           0x11,
                                           0x22,
                                           0x33,
                                           static_cast<uint8_t>(fn ? 0x45 : 0x44),
                                           static_cast<uint8_t>(fn ? 0x00 : 0xFF)};
    EXPECT_EQ(r.data, expected) << fn;
  }
}

// A written address is the port's LAN address from then on, until the power
// goes; the NVM keeps its own.
TEST(Ring, AWrittenMacAddressIsThePortsUntilThePowerGoes) {
  Bench b(Functions(2), kSmallFlash, "0011223344FF");
  // Taken before any address is written, to prove at the end that neither the shadow RAM nor the
  // flash has changed.
  const std::vector<uint16_t> nvm = b.Words(0, 0x8000, true);
  std::vector<std::unique_ptr<Ring>> rings;
  auto bring_up = [&] {
    // The old rings go first, so the same lambda serves the first start and the one after the
    // power cycle.
    rings.clear();
    for (size_t fn : {0, 1}) {
      rings.push_back(std::make_unique<Ring>(&b, fn));
      rings.back()->BringUp();
    }
  };
  auto write = [&](size_t fn, std::vector<uint8_t> bytes, uint8_t flags = 0, uint8_t port = 0) {
    AqDesc d = Direct(kOpWriteMacAddress);
    d.SetU8(16, port);
    d.SetU8(17, flags);
    // Bytes go in as given, so the caller supplies the command's order: the first two address
    // bytes swapped, then the other four backwards.
    for (int i = 0; i < 6; ++i) d.SetU8(18 + i, bytes[i]);
    return rings[fn]->Send(d).desc.retval();
  };
  auto read = [&](size_t fn) {
    const Reply r = rings[fn]->Send(Direct(kOpReadMacAddresses), {}, 16);
    EXPECT_EQ(r.desc.retval(), 0);
    EXPECT_EQ(r.data.size(), 8u);
    // A wrong size gives an empty vector, so the comparison fails without the iterators leaving
    // the buffer.
    return r.data.size() == 8 ? std::vector<uint8_t>(r.data.begin() + 2, r.data.end()) : std::vector<uint8_t>{};
  };
  bring_up();
  // 02:AA:BB:CC:DD:EE in the command's order.
  ASSERT_EQ(write(0, {0xAA, 0x02, 0xEE, 0xDD, 0xCC, 0xBB}), 0);
  EXPECT_EQ(read(0), (std::vector<uint8_t>{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(read(1), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x45, 0x00}));
  // With flag 0x04 byte 16 names the port.
  ASSERT_EQ(write(0, {0x11, 0x06, 0x55, 0x44, 0x33, 0x22}, 0x04, 1), 0);
  // The command went through function 0 but named port 1, so the other function's address changed.
  EXPECT_EQ(read(1), (std::vector<uint8_t>{0x06, 0x11, 0x22, 0x33, 0x44, 0x55}));
  // Two functions mean ports 0 and 1, so port 2 is refused.
  EXPECT_EQ(write(0, {1, 2, 3, 4, 5, 6}, 0x04, 2), kRcEinval);
  EXPECT_EQ(write(0, {1, 2, 3, 4, 5, 6}, 0x01), kRcEinval);
  // Neither refused write has disturbed the address set earlier.
  EXPECT_EQ(read(0), (std::vector<uint8_t>{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
  EXPECT_EQ(b.Words(0, 0x8000, false), nvm);
  EXPECT_EQ(b.Words(0, 0x8000, true), nvm);
  rings.clear();
  b.PowerCycle();
  bring_up();
  EXPECT_EQ(read(0), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0xFF}));
}

TEST(Ring, LinkAndPhyAnswersFillTheirBuffers) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  AqDesc caps = Direct(kOpPhyCaps);
  caps.SetU8(18, 2);
  Reply r = ring.Send(caps, {}, 560);
  ASSERT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.flags() & kFlagLargeBuffer, kFlagLargeBuffer);
  // Bit 6 of byte 1 is bit 8 + 6 = 14 of the mask.
  EXPECT_EQ(r.data[1], 0x40);  // PHY type low bit 14
  r = ring.Send(Direct(kOpLinkInfo), {}, 32);
  ASSERT_EQ(r.desc.retval(), 0);
  // The mask starts at byte 16 here, so bit 7 of byte 18 is bit 16 + 7 = 23.
  EXPECT_EQ(r.data[18], 0x80);  // linked at PHY type low bit 23
  // A buffer above 512 bytes that is not announced as large is refused.
  r = ring.Send(caps, {}, 560, 100000, false);
  // The buffer and command are those accepted above; the last argument of Send merely leaves out
  // the large-buffer flag.
  EXPECT_EQ(r.desc.retval(), kRcEinval);
}

TEST(Ring, GiveBackTakesTheRingDownAndAFreshBringUpStartsOver) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  ASSERT_TRUE(ring.Send(Direct(kOpSetPfContext)).done);
  ring.GiveBack();
  EXPECT_EQ(b.Rd(0, 0x80240), 0u);
  EXPECT_EQ(b.Rd(0, 0x80340), 0u);
  EXPECT_EQ(b.Rd(0, 0x80040), static_cast<uint32_t>(ring.send_ring()));  // bases kept
  ring.BringUp();
  const Reply r = ring.Send(Direct(kOpGetVersion));
  EXPECT_TRUE(r.done);
  // The head counts from zero again: one command after the fresh start gives 1, not 2.
  EXPECT_EQ(b.Rd(0, 0x80340), 1u);
}

TEST(Ring, DmaToAFreedRingReachesNothing) {
  Bench b;
  Ring ring(&b, 0);
  ring.BringUp();
  // The memory is taken away while the registers still point at it, as when a driver frees its
  // ring too early.
  b.iommu.Free(ring.send_ring());
  // The tail is written directly, because posting a descriptor would itself touch the freed
  // memory.
  b.Wr(0, 0x80440, 1);
  b.Wait(10000);
  // The descriptor could not be fetched, so the head stays and nothing counts as answered.
  EXPECT_EQ(b.Rd(0, 0x80340), 0u);
  // Exactly one fault on both sides, although the wait leaves time for more: the fetch is not
  // repeated.
  EXPECT_EQ(b.stats.extra["dma_faults"], 1u);
  EXPECT_EQ(b.iommu.faults, 1u);
}

TEST(Ring, TheBaseDriverAdminRingWorksTheSameWay) {
  Bench b;
  Ring ring(&b, 0, QueueKind::kAdmin);
  ring.BringUp();
  EXPECT_EQ(ring.Send(Direct(kOpGetVersion)).desc.U8(29), 1);
  EXPECT_EQ(b.Rd(0, 0x80300), 1u);
  // This queue has its own head at 0x80300; the Tools head must stay still, or the two rings would
  // share state.
  EXPECT_EQ(b.Rd(0, 0x80340), 0u);
}

}  // namespace
}  // namespace e810test
