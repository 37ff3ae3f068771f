// Memory below 4 GiB. The OS layer reaches firmware tables and ECAM through
// 32-bit physical addresses and asks for DMA buffers at or below 0xFFFFFFFF;
// on the host, "physical" is the process's own address, so those blocks are
// mapped in the low 2 GiB (MAP_32BIT) where a 32-bit address reaches them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr size_t kPageSize = 4096;

// Zero-filled, page-aligned, below 2 GiB; nullptr when the low window is full.
void *MapLowPages(size_t bytes);
void UnmapLowPages(void *address, size_t bytes);
// Maps exactly [address, address + bytes) when nothing else is there.
bool MapFixedPages(uintptr_t address, size_t bytes);
// Turns [address, address + bytes) of an existing mapping (page-aligned, at
// most 1 MiB) into pages that read all ones and are copied on the first write,
// without writing them: untouched pages share one all-ones copy. False when
// the system refuses (the caller then fills them itself).
bool MapAllOnesPages(void *address, size_t bytes);

}  // namespace sim
