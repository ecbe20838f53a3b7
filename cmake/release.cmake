# The release: every artifact into build/release, made by release.sh from
# this source tree. Included instead of the program's own build when
# MORVATEL_RELEASE is on (the release preset).
#
# The CHANGELOG's latest entry carries the project's version (CMakeLists.txt
# checks it), and its date is the time stamp of every artifact, as Debian
# takes a package's from its changelog.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
changelog_latest(version released epoch distribution)
# An entry still UNRELEASED makes a trial release, as CI does at every
# change; the release checklist marks the entry released first.
set(kind release)
if(distribution STREQUAL "UNRELEASED")
  set(kind trial)
  message(STATUS "Release ${PROJECT_VERSION}, dated ${released} (${epoch}): a trial, as the "
                 "CHANGELOG's entry for it is UNRELEASED")
else()
  message(STATUS "Release ${PROJECT_VERSION}, dated ${released} (${epoch})")
endif()

add_custom_target(release ALL
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/work ${PROJECT_SOURCE_DIR}/build/release
          ${PROJECT_VERSION} ${epoch} ${kind}
  USES_TERMINAL VERBATIM)
