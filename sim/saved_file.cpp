/*
 * Loads regular files into memory, and replaces files by writing a sibling temporary and renaming
 * it over the target. Reads go through one opener that refuses anything but a regular file;
 * contents are mapped where possible and read in a loop otherwise. The writing side shares state
 * only through the temporary's name: ReserveFile allocates its blocks ahead of time,
 * WriteFileAtomically fills and renames it, and DropReservation removes it when no write follows.
 * Failures return false, with a message when the caller passed a place for one.
 */
#include "sim/saved_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace sim {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opens FILE for reading when it is a regular file: the open does not wait
// (a FIFO opens at once, and is then refused by what it is). -1, with the
// cause, when not.
int OpenRegularFile(const std::filesystem::path &file, uint64_t *size, std::string *error) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot read " + file.string() + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (error) *error = file.string() + " is " + KindOf(info.st_mode) + ", not a regular file";
    ::close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return fd;
}

}  // namespace

// A file of exactly `limit` bytes is accepted. The size is taken once at open, so bytes appended
// later are not read.
bool ReadWholeFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes, std::string *error, uint64_t limit) {
  uint64_t size = 0;
  const int fd = OpenRegularFile(file, &size, error);
  if (fd < 0) return false;
  if (size > limit) {
    if (error) *error = file.string() + " is larger than " + std::to_string(limit) + " bytes";
    ::close(fd);
    return false;
  }
  // Mapped and copied once: resizing the vector first would fill megabytes
  // with zeros only for the read to write over them, on every run.
  if (size > 0) {
    void *mapped = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) {
      const auto *first = static_cast<const uint8_t *>(mapped);
      bytes->assign(first, first + size);
      ::munmap(mapped, static_cast<size_t>(size));
      ::close(fd);
      return true;
    }
  }
  // Reached for an empty file, where the loop does not run and the result is an empty vector, or
  // when mapping failed.
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size seen at open, for example 6 bytes left of 10. That
    // fails rather than returning a zero-filled tail, and no errno text is added because none was
    // set.
    if (got <= 0) {
      if (error) *error = "cannot read " + file.string() + (got < 0 ? std::string(": ") + std::strerror(errno) : "");
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return true;
}

// The old contents are released first, so a failed open leaves the image empty. The mapping is
// private and writable: changes to the image stay in memory and never reach the file. It also
// outlives the descriptor, which can be closed at once.
bool FileImage::Open(const std::filesystem::path &file, std::string *error) {
  Release();
  uint64_t size = 0;
  const int fd = OpenRegularFile(file, &size, error);
  if (fd < 0) return false;
  // mmap rejects a zero length, so an empty file goes straight to the fallback.
  void *mapped =
      size > 0 ? ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (mapped != MAP_FAILED) {
    data_ = static_cast<uint8_t *>(mapped);
    size_ = static_cast<size_t>(size);
    mapped_ = true;
    return true;
  }
  // Empty, or on a file system that does not map: read it.
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes, error)) return false;
  Assign(std::move(bytes));
  return true;
}

void FileImage::Assign(std::vector<uint8_t> bytes) {
  Release();
  owned_ = std::move(bytes);
  data_ = owned_.data();
  size_ = owned_.size();
}

// Only a mapping is passed to munmap; otherwise data_ points into owned_, which frees its own
// memory. Resetting every field makes a second call harmless.
void FileImage::Release() {
  if (mapped_) ::munmap(data_, size_);
  mapped_ = false;
  owned_.clear();
  data_ = nullptr;
  size_ = 0;
}

bool CanReadFile(const std::filesystem::path &file, std::string *error) {
  uint64_t size = 0;
  const int fd = OpenRegularFile(file, &size, error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string FileKind(const std::filesystem::path &file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::string();
  return KindOf(info.st_mode);
}

// Appends to the whole name, so "a.bin" gives "a.bin.tmp". Staying in the same directory lets the
// rename replace the target in one step.
std::filesystem::path TemporaryOf(const std::filesystem::path &file) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  return temporary;
}

namespace {

std::string CannotWrite(const std::filesystem::path &temporary, const std::filesystem::path &file, int why) {
  return "cannot write " + temporary.string() + " (for " + file.string() + ")" +
         (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
}

// Anything of that name that is not a regular file, such as a directory, is left in place.
void RemoveTemporary(const std::filesystem::path &temporary) {
  std::error_code code;
  if (std::filesystem::is_regular_file(temporary, code)) std::filesystem::remove(temporary, code);
}

// Writes DATA into the temporary from its start without truncating it first,
// so blocks a reservation allocated are written over instead of freed and
// asked for again. errno of the failure, or 0.
int WriteTemporary(const std::filesystem::path &temporary, const void *data, size_t size) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const auto *bytes = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int why = put < 0 ? errno : EIO;
      ::close(fd);
      return why;
    }
    done += static_cast<size_t>(put);
  }
  // Cuts what a longer reservation or leftover holds past the new end: with 4096 bytes reserved
  // and 1000 written, the file becomes 1000 bytes.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    const int why = errno;
    ::close(fd);
    return why;
  }
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path &file, const void *data, size_t size, std::string *error) {
  const std::filesystem::path temporary = TemporaryOf(file);
  const int why = WriteTemporary(temporary, data, size);
  if (why != 0) {
    if (error) *error = CannotWrite(temporary, file, why);
    RemoveTemporary(temporary);
    return false;
  }
  std::error_code code;
  std::filesystem::rename(temporary, file, code);
  if (code) {
    // The message is built before the removal, which overwrites `code`.
    if (error) *error = "cannot replace " + file.string() + " with " + temporary.string() + ": " + code.message();
    std::filesystem::remove(temporary, code);
    return false;
  }
  return true;
}

// The target must already exist, since its current size decides how much is reserved.
bool ReserveFile(const std::filesystem::path &file, std::string *error) {
  const std::filesystem::path temporary = TemporaryOf(file);
  std::error_code code;
  const uint64_t size = std::filesystem::file_size(file, code);
  if (code) {
    if (error) *error = "cannot reserve room for " + file.string() + ": " + code.message();
    return false;
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  int why = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // posix_fallocate returns its error instead of setting errno, and refuses a zero length. A
    // close failure is recorded only when nothing failed earlier.
    if (size > 0) why = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (::close(fd) != 0 && why == 0) why = errno;
  }
  if (why != 0) {
    if (error) *error = CannotWrite(temporary, file, why);
    RemoveTemporary(temporary);
    return false;
  }
  return true;
}

void DropReservation(const std::filesystem::path &file) { RemoveTemporary(TemporaryOf(file)); }

// Tries the temporary, not the target itself. The final removal also takes away an existing
// reservation, so this check belongs before ReserveFile.
bool CanWriteFile(const std::filesystem::path &file, std::string *error) {
  const std::filesystem::path temporary = TemporaryOf(file);
  std::error_code code;
  // Streams carry no cause of their own; clearing errno keeps a stale value out of the message.
  errno = 0;
  const bool made = static_cast<bool>(std::ofstream(temporary, std::ios::binary | std::ios::app));
  const int why = errno;
  if (!made) {
    if (error)
      *error = "cannot write " + temporary.string() + " (for " + file.string() + ")" +
               (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
    return false;
  }
  std::filesystem::remove(temporary, code);
  return true;
}

}  // namespace sim
