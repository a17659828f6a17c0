# Packages: archives, manifests, signatures, the solution's launcher and the
# library registration routine. Shared by the engine and the solution.
add_library(orn_packages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/package_archive.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_manifest.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/package_signature.cc)
target_link_libraries(orn_packages PUBLIC orn_platform PRIVATE PkgConfig::LIBARCHIVE OpenSSL::Crypto)

orn_add_test(packages_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_archive_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_manifest_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/package_signature_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tests/packages/test_archives.cc
  LIBS orn_packages PkgConfig::LIBARCHIVE)
