# Refuses objects of the firmware image that carry global constructors or
# destructors: the image has no start-up code that would run them, so such an
# object would silently stay unconstructed. Called before the link with
# -DOBJDUMP=... -DOBJECTS=<list> -DSOURCE_DIR=...
execute_process(COMMAND ${OBJDUMP} -h ${OBJECTS} OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on the firmware image's objects")
endif()
string(REPLACE "\n" ";" lines "${sections}")
set(current "")
set(offenders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.*\\.o(bj)?):[ \t]+file format")
    set(current "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ +[0-9]+ +(\\.init_array|\\.fini_array|\\.ctors|\\.dtors)[.0-9]*[ \t]")
    string(REGEX REPLACE ".*/tessaline_efi_objects\\.dir/" "" shown "${current}")
    list(APPEND offenders "${shown} (${CMAKE_MATCH_1})")
  endif()
endforeach()
if(offenders)
  list(REMOVE_DUPLICATES offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Global objects with run-time constructors or destructors (use constexpr/constinit):\n  ${text}")
endif()
