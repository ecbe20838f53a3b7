# What the program carries of other people's code is read from its link, not
# kept by hand: the linker writes a map beside the program (never shipped),
# embedded.sh reads from it which Debian packages gave the link files, and
# the notices of every download (notices.sh), the Debian package's fields
# (debian-control.sh) and the bill of materials are made from that table.
# MORVATEL_NOTICES is the folder where they are, for each configuration.
set(MORVATEL_NOTICES ${CMAKE_BINARY_DIR}/notices/$<CONFIG>)
set(map $<TARGET_FILE:morvatel>.map)
target_link_options(morvatel PRIVATE -Wl,-Map=${map})
set(notices_kind debian)
if(WIN32)
  set(notices_kind windows)
endif()
add_custom_command(
  OUTPUT ${MORVATEL_NOTICES}/embedded.tsv ${MORVATEL_NOTICES}/notices.stamp
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/embedded.sh ${map} ${MORVATEL_NOTICES}/embedded.tsv
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/notices.sh ${MORVATEL_NOTICES}/embedded.tsv
          ${PROJECT_SOURCE_DIR}/packaging/copyright ${MORVATEL_NOTICES} ${notices_kind}
  COMMAND ${CMAKE_COMMAND} -E touch ${MORVATEL_NOTICES}/notices.stamp
  DEPENDS morvatel ${PROJECT_SOURCE_DIR}/cmake/embedded.sh ${PROJECT_SOURCE_DIR}/cmake/notices.sh
          ${PROJECT_SOURCE_DIR}/packaging/copyright
  VERBATIM)
add_custom_target(notices ALL DEPENDS ${MORVATEL_NOTICES}/notices.stamp)
