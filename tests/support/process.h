// Runs a program of this build as a process: its own working directory, an
// environment of only what the caller gives (and the sanitizer settings of
// the test run), stdout and stderr captured apart.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when the process was killed
  std::string out;     // stdout, byte for byte
  std::string err;
  bool timed_out = false;  // stopped by the time limit (exit_code is then 128 + SIGKILL)
};

// A run of the tool on a bench takes well under a second of wall time, a few
// seconds under the sanitizers on a loaded machine. A run past the limit is
// a hung tool: it is killed, so that its test fails by name instead of
// stalling a whole shard until ctest gives up on it.
inline constexpr std::chrono::seconds kProcessTimeLimit{120};

ProcessResult RunProcess(const std::filesystem::path &program, const std::vector<std::string> &args,
                         const std::filesystem::path &cwd, const std::vector<std::string> &env = {},
                         std::chrono::milliseconds limit = kProcessTimeLimit);

// An environment entry for a run that could read without end (a device
// where a file should be): the test's sanitizer options and a bound on the
// memory the run may take, so that it stops instead of taking the machine's.
// Named before the inherited options, it is the one the run reads.
std::string MemoryBoundEnvironment();

// A program's output split into its lines, a last line without its newline
// included.
std::vector<std::string> Lines(const std::string &text);

// A program of the build under test: this build's, unless
// TESSALINE_E2E_BINARY_DIR names another build of the same tree.
std::filesystem::path BuildProgram(const std::string &name);

}  // namespace testsupport
