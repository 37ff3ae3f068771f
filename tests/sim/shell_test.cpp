// The Shell protocol as the tool and its C library meet it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "sim/platform_internal.h"
#include "tests/sim/sim_test_util.h"

namespace simtest {
namespace {

class ShellTest : public PlatformTest {
 protected:
  void SetUp() override {
    ::setenv("TESSALINE_SHELL_TEST", "from the process", 1);
    BootBare(Machine({}));
    void *interface = nullptr;
    ASSERT_EQ(bs_->LocateProtocol(&kShellGuid, nullptr, &interface), EFI_SUCCESS);
    shell_ = static_cast<EFI_SHELL_PROTOCOL *>(interface);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ::unsetenv("TESSALINE_SHELL_TEST");
    PlatformTest::TearDown();
  }
  EFI_STATUS Run(const char16_t *command, EFI_STATUS *status, std::string *out) {
    std::u16string line(command);
    ::testing::internal::CaptureStdout();
    EFI_HANDLE image = platform_->ImageHandle();
    const EFI_STATUS result = shell_->Execute(&image, line.data(), nullptr, status);
    *out = ::testing::internal::GetCapturedStdout();
    return result;
  }

  EFI_SHELL_PROTOCOL *shell_ = nullptr;
  std::filesystem::path previous_;
};

TEST_F(ShellTest, EnvironmentStartsFromTheProcessAndWritesThrough) {
  const CHAR16 *value = shell_->GetEnv(u"TESSALINE_SHELL_TEST");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string(value), u"from the process");
  EXPECT_NE(shell_->GetEnv(u"tessaline_shell_test"), nullptr);  // names ignore case, as in the Shell
  ASSERT_EQ(shell_->SetEnv(u"TESSALINE_SHELL_TEST", u"changed", TRUE), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(shell_->GetEnv(u"TESSALINE_SHELL_TEST")), u"changed");
  EXPECT_STREQ(std::getenv("TESSALINE_SHELL_TEST"), "changed");
  // The name list holds it.
  bool listed = false;
  for (const CHAR16 *name = shell_->GetEnv(nullptr); *name != 0; name += std::u16string(name).size() + 1) {
    listed |= std::u16string(name) == u"TESSALINE_SHELL_TEST";
  }
  EXPECT_TRUE(listed);
  ASSERT_EQ(shell_->SetEnv(u"TESSALINE_SHELL_TEST", u"", TRUE), EFI_SUCCESS);
  EXPECT_EQ(shell_->GetEnv(u"TESSALINE_SHELL_TEST"), nullptr);
  EXPECT_EQ(std::getenv("TESSALINE_SHELL_TEST"), nullptr);
}

// "type" prints a file as it is, UTF-16 text as text; a file that is not
// there, or a name that is not a file (a directory, a FIFO that would wait
// for a writer, a device that never ends), fails the command, not the
// Shell's call.
TEST_F(ShellTest, TypePrintsTheFile) {
  std::ofstream("VPDInfo.txt") << "PN=ABC\r\nSN=%1\n";
  std::ofstream("wide.txt", std::ios::binary).write("\xFF\xFEO\0K\0\n\0", 8);
  std::filesystem::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe.txt", 0644), 0);
  std::filesystem::create_symlink("/dev/zero", "zeros.txt");
  // A `type` that waits on the FIFO or reads the device for ever ends the
  // test program here instead of stalling the run.
  ::alarm(60);
  const struct {
    const char *what;
    const char16_t *command;
    EFI_STATUS status;  // the command's
    const char *out;
    // clang-format off
  } cases[] = {
      {"a text file", u"type VPDInfo.txt", EFI_SUCCESS, "PN=ABC\r\nSN=%1\n"},
      {"a UTF-16 file", u"TYPE \"wide.txt\"", EFI_SUCCESS, "OK\n"},
      {"a missing file", u"type nothing.txt", EFI_NOT_FOUND, ""},
      {"a directory", u"type folder", EFI_NOT_FOUND, ""},
      {"a FIFO", u"type pipe.txt", EFI_NOT_FOUND, ""},
      {"a device", u"type zeros.txt", EFI_NOT_FOUND, ""},
  };
  // clang-format on
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EFI_STATUS status = EFI_ABORTED;
    std::string out;
    EXPECT_EQ(Run(c.command, &status, &out), EFI_SUCCESS);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, c.out);
  }
  ::alarm(0);
}

TEST_F(ShellTest, OtherCommandsAreUnsupported) {
  EFI_STATUS status = EFI_SUCCESS;
  std::string out;
  EXPECT_EQ(Run(u"dir", &status, &out), EFI_UNSUPPORTED);
  EXPECT_EQ(Run(u"", &status, &out), EFI_UNSUPPORTED);
  EXPECT_EQ(platform_->ExecuteShellCommand("reset -s", &status), EFI_UNSUPPORTED);
}

