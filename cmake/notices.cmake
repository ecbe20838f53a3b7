# What the program carries of other people's code is read from its link, not
# kept by hand: the linker writes a map beside the program (never shipped),
# embedded.sh reads from it which Debian packages gave the link files, and
# the notices of every download (notices.sh), the Debian package's fields
# (debian-control.sh) and the bill of materials are made from that table.
# MORVATEL_NOTICES is the folder where they are, for each configuration.
#
# Only a package or a release needs them, and they need Debian's dpkg: the
# notices target is outside ALL. An install of the parts that carry them
# (the Debian package's, the Windows exe's) builds it first.
set(MORVATEL_NOTICES ${CMAKE_BINARY_DIR}/notices/$<CONFIG>)
set(map $<TARGET_FILE:morvatel>.map)
# GNU ld, gold and lld write a map; another linker gets no option it does
# not know, and the notices say they cannot be made.
check_linker_flag(CXX -Wl,-Map=${CMAKE_BINARY_DIR}/CMakeFiles/probe.map LINKER_WRITES_MAP)
if(LINKER_WRITES_MAP)
  target_link_options(morvatel PRIVATE -Wl,-Map=${map})
  set(read_map sh ${PROJECT_SOURCE_DIR}/cmake/embedded.sh ${map} ${MORVATEL_NOTICES}/embedded.tsv)
else()
  set(read_map sh -c "echo 'the notices need a linker map (-Wl,-Map), which this linker does not write' >&2; exit 1")
endif()
set(notices_kind debian)
if(WIN32)
  set(notices_kind windows)
endif()
add_custom_command(
  OUTPUT ${MORVATEL_NOTICES}/embedded.tsv ${MORVATEL_NOTICES}/notices.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVATEL_NOTICES}
  COMMAND ${read_map}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/notices.sh ${MORVATEL_NOTICES}/embedded.tsv
          ${PROJECT_SOURCE_DIR}/packaging/copyright ${MORVATEL_NOTICES} ${notices_kind}
  COMMAND ${CMAKE_COMMAND} -E touch ${MORVATEL_NOTICES}/notices.stamp
  DEPENDS morvatel ${PROJECT_SOURCE_DIR}/cmake/embedded.sh ${PROJECT_SOURCE_DIR}/cmake/notices.sh
          ${PROJECT_SOURCE_DIR}/packaging/copyright
  VERBATIM)
add_custom_target(notices DEPENDS ${MORVATEL_NOTICES}/notices.stamp)

# morvatel_notices_install(COMPONENT [EXCLUDE_FROM_ALL]): builds the notices
# when COMPONENT is installed, before its files are copied; with
# EXCLUDE_FROM_ALL, only when COMPONENT is named (a package names it), so
# that a plain install needs no dpkg.
function(morvatel_notices_install component)
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                                        --target notices --config \"\${CMAKE_INSTALL_CONFIG_NAME}\"
                                COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component} ${ARGN})
endfunction()
