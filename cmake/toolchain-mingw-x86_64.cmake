# 64-bit Windows, cross-built with mingw-w64 and run under Wine.
#   cmake -S . -B build-windows-x86_64 --toolchain cmake/toolchain-mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SALDOMON_MINGW_TRIPLE x86_64-w64-mingw32)
set(SALDOMON_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
