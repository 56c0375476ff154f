# 32-bit Windows (the shipped build), cross-built with mingw-w64 and run under Wine.
#   cmake -S . -B build-windows-i686 --toolchain cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SALDOMON_MINGW_TRIPLE i686-w64-mingw32)
set(SALDOMON_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
