# Firmware image: the product sources (the same list as the host build) and
# the application's C library (uefi/crt) compiled freestanding, linked by GNU
# ld into build/efi/tessaline.efi, a relocatable PE32+ EFI application.
#
# The product-code rules are held by the compiler here: -nostdinc leaves only
# the compiler's own headers (stddef, stdint, stdarg, stdbool) and our C
# library's, so a C++ standard-library header does not compile; exceptions
# and RTTI are off; global objects with run-time constructors are refused
# after compilation (cmake/efi-check.cmake), since nothing would run them.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "The firmware image is built with GNU g++ (use cmake/efi-toolchain.cmake)")
endif()
find_program(TESSALINE_LD ld REQUIRED)
find_program(TESSALINE_OBJDUMP objdump REQUIRED)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE TESSALINE_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

file(GLOB TESSALINE_CRT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/uefi/crt/*.cpp)

set(TESSALINE_EFI_FLAGS
  -nostdinc "SHELL:-isystem ${TESSALINE_GCC_INCLUDE}" "SHELL:-isystem ${CMAKE_SOURCE_DIR}/uefi/crt/include"
  -ffreestanding -fno-exceptions -fno-rtti -mno-red-zone -fno-stack-protector -fpie
  -fno-asynchronous-unwind-tables -fno-ident
  # One thread: function-local statics need no locking (and no __cxa_guard_*).
  -fno-threadsafe-statics
  -O2
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

add_library(tessaline_efi_objects OBJECT ${TESSALINE_PRODUCT_SOURCES} ${TESSALINE_CRT_SOURCES})
target_include_directories(tessaline_efi_objects PRIVATE ${TESSALINE_PRODUCT_INCLUDES})
target_compile_options(tessaline_efi_objects PRIVATE ${TESSALINE_EFI_FLAGS})
target_compile_definitions(tessaline_efi_objects PRIVATE TESSALINE_EFI=1)

# EFI application (subsystem 10) entered at efi_main, with base relocations
# so that the firmware can load it anywhere.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${TESSALINE_LD} -m i386pep --subsystem 10 -e efi_main --enable-reloc-section --dynamicbase --image-base 0x10000000 -s <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
add_executable(tessaline $<TARGET_OBJECTS:tessaline_efi_objects>)
set_target_properties(tessaline PROPERTIES SUFFIX ".efi" LINKER_LANGUAGE CXX)
add_custom_command(TARGET tessaline PRE_LINK
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TESSALINE_OBJDUMP} "-DOBJECTS=$<TARGET_OBJECTS:tessaline_efi_objects>"
          -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/efi-check.cmake
  VERBATIM)
