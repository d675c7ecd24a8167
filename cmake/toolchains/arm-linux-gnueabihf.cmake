# 32-bit ARM Linux with hardware floating point (Debian armhf, the usual Raspberry Pi
# system) with g++-arm-linux-gnueabihf, run under qemu-arm.
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KORVAL_CROSS_TRIPLET arm-linux-gnueabihf)
set(KORVAL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
