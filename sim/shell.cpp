// The UEFI Shell as the tool meets it: its parameters on the image handle,
// its environment (seeded from the process environment, and written through
// to it, so getenv and GetEnv agree), its file functions over the host's
// current directory ("FS0:" is the root of the host's file system) and the one
// command the tool runs through it, `type FILE`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/platform_internal.h"
#include "sim/saved_file.h"

// Turns UEFI Shell calls into POSIX calls on the host. InitShell fills the parameters, the
// environment and the table of entry points, and callers then reach the functions here through
// that table. An entry point first constructs a FirmwareEntry, gives up when its get() is null,
// and otherwise works on the Platform::Impl it yields. Open files live in p->files, keyed by the
// address of the ShellFile, which is also the handle: it holds from OpenHostFile until a close, a
// delete or ReleaseShell. The three console files sit in console_files and never enter that map.
extern char **environ;

namespace sim {

namespace {

// The read-only bit of EFI_FILE_INFO.Attribute; MakeFileInfo sets it when access() says this
// process may not write to the path.
constexpr UINT64 kReadOnlyAttribute = 0x1;

// Resolves a handle by comparing addresses, without reading through it, so a handle that is
// neither a console file nor a key of p->files gives nullptr. The result is still owned by p.
ShellFile *FileOf(Platform::Impl *p, SHELL_FILE_HANDLE handle) {
  for (ShellFile &console : p->console_files) {
    if (handle == &console) return &console;
  }
  auto it = p->files.find(handle);
  return it != p->files.end() ? it->second.get() : nullptr;
}

// Folds ASCII letters only: "Path" equals "PATH", while two accented letters that differ in case
// stay different. The test against 0x80 also keeps the argument of toupper within the range it
// accepts.
bool SameNameIgnoringCase(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i] < 0x80 ? static_cast<char16_t>(std::toupper(a[i])) : a[i];
    const char16_t y = b[i] < 0x80 ? static_cast<char16_t>(std::toupper(b[i])) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Shell path -> host path: a leading "FSn:" (any mapping) is the root of the
// host's file system, backslashes are separators, and a relative path is
// relative to the current directory.
std::filesystem::path HostPath(const CHAR16 *name) {
  std::string text = Utf16ToUtf8(name, Length16(name));
  const size_t colon = text.find(':');
  // The colon ends a mapping only when it stands before the first separator; with no separator at
  // all, npos is greater than its position. "FS0:\a\b.bin" becomes "/a/b.bin", "FS0:b.bin" becomes
  // the relative "b.bin", and "dir\a:b" keeps its colon.
  if (colon != std::string::npos && text.find_first_of("\\/") > colon) text = text.substr(colon + 1);
  for (char &c : text) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(text);
}

// "/home/x" comes out as "FS0:\home\x". When the current directory cannot be told, current_path
// gives an empty path instead of throwing, and the root stands in for it.
std::u16string ShellCurrentDirectory() {
  std::error_code error;
  std::string host = std::filesystem::current_path(error).string();
  for (char &c : host) {
    if (c == '/') c = '\\';
  }
  return Utf8ToUtf16("FS0:" + (host.empty() ? std::string("\\") : host));
}

// Builds the list GetEnv gives for a null name: each name ends in a NUL and one more NUL closes
// the list, so A and B become A,0,B,0,0. A reader knows the end by meeting an empty name.
void RefreshEnvironmentNames(Platform::Impl *p) {
  p->environment_names.clear();
  for (const auto &[name, value] : p->environment) {
    p->environment_names += name;
    p->environment_names.push_back(0);
  }
  p->environment_names.push_back(0);
}

// The pointer leads into storage p holds, not to a copy for the caller: the name list is rebuilt
// by the next call with a null name, and a value lasts until ShellSetEnv erases or replaces it.
// The lookup walks the entries because keys keep the case they were stored with.
const CHAR16 *EFIAPI ShellGetEnv(const CHAR16 *name) {
  FirmwareEntry p;
  if (p.get() == nullptr) return nullptr;
  if (name == nullptr) {
    RefreshEnvironmentNames(p.get());
    return p->environment_names.c_str();
  }
  const std::u16string wanted(name);
  for (const auto &[key, value] : p->environment) {
    if (SameNameIgnoringCase(key, wanted)) return value.c_str();
  }
  return nullptr;
}

// Drops the first entry whose name matches in any case before it adds the new one, so setting
// "Path" replaces "PATH" in the map and in the process environment. A null or empty value
// therefore only deletes, and deleting a name that is not set succeeds too. The BOOLEAN has no
// effect.
EFI_STATUS EFIAPI ShellSetEnv(const CHAR16 *name, const CHAR16 *value, BOOLEAN) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (name == nullptr || name[0] == 0) return EFI_INVALID_PARAMETER;
  const std::u16string key(name);
  for (auto it = p->environment.begin(); it != p->environment.end(); ++it) {
    if (SameNameIgnoringCase(it->first, key)) {
      ::unsetenv(Utf16ToUtf8(it->first).c_str());
      // The erase invalidates `it`, so its key is used for unsetenv first and the loop ends right
      // after.
      p->environment.erase(it);
      break;
    }
  }
  if (value != nullptr && value[0] != 0) {
    p->environment[key] = value;
    ::setenv(Utf16ToUtf8(key).c_str(), Utf16ToUtf8(value, Length16(value)).c_str(), 1);
  }
  return EFI_SUCCESS;
}

// Takes null, "FS0" or "FS0:" in any case; another mapping gives nullptr, although HostPath
// accepts any prefix. The directory is asked for afresh on each call and kept in
// p->current_directory, so the next call overwrites the text an earlier pointer leads to.
const CHAR16 *EFIAPI ShellGetCurDir(const CHAR16 *mapping) {
  FirmwareEntry p;
  if (p.get() == nullptr) return nullptr;
  if (mapping != nullptr && !SameNameIgnoringCase(mapping, u"FS0:") && !SameNameIgnoringCase(mapping, u"FS0")) {
    return nullptr;
  }
  p->current_directory = ShellCurrentDirectory();
  return p->current_directory.c_str();
}

// Common path of open and create. *handle is set and the file enters p->files only on success; on
// an early return the unique_ptr frees the ShellFile. The first stat chooses between a directory,
// a missing name and everything else.
EFI_STATUS OpenHostFile(Platform::Impl *p, const std::filesystem::path &path, UINT64 mode, bool make_directory,
                        SHELL_FILE_HANDLE *handle) {
  const bool write = (mode & EFI_FILE_MODE_WRITE) != 0;
  const bool create = (mode & EFI_FILE_MODE_CREATE) != 0;
  auto file = std::make_unique<ShellFile>();
  file->path = path;
  file->writable = write;
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  // Runs only when nothing has that name yet. The second stat fills `info` for the new directory,
  // without which the S_ISDIR test below would look at a structure the first stat never filled.
  if (!exists && create && make_directory) {
    if (::mkdir(path.c_str(), 0755) != 0) return EFI_ACCESS_DENIED;
    exists = ::stat(path.c_str(), &info) == 0;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    file->directory = true;
    file->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    // The listing is fixed at open time: ShellReadFile steps through these names by next_entry, so
    // entries made later do not show up. directory_iterator leaves out "." and "..", hence the two
    // are put in by hand.
    file->entries = {".", ".."};
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(path, error)) {
      file->entries.push_back(entry.path().filename().string());
    }
  } else if (!exists && !create) {
    return EFI_NOT_FOUND;
  } else {
    // A Shell's file system holds files and directories only: what else the
    // host has by that name (a FIFO, a device) is refused, not waited on.
    file->fd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0) | O_NONBLOCK, 0644);
    // Looks at what was really opened, which may no longer be what stat saw under that name.
    // O_NONBLOCK is what lets the open of a FIFO come back so that this check is reached.
    struct stat opened {};
    if (file->fd >= 0 && (::fstat(file->fd, &opened) != 0 || !S_ISREG(opened.st_mode))) {
      ::close(file->fd);
      return EFI_ACCESS_DENIED;
    }
  }
  // A refusal by permission or by a read-only mount is told apart; any other failed open counts as
  // not found.
  if (file->fd < 0) return errno == EACCES || errno == EROFS ? EFI_ACCESS_DENIED : EFI_NOT_FOUND;
  *handle = file.get();
  // The key can still be read from `file` because it is emptied only inside the assignment. After
  // this line file.get() is null, so *handle has to be set before it.
  p->files[file.get()] = std::move(file);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellOpenFileByName(const CHAR16 *name, SHELL_FILE_HANDLE *handle, UINT64 mode) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (name == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  // Three modes are taken: read, read with write, and read with write and create. Write alone, or
  // create without write, is refused before the host is touched.
  if (mode != EFI_FILE_MODE_READ && mode != (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) &&
      mode != (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE)) {
    return EFI_INVALID_PARAMETER;
  }
  // With make_directory false, the create mode can make a file but not a directory; a directory
  // that exists already still opens as one.
  return OpenHostFile(p.get(), HostPath(name), mode, false, handle);
}

