# What `cmake --install` puts beside the programs, and the Debian package
# that CPack makes of the same tree (`cpack -G DEB` in the build folder).

include(GNUInstallDirs)

# The manual pages with the project's version in their title line, then
# compressed, as Debian installs them; man reads them anywhere.
find_program(GZIP gzip REQUIRED)
file(GLOB page_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.1)
set(QUELMARK_MANUAL_PAGES)
set(compressed_pages)
foreach(source ${page_sources})
  get_filename_component(name ${source} NAME)
  set(page ${CMAKE_BINARY_DIR}/man/${name})
  configure_file(${source} ${page} @ONLY)
  list(APPEND QUELMARK_MANUAL_PAGES ${page})
  set(compressed ${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${GZIP} -9nc ${page} > ${compressed}
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()
set(compressed_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${compressed_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${compressed_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_pages} ${compressed_changelog})

install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/quelmark)
file(GLOB doc_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${doc_texts} ${CMAKE_SOURCE_DIR}/doc/copyright
        DESTINATION ${doc_dir})
install(FILES ${compressed_changelog} DESTINATION ${doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/examples/basic/base.lst
              ${CMAKE_SOURCE_DIR}/examples/basic/quelmark.ini
        DESTINATION ${doc_dir}/examples)

# bash-completion loads a command's completion from a file of its name.
foreach(program ${QUELMARK_PROGRAMS})
  install(FILES ${CMAKE_SOURCE_DIR}/completion/quelmark.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${program})
endforeach()

set(CPACK_PACKAGE_NAME quelmark)
set(CPACK_PACKAGE_VENDOR "the quelmark authors")
# A placeholder address until the project has one of its own.
set(CPACK_PACKAGE_CONTACT "the quelmark developers <quelmark@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "adds message bases in bulk to a DOS BBS and its tosser")
set(CPACK_PACKAGE_DESCRIPTION
    "quelmark adds a batch of new message bases to a Renegade or Iniquity BBS\n\
run under a DOS emulator: it inserts each base into MBASES.DAT or\n\
MSGAREA.DAT, appends it to the GEcho tosser's AREAFILE.GE and AREAFILE.GEX,\n\
and creates its message directory. quelmark-list shows those files;\n\
quelmark-import turns a network's echolist into the list of bases;\n\
quelmark-make-example makes test boards to try them on.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quelmark)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
