// Runs the host tool as a process on a bench made for the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2etool {

struct ToolRun {
  int exit_code = -1;
  std::string out;  // stdout, byte for byte
  std::string err;
};

// A bench directory and a working directory (where the tool writes its
// files), both removed at the end.
struct Preset {
  std::string name;  // "empty" or "default"
};

class TestBench {
 public:
  explicit TestBench(const Preset &preset);
  explicit TestBench(const nlohmann::json &machine);
  ~TestBench();

  ToolRun Run(const std::vector<std::string> &args) const;
  // tessaline-sim with the bench's path after the command word.
  ToolRun Sim(const std::string &command, const std::vector<std::string> &args = {}) const;

  std::filesystem::path BenchDir() const { return bench_; }
  std::filesystem::path WorkDir() const { return work_; }
  std::string ReadWorkFile(const std::string &name) const;
  void WriteWorkFile(const std::string &name, const std::string &contents) const;

 private:
  std::filesystem::path root_, bench_, work_;
};

ToolRun RunProcess(const std::string &program, const std::vector<std::string> &args,
                   const std::filesystem::path &cwd, const std::vector<std::string> &env);

}  // namespace e2etool
