#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testsupport {

namespace {

// What the child may inherit: the sanitizers' settings only, so a bench
// variable or a debug mask of the test process never leaks into a run.
constexpr const char *kInherited[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::abort();
}

}  // namespace

std::filesystem::path BuildProgram(const std::string &name) {
  const char *dir = std::getenv("TESSALINE_E2E_BINARY_DIR");
  return std::filesystem::path(dir != nullptr && dir[0] != 0 ? dir : TESSALINE_BINARY_DIR) / name;
}

ProcessResult RunProcess(const std::filesystem::path &program, const std::vector<std::string> &args,
                         const std::filesystem::path &cwd, const std::vector<std::string> &env,
                         std::chrono::milliseconds limit) {
  std::vector<std::string> environment = env;
  for (const char *name : kInherited)
    if (const char *value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  std::vector<char *> argv, envp;
  const std::string program_text = program.string();
  argv.push_back(const_cast<char *>(program_text.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe");
  // posix_spawn rather than fork: the child shares the test's memory until
  // it execs instead of copying the page tables of a sanitizer process (a
  // large part of what each of the thousands of runs cost).
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2) != 0 ||
      posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()) != 0)
    Fail("posix_spawn_file_actions");
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // What a child that could not start would have said: 127 for a program
    // that cannot be run, 126 for a working directory it cannot enter.
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    ProcessResult failed;
    failed.exit_code = std::filesystem::is_directory(cwd) ? 127 : 126;
    return failed;
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  for (int open_fds = 2; open_fds > 0;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !result.timed_out) {
      // The pipes close when the child dies; what it wrote so far is kept.
      kill(pid, SIGKILL);
      result.timed_out = true;
    }
    const int wait_ms = result.timed_out ? -1 : static_cast<int>(left.count());
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_fds--;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) Fail("waitpid");
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (result.timed_out)
    result.err += "\n[test harness] " + program_text + " ran past its time limit of " + std::to_string(limit.count()) +
                  " ms and was killed\n";
  return result;
}

std::string MemoryBoundEnvironment() {
  const char *options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr && options[0] ? std::string(options) + ":" : "") +
         "hard_rss_limit_mb=4096";
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
