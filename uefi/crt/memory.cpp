// malloc and friends over the firmware's pool. Every block is kept on a list
// so that what the application leaves allocated is given back when it ends
// (the firmware does not reclaim an application's pool memory).
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "uefi/crt/crt_internal.h"

namespace {

// 32 bytes keep the caller's block as aligned as the pool's own blocks.
struct CRT_BLOCK {
  CRT_BLOCK *Previous;
  CRT_BLOCK *Next;
  size_t Size;
  size_t Reserved;
};
static_assert(sizeof(CRT_BLOCK) == 32, "block header size");

constinit CRT_BLOCK *gBlocks = nullptr;

CRT_BLOCK *HeaderOf(void *Memory) { return (CRT_BLOCK *)Memory - 1; }

}  // namespace

extern "C" void *malloc(size_t Size) {
  if (gCrt.SystemTable == nullptr || Size > SIZE_MAX - sizeof(CRT_BLOCK)) {
    errno = ENOMEM;
    return nullptr;
  }
  void *Pool = nullptr;
  if (gCrt.SystemTable->BootServices->AllocatePool(EfiLoaderData, Size + sizeof(CRT_BLOCK), &Pool) != EFI_SUCCESS) {
    errno = ENOMEM;
    return nullptr;
  }
  CRT_BLOCK *Block = (CRT_BLOCK *)Pool;
  Block->Previous = nullptr;
  Block->Next = gBlocks;
  Block->Size = Size;
  Block->Reserved = 0;
  if (gBlocks != nullptr) gBlocks->Previous = Block;
  gBlocks = Block;
  return Block + 1;
}

extern "C" void free(void *Memory) {
  if (Memory == nullptr) return;
  CRT_BLOCK *Block = HeaderOf(Memory);
  if (Block->Previous != nullptr)
    Block->Previous->Next = Block->Next;
  else
    gBlocks = Block->Next;
  if (Block->Next != nullptr) Block->Next->Previous = Block->Previous;
  gCrt.SystemTable->BootServices->FreePool(Block);
}

extern "C" void *calloc(size_t Count, size_t Size) {
  if (Size != 0 && Count > SIZE_MAX / Size) {
    errno = ENOMEM;
    return nullptr;
  }
  void *Memory = malloc(Count * Size);
  if (Memory != nullptr) memset(Memory, 0, Count * Size);
  return Memory;
}

extern "C" void *realloc(void *Memory, size_t Size) {
  if (Memory == nullptr) return malloc(Size);
  if (Size == 0) {
    free(Memory);
    return nullptr;
  }
  size_t OldSize = HeaderOf(Memory)->Size;
  void *Moved = malloc(Size);
  if (Moved == nullptr) return nullptr;
  memcpy(Moved, Memory, OldSize < Size ? OldSize : Size);
  free(Memory);
  return Moved;
}

void CrtFreeAllMemory() {
  while (gBlocks != nullptr) free(gBlocks + 1);
}
