# Cross-compiles for Linux with Debian's cross compilers, against the
# target's own libraries from Debian's multiarch packages (libedit-dev:arm64
# and so on), which live in /usr/lib/<triplet>. LINUX_TRIPLET is set by the
# file that includes this one. On a machine of that kind the same triplet
# names its native compiler, so the preset builds there too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_PROCESSOR})
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LINUX_TRIPLET})
