# Cross-compiling for 32-bit Windows (PE32, i386) with Debian's mingw-w64
# (packages g++-mingw-w64-i686 and libz-mingw-w64-dev). The POSIX-thread
# flavour of the compilers: its C++ runtime has the full thread library, and
# its winpthread is linked statically into every module.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZOL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZOL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib as a static archive: the DLL needs nothing Windows does not ship.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_LIBRARY /usr/${ZOL_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "zlib for ${ZOL_MINGW_TRIPLE}")
set(ZLIB_INCLUDE_DIR /usr/${ZOL_MINGW_TRIPLE}/include CACHE PATH "zlib headers for ${ZOL_MINGW_TRIPLE}")

# Programs built here run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
