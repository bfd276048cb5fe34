# The Windows build: 64-bit Win32 programs cross-built with Debian's
# mingw-w64, their tests run under Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARMEK_MINGW_TARGET x86_64-w64-mingw32)
# The posix thread model: Scintilla lays out lines with std::future, which
# GCC 12's win32 model does not have. The window program starts no thread; the
# command line reads a standard input that may stay silent on one of its own.
set(CMAKE_C_COMPILER ${ZARMEK_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARMEK_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARMEK_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARMEK_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: a program and Scintilla.dll
# need only the DLLs every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# CTest runs every .exe test through this wrapper: each run gets its own
# copy of the build folder's Wine prefix and, by default, its own Xvfb.
get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tools/wine-run ABSOLUTE)
