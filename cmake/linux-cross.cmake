# Cross-compiles for Linux with Debian's cross compilers. LINUX_TRIPLET is set
# by the file that includes this one. On a machine of that kind the same
# triplet names its native compiler, so the preset builds there too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_PROCESSOR})
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LINUX_TRIPLET})

# A cross compiler comes with its own copy of the target's C library and C++
# runtime (libc6-dev-ARCH-cross, libstdc++-N-dev-ARCH-cross), which Debian
# makes again only now and then, and never for a security fix. The target's
# own packages (libc6-dev:ARCH, libstdc++-N-dev:ARCH, through multiarch) are
# the ones Debian keeps current. So a cross compiler is given those, as the
# target's own compiler would see them: their headers in its order (with the
# compiler's own, which belong to it), their start files and libraries before
# its own, which it then never takes (the linker map shows what it took:
# embedded.sh). LINUX_ROOT is where they are: / when installed, or the folder
# where install-deps.sh unpacks them when they cannot be (armel's).
if(NOT LINUX_ROOT)
  set(LINUX_ROOT /)
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(NOT failed AND libgcc MATCHES "/gcc-cross/")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
                  OUTPUT_VARIABLE major OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "/$" "" root "${LINUX_ROOT}")
  set(runtime ${root}/usr/lib/gcc/${LINUX_TRIPLET}/${major})
  if(NOT EXISTS ${runtime}/libstdc++.a OR NOT EXISTS ${root}/usr/lib/${LINUX_TRIPLET}/libc.a)
    message(FATAL_ERROR "The target's own C and C++ libraries are not in ${LINUX_ROOT}: "
                        "cmake/install-deps.sh installs them (libc6-dev and libstdc++-${major}-dev "
                        "for the target's architecture)")
  endif()
  set(includes ${root}/usr/include/c++/${major} ${root}/usr/include/${LINUX_TRIPLET}/c++/${major}
               ${root}/usr/include/c++/${major}/backward ${compiler_include}
               ${root}/usr/include/${LINUX_TRIPLET} ${root}/usr/include)
  list(TRANSFORM includes PREPEND "-isystem ")
  list(JOIN includes " " includes)
  set(CMAKE_CXX_FLAGS_INIT "-nostdinc ${includes}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${runtime}/ -B${root}/usr/lib/${LINUX_TRIPLET}/")
  # The C library's linker scripts name its files by absolute paths, which
  # the linker finds under the root it is given.
  if(NOT root STREQUAL "")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " --sysroot=${root}")
  endif()
  set(CMAKE_INCLUDE_PATH ${root}/usr/include)
  set(CMAKE_LIBRARY_PATH ${root}/usr/lib/${LINUX_TRIPLET})
endif()
