# The product's layers, one target each, for both builds. Calls go downward
# only:
#
#   vpdtool/            the tool: the NAL's public API only
#   src/cudl/           the CUDL, the adapter list the tool opens adapters by
#   adapters/moduleN/   one family module each; never another module
#   src/                the NAL core, with its flash (src/flash/) and
#                       external-PHY (src/extphy/) helpers
#   src/efi2/           the OS layer, the only place that calls the firmware
#   uefi/               our UEFI definitions (and, in the firmware image, the
#                       application entry and C library of uefi/crt/)
#
# beneath all of them the status vocabulary (src/base/: naltypes.h,
# nalstatus.h and the status texts of strings.cpp). The folder a file sits in
# is the layer it belongs to.
#
# Includes are spelled from the project root ("src/device_i.h"). A layer does
# not get the project root as include directory: it gets a view, a tree under
# the build directory holding links to exactly the headers it may include, so
# that an include that runs up a layer is not found. A layer's view is its own
# headers plus the public view of every layer it links.
#
# Calls are held the same way after compilation: cmake/layer-check.cmake
# refuses an object that references a symbol defined by a layer it may not
# call, and holds the layers that may call only a public part of a layer
# beneath them to the names that part's headers declare (see
# tessaline_check_layers below).
#
# The objects of all layers still go into one archive (tessaline_product or
# tessaline_product_efi), so the link is the same as for one library. The
# caller sets TESSALINE_LAYER_SUFFIX ("" or "_efi") and
# TESSALINE_LAYER_SETUP, a function that gives a target its build's flags.

set(TESSALINE_VIEW_ROOT ${CMAKE_BINARY_DIR}/layers)

