// A temporary directory of the test's own: made under TMPDIR (or /tmp) with
// mkdtemp, whose failure ends the test run, and removed with everything in it
// at the end.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string &prefix = "tessaline");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A TempDir that is also the current directory while it lives (the tool and
// the OS layer write their files there).
class TempWorkDir : public TempDir {
 public:
  explicit TempWorkDir(const std::string &prefix = "tessaline");
  ~TempWorkDir();

 private:
  std::filesystem::path previous_;
};

// Whole-file helpers, binary.
std::string ReadFile(const std::filesystem::path &path);
void WriteFile(const std::filesystem::path &path, const std::string &contents);

}  // namespace testsupport
