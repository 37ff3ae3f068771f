# Host build: the product on the simulated UEFI platform, the bench's command
# line and every test. Sanitizers are on by default: the test suite and the
# README's run command use the same binaries.
option(TESSALINE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)

set(TESSALINE_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# AddressSanitizer everywhere; UndefinedBehaviorSanitizer on the product's
# own sources (below), where it guards what ships. Its checks in the
# simulator and the tests, whose sources instantiate the JSON library's
# templates over and over, more than doubled what a build costs, and the
# README's run command builds the simulator on a fresh machine.
if(TESSALINE_SANITIZE)
  set(TESSALINE_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)
  set(TESSALINE_UBSAN_FLAGS -fsanitize=undefined -fno-sanitize-recover=undefined)
  add_compile_options(${TESSALINE_ASAN_FLAGS})
  add_link_options(${TESSALINE_ASAN_FLAGS} ${TESSALINE_UBSAN_FLAGS})
endif()
# The sanitizer build is what the tests and the run command use: optimise
# lightly and keep line tables only, which keeps builds on small CI machines
# short while sanitizer reports still name file and line.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Sanitize)
endif()
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g1")
# Fixed-address executables: a position-independent one has every pointer in
# its data (the sanitizer's tables of globals among them, some 90,000) patched
# at each start, which dirties megabytes of pages in every one of the
# thousands of tool runs the tests make.
add_compile_options(-fno-pie)
add_link_options(-no-pie)
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g1")
# The tests' own sources run little code of their own: what they drive (the
# product and the simulator) keeps the build's optimisation, while the test
# units, which include the test framework's and the JSON library's templates,
# compile unoptimised for about a third less CPU. Line tables stay for the
# sanitizer reports.
set(TESSALINE_TEST_COMPILE_OPTIONS $<$<CONFIG:Sanitize>:-O0>)

find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# The product, one object library per layer (cmake/layers.cmake). The
# tool's entry point is `main` in the product sources; on the host the process
# entry belongs to the simulated firmware's launcher, so the product's `main`
# is renamed here and reached through the same start-up code the firmware
# image runs.
function(tessaline_host_layer_setup target)
  target_compile_definitions(${target} PRIVATE main=TessalineToolMain TESSALINE_HOST=1)
  target_compile_options(${target} PRIVATE ${TESSALINE_WARNINGS} -fno-exceptions -fno-rtti ${TESSALINE_UBSAN_FLAGS})
endfunction()
set(TESSALINE_LAYER_SUFFIX "")
set(TESSALINE_LAYER_SETUP tessaline_host_layer_setup)
include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)

