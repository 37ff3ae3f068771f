// The few C++ run-time entries the compiler may reference: a pure virtual
// call, and the allocation operators that a class with a virtual destructor
// names even when nothing is ever allocated with new.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" void __cxa_pure_virtual() {
  fputs("Internal error: pure virtual function called\n", stderr);
  abort();
}

void *operator new(size_t Size) { return malloc(Size); }
void *operator new[](size_t Size) { return malloc(Size); }
void operator delete(void *Memory) noexcept { free(Memory); }
void operator delete[](void *Memory) noexcept { free(Memory); }
void operator delete(void *Memory, size_t) noexcept { free(Memory); }
void operator delete[](void *Memory, size_t) noexcept { free(Memory); }
