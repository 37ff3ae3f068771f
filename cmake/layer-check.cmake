# Refuses a call that runs up a layer: an object of one layer that references
# a symbol defined by a layer it may not call (a layer above it, or a sibling
# module). Called before the product archive is made, with
#   -DNM=<nm>
#   -DOBJECTS_<layer>=<objects separated by @>   for every layer
#   -DRULES=<layer>:<callable layer>,...@...      what each layer may call
#   -DUPCALLS=<layer>[/<object>]:<regex>@...     the calls up made by design,
#                                                 as demangled names
# (see cmake/layers.cmake).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "@" ";" rules "${RULES}")
string(REPLACE "@" ";" upcalls "${UPCALLS}")

set(layers "")
foreach(rule ${rules})
  string(REGEX MATCH "^([^:]+):(.*)$" _ "${rule}")
  set(layer ${CMAKE_MATCH_1})
  string(REPLACE "," ";" callable_${layer} "${CMAKE_MATCH_2}")
  list(APPEND layers ${layer})
endforeach()
# Every layer must have objects.
foreach(layer ${layers})
  if(NOT DEFINED OBJECTS_${layer})
    message(FATAL_ERROR "layer check: no objects for ${layer}")
  endif()
endforeach()

# The layer that defines each global symbol, kept as owner_<MD5 of the
# demangled name>.
foreach(layer ${layers})
  string(REPLACE "@" ";" objects_${layer} "${OBJECTS_${layer}}")
  execute_process(COMMAND ${NM} -C --defined-only --extern-only ${objects_${layer}}
                  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "layer check: ${NM} failed on the objects of ${layer}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    # "<address> <type> <name>"; weak symbols (inline functions, templates)
    # are defined wherever they are used and name no layer.
    if(line MATCHES "^[0-9a-f]+ [TDRB] (.+)$")
      string(MD5 key "${CMAKE_MATCH_1}")
      set(owner_${key} ${layer})
    endif()
  endforeach()
endforeach()

set(refused "")
foreach(layer ${layers})
  execute_process(COMMAND ${NM} -C --undefined-only ${objects_${layer}} OUTPUT_VARIABLE text
                  RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "layer check: ${NM} failed on the objects of ${layer}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  # With one object nm prints no file name: the layer's only object.
  list(GET objects_${layer} 0 object)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+):$")
      set(object "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT line MATCHES "^ +U (.+)$")
      continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    string(MD5 key "${symbol}")
    if(NOT DEFINED owner_${key})
      continue()
    endif()
    set(other ${owner_${key}})
    if(other STREQUAL layer OR other IN_LIST callable_${layer})
      continue()
    endif()
    get_filename_component(stem "${object}" NAME)
    string(REGEX REPLACE "\\.(cpp|c)\\.o(bj)?$" "" stem "${stem}")
    set(allowed FALSE)
    foreach(upcall ${upcalls})
      string(REGEX MATCH "^([^:/]+)(/([^:]+))?:(.*)$" _ "${upcall}")
      set(from ${CMAKE_MATCH_1})
      set(from_object "${CMAKE_MATCH_3}")
      set(pattern "${CMAKE_MATCH_4}")
      if(from STREQUAL layer AND (from_object STREQUAL "" OR from_object STREQUAL stem) AND symbol MATCHES "${pattern}")
        set(allowed TRUE)
      endif()
    endforeach()
    if(NOT allowed)
      list(APPEND refused "${stem} (${layer}) calls ${symbol} of ${other}")
    endif()
  endforeach()
endforeach()

if(refused)
  list(REMOVE_DUPLICATES refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "Calls that run up a layer (or into a sibling module):\n  ${text}")
endif()
