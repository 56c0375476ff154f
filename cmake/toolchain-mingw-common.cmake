# Shared part of the mingw-w64 toolchain files: Debian's cross compilers with the posix
# thread model (std::thread, std::mutex), a runtime linked into the executable (no
# libstdc++/libgcc/winpthread DLL beside it), libraries searched only in the mingw tree and
# in the folder of cross-built dependencies, and Wine to run what is built.
#
# Set by the including file: SALDOMON_MINGW_TRIPLE (i686-w64-mingw32 or
# x86_64-w64-mingw32), SALDOMON_WINE_ARCH (win32 or win64).
# Optional on the command line: SALDOMON_WINDOWS_DEPS (prefix of the cross-built curl and
# GoogleTest, see scripts/build-windows), SALDOMON_WINE_PREFIX (the Wine prefix the tests
# run in; default: wine-prefix in the build folder).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${SALDOMON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SALDOMON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SALDOMON_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SALDOMON_MINGW_TRIPLE})
if(SALDOMON_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${SALDOMON_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file, nothing beside it: the C++ runtime, libgcc and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

if(NOT SALDOMON_WINE_PREFIX)
  set(SALDOMON_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
endif()
set(SALDOMON_WINE_PREFIX "${SALDOMON_WINE_PREFIX}" CACHE PATH "Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run;--arch;${SALDOMON_WINE_ARCH};--prefix;${SALDOMON_WINE_PREFIX}")
