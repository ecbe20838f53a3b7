# The release: every artifact into build/release, made by release.sh from
# this source tree. Included instead of the program's own build when
# MORVATEL_RELEASE is on (the release preset).
#
# The version is the project's, stated once; the CHANGELOG's latest entry
# must carry it, and its date is the time stamp of every artifact, as Debian
# takes a package's from its changelog.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG changelog)
list(GET changelog 0 heading)
if(NOT heading MATCHES "^morvatel \\(([^)]+)\\)")
  message(FATAL_ERROR "CHANGELOG: the first line is not an entry's heading: ${heading}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR
    "The CHANGELOG's latest entry is for ${CMAKE_MATCH_1}, but the project's version is "
    "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at the top of CHANGELOG, "
    "or set the version in CMakeLists.txt, before releasing.")
endif()
foreach(line IN LISTS changelog)
  if(line MATCHES "^ -- .+>  (.+)$")
    set(released "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(NOT released)
  message(FATAL_ERROR "CHANGELOG: the latest entry has no signature line with its date")
endif()
execute_process(COMMAND date -u -d "${released}" +%s
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "CHANGELOG: cannot read the date '${released}': ${why}")
endif()
message(STATUS "Release ${PROJECT_VERSION}, dated ${released} (${epoch})")

add_custom_target(release ALL
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release.sh ${PROJECT_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/work ${PROJECT_SOURCE_DIR}/build/release
          ${PROJECT_VERSION} ${epoch}
  USES_TERMINAL VERBATIM)
