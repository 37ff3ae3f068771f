# Refuses a call that runs up a layer: an object of one layer that references
# a symbol defined by a layer it may not call (a layer above it, or a sibling
# module). Called before the product archive is made, with
#   -DNM=<nm>
#   -DOBJECTS_<layer>=<objects separated by @>   for every layer
#   -DRULES=<layer>:<callable layer>,...@...      what each layer may call
#   -DUPCALLS=<layer>[/<object>]:<regex>@...     the calls up made by design,
#                                                 as demangled names
#   -DHOLDS=<layer>:<callee>,...=<view>@...       layers that may call only
#                                                 the names the view's headers
#                                                 declare of those callees
# (see cmake/layers.cmake). For each held layer the names it may call are
# written, one a line, to <view>.symbols beside the view.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "@" ";" rules "${RULES}")
string(REPLACE "@" ";" upcalls "${UPCALLS}")
string(REPLACE "@" ";" holds "${HOLDS}")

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

# The names a view's headers declare, kept as public_<layer>_<name>: a name
# followed by its parenthesis (a function declared, or called by a macro or an
# inline function), and every name of an extern declaration (an object). The
# headers are read at every check, so a function added to one is public at
# once.
set(held_layers "")
foreach(hold ${holds})
  string(REGEX MATCH "^([^:]+):([^=]+)=(.*)$" _ "${hold}")
  set(layer ${CMAKE_MATCH_1})
  string(REPLACE "," ";" held_${layer} "${CMAKE_MATCH_2}")
  set(view_${layer} "${CMAKE_MATCH_3}")
  list(APPEND held_layers ${layer})
  file(GLOB_RECURSE headers LIST_DIRECTORIES false "${view_${layer}}/*.h")
  if(NOT headers)
    message(FATAL_ERROR "layer check: no headers in ${view_${layer}}")
  endif()
  set(names "")
  foreach(header ${headers})
    file(READ ${header} text)
    # A statement's end becomes ` (a semicolon would split the text as a
    # list), and brackets go (an unmatched one would join list items).
    string(REPLACE ";" "`" text "${text}")
    string(REPLACE "[" " " text "${text}")
    string(REPLACE "]" " " text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\(" calls "${text}")
    foreach(call ${calls})
      string(REGEX REPLACE "[ \t\r\n]*\\($" "" name "${call}")
      list(APPEND names ${name})
    endforeach()
    string(REGEX MATCHALL "extern[^`{}()]*`" externs "${text}")
    foreach(declaration ${externs})
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${declaration}")
      list(APPEND names ${words})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  foreach(name ${names})
    set(public_${layer}_${name} TRUE)
  endforeach()
endforeach()

# The plain name of a demangled symbol: no argument list, no scope.
function(plain_name symbol out)
  string(REGEX REPLACE "\\(.*$" "" name "${symbol}")
  string(REGEX REPLACE "^.*::" "" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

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
      list(APPEND defined_${layer} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()

# The list each held layer is held to: the names its view declares that the
# callees define.
foreach(layer ${held_layers})
  set(allowed_names "")
  foreach(callee ${held_${layer}})
    foreach(symbol IN LISTS defined_${callee})
      plain_name("${symbol}" name)
      if(public_${layer}_${name})
        list(APPEND allowed_names ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES allowed_names)
  list(SORT allowed_names)
  list(JOIN allowed_names "\n" text)
  file(WRITE "${view_${layer}}.symbols" "${text}\n")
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
    if(other STREQUAL layer)
      continue()
    endif()
    if(other IN_LIST callable_${layer})
      if(NOT other IN_LIST held_${layer})
        continue()
      endif()
      plain_name("${symbol}" name)
      if(public_${layer}_${name})
        continue()
      endif()
      get_filename_component(stem "${object}" NAME)
      string(REGEX REPLACE "\\.(cpp|c)\\.o(bj)?$" "" stem "${stem}")
      list(APPEND refused "${stem} (${layer}) calls ${symbol} of ${other}, which no header of ${view_${layer}} declares")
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
  message(FATAL_ERROR "Calls that run up a layer, into a sibling module or past a public view:\n  ${text}")
endif()
