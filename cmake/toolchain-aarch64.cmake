# Cross-builds for 64-bit ARM (Debian's arm64) with Debian's cross compiler (package
# crossbuild-essential-arm64). The arm64 libraries come through multiarch (dpkg
# --add-architecture arm64; libarchive-dev:arm64, libacl1-dev:arm64, libgtest-dev:arm64): they lie
# in /usr/lib/aarch64-linux-gnu beside the machine's own, and their headers are the shared ones
# in /usr/include. The programs are linked against them as a native arm64 build would be.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(HSCOMPARE_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${HSCOMPARE_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${HSCOMPARE_TARGET_TRIPLET}-g++)
# Libraries and CMake packages are looked up in the multiarch directories of arm64
# (lib/aarch64-linux-gnu under each prefix), never in those of the machine.
set(CMAKE_LIBRARY_ARCHITECTURE ${HSCOMPARE_TARGET_TRIPLET})
# pkg-config reads the arm64 .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${HSCOMPARE_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# The Debian architecture of the packages CPack makes (it would otherwise ask dpkg for the
# machine's own).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)

# Without binfmt_misc the system can't start an arm64 program by itself: ctest, the discovery of
# the tests and the tests' own children (tests/support/child_process.cpp) start it through
# qemu-user. Its -L names the root under which the arm64 dynamic loader is taken. The loader
# must come from the same C library as the libc.so.6 it then loads: once multiarch has installed
# the arm64 C library (libc6:arm64, which libarchive13:arm64 needs), the loader finds that one in
# /lib/aarch64-linux-gnu first, so its own loader in / is the one to take; the cross sysroot's
# loader (an older build of the C library) with it hangs a child after fork(). Without it, the
# cross sysroot in /usr/aarch64-linux-gnu holds the loader and the C library alike.
if(EXISTS /lib/${HSCOMPARE_TARGET_TRIPLET}/libc.so.6 AND EXISTS /lib/ld-linux-aarch64.so.1)
  set(HSCOMPARE_QEMU_LD_PREFIX / CACHE PATH "Where qemu-user takes the arm64 dynamic loader")
else()
  set(HSCOMPARE_QEMU_LD_PREFIX /usr/${HSCOMPARE_TARGET_TRIPLET}
      CACHE PATH "Where qemu-user takes the arm64 dynamic loader")
endif()
find_program(HSCOMPARE_QEMU_PROGRAM NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(HSCOMPARE_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HSCOMPARE_QEMU_PROGRAM} -L ${HSCOMPARE_QEMU_LD_PREFIX})
endif()
