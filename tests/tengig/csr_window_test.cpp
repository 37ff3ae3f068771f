// How the open reaches the registers when the memory BAR does not answer (or
// the caller asks for the configuration-space window): from the X540 on the
// registers are reached through the window once its EERD probe answers; the
// 82599 has no window and goes to I/O ports, or fails without an I/O BAR.
#include <gtest/gtest.h>

#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr NAL_INIT_FLAGS kWindowCsrFlag = 0x2, kWindowPortIoFlag = 0x4;
constexpr uint32_t kRal0 = 0x5400;

ControllerLayout Layout(const Kind &kind, json extra, json faults) {
  ControllerLayout layout = TengigLayout(kind);
  layout.extra = std::move(extra);
  layout.extra["nvm_size_code"] = 6;
  layout.faults = std::move(faults);
  return layout;
}

const json kBarDead = json::array({{{"kind", "register-bar-dead"}}});

struct CsrWindowCase {
  const char *name;
  Kind kind;
  json extra;
  json faults;
  NAL_INIT_FLAGS flags;  // asked by the caller
  NAL_STATUS open;       // the open's result
  NAL_INIT_FLAGS mode;   // the register-mode bits the adapter ends with
};

void PrintTo(const CsrWindowCase &c, std::ostream *os) { *os << c.name; }

class RegisterWindow : public TengigTest, public ::testing::WithParamInterface<CsrWindowCase> {};

// Without an I/O BAR only the window can serve a dead memory BAR; the NVM
// road then runs through it (for the X550, its host-interface commands too).
TEST_P(RegisterWindow, TheOpenEndsInTheModeTheDeviceAnswers) {
  const CsrWindowCase &c = GetParam();
  Boot(Layout(c.kind, c.extra, c.faults));
  NAL_STATUS status = 0;
  NAL_ADAPTER_HANDLE h = Open(0, c.flags, &status);
  EXPECT_EQ(status, c.open);
  if (c.open != 0) {
    EXPECT_EQ(h, 0u);
    return;
  }
  ASSERT_NE(h, 0u);
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->InitFlags & (kWindowCsrFlag | kWindowPortIoFlag), c.mode);
  uint32_t ral = 0;
  ASSERT_EQ(NalReadMacRegister32(h, kRal0, &ral), 0u);
  EXPECT_EQ(ral, 0x33221100u);
  const uint32_t vpd = c.kind.vpd_offset;
  ASSERT_EQ(NalWriteEeprom16(h, vpd, 0xC5A3), 0u);
  uint16_t word = 0;
  ASSERT_EQ(NalReadEeprom16(h, vpd, &word), 0u);
  EXPECT_EQ(word, 0xC5A3);
  EXPECT_EQ(Words(vpd, 1, false)[0], 0xC5A3);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RegisterWindow,
    ::testing::Values(CsrWindowCase{"X540DeadBar", kX540, {{"io_bar", false}}, kBarDead, kNvmFlags, 0, kWindowCsrFlag},
                      CsrWindowCase{"X550DeadBar", kX550, {{"io_bar", false}}, kBarDead, kNvmFlags, 0, kWindowCsrFlag},
                      CsrWindowCase{"X540WindowAsked", kX540, json::object(), json::array(), kNvmFlags | kWindowCsrFlag,
                                    0, kWindowCsrFlag},
                      CsrWindowCase{"K82599DeadBarToPorts", k82599, json::object(), kBarDead, kNvmFlags, 0,
                                    kWindowPortIoFlag},
                      CsrWindowCase{"K82599DeadBarNoPorts",
                                    k82599,
                                    {{"io_bar", false}},
                                    kBarDead,
                                    kNvmFlags,
                                    NAL_ADAPTER_INITIALIZATION_FAILED,
                                    0}),
    [](const ::testing::TestParamInfo<CsrWindowCase> &info) { return std::string(info.param.name); });

// The window probe reads EERD twice (word 6, then word 2 of the block it
// points to); a device whose EERD never completes is not used through it.
class WindowProbe : public TengigTest {};

TEST_F(WindowProbe, AnEerdThatNeverCompletesLeavesTheWindowForIoPorts) {
  Boot(Layout(kX540, json::object(),
              json::array({{{"kind", "register-bar-dead"}}, {{"kind", "hang"}, {"register", "0x10014"}}})));
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(((NAL_ADAPTER_STRUCTURE *)h)->InitFlags & (kWindowCsrFlag | kWindowPortIoFlag), kWindowPortIoFlag);
}

}  // namespace
}  // namespace tengigtest
