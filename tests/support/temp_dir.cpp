/*
 * Makes a uniquely named directory for a test and removes it with its contents on destruction. The
 * derived form also enters it, and its destructor steps back out before the base destructor
 * deletes the tree.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

std::filesystem::path MakeTempDir(const std::string &prefix) {
  const char *base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp fills in the X's in place, so it gets a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    // Nothing a test does is meaningful without its directory.
    std::fprintf(stderr, "mkdtemp(%s): %s\n", pattern.c_str(), std::strerror(errno));
    std::abort();
  }
  return std::filesystem::path(buffer.data());
}

}  // namespace

TempDir::TempDir(const std::string &prefix) : path_(MakeTempDir(prefix)) {}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TempWorkDir::TempWorkDir(const std::string &prefix) : TempDir(prefix), previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path());
}

TempWorkDir::~TempWorkDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteFile(const std::filesystem::path &path, const std::string &contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

}  // namespace testsupport
