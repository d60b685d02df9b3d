# 32-bit Windows with Debian's mingw-w64, in its posix-threads variant (the
# one whose C++ library has std::thread and std::mutex). Everything is linked
# statically, so the module and the executables need only the system's own
# DLLs; CMake runs the executables (the tests) under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KV_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the target's own packages, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${KV_MINGW}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ZLIB_USE_STATIC_LIBS ON)
set(KV_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${KV_MINGW_STATIC}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${KV_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${KV_MINGW_STATIC}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
