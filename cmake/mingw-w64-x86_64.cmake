# cmake/mingw-w64-x86_64.cmake: cross-compiling for 64-bit Windows with mingw-w64 on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVAN_MINGW x86_64-w64-mingw32)
# The win32 thread model, so that the program needs no threading DLL beside it.
find_program(CMAKE_C_COMPILER NAMES ${KORVAN_MINGW}-gcc-win32 ${KORVAN_MINGW}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVAN_MINGW}-g++-win32 ${KORVAN_MINGW}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KORVAN_MINGW}-windres)

# Libraries and headers come from the cross toolchain only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVAN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
