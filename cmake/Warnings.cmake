# One place for the warning flags of every target of ours.
function(driverdisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                         -Wcast-align -Woverloaded-virtual -Wconversion
                         -Wno-sign-conversion)
  if(DRIVERDISK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
