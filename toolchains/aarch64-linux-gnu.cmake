# Cross build of the Linux program for 64-bit ARM with Debian's cross compiler, against the distribution's
# arm64 libraries (multiarch: zlib1g-dev:arm64 and the like in /usr/lib/aarch64-linux-gnu). Programs built
# here, the sample packer among them, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config would otherwise report the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The cross compiler's own C and C++ runtime lives in /usr/aarch64-linux-gnu; qemu looks there first.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L /usr/aarch64-linux-gnu)
