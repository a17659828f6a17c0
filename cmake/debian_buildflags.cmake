# With ORN_DEBIAN_BUILDFLAGS on (the release preset), everything is compiled
# and linked with the flags Debian builds its packages with, hardening
# included: what dpkg-buildflags answers with every hardening feature on
# (fortify, stack protector, PIE, full RELRO with immediate binding).
option(ORN_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags (hardening=+all)" OFF)
if(NOT ORN_DEBIAN_BUILDFLAGS)
  return()
endif()

find_program(ORN_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(orn_debian_flags name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${ORN_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

orn_debian_flags(CPPFLAGS cppflags)
orn_debian_flags(CFLAGS cflags)
orn_debian_flags(CXXFLAGS cxxflags)
orn_debian_flags(LDFLAGS ldflags)
string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ldflags}")
endforeach()
# Programs are position-independent executables (CMAKE_POSITION_INDEPENDENT_CODE
# adds -pie at link time once the toolchain is known to support it).
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Debian build flags: ${cppflags} ${cxxflags} | ${ldflags}")
