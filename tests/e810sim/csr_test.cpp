// The CSR mailbox (PCI revision 1 or later) driven by hand.
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

// Drives the CSR mailbox of a simulated controller through the Mailbox helper and checks where and
// how each command is answered. Send writes the descriptor, sets the request bit and polls until
// the firmware clears it, then reads the answer either in place or from the response registers. A
// test claims the mailbox first, and Open also sets the PF context. NVM changes land in the live
// shadow RAM and reach the committed copy only with a write-activate.
TEST(Csr, EnabledByRevisionOrPart) {
  // 0x1592 needs revision 1 or later, while 0x124C and 0x151D have the mechanism even at revision
  // 0.
  struct Case {
    uint16_t device;
    uint8_t revision;
    uint32_t enable;
  } cases[] = {{0x1592, 0, 0}, {0x1592, 1, 1}, {0x159B, 2, 1}, {0x124C, 0, 1}, {0x151D, 0, 1}};
  for (const Case &c : cases) {
    Bench b({{0, c.device, c.revision}});
    EXPECT_EQ(b.Rd(0, kCsrEnable), c.enable) << std::hex << c.device << " rev " << int(c.revision);
    EXPECT_EQ(b.Rd(0, kCsrCommand), kCsrFree);
    EXPECT_EQ(b.Rd(0, kCsrControl), 0u);
  }
}

TEST(Csr, ShortCommandIsAnsweredInPlace) {
  Bench b(Functions(1, 1));
  Mailbox mb(&b, 0);
  mb.Claim();
  EXPECT_EQ(b.Rd(0, kCsrCommand), 0xBABABABAu);
  AqDesc context = Direct(kOpSetPfContext);
  Mailbox::Result r = mb.Send(context);
  ASSERT_TRUE(r.done);
  EXPECT_FALSE(r.from_response);
  EXPECT_EQ(r.desc.opcode(), kOpSetPfContext);
  EXPECT_EQ(r.desc.flags(), kFlagDefault | kFlagDone | kFlagComplete);
  // Accepted stays set after the request bit clears, so completion has to be judged by the request
  // bit alone.
  EXPECT_EQ(b.Rd(0, kCsrControl) & (kCsrControlRequest | kCsrControlAccepted), kCsrControlAccepted);

  ASSERT_EQ(mb.Send(Resource(kOpRequestResource, kResourceNvm, kAccessRead)).desc.retval(), 0);
  r = mb.Send(NvmRead(0x5A, 4, kNvmFlagLast), {}, 4);  // words 0x2D and 0x2E
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.datalen(), 4);
  EXPECT_EQ(r.data, WordBytes({0x0F5D, 0x8001}));
  mb.Free();
  EXPECT_EQ(b.Rd(0, kCsrCommand), kCsrFree);
}

TEST(Csr, LongCommandIsAcceptedThenAnsweredAtTheResponseRegisters) {
  Bench b(Functions(1, 1));
  Mailbox mb(&b, 0);
  mb.Open();
  ASSERT_EQ(mb.Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
  // Five bytes go as two dwords, the last three bytes 0xFF; the firmware takes
  // the datalen bytes only (an odd length is refused for the shadow RAM).
  Mailbox::Result r = mb.Send(NvmUpdate(0x5E, 5), {0xBC, 0x0A, 0x11, 0x22, 0x33}, 5);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), kRcEinval);
  // Bytes are packed lowest first, so 0x33 is the low byte of the second dword and the padding
  // fills the other three.
  EXPECT_EQ(b.Rd(0, kCsrWindow + 4), 0xFFFFFF33u);

  // Byte offset 0x5E is word 0x2F, the word read back below.
  r = mb.Send(NvmUpdate(0x5E, 2), WordBytes({0x0ABC}), 2);
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(r.saw_accepted_while_busy);
  EXPECT_TRUE(r.from_response);
  EXPECT_EQ(r.desc.opcode(), kOpNvmUpdate);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.desc.flags() & (kFlagDone | kFlagComplete | kFlagReadBuffer | kFlagBuffer),
            kFlagDone | kFlagComplete | kFlagReadBuffer | kFlagBuffer);
  EXPECT_EQ(b.LiveWord(0x2F), 0x0ABC);
  EXPECT_EQ(b.CommittedWord(0x2F), 0xFFFF);
  EXPECT_EQ(b.stats.extra["events"], 0u);  // no events on this transport

  // Word 0x2F counts in the shadow RAM checksum, so the checksum is recomputed before the
  // activate; otherwise the committed copy would not pass the summary check below.
  AqDesc recalc = Direct(kOpNvmChecksum);
  recalc.SetU8(16, 2);
  ASSERT_EQ(mb.Send(recalc).desc.retval(), 0);
  AqDesc activate = Direct(kOpWriteActivate);
  activate.SetU8(19, 6);
  r = mb.Send(activate);
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(r.from_response);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(b.CommittedWord(0x2F), 0x0ABC);
  EXPECT_NE(b.ctl().NvmSummary().find("committed checksum valid, no volatile changes"), std::string::npos);
}

TEST(Csr, ErrorsComeBackWithTheirCode) {
  Bench b(Functions(1, 1));
  Mailbox mb(&b, 0);
  mb.Open();
  // The offset is far beyond the 0x200000 bytes of flash this bench has.
  Mailbox::Result r = mb.Send(NvmRead(0xFFFFFE, 4, kNvmFlagFlashOnly), {}, 4);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), kRcEinval);
  EXPECT_EQ(r.desc.flags() & kFlagError, kFlagError);
  r = mb.Send(NvmRead(0x10000, 2), {}, 2);  // past the shadow RAM
  EXPECT_EQ(r.desc.retval(), kRcEinval);
  r = mb.Send(NvmRead(0x10000, 2, kNvmFlagFlashOnly), {}, 2);  // the flash there: bank 1, erased
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(r.data, WordBytes({0xFFFF}));
  r = mb.Send(Direct(0x0F00));
  EXPECT_EQ(r.desc.retval(), kRcEnosys);
}

TEST(Csr, RequestWithoutTheMechanismDoesNothing) {
  Bench b(Functions(1, 0));
  Mailbox mb(&b, 0);
  // Nothing will ever clear the request bit here, so the polls are cut to 50, which is 50 ms of
  // virtual time.
  const Mailbox::Result r = mb.Send(Direct(kOpGetVersion), {}, 0, 50);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(b.stats.admin_commands.count("0x0001"), 0u);
}

TEST(Csr, AnotherAgentsClaimWordCanBePreset) {
  // These settings replace the default kSmallFlash as a whole, so flash_size has to be given
  // again.
  Bench b(Functions(1, 1),
          {{"flash_size", "0x200000"}, {"registers", {{"0x82000", "0xBABABABA"}, {"0x83048", "0x00310000"}}}});
  EXPECT_EQ(b.Rd(0, kCsrCommand), 0xBABABABAu);
  EXPECT_EQ(b.Rd(0, kRegFwState), 0x00310000u);
}

}  // namespace
}  // namespace e810test
