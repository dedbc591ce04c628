# "uninstall" removes what "install" wrote: the files its manifests list, and
# the directories it had to create, once they are empty again. The Debian
# packages are built from debian/ (dpkg-buildpackage), not from here.
#
# Included before any other install rule: the directories that an install
# creates are recorded by its first step, while they are still missing.

set(icv_created_dirs_record "${CMAKE_BINARY_DIR}/install_created_dirs.txt")
install(SCRIPT "${CMAKE_BINARY_DIR}/record_install_dirs.cmake" ALL_COMPONENTS)

# Written once every install directory is known (the end of the top-level
# configure): each destination of an install rule of this project.
function(icv_write_install_dir_recorder)
  set(dirs
    "${CMAKE_INSTALL_BINDIR}"
    "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    "${CMAKE_INSTALL_LIBDIR}/cmake/icv"
    "${CMAKE_INSTALL_INCLUDEDIR}/icv/host"
    "${CMAKE_INSTALL_INCLUDEDIR}/icv/generic_iconv"
    "${CMAKE_INSTALL_MANDIR}/man1"
    "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    "${ICV_MODULE_INSTALL_DIR}"
    "${ICV_GCONV_INSTALL_DIR}/gconv-modules.d")
  # The transliteration library's directory, when it is outside the prefix,
  # is only written by an install of its own component.
  if(ICV_TRANSLIT_INSTALL_DIR)
    set(translit_dir "${ICV_TRANSLIT_INSTALL_DIR}")
  else()
    cmake_path(GET ICV_TRANSLIT_PATH PARENT_PATH translit_dir)
  endif()
  set(ICV_INSTALL_DESTINATIONS "${dirs}")
  set(ICV_TRANSLIT_DESTINATION "${translit_dir}")
  set(ICV_CREATED_DIRS_RECORD "${icv_created_dirs_record}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/record_install_dirs.cmake.in"
                 "${CMAKE_BINARY_DIR}/record_install_dirs.cmake" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL icv_write_install_dir_recorder)

configure_file("${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in"
               "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake" @ONLY)
add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_BINARY_DIR}/cmake_uninstall.cmake"
  COMMENT "Removing the files installed from this build")
