# The host programs built as Debian builds its own: stack protector, fortified
# C library calls (in optimised builds, where glibc can check them), read-only
# relocations bound at start, and a position-independent executable. The
# sanitizer and fuzz builds bring their own instrumentation and keep theirs.
if(DRIVERDISK_SANITIZE STREQUAL "" AND NOT DRIVERDISK_FUZZ)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong
                      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro,-z,now)
endif()