// Of the attributes only the directory bit counts. OpenHostFile does not truncate, so creating a
// name that exists as a regular file opens it with its contents kept and the position at 0.
EFI_STATUS EFIAPI ShellCreateFile(const CHAR16 *name, UINT64 attributes, SHELL_FILE_HANDLE *handle) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (name == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  return OpenHostFile(p.get(), HostPath(name), EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE,
                      (attributes & EFI_FILE_DIRECTORY) != 0, handle);
}

// Closing a console file succeeds and does nothing, so it stays usable. For others the descriptor
// is closed before the erase, because the erase destroys the ShellFile that `file` points at and
// ends the handle.
EFI_STATUS EFIAPI ShellCloseFile(SHELL_FILE_HANDLE handle) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (file->console) return EFI_SUCCESS;
  ::close(file->fd);
  p->files.erase(handle);
  return EFI_SUCCESS;
}

// The EFI_FILE_INFO of a host path, in pool memory (the caller frees it).
EFI_FILE_INFO *MakeFileInfo(Platform::Impl *p, const std::filesystem::path &path, const std::u16string &name) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return nullptr;
  // The name is stored with its terminator behind the fixed fields: four characters add (4 + 1) *
  // 2 = 10 bytes to the offset of FileName. offsetof is used since sizeof would also count the
  // array's declared element and padding.
  const size_t size = offsetof(EFI_FILE_INFO, FileName) + (name.size() + 1) * sizeof(CHAR16);
  void *block = nullptr;
  if (p->boot_services.AllocatePool(EfiBootServicesData, size, &block) != EFI_SUCCESS) return nullptr;
  // The fields not set below, the three times among them, read as zero.
  std::memset(block, 0, size);
  auto *out = static_cast<EFI_FILE_INFO *>(block);
  out->Size = size;
  out->FileSize = S_ISDIR(info.st_mode) ? 0 : static_cast<UINT64>(info.st_size);
  // st_blocks counts units of 512 bytes, so 8 blocks give 4096. For a sparse file this can be less
  // than FileSize.
  out->PhysicalSize = static_cast<UINT64>(info.st_blocks) * 512;
  out->Attribute =
      (S_ISDIR(info.st_mode) ? EFI_FILE_DIRECTORY : 0) | (::access(path.c_str(), W_OK) != 0 ? kReadOnlyAttribute : 0);
  std::memcpy(out->FileName, name.c_str(), (name.size() + 1) * sizeof(CHAR16));
  return out;
}

