if(DRIVERDISK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DRIVERDISK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT DRIVERDISK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DRIVERDISK_SANITIZE must be empty, address or thread")
endif()

# The fuzz build instruments every library for coverage and runs it under
# AddressSanitizer+UBSan; only the fuzz targets link the fuzzer's own main.
if(DRIVERDISK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "DRIVERDISK_FUZZ needs clang (use the fuzz preset)")
  endif()
  if(NOT DRIVERDISK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DRIVERDISK_FUZZ brings its own sanitizers; leave DRIVERDISK_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
