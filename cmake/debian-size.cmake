# Run by CPack once the packages are made: each Debian package gets the
# Installed-Size that Debian's tools would give it (see debian-size.sh).
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.deb$")
    execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/debian-size.sh ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