// Asks the host by the stored path, not by the descriptor, so the path has to follow a rename
// (ShellSetFileInfo sees to it). Null for a console file, or when nothing has that name any more.
EFI_FILE_INFO *EFIAPI ShellGetFileInfo(SHELL_FILE_HANDLE handle) {
  FirmwareEntry p;
  if (p.get() == nullptr) return nullptr;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || file->console) return nullptr;
  return MakeFileInfo(p.get(), file->path, Utf8ToUtf16(file->path.filename().string()));
}

// Only a rename is taken (a FileName other than the file's own, within its
// directory); as on a firmware's file system, a name that is taken is
// refused. The other fields are left as the host has them.
EFI_STATUS EFIAPI ShellSetFileInfo(SHELL_FILE_HANDLE handle, const EFI_FILE_INFO *info) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || file->console || info == nullptr) return EFI_INVALID_PARAMETER;
  const std::string name = Utf16ToUtf8(info->FileName, Length16(info->FileName));
  // A separator in the name could move the file to another directory, so it is refused along with
  // an empty name.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) return EFI_INVALID_PARAMETER;
  // Tested before `writable`, so passing back unchanged info succeeds even on a handle opened for
  // reading.
  if (name == file->path.filename().string()) return EFI_SUCCESS;
  if (!file->writable) return EFI_ACCESS_DENIED;
  const std::filesystem::path renamed = file->path.parent_path() / name;
  struct stat taken {};
  // rename() would silently replace an existing file, so the name is looked up first. lstat does
  // not follow links, which makes a dangling link count as taken.
  if (::lstat(renamed.c_str(), &taken) == 0) return EFI_ACCESS_DENIED;
  if (::rename(file->path.c_str(), renamed.c_str()) != 0)
    return errno == EROFS ? EFI_WRITE_PROTECTED : EFI_ACCESS_DENIED;
  // The descriptor survives the rename by itself, but ShellGetFileInfo and ShellDeleteFile go by
  // this path.
  file->path = renamed;
  return EFI_SUCCESS;
}

