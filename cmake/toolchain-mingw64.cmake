# Cross-builds for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
# The programs are linked statically, so that no MinGW DLL is needed beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# The static libraries that read archives (libarchive, zlib, bzip2, liblzma) are not packaged
# for mingw-w64 by Debian: scripts/build-mingw-deps builds them from Debian's sources and prints
# the prefix to give here, as -DHSCOMPARE_MINGW_DEPS=PREFIX or in the environment.
if(NOT HSCOMPARE_MINGW_DEPS AND DEFINED ENV{HSCOMPARE_MINGW_DEPS})
  set(HSCOMPARE_MINGW_DEPS $ENV{HSCOMPARE_MINGW_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix} ${HSCOMPARE_MINGW_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HSCOMPARE_MINGW_DEPS)
# Another prefix (the libraries rebuilt for new versions) is searched afresh.
if(NOT CMAKE_IN_TRY_COMPILE AND NOT "${HSCOMPARE_MINGW_DEPS}" STREQUAL "${HSCOMPARE_MINGW_DEPS_SEARCHED}")
  foreach(found IN ITEMS LibArchive_INCLUDE_DIR LibArchive_LIBRARY ZLIB_INCLUDE_DIR ZLIB_LIBRARY
                         ZLIB_LIBRARY_RELEASE ZLIB_LIBRARY_DEBUG BZIP2_INCLUDE_DIR
                         BZIP2_LIBRARY_RELEASE BZIP2_LIBRARY_DEBUG LIBLZMA_INCLUDE_DIR
                         LIBLZMA_LIBRARY LIBLZMA_LIBRARY_RELEASE LIBLZMA_LIBRARY_DEBUG)
    unset(${found} CACHE)
  endforeach()
  set(HSCOMPARE_MINGW_DEPS_SEARCHED "${HSCOMPARE_MINGW_DEPS}" CACHE INTERNAL "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 warns falsely of overlapping copies in std::string's operator+ once it inlines at -O3
# (-Wrestrict); with warnings as errors that stops the build, so that one warning is off.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine when it is there (ctest, test discovery).
find_program(HSCOMPARE_WINE_PROGRAM NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(HSCOMPARE_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HSCOMPARE_WINE_PROGRAM})
endif()
