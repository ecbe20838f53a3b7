# What a Debian package needs beside the program: the manual page, the
# changelog and the copyright file in their places, both texts compressed as
# Debian compresses them (gzip -9n: no name, no time stamp), and the one
# lintian override, whose reason is written in it.
find_program(GZIP gzip REQUIRED)
set(docs ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs})
foreach(pair "doc/morvatel.1:morvatel.1.gz" "CHANGELOG:changelog.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${docs}/${compressed}
                     COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${docs}/${compressed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed_docs ${docs}/${compressed})
endforeach()
add_custom_target(docs ALL DEPENDS ${compressed_docs})

install(FILES ${docs}/morvatel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME morvatel)