// *size is the room in the buffer on entry and the bytes delivered on return. A null buffer is
// accepted only with a size of 0. What is read depends on the handle: console, directory listing
// or file contents.
EFI_STATUS EFIAPI ShellReadFile(SHELL_FILE_HANDLE handle, UINTN *size, VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) return EFI_INVALID_PARAMETER;
  if (file->console) {
    if (file->console_stream != 0) return EFI_UNSUPPORTED;
    *size = 0;  // standard input is empty
    return EFI_SUCCESS;
  }
  if (file->directory) {
    // Directory reads give one EFI_FILE_INFO per entry, then a size of 0.
    if (file->next_entry >= file->entries.size()) {
      *size = 0;
      return EFI_SUCCESS;
    }
    const std::string &name = file->entries[file->next_entry];
    EFI_FILE_INFO *info = MakeFileInfo(p.get(), file->path / name, Utf8ToUtf16(name));
    if (info == nullptr) return EFI_DEVICE_ERROR;
    EFI_STATUS status = EFI_SUCCESS;
    // When the buffer is too small the entry is not passed over: *size tells the caller the room
    // needed, and a second call with that much gets the same entry.
    if (*size < info->Size) {
      status = EFI_BUFFER_TOO_SMALL;
    } else {
      std::memcpy(buffer, info, info->Size);
      ++file->next_entry;
    }
    *size = info->Size;
    // The block is scratch space here, released once its contents and its Size have been copied
    // out.
    p->boot_services.FreePool(info);
    return status;
  }
  // A short count is handed on as it is. At the end of the file read() gives 0, so the caller sees
  // success with *size 0, the same end mark as for a directory.
  const ssize_t got = ::read(file->fd, buffer, *size);
  if (got < 0) return EFI_DEVICE_ERROR;
  *size = static_cast<UINTN>(got);
  return EFI_SUCCESS;
}

// A console write turns whole CHAR16 units into UTF-8, so 7 bytes give 3 characters and the odd
// byte is dropped; *size is left alone. Other writes go straight to the descriptor at its current
// position.
EFI_STATUS EFIAPI ShellWriteFile(SHELL_FILE_HANDLE handle, UINTN *size, VOID *buffer) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) return EFI_INVALID_PARAMETER;
  if (file->console) {
    if (file->console_stream == 0) return EFI_UNSUPPORTED;
    // The Shell's standard output takes CHAR16 text.
    const std::string text = Utf16ToUtf8(static_cast<const CHAR16 *>(buffer), *size / sizeof(CHAR16));
    FILE *stream = file->console_stream == 1 ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), stream);
    // Flushed on each write so that text sent to the two streams comes out in the order it was
    // written.
    std::fflush(stream);
    return EFI_SUCCESS;
  }
  if (file->directory) return EFI_UNSUPPORTED;
  if (!file->writable) return EFI_ACCESS_DENIED;
  const ssize_t put = ::write(file->fd, buffer, *size);
  if (put < 0) return EFI_DEVICE_ERROR;
  // On a partial write *size tells how many bytes did go in.
  if (static_cast<UINTN>(put) < *size) {
    *size = static_cast<UINTN>(put);
    return EFI_VOLUME_FULL;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellDeleteFile(SHELL_FILE_HANDLE handle) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || file->console) return EFI_INVALID_PARAMETER;
  // Copied because the erase below destroys the ShellFile that holds them.
  const std::filesystem::path path = file->path;
  const bool directory = file->directory;
  ::close(file->fd);
  p->files.erase(handle);
  // The handle is gone by now whether or not the removal succeeds. rmdir takes empty directories
  // only, so one with entries gives EFI_ACCESS_DENIED.
  const int result = directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  return result == 0 ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// Needs no handle and leaves p->files alone: a handle open on the same file stays valid, and its
