# Fails naming every #include "..." that runs against the module order of
# cmake/module_order.cmake. Run as
#   cmake -DORN_SOURCE_DIR=<source tree> -P cmake/check_module_order.cmake
# Includes that name a file of the tree outside every module of the order
# fail too (a new folder must take its place in the order); system and
# library headers (<...>) are not checked.
cmake_minimum_required(VERSION 3.25)
include(${ORN_SOURCE_DIR}/cmake/module_order.cmake)

# The module a path below the source tree belongs to (the longest module
# folder it lies in), and that module's place in the order; "" and -1 for
# paths outside every module.
function(orn_module_of path out_module out_rank)
  set(best "")
  set(best_rank -1)
  set(rank 0)
  foreach(module IN LISTS ORN_MODULE_ORDER)
    string(FIND "${path}/" "${module}/" position)
    string(LENGTH "${module}" length)
    string(LENGTH "${best}" best_length)
    if(position EQUAL 0 AND length GREATER best_length)
      set(best "${module}")
      set(best_rank ${rank})
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out_module} "${best}" PARENT_SCOPE)
  set(${out_rank} ${best_rank} PARENT_SCOPE)
endfunction()

set(offences "")
foreach(module IN LISTS ORN_MODULE_ORDER)
  file(GLOB_RECURSE sources RELATIVE ${ORN_SOURCE_DIR} LIST_DIRECTORIES false
    ${ORN_SOURCE_DIR}/${module}/*.h ${ORN_SOURCE_DIR}/${module}/*.cc)
  foreach(source IN LISTS sources)
    if(source MATCHES "/node_modules/")
      continue()
    endif()
    orn_module_of("${source}" owner owner_rank)
    if(NOT owner STREQUAL module)
      continue()  # a folder of a later, longer module path: checked there
    endif()
    file(STRINGS ${ORN_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      orn_module_of("${header}" used used_rank)
      if(used_rank GREATER owner_rank)
        string(APPEND offences "  ${source}: #include \"${header}\" (${owner} comes before ${used})\n")
      elseif(used_rank EQUAL -1 AND EXISTS ${ORN_SOURCE_DIR}/${header})
        string(APPEND offences "  ${source}: #include \"${header}\" (a folder missing from the order)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "Includes against the module order (cmake/module_order.cmake):\n${offences}"
    "A module includes only its own headers and those of the modules listed before it.")
endif()
