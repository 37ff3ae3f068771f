// The job count of the build and test scripts: TESSALINE_JOBS caps it, and a
// value that is not a whole number from 1 is refused by name before anything
// is built or installed.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sim/sim_test_util.h"
#include "tests/support/process.h"

namespace simtest {
namespace {

std::vector<std::string> ScriptEnvironment(const std::string &jobs) {
  std::vector<std::string> environment = {"PATH=" +
                                          std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  if (!jobs.empty()) environment.push_back("TESSALINE_JOBS=" + jobs);
  return environment;
}

TEST(Scripts, TheJobCountComesFromTessalineJobsOrTheProcessors) {
  ScratchDir scratch;
  const std::filesystem::path scripts = std::filesystem::path(TESSALINE_SOURCE_DIR) / "scripts";
  const struct {
    const char *jobs;
    int exit_code;
    std::string out;
    // clang-format off
  } cases[] = {
      {"3", 0, "3\n"},
      {"12", 0, "12\n"},
      {"", 0, ""},  // one per processor the scripts may use
      {"0", 2, ""},
      {"-1", 2, ""},
      {"two", 2, ""},
      {"4 ", 2, ""},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("TESSALINE_JOBS=\"") + c.jobs + "\"");
    const testsupport::ProcessResult r =
        testsupport::RunProcess(scripts / "job-count", {}, scratch.path(), ScriptEnvironment(c.jobs));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 0 && c.jobs[0] == '\0')
      EXPECT_GT(std::atoi(r.out.c_str()), 0) << r.out;
    else if (c.exit_code == 0)
      EXPECT_EQ(r.out, c.out);
    else
      EXPECT_NE(r.err.find(std::string("TESSALINE_JOBS must be a whole number from 1, not \"") + c.jobs + "\""),
                std::string::npos)
          << r.err;
  }
  // The scripts that build and test take their count from it: a refused
  // value stops each before it builds, installs or runs anything.
  for (const char *script : {"build-host", "build-efi", "test"}) {
    const testsupport::ProcessResult r =
        testsupport::RunProcess(scripts / script, {}, scratch.path(), ScriptEnvironment("many"));
    EXPECT_EQ(r.exit_code, 2) << script << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << script;
    EXPECT_NE(r.err.find("TESSALINE_JOBS must be a whole number from 1, not \"many\""), std::string::npos)
        << script << ": " << r.err;
  }
}

}  // namespace
}  // namespace simtest
