# Cross build for Linux arm64 with Debian's cross toolchain (g++-aarch64-linux-gnu), the tests run
# through qemu user mode (qemu-user). Used by scripts/test-arm64.sh:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VEXLO_CROSS_TRIPLE aarch64-linux-gnu)
set(VEXLO_CROSS_SYSROOT /usr/${VEXLO_CROSS_TRIPLE})

set(CMAKE_C_COMPILER ${VEXLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VEXLO_CROSS_TRIPLE}-g++)

# Libraries and headers come from the cross sysroot only; programs (cmake helpers) from the host.
set(CMAKE_FIND_ROOT_PATH ${VEXLO_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests start the arm64 binaries through qemu; -L points the emulated
# dynamic loader at the cross sysroot's libc and libstdc++. The arm64 libraries installed by
# multiarch (the Opus glue's) bring a libc of their own in /lib/aarch64-linux-gnu, which the
# loader would take from the host's cache: a loader and a libc of two builds hang in their first
# thread calls. LD_LIBRARY_PATH puts the sysroot's first and finds the multiarch libraries after.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L ${VEXLO_CROSS_SYSROOT}
    -E LD_LIBRARY_PATH=${VEXLO_CROSS_SYSROOT}/lib:/usr/lib/${VEXLO_CROSS_TRIPLE})
