# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu); tests run under
# qemu-user (qemu-aarch64).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries come from the cross packages only; programs found are the host's tools.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Header-only packages are shared with the host: their headers in /usr/include (which the cross
# compiler searches last) and their package files in /usr/share/cmake or the host's lib dir.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# utf8cpp installs its package file in the host's multiarch directory, which a search for the
# target does not visit. Only header-only packages may be named here.
set(_extrunHostCmakeDir /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
if(NOT DEFINED utf8cpp_DIR AND EXISTS ${_extrunHostCmakeDir}/utf8cpp/utf8cppConfig.cmake)
  set(utf8cpp_DIR ${_extrunHostCmakeDir}/utf8cpp CACHE PATH "utf8cpp's package directory")
endif()
unset(_extrunHostCmakeDir)

# CTest and gtest_discover_tests run every target program through the emulator, with the
# target's dynamic loader and libraries. The loader is named, not found through a prefix
# (qemu's -L): under a prefix, an open of "/" opens the prefix, so a walk down a path from the
# root finds nothing. Options to the emulator itself go right after its first word.
find_program(EXTRUN_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT EXTRUN_QEMU_AARCH64)
  set(EXTRUN_QEMU_AARCH64 qemu-aarch64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${EXTRUN_QEMU_AARCH64};/usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1;--library-path;/usr/aarch64-linux-gnu/lib")
