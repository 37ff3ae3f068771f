# Toolchain of the firmware image: the host's gcc/g++ compiling freestanding
# x86-64 code, and GNU ld writing a PE32+ EFI application from the ELF objects
# (see cmake/efi.cmake). Nothing of the host's C or C++ library is used.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# The compiler checks cannot link a host program with freestanding flags.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TESSALINE_EFI ON CACHE BOOL "Build the firmware image" FORCE)
