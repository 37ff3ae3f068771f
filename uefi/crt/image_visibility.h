// Forced into every translation unit of the firmware image (cmake/efi.cmake).
// Every symbol belongs to the one image, so the compiler may address each
// directly, relative to the instruction pointer. Without this, position-
// independent code takes the address of a function defined elsewhere from a
// global offset table, which the PE linker does not build: it would resolve
// such a load to the function's first bytes instead of its address.
#pragma GCC visibility push(hidden)
