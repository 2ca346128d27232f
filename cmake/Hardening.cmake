# The host programs built as Debian builds its own: stack protector, fortified
# C library calls (in optimised builds, where glibc can check them), read-only
# relocations bound at start, and a position-independent executable. The
# sanitizer and fuzz builds bring their own instrumentation and keep theirs.
# DRIVERDISK_HARDENED says whether this build is hardened so, fortified
# included (the package's test checks it there).
set(DRIVERDISK_HARDENED OFF)
if(DRIVERDISK_SANITIZE STREQUAL "" AND NOT DRIVERDISK_FUZZ)
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(DRIVERDISK_HARDENED ON)
  endif()
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro,-z,now)
endif()