# One archive of all layers' objects, which the tool and the tests link. The
# tests and the simulator are no layer: they see the whole tree.
add_library(tessaline_product STATIC ${TESSALINE_PRODUCT_OBJECTS})
set_target_properties(tessaline_product PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(tessaline_product PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(tessaline_product PUBLIC TESSALINE_HOST=1)
find_program(TESSALINE_NM nm REQUIRED)
tessaline_check_layers(tessaline_product ${TESSALINE_NM})

# Simulated platform: the firmware tables, the bench and its machinery in
# sim/, and the device models in sim/models/: the machinery the models share
# in common/, then one folder per family, each its own object library.
# The simulator's sources instantiate the JSON library's templates over and
# over; compiled a dozen to a unit they cost a fifth of the CPU they cost one
# by one, which is most of what the README's run command spends on a fresh
# machine. Names in a file's anonymous namespace must therefore be unique
# within its folder (a clash shows as "redefinition of").
function(tessaline_sim_objects target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC nlohmann_json::nlohmann_json)
  target_compile_options(${target} PRIVATE ${TESSALINE_WARNINGS})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
endfunction()
file(GLOB TESSALINE_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp ${CMAKE_SOURCE_DIR}/sim/models/*.cpp)
list(FILTER TESSALINE_SIM_SOURCES EXCLUDE REGEX ".*/sim/(host_main|sim_cli)\\.cpp$")
set(TESSALINE_SIM_MODEL_OBJECTS "")
file(GLOB TESSALINE_SIM_MODEL_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/sim/models/*)
foreach(dir ${TESSALINE_SIM_MODEL_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(folder ${dir} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(tessaline_sim_${folder} OBJECT ${sources})
  tessaline_sim_objects(tessaline_sim_${folder})
  list(APPEND TESSALINE_SIM_MODEL_OBJECTS $<TARGET_OBJECTS:tessaline_sim_${folder}>)
endforeach()
add_library(tessaline_sim STATIC ${TESSALINE_SIM_SOURCES} ${TESSALINE_SIM_MODEL_OBJECTS})
tessaline_sim_objects(tessaline_sim)

add_executable(tessaline ${CMAKE_SOURCE_DIR}/sim/host_main.cpp)
target_link_libraries(tessaline PRIVATE tessaline_product tessaline_sim)
set_target_properties(tessaline PROPERTIES ENABLE_EXPORTS ON)

add_executable(tessaline-sim ${CMAKE_SOURCE_DIR}/sim/sim_cli.cpp)
target_link_libraries(tessaline-sim PRIVATE tessaline_sim)

enable_testing()
# The tree's layout (.clang-format): a C or C++ file that drifts fails the
# test command, naming the file.
add_test(NAME format COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format)
include(GoogleTest)
# What tests share (tests/support): temporary directories, benches, the
# simulated firmware with the OS layer started in the test's process, running
# the host binaries as processes, reading a VPD image. Linked into every test
# binary; it is not a test binary itself.
file(GLOB TESSALINE_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(tessaline_test_support STATIC ${TESSALINE_TEST_SUPPORT_SOURCES})
target_link_libraries(tessaline_test_support PUBLIC tessaline_product tessaline_sim GTest::gtest)
target_compile_definitions(tessaline_test_support PRIVATE TESSALINE_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_compile_options(tessaline_test_support PRIVATE ${TESSALINE_WARNINGS} ${TESSALINE_TEST_COMPILE_OPTIONS})

# A test folder includes only tests/support/ and its own files; the build
# refuses another folder's header before the folder's binary compiles.
function(tessaline_test_include_rule target dir)
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(stamp ${CMAKE_BINARY_DIR}/include_rule/${target}.stamp)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/tests/include_rule.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/tests/include_rule.cmake
    COMMENT "Checking the includes of ${folder}" VERBATIM)
  add_custom_target(${target}_include_rule DEPENDS ${stamp})
  add_dependencies(${target} ${target}_include_rule)
endfunction()
tessaline_test_include_rule(tessaline_test_support ${CMAKE_SOURCE_DIR}/tests/support)

# One test binary per folder under tests/ (tests/uefi is the boot test and has
# its own CMakeLists.txt; tests/fuzz is built by scripts/fuzz).
file(GLOB TESSALINE_TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir ${TESSALINE_TEST_DIRS})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(area ${dir} NAME)
  if(area STREQUAL "support")
    continue()
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    continue()
  endif()
  file(GLOB area_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT area_sources)
    continue()
  endif()
  add_executable(tests_${area} ${area_sources})
  tessaline_test_include_rule(tests_${area} ${dir})
  # A test source's own lines are cheap; the test framework's, the JSON
  # library's and the simulator's headers it includes are not. Compiled a
  # dozen to a unit, a folder's tests cost about half the CPU they cost one
  # by one, which keeps the test command inside a small CI machine's budget.
  # As in sim/, names in a test file's anonymous namespace must therefore be
  # unique within its folder (a clash shows as "redefinition of" or as an
  # ambiguous call): name them for the file's concern.
  set_target_properties(tests_${area} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  target_compile_options(tests_${area} PRIVATE ${TESSALINE_TEST_COMPILE_OPTIONS})
  target_link_libraries(tests_${area} PRIVATE tessaline_product tessaline_sim tessaline_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(tests_${area} PRIVATE
    TESSALINE_BINARY_DIR="${CMAKE_BINARY_DIR}" TESSALINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # One CTest entry per binary: a test binary starts once and runs all its
  # cases, which keeps the sanitizer start-up cost out of every single case.
  # The end-to-end binary runs the tool as a process per case and outlasts
  # all the others together: it is split into shards that ctest spreads over
  # the cores (GoogleTest's own sharding, so every case runs exactly once).
  if(area STREQUAL "e2e")
    set(shards 8)
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${area}_${index} COMMAND tests_${area} --gtest_brief=1)
      set_tests_properties(${area}_${index} PROPERTIES LABELS ${area} TIMEOUT 2400
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
    continue()
  endif()
  add_test(NAME ${area} COMMAND tests_${area} --gtest_brief=1)
  set_tests_properties(${area} PROPERTIES LABELS ${area} TIMEOUT 900)
endforeach()
