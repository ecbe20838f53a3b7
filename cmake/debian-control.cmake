# Run by CPack once the packages are made: each Debian package gets the
# Installed-Size that Debian's tools would give it, and the fields that say
# which sources its static program was built from (see debian-control.sh).
set(config ${CPACK_BUILD_CONFIG})
if(NOT config)
  set(config ${CPACK_MORVATEL_CONFIG})
endif()
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.deb$")
    execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/debian-control.sh
                            ${CPACK_MORVATEL_BUILD}/notices/${config}/embedded.tsv ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
