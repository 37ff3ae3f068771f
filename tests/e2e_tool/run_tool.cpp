/*
 * Starts a program as a child process, collects its exit code and both output streams, and gives
 * each TestBench a temporary tree of its own to run in. A constructor makes the root, then the
 * working directory, then fills the bench directory through sim::bench, and throws if that fails.
 * Run and Sim both go through RunProcess with the working directory as the child's current one;
 * Run names the bench in an environment variable, Sim as an argument. The destructor removes the
 * whole tree.
 */
#include "tests/e2e_tool/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/bench.h"

namespace e2etool {

namespace {

std::filesystem::path MakeRoot() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array; the returned
  // path copies it before the array goes.
  char pattern[] = "/tmp/tessaline-e2e-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
  return dir;
}

// The binaries under test: this build's, unless TESSALINE_E2E_BINARY_DIR names
// another build of the same tree.
std::string BinaryDir() {
  const char *dir = std::getenv("TESSALINE_E2E_BINARY_DIR");
  return dir != nullptr && dir[0] != 0 ? dir : TESSALINE_BINARY_DIR;
}

}  // namespace

ToolRun RunProcess(const std::string &program, const std::vector<std::string> &args,
                   const std::filesystem::path &cwd, const std::vector<std::string> &env) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // putenv keeps the pointer rather than a copy. The strings belong to the caller's vector,
    // which outlives the execv.
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held a write end open, the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ToolRun run;
  // Both pipes are drained together: a child that fills one while the parent waits on the other
  // would block for good. A closed pipe's fd becomes -1, which poll skips.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports as a shell would: signal 9 gives 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TestBench::TestBench(const Preset &preset) : root_(MakeRoot()), bench_(root_ / "bench"), work_(root_ / "work") {
  std::filesystem::create_directories(work_);
  std::string error;
  if (!sim::bench::Init(bench_, preset.name, &error)) throw std::runtime_error("bench: " + error);
}

TestBench::TestBench(const nlohmann::json &machine)
    : root_(MakeRoot()), bench_(root_ / "bench"), work_(root_ / "work") {
  std::filesystem::create_directories(work_);
  std::string error;
  if (!sim::bench::WriteMachine(bench_, machine, &error)) throw std::runtime_error("bench: " + error);
}

TestBench::~TestBench() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

ToolRun TestBench::Run(const std::vector<std::string> &args) const {
  return RunProcess(BinaryDir() + "/tessaline", args, work_,
                    {"TESSALINE_BENCH=" + bench_.string()});
}

ToolRun TestBench::Sim(const std::string &command, const std::vector<std::string> &args) const {
  std::vector<std::string> all = {command, bench_.string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(BinaryDir() + "/tessaline-sim", all, work_, {});
}

std::string TestBench::ReadWorkFile(const std::string &name) const {
  std::ifstream in(work_ / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void TestBench::WriteWorkFile(const std::string &name, const std::string &contents) const {
  std::ofstream out(work_ / name, std::ios::binary);
  out << contents;
}

}  // namespace e2etool
