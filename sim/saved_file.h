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
// run of the tool loads the bench's images); false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes);

// FILE.tmp: where the bytes of FILE go before they replace it.
std::filesystem::path TemporaryOf(const std::filesystem::path &file);
// false, with the file named, when the temporary cannot be written or
// cannot replace the file (nothing of it is left behind then).
bool WriteFileAtomically(const std::filesystem::path &file, const void *data, size_t size, std::string *error);
// Whether FILE can be written that way now: its temporary can be made (and
// is removed again). false, with the file named, when not.
bool CanWriteFile(const std::filesystem::path &file, std::string *error);

}  // namespace sim
