# Firmware image: the product sources (the same list as the host build) and
# the application's C library (uefi/crt) compiled freestanding, linked by GNU
# ld into build/efi/tessaline.efi, a relocatable PE32+ EFI application.
#
# The product-code rules are held by the compiler here: -nostdinc leaves only
# the compiler's own headers (stddef, stdint, stdarg, stdbool) and our C
# library's, so a C++ standard-library header does not compile; exceptions
# and RTTI are off; global objects with run-time constructors are refused
# after compilation (cmake/efi-check.cmake), since nothing would run them, and
# so are references through a global offset table, which the PE linker would
# resolve wrongly without a word.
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
  "SHELL:-include ${CMAKE_SOURCE_DIR}/uefi/crt/image_visibility.h"
  -ffreestanding -fno-exceptions -fno-rtti -mno-red-zone -fno-stack-protector -fpie
  -fno-asynchronous-unwind-tables -fno-ident
  # One thread: function-local statics need no locking (and no __cxa_guard_*).
  -fno-threadsafe-statics
  # Built for size: every function and object in a section of its own, so
  # that the link can leave out what the tool never reaches.
  -Os -ffunction-sections -fdata-sections
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# The product, one object library per layer (cmake/layers.cmake), the same
# layers as the host build's.
function(tessaline_efi_layer_setup target)
  target_compile_options(${target} PRIVATE ${TESSALINE_EFI_FLAGS})
  target_compile_definitions(${target} PRIVATE TESSALINE_EFI=1)
endfunction()
set(TESSALINE_LAYER_SUFFIX "_efi")
set(TESSALINE_LAYER_SETUP tessaline_efi_layer_setup)
include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)

# The C library as objects (all of it is linked, the library's own test image
# links the same objects as the tool), the product as an archive from which
# the linker takes what the tool reaches, as the host build's link does.
add_library(tessaline_crt OBJECT ${TESSALINE_CRT_SOURCES})
target_include_directories(tessaline_crt PRIVATE ${TESSALINE_VIEW_ROOT}/crt ${TESSALINE_VIEW_ROOT}/uefi)
tessaline_efi_layer_setup(tessaline_crt)
add_library(tessaline_product_efi STATIC ${TESSALINE_PRODUCT_OBJECTS})
set_target_properties(tessaline_product_efi PROPERTIES LINKER_LANGUAGE CXX)
find_program(TESSALINE_NM nm REQUIRED)
tessaline_check_layers(tessaline_product_efi ${TESSALINE_NM})

# EFI application (subsystem 10) entered at efi_main, with base relocations
# so that the firmware can load it anywhere. Two steps: an ELF partial link
# rooted at efi_main collects the sections nothing reaches (GNU ld's PE
# output cannot: its --gc-sections drops symbols that are still referenced),
# then the PE link of that one object.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${TESSALINE_LD} -m elf_x86_64 -r --gc-sections -e efi_main -T ${CMAKE_SOURCE_DIR}/cmake/efi-sections.ld <OBJECTS> <LINK_LIBRARIES> -o <TARGET>.o && ${TESSALINE_LD} -m i386pep --subsystem 10 -e efi_main --enable-reloc-section --dynamicbase --image-base 0x10000000 -s <LINK_FLAGS> -b elf64-x86-64 <TARGET>.o -o <TARGET>")

# An image from the C library's objects, archives and sources of its own; the
# objects of both are checked for global constructors before the link.
function(tessaline_efi_image name)
  cmake_parse_arguments(PARSE_ARGV 1 image "" "" "LIBRARIES;SOURCES")
  set(objects $<TARGET_OBJECTS:tessaline_crt>)
  foreach(library ${image_LIBRARIES})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_executable(${name} $<TARGET_OBJECTS:tessaline_crt> ${image_SOURCES})
  target_link_libraries(${name} PRIVATE ${image_LIBRARIES})
  set_target_properties(${name} PROPERTIES SUFFIX ".efi" LINKER_LANGUAGE CXX)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESSALINE_EFI_FLAGS})
  target_compile_definitions(${name} PRIVATE TESSALINE_EFI=1)
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TESSALINE_OBJDUMP} "-DOBJECTS=${objects}"
            -P ${CMAKE_SOURCE_DIR}/cmake/efi-check.cmake
    VERBATIM)
endfunction()

tessaline_efi_image(tessaline LIBRARIES tessaline_product_efi)
# The C library's own test under a real UEFI Shell (run by tests/uefi).
tessaline_efi_image(crt-selftest SOURCES ${CMAKE_SOURCE_DIR}/tests/uefi/crt_selftest.cpp)
