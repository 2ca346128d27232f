# Where cmake --install puts the programs, their documents and the driver
# disk, and the Debian package of the same tree (cpack -G DEB in a build
# directory).
#
# The programs go on the PATH under names of their own, driverdisk-install and
# driverdisk-mousetest, so that the installer never shadows the system's
# install(1). The disk (the floppy image and its files) goes to
# share/driverdisk when the DOS build is there to make it from
# (DRIVERDISK_DOS_BIN_DIR). The manual page is named after the pair; the
# user's README, the copyright and the change log go with the documentation.
set(DRIVERDISK_DOS_BIN_DIR "${PROJECT_SOURCE_DIR}/build/dos/bin" CACHE PATH
    "Where the dos preset puts INSTALL.EXE, MOUSETST.EXE and TALVORN.COM")
install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION ${driverdisk_bindir})
install(PROGRAMS $<TARGET_FILE:mousetest> RENAME driverdisk-mousetest
        DESTINATION ${driverdisk_bindir})
# Stripped as Debian strips: the symbols and the compiler's .comment notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program driverdisk-install driverdisk-mousetest)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                              --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${driverdisk_bindir}/\${program}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"strip failed on \${program}\")
      endif()
    endforeach()
  endif()")

# The driver disk, made from the DOS build by the scripts that make the
# release's image: the same image, and its files as they stand on it.
set(disk_programs INSTALL.EXE MOUSETST.EXE TALVORN.COM)
list(TRANSFORM disk_programs PREPEND "${DRIVERDISK_DOS_BIN_DIR}/" OUTPUT_VARIABLE disk_inputs)
set(disk_found ON)
foreach(program IN LISTS disk_inputs)
  if(NOT EXISTS "${program}")
    set(disk_found OFF)
  endif()
endforeach()
if(disk_found)
  set(disk_image ${PROJECT_BINARY_DIR}/disk/talvorn.img)
  add_custom_command(
    OUTPUT ${disk_image} ${PROJECT_BINARY_DIR}/disk/files/INSTALL.INF
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/disk/files
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-floppy.sh --tree ${PROJECT_BINARY_DIR}/disk/files
            ${disk_image} ${DRIVERDISK_DOS_BIN_DIR}
    DEPENDS ${disk_inputs} ${PROJECT_SOURCE_DIR}/scripts/make-floppy.sh
            ${PROJECT_SOURCE_DIR}/scripts/driver-disk-files.sh ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Laying out the driver disk from ${DRIVERDISK_DOS_BIN_DIR}"
    VERBATIM)
  add_custom_target(driver_disk ALL DEPENDS ${disk_image})
  install(FILES ${disk_image} DESTINATION ${driverdisk_datadir})
  install(DIRECTORY ${PROJECT_BINARY_DIR}/disk/files/ DESTINATION ${driverdisk_datadir}/disk
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
else()
  message(STATUS "No DOS build in ${DRIVERDISK_DOS_BIN_DIR}: the install carries no driver disk")
endif()

# The page names the prefix of the install, not of the configuration.
configure_file(cmake/InstallManPage.cmake.in install-man-page.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/install-man-page.cmake)
configure_file(doc/changelog.in doc/changelog @ONLY)
install(FILES doc/user-readme.md RENAME README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME driverdisk)
set(CPACK_PACKAGE_VENDOR "The driverdisk developers")
set(CPACK_PACKAGE_CONTACT "${DRIVERDISK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pointing device driver disk for DOS, and its programs for a Linux terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "The driver disk of the TALVORN pointing device: a 1.44 MB DOS floppy image
with its installer, its resident mouse driver and its test program, for DOS
emulators such as dosbox and for real PCs, and its files beside it.
.
The installer and the test program also run in a Linux terminal, on a DOS PC
made of host directories, as driverdisk-install and driverdisk-mousetest.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The speaker's sound library is loaded at run time, when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
# Debian keeps manual pages and documents compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressDocuments.cmake)
include(CPack)
