# 64-bit ARM Linux (Debian arm64) with g++-aarch64-linux-gnu, run under qemu-aarch64.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORVAL_CROSS_TRIPLET aarch64-linux-gnu)
set(KORVAL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
