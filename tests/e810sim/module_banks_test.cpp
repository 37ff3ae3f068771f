// The two copies of each NVM module: erase and update reach only the inactive
// copy, a write activate switches to it only when it was written whole, and
// the switch lasts across a power cycle.
#include "sim/models/e810/e810_factory_image.h"
#include "tests/e810sim/harness.h"

namespace e810test {
namespace {

using namespace sim::e810;

constexpr uint16_t kNetlistPointer = 0x46;
constexpr uint16_t kNetlistBankBit = 1u << 4;
constexpr uint32_t kActiveCopy = factory::kNetlistFlashOffset;
constexpr uint32_t kInactiveCopy = kActiveCopy + factory::kNetlistSize * 4096u;

// One controller with the NVM resource held for writing by function 0.
class Session {
 public:
  Session() { Start(); }
  void Start() {
    ring_ = std::make_unique<Ring>(&b_, 0);
    ring_->BringUp();
    ASSERT_EQ(ring_->Send(Resource(kOpRequestResource, kResourceNvm, kAccessWrite)).desc.retval(), 0);
  }
  uint16_t Erase() {
    AqDesc d = Direct(kOpNvmErase);
    d.SetU16(20, kNetlistPointer);
    d.SetU16(22, factory::kNetlistSize);
    return ring_->Send(d).desc.retval();
  }
  uint16_t WritePage(uint32_t offset, uint8_t value, bool last) {
    std::vector<uint8_t> page(4096, value);
    return ring_->Send(NvmUpdate(offset, 4096, last ? kNvmFlagLast : 0, kNetlistPointer), page, 4096).desc.retval();
  }
  uint16_t Activate(uint8_t flags) {
    AqDesc d = Direct(kOpWriteActivate);
    d.SetU8(19, flags);
    return ring_->Send(d).desc.retval();
  }
  uint8_t Flash(uint32_t offset) { return b_.ctl().nvm().flash()[offset]; }
  // The first byte of the module as the firmware serves it (its active copy).
  uint8_t ModuleByte() {
    const Reply r = ring_->Send(NvmRead(0, 4, 0, kNetlistPointer), {}, 4);
    EXPECT_EQ(r.desc.retval(), 0);
    return r.data.empty() ? 0 : r.data[0];
  }
  void PowerCycle() {
    b_.PowerCycle();
    Start();
  }
  Bench &bench() { return b_; }

 private:
  Bench b_;
  std::unique_ptr<Ring> ring_;
};

TEST(ModuleBanksTest, AWholeCopyIsActivatedAndSurvivesAPowerCycle) {
  Session s;
  Bench &b = s.bench();
  const uint8_t old_first = s.Flash(kActiveCopy);
  ASSERT_EQ(s.Erase(), 0);
  EXPECT_EQ(s.Flash(kInactiveCopy), 0xFF);
  EXPECT_EQ(s.Flash(kActiveCopy), old_first);  // the running copy is untouched
  ASSERT_EQ(s.WritePage(0, 0x5A, false), 0);
  ASSERT_EQ(s.WritePage(4096, 0x5B, true), 0);
  EXPECT_EQ(s.Flash(kInactiveCopy), 0x5A);
  EXPECT_EQ(s.ModuleByte(), old_first);  // written, not yet active
  ASSERT_EQ(s.Activate(6 | kActivateNetlistBank), 0);
  EXPECT_EQ(s.ModuleByte(), 0x5A);
  EXPECT_EQ(b.CommittedWord(0) & kNetlistBankBit, kNetlistBankBit);
  std::vector<uint16_t> sr = b.Words(0, kSrWords, true);
  EXPECT_EQ(sr[kWordChecksum], ComputeSrChecksum(sr.data(), kSrWords));
  s.PowerCycle();
  EXPECT_EQ(b.LiveWord(0) & kNetlistBankBit, kNetlistBankBit);
}

TEST(ModuleBanksTest, CopiesThatDoNotValidateAreNotActivated) {
  struct Case {
    const char *name;
    bool erase_fails, erase, skip_first_page, last_flag, power_cycle_before;
  };
  // clang-format off
  const Case cases[] = {
      {"NotErased", false, false, false, true, false},
      {"EraseFails", true, true, false, true, false},
      {"GapInThePages", false, true, true, true, false},
      {"NoLastPage", false, true, false, false, false},
      {"PowerCycleBeforeActivation", false, true, false, true, true},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    Bench &b = s.bench();
    if (c.erase_fails) b.AddFault({{"kind", "erase-fails"}});
    const uint8_t old_first = s.Flash(kInactiveCopy);
    if (c.erase) ASSERT_EQ(s.Erase(), 0);
    if (c.erase_fails) EXPECT_EQ(s.Flash(kInactiveCopy), old_first);
    if (!c.skip_first_page) ASSERT_EQ(s.WritePage(0, 0x5A, false), 0);
    ASSERT_EQ(s.WritePage(4096, 0x5B, c.last_flag), 0);
    if (c.power_cycle_before) s.PowerCycle();
    EXPECT_EQ(s.Activate(6 | kActivateNetlistBank), kRcEinval);
    EXPECT_EQ(b.LiveWord(0), factory::kControlWord);
    EXPECT_EQ(b.CommittedWord(0), factory::kControlWord);
  }
}

}  // namespace
}  // namespace e810test
