# cmake --install: the programs and tlgmake in bin/, the world map in
# share/terralog/, the manual pages in share/man/man1/, the README, the map's
# own README and the licences in share/doc/terralog/.

set(TERRALOG_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/terralog)

install(TARGETS geolist geotally orbview orbview-softfp boxmap boxmap-softfp tlgmake
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/world.tlg DESTINATION ${TERRALOG_DATADIR})

# Manual pages and the changelog go in compressed, without a time stamp in
# the gzip header, so two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(man_pages geolist geotally orbview boxmap tlgmake)
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_outputs)
foreach(page ${man_pages})
  add_custom_command(
    OUTPUT ${man_dir}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/man/${page}.1 > ${man_dir}/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND man_outputs ${man_dir}/${page}.1.gz)
endforeach()
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog
          > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(terralog_docs ALL
  DEPENDS ${man_outputs} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# The software floating-point builds share their program's page.
file(MAKE_DIRECTORY ${man_dir})
foreach(program orbview boxmap)
  file(CREATE_LINK ${program}.1.gz ${man_dir}/${program}-softfp.1.gz SYMBOLIC)
  list(APPEND man_outputs ${man_dir}/${program}-softfp.1.gz)
endforeach()
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md LICENSE packaging/copyright
        ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${TERRALOG_DOCDIR})
install(FILES data/README.md DESTINATION ${TERRALOG_DOCDIR}
        RENAME README.world-map.md)
