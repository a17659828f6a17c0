# Packages: archives, manifests, signatures, the solution's launcher and the
# library registration routine. Shared by the engine and the solution.
add_library(orn_packages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/package_archive.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_manifest.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_signature.cc
  ${CMAKE_CURRENT_LIST_DIR}/solution_launcher.cc
  ${CMAKE_CURRENT_LIST_DIR}/dll_registration.cc)
target_link_libraries(orn_packages PUBLIC orn_platform orn_transfer PRIVATE PkgConfig::LIBARCHIVE OpenSSL::Crypto)

orn_add_test(packages_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_archive_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_manifest_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_signature_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/solution_launcher_test.cc
  LIBS orn_packages PkgConfig::LIBARCHIVE)

if(ORN_BUILD_TESTS)
  orn_add_component_library(orn_test_registration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/packages/registration_library.cc
    EXPORTS DllRegisterServer DllUnregisterServer)
  add_dependencies(packages_tests orn_test_registration)
endif()
