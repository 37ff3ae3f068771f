// The firmware image's file streams over the simulated Shell: what a text
// stream gives the program for the bytes a file holds. It decodes nothing,
// as the host C library does not: a UCS-2 file reaches the program as its
// bytes in both builds, so that the program's own rule about such a file is
// the one rule of both.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/firmware.h"
#include "uefi/crt/crt_internal.h"

struct CRT_FILE;
extern "C" {
CRT_FILE *CrtHost_fopen(const char *Name, const char *Mode);
int CrtHost_fgetc(CRT_FILE *Stream);
int CrtHost_fclose(CRT_FILE *Stream);
int CrtHost_rename(const char *OldName, const char *NewName);
extern int CrtHost_errno;
}

// crt_state.cpp's shut-down calls the library's other parts, which this
// program does not build (nothing here shuts the library down).
void CrtFreeEnvironmentCache() {}
void CrtFreeAllMemory() {}

namespace {

// A file's characters as a stream of the host C library gives them.
std::string HostRead(const char *name, const char *mode) {
  std::string got;
  FILE *file = std::fopen(name, mode);
  if (file == nullptr) return "(not opened)";
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) got.push_back(static_cast<char>(c));
  std::fclose(file);
  return got;
}

// ... and as a stream of the firmware's C library gives them.
std::string FirmwareRead(const char *name, const char *mode) {
  std::string got;
  CRT_FILE *file = CrtHost_fopen(name, mode);
  if (file == nullptr) return "(not opened)";
  for (int c = CrtHost_fgetc(file); c != EOF; c = CrtHost_fgetc(file)) got.push_back(static_cast<char>(c));
  CrtHost_fclose(file);
  return got;
}

// The simulated firmware with its Shell, and the library brought up over it.
void StartLibrary(testsupport::Firmware &firmware) {
  testsupport::BootOptions options;
  options.start_os = false;
  ASSERT_TRUE(firmware.Boot(nlohmann::json{{"functions", nlohmann::json::array()}}, options)) << firmware.error();
  CrtInitialize(firmware.platform().ImageHandle(), firmware.platform().SystemTable());
  ASSERT_NE(gCrt.Shell, nullptr);
}

TEST(CrtStreams, TextStreamsGiveTheFilesBytesAsTheHostLibraryDoes) {
  testsupport::Firmware firmware("crt-streams");
  ASSERT_NO_FATAL_FAILURE(StartLibrary(firmware));
  const struct {
    const char *what;
    std::string bytes;
    // clang-format off
  } cases[] = {
      {"8-bit text", "ID : Korvanthel\nPN : A\n"},
      {"UCS-2 with its byte-order mark", std::string("\xFF\xFEP\0N\0\r\0\n\0", 10)},
      {"UCS-2 beyond 8 bits", std::string("\xFF\xFE-N\0\x01P\0", 8)},
      {"UCS-2 without a byte-order mark", std::string("P\0N\0", 4)},
      {"bytes above 0x7F", "\xC3\x9C\xFF\n"},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("file.txt", std::ios::binary | std::ios::trunc) << c.bytes;
    for (const char *mode : {"r", "rb"}) {
      EXPECT_EQ(HostRead("file.txt", mode), c.bytes) << mode;
      EXPECT_EQ(FirmwareRead("file.txt", mode), c.bytes) << mode;
    }
  }
  // Where the two differ by design: a text stream of the firmware's library
  // takes a CR LF pair as one line feed, as the Shell's files end lines.
  std::ofstream("file.txt", std::ios::binary | std::ios::trunc) << "A\r\nB\r";
  EXPECT_EQ(FirmwareRead("file.txt", "r"), "A\nB\r");
  EXPECT_EQ(FirmwareRead("file.txt", "rb"), "A\r\nB\r");
  gCrt = CRT_STATE{nullptr, nullptr, nullptr};
  firmware.Discard();
}

std::string Contents(const char *name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// rename puts a file in place of another (the old one goes), as the host's
// does, over the Shell's rename that refuses a name that is taken; a name
// that is a directory or is missing is refused with the host's cause.
TEST(CrtStreams, RenameReplacesAFileAsTheHostLibraryDoes) {
  testsupport::Firmware firmware("crt-rename");
  ASSERT_NO_FATAL_FAILURE(StartLibrary(firmware));
  std::ofstream("new.txt", std::ios::binary | std::ios::trunc) << "new";
  EXPECT_EQ(CrtHost_rename("new.txt", "fresh.txt"), 0);
  EXPECT_EQ(Contents("fresh.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists("new.txt"));

  std::ofstream("new.txt", std::ios::binary | std::ios::trunc) << "newer";
  std::ofstream("old.txt", std::ios::binary | std::ios::trunc) << "old";
  EXPECT_EQ(CrtHost_rename("new.txt", "old.txt"), 0);
  EXPECT_EQ(Contents("old.txt"), "newer");
  EXPECT_FALSE(std::filesystem::exists("new.txt"));

  std::filesystem::create_directory("folder");
  std::ofstream("new.txt", std::ios::binary | std::ios::trunc) << "kept";
  EXPECT_EQ(CrtHost_rename("new.txt", "folder"), -1);
  EXPECT_EQ(CrtHost_errno, EISDIR);
  EXPECT_EQ(std::rename("new.txt", "folder"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(Contents("new.txt"), "kept");
  EXPECT_TRUE(std::filesystem::is_directory("folder"));

  EXPECT_EQ(CrtHost_rename("missing.txt", "other.txt"), -1);
  EXPECT_EQ(CrtHost_errno, ENOENT);
  EXPECT_FALSE(std::filesystem::exists("other.txt"));
  std::filesystem::remove_all("folder");
  for (const char *name : {"new.txt", "old.txt", "fresh.txt"}) std::filesystem::remove(name);
  gCrt = CRT_STATE{nullptr, nullptr, nullptr};
  firmware.Discard();
}

}  // namespace
