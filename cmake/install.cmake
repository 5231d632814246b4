# Installation (the program, the listing interpreter, their manual pages, the bash completion and
# the sample) and the two packages made of it by CPack:
# - the Debian package, from the package preset (the programs linked against Debian's shared
#   libraries): cmake --workflow --preset package && (cd build/package && cpack -G DEB);
# - the tarball of the static programs for other distributions, from the release preset:
#   cmake --workflow --preset release && (cd build/release && cpack -G TGZ), which gives
#   hscompare-VERSION-linux-PROCESSOR.tar.gz.
include(GNUInstallDirs)

# Windows has a zip of its own instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/package-windows.cmake)
  return()
endif()

install(TARGETS hscompare RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(TARGETS hscompare-dir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The manual pages and the changelog are installed compressed, as Debian's policy wants them:
# gzip -9n, so that the same sources give the same bytes (no name, no time stamp inside).
set(compressed_docs "")
foreach(doc man/hscompare.1 man/hscompare-dir.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  set(out ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                     COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${doc} > ${out}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
                     COMMENT "Compressing ${doc}")
  list(APPEND compressed_docs ${out})
endforeach()
add_custom_target(hscompare_compressed_docs ALL DEPENDS ${compressed_docs})

install(FILES ${PROJECT_BINARY_DIR}/packaging/hscompare.1.gz
        ${PROJECT_BINARY_DIR}/packaging/hscompare-dir.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET hscompare_completion)
  install(FILES ${HSCOMPARE_COMPLETION_FILE}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME hscompare)
endif()
# The tarball alone carries LICENSE and README.md at its top (the Debian package has the licence
# in its copyright file): a component that a plain installation leaves out.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION .
        COMPONENT tarball EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/examples/NODELIST.351 ${PROJECT_SOURCE_DIR}/examples/lastnl.dat
        ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME hscompare)
set(CPACK_PACKAGE_VENDOR "hscompare")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "hscompare maintainers <hscompare@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "high-speed modem protocol comparison for FidoNet nodelists")
# The long description; CPack puts the summary line before it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "hscompare reads a FidoNet nodelist, counts the systems that advertise
high-speed modem protocols (V34, V32b, V32t, ZYX, Z19, HST, H14, H16, PEP,
CSP, H96, MAX, V32, 9600, 19200) over the whole list or one zone, and writes
a 22-line comparison report with the change since the previous run. It reads
nodelists inside ZIP, 7z, RAR and LZH archives and gzip, xz and bzip2 files.

Without arguments it asks for the nodelist, the zone and the report file and
shows the candidate nodelists through hscompare-dir, the small command
interpreter installed beside it: nothing needs setting. With a nodelist on
the command line it asks nothing, for scripts and cron.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_STRIP_FILES ON)
# The tarball: hscompare-VERSION-linux-PROCESSOR.tar.gz, PROCESSOR being the build's target
# (x86_64, or aarch64 from a cross toolchain), holding bin/, share/, README.md and LICENSE under
# one directory of that name. Its component list takes in the tarball's own files; the Debian
# package leaves them out.
if(NOT WIN32)
  set(CPACK_PACKAGE_FILE_NAME
      "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL Unspecified tarball)
  set(CPACK_DEB_COMPONENT_INSTALL OFF)
endif()
include(CPack)
