# Shared by the mingw-w64 toolchain files; PBX_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${PBX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PBX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PBX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PBX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Executables that import only system DLLs: nothing to ship beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# ctest runs the test programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
