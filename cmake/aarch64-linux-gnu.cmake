# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, against arm64
# libraries installed beside the native ones (dpkg --add-architecture arm64). Programs built
# here that the build itself runs (the font generator, the tests) run under qemu-aarch64 from
# qemu-user, with the arm64 C library of those libraries (libc6:arm64): with the cross
# compiler's own copy (-L /usr/aarch64-linux-gnu) a new thread never starts under this qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config must find the arm64 libraries, not the native ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
