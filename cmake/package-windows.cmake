# The Windows zip, hscompare-VERSION-win64.zip (cpack -G ZIP in the build directory): one
# directory holding hscompare.exe, README.md, LICENSE, the manual as text (hscompare.txt, with
# CR LF line ends) and the sample in examples/.
install(TARGETS hscompare RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/NODELIST.351 ${PROJECT_SOURCE_DIR}/examples/lastnl.dat
        ${PROJECT_SOURCE_DIR}/examples/README.md DESTINATION examples)

# The manual page laid out by groff as plain text: no overstriking, no hyphenation.
find_program(HSCOMPARE_GROFF groff)
if(HSCOMPARE_GROFF)
  set(manual ${PROJECT_BINARY_DIR}/packaging/hscompare.txt)
  add_custom_command(
    OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${HSCOMPARE_GROFF} -man -Tascii -P-cbou -rHY=0 ${PROJECT_SOURCE_DIR}/man/hscompare.1
            | sed -e "s/$/\\r/" > ${manual}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/hscompare.1
    COMMENT "Laying out the manual as text"
    VERBATIM)
  add_custom_target(hscompare_manual_text ALL DEPENDS ${manual})
  install(FILES ${manual} DESTINATION .)
else()
  message(WARNING "groff (package groff-base) is not installed: the zip leaves out the manual")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hscompare)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME hscompare-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
