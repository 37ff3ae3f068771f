#include "sim/low_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sim {

void *MapLowPages(size_t bytes) {
  void *address =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uintptr_t>(address) + bytes > 0x100000000ull) {
    munmap(address, bytes);
    return nullptr;
  }
  return address;
}

void UnmapLowPages(void *address, size_t bytes) {
  if (address != nullptr) munmap(address, bytes);
}

bool MapFixedPages(uintptr_t address, size_t bytes) {
  void *mapped = mmap(reinterpret_cast<void *>(address), bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  if (mapped != reinterpret_cast<void *>(address)) {  // kernels without NOREPLACE treat it as a hint
    munmap(mapped, bytes);
    return false;
  }
  return true;
}

namespace {

constexpr size_t kAllOnesBytes = size_t{1} << 20;

// One all-ones file for the process, made on first use.
int AllOnesFile() {
  static int fd = [] {
    int f = memfd_create("all-ones", MFD_CLOEXEC);
    if (f < 0) return -1;
    if (ftruncate(f, kAllOnesBytes) != 0) {
      close(f);
      return -1;
    }
    // Written rather than filled through a mapping: the kernel makes the
    // pages as it copies, without a page fault for each of them.
    static const std::array<uint8_t, 64 * 1024> kOnes = [] {
      std::array<uint8_t, 64 * 1024> ones{};
      ones.fill(0xFF);
      return ones;
    }();
    for (size_t done = 0; done < kAllOnesBytes;) {
      const ssize_t put = pwrite(f, kOnes.data(), kOnes.size(), static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        close(f);
        return -1;
      }
      done += static_cast<size_t>(put);
    }
    return f;
  }();
  return fd;
}

}  // namespace

bool MapAllOnesPages(void *address, size_t bytes) {
  const int fd = bytes <= kAllOnesBytes ? AllOnesFile() : -1;
  if (fd < 0) return false;
  void *mapped = mmap(address, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
  return mapped == address;
}

}  // namespace sim
