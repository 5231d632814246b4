# Installation (the program, the listing interpreter, their manual pages and the sample) and
# the Debian package: cmake --workflow --preset release && (cd build/release && cpack -G DEB).
include(GNUInstallDirs)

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
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME hscompare)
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
CSP, H96, MAX, V32) over the whole list or one zone, and writes a 22-line
comparison report with the change since the previous run.

hscompare-dir is the small command interpreter that shows hscompare's
listing of candidate nodelist files; set COMSPEC to it.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The library dependencies come from dpkg-shlibdeps (package dpkg-dev) when it is there.
# Statically linked programs (HSCOMPARE_STATIC) need none.
find_program(HSCOMPARE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(HSCOMPARE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(NOT HSCOMPARE_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1")
endif()
include(CPack)
