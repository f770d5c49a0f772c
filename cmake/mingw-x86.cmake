# Cross build for 32-bit Windows: the shipped binaries. This kernel cannot run
# them, so they are checked statically here and run in an emulated guest.
set(ZAMREL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