# tessaline_layer_view(<view> <glob>... [EXCEPT <header>...]): a tree of
# links under ${TESSALINE_VIEW_ROOT}/<view> to the headers the globs
# (relative to the project root) match, but for the headers after EXCEPT.
# Made afresh at every configure; the globs are re-evaluated when a header is
# added or removed.
function(tessaline_layer_view view)
  cmake_parse_arguments(PARSE_ARGV 1 view "" "" "EXCEPT")
  set(root ${TESSALINE_VIEW_ROOT}/${view})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(pattern ${view_UNPARSED_ARGUMENTS})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${pattern})
    if(view_EXCEPT)
      list(REMOVE_ITEM headers ${view_EXCEPT})
    endif()
    foreach(header ${headers})
      get_filename_component(folder ${root}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
  endforeach()
endfunction()

# The views.
tessaline_layer_view(base src/base/naltypes.h src/base/nalstatus.h)
# The UEFI definitions and the two uefi/crt headers the OS layer calls
# through: the application's start and the time-stamp counter.
tessaline_layer_view(uefi uefi/*.h uefi/proto/*.h uefi/crt/application.h uefi/crt/timestamp.h)
tessaline_layer_view(crt uefi/crt/*.h)
# The OS layer as the NAL sees it (nalos.h, which includes its public part),
# and the layer's own state (efios_i.h: the system table among it).
tessaline_layer_view(os src/efi2/nalos.h src/efi2/nalosapi.h)
tessaline_layer_view(os_private src/efi2/*.h)
tessaline_layer_view(core src/*.h src/flash/*.h src/extphy/*.h)
# The CUDL's public part, and its own steps (cudlapi_i.h) for it alone.
tessaline_layer_view(cudl src/cudl/cudlapi.h)
tessaline_layer_view(cudl_private src/cudl/cudlapi.h src/cudl/cudlapi_i.h)
# The public API: the device API, the CUDL, what the registry tells about a
# function before it is opened, and the OS layer's public part. Not the
# adapter record (src/adapter_i.h) and its slot table (src/device_slots.h),
# nor the registry's, the core's and the OS layer's own headers. A function
# these headers declare is public; the call check holds the tool to them.
tessaline_layer_view(api src/device_i.h src/device_*.h src/cudl/cudlapi.h src/nalmodule.h src/efi2/nalosapi.h
  EXCEPT src/device_slots.h)
tessaline_layer_view(tool vpdtool/*.h)

# tessaline_layer(<name> VIEW <private view> SOURCES <files> LINKS <layers>)
# An object library of the layer's sources whose include directories are its
# own view and, through LINKS, the public views of the layers beneath it.
function(tessaline_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "VIEW;PUBLIC_VIEW" "SOURCES;LINKS")
  add_library(${name}${TESSALINE_LAYER_SUFFIX} OBJECT ${layer_SOURCES})
  if(layer_VIEW)
    target_include_directories(${name}${TESSALINE_LAYER_SUFFIX} PRIVATE ${TESSALINE_VIEW_ROOT}/${layer_VIEW})
  endif()
  if(layer_PUBLIC_VIEW)
    target_include_directories(${name}${TESSALINE_LAYER_SUFFIX} PUBLIC ${TESSALINE_VIEW_ROOT}/${layer_PUBLIC_VIEW})
  endif()
  foreach(link ${layer_LINKS})
    target_link_libraries(${name}${TESSALINE_LAYER_SUFFIX} PUBLIC ${link}${TESSALINE_LAYER_SUFFIX})
  endforeach()
  cmake_language(CALL ${TESSALINE_LAYER_SETUP} ${name}${TESSALINE_LAYER_SUFFIX})
endfunction()

file(GLOB TESSALINE_BASE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/base/*.cpp)
file(GLOB TESSALINE_OS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/efi2/*.cpp)
file(GLOB TESSALINE_CUDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/cudl/*.cpp)
file(GLOB TESSALINE_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/flash/*.cpp
  ${CMAKE_SOURCE_DIR}/src/extphy/*.cpp)
file(GLOB TESSALINE_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/vpdtool/*.cpp)
file(GLOB TESSALINE_MODULE_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/adapters/module*)

# The UEFI definitions are headers only.
add_library(nal_uefi${TESSALINE_LAYER_SUFFIX} INTERFACE)
target_include_directories(nal_uefi${TESSALINE_LAYER_SUFFIX} INTERFACE ${TESSALINE_VIEW_ROOT}/uefi)

tessaline_layer(nal_base PUBLIC_VIEW base SOURCES ${TESSALINE_BASE_SOURCES})
tessaline_layer(nal_os VIEW os_private PUBLIC_VIEW os SOURCES ${TESSALINE_OS_SOURCES} LINKS nal_base nal_uefi)
tessaline_layer(nal_core PUBLIC_VIEW core SOURCES ${TESSALINE_CORE_SOURCES} LINKS nal_os)
tessaline_layer(nal_cudl VIEW cudl_private PUBLIC_VIEW cudl SOURCES ${TESSALINE_CUDL_SOURCES} LINKS nal_core)
# The tool sees the public API and the status vocabulary, and neither the
# UEFI definitions nor the OS layer's nalos.h.
add_library(nal_api${TESSALINE_LAYER_SUFFIX} INTERFACE)
target_include_directories(nal_api${TESSALINE_LAYER_SUFFIX} INTERFACE ${TESSALINE_VIEW_ROOT}/api)
target_link_libraries(nal_api${TESSALINE_LAYER_SUFFIX} INTERFACE nal_base${TESSALINE_LAYER_SUFFIX})
tessaline_layer(tessaline_tool VIEW tool SOURCES ${TESSALINE_TOOL_SOURCES} LINKS nal_api)

# Layers for the call check, bottom first: name, objects' target, and the
# layers whose symbols it may reference.
set(TESSALINE_LAYER_OBJECTS nal_base${TESSALINE_LAYER_SUFFIX} nal_os${TESSALINE_LAYER_SUFFIX}
  nal_core${TESSALINE_LAYER_SUFFIX} nal_cudl${TESSALINE_LAYER_SUFFIX})
set(TESSALINE_LAYER_RULES
  "nal_base:"
  "nal_os:nal_base"
  "nal_core:nal_base,nal_os"
  "nal_cudl:nal_base,nal_os,nal_core"
  "tessaline_tool:nal_base,nal_os,nal_core,nal_cudl")
# Layers that may call only what a view's headers declare of the layers
# named: the tool the public API, every other layer the OS layer's nalos.h
# (so that the OS layer's own state, the system table among it, stays
# inside it).
set(TESSALINE_LAYER_HOLDS
  "tessaline_tool:nal_os,nal_core,nal_cudl=${TESSALINE_VIEW_ROOT}/api"
  "nal_core:nal_os=${TESSALINE_VIEW_ROOT}/os"
  "nal_cudl:nal_os=${TESSALINE_VIEW_ROOT}/os")
foreach(dir ${TESSALINE_MODULE_DIRS})
  get_filename_component(module ${dir} NAME)
  tessaline_layer_view(${module} adapters/${module}/*.h)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  tessaline_layer(nal_${module} VIEW ${module} SOURCES ${sources} LINKS nal_core)
  list(APPEND TESSALINE_LAYER_OBJECTS nal_${module}${TESSALINE_LAYER_SUFFIX})
  list(APPEND TESSALINE_LAYER_RULES "nal_${module}:nal_base,nal_os,nal_core")
  list(APPEND TESSALINE_LAYER_HOLDS "nal_${module}:nal_os=${TESSALINE_VIEW_ROOT}/os")
endforeach()
list(APPEND TESSALINE_LAYER_OBJECTS tessaline_tool${TESSALINE_LAYER_SUFFIX})

# The calls that go up, each by design:
# - the OS layer's start-up runs the application's main (on the host renamed
#   TessalineToolMain), as a C runtime does;
# - the OS layer reaches the fields of the core's adapter record it owns and
#   has the core forget an earlier start, through the two functions nalos.h
#   declares as provided by the core;
# - the core's registry table (src/module_i.cpp) names each module's
#   operations (_NalModuleN...) and device table: the only way the core
#   reaches a module.
set(TESSALINE_LAYER_UPCALLS
  "nal_os:^(main|TessalineToolMain)(\\(int, char\\*\\*\\))?$"
  "nal_os:^_NalGetAdapterOsFields\\("
  "nal_os:^_NalResetCoreState\\("
  "nal_core/module_i:^NalModule[0-9]DeviceTable$"
  "nal_core/module_i:^_NalModule[0-9][A-Za-z]+\\(")

# tessaline_check_layers(<target> <nm>): before <target> is archived or
# linked, the call check runs over the layers' objects.
function(tessaline_check_layers target nm)
  set(arguments "")
  foreach(layer ${TESSALINE_LAYER_OBJECTS})
    string(REGEX REPLACE "_efi$" "" plain ${layer})
    list(APPEND arguments "-DOBJECTS_${plain}=$<JOIN:$<TARGET_OBJECTS:${layer}>,@>")
  endforeach()
  string(REPLACE ";" "@" rules "${TESSALINE_LAYER_RULES}")
  string(REPLACE ";" "@" upcalls "${TESSALINE_LAYER_UPCALLS}")
  string(REPLACE ";" "@" holds "${TESSALINE_LAYER_HOLDS}")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DNM=${nm} "-DRULES=${rules}" "-DUPCALLS=${upcalls}" "-DHOLDS=${holds}" ${arguments}
            -P ${CMAKE_SOURCE_DIR}/cmake/layer-check.cmake
    VERBATIM)
endfunction()

# All layers' objects as one list, for the archive.
set(TESSALINE_PRODUCT_OBJECTS "")
foreach(layer ${TESSALINE_LAYER_OBJECTS})
  list(APPEND TESSALINE_PRODUCT_OBJECTS $<TARGET_OBJECTS:${layer}>)
endforeach()
