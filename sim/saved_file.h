// Files of the bench read and written whole. A write goes to a temporary
// file beside the file, which then replaces it, so a run that stops half-way
// never leaves a file half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// The bytes of FILE, read in one go (a flash image is megabytes and every
// run of the tool loads the bench's images). Only a regular file is read,
// and at most `limit` bytes of it: a directory, a FIFO or a device in its
// place is refused without waiting on it. False, with the file named and
// the cause in *error, when it cannot be read.
bool ReadWholeFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes, std::string *error = nullptr,
                   uint64_t limit = UINT64_MAX);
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
