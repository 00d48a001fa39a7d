# cmake --install, in components that the Debian packages take apart
# (debian/rules installs each into its own package):
#   terralog  the four programs and their softfp builds in bin/, the world
#             map in share/terralog/, their manual pages and tlg(5), the
#             README for the installed system with its pictures and the
#             world map's README in share/doc/terralog/
#   tlgmake   tlgmake and its manual page
#   gdal-plugin  the GDAL driver (gdalplugin/CMakeLists.txt) and its README
#             in share/doc/terralog-gdal-plugin/
#   licence   LICENSE and the copyright file in share/doc/terralog/ (the
#             Debian packages have their own copyright file instead)
# Manual pages go in uncompressed; the packaging compresses them.

set(TERRALOG_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/terralog)

install(TARGETS geolist geotally orbview orbview-softfp boxmap boxmap-softfp
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT terralog)
install(TARGETS tlgmake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tlgmake)
install(FILES data/world.tlg DESTINATION ${TERRALOG_DATADIR} COMPONENT terralog)

install(FILES man/geolist.1 man/geotally.1 man/orbview.1 man/boxmap.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT terralog)
install(FILES man/tlg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT terralog)
install(FILES man/tlgmake.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tlgmake)
# The software floating-point builds share their program's page.
set(man_links ${CMAKE_BINARY_DIR}/man-links)
file(MAKE_DIRECTORY ${man_links})
foreach(program orbview boxmap)
  file(CREATE_LINK ${program}.1 ${man_links}/${program}-softfp.1 SYMBOLIC)
  install(FILES ${man_links}/${program}-softfp.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT terralog)
endforeach()

# The README of the installed system names the installed folders.
set(TERRALOG_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/terralog)
set(TERRALOG_FULL_DOCDIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/terralog)
configure_file(docs/README.installed.md.in ${CMAKE_BINARY_DIR}/README.installed.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README.installed.md DESTINATION ${TERRALOG_DOCDIR}
        RENAME README.md COMPONENT terralog)
install(FILES docs/orbview-display2.png docs/boxmap-display2.png
        DESTINATION ${TERRALOG_DOCDIR} COMPONENT terralog)
install(FILES data/README.md DESTINATION ${TERRALOG_DOCDIR}
        RENAME README.world-map.md COMPONENT terralog)
install(FILES LICENSE debian/copyright DESTINATION ${TERRALOG_DOCDIR} COMPONENT licence)

# The GDAL driver's README, for the installed system.
if(TARGET ogr_TLG)
  set(TERRALOG_FULL_PLUGIN_DIR ${CMAKE_INSTALL_PREFIX}/${TERRALOG_GDAL_PLUGIN_DIR})
  configure_file(docs/README.gdal-plugin.md.in ${CMAKE_BINARY_DIR}/README.gdal-plugin.md @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/README.gdal-plugin.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/terralog-gdal-plugin
          RENAME README.md COMPONENT gdal-plugin)
endif()
