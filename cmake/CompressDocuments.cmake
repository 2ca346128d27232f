# Run by cpack on the tree it is about to package: the manual page, the
# README and the change log compressed as Debian keeps them (gzip -9n: no
# name, no time, so the same tree gives the same bytes).
file(GLOB_RECURSE documents "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER documents INCLUDE REGEX "/man1/driverdisk\\.1$|/doc/driverdisk/(changelog|README\\.md)$")
foreach(document IN LISTS documents)
  execute_process(COMMAND gzip -9nf "${document}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${document}")
  endif()
endforeach()
# The programs' page names, links to the page, then lead to the compressed one.
foreach(document IN LISTS documents)
  if(document MATCHES "/man1/driverdisk\\.1$")
    get_filename_component(pages "${document}" DIRECTORY)
    foreach(program driverdisk-install driverdisk-mousetest)
      if(IS_SYMLINK "${pages}/${program}.1")
        file(REMOVE "${pages}/${program}.1")
        file(CREATE_LINK driverdisk.1.gz "${pages}/${program}.1.gz" SYMBOLIC)
      endif()
    endforeach()
  endif()
endforeach()
