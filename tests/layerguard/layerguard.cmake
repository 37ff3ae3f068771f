# Runs the build's guards over fixtures and expects each refusal by its line:
#   cmake -DCXX=<compiler> -DNM=<nm> -DSOURCE_DIR=<project root>
#         -DTOOL_INCLUDES=<the tool layer's include directories, @-separated>
#         -DWORK=<scratch directory> -P layerguard.cmake
cmake_minimum_required(VERSION 3.25)
set(fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# Each expected line must be among what the guard said, and every line of
# `pattern` it said must be expected: nothing is refused on the side.
function(expect_lines what output pattern)
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" said "${output}")
  set(missing "")
  foreach(line ${ARGN})
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
      string(APPEND missing "\n  missing: ${line}")
    endif()
  endforeach()
  foreach(line IN LISTS said)
    if(NOT line MATCHES "${pattern}")
      continue()
    endif()
    string(STRIP "${line}" stripped)
    set(expected FALSE)
    # A compiler puts the source's place before its line.
    foreach(want ${ARGN})
      string(STRIP "${want}" want)
      string(LENGTH "${stripped}" length)
      string(LENGTH "${want}" wanted)
      if(length GREATER_EQUAL wanted)
        math(EXPR from "${length} - ${wanted}")
        string(SUBSTRING "${stripped}" ${from} -1 tail)
        if(tail STREQUAL want)
          set(expected TRUE)
        endif()
      endif()
    endforeach()
    if(NOT expected)
      string(APPEND missing "\n  not expected: ${stripped}")
    endif()
  endforeach()
  if(missing)
    set(failures "${failures}\n${what}:${missing}\nthe guard said:\n${output}" PARENT_SCOPE)
  endif()
endfunction()

# A guard's run: with no lines expected it must pass; else it must fail
# saying exactly those lines (of the ones that match `pattern`).
function(expect_refusals what result output pattern)
  if(ARGN STREQUAL "" AND NOT result EQUAL 0)
    set(failures "${failures}\n${what}: refused what it must let through\n${output}" PARENT_SCOPE)
    return()
  endif()
  if(ARGN STREQUAL "")
    return()
  endif()
  if(result EQUAL 0)
    set(failures "${failures}\n${what}: let through what it must refuse\n${output}" PARENT_SCOPE)
    return()
  endif()
  expect_lines("${what}" "${output}" "${pattern}" ${ARGN})
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The objects, named as the build names them (<file>.cpp.o).
foreach(name base core core_up module_a module_b tool tool_clean)
  execute_process(COMMAND ${CXX} -std=c++20 -c ${fixtures}/${name}.cpp -o ${WORK}/${name}.cpp.o
                  RESULT_VARIABLE result ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot compile the fixture ${name}.cpp:\n${output}")
  endif()
endforeach()
file(COPY ${fixtures}/view DESTINATION ${WORK})
set(view ${WORK}/view)

# The call check, as the build runs it: layers bottom first, the tool held
# to its view of the core.
function(run_layer_check out_result out_output)
  cmake_parse_arguments(PARSE_ARGV 2 check "" "RULES;UPCALLS" "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DNM=${NM} "-DRULES=${check_RULES}" "-DUPCALLS=${check_UPCALLS}" "-DHOLDS=tool:core=${view}"
            ${check_UNPARSED_ARGUMENTS} -P ${SOURCE_DIR}/cmake/layer-check.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

run_layer_check(result output
  RULES "base:@core:base@module_a:base,core@module_b:base,core@tool:base,core"
  -DOBJECTS_base=${WORK}/base.cpp.o
  -DOBJECTS_core=${WORK}/core.cpp.o@${WORK}/core_up.cpp.o
  -DOBJECTS_module_a=${WORK}/module_a.cpp.o
  -DOBJECTS_module_b=${WORK}/module_b.cpp.o
  -DOBJECTS_tool=${WORK}/tool.cpp.o)
expect_refusals("call check, refused fixtures" "${result}" "${output}" " calls "
  "Calls that run up a layer, into a sibling module or past a public view:"
  "  core_up (core) calls ToolMain() of tool"
  "  module_a (module_a) calls ModuleBThing() of module_b"
  "  tool (tool) calls CorePrivate() of core, which no header of ${view} declares")
file(STRINGS ${view}.symbols public)
if(NOT public STREQUAL "CoreApi")
  string(APPEND failures "\ncall check: the tool's view holds \"${public}\", expected CoreApi alone")
endif()

# The same layers without the refused calls, and the call up allowed by
# design for the object that makes it: nothing is refused.
run_layer_check(result output
  RULES "base:@core:base@module_b:base,core@tool:base,core"
  UPCALLS "core/core_up:^ToolMain\\("
  -DOBJECTS_base=${WORK}/base.cpp.o
  -DOBJECTS_core=${WORK}/core.cpp.o@${WORK}/core_up.cpp.o
  -DOBJECTS_module_b=${WORK}/module_b.cpp.o
  -DOBJECTS_tool=${WORK}/tool_clean.cpp.o)
expect_refusals("call check, clean fixtures" "${result}" "${output}" "")

# The tool's includes: its view holds neither the UEFI definitions nor the OS
# layer's own headers, but holds the public API and the status vocabulary.
string(REPLACE "@" ";" tool_includes "${TOOL_INCLUDES}")
set(include_flags "")
foreach(dir ${tool_includes})
  list(APPEND include_flags "-I${dir}")
endforeach()
foreach(row "tool_firmware:uefi/efi.h" "tool_os:src/efi2/efios_i.h" "tool_status:")
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 header)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${include_flags} ${fixtures}/${name}.cpp
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(refusal "")
  if(NOT header STREQUAL "")
    set(refusal "fatal error: ${header}: No such file or directory")
  endif()
  expect_refusals("tool include, ${name}" "${result}" "${output}" "No such file|file not found" ${refusal})
endforeach()

# The test folders' include rule, over a folder that takes another folder's
# files and one that keeps to its own and to tests/support.
foreach(area borrower keeper)
  file(COPY ${fixtures}/${area} DESTINATION ${WORK}/tests)
  execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${WORK}/tests/${area} -DSTAMP=${WORK}/${area}.stamp
                          -P ${SOURCE_DIR}/tests/include_rule.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(refusals "")
  if(area STREQUAL "borrower")
    set(refusals "  tests/borrower/borrow.cpp: #include \"tests/e2e/family.h\""
                 "  tests/borrower/borrow.cpp: #include \"../sim/sim_test_util.h\"")
  endif()
  expect_refusals("include rule, ${area}" "${result}" "${output}" "#include" ${refusals})
endforeach()

if(failures)
  message(FATAL_ERROR "A guard let through what it must refuse, or refused what it must let through:${failures}")
endif()
message(STATUS "every guard refused what it must, and only that")
