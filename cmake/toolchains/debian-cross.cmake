# Shared part of the Debian cross toolchains: the triplet's cross compiler, the
# multiarch libraries (libpng-dev:ARCH, libgtest-dev:ARCH under /usr/lib/TRIPLET) and
# qemu-user to run what was built, so try_run, gtest_discover_tests and ctest work on
# an x86-64 machine. The including file sets KORVAL_CROSS_TRIPLET, KORVAL_CROSS_QEMU
# and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KORVAL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KORVAL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KORVAL_CROSS_TRIPLET})

# The programs run with the C library, libstdc++ and the loader that they were linked
# against, from the cross packages under /usr/TRIPLET (qemu's -L maps the target's /lib
# there). The loader would otherwise take the multiarch libc6:ARCH from
# /lib/TRIPLET first, which comes from another build of glibc than the loader and need
# not match it. libpng and zlib come from the multiarch packages in /usr/lib/TRIPLET.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${KORVAL_CROSS_QEMU} -L /usr/${KORVAL_CROSS_TRIPLET} -E LD_LIBRARY_PATH=/lib)

# The desktop program, the benchmarks and the real-window tests need SDL2, Google
# Benchmark and an X server for the target; the cross builds are for the core, the
# simulator and the unit and scenario tests.
set(KORVAL_BUILD_SDL OFF CACHE BOOL "Build the SDL2 desktop program")
set(KORVAL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
