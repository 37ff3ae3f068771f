#include "sim/low_memory.h"

#include <sys/mman.h>

namespace sim {

void *MapLowPages(size_t bytes) {
  void *address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE,
                       -1, 0);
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

}  // namespace sim
