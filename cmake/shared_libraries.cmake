# Shared libraries of the system and how they are found.
#
# The platform library (orn_platform) is one shared library that every
# program and component library links, so that each process-wide object
# (named events, registry stores, the idle-time source, the loaded libraries)
# exists once per process. It exports its whole interface.
#
# Everything else is compiled with hidden visibility: a component library
# exports only its entry points, marked ORN_EXPORT (platform/export.h). Its
# version script keeps the template code it instantiates from the standard
# library (which asks for default visibility) inside it too, and it is
# linked with --no-undefined so that a missing dependency fails the build
# instead of the load.

set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Programs and libraries find the shared libraries of the build through a
# RUNPATH relative to their own file: "$ORIGIN" beside the programs in bin/,
# "$ORIGIN/../bin" for the tests. An installed layout sets its own
# (CMAKE_INSTALL_RPATH) here.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
add_link_options(LINKER:--enable-new-dtags)

# The entries every component library exports (platform/components.h).
set(ORN_COMPONENT_ENTRY_POINTS DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer)

# orn_add_component_library(NAME SOURCES sources... [LIBS libs...] [EXPORTS entries...])
# A shared library that programs load at run time, beside the programs. It
# links the platform library and LIBS (static libraries are linked into it,
# hidden) and exports exactly EXPORTS (by default the four component
# entries), which its version script enforces and the test
# component_exports_NAME checks.
function(orn_add_component_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${ORN_COMPONENT_ENTRY_POINTS})
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orn_platform)
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  list(JOIN ARG_EXPORTS "; " globals)
  file(CONFIGURE OUTPUT ${version_script} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  target_link_options(${name} PRIVATE LINKER:--no-undefined LINKER:--version-script=${version_script})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${version_script})
  set_target_properties(${name} PROPERTIES ORN_EXPORTS "${ARG_EXPORTS}")
  set_property(GLOBAL APPEND PROPERTY ORN_COMPONENT_LIBRARIES ${name})
endfunction()

# One test per component library declared so far: its dynamic symbol table
# defines exactly its declared entries. Called once, after every module.
function(orn_add_component_exports_test)
  if(NOT ORN_BUILD_TESTS)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY ORN_COMPONENT_LIBRARIES)
  foreach(library ${libraries})
    add_test(NAME component_exports_${library}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}>
        "-DEXPECTED=$<TARGET_PROPERTY:${library},ORN_EXPORTS>"
        -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)
  endforeach()
endfunction()
