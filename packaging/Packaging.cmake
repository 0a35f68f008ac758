# What "cmake --install" puts under the prefix, and the Debian package built from
# it with "cpack -G DEB" (scripts/package-check.sh builds and checks it).

include(GNUInstallDirs)

set(KAVRO_APP_ID hu.kavrosoftix.egyesit)
set(KAVRO_PACKAGE kavro-egyesit)
set(KAVRO_PACKAGE_VERSION 1.0.0 CACHE STRING "Version of the kavro-egyesit package")
set(KAVRO_PACKAGE_MAINTAINER "Kavrosoftix" CACHE STRING "Maintainer field of the kavro-egyesit package")

set(packaging ${CMAKE_CURRENT_LIST_DIR})

# Installed under /usr the programs load the distribution's libraries only; the
# $ORIGIN search path that qt_standard_project_setup() adds has nothing to find.
set_target_properties(egyesit kavro-export kavro-admin PROPERTIES INSTALL_RPATH "")
install(TARGETS egyesit kavro-export kavro-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${KAVRO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${KAVRO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/icons/${KAVRO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
    install(FILES ${packaging}/icons/${KAVRO_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${KAVRO_APP_ID}.png)
endforeach()
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KAVRO_PACKAGE})

# The set-up scripts a database owner runs: schema/ with its parts (suggest/,
# band/). The demo and generated data and the index switch of schema/dev/
# replace table contents or serve benchmarks: those stay in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${KAVRO_PACKAGE}
        FILES_MATCHING PATTERN "*.sql"
        PATTERN "dev" EXCLUDE)

set(CPACK_PACKAGE_NAME ${KAVRO_PACKAGE})
set(CPACK_PACKAGE_VERSION ${KAVRO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavrosoftix")
set(CPACK_PACKAGE_CONTACT ${KAVRO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pairing of billing and logistics partners for the KAVRO database merge")
# The long description; CPack puts the summary above it and formats the lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A Qt desktop program (Hungarian user interface) that prepares the merge of
the KAVRO billing and logistics systems in one PostgreSQL database: the
operator pairs the partners and items of the two systems by hand.

Also contains kavro-export, which writes the pair table or the pairing
journal as an xlsx workbook or CSV, kavro-admin, the database owner's
set-up command, and the set-up scripts it runs under /usr/share/kavro-egyesit/.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps turns the libraries the binaries load into package names
# (the Qt 6, libpq and libxlsxwriter runtime packages).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Hungarian texts (the file dialog); the program loads them at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# psql runs the set-up scripts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS postgresql-client)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
