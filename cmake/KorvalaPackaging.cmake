# What a user's install and a distribution's package carry besides the program: the man page, the user's
# documents and the copyright file; and the targets that make the release tarball and the .deb.

# share/doc/korvala/copyright: the licence in Debian's machine-readable format, its text taken from LICENSE
# (a copyright file's licence text is indented by one blank, with "." for an empty line).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n+" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " KORVALA_LICENSE_TEXT " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

install(TARGETS korvala RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/korvala.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md NEWS.md ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make dist and make deb; both write into KORVALA_PACKAGE_DIR.
set(KORVALA_PACKAGE_DIR ${PROJECT_BINARY_DIR} CACHE PATH "Where the dist and deb targets write")
add_custom_target(dist
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/make-dist ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${KORVALA_PACKAGE_DIR}
  VERBATIM)
add_custom_target(deb
  COMMAND ${PROJECT_SOURCE_DIR}/packaging/build-deb ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${KORVALA_PACKAGE_DIR}
  DEPENDS korvala VERBATIM)
