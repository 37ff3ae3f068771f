#include "sim/saved_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace sim {

bool ReadWholeFile(const std::filesystem::path &file, std::vector<uint8_t> *bytes) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0) in.read(reinterpret_cast<char *>(bytes->data()), size);
  return static_cast<bool>(in) && in.gcount() == size;
}

std::filesystem::path TemporaryOf(const std::filesystem::path &file) {
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  return temporary;
}

bool WriteFileAtomically(const std::filesystem::path &file, const void *data, size_t size, std::string *error) {
  const std::filesystem::path temporary = TemporaryOf(file);
  std::error_code code;
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (out) out.close();  // what is still buffered is written here
    if (!out) {
      const int why = errno;
      if (error)
        *error = "cannot write " + temporary.string() + " (for " + file.string() + ")" +
                 (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
      if (std::filesystem::is_regular_file(temporary, code)) std::filesystem::remove(temporary, code);
      return false;
    }
  }
  std::filesystem::rename(temporary, file, code);
  if (code) {
    if (error) *error = "cannot replace " + file.string() + " with " + temporary.string() + ": " + code.message();
    std::filesystem::remove(temporary, code);
    return false;
  }
  return true;
}

bool CanWriteFile(const std::filesystem::path &file, std::string *error) {
  const std::filesystem::path temporary = TemporaryOf(file);
  std::error_code code;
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
