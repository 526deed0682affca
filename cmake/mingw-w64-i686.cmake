# Cross-builds for 32-bit Windows with Debian's mingw-w64. This host cannot
# run 32-bit Windows programs: the build is a check that everything compiles
# and links, nothing more.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PBX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