TEST_F(ShellTest, FilesCanBeCreatedWrittenReadAndDeleted) {
  SHELL_FILE_HANDLE file = nullptr;
  EXPECT_EQ(shell_->OpenFileByName(u"data.bin", &file, EFI_FILE_MODE_READ), EFI_NOT_FOUND);
  ASSERT_EQ(shell_->OpenFileByName(u"data.bin", &file, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE),
            EFI_SUCCESS);
  char text[] = "0123456789";
  UINTN size = 10;
  ASSERT_EQ(shell_->WriteFile(file, &size, text), EFI_SUCCESS);
  UINT64 length = 0;
  ASSERT_EQ(shell_->GetFileSize(file, &length), EFI_SUCCESS);
  EXPECT_EQ(length, 10u);
  ASSERT_EQ(shell_->SetFilePosition(file, 4), EFI_SUCCESS);
  char back[16] = {};
  size = sizeof back;
  ASSERT_EQ(shell_->ReadFile(file, &size, back), EFI_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(back, "456789");
  EFI_FILE_INFO *info = shell_->GetFileInfo(file);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FileSize, 10u);
  EXPECT_EQ(info->Attribute & EFI_FILE_DIRECTORY, 0u);
  EXPECT_EQ(std::u16string(info->FileName), u"data.bin");
  EXPECT_EQ(bs_->FreePool(info), EFI_SUCCESS);
  ASSERT_EQ(shell_->CloseFile(file), EFI_SUCCESS);

  // Read-only handles refuse writes; backslash paths from the root work.
  const std::u16string absolute = u"FS0:" + std::u16string(sim::Utf8ToUtf16((dir_ / "data.bin").string()));
  std::u16string shell_path = absolute;
  for (char16_t &c : shell_path) {
    if (c == u'/') c = u'\\';
  }
  ASSERT_EQ(shell_->OpenFileByName(shell_path.c_str(), &file, EFI_FILE_MODE_READ), EFI_SUCCESS);
  size = 1;
  EXPECT_EQ(shell_->WriteFile(file, &size, text), EFI_ACCESS_DENIED);
  ASSERT_EQ(shell_->DeleteFile(file), EFI_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data.bin"));
  EXPECT_EQ(shell_->OpenFileByName(u"data.bin", &file, EFI_FILE_MODE_WRITE), EFI_INVALID_PARAMETER);
}

// The Shell's file system holds files and directories: a FIFO or a device
// by the name is refused at once, in every mode, and never waited on.
TEST_F(ShellTest, WhatIsNeitherAFileNorADirectoryDoesNotOpen) {
  // Both ends of the FIFO are held here: an open that takes it returns at
  // once (and fails the test) instead of waiting.
  ASSERT_EQ(::mkfifo("pipe.txt", 0644), 0);
  const int held = ::open("pipe.txt", O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  std::filesystem::create_symlink("/dev/zero", "zeros.txt");
  for (const char16_t *name : {u"pipe.txt", u"zeros.txt"}) {
    for (UINT64 mode : {EFI_FILE_MODE_READ, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
                        EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE}) {
      SHELL_FILE_HANDLE file = nullptr;
      EXPECT_EQ(shell_->OpenFileByName(name, &file, mode), EFI_ACCESS_DENIED) << sim::Utf16ToUtf8(name) << " " << mode;
    }
    SHELL_FILE_HANDLE file = nullptr;
    EXPECT_EQ(shell_->CreateFile(name, 0, &file), EFI_ACCESS_DENIED) << sim::Utf16ToUtf8(name);
  }
  ::close(held);
  EXPECT_TRUE(std::filesystem::is_fifo("pipe.txt"));
}

TEST_F(ShellTest, DirectoriesListTheirEntries) {
  std::filesystem::create_directory("folder");
  std::ofstream("folder/one.txt") << "1";
  SHELL_FILE_HANDLE file = nullptr;
  ASSERT_EQ(shell_->OpenFileByName(u"folder", &file, EFI_FILE_MODE_READ), EFI_SUCCESS);
  EFI_FILE_INFO *info = shell_->GetFileInfo(file);
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->Attribute & EFI_FILE_DIRECTORY, 0u);
  bs_->FreePool(info);
  std::vector<std::u16string> names;
  alignas(8) uint8_t buffer[512];
  for (;;) {
    UINTN size = 4;
    EFI_STATUS status = shell_->ReadFile(file, &size, buffer);
    if (status == EFI_SUCCESS && size == 0) break;
    ASSERT_EQ(status, EFI_BUFFER_TOO_SMALL);
    ASSERT_EQ(shell_->ReadFile(file, &size, buffer), EFI_SUCCESS);
    names.push_back(reinterpret_cast<EFI_FILE_INFO *>(buffer)->FileName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"one.txt"}));
  UINTN size = 1;
  EXPECT_EQ(shell_->WriteFile(file, &size, buffer), EFI_UNSUPPORTED);
  EXPECT_EQ(shell_->CloseFile(file), EFI_SUCCESS);
}

TEST_F(ShellTest, CurrentDirectoryIsTheHostsUnderFs0) {
  const CHAR16 *directory = shell_->GetCurDir(nullptr);
  ASSERT_NE(directory, nullptr);
  std::string expected = "FS0:" + std::filesystem::current_path().string();
  for (char &c : expected) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(sim::Utf16ToUtf8(directory, sim::Length16(directory)), expected);
}

}  // namespace
}  // namespace simtest
