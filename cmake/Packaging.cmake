# cpack -G DEB: build/terralog_<version>_<arch>.deb from the install rules.
# scripts/package configures a build for /usr and runs it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terralog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The terralog developers")
set(CPACK_PACKAGE_CONTACT "The terralog developers <terralog@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "world-map tools for TLG map data files")
set(CPACK_PACKAGE_DESCRIPTION
"Four console programs for TLG world-map data files (flat files of 6-byte
records: detail code, latitude and longitude in whole minutes of arc):
geolist lists every record, geotally writes a statistics report, boxmap
draws the map inside a latitude and longitude box and orbview draws the
earth as a satellite sees it. The drawing programs run their original
display driver on an emulated PC with five 1980s displays, shown in a
window, in the terminal or saved as PNG. tlgmake converts line data from
any format GDAL reads into map data files and back. The world's
shorelines, major rivers and borders come with it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
