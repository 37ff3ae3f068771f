// The firmware's NVM commands beyond the shadow-RAM update: reads of the flash
// as the commits left it, module erases and updates with their busy time,
// rearrange, progress, write activate and 0x0720.
#include "tests/x710sim/harness.h"

namespace x710test {
namespace {

constexpr uint16_t kOpRead = 0x0701;
constexpr uint16_t kOpErase = 0x0702;

AqDesc NvmCommand(uint16_t opcode, uint8_t module, uint32_t byte_offset, uint16_t length, uint8_t flags = 0) {
  AqDesc d = Direct(opcode);
  if (opcode == kOpRead) d.set_flags(sim::aq::kFlagDefault | sim::aq::kFlagBuffer);
  if (opcode == sim::x710::kOpNvmUpdate)
    d.set_flags(sim::aq::kFlagDefault | sim::aq::kFlagBuffer | sim::aq::kFlagReadBuffer);
  d.SetU8(16, flags);
  d.SetU8(17, module);
  d.SetU16(18, length);
  d.SetU32(20, byte_offset);
  return d;
}

uint16_t LeWord(const std::vector<uint8_t> &bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

class NvmCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q_.BringUp();
    HoldNvm(q_);
  }
  Reply Read(uint8_t module, uint32_t offset, uint16_t length) {
    return q_.Send(NvmCommand(kOpRead, module, offset, length), {}, length);
  }
  // Points word 0x40 at an 8 KiB module at 1 MiB (size word 0x41) and commits.
  void CommitModulePointer() {
    ASSERT_EQ(UpdateWords(q_, 0x40, {0x8100, 0x0002}).desc.retval(), 0);
    ASSERT_EQ(UpdateWords(q_, 0x3F, {b_.LiveWord(0x3F)}, kNvmFlagLast).desc.retval(), 0);
    AqDesc event;
    ASSERT_TRUE(q_.WaitEvent(&event, 100000));
    ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  }
  Bench b_{Functions(2)};
  ToolsQueue q_{&b_, 0};
};

TEST_F(NvmCommandTest, AReadGivesTheFlashAsTheLastCommitLeftIt) {
  ASSERT_EQ(UpdateWords(q_, 0x2F, {0x1234}).desc.retval(), 0);
  Reply r = Read(0, 0x5E, 2);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(LeWord(r.data, 0), 0x040A);  // not committed yet
  r = Read(0, 0x1000, 4096);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(LeWord(r.data, 2), b_.CommittedWord(0x801));
  // Across a 4 KiB sector, an empty or oversized buffer, past 24 bits: refused.
  EXPECT_EQ(Read(0, 0xFFE, 4).desc.retval(), sim::aq::kRcEinval);
  EXPECT_EQ(Read(0, 0, 0).desc.retval(), sim::aq::kRcEinval);
  EXPECT_EQ(Read(0, 0x1000000, 2).desc.retval(), sim::aq::kRcEinval);
  // A module pointer word reads inside its module: word 0x0B, the firmware image.
  r = Read(0x0B, 968, 4);
  EXPECT_EQ(r.desc.retval(), 0);
  EXPECT_EQ(LeWord(r.data, 0), 8);                                // the firmware's major version
  EXPECT_EQ(Read(0x50, 0, 2).desc.retval(), sim::aq::kRcEnoent);  // no module there
}

TEST_F(NvmCommandTest, AnEraseIsBusyUntilItsEventAndTheModuleChangesOnlyWhenActivated) {
  CommitModulePointer();
  const std::span<uint8_t> flash = b_.ctl().nvm().mutable_flash();
  flash[0x100010] = 0x5A;  // the active module's own byte
  AqDesc event;
  auto program = [&](uint8_t flags) {
    ASSERT_EQ(
        q_.Send(NvmCommand(sim::x710::kOpNvmUpdate, 0x40, 0x10, 4, flags), {0x00, 0x12, 0x34, 0x56}, 4).desc.retval(),
        0);
    ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  };
  // Without an erase the copy starts as the active module: bits go to 0 only.
  program(0);
  EXPECT_EQ(flash[0x100011], 0xFF);  // not active yet
  EXPECT_EQ(LeWord(Read(0x40, 0x10, 2).data, 0), 0xFF5A);
  program(kNvmFlagLast);
  EXPECT_EQ(flash[0x100010], 0x00);
  EXPECT_EQ(flash[0x100011], 0x12);

  const Reply e = q_.Send(NvmCommand(kOpErase, 0x40, 0, 0xFFFF, kNvmFlagLast));
  ASSERT_TRUE(e.done);
  EXPECT_EQ(e.desc.retval(), 0);
  EXPECT_EQ(Read(0, 0, 2).desc.retval(), sim::aq::kRcEbusy);  // 12 while it erases
  ASSERT_TRUE(q_.WaitEvent(&event, 200000));
  EXPECT_EQ(event.opcode(), kOpErase);
  EXPECT_EQ(event.retval(), 0);
  EXPECT_EQ(flash[0x100011], 0x12);  // the erase readies the copy, the module stays
  ASSERT_EQ(q_.Send(NvmCommand(sim::x710::kOpNvmUpdate, 0x40, 0x20, 2, kNvmFlagLast), {0x77, 0x66}, 2).desc.retval(),
            0);
  ASSERT_TRUE(q_.WaitEvent(&event, 100000));
  EXPECT_EQ(flash[0x100011], 0xFF);  // erased in the new copy
  EXPECT_EQ(flash[0x100020], 0x77);
  EXPECT_EQ(b_.ctl().nvm().flash()[0x102000], 0xFF);  // the next module's bytes are its own
}

struct CutShortCase {
  const char *name;
  nlohmann::json fault;
};

// An update cut short before its last command, or whose activation is lost,
// leaves the old module active after a power cycle.
TEST(NvmModuleUpdateCutShort, TheOldModuleStaysActive) {
  // clang-format off
  const CutShortCase cases[] = {
      {"no last command", nullptr},
      {"power lost", {{"kind", "power-loss"}, {"writes", 20}}},
      {"writes lost", {{"kind", "lost-writes"}, {"writes", 20}}},
  };
  // clang-format on
  for (const CutShortCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bench b{Functions(1)};
    ToolsQueue q{&b, 0};
    q.BringUp();
    HoldNvm(q);
    const uint32_t module = 0x154000;  // word 0x09's module
    const std::vector<uint8_t> before(b.ctl().nvm().flash().begin() + module,
                                      b.ctl().nvm().flash().begin() + module + 64);
    if (!c.fault.is_null()) b.AddFault(c.fault);
    std::vector<uint8_t> zeros(64, 0);
    AqDesc event;
    q.Send(NvmCommand(sim::x710::kOpNvmUpdate, 0x09, 0, 64, c.fault.is_null() ? 0 : kNvmFlagLast), zeros, 64);
    q.WaitEvent(&event, 100000);
    b.PowerCycle();
    const std::vector<uint8_t> after(b.ctl().nvm().flash().begin() + module,
                                     b.ctl().nvm().flash().begin() + module + 64);
    EXPECT_EQ(after, before);
  }
}

TEST_F(NvmCommandTest, ErasesAndModuleWritesNeedTheWriteHoldAndAModule) {
  CommitModulePointer();
  EXPECT_EQ(q_.Send(NvmCommand(kOpErase, 0, 0, 0xFFFF)).desc.retval(), sim::aq::kRcEinval);
  EXPECT_EQ(q_.Send(NvmCommand(kOpErase, 0x44, 0, 0xFFFF)).desc.retval(), sim::aq::kRcEnoent);
  // Past the module's 8 KiB.
  EXPECT_EQ(q_.Send(NvmCommand(sim::x710::kOpNvmUpdate, 0x40, 0x1FFE, 4), {0, 0, 0, 0}, 4).desc.retval(),
            sim::aq::kRcEinval);
  ASSERT_EQ(q_.Send(Resource(kOpReleaseResource, kResourceNvm)).desc.retval(), 0);
  EXPECT_EQ(q_.Send(NvmCommand(kOpErase, 0x40, 0, 0xFFFF)).desc.retval(), sim::aq::kRcEperm);
}

TEST_F(NvmCommandTest, AFailingEraseNeverCompletesAndErasesNothing) {
  CommitModulePointer();
  ASSERT_TRUE(b_.ctl().SetFault({{"kind", "erase-fails"}}, nullptr));
  ASSERT_EQ(q_.Send(NvmCommand(kOpErase, 0x0B, 0, 0xFFFF, kNvmFlagLast)).desc.retval(), 0);
  AqDesc event;
  EXPECT_FALSE(q_.WaitEvent(&event, 100000));
  EXPECT_EQ(b_.ctl().nvm().flash()[sim::x710::factory::kFirmwareOffset + 968], 8);
}

TEST_F(NvmCommandTest, RearrangeProgressActivateAnd0720) {
  AqDesc rearrange = Direct(sim::x710::kOpNvmUpdate);
  rearrange.SetU8(16, 0x01);
  EXPECT_EQ(q_.Send(rearrange).desc.retval(), sim::aq::kRcEinval);
  rearrange.SetU8(16, 0x20);
  EXPECT_EQ(q_.Send(rearrange).desc.retval(), 0);
  // While it runs the progress grows and other NVM work is busy.
  Reply p = q_.Send(Direct(0x0706));
  EXPECT_EQ(p.desc.retval(), 0);
  EXPECT_LT(p.desc.U8(16), 100);
  EXPECT_EQ(q_.Send(Direct(0x0720)).desc.retval(), sim::aq::kRcEbusy);
  AqDesc event;
  ASSERT_TRUE(q_.WaitEvent(&event, 1000000));
  EXPECT_EQ(event.opcode(), sim::x710::kOpNvmUpdate);
  EXPECT_EQ(event.retval(), 0);
  p = q_.Send(Direct(0x0706));
  EXPECT_EQ(p.desc.retval(), 0);
  EXPECT_EQ(p.desc.U8(16), 100);
  EXPECT_EQ(q_.Send(Direct(0x0707)).desc.retval(), 0);
  EXPECT_EQ(q_.Send(Direct(0x0720)).desc.retval(), 0);
}

}  // namespace
}  // namespace x710test
