# Run by cpack on the tree it is about to package: the manual page and the
# change log compressed as Debian keeps them (gzip -9n: no name, no time, so
# the same tree gives the same bytes).
file(GLOB_RECURSE documents "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER documents INCLUDE REGEX "/man1/driverdisk\\.1$|/doc/driverdisk/changelog$")
foreach(document IN LISTS documents)
  execute_process(COMMAND gzip -9nf "${document}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${document}")
  endif()
endforeach()
