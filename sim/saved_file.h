// Files of the bench read and written whole. A write goes to a temporary
// file beside the file, which then replaces it, so a run that stops half-way
// never leaves a file half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The bytes of FILE, read in one go (the bench's EEPROM images are read on
// every run of the tool; the megabyte flash images are held as a FileImage,
// below). Only a regular file is read,
// and at most `limit` bytes of it: a directory, a FIFO or a device in its
// place is refused without waiting on it. False, with the file named and
// the cause in *error, when it cannot be read.
bool ReadWholeFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes, std::string *error = nullptr,
                   uint64_t limit = UINT64_MAX);
// The bytes of a bench file as this process holds them: the file mapped
// privately, so a page is read only when something reaches it and a change
// stays in this copy until it is saved (WriteFileAtomically). A flash image
// is megabytes and the tool runs thousands of times a test run, mostly
// reading a few of its pages. The bench's files are only ever replaced
// whole, never written in place, so the copy is the file as it was opened.
class FileImage {
 public:
  FileImage() = default;
  ~FileImage() { Release(); }
  FileImage(const FileImage &) = delete;
  FileImage &operator=(const FileImage &) = delete;

  // Reads FILE as ReadWholeFile does (a regular file only); false, with the
  // cause, when it cannot be read (the image is then empty).
  bool Open(const std::filesystem::path &file, std::string *error = nullptr);
  // Holds BYTES (an image made in memory).
  void Assign(std::vector<uint8_t> bytes);

  size_t size() const { return size_; }
  uint8_t *data() { return data_; }
  const uint8_t *data() const { return data_; }
  std::span<uint8_t> bytes() { return {data_, size_}; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  void Release();

  uint8_t *data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  std::vector<uint8_t> owned_;  // when not mapped
};

// Whether FILE is a regular file this process can read; false, with the file
// named and the cause, when not (checked without waiting on a FIFO).
bool CanReadFile(const std::filesystem::path &file, std::string *error);
// What FILE is, for a message: "a directory", "a FIFO", "a regular file",
// ...; empty when there is nothing by that name.
std::string FileKind(const std::filesystem::path &file);

// FILE.tmp: where the bytes of FILE go before they replace it.
std::filesystem::path TemporaryOf(const std::filesystem::path &file);
// false, with the file named, when the temporary cannot be written or
// cannot replace the file (nothing of it is left behind then). The
// temporary is written over in place, so the room a reservation took for
// it (ReserveFile) is what the bytes go into.
bool WriteFileAtomically(const std::filesystem::path &file, const void *data, size_t size, std::string *error);
// Takes the room FILE's next save needs now: its temporary, as large as FILE
// is, stays allocated until the save writes into it (or DropReservation).
// false, with the file named, when the disk or the process's file-size
// limit leaves no room for it (nothing is left behind then).
bool ReserveFile(const std::filesystem::path &file, std::string *error);
// Gives back the room of a reservation no save used.
void DropReservation(const std::filesystem::path &file);
// Whether FILE can be written that way now: its temporary can be made (and
// is removed again). false, with the file named, when not.
bool CanWriteFile(const std::filesystem::path &file, std::string *error);

}  // namespace sim
