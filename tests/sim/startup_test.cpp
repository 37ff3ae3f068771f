// The application start-up shared by both builds, on the simulated firmware:
// what reaches the tool's main, and what stops it from being reached.
#include <string>
#include <vector>

#include "tests/sim/sim_test_util.h"
#include "uefi/crt/application.h"

// The tool's main as the start-up sees it on the host (renamed there); this
// binary's own stands in and records what it was given.
namespace {
std::vector<std::string> g_arguments;
int g_calls = 0;
int g_exit_code = 0;
}  // namespace

int TessalineToolMain(int argc, char **argv) {
  ++g_calls;
  g_arguments.clear();
  for (int i = 0; i < argc; ++i) g_arguments.push_back(argv[i]);
  EXPECT_EQ(argv[argc], nullptr);
  return g_exit_code;
}

namespace simtest {
namespace {

class StartupTest : public PlatformTest {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_exit_code = 0;
    g_arguments.clear();
  }
  nlohmann::json WithFirmware(const nlohmann::json &firmware) {
    nlohmann::json machine = Machine({});
    machine["firmware"] = firmware;
    return machine;
  }
};

TEST_F(StartupTest, ArgumentsReachMainAsEightBitStrings) {
  // UTF-8 in, UCS-2 through the Shell, UTF-8 out: every character keeps its
  // identity, one beyond 16 bits (a surrogate pair) too.
  BootBare(Machine({}), {"tessaline.efi", "/NIC=1", "/PN=caf\xC3\xA9", "\xE2\x82\xAC\xC3\xBF", "\xF0\x9F\x98\x80", ""});
  g_exit_code = 3;
  EXPECT_EQ(TessalineStartImage(platform_->ImageHandle(), platform_->SystemTable()), 3u);
  ASSERT_EQ(g_calls, 1);
  EXPECT_EQ(g_arguments, (std::vector<std::string>{"tessaline.efi", "/NIC=1", "/PN=caf\xC3\xA9", "\xE2\x82\xAC\xC3\xBF",
                                                   "\xF0\x9F\x98\x80", ""}));
  // Everything the start-up allocated is given back.
  EXPECT_TRUE(platform_->Leaks().empty()) << platform_->Leaks().front();
}

TEST_F(StartupTest, FirmwareRevisionDecidesWhetherMainRuns) {
  struct Case {
    const char *revision;
    bool runs;
  };
  for (const Case &c : {Case{"2.30", true}, Case{"2.70", true}, Case{"2.20", false}, Case{"1.10", false}}) {
    BootBare(WithFirmware({{"revision", c.revision}}));
    g_calls = 0;
    ::testing::internal::CaptureStderr();
    const EFI_STATUS status = TessalineStartImage(platform_->ImageHandle(), platform_->SystemTable());
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls, c.runs ? 1 : 0) << c.revision;
    EXPECT_EQ(EFI_ERROR(status), !c.runs) << c.revision;
    if (!c.runs) {
      EXPECT_NE(message.find("2.30"), std::string::npos) << message;
      EXPECT_NE(message.find(c.revision), std::string::npos) << message;
    }
    Discard();
  }
}

TEST_F(StartupTest, WithoutTheHiiDatabaseMainIsNotReached) {
  BootBare(WithFirmware({{"hii", false}}));
  ::testing::internal::CaptureStderr();
  const EFI_STATUS status = TessalineStartImage(platform_->ImageHandle(), platform_->SystemTable());
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(EFI_ERROR(status));
  EXPECT_EQ(g_calls, 0);
  EXPECT_NE(message.find("HII"), std::string::npos);
}

// The first allocations of a run are the start-up's own (the root-bridge
// table, then the command line): without them main is not reached, the
// reason is said, and nothing stays allocated.
TEST_F(StartupTest, MemoryRunningOutBeforeMainIsSaidAndMainIsNotReached) {
  for (uint64_t nth : {1, 2, 3}) {
    nlohmann::json machine = Machine({PciFunction("0000:01:00.0", 0x1533)});
    machine["faults"] = {{{"kind", "alloc-fail"}, {"nth", nth}}};
    BootBare(machine, {"tessaline.efi", "/V"});
    g_calls = 0;
    ::testing::internal::CaptureStderr();
    const EFI_STATUS status = TessalineStartImage(platform_->ImageHandle(), platform_->SystemTable());
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES) << nth;
    EXPECT_EQ(g_calls, 0) << nth;
    EXPECT_NE(message.find("memory"), std::string::npos) << nth << ": " << message;
    EXPECT_EQ(platform_->Leaks(), std::vector<std::string>{}) << nth;
    Discard();
  }
}

}  // namespace
}  // namespace simtest