// descriptor still reaches the contents after the unlink. A missing name is told apart from one
// that cannot be removed.
EFI_STATUS EFIAPI ShellDeleteFileByName(const CHAR16 *name) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (name == nullptr) return EFI_INVALID_PARAMETER;
  const std::filesystem::path path = HostPath(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return EFI_NOT_FOUND;
  const int result = S_ISDIR(info.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  return result == 0 ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI ShellGetFilePosition(SHELL_FILE_HANDLE handle, UINT64 *position) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || position == nullptr) return EFI_INVALID_PARAMETER;
  if (file->console || file->directory) return EFI_UNSUPPORTED;
  // Moving by 0 from the current place reports the position without changing it. The kernel keeps
  // it with the descriptor, so reads, writes and ShellSetFilePosition share it.
  const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
  if (at < 0) return EFI_DEVICE_ERROR;
  *position = static_cast<UINT64>(at);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellSetFilePosition(SHELL_FILE_HANDLE handle, UINT64 position) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (file->console) return EFI_UNSUPPORTED;
  if (file->directory) {  // only a restart of the listing
    if (position != 0) return EFI_UNSUPPORTED;
    // The next read gives "." again, from the names collected at open time.
    file->next_entry = 0;
    return EFI_SUCCESS;
  }
  // All bits set means the end of the file. Other values are taken from the start and may lie
  // beyond the end; one too large for a signed 64-bit offset turns negative and lseek refuses it,
  // as ~0ull - 1 does by becoming -2.
  const off_t at =
      position == ~0ull ? ::lseek(file->fd, 0, SEEK_END) : ::lseek(file->fd, static_cast<off_t>(position), SEEK_SET);
  return at < 0 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// Only checks the handle. File writes go out through write() and console writes are flushed at
// once, so this process holds nothing back; nothing is forced to the disk either.
EFI_STATUS EFIAPI ShellFlushFile(SHELL_FILE_HANDLE handle) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  return FileOf(p.get(), handle) != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI ShellGetFileSize(SHELL_FILE_HANDLE handle, UINT64 *size) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  ShellFile *file = FileOf(p.get(), handle);
  if (file == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  if (file->console) return EFI_UNSUPPORTED;
  struct stat info {};
  // Asked of the descriptor, so the answer includes what was written through the handle and does
  // not depend on the name.
  if (::fstat(file->fd, &info) != 0) return EFI_DEVICE_ERROR;
  *size = file->directory ? 0 : static_cast<UINT64>(info.st_size);
  return EFI_SUCCESS;
}

// Two results come back: the return value says whether the command could be run, *status how it
// ended. `status` may be null, hence the local variable. The parent handle and the environment
// list are ignored.
EFI_STATUS EFIAPI ShellExecute(EFI_HANDLE *, CHAR16 *command_line, CHAR16 **, EFI_STATUS *status) {
  FirmwareEntry p;
  if (p.get() == nullptr) return EFI_NOT_READY;
  if (command_line == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS command_status = EFI_SUCCESS;
  const EFI_STATUS result = p->Execute(command_line, &command_status);
  if (status != nullptr) *status = command_status;
  return result;
}

// Words of a command line; double quotes group words with spaces.
std::vector<std::u16string> SplitCommand(const std::u16string &line) {
  std::vector<std::u16string> words;
  std::u16string word;
  // in_word is kept apart from word.empty() so that a pair of quotes with nothing between them
  // still makes a word: type "" a gives three words. Quotes may also open inside a word: a"b c"d
  // is the one word ab cd. A quote left open runs to the end of the line.
  bool quoted = false, in_word = false;
  for (char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == u' ' || c == u'\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

}  // namespace

// An unknown command or an empty line is EFI_UNSUPPORTED in both results. Once `type` is
// recognised the return value is EFI_SUCCESS, and trouble with its arguments or files shows only
// in *command_status.
EFI_STATUS Platform::Impl::Execute(const std::u16string &command_line, EFI_STATUS *command_status) {
  const std::vector<std::u16string> words = SplitCommand(command_line);
  *command_status = EFI_SUCCESS;
  if (words.empty() || !SameNameIgnoringCase(words[0], u"type")) {
    *command_status = EFI_UNSUPPORTED;
    return EFI_UNSUPPORTED;
  }
  bool ascii = false, unicode = false;
  std::vector<std::u16string> names;
  // Options may stand before, between or after the names, and they apply to every file.
  for (size_t i = 1; i < words.size(); ++i) {
    if (SameNameIgnoringCase(words[i], u"-a")) {
      ascii = true;
    } else if (SameNameIgnoringCase(words[i], u"-u")) {
      unicode = true;
    } else {
      names.push_back(words[i]);
    }
  }
  if (names.empty() || (ascii && unicode)) {
    std::fputs("type: Too few arguments.\n", stderr);
    *command_status = EFI_INVALID_PARAMETER;
    return EFI_SUCCESS;
  }
  for (const std::u16string &name : names) {
    // Files only, as the Shell's file system holds them: a directory, a FIFO
    // or a device by that name is not a file (nor waited on).
    std::vector<uint8_t> bytes;
    // A file that cannot be read sets the command's status but does not stop the loop: the
    // remaining files are still shown, and a later success does not clear the status.
    if (!ReadWholeFile(HostPath(name.c_str()), &bytes)) {
      std::fprintf(stderr, "type: Cannot open file - '%s'\n", Utf16ToUtf8(name).c_str());
      *command_status = EFI_NOT_FOUND;
      continue;
    }
    std::string content(bytes.begin(), bytes.end());
    // UTF-16 text (with its byte-order mark, or when asked) is shown as text;
    // anything else byte for byte, as the Shell shows 8-bit files.
    const bool marked = content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
                        static_cast<unsigned char>(content[1]) == 0xFE;
    // -a wins over the byte-order mark. The bytes FF FE 41 00 skip 2 and leave (4 - 2) / 2 = 1
    // character, shown as "A"; with -a all four go out unchanged. With -u and no mark the
    // conversion starts at byte 0.
    if (!ascii && (unicode || marked)) {
      const size_t skip = marked ? 2 : 0;
      content = Utf16ToUtf8(reinterpret_cast<const CHAR16 *>(content.data() + skip), (content.size() - skip) / 2);
    }
    std::fwrite(content.data(), 1, content.size(), stdout);
  }
  std::fflush(stdout);
  return EFI_SUCCESS;
}

void Platform::Impl::InitShell(const std::vector<std::string> &args) {
  for (const std::string &arg : args) argv_text.push_back(Utf8ToUtf16(arg));
  // A second loop, because the pointers are good only once argv_text has stopped growing: a
  // reallocation moves the strings, and short ones keep their text inside the object. argv_text
  // must not change afterwards.
  for (std::u16string &arg : argv_text) argv.push_back(arg.data());
  // Closes the array as in C; Argc is taken from argv_text and so does not count it.
  argv.push_back(nullptr);
  shell_parameters.Argv = argv.data();
  shell_parameters.Argc = argv_text.size();
  // The index doubles as the stream number that ShellReadFile and ShellWriteFile test: 0 input, 1
  // output, 2 error.
  for (int i = 0; i < 3; ++i) {
    console_files[i].console = true;
    console_files[i].console_stream = i;
  }
  shell_parameters.StdIn = &console_files[0];
  shell_parameters.StdOut = &console_files[1];
  shell_parameters.StdErr = &console_files[2];

  for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    // Without a name before the first '=' there is nothing to store. Only the first '=' splits, so
    // "A=b=c" gives A the value "b=c".
    if (equals == std::string::npos || equals == 0) continue;
    environment[Utf8ToUtf16(text.substr(0, equals))] = Utf8ToUtf16(text.substr(equals + 1));
  }

  // Callers reach the functions above only through these pointers, so a new one needs its line
  // here as well.
  shell.Execute = &ShellExecute;
  shell.GetEnv = &ShellGetEnv;
  shell.SetEnv = &ShellSetEnv;
  shell.GetCurDir = &ShellGetCurDir;
  shell.GetFileInfo = &ShellGetFileInfo;
  shell.SetFileInfo = &ShellSetFileInfo;
  shell.OpenFileByName = &ShellOpenFileByName;
  shell.CloseFile = &ShellCloseFile;
  shell.CreateFile = &ShellCreateFile;
  shell.ReadFile = &ShellReadFile;
  shell.WriteFile = &ShellWriteFile;
  shell.DeleteFile = &ShellDeleteFile;
  shell.DeleteFileByName = &ShellDeleteFileByName;
  shell.GetFilePosition = &ShellGetFilePosition;
  shell.SetFilePosition = &ShellSetFilePosition;
  shell.FlushFile = &ShellFlushFile;
  shell.GetFileSize = &ShellGetFileSize;
  shell.MajorVersion = 2;
  shell.MinorVersion = 2;
}

// Closes what callers left open and ends their handles. The console files are not in the map, so
// the process keeps its standard streams.
void Platform::Impl::ReleaseShell() {
  for (auto &[handle, file] : files) {
    if (file->fd >= 0) ::close(file->fd);
  }
  files.clear();
}

}  // namespace sim
