# Where cmake --install puts the programs and their documents, and the Debian
# package of the same tree (cpack -G DEB in a build directory).
#
# The programs are driver-disk tools, not general commands: they go under
# libexec so that "install" never shadows the system's install(1). The manual
# page is named after the pair; the README, the copyright and the change log go
# with the documentation. The installer is built as driverdisk-install (see
# install/) and installed under its own name, so it is stripped here as
# install(TARGETS) strips mousetest.
install(PROGRAMS $<TARGET_FILE:install_program> RENAME install DESTINATION ${driverdisk_libexec})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${driverdisk_libexec}/install\")
  endif()")
install(TARGETS mousetest RUNTIME DESTINATION ${driverdisk_libexec})
# The page names the prefix of the install, not of the configuration.
configure_file(cmake/InstallManPage.cmake.in install-man-page.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/install-man-page.cmake)
configure_file(doc/changelog.in doc/changelog @ONLY)
install(FILES README.md doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME driverdisk)
set(CPACK_PACKAGE_VENDOR "The driverdisk developers")
set(CPACK_PACKAGE_CONTACT "${DRIVERDISK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pointing device driver disk programs for a Linux terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "The two DOS text-mode programs of the TALVORN pointing device's driver disk,
rebuilt to run in a Linux terminal on a DOS PC made of host directories:
install, the full-screen installer, and mousetest, the test program for the
pointing device. Both go under /usr/libexec/driverdisk, off the PATH.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The speaker's sound library is loaded at run time, when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
# Debian keeps manual pages and change logs compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressDocuments.cmake)
include(CPack)
