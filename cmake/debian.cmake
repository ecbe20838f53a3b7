# What a Debian package needs beside the program: the manual pages (English,
# the default, and French, which man shows in a French locale), the
# changelog and the copyright file in their places, both texts compressed as
# Debian compresses them (gzip -9n: no name, no time stamp), and the lintian
# overrides, whose reasons are written in them.
find_program(GZIP gzip REQUIRED)
set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs} ${docs}/fr)

function(compressed_doc source compressed)
  add_custom_command(OUTPUT ${docs}/${compressed}
                     COMMAND ${GZIP} -9nc ${source} > ${docs}/${compressed}
                     DEPENDS ${source} VERBATIM)
endfunction()
# The manual pages take the version from the project, and their date from the
# CHANGELOG's latest entry.
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
changelog_latest(latest_version latest_date latest_epoch)
changelog_date("${latest_date}" +%Y-%m-%d MANUAL_DATE)
configure_file(doc/morvatel.1.in ${docs}/morvatel.1 @ONLY)
configure_file(doc/fr/morvatel.1.in ${docs}/fr/morvatel.1 @ONLY)
compressed_doc(${docs}/morvatel.1 morvatel.1.gz)
compressed_doc(${docs}/fr/morvatel.1 fr/morvatel.1.gz)
compressed_doc(${PROJECT_SOURCE_DIR}/CHANGELOG changelog.gz)
add_custom_target(docs ALL DEPENDS ${docs}/morvatel.1.gz ${docs}/fr/morvatel.1.gz
                                   ${docs}/changelog.gz)

install(FILES ${docs}/morvatel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/fr/morvatel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The notices of what the static program embeds belong to the package, which
# ships it: a build for one's own use needs none, nor Debian's dpkg.
morvatel_notices_install(debian EXCLUDE_FROM_ALL)
install(FILES ${MORVATEL_NOTICES}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian
        EXCLUDE_FROM_ALL)
install(DIRECTORY ${MORVATEL_NOTICES}/embedded DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
# The door from the desktop's application menu: a desktop entry that opens
# the program in the user's terminal, its icon (scalable, which every
# current desktop draws at any size), and the AppStream metadata that
# software centres read, with the releases of the CHANGELOG.
changelog_entries(entries)
set(METAINFO_RELEASES "")
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 version)
  list(GET entry 1 date)
  list(GET entry 2 distribution)
  changelog_date("${date}" +%Y-%m-%d day)
  # A version still being written is not offered as a release.
  set(type "")
  if(distribution STREQUAL "UNRELEASED")
    set(type " type=\"development\"")
  endif()
  string(APPEND METAINFO_RELEASES "    <release version=\"${version}\" date=\"${day}\"${type}/>\n")
endforeach()
# The project's public address, when it has one: software centres link to
# it, and the Debian package names it. Without it the metadata has no
# homepage, which AppStream's validator warns of (see .ci/run).
set(MORVATEL_HOMEPAGE "" CACHE STRING "The project's homepage (https://...), when it has one")
set(METAINFO_URLS "")
if(MORVATEL_HOMEPAGE)
  if(NOT MORVATEL_HOMEPAGE MATCHES "^https?://[^ <>&\"]+$")
    message(FATAL_ERROR "MORVATEL_HOMEPAGE: not an http(s) address: ${MORVATEL_HOMEPAGE}")
  endif()
  set(METAINFO_URLS "  <url type=\"homepage\">${MORVATEL_HOMEPAGE}</url>\n")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MORVATEL_HOMEPAGE})
endif()
configure_file(packaging/morvatel.metainfo.xml.in ${docs}/invalid.morvatel.Morvatel.metainfo.xml
               @ONLY)
install(FILES packaging/morvatel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/morvatel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${docs}/invalid.morvatel.Morvatel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Only the Debian package needs the overrides and the notices: a plain install
# leaves them out, and CPack puts both components into its one package.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME morvatel COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# CPack counts the build disk's directory sizes in Installed-Size, and knows
# no Built-Using: both are set once the package is made (debian-control.sh),
# from the build's table of what the program embeds.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-control.cmake)
set(CPACK_MORVATEL_BUILD ${CMAKE_BINARY_DIR})
set(CPACK_MORVATEL_CONFIG ${CMAKE_BUILD_TYPE})
