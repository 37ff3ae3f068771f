// Runs a program of this build as a process: its own working directory, an
// environment of only what the caller gives (and the sanitizer settings of
// the test run), stdout and stderr captured apart.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when the process was killed
  std::string out;     // stdout, byte for byte
  std::string err;
};

ProcessResult RunProcess(const std::filesystem::path &program, const std::vector<std::string> &args,
                         const std::filesystem::path &cwd, const std::vector<std::string> &env = {});

// A program of the build under test: this build's, unless
// TESSALINE_E2E_BINARY_DIR names another build of the same tree.
std::filesystem::path BuildProgram(const std::string &name);

}  // namespace testsupport
