# 64-bit Windows with Debian's mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, which std::thread and GoogleTest need), run under Wine.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake \
#     -DKORVAL_WINDOWS_DEPS=build-windows/deps/PREFIX
# scripts/build-windows.sh builds SDL2, libpng, zlib and GoogleTest for it from Debian's
# source packages and passes their prefix as KORVAL_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVAL_CROSS_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVAL_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVAL_CROSS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVAL_CROSS_TRIPLET}-windres)

# The libraries come from the dependency prefix and the compiler's own tree only, never
# from the build machine's /usr.
set(KORVAL_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows builds of SDL2, libpng, zlib and GoogleTest")
set(CMAKE_FIND_ROOT_PATH /usr/${KORVAL_CROSS_TRIPLET} ${KORVAL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static zlib and libpng, not import libraries of DLLs nobody ships.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# libstdc++, libgcc and winpthread linked in, so the programs need no DLL beside them.
# No link time in the PE header: a program built again is the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Wine runs what was built: try_run, gtest_discover_tests, ctest and the build's own
# tools (the icon). Debian 12's wine64 package has its 64-bit loader as
# /usr/lib/wine/wine64 (its /usr/bin/wine may pick a 32-bit loader, even one of another
# architecture, first); Debian 13's wine package has one `wine` for 64-bit programs.
# Everything runs in a Wine prefix of the build tree's own, quiet, and never asks to
# install Mono or Gecko; scripts/build-windows.sh boots it before the build.
find_program(KORVAL_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KORVAL_WINE NAMES wine)
if(KORVAL_WINE)
  # Wine keeps Windows' file names as the Unix locale's bytes: under a C locale (a fresh
  # machine's) a name beyond ASCII cannot be made, so the tests run in UTF-8.
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env LC_ALL=C.UTF-8 WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= ${KORVAL_WINE})
endif()

# The desktop program links SDL2 statically; the benchmarks are for the build machine.
set(KORVAL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
set(KORVAL_BUILD_WAYLAND OFF CACHE BOOL "Build the Wayland window into korval")
