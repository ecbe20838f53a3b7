# changelog_entries(VAR): the CHANGELOG's entries, newest first, as a list
# of VERSION|DATE|DISTRIBUTION, DATE as the entry's signature line writes it
# (Debian's changelog format). DISTRIBUTION is UNRELEASED in the entry of a
# version not released yet, which contributors write into, and unstable
# once the release is made.
function(changelog_entries var)
  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG lines)
  set(entries "")
  set(version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^morvatel \\(([^)]+)\\) ([A-Za-z-]+);")
      set(version "${CMAKE_MATCH_1}")
      set(distribution "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^ -- .+>  (.+)$" AND version)
      list(APPEND entries "${version}|${CMAKE_MATCH_1}|${distribution}")
      set(version "")
    endif()
  endforeach()
  set(${var} "${entries}" PARENT_SCOPE)
endfunction()

# changelog_date(DATE FORMAT VAR): DATE, as a signature line writes it, in
# date's FORMAT (+%s for seconds since 1970), in UTC.
function(changelog_date date format var)
  execute_process(COMMAND date -u -d "${date}" ${format}
                  OUTPUT_VARIABLE converted OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "CHANGELOG: cannot read the date '${date}': ${why}")
  endif()
  set(${var} ${converted} PARENT_SCOPE)
endfunction()

# changelog_latest(VERSION_VAR DATE_VAR EPOCH_VAR [DISTRIBUTION_VAR]): the
# latest entry's version, its date as written, and that date in seconds since
# 1970, which is the release's time; and its distribution.
function(changelog_latest version_var date_var epoch_var)
  changelog_entries(entries)
  if(NOT entries)
    message(FATAL_ERROR "CHANGELOG: no entry with its heading and its signature line")
  endif()
  list(GET entries 0 latest)
  string(REPLACE "|" ";" latest "${latest}")
  list(GET latest 0 version)
  list(GET latest 1 date)
  list(GET latest 2 distribution)
  changelog_date("${date}" +%s epoch)
  if(ARGC GREATER 3)
    set(${ARGV3} ${distribution} PARENT_SCOPE)
  endif()
  set(${version_var} ${version} PARENT_SCOPE)
  set(${date_var} "${date}" PARENT_SCOPE)
  set(${epoch_var} ${epoch} PARENT_SCOPE)
endfunction()
