# A test folder includes what tests share (tests/support/) and its own files,
# never another folder's: what two folders need belongs in tests/support/.
# Run by the build before a folder's test binary compiles:
#   cmake -DDIR=<tests/area> -DSTAMP=<file> -P include_rule.cmake
get_filename_component(area ${DIR} NAME)
file(GLOB sources ${DIR}/*.cpp ${DIR}/*.h)
set(refused "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(tests/|\\.\\./)")
  foreach(line ${lines})
    # A path up and out of the folder counts as another folder's.
    set(folder "..")
    if(line MATCHES "\"tests/([^/\"]+)/")
      set(folder ${CMAKE_MATCH_1})
    endif()
    if(NOT folder STREQUAL "support" AND NOT folder STREQUAL area)
      get_filename_component(name ${source} NAME)
      string(STRIP "${line}" line)
      string(APPEND refused "\n  tests/${area}/${name}: ${line}")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "tests/${area} includes another test folder's files "
                      "(what folders share goes in tests/support/):${refused}")
endif()
file(TOUCH ${STAMP})
