# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cmake --build build --target package` (or scripts/package) writes
# replay_<version>_<arch>.deb into the build folder.
#
# Depends on the shared libraries is computed by dpkg-shlibdeps from the program itself; what no
# library link shows is named here: Qt loads its platform plugins at run time (no window without
# them), the Chinese texts of Qt's standard buttons come from Qt's translations, and the interface
# needs a font with Traditional Chinese characters. Menus, icon caches and the MIME database are
# updated by the triggers of the packages that own them, so the package has no maintainer scripts.
#
# Every install also gets the two files that Debian wants in share/doc/replay: the copyright, in
# the machine-readable format (cmake/debian/copyright), and changelog.gz, converted from
# CHANGELOG.md by cmake/debian/changelog.sh.
set(REPLAY_PACKAGE_MAINTAINER "Replay developers <maintainers@replayviewer.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME replay)
set(CPACK_PACKAGE_VENDOR "Replay developers")
set(CPACK_PACKAGE_CONTACT "${REPLAY_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the event recordings of a door-security recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "Replay shows the event recordings of a door-security and surveillance
recorder: load the recorder's parameter file, browse its recordings by day,
by hour or all of them, see each one's date, time and event type, watch it
at one to sixteen times its speed, and delete one or all listed recordings.
The interface is in Traditional Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as dh_strip strips: symbols, and the compiler's .comment and .note sections.
set(CPACK_STRIP_FILES OFF)
set(CPACK_REPLAY_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${REPLAY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk")

include(CPack)

add_custom_command(
    OUTPUT changelog.gz
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.sh ${CMAKE_SOURCE_DIR}/CHANGELOG.md
            replay ${REPLAY_PACKAGE_MAINTAINER} ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.sh
    VERBATIM)
add_custom_target(replay_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/replay)
