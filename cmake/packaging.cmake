# "uninstall" removes what "install" wrote; CPack builds a Debian package of
# everything a plain install puts under the prefix.

configure_file("${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in"
               "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake" @ONLY)
add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake"
  COMMENT "Removing the files installed from this build")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "icvconv")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "icvconv maintainers <icvconv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "UTF-8 to Big5 conversion modules, the icvconv command and the transliteration library")
set(CPACK_PACKAGE_DESCRIPTION
    "Character-set conversion modules between UTF-8 and Big5, CP950 and Big5-HKSCS,\nthe icvconv command-line converter, the cjkv_translit transliteration\nlibrary, and the host library with its headers.")
# The modules carry the transliteration library's absolute path as configured:
# the package installs under the same prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
find_program(ICV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ICV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
