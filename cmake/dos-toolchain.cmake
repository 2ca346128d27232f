# The DOS target: GCC's 16-bit real-mode code (-m16) for a 386 or later, with
# no C library but our own run-time (platform/dos/runtime), linked by GNU ld
# into small-model MZ executables with our linker script.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_LINKER ld)
# Archives of link-time optimized objects need the compiler's wrappers of ar
# and ranlib, which index the symbols inside them.
set(CMAKE_AR gcc-ar)
set(CMAKE_RANLIB gcc-ranlib)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mpreferred-stack-boundary=2: 4-byte stack slots, no 16-byte realignment;
# -mregparm=3: the first three arguments in registers (smaller code: every
# 32-bit push in 16-bit code carries a prefix); -freg-struct-return: a
# record of up to 8 bytes (a Status, a small ErrorOr) comes back in registers,
# not through a hidden pointer to a slot in the caller's frame (INSTALL.EXE
# 1,552 bytes less; our assembly returns no record). The driver opts out
# (driver/CMakeLists.txt).
set(dos_code_flags "-m16 -march=i386 -ffreestanding -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2 \
-mregparm=3 -freg-struct-return")
set(CMAKE_C_FLAGS_INIT "${dos_code_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_code_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")

# Executables: linked through the compiler, which runs the link-time
# optimization with the compile's flags given again here, by ld with our
# script and no C library or start files, into an ELF file beside the program
# (every library in one group, since the run-time and the program libraries
# need each other), then the file DOS loads, header included, from its load
# addresses.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> -nostdlib -static -no-pie -Wl,-m,elf_i386 -Wl,--gc-sections -Wl,--build-id=none -T ${CMAKE_CURRENT_LIST_DIR}/../platform/dos/runtime/small_model.ld <LINK_FLAGS> <OBJECTS> -o <TARGET>.elf -Wl,--start-group <LINK_LIBRARIES> -Wl,--end-group"
    "objcopy -O binary <TARGET>.elf <TARGET>")
